// Game systems: client-wide services that hear about module start and end,
// level start and end, saves and restores, and (per-frame systems) every
// frame. Start-up events go out in registration order, teardown events in
// reverse.
#pragma once

class IGameSystem {
public:
    virtual const char* Name() = 0;
    // False aborts the client's start-up.
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    // The map name is read through GameSystems_MapName.
    virtual void LevelInitBeforeEntities() = 0;
    virtual void LevelInitAfterEntities() = 0;
    virtual void LevelShutdownBeforeEntities() = 0;
    virtual void LevelShutdownAfterEntities() = 0;
    virtual void OnGameSaved() = 0;
    virtual void OnGameRestored() = 0;
    // Called every frame before the per-frame updates.
    virtual void CheckSelfRemoval() = 0;
    virtual bool RunsPerFrame() = 0;
    // Takes the system out of the lists.
    virtual ~IGameSystem();
};

class IGameSystemPerFrame : public IGameSystem {
public:
    virtual void PreRender() = 0;
    virtual void Update(float frameTime) = 0;
    virtual void FinishRender() = 0;
    ~IGameSystemPerFrame() override;
};

// Empty default hooks, shared by the plain and the per-frame bases.
template <class Interface>
class CGameSystemDefaults : public Interface {
public:
    const char* Name() override { return "unnamed"; }
    bool Init() override { return true; }
    void Shutdown() override {}
    void LevelInitBeforeEntities() override {}
    void LevelInitAfterEntities() override {}
    void LevelShutdownBeforeEntities() override {}
    void LevelShutdownAfterEntities() override {}
    void OnGameSaved() override {}
    void OnGameRestored() override {}
    void CheckSelfRemoval() override {}
};

class CBaseGameSystem : public CGameSystemDefaults<IGameSystem> {
public:
    bool RunsPerFrame() override { return false; }
};

class CBaseGameSystemPerFrame : public CGameSystemDefaults<IGameSystemPerFrame> {
public:
    bool RunsPerFrame() override { return true; }
    void PreRender() override {}
    void Update(float) override {}
    void FinishRender() override {}
};

// Self-registering systems: constructed before start-up they wait on a
// pending list until GameSystems_InitAll; constructed later they are added
// at once.
class CAutoGameSystem : public CBaseGameSystem {
public:
    explicit CAutoGameSystem(const char* name = nullptr);
    ~CAutoGameSystem() override;
    const char* Name() override { return m_pszName ? m_pszName : "unnamed"; }

    CAutoGameSystem* m_pNext;
    const char* m_pszName;
};

class CAutoGameSystemPerFrame : public CBaseGameSystemPerFrame {
public:
    explicit CAutoGameSystemPerFrame(const char* name = nullptr);
    ~CAutoGameSystemPerFrame() override;
    const char* Name() override { return m_pszName ? m_pszName : "unnamed"; }

    CAutoGameSystemPerFrame* m_pNext;
    const char* m_pszName;
};

// Appends to the game-system list and, for a per-frame system, to the
// per-frame list. No duplicate check.
void GameSystems_Add(IGameSystem* system);

// Takes in the pending automatic systems, then initialises every system in
// order; the first false stops the pass and is returned.
bool GameSystems_InitAll();
void GameSystems_ShutdownAll();
void GameSystems_LevelInitBeforeEntities(const char* mapName);
void GameSystems_LevelInitAfterEntities();
void GameSystems_LevelShutdownBeforeEntities();
void GameSystems_LevelShutdownAfterEntities();
void GameSystems_OnSave();
void GameSystems_OnRestore();
void GameSystems_PreRenderAll();
void GameSystems_Update(float frameTime);
void GameSystems_PostRenderAll();

// The current map name; null outside a level.
const char* GameSystems_MapName();

