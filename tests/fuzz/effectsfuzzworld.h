// The engine objects the effect fuzz targets reach, all from one host
// engine: globals at a 20 Hz frame, traces over the client's entity list,
// the partition, static props, surfaces, models, decals and sounds, and the
// impact world's walls.
#pragma once
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/impactworld.h"

namespace fuzzworld {

inline host::ImpactWorld BindEffectsEngine(host::FakeEngine& engine) {
    engine.MakeCurrent();
    g_pGlobals = &engine.globals;
    engine.globals.maxClients = 1;
    engine.globals.frametime = 0.05f;
    g_pEngineClient = &engine.engineClient;
    g_pEngineRandom = &engine.random;
    g_pEngineTrace = &engine.trace;
    g_pSpatialPartition = &engine.partition;
    g_pStaticPropMgr = &engine.staticProps;
    g_pPhysicsSurfaceProps = &engine.physicsSurfaceProps;
    g_pModelInfo = &engine.modelInfo;
    g_pEngineEffects = &engine.engineEffects;
    g_pEngineSound = &engine.engineSound;
    g_pSoundEmitter = &engine.soundEmitter;
    g_pModelRender = &engine.modelRender;
    g_pRenderView = &engine.renderView;
    engine.random.SetSeed(1);
    engine.trace.AttachEntityList(&ClientEntityList());
    return host::BuildImpactWorld(engine);
}

}  // namespace fuzzworld
