// Scene-file tokens over the engine's text tokenizer.
#include "animation/scenetokens.h"

#include <cstdarg>

#include "engine/engineclient.h"
#include "frame/engineinterfaces.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

void CSceneTokenProcessor::SetBuffer(const char* text) {
    m_pos = text;
    m_token[0] = '\0';
}

const char* CSceneTokenProcessor::Token() { return m_token; }

bool CSceneTokenProcessor::NextToken(bool /*crossLine*/) {
    // Once the text is used up the engine is not asked again: the token
    // stays empty, which every block of the grammar takes as its end.
    if (!m_pos || !g_pEngineClient) {
        m_pos = nullptr;
        m_token[0] = '\0';
        return true;
    }
    m_pos = g_pEngineClient->ParseText(m_pos, m_token, kTokenBytes);
    m_token[kTokenBytes - 1] = '\0';
    return true;
}

bool CSceneTokenProcessor::MoreOnLine() {
    if (!m_pos) return false;
    const char* p = m_pos;
    // Bytes 128..255 are negative as signed chars and so count as blanks.
    while (*p != '\0' && *p != '\n' && static_cast<signed char>(*p) <= 32) ++p;
    if (*p == '\0' || *p == '\n') return false;
    if (*p == ';' || *p == '#') return false;
    if (p[0] == '/' && p[1] == '/') return false;
    return true;
}

void CSceneTokenProcessor::ReportError(const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    V_FormatNList(text, sizeof text, format, args);
    va_end(args);
    Warning("%s", text);
}

CSceneTokenProcessor& SceneTokenizer() {
    static CSceneTokenProcessor s_tokenizer;
    return s_tokenizer;
}
