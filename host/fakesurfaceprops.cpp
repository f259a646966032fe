#include "host/fakesurfaceprops.h"

#include "host/fakephysics.h"

namespace host {

int32_t ParseSurfaceText(FakePhysicsSurfaceProps&, const char*, const char*) { return 0; }

}  // namespace host
