// The host's own engine objects, handed out by version string the way the
// engine's application factory does.
#pragma once
#include <cstdint>

#include "host/fakecvar.h"
#include "host/fakefilesystem.h"

namespace host {

// "VEngineCvar003" and "VFileSystem017"; null (return code 1) for any other name.
void* EngineFactory(const char* name, int32_t* returnCode);

FakeEngineCvar& EngineCvar();
FakeFileSystem& EngineFileSystem();

}  // namespace host
