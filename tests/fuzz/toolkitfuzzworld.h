// What the toolkit's fuzz targets run in: the host's engine, quiet, with the
// toolkit connected to it and its surface measuring without rasterising.
// Made once per process on first use and never freed, since the fuzzer runs
// inputs until it is stopped.
#pragma once
#include "host/fakeengine.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "tessel/toolkit.h"

namespace qmfuzz {

struct ToolkitWorld {
    host::FakeEngine engine;
    ToolkitWorld() {
        SpewOutput_Set([](SpewType, int, const char*) {});
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        tessel::ConnectInterfaces("CLIENT", factories, 1);
        engine.surface.SetRasterise(false);
    }
};

}  // namespace qmfuzz
