/*
 * Collects the module's spew as lines of text and reads particle counts out of it. A static
 * handler receives the messages and files them under the innermost live capture, which a
 * file-level pointer names. The effect queries run the dump command inside a short-lived capture
 * and parse the lines it leaves.
 */
#include "host/modulespew.h"

#include <cstdlib>
#include <cstring>

#include "lattice/convar.h"

namespace host {

namespace {
ModuleSpewCapture* g_pCapture = nullptr;
}  // namespace

ModuleSpewCapture::ModuleSpewCapture() : m_previous(SpewOutput_Set(&Catch)), m_outer(g_pCapture) {
    g_pCapture = this;
}

// Undoes the constructor, so nested captures must end in reverse order of their creation, or a
// stale handler and pointer come back.
ModuleSpewCapture::~ModuleSpewCapture() {
    g_pCapture = m_outer;
    SpewOutput_Set(m_previous);
}

void ModuleSpewCapture::PrintNew(std::FILE* out, const char* prefix) {
    for (; m_printed < m_lines.size(); ++m_printed)
        std::fprintf(out, "%s%s\n", prefix, m_lines[m_printed].c_str());
}

void ModuleSpewCapture::Catch(SpewType type, int, const char* text) {
    // Covers a message arriving after the handler is installed but before the first capture's
    // pointer is set.
    if (!g_pCapture) return;
    const char* kind = type == SpewType::Message      ? ""
                       : type == SpewType::DevMessage ? "(dev) "
                                                      : "(warning) ";
    std::string line = std::string(kind) + (text ? text : "");
    while (!line.empty() && line.back() == '\n') line.pop_back();
    g_pCapture->m_lines.push_back(line);
}

std::vector<DumpedEffect> DumpEffects(ConCommand* dump) {
    std::vector<DumpedEffect> effects;
    if (!dump) return effects;
    // Must exist before the command runs, or its output goes to the earlier handler.
    ModuleSpewCapture spew;
    dump->Invoke();
    for (const std::string& line : spew.Lines()) {
        const size_t at = line.find("NumActive:");
        if (at == std::string::npos) continue;
        DumpedEffect& effect = effects.emplace_back();
        effect.particles = std::atoi(line.c_str() + at + std::strlen("NumActive:"));
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        // A lone quote makes both positions equal, leaving the name empty.
        if (open != std::string::npos && close > open) effect.name = line.substr(open + 1, close - open - 1);
    }
    return effects;
}

int LiveParticles(ConCommand* dump) {
    if (!dump) return -1;
    int live = 0;
    for (const DumpedEffect& effect : DumpEffects(dump)) live += effect.particles;
    return live;
}

// Runs the dump anew on each call; a null command gives 0, as does an unlisted name.
int DumpedParticlesOf(ConCommand* dump, const char* name) {
    int n = 0;
    for (const DumpedEffect& effect : DumpEffects(dump))
        if (effect.name == name) n += effect.particles;
    return n;
}

int DumpedEffectCount(ConCommand* dump, const char* name) {
    int n = 0;
    for (const DumpedEffect& effect : DumpEffects(dump))
        if (effect.name == name) ++n;
    return n;
}

}  // namespace host
