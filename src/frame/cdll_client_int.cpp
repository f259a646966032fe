/*
 * Implements the client object through which the engine starts, drives and stops the client
 * module. Init binds the engine's interfaces into module-wide pointers, then brings up the GUI,
 * HUD, game systems, view and input in an order where later steps lean on earlier ones; Shutdown
 * takes them down again. Between the two, the engine's calls arrive as methods that largely
 * forward to the objects doing the work, such as input, view, g_HudManager and the save block set.
 * A level is bracketed by LevelInitBeforeEntities and ShutdownLevel, which share
 * g_bLevelInitialized, and materials precached meanwhile hold a reference until the level or the
 * client ends.
 */
#include "frame/cdll_client_int.h"
#include "frame/datachangedqueue.h"

#include <cstring>
#include <new>

#include "effects/effectslist.h"
#include "effects/particlemgr.h"
#include "effects/smokefog.h"
#include "effects/tempents.h"
#include "effects/wind.h"
#include "engine/datacache.h"
#include "engine/engineclient.h"
#include "engine/enginerandom.h"
#include "engine/enginerender.h"
#include "engine/enginesound.h"
#include "engine/enginetessel.h"
#include "engine/enginetrace.h"
#include "engine/gameui.h"
#include "engine/inputsystem.h"
#include "engine/materialstub.h"
#include "engine/materialsystem.h"
#include "engine/media.h"
#include "engine/spatialpartition.h"
#include "engine/stringtables.h"
#include "engine/tessel.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/c_world.h"
#include "entities/physics.h"
#include "entities/physpropclientside.h"
#include "entities/ragdoll.h"
#include "entities/sonnet.h"
#include "entities/soundscape.h"
#include "entities/tesselscreen.h"
#include "animation/baseplayeranimstate.h"
#include "animation/c_baseanimating.h"
#include "animation/c_sceneentity.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "frame/clientmode.h"
#include "frame/clientsystems.h"
#include "frame/toolframework.h"
#include "frame/convaraccessor.h"
#include "frame/framestages.h"
#include "frame/gamerules.h"
#include "frame/gamesystem.h"
#include "frame/gaussianstream.h"
#include "frame/input.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "frame/stringtablehooks.h"
#include "frame/interface.h"
#include "frame/prediction.h"
#include "frame/rumble.h"
#include "frame/saveblocks.h"
#include "frame/saverestore.h"
#include "frame/usermessages.h"
#include "frame/voicestatushelper.h"
#include "game/ui/music.h"
#include "hud/centerprint.h"
#include "hud/clientgui.h"
#include "hud/closecaption.h"
#include "hud/hudcrosshair.h"
#include "hud/hudelement.h"
#include "hud/hudmanager.h"
#include "hud/messagechars.h"
#include "hud/perfvisualbenchmark.h"
#include "hud/voicestatus.h"
#include "engine/icvar.h"
#include "lattice/convar.h"
#include "lattice/engineconvar.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "plinth/commandline.h"
#include "render/beams.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"
#include "render/detailobjectsystem.h"
#include "render/spritematerialbinding.h"
#include "render/viewrender.h"
#include "render/vieweffects.h"
#include "tessel/animationcontroller.h"
#include "hud/panelmetaclassmgr.h"
#include "tessel/toolkit.h"

// Null until Init binds them. Init returns at the first required interface that is missing, so
// after a refused start those it had already reached are set and the rest are still null.
IVEngineClient* g_pEngineClient = nullptr;
IVModelRender* g_pModelRender = nullptr;
IVEngineEffects* g_pEngineEffects = nullptr;
IEngineTrace* g_pEngineTrace = nullptr;
IVRenderView* g_pRenderView = nullptr;
IVDebugOverlay* g_pDebugOverlay = nullptr;
IDataCache* g_pDataCache = nullptr;
IVModelInfoClient* g_pModelInfo = nullptr;
IEngineTessel* g_pEngineTessel = nullptr;
INetworkStringTableContainer* g_pStringTables = nullptr;
ISpatialPartition* g_pSpatialPartition = nullptr;
IShadowMgr* g_pShadowMgr = nullptr;
IStaticPropMgrClient* g_pStaticPropMgr = nullptr;
IEngineSound* g_pEngineSound = nullptr;
IFileSystem* g_pFileSystem = nullptr;
IUniformRandomStream* g_pEngineRandom = nullptr;
IGameUIFuncs* g_pGameUIFuncs = nullptr;
IGameEventManager2* g_pGameEventManager = nullptr;
ISoundEmitterSystem* g_pSoundEmitter = nullptr;
IInputSystem* g_pEngineInputSystem = nullptr;
IAvi* g_pAvi = nullptr;
ISceneFileCache* g_pSceneFileCache = nullptr;
// Optional: Init does not test the result of this bind, so the pointer can still be null in a
// running client.
IMaterialSystemStub* g_pMaterialSystemStub = nullptr;
// Comes from the GUI's surface service rather than from the engine's factory, and is set back to
// null in Shutdown.
IMatSystemSurface* g_pMatSystemSurface = nullptr;

// Points at the record the engine passes to Init. The record is not copied here, so each read
// through the pointer sees its present contents.
EngineGlobals* g_pGlobals = nullptr;

// True from LevelInitBeforeEntities until ShutdownLevel. Both test it first, so a repeated call of
// either one does nothing.
bool g_bLevelInitialized = false;
bool g_bTextMode = false;
bool g_bMakingDevShots = false;
bool g_bMaterialsChanged = false;

// Declared with the client object; the client itself reads none of them.
static ConVar cl_team("cl_team", "default", 0x280, "Default team when joining a game");
static ConVar cl_class("cl_class", "default", 0x280, "Default class when joining a game");
static ConVar showparticlecounts("showparticlecounts", "0", 0, "Display number of particles drawn per frame");

namespace {

// The one client object. The engine receives it through the exposed interface and module code
// through CQXClient_Get, so both work on the same list of cached materials.
CQXClient g_Client;

// Head of an intrusive list that class lists join from their constructors. The null is set before
// any constructor of a static object runs, so class lists in other source files can link
// themselves in whatever order they are built.
C_BaseEntityClassList* g_pClassListHead = nullptr;

// Handles of the entities the last restore brought back.
CUtlVector<EHandle> g_RestoredEntities;

// Asks the factory for one interface and reports whether it got it. A failed request also writes
// null to the output pointer, so a value from before does not survive.
template <typename T>
bool Bind(CreateInterfaceFn factory, const char* version, T*& out) {
    // The cast checks nothing at run time: the version string and the pointer's type must name the
    // same interface, or calls go through the wrong table.
    out = static_cast<T*>(factory(version, nullptr));
    return out != nullptr;
}


}  // namespace

// Pushes the new list on the front. Building A and then B gives B, A, null, which is also the
// order in which ShutdownLevel visits them.
C_BaseEntityClassList::C_BaseEntityClassList() : m_pNextClassList(g_pClassListHead) { g_pClassListHead = this; }

// Keeps a handle rather than a pointer, because the entity may be deleted before
// NotifyRestoredEntities runs. Null is ignored; an entity added twice is notified twice.
void RestoredEntities_Add(C_BaseEntity* entity) {
    if (entity) g_RestoredEntities.Append(entity->GetOwnHandle());
}

CQXClient* CQXClient_Get() { return &g_Client; }

// Hands the engine the address of the existing static object, so the engine must not delete what
// it receives.
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CQXClient, IBaseClientDLL, CLIENT_DLL_INTERFACE_VERSION, g_Client);

// Returns 1 once the client is up and 0 as soon as a required part is missing. A new step has to
// come after whatever it uses: the engine pointers are filled first, and the GUI, HUD and game
// systems build on them.
int32_t CQXClient::Init(CreateInterfaceFn appSystemFactory, CreateInterfaceFn physicsFactory,
                        EngineGlobals* globals) {
    Math_Init(2.2f, 2.2f, 0.0f, 2, true, true, true, true);
    g_pGlobals = globals;

    // The connect calls take an array and its length, so the count of 1 must grow with the array.
    CreateInterfaceFn factories[] = {appSystemFactory};
    ConnectUtilityLibraries(factories, 1);
    ConnectPlatformLibraries(factories, 1);

    // Every bind in this run is required, and the first failure ends start-up. If the debug
    // overlay is missing, for instance, the five interfaces before it are bound and the data cache
    // is never asked for.
    if (!Bind(appSystemFactory, VENGINE_CLIENT_INTERFACE_VERSION, g_pEngineClient)) return 0;
    if (!Bind(appSystemFactory, VENGINE_MODEL_INTERFACE_VERSION, g_pModelRender)) return 0;
    if (!Bind(appSystemFactory, VENGINE_EFFECTS_INTERFACE_VERSION, g_pEngineEffects)) return 0;
    if (!Bind(appSystemFactory, ENGINE_TRACE_CLIENT_INTERFACE_VERSION, g_pEngineTrace)) return 0;
    if (!Bind(appSystemFactory, VENGINE_RENDERVIEW_INTERFACE_VERSION, g_pRenderView)) return 0;
    if (!Bind(appSystemFactory, VDEBUG_OVERLAY_INTERFACE_VERSION, g_pDebugOverlay)) return 0;
    if (!Bind(appSystemFactory, DATACACHE_INTERFACE_VERSION, g_pDataCache)) return 0;
    if (!Bind(appSystemFactory, MDLCACHE_INTERFACE_VERSION, g_pMDLCache)) return 0;
    if (!Bind(appSystemFactory, VMODELINFO_CLIENT_INTERFACE_VERSION, g_pModelInfo)) return 0;
    if (!Bind(appSystemFactory, VENGINE_TESSEL_INTERFACE_VERSION, g_pEngineTessel)) return 0;
    if (!Bind(appSystemFactory, VENGINE_CLIENT_STRINGTABLE_INTERFACE_VERSION, g_pStringTables)) return 0;
    if (!Bind(appSystemFactory, SPATIALPARTITION_INTERFACE_VERSION, g_pSpatialPartition)) return 0;
    if (!Bind(appSystemFactory, ENGINE_SHADOWMGR_INTERFACE_VERSION, g_pShadowMgr)) return 0;
    if (!Bind(appSystemFactory, STATICPROPMGR_CLIENT_INTERFACE_VERSION, g_pStaticPropMgr)) return 0;
    if (!Bind(appSystemFactory, IENGINESOUND_CLIENT_INTERFACE_VERSION, g_pEngineSound)) return 0;
    if (!Bind(appSystemFactory, FILESYSTEM_INTERFACE_VERSION, g_pFileSystem)) return 0;
    if (!Bind(appSystemFactory, VENGINE_RANDOM_INTERFACE_VERSION, g_pEngineRandom)) return 0;
    if (!Bind(appSystemFactory, VENGINE_GAMEUIFUNCS_VERSION, g_pGameUIFuncs)) return 0;
    if (!Bind(appSystemFactory, GAMEEVENTSMANAGER_INTERFACE_VERSION, g_pGameEventManager)) return 0;
    if (!Bind(appSystemFactory, SOUNDEMITTERSYSTEM_INTERFACE_VERSION, g_pSoundEmitter)) return 0;

    // Not bound by this function: it must already be set when control gets here, otherwise
    // start-up is refused.
    if (!g_pColorCorrectionSystem) return 0;

    if (!Bind(appSystemFactory, INPUTSYSTEM_INTERFACE_VERSION, g_pEngineInputSystem)) return 0;
    if (!Bind(appSystemFactory, AVI_INTERFACE_VERSION, g_pAvi)) return 0;
    if (!Bind(appSystemFactory, RAVELIN_INTERFACE_VERSION, g_pSceneFileCache)) return 0;

    // Both factories are handed on as a pair. Within this function the physics one is not called
    // upon until Physics_Connect near the end.
    FactoryPair kept;
    kept.appSystemFactory = appSystemFactory;
    kept.physicsFactory = physicsFactory;
    FactoryList_Keep(kept);

    // The sonnet system needs the factory before it is added to the game systems below, so that it
    // is connected by the time they are initialised.
    if (!Get_SonnetSystem()->Connect(appSystemFactory)) return 0;

    if (CommandLine_Plinth()->CheckParm("-textmode")) g_bTextMode = true;
    if (CommandLine_Plinth()->CheckParm("-makedevshots")) g_bMakingDevShots = true;

    // The result is left untested on purpose of the flow here: start-up goes on without this
    // interface.
    Bind(appSystemFactory, MATERIAL_SYSTEM_STUB_INTERFACE_VERSION, g_pMaterialSystemStub);
    if (!g_pMaterialSystemHardwareConfig) return 0;

    // Has to follow the bind of g_pEngineRandom, since the pointer's value is passed on at this
    // moment.
    g_GaussianRandomStream.AttachToStream(g_pEngineRandom);

    // Players draw and pick their rendered weapon by the input's camera; the
    // entity code reaches the input only through this query.
    C_BasePlayer::SetInputThirdPersonQuery([] { return input != nullptr && input->InThirdPerson(); });

    ConCommandBase_RegisterAll(&g_ConVarAccessor);

    if (!InitializerList_CreateAll()) return 0;

    // The manager's particle limit is its own constant: no count is given.
    if (!ParticleMgr()->Init(kMaxTotalParticles, materials)) return 0;

    if (!ClientGui_Startup(appSystemFactory)) return 0;

    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    // A missing surface service becomes a null pointer here, so the single test below covers both
    // a missing service and a service that lacks this interface.
    g_pMatSystemSurface =
        surface ? static_cast<IMatSystemSurface*>(surface->QueryInterface(MAT_SYSTEM_SURFACE_INTERFACE_VERSION))
                : nullptr;
    if (!g_pMatSystemSurface) return 0;

    // These calls only list the systems; GameSystems_InitAll below starts them. A new system
    // belongs in this run so that it is listed when that call is made.
    GameSystems_Add(GetGameStringPool());
    GameSystems_Add(Get_SonnetSystem());
    GameSystems_Add(GetToolFrameworkClient());
    GameSystems_Add(ClientLeafSystem());
    GameSystems_Add(DetailObjectSystem());
    GameSystems_Add(Get_ViewportClientSystem());
    GameSystems_Add(Get_ClientEffectPrecacheSystem());
    GameSystems_Add(ClientShadowMgr());
    GameSystems_Add(ClientThinkList());
    GameSystems_Add(Get_SoundscapeSystem());
    GameSystems_Add(Get_PerfVisualBenchmark());

    // The mode pointer is read after the mode manager's Init and tested at each use, so start-up
    // also works with no mode set. With one, its viewport is created before the HUD manager
    // initialises, and its own Init comes after.
    Get_ModeManager()->Init();
    if (g_pClientMode) g_pClientMode->CreateViewport();
    g_HudManager.Init();
    if (g_pClientMode) g_pClientMode->Init();

    // The engine never calls Shutdown after a refused start-up, so one
    // refused from here on takes the HUD's elements and the GUI down itself
    // rather than leave them to module exit, which frees only the manager's
    // own storage and has no engine left to free panels with.
    if (!GameSystems_InitAll()) {
        g_HudManager.Shutdown();
        if (g_pClientMode) g_pClientMode->Disable();
        ClientGui_Shutdown();
        return 0;
    }

    // The mode is enabled only after the game systems have started, so the failure path above
    // disables a mode that was initialised but not yet enabled.
    if (g_pClientMode) g_pClientMode->Enable();

    view->Init();
    vieweffects->Init();
    C_BaseTempEntity::PrecacheAllClasses();
    input->Init();

    ClientGui_CreateGlobalPanels();
    SmokeFogOverlay_Init();
    UserMessageHooks_InstallAll();

    VoiceStatus_Create();
    // The status object must exist before this call, and g_pEngineTessel must be bound, because
    // the engine's client panel is passed in.
    Get_VoiceStatus()->Init(ClientVoiceStatusHelper(), g_pEngineTessel->GetPanel(ENGINE_PANEL_CLIENT_MODULE));

    // The second point at which a late refusal takes the HUD, mode and GUI down itself. The save
    // block handlers and the world entity are set up below it, so they need no undoing here.
    if (!Physics_Connect(physicsFactory)) {
        g_HudManager.Shutdown();
        if (g_pClientMode) g_pClientMode->Disable();
        ClientGui_Shutdown();
        return 0;
    }

    // Shutdown removes these three handlers in reverse order; a handler added here needs a
    // matching removal there.
    g_pGameSaveRestoreBlockSet->AddBlockHandler(EntitySaveBlockHandler());
    g_pGameSaveRestoreBlockSet->AddBlockHandler(PhysicsSaveBlockHandler());
    g_pGameSaveRestoreBlockSet->AddBlockHandler(GetViewEffectsRestoreBlock());

    // Client-only entities that count as networked are counted by the list
    // through their own capability bits.
    CClientEntityList::SetCapabilityQuery(&C_BaseEntity::QueryCapabilityBits);
    // The world entity is made last, when the capability query is in place for the entity list to
    // use. Shutdown mirrors this by destroying the world before it clears the query.
    CreateClientWorldEntity();
    return 1;
}

// Ends the client and returns 0 whatever happens. Things that hold on to materials, panels or
// engine services are released while those still stand, so the libraries are disconnected last.
int32_t CQXClient::Shutdown() {
    // Forgotten before it is deleted, and deleted here once: module exit
    // then finds no instance left to delete.
    if (qm::media::music* player = qm::common::singleton<qm::media::music>::get()) {
        qm::common::singleton<qm::media::music>::clear();
        delete player;
    }

    DestroyClientWorldEntity();
    CClientEntityList::SetCapabilityQuery(nullptr);

    g_pGameSaveRestoreBlockSet->RemoveBlockHandler(GetViewEffectsRestoreBlock());
    g_pGameSaveRestoreBlockSet->RemoveBlockHandler(PhysicsSaveBlockHandler());
    g_pGameSaveRestoreBlockSet->RemoveBlockHandler(EntitySaveBlockHandler());

    VoiceStatus_Delete();
    InitializerList_FreeAll();

    // Disable comes before Shutdown, so the mode is switched off before it gives up what it holds.
    if (g_pClientMode) {
        g_pClientMode->Disable();
        g_pClientMode->Shutdown();
    }
    input->Shutdown();
    C_BaseTempEntity::ClearDynamicTempEnts();
    // The list is a static that is never deleted: effects still listed would
    // outlive the material system they hold references on.
    g_pEffectsList->RemoveAllEffects();
    SmokeFogOverlay_Shutdown();
    // Effects leave the leaf system while it still stands; the manager's own
    // destructor at module exit may run after the leaf system is gone.
    ParticleMgr()->Term();
    view->Shutdown();
    // Fades and shakes still running end with the client.
    vieweffects->LevelInit();
    // After a normal level end the list is already empty and this does nothing. It matters for
    // materials cached outside a level, whose references must go before the libraries are
    // disconnected.
    ReleasePrecachedMaterials();
    GameSystems_ShutdownAll();
    // The rules live until the module stops; the engine's table goes with it.
    GameRules_ModuleShutdown();
    g_HudManager.Shutdown();
    ClientGui_Shutdown();
    ClearResourceFileCache();
    // The engine's file service outlives the module: a log left open would
    // keep its handle after unload.
    AnimStateLog_CloseFile();
    // The surface came from the GUI that has just been shut down, so the pointer is dropped with
    // it.
    g_pMatSystemSurface = nullptr;

    // The reverse of the order in Init: the platform libraries were connected last and go first.
    DisconnectPlatformLibraries();
    DisconnectUtilityLibraries();
    return 0;
}

// Clears what an earlier level may have left (temporary entities, effects, tone mapping, wind) and
// tells each subsystem that a level is starting, before its entities exist.
void CQXClient::LevelInitBeforeEntities(const char* mapName) {
    if (g_bLevelInitialized) return;
    // Set before the work begins, so a nested call made by one of the steps below would return at
    // once.
    g_bLevelInitialized = true;

    input->OnLevelStart();
    vieweffects->LevelInit();
    Get_ModeManager()->LevelInit(mapName);
    C_BaseTempEntity::ClearDynamicTempEnts();
    g_pEffectsList->RemoveAllEffects();
    view->LevelInit();
    g_pTempEnts->LevelInit();
    View_ResetToneMapping(1.0f);
    GameSystems_LevelInitBeforeEntities(mapName);
    ResetEnvWind();

    // Prediction only pays on a multiplayer server watched as a player.
    const bool predictionUseless = g_pGlobals->maxClients <= 1 || g_pEngineClient->IsSpectatorTV();
    // A command is sent only when the setting disagrees with the level. With maxClients 1 and
    // cl_predict 1 it sends "cl_predict 0"; with maxClients 16, no spectator TV and cl_predict 0
    // it sends "cl_predict 1". Any nonzero value counts as on, so 2 stays as it is. A player who
    // turned prediction off by hand finds it on again at the next multiplayer level.
    if (predictionUseless && cl_predict.GetInt() != 0) {
        g_pEngineClient->ClientCmd("cl_predict 0");
    } else if (!predictionUseless && cl_predict.GetInt() == 0) {
        g_pEngineClient->ClientCmd("cl_predict 1");
    }

    RagdollLowViolence_LevelInit(mapName);
    g_HudManager.LevelInit();
}

// Runs once the level's entities exist. The client-side props recreated here are the ones
// ShutdownLevel destroys with DestroyAll.
void CQXClient::LevelInitAfterEntities() {
    GameSystems_LevelInitAfterEntities();
    C_PhysPropClientside::RecreateAll();
    Get_CenterPrint()->Clear();
}

// Undoes a level in stages: game systems hear of it first, then entities go, then the game systems
// are told again, and last the effects, HUD texts and cached materials are cleared. Without a
// level in progress it does nothing.
void CQXClient::ShutdownLevel() {
    if (!g_bLevelInitialized) return;
    g_bLevelInitialized = false;

    // Switched off before any entity is destroyed, so it stays off for the whole teardown. This
    // function does not switch it back on.
    C_BaseEntity::SetAbsRecomputeEnabled(false);
    GameSystems_LevelShutdownBeforeEntities();
    C_PhysPropClientside::DestroyAll();
    Get_ModeManager()->LevelShutdown();
    ClientEntityList().ReleaseAllEntities();
    // Purged after the entities are released, so that nothing queued during their removal is
    // carried into the next level.
    DataChangedQueue_Purge();
    // The next pointer is read after LevelShutdown returns, so that method must not delete its own
    // list object. The objects stay linked and serve the next level too.
    for (C_BaseEntityClassList* list = g_pClassListHead; list; list = list->m_pNextClassList) list->LevelShutdown();
    GameSystems_LevelShutdownAfterEntities();
    view->LevelShutdown();
    g_pTempEnts->Clear();
    g_pViewRenderBeams->ClearAllBeams();
    ParticleMgr()->RemoveAllEffects();
    g_pEffectsList->RemoveAllEffects();
    RumbleEffects_StopAll();
    g_HudManager.ShutdownLevel();
    Get_CenterPrint()->Clear();
    Get_MessageChars()->Clear();
    ReleasePrecachedMaterials();
}

void CQXClient::PrecacheMaterialByName(const char* name) {
    if (!name || !materials) return;
    // The name may come from the server: its copy goes to the heap, not to a
    // stack buffer of the sender's choosing.
    const size_t length = std::strlen(name);
    // The extra byte is for the terminating zero, which the copy below brings along.
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    // Cuts at the first ".kmt" wherever it stands: "models/crate.kmt" becomes "models/crate", and
    // "a.kmt.old" becomes "a". The search is case-sensitive, so ".KMT" is left in place.
    if (char* extension = std::strstr(copy, ".kmt")) *extension = '\0';

    IMaterial* material = materials->FindMaterial(copy, TEXTURE_GROUP_PRECACHED, true);
    // Freed before the test below, so that the early return cannot leak the copy.
    delete[] copy;
    if (!material || material->IsErrorMaterial()) return;
    // The reference and the list entry are made together, one per call. A name precached twice is
    // listed twice and holds two references, which ReleasePrecachedMaterials then gives back one
    // by one.
    material->IncrementReferenceCount();
    m_CachedMaterials.Append(material);
}

// Drops one reference per entry and then empties the list, so a second call finds nothing and
// cannot release a material twice.
void CQXClient::ReleasePrecachedMaterials() {
    for (int32_t i = m_CachedMaterials.Count() - 1; i >= 0; --i) m_CachedMaterials[i]->DecrementReferenceCount();
    m_CachedMaterials.ClearAndFree();
}

NetClassEntry* CQXClient::GetClientClassList() { return ClientClassList_Head(); }

int32_t CQXClient::InitHudForVideoMode() {
    g_HudManager.InitForVideoMode();
    Get_VoiceStatus()->InitForVideoMode();
    return 1;
}

void CQXClient::ProcessHudInput(bool active) {
    if (g_pClientMode) g_pClientMode->StepHudInput(active);
}

// Per-frame update: voice status and HUD first, then the game systems, then animations and the
// expiry of temporary entities.
void CQXClient::UpdateHud(bool active) {
    // Falls back to a frame time of zero when there is no globals record.
    const float frameTime = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    Get_VoiceStatus()->Frame();
    g_HudManager.UpdateHud(active);

    // Bone access is opened just for the game systems' update and closed straight after; the HUD
    // update above runs without it.
    C_BaseAnimating::SetBoneAccessFlags(true, false);
    GameSystems_Update(frameTime);
    C_BaseAnimating::SetBoneAccessFlags(false, false);

    tessel::AnimationController* shared = tessel::GetSharedAnimationController();
    // The controller is given the engine's absolute time, not the length of the frame.
    if (g_pEngineClient && shared) shared->AdvanceTime(g_pEngineClient->GetTime());
    C_BaseTempEntity::ExpireDynamicTempEnts();
}

// Reuses the HUD's video-mode setup as a reset and resets the physics environment as well. Unlike
// InitHudForVideoMode it leaves the voice status alone.
void CQXClient::ResetHud() {
    g_HudManager.InitForVideoMode();
    PhysicsResetEnvironment();
}

void CQXClient::HudShowText(const char* text) { Show_HudText(text); }

void CQXClient::EngageMouse() { input->EngageMouse(); }
void CQXClient::DisengageMouse() { input->DisengageMouse(); }
void CQXClient::MouseButtonsEvent(int32_t buttonMask) { input->MouseButtonsEvent(buttonMask); }
void CQXClient::GatherMouseMotion() { input->GatherMouseMotion(); }
void CQXClient::ClearMouseStates() { input->ClearMouseStates(); }

bool CQXClient::IsNamedButtonDown(const char* name, int32_t* state) {
    KeyButtonState* button = input->FindKeyButton(name);
    if (!button) return false;
    // Only the lowest bit is reported: a state of 3 gives 1, and a state of 2 gives 0. The caller
    // may pass null to learn merely whether the button exists.
    if (state) *state = button->state & 1;
    return true;
}

int32_t CQXClient::HandleKeyEvent(int32_t down, int32_t keyCode, const char* binding) {
    return input->HandleKeyEvent(down, keyCode, binding);
}

// Bone access opens before the lock is taken and closes before it is
// released, as the model cache expects.
void CQXClient::CreateUserCommand(int32_t sequenceNumber, float frameTime, bool active) {
    C_BaseAnimating::SetBoneAccessFlags(true, false);
    CModelCacheLock lock;
    // Only the lock is undone by scope. A return added between the two flag calls would leave bone
    // access open.
    input->BuildUserCommand(sequenceNumber, frameTime, active);
    C_BaseAnimating::SetBoneAccessFlags(false, false);
}

void CQXClient::SampleMouseBetweenCommands(float frameTime, bool active) {
    C_BaseAnimating::SetBoneAccessFlags(true, false);
    CModelCacheLock lock;
    input->SampleBetweenCommands(frameTime, active);
    C_BaseAnimating::SetBoneAccessFlags(false, false);
}

bool CQXClient::WriteUserCommandDelta(CBitStreamWriter* writer, int32_t from, int32_t to, bool isNewCommand) {
    return input->WriteUserCommandDelta(writer, from, to, isNewCommand);
}

void CQXClient::EncodeUserCommand(CBitStreamWriter* writer, int32_t sequenceNumber) {
    input->EncodeUserCommand(writer, sequenceNumber);
}

void CQXClient::DecodeUserCommand(CBitStreamReader* reader, int32_t sequenceNumber) {
    input->DecodeUserCommand(reader, sequenceNumber);
}

void CQXClient::RenderFrame(const ClientViewRect* rect) {
    // A missing or empty rectangle skips the frame, so the view is never asked to render with a
    // zero width or height.
    if (!rect || rect->width == 0 || rect->height == 0) return;
    view->Render(rect->x, rect->y, rect->width, rect->height);
}

void CQXClient::RenderSceneView(ViewSetup& setup, int32_t clearFlags, bool drawViewModel) {
    view->DrawMainView(setup, clearFlags, drawViewModel);
}

void CQXClient::ApplyScreenFade(ScreenFade* fade) {
    if (fade) vieweffects->Fade(*fade);
}

void CQXClient::SetCrosshairAim(const QAngle& angles) {
    // The element is looked up by name on each call. If it does not exist, or is of another type,
    // the cast gives null and the angles are dropped.
    if (auto* crosshair = dynamic_cast<CHudCrosshair*>(g_HudManager.FindHudElement("CHudCrosshair")))
        crosshair->SetCrosshairAngle(angles);
}

// The engine hands raw memory of GetSpriteModelSize bytes; the binding is
// built in it here and torn down again on release.
bool CQXClient::InitSpriteModel(void* sprite, const char* fileName) {
    if (!sprite) return false;
    // Placement new allocates nothing: the memory stays the engine's and must be large enough and
    // suitably aligned for the binding.
    auto* binding = new (sprite) CSpriteMaterialBinding;
    // When this returns false, the binding object has still been constructed in the caller's
    // memory.
    return binding->Init(fileName);
}

// The pointer must be one that InitSpriteModel built a binding in, and may be released once only.
void CQXClient::ReleaseSpriteModel(void* sprite) {
    if (!sprite) return;
    auto* binding = static_cast<CSpriteMaterialBinding*>(sprite);
    binding->Shutdown();
    // The destructor is called directly instead of using delete, because the storage belongs to
    // the engine.
    binding->~CSpriteMaterialBinding();
}

int32_t CQXClient::GetSpriteModelSize() { return static_cast<int32_t>(sizeof(CSpriteMaterialBinding)); }

void CQXClient::SetPlayerTalking(int32_t entityIndex, bool talking) {
    Get_VoiceStatus()->UpdateSpeakerStatus(entityIndex, talking);
}

namespace {

// A plain function, since the hook table below holds function pointers and cannot carry an object
// to call on.
void PrecacheStringTableMaterial(const char* name) { CQXClient_Get()->PrecacheMaterialByName(name); }

// The engine's scene-file cache has no load operation: it reads the files
// it is asked about on its own. Asking for the size, by the compiled name
// the scene entity will ask with, starts the read before an entity plays
// the scene; nothing waits for it or parses it here (the scene entity waits
// when it loads). A name the cache neither holds nor reads is reported.
void LoadStringTableScene(const char* name) {
    // The hooks are installed when the module loads, before Init has bound the cache, so the
    // pointer may still be null.
    if (!g_pSceneFileCache) return;
    char converted[C_SceneEntity::kSceneFileNameBytes];
    if (C_SceneEntity::ConvertSceneFileName(name, converted, C_SceneEntity::kSceneFileNameBytes) &&
        g_pSceneFileCache->SceneFileSize(converted) > 0)
        return;
    if (g_pSceneFileCache->IsSceneFileLoading(name)) return;
    // The format prints at most 64 characters of the name, so a long name from the server cannot
    // flood the console.
    Warning("Scene file \"%.64s\" named by the server is not in the scene-file cache\n", name);
}

// The client object's part of the string-table callbacks, in place from load.
struct ClientStringTableServices {
    // The constructor is the whole purpose of this type: its one static object runs it at load, so
    // the callbacks are registered before Init.
    ClientStringTableServices() {
        StringTableHookServices services;
        services.m_pfnPrecacheMaterial = &PrecacheStringTableMaterial;
        services.m_pfnLoadSceneFile = &LoadStringTableScene;
        // The address is passed, not the value, so that the hook code can raise the flag itself.
        services.m_pMaterialsChanged = &g_bMaterialsChanged;
        services.m_pfnHookGameRulesTable = &InstallGameRulesTableHook;
        services.m_pfnPreloadPanelMetaClass = &PanelMetaClass_Preload;
        StringTables_SetHookServices(services);
    }
} g_ClientStringTableServices;

}  // namespace

void CQXClient::HookStringTable(const char* tableName) { StringTables_Hook(g_pStringTables, tableName); }

void CQXClient::OnFrameStage(int32_t stage) { Frame_OnStage(stage); }

bool CQXClient::DispatchUserMessage(int32_t messageType, CBitStreamReader& reader) {
    return Get_UserMessages()->DispatchUserMessage(messageType, reader);
}

CSaveRestoreBuffer* CQXClient::BeginSave(int32_t size) { return SaveRestoreBuffer_Create(size); }

// The writer is a short-lived wrapper and this object keeps nothing between calls, so progress
// from one call to the next has to live in the engine's buffer.
void CQXClient::WriteSaveFields(CSaveRestoreBuffer* save, const char* fieldSetName, void* object,
                                datadesc_t* dataDesc, fielddesc_t* fields, int32_t fieldCount) {
    CSave writer(save);
    writer.WriteFieldSet(fieldSetName, object, dataDesc, fields, fieldCount);
}

void CQXClient::ReadSaveFields(CSaveRestoreBuffer* save, const char* fieldSetName, void* object,
                               datadesc_t* dataDesc, fielddesc_t* fields, int32_t fieldCount) {
    CRestore reader(save);
    reader.ReadFieldSet(fieldSetName, object, dataDesc, fields, fieldCount);
}

// Opens a save pass. SaveBlocks writes the data next, and WriteBlockHeaders writes the headers and
// closes the pass with PostSave.
void CQXClient::PrepareSave(CSaveRestoreBuffer* save) { g_pGameSaveRestoreBlockSet->PreSave(save); }

void CQXClient::SaveBlocks(CSaveRestoreBuffer* save) {
    CSave writer(save);
    g_pGameSaveRestoreBlockSet->Save(&writer);
}

void CQXClient::WriteBlockHeaders(CSaveRestoreBuffer* save) {
    CSave writer(save);
    g_pGameSaveRestoreBlockSet->WriteSaveHeaders(&writer);
    g_pGameSaveRestoreBlockSet->PostSave();
}

// Opens a restore pass: PreRestore has to come before the headers are read. RestoreBlocks then
// reads the data and closes the pass with PostRestore.
void CQXClient::ReadBlockHeaders(CSaveRestoreBuffer* save) {
    CRestore reader(save);
    g_pGameSaveRestoreBlockSet->PreRestore();
    g_pGameSaveRestoreBlockSet->ReadRestoreHeaders(&reader);
}

void CQXClient::RestoreBlocks(CSaveRestoreBuffer* save, bool createPlayers) {
    CRestore reader(save);
    g_pGameSaveRestoreBlockSet->Restore(&reader, createPlayers);
    g_pGameSaveRestoreBlockSet->PostRestore();
}

// Tells restored entities that the restore is over, in the order they were added. The count is
// read again on each pass, so an entity added by one of these callbacks is notified too.
void CQXClient::NotifyRestoredEntities() {
    for (int32_t i = 0; i < g_RestoredEntities.Count(); ++i) {
        const EHandle handle = g_RestoredEntities[i];
        if (!handle.IsValid()) continue;
        // An entity removed since the restore no longer resolves.
        C_BaseEntity* entity = ClientEntityList().BaseEntityFromHandle(handle);
        if (!entity) continue;
        // The lock lasts for one entity and is released at the end of each pass.
        CModelCacheLock lock;
        entity->OnGameRestored();
    }
    // Emptied so that the next restore does not notify these entities again.
    g_RestoredEntities.ClearAndFree();
}

// The default receive proxies are handed out here once the receive tables
// exist.
const StandardReceiveProxies* CQXClient::GetStandardReceiveProxies() { return ::GetStandardReceiveProxies(); }

void CQXClient::WriteSaveScreenshot(const char* fileName) { view->WriteSaveGameThumbnail(fileName); }

void CQXClient::EmitSentenceCaption(const char* sentence) {
    if (!EngineConVar_IsOn("closecaption")) return;
    if (auto* caption = dynamic_cast<CHudCloseCaption*>(g_HudManager.FindHudElement("CHudCloseCaption")))
        caption->ProcessSentenceCaption(sentence);
}

void CQXClient::EmitCaption(const char* captionName, float duration) {
    if (!EngineConVar_IsOn("closecaption")) return;
    if (auto* caption = dynamic_cast<CHudCloseCaption*>(g_HudManager.FindHudElement("CHudCloseCaption")))
        caption->QueueCaptionToken(captionName, duration, false, false);
}

bool CQXClient::MayRecordDemo(char* errorText, int32_t length) {
    // With no mode there is nothing to object, so recording is allowed and errorText is left
    // unwritten.
    if (!g_pClientMode) return true;
    return g_pClientMode->AllowsDemoRecording(errorText, length);
}

void CQXClient::WriteScreenshotFile(const char* fileName, int32_t width, int32_t height) {
    view->WriteScreenshot(fileName, width, height);
}

void CQXClient::DrawSceneFromSetup(const ViewSetup& setup, int32_t clearFlags, int32_t drawFlags) {
    view->DrawFullView(setup, clearFlags, drawFlags);
}

// Copies the main view into the caller's structure, so later changes to the view do not reach the
// copy through this call. The result is true in every case.
bool CQXClient::CopyPlayerView(ViewSetup& out) {
    out.CopyFrom(*view->GetMainView());
    return true;
}
