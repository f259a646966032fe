// Sessions the host runs against the modules.
#pragma once
#include <cstdio>
#include <string>

namespace host {

struct SessionOptions {
    std::string binDir;       // where the modules are
    std::string commandLine;  // handed to the platform library's command line
    bool verbose = false;     // one line per interface name
};

// The map the default session starts.
constexpr const char* kSessionMap = "qm_session";
// Blocks the client allocates during start-up and keeps until it is
// unloaded: the storage of the save/restore block set's handler list (1),
// the hook lists of the three user messages hooked at start-up, "TESSELMenu",
// "Shake" and "Fade" (hooks are never removed; 3), and the game's viewport,
// which its client mode deletes at module exit, with its panel list and its
// sixteen panels (18).
constexpr int kClientBlocksKeptUntilUnload = 22;

// Loads the client, checks every interface name the engine asks for, starts
// the client, runs one level, shuts it down, and prints a short report of
// each phase to `out`. Returns 0 when every phase went well.
int RunDefaultSession(const SessionOptions& options, std::FILE* out);

}  // namespace host
