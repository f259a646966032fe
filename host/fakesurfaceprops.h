// The host's surface-property files.
#pragma once
#include <cstdint>

namespace host {

class FakePhysicsSurfaceProps;

// Adds the surfaces a surface-property file describes; answers how many it
// added. Reads nothing yet.
int32_t ParseSurfaceText(FakePhysicsSurfaceProps& props, const char* fileName, const char* text);

}  // namespace host
