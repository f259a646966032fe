// The engine's interfaces as start-up binds them by version string, and the
// engine's globals record. Valid from start-up until shutdown; null before.
// Any subsystem that calls the engine includes this header, never the
// client object's.
#pragma once
#include "engine/globals.h"

class IVEngineClient;
class IVModelRender;
class IVEngineEffects;
class IEngineTrace;
class IVRenderView;
class IVDebugOverlay;
class IDataCache;
class IVModelInfoClient;
class IEngineTessel;
class INetworkStringTableContainer;
class ISpatialPartition;
class IShadowMgr;
class IStaticPropMgrClient;
class IEngineSound;
class IFileSystem;
class IUniformRandomStream;
class IGameUIFuncs;
class IGameEventManager2;
class ISoundEmitterSystem;
class IInputSystem;
class IAvi;
class ISceneFileCache;
class IMaterialSystemStub;
class IMatSystemSurface;
class IMaterial;

extern IVEngineClient* g_pEngineClient;
extern IVModelRender* g_pModelRender;
extern IVEngineEffects* g_pEngineEffects;
extern IEngineTrace* g_pEngineTrace;
extern IVRenderView* g_pRenderView;
extern IVDebugOverlay* g_pDebugOverlay;
extern IDataCache* g_pDataCache;
extern IVModelInfoClient* g_pModelInfo;
extern IEngineTessel* g_pEngineTessel;
extern INetworkStringTableContainer* g_pStringTables;
extern ISpatialPartition* g_pSpatialPartition;
extern IShadowMgr* g_pShadowMgr;
extern IStaticPropMgrClient* g_pStaticPropMgr;
extern IEngineSound* g_pEngineSound;
extern IFileSystem* g_pFileSystem;
extern IUniformRandomStream* g_pEngineRandom;
extern IGameUIFuncs* g_pGameUIFuncs;
extern IGameEventManager2* g_pGameEventManager;
extern ISoundEmitterSystem* g_pSoundEmitter;
extern IInputSystem* g_pEngineInputSystem;
extern IAvi* g_pAvi;
extern ISceneFileCache* g_pSceneFileCache;
// Optional: null when the engine has no stub material system.
extern IMaterialSystemStub* g_pMaterialSystemStub;
// The material-system drawing surface, asked of the GUI toolkit.
extern IMatSystemSurface* g_pMatSystemSurface;

// Set at start-up by "-makedevshots": screenshots for development, drawn
// without distance or screen-size fades.
extern bool g_bMakingDevShots;
// Set by "-textmode": the client then never moves the GUI cursor.
extern bool g_bTextMode;

// The engine-owned globals record, kept by pointer for the module's life.
extern EngineGlobals* g_pGlobals;

// Readings of the globals record: 0 until start-up has bound it.
namespace engineglobals {
// The engine's clock and the length of the frame it is drawing, in seconds.
inline float Now() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }
inline float FrameTime() { return g_pGlobals ? g_pGlobals->frametime : 0.0f; }
// The wall clock in seconds, which runs on while the game is paused.
inline float RealTime() { return g_pGlobals ? g_pGlobals->realtime : 0.0f; }
// The most players the server takes.
inline int32_t MaxClients() { return g_pGlobals ? g_pGlobals->maxClients : 0; }
}  // namespace engineglobals
