// The engine as the client's start-up sees it: an application factory and a
// physics factory that hand out in-memory engine objects by version string,
// with a log of every name asked for and the power to refuse any of them.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/datacache.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/enginesound.h"
#include "engine/enginetessel.h"
#include "engine/enginetrace.h"
#include "engine/gameui.h"
#include "engine/globals.h"
#include "engine/inputsystem.h"
#include "engine/interface.h"
#include "engine/materialstub.h"
#include "engine/media.h"
#include "engine/physics.h"
#include "engine/spatialpartition.h"
#include "engine/stringtables.h"
#include "engine/tessel.h"
#include "host/fakecvar.h"
#include "host/fakefilesystem.h"
#include "host/fakematerialsystem.h"
#include "host/stringtables.h"
#include "math/vector.h"
#include "trellis/trellis.h"

namespace host {

// Objects by version string. Every request is logged in order, answered or
// not; a refused name is answered with null and return code 1.
class FakeFactory {
public:
    void Add(const std::string& name, void* object) { m_objects[name] = object; }
    void Refuse(const std::string& name) { m_refused.insert(name); }
    void Get(const char* name, void** out, int32_t* returnCode);
    const std::vector<std::string>& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }

private:
    std::map<std::string, void*> m_objects;
    std::set<std::string> m_refused;
    std::vector<std::string> m_log;
};

class FakeEngineClient final : public IVEngineClient {
public:
    // Logs the command, then runs it on the console when one is attached,
    // as the engine's console would.
    void ClientCmd(const char* command) override;
    bool IsSpectatorTV() override { return m_spectatorTV; }
    // The arguments of the command the attached console runs now.
    int32_t Cmd_Argc() override;
    const char* Cmd_Argv(int32_t index) override;
    void GetViewAngles(QAngle& angles) override;
    void SetViewAngles(const QAngle& angles) override;

    void AttachConsole(FakeEngineCvar* console) { m_console = console; }
    void SetSpectatorTV(bool on) { m_spectatorTV = on; }
    const std::vector<std::string>& Commands() const { return m_commands; }
    void ClearCommands() { m_commands.clear(); }
    // Times the client read and wrote the view angles.
    int ViewAngleReads() const { return m_angleReads; }
    int ViewAngleWrites() const { return m_angleWrites; }
    // The angles as they stand, without counting a read.
    const QAngle& ViewAngles() const { return m_viewAngles; }

private:
    FakeEngineCvar* m_console = nullptr;
    bool m_spectatorTV = false;
    QAngle m_viewAngles;
    int m_angleReads = 0;
    int m_angleWrites = 0;
    std::vector<std::string> m_commands;
};

// Counts lock pairs; a lock that is ended more often than begun is counted
// as unbalanced.
class FakeMDLCache final : public IMDLCache {
public:
    void BeginLock() override;
    void EndLock() override;

    int Begins() const { return m_begins; }
    int Ends() const { return m_ends; }
    int Depth() const { return m_depth; }
    int MaxDepth() const { return m_maxDepth; }
    int Unbalanced() const { return m_unbalanced; }

private:
    int m_begins = 0, m_ends = 0, m_depth = 0, m_maxDepth = 0, m_unbalanced = 0;
};

class FakeInputSystem final : public IInputSystem {
public:
    void StopRumble() override { ++m_stopRumbles; }
    int StopRumbles() const { return m_stopRumbles; }

private:
    int m_stopRumbles = 0;
};

class FakeEngineTessel final : public IEngineTessel {
public:
    uint32_t GetPanel(int32_t rootPanel) override;
    std::vector<int32_t> PanelsAsked() const { return m_asked; }

private:
    std::vector<int32_t> m_asked;
};

class FakeToolkitService final : public tessel::IToolkitService {
public:
    void Connect(CreateInterfaceFn* factories, int32_t count) override;
    int Connects() const { return m_connects; }
    int32_t LastFactoryCount() const { return m_lastCount; }

private:
    int m_connects = 0;
    int32_t m_lastCount = 0;
};

class FakeMatSystemSurface final : public IMatSystemSurface {};

// Answers "MatSystemSurface005" unless told to refuse it; logs every query.
class FakeSurfaceService final : public tessel::ISurfaceService {
public:
    void* QueryInterface(const char* version) override;
    void Refuse(bool refuse) { m_refuse = refuse; }
    const std::vector<std::string>& Queries() const { return m_queries; }

private:
    FakeMatSystemSurface m_surface;
    bool m_refuse = false;
    std::vector<std::string> m_queries;
};

// Engine objects the start-up only binds: distinct, non-null, no behaviour.
template <typename Interface>
class BoundOnly final : public Interface {};

// One engine: every object start-up binds, the two factories over them and
// the globals record handed to the client. The factory functions answer for
// the engine made current last.
class FakeEngine {
public:
    FakeEngine();
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    void MakeCurrent();
    static CreateInterfaceFn AppSystemFactory();
    static CreateInterfaceFn PhysicsFactory();

    // Every name the client's start-up asks of the application factory when
    // all are present, in the order it asks them.
    static const std::vector<std::string>& StartupBindingOrder();
    static const std::vector<std::string>& PhysicsBindingOrder();

    FakeFactory app;
    FakeFactory physics;
    EngineGlobals globals{};

    FakeEngineCvar console;
    FakeFileSystem fileSystem;
    FakeMaterialSystem materialSystem;
    FakeEngineClient engineClient;
    FakeMDLCache modelCache;
    FakeInputSystem inputSystem;
    FakeEngineTessel engineTessel;
    FakeToolkitService toolkit;
    FakeSurfaceService surface;
    FakeNetworkStringTableContainer stringTables;
    CUniformRandomStream random;

private:
    void Register();

    BoundOnly<IVModelRender> m_modelRender;
    BoundOnly<IVEngineEffects> m_engineEffects;
    BoundOnly<IEngineTrace> m_engineTrace;
    BoundOnly<IVRenderView> m_renderView;
    BoundOnly<IVDebugOverlay> m_debugOverlay;
    BoundOnly<IDataCache> m_dataCache;
    BoundOnly<IVModelInfoClient> m_modelInfo;
    BoundOnly<ISpatialPartition> m_partition;
    BoundOnly<IShadowMgr> m_shadowMgr;
    BoundOnly<IStaticPropMgrClient> m_staticProps;
    BoundOnly<IEngineSound> m_engineSound;
    BoundOnly<IGameUIFuncs> m_gameUIFuncs;
    BoundOnly<IGameEventManager2> m_gameEvents;
    BoundOnly<ISoundEmitterSystem> m_soundEmitter;
    BoundOnly<IAvi> m_avi;
    BoundOnly<ISceneFileCache> m_sceneFiles;
    BoundOnly<IMaterialSystemStub> m_materialStub;
    // Services the utility library connects; only their presence matters yet.
    BoundOnly<IMaterialSystemHardwareConfig> m_hardwareConfig;
    BoundOnly<IColorCorrectionSystem> m_colorCorrection;
    BoundOnly<tessel::IPanelService> m_panelService;
    BoundOnly<tessel::ISchemeService> m_schemeService;
    BoundOnly<tessel::ISystemService> m_systemService;
    BoundOnly<tessel::IInputService> m_inputService;
    BoundOnly<tessel::ILocalizeService> m_localizeService;
    BoundOnly<tessel::IInputInternal> m_inputInternal;
    BoundOnly<IPhysics> m_physics;
    BoundOnly<IPhysicsSurfaceProps> m_surfaceProps;
    BoundOnly<IPhysicsCollision> m_collision;
};

}  // namespace host
