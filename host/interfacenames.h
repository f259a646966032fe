// Every interface name the engine and its material system ask the client for.
#pragma once

namespace host {

extern const char* const kClientInterfaceNames[];
extern const int kClientInterfaceNameCount;

}  // namespace host
