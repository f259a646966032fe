#include "frame/gamesystem.h"

#include <cstring>

#include "frame/modelcache.h"
#include "lattice/utlvector.h"
#include "plinth/dbg.h"

namespace {

// The two lists live from module load to module exit. Game systems are static
// objects of other files, so some are destroyed after the lists: `alive`
// tells their destructors whether there is anything left to remove from.
struct GameSystemLists {
    GameSystemLists() : all(0, 4), perFrame(0, 4) { alive = true; }
    ~GameSystemLists() { alive = false; }

    CUtlVector<IGameSystem*> all;
    CUtlVector<IGameSystemPerFrame*> perFrame;
    bool alive;
};

GameSystemLists g_lists;

CAutoGameSystem* g_pPendingAuto = nullptr;
CAutoGameSystemPerFrame* g_pPendingAutoPerFrame = nullptr;
bool g_bRegistryReady = false;
char* g_pszMapName = nullptr;

bool ListsAlive() { return g_lists.alive; }

void AppendToLists(IGameSystem* system) {
    if (!ListsAlive()) return;
    g_lists.all.Append(system);
    if (auto* perFrame = dynamic_cast<IGameSystemPerFrame*>(system)) g_lists.perFrame.Append(perFrame);
}

// One call on one system, inside its own model-cache lock.
template <typename Call>
void LockedCall(Call&& call) {
    CModelCacheLock lock;
    call();
}

// The count is taken once per pass; a system that leaves the list during the
// pass shortens it, so every index is checked against the live count before
// it is read.
template <typename Call>
void ForwardPass(Call&& call) {
    const int32_t n = g_lists.all.Count();
    for (int32_t i = 0; i < n && i < g_lists.all.Count(); ++i) {
        IGameSystem* system = g_lists.all[i];
        LockedCall([&] { call(system); });
    }
}

template <typename Call>
void ReversePass(Call&& call) {
    const int32_t n = g_lists.all.Count();
    for (int32_t i = n - 1; i >= 0; --i) {
        if (i >= g_lists.all.Count()) continue;
        IGameSystem* system = g_lists.all[i];
        LockedCall([&] { call(system); });
    }
}

template <typename Call>
void PerFramePass(Call&& call) {
    const int32_t n = g_lists.perFrame.Count();
    for (int32_t i = 0; i < n && i < g_lists.perFrame.Count(); ++i) {
        IGameSystemPerFrame* system = g_lists.perFrame[i];
        LockedCall([&] { call(system); });
    }
}

void TakeInPending(IGameSystem* system) {
    if (g_lists.all.FindIndexOf(system) >= 0) {
        DevWarning(1, "AutoGameSystem already added to game system list!!!\n");
        return;
    }
    AppendToLists(system);
}

template <typename T>
void UnlinkPending(T*& head, T* system) {
    for (T** link = &head; *link; link = &(*link)->m_pNext) {
        if (*link == system) {
            *link = system->m_pNext;
            return;
        }
    }
}

}  // namespace

IGameSystem::~IGameSystem() {
    if (!ListsAlive()) return;
    g_lists.all.RemoveFirstEqual(this);
    // During destruction the object is no longer a per-frame system, so this
    // finds nothing for one; the per-frame destructor has already removed it.
    if (auto* perFrame = dynamic_cast<IGameSystemPerFrame*>(this)) g_lists.perFrame.RemoveFirstEqual(perFrame);
}

IGameSystemPerFrame::~IGameSystemPerFrame() {
    if (!ListsAlive()) return;
    g_lists.all.RemoveFirstEqual(this);
    g_lists.perFrame.RemoveFirstEqual(this);
}

CAutoGameSystem::CAutoGameSystem(const char* name) : m_pNext(nullptr), m_pszName(name) {
    if (g_bRegistryReady) {
        GameSystems_Add(this);
    } else {
        m_pNext = g_pPendingAuto;
        g_pPendingAuto = this;
    }
}

// A system that dies before the registry took it in must not stay linked.
CAutoGameSystem::~CAutoGameSystem() { UnlinkPending(g_pPendingAuto, this); }

CAutoGameSystemPerFrame::CAutoGameSystemPerFrame(const char* name) : m_pNext(nullptr), m_pszName(name) {
    if (g_bRegistryReady) {
        GameSystems_Add(this);
    } else {
        m_pNext = g_pPendingAutoPerFrame;
        g_pPendingAutoPerFrame = this;
    }
}

CAutoGameSystemPerFrame::~CAutoGameSystemPerFrame() { UnlinkPending(g_pPendingAutoPerFrame, this); }

void GameSystems_Add(IGameSystem* system) { AppendToLists(system); }

bool GameSystems_InitAll() {
    for (CAutoGameSystem* system = g_pPendingAuto; system; system = system->m_pNext) TakeInPending(system);
    for (CAutoGameSystemPerFrame* system = g_pPendingAutoPerFrame; system; system = system->m_pNext)
        TakeInPending(system);
    // Unlink one by one so that a later destructor finds nothing to unlink.
    while (g_pPendingAuto) {
        CAutoGameSystem* next = g_pPendingAuto->m_pNext;
        g_pPendingAuto->m_pNext = nullptr;
        g_pPendingAuto = next;
    }
    while (g_pPendingAutoPerFrame) {
        CAutoGameSystemPerFrame* next = g_pPendingAutoPerFrame->m_pNext;
        g_pPendingAutoPerFrame->m_pNext = nullptr;
        g_pPendingAutoPerFrame = next;
    }
    g_bRegistryReady = true;

    // The count is read after every call: a system added by another's Init
    // is initialised in this same pass.
    for (int32_t i = 0; i < g_lists.all.Count(); ++i) {
        IGameSystem* system = g_lists.all[i];
        bool ok;
        {
            CModelCacheLock lock;
            ok = system->Init();
        }
        if (!ok) return false;
    }
    return true;
}

void GameSystems_ShutdownAll() {
    ReversePass([](IGameSystem* s) { s->Shutdown(); });
}

void GameSystems_LevelInitBeforeEntities(const char* mapName) {
    delete[] g_pszMapName;
    g_pszMapName = nullptr;
    if (mapName) {
        const size_t length = std::strlen(mapName) + 1;
        g_pszMapName = new char[length];
        std::memcpy(g_pszMapName, mapName, length);
    }
    ForwardPass([](IGameSystem* s) { s->LevelInitBeforeEntities(); });
}

void GameSystems_LevelInitAfterEntities() {
    ForwardPass([](IGameSystem* s) { s->LevelInitAfterEntities(); });
}

void GameSystems_LevelShutdownBeforeEntities() {
    ReversePass([](IGameSystem* s) { s->LevelShutdownBeforeEntities(); });
}

void GameSystems_LevelShutdownAfterEntities() {
    ReversePass([](IGameSystem* s) { s->LevelShutdownAfterEntities(); });
    delete[] g_pszMapName;
    g_pszMapName = nullptr;
}

void GameSystems_OnSave() {
    ForwardPass([](IGameSystem* s) { s->OnGameSaved(); });
}

void GameSystems_OnRestore() {
    ForwardPass([](IGameSystem* s) { s->OnGameRestored(); });
}

void GameSystems_PreRenderAll() {
    PerFramePass([](IGameSystemPerFrame* s) { s->PreRender(); });
}

void GameSystems_Update(float frameTime) {
    ReversePass([](IGameSystem* s) { s->CheckSelfRemoval(); });
    PerFramePass([frameTime](IGameSystemPerFrame* s) { s->Update(frameTime); });
}

void GameSystems_PostRenderAll() {
    PerFramePass([](IGameSystemPerFrame* s) { s->FinishRender(); });
}

const char* GameSystems_MapName() { return g_pszMapName; }
