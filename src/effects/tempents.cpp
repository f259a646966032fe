#include "effects/tempents.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effects/c_localtempentity.h"
#include "effects/particlemgr.h"
#include "effects/recipientfilter.h"
#include "effects/tempentssystem.h"
#include "engine/engineclient.h"
#include "entities/c_world.h"
#include "entities/entitysound.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "lattice/convar.h"
#include "plinth/commandline.h"
#include "plinth/dbg.h"

namespace {
// Defined ahead of the manager so that they outlive it: its destructor
// still releases entities, which leave their light groups.
CUtlLinkedList<BreakModelLightGroup, uint16_t> g_LightGroups;
int32_t g_LightGroupNumber = 0;
int32_t g_FlickerCounter = 0;  // 0..31
CTempEnts g_TempEnts;
}  // namespace

ITempEnts* g_pTempEnts = &g_TempEnts;

void TempEntity_Smoke(const C_RecipientFilter& filter, float delay, const Vector* position,
                      int32_t modelIndex, float scale, int32_t frameRate) {
    g_pTempEntsSystem->Smoke(filter, delay, position, modelIndex, scale, frameRate);
}

uint16_t WorldSmokeSpriteIndex() { return WorldSpriteModelIndex(WORLD_SPRITE_SMOKE); }

// ===========================================================================
// The local temp-entity manager
// ===========================================================================

namespace {

// The level's sprite models, in the order they are held; the muzzle flash
// sprite is held twice.
constexpr const char* kSpriteModelNames[CTempEnts::kSpriteModels] = {
    "sprites/ar2_muzzle1.kmt",  "sprites/muzzleflash4.kmt",   "sprites/muzzleflash4.kmt",
    "sprites/ar2_muzzle1b.kmt", "sprites/ar2_muzzle2b.kmt",   "sprites/ar2_muzzle3b.kmt",
    "sprites/ar2_muzzle4b.kmt", "effects/combinemuzzle1.kmt", "effects/combinemuzzle2.kmt",
};
constexpr const char* kShellModelNames[] = {
    "models/weapons/shell.mdl",
    "models/weapons/rifleshell.mdl",
    "models/weapons/shotgun_shell.mdl",
};

void ForgetLightGroupsOf(const C_LocalTempEntity* entity) {
    for (uint16_t i = g_LightGroups.Head(); i != g_LightGroups.InvalidIndex();) {
        const uint16_t next = g_LightGroups.Next(i);
        if (g_LightGroups[i].entity == entity) g_LightGroups.ReleaseNode(i);
        i = next;
    }
}

// |value| as a whole number, held inside the 32-bit range (NaN counts as 0).
int32_t WholeSpeed(float value) {
    const float speed = std::fabs(value);
    if (!(speed == speed)) return 0;
    if (speed >= 2147483520.0f) return 2147483520;
    return static_cast<int32_t>(speed);
}

}  // namespace

CTempEnts& TempEnts() { return g_TempEnts; }

int32_t TempEnts_FlickerCounter() { return g_FlickerCounter; }

CTempEnts::CTempEnts()
    : m_pool(static_cast<int32_t>(sizeof(C_LocalTempEntity)), kTempEntPoolGrowth, CMemPool::GROW_SLOW,
             "CTempEnts") {}

CTempEnts::~CTempEnts() {
    Clear();
    m_pool.Clear();
}

void CTempEnts::Init() {
    for (const model_t*& model : m_sprites) model = nullptr;
    for (const model_t*& model : m_shells) model = nullptr;
    Clear();
}

void CTempEnts::LevelInit() {
    if (!g_pEngineClient) return;
    for (int32_t i = 0; i < kSpriteModels; ++i)
        m_sprites[i] = g_pEngineClient->LoadModel(kSpriteModelNames[i], false);
    for (int32_t i = 0; i < kShellModels; ++i)
        m_shells[i] = g_pEngineClient->LoadModel(kShellModelNames[i], false);
}

void CTempEnts::Clear() {
    while (m_active.Count() > 0) ReleaseLocalEntity(m_active.Head());
    m_active.ClearAllNodes();
    g_LightGroups.ClearAllNodes();
    g_LightGroupNumber = 0;
}

const model_t* CTempEnts::ShellModel(int32_t type) const {
    return type >= 0 && type < kShellModels ? m_shells[type] : nullptr;
}

C_LocalTempEntity* CTempEnts::ActiveAt(int32_t i) const {
    if (i < 0) return nullptr;
    for (uint16_t node = m_active.Head(); node != m_active.InvalidIndex(); node = m_active.Next(node)) {
        if (i-- == 0) return m_active[node];
    }
    return nullptr;
}

// ---- Allocation -------------------------------------------------------------

namespace {

// A new entity at the tail of the active list; null at the limit or when the
// pool has no block.
C_LocalTempEntity* NewEntity(CMemPool& pool, CUtlLinkedList<C_LocalTempEntity*, uint16_t>& active) {
    if (active.Count() >= kMaxLocalTempEnts) return nullptr;
    // Entities expect to start from zeroed memory, as their own allocator gives.
    void* block = pool.AllocCleared();
    if (!block) return nullptr;
    C_LocalTempEntity* entity = ::new (block) C_LocalTempEntity;
    active.Append(entity);
    return entity;
}

}  // namespace

C_LocalTempEntity* CTempEnts::AllocLowPriority(const Vector& origin, const model_t* model) {
    if (!model) {
        DevWarning(1, "Can't create temporary entity with NULL model!\n");
        return nullptr;
    }
    C_LocalTempEntity* entity = NewEntity(m_pool, m_active);
    if (!entity) {
        DevWarning(1, "Overflow %d temporary ents!\n", kMaxLocalTempEnts);
        return nullptr;
    }
    entity->Prepare(model, engineglobals::Now());
    entity->m_priority = kTempEntPriorityLow;
    entity->SetWorldPosition(origin);
    entity->m_renderGroup = kTempEntOwnKindGroup;
    entity->AddToLeafSystemGroup(entity->ChooseRenderGroup());
    return entity;
}

C_LocalTempEntity* CTempEnts::AllocHighPriority(const Vector& origin, const model_t* model) {
    if (!model) {
        DevWarning(1, "temporary ent model invalid\n");
        return nullptr;
    }
    C_LocalTempEntity* entity = NewEntity(m_pool, m_active);
    if (!entity) {
        EvictLowPriority();
        entity = NewEntity(m_pool, m_active);
    }
    if (!entity) {
        DevWarning(1, "Couldn't alloc a high priority TENT (max %i)!\n", kMaxLocalTempEnts);
        return nullptr;
    }
    entity->Prepare(model, engineglobals::Now());
    entity->m_priority = kTempEntPriorityHigh;
    entity->SetParentRelativePosition(origin);
    entity->m_renderGroup = kTempEntOwnKindGroup;
    entity->AddToLeafSystemGroup(entity->ChooseRenderGroup());
    // The tools find entities through the entity list; the entity's own
    // teardown takes it out again when it is released.
    if (CommandLine_Plinth()->CheckParm("-tools")) ClientEntityList().AddNonNetworkableEntity(entity);
    return entity;
}

bool CTempEnts::EvictLowPriority() {
    for (uint16_t node = m_active.Head(); node != m_active.InvalidIndex(); node = m_active.Next(node)) {
        if (m_active[node]->m_priority == kTempEntPriorityLow) {
            ReleaseLocalEntity(node);
            return true;
        }
    }
    return false;
}

void CTempEnts::ReleaseLocalEntity(uint16_t node) {
    if (!m_active.IsValidIndex(node)) return;
    C_LocalTempEntity* entity = m_active[node];
    m_active.ReleaseNode(node);
    entity->TakeOutOfLeafSystem();
    ForgetLightGroupsOf(entity);
    entity->~C_LocalTempEntity();
    m_pool.Free(entity);
}

bool CTempEnts::SubmitVisible(C_LocalTempEntity* entity) {
    if (!entity->GetModel()) return false;
    entity->index = -1;
    const int32_t group =
        entity->m_renderGroup == kTempEntOwnKindGroup ? entity->ChooseRenderGroup() : entity->m_renderGroup;
    entity->AddToLeafSystemGroup(group);
    return true;
}

// ---- The per-frame step -----------------------------------------------------

void CTempEnts::Update() {
    if (m_active.Count() == 0 || !g_pEngineClient || !g_pEngineClient->IsInGame()) return;
    g_FlickerCounter = (g_FlickerCounter + 1) & 31;

    const float frameTime = g_pGlobals ? g_pGlobals->frametime : 0.0f;
    if (frameTime == 0.0f) {
        // Paused: nothing moves and nothing dies, but everything stays drawn.
        for (uint16_t node = m_active.Head(); node != m_active.InvalidIndex(); node = m_active.Next(node))
            SubmitVisible(m_active[node]);
        return;
    }
    for (uint16_t node = m_active.Head(); node != m_active.InvalidIndex();) {
        const uint16_t next = m_active.Next(node);
        C_LocalTempEntity* entity = m_active[node];
        if (!entity->IsActive() || !entity->Frame(frameTime, g_FlickerCounter)) {
            ReleaseLocalEntity(node);
        } else if (!SubmitVisible(entity) && !(entity->m_flags & kTentPersist)) {
            ReleaseLocalEntity(node);
        }
        node = next;
    }
}

void CTempEnts::KillAttachedTents(int32_t player) {
    const int32_t maxClients = g_pGlobals ? g_pGlobals->maxClients : 0;
    if (player < 0 || player > maxClients) {
        Warning("Bad client in KillAttachedTents()!\n");
        return;
    }
    for (uint16_t node = m_active.Head(); node != m_active.InvalidIndex(); node = m_active.Next(node)) {
        C_LocalTempEntity* entity = m_active[node];
        if ((entity->m_flags & kTentAttached) && entity->m_attachedPlayer == player)
            entity->m_dieTime = engineglobals::Now();
    }
}

// ---- Bounce sounds ------------------------------------------------------------

void CTempEnts::PlayBounceSound(C_LocalTempEntity* entity, float damping) {
    if (!entity) return;
    const char* sound = nullptr;
    bool shell = false;
    switch (entity->m_hitSound) {
        case 1:
            sound = "Bounce.Glass";
            break;
        case 2:
            sound = "Bounce.Metal";
            break;
        case 4:
            sound = "Bounce.Flesh";
            break;
        case 8:
            sound = "Bounce.Wood";
            break;
        case 16:
            sound = "Bounce.Shrapnel";
            break;
        case 32:
            sound = "Bounce.Shell";
            shell = true;
            break;
        case 64:
            sound = "Bounce.Concrete";
            break;
        case 128:
            sound = "Bounce.ShotgunShell";
            shell = true;
            break;
        default:
            return;
    }
    const int32_t speed = WholeSpeed(entity->m_velocity.z);
    if (shell) {
        // A fast shell always rings; slow ones only now and then.
        if (speed <= 199 && EngineRandomInt(0, 3) != 0) return;
    } else if (EngineRandomInt(0, 5) != 0) {
        return;
    }
    SoundParams_t params;
    if (!C_BaseEntity::GetParametersForSound(sound, params, nullptr)) return;
    if (!(damping > 0.0f)) return;

    const float volume =
        std::min(static_cast<float>(speed) / (shell ? 350.0f : 450.0f), 1.0f) * params.volume;
    int32_t pitch = params.pitch;
    if (!shell && EngineRandomInt(0, 3) == 0)
        pitch = EngineRandomInt(params.pitchlow, params.pitchhigh);

    const Vector origin = entity->GetWorldPosition();
    EmitSoundParams_t emit;
    emit.m_nChannel = params.channel;
    emit.m_pSoundName = params.soundname;
    emit.m_flVolume = volume;
    emit.m_SoundLevel = params.soundlevel;
    emit.m_nPitch = pitch;
    emit.m_pOrigin = &origin;
    C_RecipientFilter filter;
    CBaseEntity::EmitSoundWithParams(filter, 0, emit);
}

// ---- Break-model light groups -----------------------------------------------

void BreakModel_AddToLightGroup(C_LocalTempEntity* piece, bool shareGroup) {
    if (!shareGroup) ++g_LightGroupNumber;
    g_LightGroups.Append(BreakModelLightGroup{g_LightGroupNumber, piece});
}

int32_t BreakModel_LightGroupOf(const C_LocalTempEntity* entity) {
    for (uint16_t i = g_LightGroups.Head(); i != g_LightGroups.InvalidIndex(); i = g_LightGroups.Next(i))
        if (g_LightGroups[i].entity == entity) return g_LightGroups[i].group;
    return -1;
}

C_LocalTempEntity* BreakModel_LightingPiece(const C_LocalTempEntity* entity) {
    const int32_t group = BreakModel_LightGroupOf(entity);
    if (group < 0) return nullptr;
    for (uint16_t i = g_LightGroups.Head(); i != g_LightGroups.InvalidIndex(); i = g_LightGroups.Next(i))
        if (g_LightGroups[i].group == group) return g_LightGroups[i].entity;
    return nullptr;
}

int32_t BreakModel_LightGroupEntries() { return g_LightGroups.Count(); }
