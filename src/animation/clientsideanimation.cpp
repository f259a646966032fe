// Client-side animation: the list of entities that advance their own cycle,
// the per-frame update, and the cycle advances with their wrap and clamp
// rules.
#include "animation/clientsideanimation.h"

#include <cmath>

#include "animation/c_baseanimating.h"
#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"

namespace {

// A server-animated entity never moves its cycle on by more than this in
// one step, so that a hitch does not skip most of a sequence.
constexpr float kMaxTimeStep = 0.2f;
// Steps shorter than this change nothing.
constexpr float kMinTimeStep = 0.001f;
// The latch may pull the cycle on by at most this much in one advance.
constexpr float kMaxLatchCorrection = 0.1f;
// A latch this far behind the cycle lies just past a wrap.
constexpr float kLatchWrapGap = -0.8f;

// Brings a cycle that left 0..1 back: a looping sequence drops the whole
// cycles (toward zero, so a backward loop can stay below 0), any other
// stops at the end it left by.
float WrapOrClamp(float cycle, bool looping) {
    if (looping) return cycle - std::trunc(cycle);
    return cycle < 0.0f ? 0.0f : 1.0f;
}

}  // namespace

CUtlVector<ClientSideAnimationEntry>& ClientSideAnimationList() {
    static CUtlVector<ClientSideAnimationEntry> s_List;
    return s_List;
}

void UpdateClientSideAnimations() {
    PROFILE_SCOPE("UpdateClientSideAnimations", BUDGETGROUP_CLIENT_ANIMATION);
    CUtlVector<ClientSideAnimationEntry>& list = ClientSideAnimationList();
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (list[i].flags & FCLIENTANIM_SEQUENCE_CYCLE) list[i].entity->RunClientSideAnimation();
    }
}

void C_BaseAnimating::UpdateClientSideAnimations() { ::UpdateClientSideAnimations(); }

// ===========================================================================
// The list

void C_BaseAnimating::UseClientSideAnimation() {
    m_bClientSideAnimation = 1;
    JoinClientSideList();
}

void C_BaseAnimating::JoinClientSideList() {
    if (m_ClientSideAnimationListHandle != -1) return;
    ClientSideAnimationEntry entry;
    entry.entity = this;
    m_ClientSideAnimationListHandle = ClientSideAnimationList().Append(entry);
    RefreshClientSideEntry();
}

void C_BaseAnimating::RefreshClientSideEntry() {
    if (!m_bClientSideAnimation) return;
    CModelCacheLock lock;
    CUtlVector<ClientSideAnimationEntry>& list = ClientSideAnimationList();
    const int32_t i = m_ClientSideAnimationListHandle;
    if (i >= 0 && i < list.Count() && list[i].entity == this)
        list[i].flags = WantsClientSideUpdate() ? FCLIENTANIM_SEQUENCE_CYCLE : 0;
    // The parity is taken in by bone setup, not here.
    m_SequenceTransitioner.NoteSequenceChange(GetStudioHeader(), m_nSequence,
                                              m_nNewSequenceParity != m_nPrevNewSequenceParity,
                                              (m_fEffects & EF_NOINTERP) == 0);
}

void C_BaseAnimating::LeaveClientSideList() {
    const int32_t i = m_ClientSideAnimationListHandle;
    if (i == -1) return;
    m_ClientSideAnimationListHandle = -1;
    CUtlVector<ClientSideAnimationEntry>& list = ClientSideAnimationList();
    if (i < 0 || i >= list.Count() || list[i].entity != this) return;
    const int32_t last = list.Count() - 1;
    if (i != last) {
        list[i] = list[last];
        list[i].entity->m_ClientSideAnimationListHandle = i;
    }
    list.RemoveAt(last);
}

// ===========================================================================
// Advancing the cycle

void C_BaseAnimating::RunClientSideAnimation() {
    if (!m_bClientSideAnimation || m_nSequence == -1) return;
    LatchInterpolation(LATCH_ANIMATION_VAR);
    AdvanceCycle(0.0f);
}

float C_BaseAnimating::AdvanceCycle(float interval) {
    if (!GetStudioHeader()) return 0.0f;
    const float now = engineglobals::Now();
    if (interval == 0.0f) {
        interval = now - m_flAnimTime;
        if (!(interval > kMinTimeStep)) return 0.0f;
    }
    // The first advance only stamps the time.
    if (m_flAnimTime == 0.0f) interval = 0.0f;

    float add = SequenceCycleRate(m_nSequence) * m_flPlaybackRate * interval;
    // The playback rate comes from the server: a step that is not a number
    // would leave the cycle one for good.
    if (!std::isfinite(add)) add = 0.0f;

    const float latch = CycleLatch();
    if (latch != -1.0f) {
        float gap = latch - m_flCycle;
        if (gap < kLatchWrapGap) gap += 1.0f;
        if (gap > 0.0f) {
            float corrected = (gap + add) * 0.5f;
            if (corrected > kMaxLatchCorrection) corrected = kMaxLatchCorrection;
            DevMsg(2, "(%d): Cycle latch used to correct %.2f in to %.2f instead of %.2f.\n",
                   GetEntityIndex(), m_flCycle, m_flCycle + corrected, m_flCycle + add);
            add = corrected;
        }
        StoreCycleLatch(-1.0f);
    }

    float cycle = m_flCycle + add;
    m_flAnimTime = now;
    if (cycle < 0.0f || cycle >= 1.0f) cycle = WrapOrClamp(cycle, IsSequenceLooping(m_nSequence));
    if (cycle != m_flCycle) {
        m_flCycle = cycle;
        InvalidateTransformsRecursive(ANIMATION_CHANGED);
    }
    return interval;
}

void C_BaseAnimating::AdvanceCycleByTime() {
    if (m_bClientSideAnimation || !GetStudioHeader()) return;
    const float now = engineglobals::Now();
    float dt = now - m_flAnimTime;
    if (!(dt < kMaxTimeStep)) dt = kMaxTimeStep;
    if (dt <= kMinTimeStep) return;
    m_flAnimTime = now;
    float step = SequenceCycleRate(m_nSequence) * m_flPlaybackRate * dt;
    if (!std::isfinite(step)) step = 0.0f;
    float cycle = step + m_flCycle;
    if (cycle < 0.0f || cycle >= 1.0f) {
        cycle = WrapOrClamp(cycle, IsSequenceLooping(m_nSequence));
        m_bSequenceFinished = 1;
    }
    ChangeCycle(cycle);
    m_flGroundSpeed = SequenceGroundSpeed(m_nSequence);
}
