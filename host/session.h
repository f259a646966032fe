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

// Loads the client, checks every interface name the engine asks for, and
// prints a short report to `out`. Returns 0 when everything answered.
int RunDefaultSession(const SessionOptions& options, std::FILE* out);

}  // namespace host
