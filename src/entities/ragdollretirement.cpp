// Ragdoll retirement and the low-violence switch.
#include "entities/ragdollretirement.h"

#include "animation/c_baseanimating.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "entities/bullets.h"
#include "entities/c_baseentity.h"
#include "entities/ragdoll.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/sharedutil.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"

ConVar g_ragdoll_maxcount("g_ragdoll_maxcount", "8", 0x2000);
ConVar g_ragdoll_important_maxcount("g_ragdoll_important_maxcount", "2", 0x2000);
ConVar g_debug_ragdoll_removal("g_debug_ragdoll_removal", "0", 0x6000);

CRagdollLRURetirement s_RagdollLRU("CRagdollLRURetirement");

namespace {

// Rewritten from the violence settings by each RagdollLowViolence_LevelInit call, so one level's
// exemption does not carry into the next. While set, Update works with a limit of 0.
bool g_RagdollLowViolence = false;

// Maps that keep their ragdolls under low violence: three of the episodes,
// four of the main game.
constexpr const char* kEpisodicKeepRagdollMaps[] = {"qxe_mound_01", "qxe_mound_02", "qxe_swarm_03"};
constexpr const char* kKeepRagdollMaps[] = {"qx_hive_01", "qx_hive_02", "qx_nest_03", "qx_queen_01"};

// Null covers both a missing entity list and a handle whose entity is gone; callers treat the two
// alike.
C_BaseEntity* Resolve(EHandle handle) {
    return g_pClientEntityList ? g_pClientEntityList->BaseEntityFromHandle(handle) : nullptr;
}

EHandle HandleOf(C_BaseEntity* entity) {
    EHandle handle;
    if (entity) handle.Set(entity);
    return handle;
}

// Dereferences the entity, so callers test it for null first. A handle left over from an effect
// that has since gone counts as no effect.
bool HasLiveEffectEntity(C_BaseEntity* entity) { return Resolve(entity->m_hEffectEntity) != nullptr; }

// Takes the bounds as offsets from origin, unlike the world-space corners given to the engine's
// box tests. The box and the 64-unit upright line both last 5 seconds.
void DrawRemovalBox(const Vector& origin, const Vector& mins, const Vector& maxs, int32_t r, int32_t g,
                    int32_t b) {
    if (!g_pDebugOverlay) return;
    g_pDebugOverlay->AddBoxOverlay(origin, mins, maxs, QAngle(0.0f, 0.0f, 0.0f), r, g, b, 16, 5.0f);
    g_pDebugOverlay->AddLineOverlay(origin, origin + Vector(0.0f, 0.0f, 64.0f), r, g, b, true, 5.0f);
}

}  // namespace

// ---- Low violence --------------------------------------------------------------

void RagdollLowViolence_LevelInit(const char* mapName) {
    // One setting at 0 is enough to switch low violence on. The map lists below can only lift it,
    // so with a null map name the settings alone decide.
    g_RagdollLowViolence = violence_hblood.GetInt() == 0 || violence_ablood.GetInt() == 0 ||
                           violence_hgibs.GetInt() == 0 || violence_agibs.GetInt() == 0;
    if (!mapName) return;
    if (qx2_episodic.GetInt() != 0) {
        for (const char* name : kEpisodicKeepRagdollMaps) {
            // The whole name must match, ignoring case; a name with a folder or an extension would
            // not lift the switch.
            if (!V_CompareNoCase(mapName, name)) g_RagdollLowViolence = false;
        }
    } else {
        for (const char* name : kKeepRagdollMaps) {
            if (!V_CompareNoCase(mapName, name)) g_RagdollLowViolence = false;
        }
    }
}

void RagdollLowViolence_CheckMap(const char* mapName) { RagdollLowViolence_LevelInit(mapName); }

bool RagdollLowViolence_IsActive() { return g_RagdollLowViolence; }

// ---- Retirement ---------------------------------------------------------------

CRagdollLRURetirement::~CRagdollLRURetirement() {
    m_LRU.ClearAndFree();
    m_LRUImportantRagdolls.ClearAndFree();
}

void CRagdollLRURetirement::LevelInitBeforeEntities() {
    // A limit given through SetMaxRagdollCount lasts only until the next level starts; -1 hands
    // the choice back to the console variable.
    m_iMaxRagdolls = -1;
    m_LRU.ClearAllNodes();
    m_LRUImportantRagdolls.ClearAllNodes();
}

void CRagdollLRURetirement::Shutdown() {
    m_LRU.ClearAndFree();
    m_LRUImportantRagdolls.ClearAndFree();
}

void CRagdollLRURetirement::AddRagdoll(C_BaseEntity* entity, bool important) {
    // Important ragdolls never enter m_LRU, so Update neither counts nor retires them; their cap
    // is applied here, at the moment of adding. With a cap of 2, the third add makes the count 3
    // and the head, the oldest, is removed.
    if (important) {
        m_LRUImportantRagdolls.Append(HandleOf(entity));
        if (m_LRUImportantRagdolls.Count() > g_ragdoll_important_maxcount.GetInt()) {
            const uint16_t head = m_LRUImportantRagdolls.Head();
            // A head already gone is dropped on a later add, not this one.
            if (C_BaseEntity* oldest = Resolve(m_LRUImportantRagdolls[head])) {
                oldest->SUB_Remove();
                m_LRUImportantRagdolls.ReleaseNode(head);
            }
        }
        return;
    }
    // An entity added again gives up its old node and goes to the tail, so it counts as the newest
    // and is listed once. The walk must stop after the release because i no longer names a live
    // node.
    for (uint16_t i = m_LRU.Head(); i != m_LRU.InvalidIndex(); i = m_LRU.Next(i)) {
        if (entity && Resolve(m_LRU[i]) == entity) {
            m_LRU.ReleaseNode(i);
            break;
        }
    }
    m_LRU.Append(HandleOf(entity));
}

int32_t CRagdollLRURetirement::EffectiveMaxRagdollCount() const {
    // Only -1 means unset; a limit of 0 is a real limit and allows no ragdolls.
    return m_iMaxRagdolls != -1 ? m_iMaxRagdolls : g_ragdoll_maxcount.GetInt();
}

void CRagdollLRURetirement::Update(float) {
    int32_t maximum = EffectiveMaxRagdollCount();
    if (g_RagdollLowViolence) maximum = 0;
    m_iSimulatedRagdollCount = 0;
    m_iRagdollCount = 0;

    // First pass: count, drop the departed, and retire the oldest ragdoll the
    // player cannot see.
    uint16_t next;
    for (uint16_t i = m_LRU.Head(); i != m_LRU.InvalidIndex(); i = next) {
        // Read before the body runs, since releasing node i gives up its links.
        next = m_LRU.Next(i);
        C_BaseEntity* entity = Resolve(m_LRU[i]);
        if (!entity) {
            m_LRU.ReleaseNode(i);
            continue;
        }
        ++m_iRagdollCount;
        IPhysicsObject* object = entity->GetPhysicsObject();
        if (object && !object->IsAsleep()) ++m_iSimulatedRagdollCount;
        // At most one ragdoll goes per update in this pass, and the return skips the second pass.
        // With a limit of 8 and 10 live entries of which the third is the first candidate, the
        // update removes that one, leaves 9, and the counts stop at 3.
        if (m_LRU.Count() > maximum && Ragdoll_IsRetirementCandidate(entity)) {
            entity->SUB_Remove();
            m_LRU.ReleaseNode(i);
            return;
        }
    }

    // Second pass: still too many, so the oldest go whether seen or not,
    // except those still burning.
    for (uint16_t i = m_LRU.Head(); i != m_LRU.InvalidIndex() && m_LRU.Count() > maximum; i = next) {
        next = m_LRU.Next(i);
        C_BaseEntity* entity = Resolve(m_LRU[i]);
        if (!entity || HasLiveEffectEntity(entity)) continue;
        entity->SUB_Remove();
        m_LRU.ReleaseNode(i);
    }
}

bool Ragdoll_IsRetirementCandidate(C_BaseEntity* entity) {
    // Tested before anything else, so under low violence neither a flame nor the view protects a
    // ragdoll.
    if (g_RagdollLowViolence) return true;
    if (!entity || HasLiveEffectEntity(entity)) return false;
    C_BaseAnimating* animating = entity->AsAnimating();
    CRagdoll* ragdoll = animating ? animating->m_pRagdoll : nullptr;
    // Without a ragdoll or an engine to ask, the answer is to keep the entity; Update's second
    // pass may still remove it.
    if (!ragdoll || !g_pEngineClient) return false;

    const Vector origin = ragdoll->GetOrigin();
    Vector mins, maxs;
    ragdoll->GetBounds(&mins, &maxs);
    // The bounds are relative to the ragdoll's origin, while the engine's tests take world-space
    // corners.
    const Vector boxMins = origin + mins;
    const Vector boxMaxs = origin + maxs;
    if (g_pEngineClient->IsBoxVisible(boxMins, boxMaxs) == 0) {
        if (g_debug_ragdoll_removal.GetInt() != 0) DrawRemovalBox(origin, mins, maxs, 0, 255, 0);
        return true;
    }
    if (g_pEngineClient->IsBoxInViewCluster(boxMins, boxMaxs) == 1) {
        if (g_debug_ragdoll_removal.GetInt() != 0) DrawRemovalBox(origin, mins, maxs, 0, 0, 255);
        return true;
    }
    return false;
}
