/*
 * Builds one object that holds the fakes, wires them to each other and answers interface requests
 * by name. The constructor attaches the fakes, then Register fills the two factories' tables and
 * MakeCurrent points the factory functions at this engine, which they look up on each call. Calls
 * are recorded in shared logs that KeepCallLogs attaches or detaches; Forget empties the records
 * and HoldsNothing tells whether any are left. The client, model cache and tessel methods here
 * mostly record what was asked and answer from stored state.
 */
#include "host/fakeengine.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/enginerandom.h"
#include "lattice/libconnect.h"
#include "plinth/profile.h"

namespace host {

namespace {

// Factory functions are plain pointers that carry no object, so they find their engine here. The
// pointer does not own it and is null once the current engine has been destroyed.
FakeEngine* g_pCurrentEngine = nullptr;

// Answers from the app table through FakeFactory::Get, which also sets the return code; with no
// current engine the answer is null and the code IFACE_FAILED.
void* AppSystemFactoryFn(const char* name, int32_t* returnCode) {
    void* object = nullptr;
    if (g_pCurrentEngine) {
        g_pCurrentEngine->app.Get(name, &object, returnCode);
    } else if (returnCode) {
        *returnCode = IFACE_FAILED;
    }
    return object;
}

void* PhysicsFactoryFn(const char* name, int32_t* returnCode) {
    void* object = nullptr;
    if (g_pCurrentEngine) {
        g_pCurrentEngine->physics.Get(name, &object, returnCode);
    } else if (returnCode) {
        *returnCode = IFACE_FAILED;
    }
    return object;
}

}  // namespace

void FakeFactory::Get(const char* name, void** out, int32_t* returnCode) {
    *out = nullptr;
    if (name) {
        // Logged before the lookup, so the log shows names that were missing or refused as well,
        // in the order they were asked for.
        m_log.push_back(name);
        auto it = m_objects.find(name);
        // A refused name acts as absent while its object stays in the table.
        if (it != m_objects.end() && !m_refused.count(name)) *out = it->second;
    }
    if (returnCode) *returnCode = *out ? IFACE_OK : IFACE_FAILED;
}

void FakeEngineClient::ClientCmd(const char* command) {
    m_commands.push_back(command ? command : "");
    if (m_console && command) m_console->Execute(command);
}

// Reads the arguments of the command the console is running; Execute puts the earlier ones back
// when it ends, so outside a command the count is 0.
int32_t FakeEngineClient::Cmd_Argc() { return m_console ? m_console->Argc() : 0; }

const char* FakeEngineClient::Cmd_Argv(int32_t index) { return m_console ? m_console->Argv(index) : ""; }

void FakeEngineClient::GetViewAngles(QAngle& angles) {
    ++m_angleReads;
    angles = m_viewAngles;
}

void FakeEngineClient::SetViewAngles(const QAngle& angles) {
    ++m_angleWrites;
    m_viewAngles = angles;
}

void FakeEngineClient::GetLightForPoint(const Vector& position, bool clamped, Vector& out) {
    ++lightQueries;
    lastLightPoint = position;
    lastLightClamped = clamped;
    out = light;
    // Walked from the last region to the first, so where two overlap the later one in the list
    // decides; a point in none keeps the default light.
    for (auto r = lightRegions.rbegin(); r != lightRegions.rend(); ++r) {
        // Written so that a NaN coordinate is in no region.
        const bool inside = position.x >= r->mins.x && position.x <= r->maxs.x && position.y >= r->mins.y &&
                            position.y <= r->maxs.y && position.z >= r->mins.z && position.z <= r->maxs.z;
        if (!inside) continue;
        out = r->colour;
        break;
    }
    // Without clamping the colour goes out as stored, even above 1 or below 0. Clamped, (1.5, 0.5,
    // -0.2) becomes (1, 0.5, 0).
    if (!clamped) return;
    auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    out = Vector(clamp(out.x), clamp(out.y), clamp(out.z));
}

void FakeEngineClient::FireEvents() {
    ++m_fireEvents;
    if (m_log) m_log->push_back("FireEvents");
}

void FakeEngineClient::UseMaterialSystem(IMaterialSystem* materials) {
    m_materialSystemsUsed.push_back(materials);
    if (m_materialLog) m_materialLog->push_back("UseMaterialSystem");
}

int32_t FakeEngineClient::GetPlayerForUserID(int32_t userID) {
    auto it = m_userIds.find(userID);
    return it == m_userIds.end() ? 0 : it->second;
}

void FakeMDLCache::BeginLock() {
    if (m_log) m_log->push_back("BeginLock");
    ++m_begins;
    if (++m_depth > m_maxDepth) m_maxDepth = m_depth;
}

void FakeMDLCache::EndLock() {
    if (m_log) m_log->push_back("EndLock");
    ++m_ends;
    // An end with no open lock is counted and the depth stays at 0, so a later pair is still
    // matched: End, Begin, End leaves one unbalanced call and depth 0.
    if (m_depth == 0) {
        ++m_unbalanced;
        return;
    }
    --m_depth;
}

ClientTextMessage* FakeEngineClient::TextMessageGet(const char* name) {
    return m_textMessages ? m_textMessages->Find(name) : nullptr;
}

uint32_t FakeEngineTessel::GetPanel(int32_t rootPanel) {
    m_asked.push_back(rootPanel);
    if (m_absent.count(rootPanel) || !m_roots) return 0;
    return m_roots->Get(rootPanel);
}

namespace {
// Scopes the module enters while a view is pushed are the frame's steps:
// they go to the current engine's frame log between its own calls.
void LogViewScope(const char* name) {
    // A listener gets only the scope's name, so the engine comes from Current. With none current,
    // with logs off or with no view pushed, the scope is not logged.
    FakeEngine* engine = FakeEngine::Current();
    if (engine && engine->KeepsCallLogs() && engine->renderView.ViewDepth() > 0)
        engine->frameLog.push_back(std::string("scope ") + name);
}
}  // namespace

// The members already exist when this body runs, so their addresses can be handed over in either
// direction. The lambdas capture this, so an engine must stay at its address while it is used.
FakeEngine::FakeEngine() {
    engineClient.AttachConsole(&console);
    modelCache.AttachSerial(modelInfo.Studio().SerialAddress());
    engineClient.AttachLeafWorld(&leafWorld);
    engineClient.AttachModelTable(&modelInfo);
    engineClient.AttachFileSystem(&fileSystem);
    soundEmitter.AttachFileSystem(&fileSystem);
    engineClient.AttachTextMessages(&textMessages);
    engineClient.sentences = &sentences;
    renderView.AttachLeafWorld(&leafWorld);
    avi.AttachMaterials(&materialSystem);
    engineClient.AttachRenderView(&renderView);
    KeepCallLogs(true);
    // The matrix and size are fetched when the overlay asks, so it sees the view as it is then,
    // not as it was at construction.
    debugOverlay.AttachScreen([this](Matrix4x4& worldToScreen, int32_t& wide, int32_t& tall) {
        worldToScreen = engineClient.WorldToScreenMatrix();
        engineClient.GetScreenSize(wide, tall);
    });
    Profile_SetEnterListener(&LogViewScope);
    surface.AttachCursor(&cursor);
    materialSystem.Mesh().SetDrawListener([this](const FakeMeshDraw& draw) {
        surface.DrawMeshLines(draw);
        // Sprite quads reach the picture only from inside the 2-D view;
        // inside a 3-D view they would need the view's projection.
        ViewSetup flat;
        // The rectangle is passed as its edges, made from the view's corner and size: a view at
        // 10, 20 of 640 by 480 gives 10, 20, 650, 500.
        if (renderView.Top2DView(flat))
            surface.DrawMeshTriangles(draw, {flat.x, flat.y, flat.x + flat.width, flat.y + flat.height});
    });
    // The toolkit's flat material, which line meshes drawn on the screen use.
    materialSystem.AddMaterial("tessel/white");
    panels.AttachInput(&input);
    panels.AttachSurface(&surface);
    input.AttachPanels(&panels);
    engineTessel.AttachRoots(&guiRoots);
    {
        int32_t wide, tall;
        surface.GetScreenSize(wide, tall);
        guiRoots.SetScreenSize(wide, tall);
    }
    guiPump.SetRoot(guiRoots.Get(ENGINE_PANEL_ROOT));
    surface.AttachScreenLog(&screenCalls);
    surface.AttachFileSystem(&fileSystem);
    surface.AttachPanelService(&panels, "CLIENT");
    surface.SetEmbeddedPanel(guiRoots.Get(ENGINE_PANEL_ROOT));
    surface.SetPopupMarker([this](tessel::PanelHandle panel) { panels.SetPopup(panel, true); });
    guiPump.AttachSurface(&surface);
    input.AttachSurface(&surface);
    // Asynchronous file reads complete at the start of each frame.
    guiPump.SetFrameService([this] { fileSystem.ServiceAsyncReads(); });
    system.AttachClock(&guiClock);
    schemes.AttachFileSystem(&fileSystem);
    materialSystem.AttachScreenLog(&screenCalls);
    tools.AttachGlobals(&globals);
    globals.maxClients = 1;
    // At 0.015 seconds a tick there are about 66.7 ticks a second, and the frame time starts out
    // equal to one tick.
    globals.interval_per_tick = 0.015f;
    globals.frametime = 0.015f;
    // The smoke-fog overlay holds this material from start-up to shutdown.
    materialSystem.AddMaterial("particle/screenspace_fog");
    // The speaker icon the voice status hangs over talking players.
    materialSystem.AddMaterial("voice/icntlk_pl");
    // The tables are filled before the engine becomes current, so a factory call that reaches it
    // finds the interfaces there.
    Register();
    MakeCurrent();
}

FakeEngine::~FakeEngine() {
    // Cleared only when it points here: destroying an older engine must not cut off a newer one
    // that is current. No earlier engine is put back in its place.
    if (g_pCurrentEngine == this) g_pCurrentEngine = nullptr;
}

// Passing null detaches the logs, and a detached fake such as the model cache skips the entry.
// What the logs already hold stays until Forget.
void FakeEngine::KeepCallLogs(bool keep) {
    m_keepsCallLogs = keep;
    CallLog* frame = keep ? &frameLog : nullptr;
    engineClient.AttachLog(frame);
    modelCache.AttachLog(frame);
    partition.AttachLog(frame);
    renderView.AttachFrameLog(frame);
    materialSystem.AttachFrameLog(frame);
    debugOverlay.AttachFrameLog(frame);
    engineEffects.AttachFrameLog(frame);
    hardwareConfig.AttachFrameLog(frame);
    CallLog* material = keep ? &materialLog : nullptr;
    engineClient.AttachMaterialLog(material);
    materialSystem.AttachLog(material);
    materialStub.AttachLog(material);
}

// Written out rather than walked by a template or a lambda: the fuzz trees
// leave these two out of their coverage by name (the harness's own record
// keeping), and a helper would carry a name of its own. The two lists must
// name the same fakes; the unit test of every record checks both.
void FakeEngine::Forget() {
    // Each record is asked first, so Forget runs only on those that hold something. A HoldsNothing
    // that overlooks a list could therefore leave that list full.
    if (!frameLog.HoldsNothing()) frameLog.Forget();
    if (!materialLog.HoldsNothing()) materialLog.Forget();
    if (!materialSystem.HoldsNothing()) materialSystem.Forget();
    if (!renderView.HoldsNothing()) renderView.Forget();
    if (!modelRender.HoldsNothing()) modelRender.Forget();
    if (!modelInfo.HoldsNothing()) modelInfo.Forget();
    if (!trace.HoldsNothing()) trace.Forget();
    if (!debugOverlay.HoldsNothing()) debugOverlay.Forget();
    if (!fileSystem.HoldsNothing()) fileSystem.Forget();
    if (!engineEffects.HoldsNothing()) engineEffects.Forget();
    if (!physicsModule.HoldsNothing()) physicsModule.Forget();
    if (!engineSound.HoldsNothing()) engineSound.Forget();
    if (!engineClient.HoldsNothing()) engineClient.Forget();
    if (!schemes.HoldsNothing()) schemes.Forget();
    if (!gameEvents.HoldsNothing()) gameEvents.Forget();
    if (!gameUIFuncs.HoldsNothing()) gameUIFuncs.Forget();
    // A focused text entry places the candidate window on every paint.
    if (!input.InputMethods().HoldsNothing()) input.InputMethods().Forget();
    if (!surface.HoldsNothing()) surface.Forget();
    if (!tools.HoldsNothing()) tools.Forget();
    if (!screenCalls.HoldsNothing()) screenCalls.Forget();
}

// Stops at the first record that still holds something. A fake missing from this list could keep
// its records after Forget without being noticed here.
bool FakeEngine::HoldsNothing() const {
    return frameLog.HoldsNothing() &&
           materialLog.HoldsNothing() &&
           materialSystem.HoldsNothing() &&
           renderView.HoldsNothing() &&
           modelRender.HoldsNothing() &&
           modelInfo.HoldsNothing() &&
           trace.HoldsNothing() &&
           debugOverlay.HoldsNothing() &&
           fileSystem.HoldsNothing() &&
           engineEffects.HoldsNothing() &&
           physicsModule.HoldsNothing() &&
           engineSound.HoldsNothing() &&
           engineClient.HoldsNothing() &&
           schemes.HoldsNothing() &&
           gameEvents.HoldsNothing() &&
           gameUIFuncs.HoldsNothing() &&
           input.InputMethods().HoldsNothing() &&
           surface.HoldsNothing() &&
           tools.HoldsNothing() &&
           screenCalls.HoldsNothing();
}

void FakeEngine::MakeCurrent() { g_pCurrentEngine = this; }
FakeEngine* FakeEngine::Current() { return g_pCurrentEngine; }

// The function returned is the same for each engine, so what it finds depends on the engine
// current at the call, not on the one asked here.
CreateInterfaceFn FakeEngine::AppSystemFactory() { return &AppSystemFactoryFn; }
CreateInterfaceFn FakeEngine::PhysicsFactory() { return &PhysicsFactoryFn; }

// The factories hand out untyped pointers, so each object is first cast to the interface its name
// stands for. The asker turns the pointer back into that interface, and for a class with several
// bases the address can differ from the object's own.
void FakeEngine::Register() {
    app.Add(CVAR_INTERFACE_VERSION, static_cast<ICvar*>(&console));
    app.Add(FILESYSTEM_INTERFACE_VERSION, static_cast<IFileSystem*>(&fileSystem));
    app.Add(MATERIAL_SYSTEM_INTERFACE_VERSION, static_cast<IMaterialSystem*>(&materialSystem));
    app.Add(INPUTSYSTEM_INTERFACE_VERSION, static_cast<IInputSystem*>(&inputSystem));
    app.Add(MATERIALSYSTEM_HARDWARECONFIG_INTERFACE_VERSION,
            static_cast<IMaterialSystemHardwareConfig*>(&hardwareConfig));
    app.Add(COLORCORRECTION_INTERFACE_VERSION, static_cast<IColorCorrectionSystem*>(&colorCorrection));

    app.Add(VENGINE_CLIENT_INTERFACE_VERSION, static_cast<IVEngineClient*>(&engineClient));
    app.Add(VENGINE_MODEL_INTERFACE_VERSION, static_cast<IVModelRender*>(&modelRender));
    app.Add(VENGINE_EFFECTS_INTERFACE_VERSION, static_cast<IVEngineEffects*>(&engineEffects));
    app.Add(ENGINE_TRACE_CLIENT_INTERFACE_VERSION, static_cast<IEngineTrace*>(&trace));
    app.Add(VENGINE_RENDERVIEW_INTERFACE_VERSION, static_cast<IVRenderView*>(&renderView));
    app.Add(VDEBUG_OVERLAY_INTERFACE_VERSION, static_cast<IVDebugOverlay*>(&debugOverlay));
    app.Add(DATACACHE_INTERFACE_VERSION, static_cast<IDataCache*>(&dataCache));
    app.Add(MDLCACHE_INTERFACE_VERSION, static_cast<IMDLCache*>(&modelCache));
    app.Add(VMODELINFO_CLIENT_INTERFACE_VERSION, static_cast<IVModelInfoClient*>(&modelInfo));
    app.Add(VENGINE_TESSEL_INTERFACE_VERSION, static_cast<IEngineTessel*>(&engineTessel));
    app.Add(VENGINE_CLIENT_STRINGTABLE_INTERFACE_VERSION,
            static_cast<INetworkStringTableContainer*>(&stringTables));
    app.Add(SPATIALPARTITION_INTERFACE_VERSION, static_cast<ISpatialPartition*>(&partition));
    app.Add(ENGINE_SHADOWMGR_INTERFACE_VERSION, static_cast<IShadowMgr*>(&shadowMgr));
    app.Add(STATICPROPMGR_CLIENT_INTERFACE_VERSION, static_cast<IStaticPropMgrClient*>(&staticProps));
    app.Add(IENGINESOUND_CLIENT_INTERFACE_VERSION, static_cast<IEngineSound*>(&engineSound));
    app.Add(VENGINE_RANDOM_INTERFACE_VERSION, static_cast<IUniformRandomStream*>(&random));
    app.Add(VENGINE_GAMEUIFUNCS_VERSION, static_cast<IGameUIFuncs*>(&gameUIFuncs));
    app.Add(GAMEEVENTSMANAGER_INTERFACE_VERSION, static_cast<IGameEventManager2*>(&gameEvents));
    app.Add(SOUNDEMITTERSYSTEM_INTERFACE_VERSION, static_cast<ISoundEmitterSystem*>(&soundEmitter));
    app.Add(AVI_INTERFACE_VERSION, static_cast<IAvi*>(&avi));
    app.Add(RAVELIN_INTERFACE_VERSION, static_cast<ISceneFileCache*>(&sceneFiles));
    app.Add(MATERIAL_SYSTEM_STUB_INTERFACE_VERSION, static_cast<IMaterialSystemStub*>(&materialStub));
    app.Add(VCLIENTENGINETOOLS_INTERFACE_VERSION, static_cast<IClientEngineTools*>(&tools));

    app.Add(TESSEL_TOOLKIT_INTERFACE_VERSION, static_cast<tessel::IToolkitService*>(&toolkit));
    app.Add(TESSEL_PANEL_INTERFACE_VERSION, static_cast<tessel::IPanelService*>(&panels));
    app.Add(TESSEL_SURFACE_INTERFACE_VERSION, static_cast<tessel::ISurfaceService*>(&surface));
    app.Add(TESSEL_SCHEME_INTERFACE_VERSION, static_cast<tessel::ISchemeService*>(&schemes));
    app.Add(TESSEL_SYSTEM_INTERFACE_VERSION, static_cast<tessel::ISystemService*>(&system));
    app.Add(TESSEL_INPUT_INTERFACE_VERSION, static_cast<tessel::IInputService*>(&input));
    app.Add(TESSEL_LOCALIZE_INTERFACE_VERSION, static_cast<tessel::ILocalizeService*>(&localize));
    app.Add(TESSEL_INPUTINTERNAL_INTERFACE_VERSION, static_cast<tessel::IInputInternal*>(&input));

    physics.Add(VPHYSICS_INTERFACE_VERSION, static_cast<IPhysics*>(&physicsModule));
    physics.Add(VPHYSICS_SURFACEPROPS_INTERFACE_VERSION,
                static_cast<IPhysicsSurfaceProps*>(&physicsSurfaceProps));
    physics.Add(VPHYSICS_COLLISION_INTERFACE_VERSION, static_cast<IPhysicsCollision*>(&physicsCollision));
}

// Fixed text, not drawn from Register or from a log, so a change in what is asked for at start-up
// has to be made here by hand. A name asked for again is listed again: VFileSystem017 stands three
// times and InputSystemVersion001 twice.
const std::vector<std::string>& FakeEngine::StartupBindingOrder() {
    static const std::vector<std::string> s_order = {
        // The utility library's connections.
        "VEngineCvar003", "VDataModelVersion001", "VDmElementFrameworkVersion001", "VFileSystem017",
        "VMaterialSystem076", "InputSystemVersion001", "NetworkSystemVersion001",
        "MaterialSystemHardwareConfig012", "DebugTextureInfo001", "COLORCORRECTION_VERSION_1",
        // The engine's interfaces.
        "VEngineClient012", "VEngineModel012", "VEngineEffects001", "EngineTraceClient003",
        "VEngineRenderView012", "VDebugOverlay003", "VDataCache003", "MDLCache004", "VModelInfoClient003",
        "VEngineTessel001", "VEngineClientStringTable001", "SpatialPartition001", "VEngineShadowMgr002",
        "StaticPropMgrClient004", "IEngineSoundClient003", "VFileSystem017", "VEngineRandom001",
        "VENGINE_GAMEUIFUNCS_VERSION004", "GAMEEVENTSMANAGER002", "VSoundEmitter002", "InputSystemVersion001",
        "VAvi001", "Ravelin001",
        // The optional stub, then the GUI toolkit's services.
        "VMaterialSystemStub001", "TESSEL_itessel007", "TESSEL_Panel009", "TESSEL_Surface030",
        "TESSEL_Scheme010", "TESSEL_System010", "TESSEL_Input005", "TESSEL_Localize003", "VFileSystem017",
        "TESSEL_InputInternal001",
        // The tool framework's game system, as the game systems start.
        "VCLIENTENGINETOOLS001"};
    return s_order;
}

const std::vector<std::string>& FakeEngine::PhysicsBindingOrder() {
    static const std::vector<std::string> s_order = {"Dravix031", "DravixSurfaceProps001",
                                                     "DravixCollision007"};
    return s_order;
}

}  // namespace host

namespace host {

void FakeEngineClient::GetUILanguage(char* destination, int32_t bytes) {
    // With zero bytes there is no room even for the terminator, and bytes - 1 would turn into a
    // huge count once cast to size_t; the destination is left as it was.
    if (!destination || bytes <= 0) return;
    // One byte is kept back for the terminator: with bytes 4 the text english is cut to eng, and
    // with bytes 1 only the terminator is written.
    const size_t n = std::min(uiLanguage.size(), static_cast<size_t>(bytes - 1));
    std::memcpy(destination, uiLanguage.data(), n);
    destination[n] = '\0';
}

// Empties the lists that grow as the client is used. View angles, user ids, attachments and plain
// counters, such as the angle reads, are not touched.
void FakeEngineClient::Forget() {
    m_commands.clear();
    ClearServerCommands();
    m_fileCopies.clear();
    ClearNotifyLines();
    m_notifyRecords.clear();
    m_keyEvents.Forget();
    m_materialSystemsUsed.clear();
    m_collideDraws.clear();
    occluders.Forget();
    occlusionParameters.clear();
    modelsLoaded.clear();
}

// FakeEngine::Forget calls Forget only when this is false, so a list added to one of the two must
// be added to the other, or its contents could stay behind.
bool FakeEngineClient::HoldsNothing() const {
    return m_commands.empty() && m_serverCommands.empty() && m_serverCommandReliable.empty() &&
           m_fileCopies.empty() && m_notifyLines.empty() && m_notifyDropped == 0 && m_notifyRecords.empty() &&
           m_keyEvents.HoldsNothing() && m_materialSystemsUsed.empty() && m_collideDraws.empty() &&
           occluders.HoldsNothing() && occlusionParameters.empty() && modelsLoaded.empty();
}

}  // namespace host
