// Module messages caught while a part of a session runs, so that the report
// can print them in order among its own lines. One capture at a time: a
// capture made while another runs takes over until it ends.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "plinth/dbg.h"

class ConCommand;

namespace host {

class ModuleSpewCapture {
public:
    // Starts catching every message of the platform library's spew.
    ModuleSpewCapture();
    // Messages go back to whatever caught them before.
    ~ModuleSpewCapture();
    ModuleSpewCapture(const ModuleSpewCapture&) = delete;
    ModuleSpewCapture& operator=(const ModuleSpewCapture&) = delete;

    // Each message without its trailing line ends, developer messages
    // marked "(dev) " and warnings "(warning) ".
    const std::vector<std::string>& Lines() const { return m_lines; }
    // Prints the lines not printed yet, one per line after `prefix`.
    void PrintNew(std::FILE* out, const char* prefix);

private:
    static void Catch(SpewType type, int level, const char* text);

    std::vector<std::string> m_lines;
    size_t m_printed = 0;
    SpewOutputFunc m_previous;
    ModuleSpewCapture* m_outer;
};

// One effect the client's "cl_particles_dump_effects" lists: its quoted
// name (empty when the line has none) and its "NumActive" count.
struct DumpedEffect {
    std::string name;
    int particles = 0;
};
// Every effect the dump lists, in its order; none without the command.
std::vector<DumpedEffect> DumpEffects(ConCommand* dump);
// Live particles of every dumped effect of that name, and how many such
// effects are listed.
int DumpedParticlesOf(ConCommand* dump, const char* name);
int DumpedEffectCount(ConCommand* dump, const char* name);

// The client's live particles: the sum of the "NumActive" column that its
// "cl_particles_dump_effects" prints; -1 without the command.
int LiveParticles(ConCommand* dump);

}  // namespace host
