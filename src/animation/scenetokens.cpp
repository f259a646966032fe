// Scene-file tokens over the engine's text tokenizer.
#include "animation/scenetokens.h"

void CSceneTokenProcessor::SetBuffer(const char* text) {
    m_pos = text;
    m_token[0] = 0;
}
const char* CSceneTokenProcessor::Token() { return m_token; }
bool CSceneTokenProcessor::NextToken(bool crossLine) {
    m_token[0] = 0;
    return true;
}
bool CSceneTokenProcessor::MoreOnLine() { return false; }
void CSceneTokenProcessor::ReportError(const char* format, ...) {}

CSceneTokenProcessor& SceneTokenizer() {
    static CSceneTokenProcessor s_tokenizer;
    return s_tokenizer;
}
