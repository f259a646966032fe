// The entity base's interpolation: the interpolated variables it tracks, the
// lag each of them gets, latching received values into their histories, the
// two global lists of entities that still need work (interpolation and
// teleports) and the per-frame pass over them.
//
// Sections:
//   the interpolation and teleport lists, console-variable hooks
//   tracked variables
//   interpolation amount
//   latching, resetting, interpolating one entity
//   the per-frame pass
#include <cmath>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/utllinkedlist.h"
#include "plinth/profile.h"
#include "render/clientleafsystem.h"

// ---------------------------------------------------------------------------
// The interpolation and teleport lists, console-variable hooks

namespace {

using EntityList = CUtlLinkedList<C_BaseEntity*, uint16_t>;

EntityList& InterpolationList() {
    static EntityList s_List;
    return s_List;
}

EntityList& TeleportList() {
    static EntityList s_List;
    return s_List;
}

void ReleaseIfEmpty(EntityList& list) {
    if (list.Count() == 0) list.ClearAndFree();
}

// Whether the per-frame pass running now interpolates; outside the pass an
// entity asked to interpolate does.
bool s_bInterpolationOn = true;
// The alternate-ticks state the amounts were last given for.
bool s_bAmountsForAlternateTicks = false;

// The server simulates on alternate ticks only in a single-player game.
bool AlternateTicks() { return sv_alternateticks.GetBool() && g_pGlobals && g_pGlobals->maxClients == 1; }

void ReapplyEveryEntity() {
    CClientEntityList& list = ClientEntityList();
    for (C_BaseEntity* entity = list.FirstListedEntity(); entity; entity = list.NextListedEntity(entity))
        entity->ReapplyInterpAmounts();
}

void ListEveryEntityThatNeedsIt() {
    CClientEntityList& list = ClientEntityList();
    for (C_BaseEntity* entity = list.FirstListedEntity(); entity; entity = list.NextListedEntity(entity))
        if (entity->NeedsInterpolation()) entity->AddToInterpolationList();
}

// The console variables exist from load on; so do their hooks.
struct HookInstaller {
    HookInstaller() { C_BaseEntity::InstallInterpolationHooks(); }
} s_HookInstaller;

}  // namespace

void C_BaseEntity::InstallInterpolationHooks() {
    InterpolatedVars_SetAmountsChangedHook(&ReapplyEveryEntity);
    InterpolatedVars_SetInterpolateAllHook(&ListEveryEntityThatNeedsIt);
}

void C_BaseEntity::AddToInterpolationList() {
    if (m_InterpolationListHandle != 0xFFFF) return;
    m_InterpolationListHandle = InterpolationList().Append(this);
}

void C_BaseEntity::RemoveFromInterpolationList() {
    if (m_InterpolationListHandle == 0xFFFF) return;
    InterpolationList().ReleaseNode(m_InterpolationListHandle);
    m_InterpolationListHandle = 0xFFFF;
}

void C_BaseEntity::AddToTeleportList() {
    if (m_TeleportListHandle != 0xFFFF) return;
    m_TeleportListHandle = TeleportList().Append(this);
}

void C_BaseEntity::RemoveFromTeleportList() {
    if (m_TeleportListHandle == 0xFFFF) return;
    TeleportList().ReleaseNode(m_TeleportListHandle);
    m_TeleportListHandle = 0xFFFF;
}

// Entities leave and rejoin the lists every few frames, so the storage stays
// while any entity may still use it; once the last one is gone (a level's
// end) it goes too, and nothing outlives the level.
void C_BaseEntity::ReleaseEmptyEntityLists() {
    ReleaseIfEmpty(InterpolationList());
    ReleaseIfEmpty(TeleportList());
    ReleaseAimEntsIfEmpty();
}

// ---------------------------------------------------------------------------
// Tracked variables

void C_BaseEntity::TrackVar(void* data, IInterpolatedVar* watcher, uint16_t kind, bool bindNow) {
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) {
        if (m_TrackedVars[i].watcher != watcher) continue;
        // Only a change of the not-auto-interpolated flag moves the entry.
        if (((watcher->GetKindFlags() ^ kind) & EXCLUDE_AUTO_INTERPOLATE) == 0) return;
        if (!(m_TrackedVars[i].type & EXCLUDE_AUTO_INTERPOLATE)) --m_TrackedVarsAutoCount;
        m_TrackedVars.RemoveAt(i);
        break;
    }
    const TrackedVarEntry entry{kind, 1, data, watcher};
    if (kind & EXCLUDE_AUTO_INTERPOLATE) {
        m_TrackedVars.Append(entry);
    } else {
        m_TrackedVars.InsertCopyAt(0, entry);
        ++m_TrackedVarsAutoCount;
    }
    if (!bindNow) return;
    watcher->BindValue(data, static_cast<uint8_t>(kind));
    watcher->SetInterpAmount(GetInterpolationAmount(kind));
}

void C_BaseEntity::UntrackVar(void* data) {
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) {
        if (m_TrackedVars[i].data != data) continue;
        if (!(m_TrackedVars[i].type & EXCLUDE_AUTO_INTERPOLATE)) --m_TrackedVarsAutoCount;
        m_TrackedVars.RemoveAt(i);
        return;
    }
}

void C_BaseEntity::BindTrackedVars() {
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) {
        TrackedVarEntry& e = m_TrackedVars[i];
        e.watcher->BindValue(e.data, static_cast<uint8_t>(e.type));
        e.watcher->SetInterpAmount(GetInterpolationAmount(e.type));
    }
}

void C_BaseEntity::ReapplyInterpAmounts() {
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i)
        m_TrackedVars[i].watcher->SetInterpAmount(GetInterpolationAmount(m_TrackedVars[i].type));
}

void C_BaseEntity::FlagTrackedVars() {
    for (int32_t i = 0; i < m_TrackedVarsAutoCount && i < m_TrackedVars.Count(); ++i)
        m_TrackedVars[i].needsInterpolation = 1;
}

// The second-newest received value; the live one while fewer than two came.
const Vector& C_BaseEntity::GetPreviousNetworkOrigin() {
    const Vector* previous = m_iv_vecOrigin.GetPrev();
    return previous ? *previous : m_vecOrigin;
}

const QAngle& C_BaseEntity::GetPreviousNetworkAngles() {
    const QAngle* previous = m_iv_angRotation.GetPrev();
    return previous ? *previous : m_angRotation;
}

void C_BaseEntity::EstimateWorldVelocity(Vector& out) {
    if (C_BasePlayer* local = C_BasePlayer::LocalPlayer(); local && local == this) {
        out = m_vecAbsVelocity;
        return;
    }
    // An entity whose updates stopped keeps moving for a while on screen; its
    // velocity should too.
    CInterpolationContextScope context;
    context.SetAllowExtrapolation(true);
    m_iv_vecOrigin.GetDerivative(&out, InterpolatedVars_CurrentTime());
}

// ---------------------------------------------------------------------------
// Interpolation amount

namespace {

// Whole ticks in `seconds`, rounded to the nearest; kept as a float so that
// no tick interval the engine hands over can overflow an integer.
float WholeTicks(float seconds, float interval) { return std::trunc(seconds / interval + 0.5f); }

}  // namespace

float C_BaseEntity::GetInterpolationAmount(uint16_t kind) const {
    const float interval = g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f;
    const float ticks = AlternateTicks() ? 2.0f : 1.0f;
    // The entity's own prediction supplies the in-between positions: only the
    // ticks the server skips need covering.
    const float least = ticks * interval;
    if (IsPredictedEntity() || IsPredictionCreated()) return least;
    // Without a tick there is nothing to count "cl_interp" in.
    if (!(interval > 0.0f)) return least;

    if (g_pGlobals->maxClients == 1 && !(g_pEngineClient && g_pEngineClient->KeepsFullInterpolationLag())) {
        // A local server sends every tick of what it updates every tick.
        const bool animated = m_bAnimatedEveryTick != 0;
        const bool simulated = m_bSimulatedEveryTick != 0;
        if ((animated && simulated) || ((kind & LATCH_ANIMATION_VAR) && animated) ||
            ((kind & LATCH_SIMULATION_VAR) && simulated))
            return least;
    }

    float amount = interval * (ticks + WholeTicks(cl_interp.GetFloat(), interval));

    const float npcLag = cl_interp_npcs.GetFloat();
    if (npcLag > 0.0f) {
        const float npcAmount = interval * (WholeTicks(npcLag, interval) + 1.0f);
        if (npcAmount > amount) {
            const C_BaseEntity* e = this;
            for (int32_t guard = 0; e && guard < NUM_ENT_ENTRIES; ++guard, e = e->GetHierarchyParent()) {
                if (e->IsAiCharacter()) {
                    amount = npcAmount;
                    break;
                }
            }
        }
    }
    return amount;
}

// ---------------------------------------------------------------------------
// Latching, resetting, interpolating one entity

void C_BaseEntity::LatchInterpolation(int32_t flags) {
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    float changeTime = now;
    if (!IsPredictedEntity() && !IsPredictionCreated()) {
        if (flags & LATCH_ANIMATION_VAR)
            changeTime = m_flAnimTime;
        else if ((flags & LATCH_SIMULATION_VAR) && m_flSimulationTime != 0.0f)
            changeTime = m_flSimulationTime;
    }
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) {
        TrackedVarEntry& e = m_TrackedVars[i];
        const uint8_t kind = e.watcher->GetKindFlags();
        if (!(kind & flags) || (kind & EXCLUDE_AUTO_LATCH)) continue;
        if (e.watcher->RecordChange(changeTime)) e.needsInterpolation = 1;
    }
    if (NeedsInterpolation()) AddToInterpolationList();
}

void C_BaseEntity::ResetInterpolation() {
    if (IsPredictionCreated()) return;
    for (int32_t i = 0; i < m_TrackedVars.Count(); ++i) m_TrackedVars[i].watcher->ResetHistory();
}

bool C_BaseEntity::InterpolateToTime(float time) {
    // An entity riding its parent's bones takes its place from them, and with
    // interpolation off every entity stands where it was last sent.
    if (IsAttachedToEntity() || !s_bInterpolationOn) {
        if (m_nRenderFX != kRenderFxRagdoll) {
            SetParentRelativePosition(m_vecNetworkOrigin);
            SetParentRelativeRotation(m_angNetworkAngles);
        }
        RemoveFromInterpolationList();
        return true;
    }

    // Predicted entities run on the local player's predicted clock, one tick
    // behind plus the part of the current tick that has passed.
    if (IsPredictedEntity() || IsPredictionCreated()) {
        if (C_BasePlayer* local = C_BasePlayer::LocalPlayer(); local && g_pGlobals) {
            const float interval = g_pGlobals->interval_per_tick;
            time = local->GetFinalPredictedTime() - interval + g_pGlobals->interpolation_amount * interval;
        }
    }

    const Vector oldOrigin = m_vecOrigin;
    const QAngle oldAngles = m_angRotation;
    bool done = true;
    for (int32_t i = 0; i < m_TrackedVarsAutoCount && i < m_TrackedVars.Count(); ++i) {
        TrackedVarEntry& e = m_TrackedVars[i];
        if (!e.needsInterpolation) continue;
        if (e.watcher->InterpolateAt(time))
            e.needsInterpolation = 0;
        else
            done = false;
    }
    if (done && !cl_interp_all.GetBool() && !(m_RenderFlags & 0x4)) RemoveFromInterpolationList();

    int32_t changed = 0;
    if (m_vecOrigin != oldOrigin) changed |= POSITION_CHANGED;
    if (!(m_angRotation == oldAngles)) changed |= ANGLES_CHANGED;
    if (changed) InvalidateTransformsRecursive(changed);
    return true;
}

bool C_BaseEntity::NeedsInterpolation() {
    // The view is drawn from this entity: it must never step.
    if (g_pRenderView && g_pRenderView->GetViewEntityIndex() == index) return true;
    if (index == 0 || !m_Model) return false;
    if (m_LeafHandle != INVALID_CLIENT_RENDER_HANDLE) return true;
    C_BaseEntity* child = GetFirstHierarchyChild();
    for (int32_t guard = 0; child && guard < NUM_ENT_ENTRIES; ++guard) {
        if (child->NeedsInterpolation()) return true;
        child = child->GetNextHierarchyPeer();
    }
    return false;
}

// ---------------------------------------------------------------------------
// The per-frame pass

void C_BaseEntity::InterpolateServerEntities() {
    PROFILE_SCOPE("C_BaseEntity::InterpolateServerEntities", BUDGETGROUP_INTERPOLATION);

    s_bInterpolationOn =
        cl_interpolate.GetFloat() != 0.0f && !(g_pEngineClient && g_pEngineClient->SuspendsInterpolation());

    const bool alternateTicks = AlternateTicks();
    if (alternateTicks != s_bAmountsForAlternateTicks) {
        s_bAmountsForAlternateTicks = alternateTicks;
        ReapplyEveryEntity();
    }

    InterpolationContext context;
    context.allowExtrapolation =
        cl_extrapolate.GetBool() && !(g_pEngineClient && g_pEngineClient->SuspendsExtrapolation()) ? 1 : 0;
    context.lastSnapshotTime = g_pEngineClient ? g_pEngineClient->GetLastTimeStamp() : 0.0f;
    InterpolationContext_Push(&context);

    // A new parent or a jump: the entity is placed where it was sent and its
    // history starts over there, instead of sliding from the old place.
    EntityList& teleports = TeleportList();
    for (uint16_t i = teleports.Head(); i != EntityList::InvalidIndex();) {
        const uint16_t next = teleports.Next(i);
        C_BaseEntity* entity = teleports[i];
        const bool hierarchyChanged = entity->m_hNetworkMoveParent != entity->m_hMoveParentBefore ||
                                      entity->m_iParentAttachment != entity->m_iParentAttachmentBefore;
        if (hierarchyChanged || (entity->m_fEffects & EF_NOINTERP)) {
            entity->m_hMoveParentBefore = entity->m_hNetworkMoveParent;
            entity->m_iParentAttachmentBefore = entity->m_iParentAttachment;
            entity->SetParentRelativePosition(entity->m_vecNetworkOrigin);
            entity->SetParentRelativeRotation(entity->m_angNetworkAngles);
            entity->ResetInterpolation();
        } else {
            entity->RemoveFromTeleportList();
        }
        i = next;
    }

    // An entity may leave the list while it is interpolated: the next one is
    // taken first.
    const float now = g_pGlobals ? g_pGlobals->curtime : 0.0f;
    EntityList& interpolating = InterpolationList();
    for (uint16_t i = interpolating.Head(); i != EntityList::InvalidIndex();) {
        const uint16_t next = interpolating.Next(i);
        C_BaseEntity* entity = interpolating[i];
        entity->m_bDrawReady = entity->InterpolateToTime(now) ? 1 : 0;
        i = next;
    }

    InterpolationContext_Pop(&context);
    s_bInterpolationOn = true;
}
