// Test fixtures bind the host's engine objects into the module's engine
// pointers; this puts every one of them back to null, so no test reaches a
// fake another test destroyed.
#pragma once
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"

namespace qmtest {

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
