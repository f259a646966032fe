// Test fixtures bind the host's engine objects into the module's engine
// pointers, and put every one of them back to null afterwards, so no test
// reaches a fake another test destroyed.
#pragma once
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"

namespace qmtest {

// The engine objects the entity code reaches, all from one host engine; a
// fixture that wants a fake of its own for one of them sets it afterwards.
inline void BindEngineInterfaces(host::FakeEngine& engine) {
    g_pGlobals = &engine.globals;
    g_pEngineClient = &engine.engineClient;
    g_pRenderView = &engine.renderView;
    g_pModelInfo = &engine.modelInfo;
    g_pModelRender = &engine.modelRender;
    g_pSpatialPartition = &engine.partition;
    g_pMDLCache = &engine.modelCache;
    g_pEngineRandom = &engine.random;
}

inline void UnbindEngineInterfaces() {
    g_pGlobals = nullptr;
    g_pEngineClient = nullptr;
    g_pRenderView = nullptr;
    g_pModelInfo = nullptr;
    g_pModelRender = nullptr;
    g_pSpatialPartition = nullptr;
    g_pMDLCache = nullptr;
    g_pEngineRandom = nullptr;
}

}  // namespace qmtest
