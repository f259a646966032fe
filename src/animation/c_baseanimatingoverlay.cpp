/*
 * Blends an entity's extra animation sequences over time and lays them over the pose of the main
 * sequence. The receive tables write networked layers into m_AnimOverlay through the reserve and
 * resize callbacks, which tie layers to interpolators by address, so a vector that moves means
 * registering again. Interpolation mixes history samples through the element operations, and
 * ReconcileLayerHistory then corrects layers whose sequence changed. The pose blend and the event
 * pass both reconcile before they read a cycle. Layer values are checked against the model at the
 * point of use.
 */
#include "animation/c_baseanimatingoverlay.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "animation/eventlist.h"
#include "animation/studio.h"
#include "animation/studio_pose.h"
#include "animation/studio_sequence.h"
#include "engine/globals.h"
#include "entities/networkedfactory.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "math/mathlib.h"

// ---- Layer interpolation ------------------------------------------------

namespace {

// Truncation goes toward zero, so a negative cycle leaves a negative remainder and gains one turn:
// 1.25 gives 0.25 and -0.25 gives 0.75.
float Fraction(float cycle) {
    cycle -= std::trunc(cycle);
    return cycle < 0.0f ? cycle + 1.0f : cycle;
}

// The fields that are not blended come from the newer sample.
void TakeNewer(C_AnimationLayer& out, const C_AnimationLayer& newer) {
    // Overwrites the whole element, so callers compute their blended values beforehand and store
    // them afterwards.
    out = newer;
    out.m_flPlaybackRate = 0.0f;
}

}  // namespace

// With older 0.9, newer 0.1 and t 0.5, newer counts as 1.1, the blend is 1.0 and the result 0.0; a
// plain blend would run backwards through 0.5. One turn at most is added, so the inputs should lie
// within a turn of each other.
float LayerLoopingCycleBlend(float older, float newer, float t) {
    if (std::fabs(newer - older) >= 0.5f) {
        if (older < newer)
            older += 1.0f;
        else
            newer += 1.0f;
    }
    // t may lie outside 0..1: ReconcileLayerHistory passes a negative one to step back in time,
    // and the fold brings the result into a single turn again.
    return Fraction(older + (newer - older) * t);
}

// The sequence limit is a fixed bound and not the model's count, so code that looks a sequence up
// must still compare it with SequenceCount.
void ClampInterpolatedLayer(C_AnimationLayer& layer) {
    if (layer.m_nSequence < -1) layer.m_nSequence = -1;
    if (layer.m_nSequence > 2048) layer.m_nSequence = 2048;
    layer.m_flCycle = ClampNaNToZero(layer.m_flCycle, -2.0f, 2.0f);
    layer.m_flPrevCycle = ClampNaNToZero(layer.m_flPrevCycle, -2.0f, 2.0f);
    layer.m_flWeight = ClampNaNToZero(layer.m_flWeight, -5.0f, 5.0f);
}

void InterpolatedElementOps<C_AnimationLayer>::TwoPoint(C_AnimationLayer& out, const C_AnimationLayer& older,
                                                        const C_AnimationLayer& newer, float t,
                                                        bool looping) {
    // out may alias an input: read what is blended first.
    const float weight = older.m_flWeight + (newer.m_flWeight - older.m_flWeight) * t;
    // The looping form takes the short way across the wrap; a sequence that doesn't loop has no
    // wrap, and its cycle moves straight between the samples.
    const float cycle = looping ? LayerLoopingCycleBlend(older.m_flCycle, newer.m_flCycle, t)
                                : older.m_flCycle + (newer.m_flCycle - older.m_flCycle) * t;
    TakeNewer(out, newer);
    out.m_flWeight = weight;
    out.m_flCycle = cycle;
    // Clamping comes last so that it also covers the sequence and previous cycle copied from the
    // newer sample.
    ClampInterpolatedLayer(out);
}

// Runs a cubic Hermite curve through the cycles, with the steps between neighbouring samples as
// tangents. The weight is blended linearly from the two nearer samples, so for t in 0..1 it can't
// overshoot them.
void InterpolatedElementOps<C_AnimationLayer>::Curve(C_AnimationLayer& out, const C_AnimationLayer& previous,
                                                     const C_AnimationLayer& older,
                                                     const C_AnimationLayer& newer, float t, bool looping) {
    // The cycles are copied because the unwrapping below shifts them by whole turns, and the
    // history samples must keep their own values.
    float p0 = previous.m_flCycle, p1 = older.m_flCycle, p2 = newer.m_flCycle;
    if (looping) {
        if (std::fabs(p1 - p0) > 0.5f) {
            if (p0 < p1)
                p0 += 1.0f;
            else
                p1 += 1.0f;
        }
        // The second pair is compared after the first, so it sees a p1 that may already be a turn
        // further. Cycles 0.9, 0.1, 0.3 become 0.9, 1.1, 0.3 and then 0.9, 1.1, 1.3, which rises
        // steadily.
        if (std::fabs(p2 - p1) > 0.5f) {
            if (p1 < p2)
                p1 += 1.0f;
            else
                p2 += 1.0f;
        }
    }
    const float t2 = t * t;
    const float t3 = t2 * t;
    // At t = 0 this is p1 and at t = 1 it is p2. For 0.8, 0.9, 1.1 at t = 0.5 the terms are 0.45 +
    // 0.55 + 0.0125 - 0.025, so the cycle is 0.9875.
    float cycle = (2.0f * t3 - 3.0f * t2 + 1.0f) * p1 + (3.0f * t2 - 2.0f * t3) * p2 +
                  (t3 - 2.0f * t2 + t) * (p1 - p0) + (t3 - t2) * (p2 - p1);
    // Unwrapped samples can lie above 1, so the result is folded back only after the curve has
    // been evaluated.
    if (looping) cycle = Fraction(cycle);
    const float weight = older.m_flWeight + (newer.m_flWeight - older.m_flWeight) * t;
    TakeNewer(out, newer);
    out.m_flWeight = weight;
    out.m_flCycle = cycle;
    ClampInterpolatedLayer(out);
}

// ---- The entity ---------------------------------------------------------

namespace {

// Interpolator labels are not copied, so they live here.
const char* const kLayerLabels[C_BaseAnimatingOverlay::kMaxOverlays] = {
    "C_BaseAnimatingOverlay::m_iv_AnimOverlay00", "C_BaseAnimatingOverlay::m_iv_AnimOverlay01",
    "C_BaseAnimatingOverlay::m_iv_AnimOverlay02", "C_BaseAnimatingOverlay::m_iv_AnimOverlay03",
    "C_BaseAnimatingOverlay::m_iv_AnimOverlay04", "C_BaseAnimatingOverlay::m_iv_AnimOverlay05",
    "C_BaseAnimatingOverlay::m_iv_AnimOverlay06", "C_BaseAnimatingOverlay::m_iv_AnimOverlay07",
    "C_BaseAnimatingOverlay::m_iv_AnimOverlay08", "C_BaseAnimatingOverlay::m_iv_AnimOverlay09",
    "C_BaseAnimatingOverlay::m_iv_AnimOverlay10", "C_BaseAnimatingOverlay::m_iv_AnimOverlay11",
    "C_BaseAnimatingOverlay::m_iv_AnimOverlay12", "C_BaseAnimatingOverlay::m_iv_AnimOverlay13",
    "C_BaseAnimatingOverlay::m_iv_AnimOverlay14",
};

constexpr uint16_t kLayerVarKind = LATCH_ANIMATION_VAR;

}  // namespace

C_BaseAnimatingOverlay::C_BaseAnimatingOverlay() = default;

// The layers are unregistered before their interpolators are deleted, so that no registration is
// left holding a freed interpolator.
C_BaseAnimatingOverlay::~C_BaseAnimatingOverlay() {
    for (int32_t i = 0; i < m_AnimOverlay.Count(); ++i) RemoveVar(&m_AnimOverlay[i]);
    DestroyInterpolators(0);
}

// Walks from the end, so each removal takes the last element and shifts nothing. A `from` at or
// past the count does nothing, and 0 empties the vector.
void C_BaseAnimatingOverlay::DestroyInterpolators(int32_t from) {
    for (int32_t i = m_iv_AnimOverlay.Count() - 1; i >= from; --i) {
        delete m_iv_AnimOverlay[i];
        m_iv_AnimOverlay.RemoveAt(i);
    }
}

// Sets the layer count and gives the layers interpolators to match. Surviving layers keep their
// interpolator, and with it their history; only the registered address is renewed.
void C_BaseAnimatingOverlay::ResizeLayers(int32_t count) {
    // The receive code keeps the count within the vector's bound; a caller
    // that does not still never gets more layers than there are labels.
    if (count < 0) count = 0;
    // The order table in BlendLayers has this many entries too.
    if (count > kMaxOverlays) count = kMaxOverlays;
    // An unchanged count leaves registrations alone, which is why ReserveLayers has to rebind
    // moved layers itself.
    if (count == m_AnimOverlay.Count()) return;

    // The vector may move: every layer is registered again below.
    for (int32_t i = 0; i < m_AnimOverlay.Count(); ++i) RemoveVar(&m_AnimOverlay[i]);

    if (count < m_AnimOverlay.Count()) {
        m_AnimOverlay.RemoveRunAt(count, m_AnimOverlay.Count() - count);
        DestroyInterpolators(count);
    } else {
        while (m_AnimOverlay.Count() < count) m_AnimOverlay.Append(ZeroedAnimationLayer());
        // Interpolators are counted separately from layers, because SetLayerCount changes the
        // layers without touching them; those that already exist are reused.
        while (m_iv_AnimOverlay.Count() < count)
            m_iv_AnimOverlay.Append(new CInterpolatedVar<C_AnimationLayer>());
    }

    for (int32_t i = 0; i < count; ++i) {
        m_iv_AnimOverlay[i]->SetLabel(kLayerLabels[i]);
        AddVar(&m_AnimOverlay[i], m_iv_AnimOverlay[i], kLayerVarKind, true);
    }
}

// Makes room for incoming elements without changing the vector's count.
void C_BaseAnimatingOverlay::ReserveLayers(int32_t count) {
    if (count > kMaxOverlays) count = kMaxOverlays;
    const int32_t have = m_AnimOverlay.Count();
    // A negative count also ends here, as the present count is at least zero.
    if (have >= count) return;
    const C_AnimationLayer* oldBase = m_AnimOverlay.Base();
    m_AnimOverlay.ReserveCapacity(count);
    // A resize to the same count follows and changes nothing, so layers
    // that moved here must be rebound now or their interpolators would go
    // on writing into the freed storage.
    if (m_AnimOverlay.Base() != oldBase) RebindLayerVars(oldBase);
    const C_AnimationLayer zero = ZeroedAnimationLayer();
    // These slots lie past the vector's count, so they are filled as raw memory. With 3 layers and
    // a count of 5, slots 3 and 4 are zeroed and the existing layers stay untouched.
    for (int32_t i = have; i < count; ++i)
        std::memcpy(static_cast<void*>(m_AnimOverlay.Base() + i), &zero, sizeof zero);
}

// Unlike ResizeLayers this has no upper limit and creates no interpolators, so added layers may
// have none and can outnumber the event cycles.
void C_BaseAnimatingOverlay::SetLayerCount(int32_t count) {
    if (count < 0) count = 0;
    const C_AnimationLayer* oldBase = m_AnimOverlay.Base();
    while (m_AnimOverlay.Count() < count) m_AnimOverlay.Append(C_AnimationLayer());
    if (m_AnimOverlay.Count() > count) m_AnimOverlay.RemoveRunAt(count, m_AnimOverlay.Count() - count);
    // Growing moved the layers: the interpolators keep their layers, but
    // must not go on writing where the layers used to be.
    if (m_AnimOverlay.Base() != oldBase) RebindLayerVars(oldBase);
}

// oldBase may point to storage that has been freed. It serves only to work out the addresses the
// layers were registered under and is not read through.
void C_BaseAnimatingOverlay::RebindLayerVars(const C_AnimationLayer* oldBase) {
    // Without earlier storage there are no old addresses to take off the list.
    if (!oldBase) return;
    for (int32_t i = 0; i < m_iv_AnimOverlay.Count(); ++i) {
        RemoveVar(const_cast<C_AnimationLayer*>(oldBase) + i);
        // An interpolator whose layer is gone stays in the vector but is left unregistered.
        if (i < m_AnimOverlay.Count()) AddVar(&m_AnimOverlay[i], m_iv_AnimOverlay[i], kLayerVarKind, true);
    }
}

// Works on the history itself and then interpolates again, since the layer may already hold a
// blend of two unrelated sequences.
void C_BaseAnimatingOverlay::ReconcileLayerHistory(CStudioHeader* hdr, float currentTime) {
    const int32_t sequences = hdr ? hdr->SequenceCount() : 0;
    // The two counts can differ after SetLayerCount, and only layers that have an interpolator
    // have a history to correct.
    const int32_t n =
        m_iv_AnimOverlay.Count() < m_AnimOverlay.Count() ? m_iv_AnimOverlay.Count() : m_AnimOverlay.Count();
    for (int32_t i = 0; i < n; ++i) {
        CInterpolatedVar<C_AnimationLayer>* iv = m_iv_AnimOverlay[i];
        HistoryNeighbours nb;
        // Looks for the samples around the time interpolation reads at, which lies behind the
        // current time by the interpolation amount.
        if (!iv->FindHistoryNeighbours(currentTime - iv->GetInterpAmount(), nb)) continue;
        if (nb.prev < 0 || nb.next < 0 || nb.prev == nb.next) continue;
        const C_AnimationLayer& newer = iv->HistoryValues(nb.next)[0];
        // This also makes a repeated call cheap: once the older sample has been rewritten both
        // carry the same sequence, so the event pass and the pose blend don't redo each other's
        // work.
        if (iv->HistoryValues(nb.prev)[0].m_nSequence == newer.m_nSequence) continue;
        // The entries belong to this entity's own interpolator.
        C_AnimationLayer& older = iv->EditHistoryValues(nb.prev)[0];

        // The range test comes first because it guards the flag lookup; a null header gives a
        // count of 0, so the lookup isn't reached.
        const bool looping = newer.m_nSequence >= 0 && newer.m_nSequence < sequences &&
                             (Sequence_GetFlags(hdr, newer.m_nSequence) & studio::seq::kLooping) != 0;
        // If older was sequence 4 at 0.8 and newer is sequence 7 with previous cycle 0.0 and cycle
        // 0.1, older becomes sequence 7 at 0.0. Equal weights at both ends make the new sequence
        // appear at its full weight at once.
        older.m_nSequence = newer.m_nSequence;
        older.m_flCycle = newer.m_flPrevCycle;
        older.m_flWeight = newer.m_flWeight;
        if (nb.oldest >= 0) {
            C_AnimationLayer& before = iv->EditHistoryValues(nb.oldest)[0];
            const float olderTime = iv->HistoryTime(nb.prev);
            const float span = iv->HistoryTime(nb.next) - olderTime;
            // The third sample lies before the older one, so f is normally negative. With times
            // 9.9, 10.0 and 10.1 it is -1, and cycles 0.2 to 0.3 continue back to 0.1, which gives
            // the curve a matching tangent. A span near zero would blow up the division, so f is
            // then 0.
            const float f = std::fabs(span) < 0.001f ? 0.0f : (iv->HistoryTime(nb.oldest) - olderTime) / span;
            before.m_nSequence = newer.m_nSequence;
            before.m_flWeight = newer.m_flWeight;
            before.m_flCycle = looping ? LayerLoopingCycleBlend(newer.m_flPrevCycle, newer.m_flCycle, f)
                                       : newer.m_flPrevCycle + (newer.m_flCycle - newer.m_flPrevCycle) * f;
        }
        // Must be set before interpolating again, as the new sequence may loop where the old one
        // didn't.
        iv->SetLooping(looping);
        iv->InterpolateAt(currentTime);
        // FireLayerEvents leaves out its lower bound, so starting slightly below the previous
        // cycle lets an event placed exactly on it fire. A previous cycle of 0 gives -0.01.
        m_flOverlayPrevEventCycle[i] = newer.m_flPrevCycle - 0.01f;
    }
}

void C_BaseAnimatingOverlay::BlendLayers(CStudioHeader* hdr, Vector* pos, Quaternion* q,
                                         const float* poseParameters, float currentTime, int32_t boneMask) {
    // The base pose comes first because the layers are mixed on top of it.
    C_BaseAnimating::BlendLayers(hdr, pos, q, poseParameters, currentTime, boneMask);
    if (!hdr) return;

    // Layers come from the server: an order outside 0..14 switches the
    // layer off and never reaches the table.
    constexpr int32_t kEmpty = C_AnimationLayer::kOrderOff;
    // Maps an order to the layer index that holds it. The same value marks a switched-off layer
    // and a free entry.
    int32_t byOrder[kMaxOverlays];
    for (int32_t& entry : byOrder) entry = kEmpty;
    for (int32_t i = 0; i < m_AnimOverlay.Count(); ++i) {
        C_AnimationLayer& layer = m_AnimOverlay[i];
        if (layer.m_nOrder == kEmpty) continue;
        // The first layer to claim an order keeps it. If layers 0 and 2 both ask for order 3,
        // layer 2 is switched off in the entity's own data.
        if (layer.m_nOrder < 0 || layer.m_nOrder >= kMaxOverlays || byOrder[layer.m_nOrder] != kEmpty) {
            layer.m_nOrder = kEmpty;
            continue;
        }
        byOrder[layer.m_nOrder] = i;
    }

    // Has to precede the mixing loop, because it can replace the sequence, cycle and weight that
    // the loop reads.
    ReconcileLayerHistory(hdr, currentTime);

    const int32_t sequences = hdr->SequenceCount();
    // Ascending order matters: a later layer is mixed into a pose that already contains the
    // earlier ones.
    for (int32_t order = 0; order < kMaxOverlays; ++order) {
        const int32_t j = byOrder[order];
        if (j == kEmpty || j >= m_AnimOverlay.Count()) continue;
        const C_AnimationLayer& layer = m_AnimOverlay[j];
        const float weight = std::isnan(layer.m_flWeight) ? 0.0f : layer.m_flWeight;
        // Interpolation allows weights from -5 to 5; zero and negative ones add nothing here, and
        // those above 1 are cut to 1 in the call below.
        if (layer.m_nSequence < 0 || layer.m_nSequence >= sequences || !(weight > 0.0f)) continue;
        const float raw = std::isfinite(layer.m_flCycle) ? layer.m_flCycle : 0.0f;
        const float cycle = Sequence_ClampCycle(raw, IsSequenceLooping(layer.m_nSequence));
        Studio_MixSequenceIntoPose(hdr, m_pIk, pos, q, layer.m_nSequence, cycle, poseParameters, boneMask,
                                   weight < 1.0f ? weight : 1.0f, currentTime);
    }
}

// ---- Layer events ---------------------------------------------------------

namespace {

// A NaN cycle would fail every comparison in the event pass and then be stored as the last cycle,
// after which no event could match.
float ReadAsZeroIfNaN(float v) { return std::isnan(v) ? 0.0f : v; }

}  // namespace

// Because the lower bound is left out and the upper included, adjoining windows don't fire twice:
// an event at 0.4 belongs to (0.2, 0.4] and not to (0.4, 0.6].
void C_BaseAnimatingOverlay::FireLayerEvents(const StudioSequenceDesc& seq, float after, float upTo) {
    const int32_t events = Sequence_GetEvents(seq);
    for (int32_t k = 0; k < events; ++k) {
        const StudioEvent ev = seq.Event(k);
        if (!ev.IsValid() || !IsClientEvent(ev)) continue;
        const float at = ev.Cycle();
        if (at > after && at <= upTo)
            HandleAnimEvent(GetWorldPosition(), GetWorldRotation(), ev.Event(), ev.Options());
    }
}

void C_BaseAnimatingOverlay::RunAnimationEvents(CStudioHeader* hdr) {
    if (!hdr || !hdr->IsValid()) return;
    // Held until the method returns, so it covers the sequence and event data read throughout the
    // pass.
    CModelCacheLock lock;
    C_BaseAnimating::RunAnimationEvents(hdr);
    // Runs before any cycle is read, so a changed sequence has its last event cycle reset first.
    ReconcileLayerHistory(hdr, g_pGlobals ? g_pGlobals->curtime : 0.0f);

    constexpr int32_t kTracked = static_cast<int32_t>(sizeof m_flOverlayPrevEventCycle / sizeof(float));
    const int32_t sequences = hdr->SequenceCount();
    // Client code may grow the layers past what the cycles are kept for,
    // and an event handler may change the layers under the pass.
    for (int32_t i = 0; i < kTracked && i < m_AnimOverlay.Count(); ++i) {
        const C_AnimationLayer& layer = m_AnimOverlay[i];
        if (layer.m_nSequence < 0 || layer.m_nSequence >= sequences) continue;
        const StudioSequenceDesc seq = hdr->Sequence(layer.m_nSequence);
        if (Sequence_GetEvents(seq) <= 0) continue;

        const float cycle = ReadAsZeroIfNaN(layer.m_flCycle);
        // Refers to the entity's own array and not to the layer vector, so it stays valid if a
        // handler resizes the layers. The cycle is a copy for the same reason.
        float& last = m_flOverlayPrevEventCycle[i];
        if (cycle == last) continue;
        if (cycle < last) {
            // A small step back is the server correcting the cycle: nothing
            // more fires this frame, for this layer or the ones after it.
            if (last - cycle <= 0.5f) return;
            // The cycle wrapped. Going from 0.9 to 0.1, this fires what is left after 0.9, and the
            // call below covers (-0.01, 0.1], including an event at 0.
            FireLayerEvents(seq, last, std::numeric_limits<float>::infinity());
            last = -0.01f;
        }
        FireLayerEvents(seq, last, cycle);
        last = cycle;
    }
}

// ---- Layer render bounds --------------------------------------------------

void C_BaseAnimatingOverlay::GetRenderBounds(Vector& mins, Vector& maxs) {
    C_BaseAnimating::GetRenderBounds(mins, maxs);
    // A shown ragdoll's bounds are its own, not the animation's.
    if (IsShowingRagdoll()) return;
    CStudioHeader* hdr = GetStudioHeader();
    if (!hdr || !hdr->IsValid()) return;
    const int32_t sequences = hdr->SequenceCount();
    for (int32_t i = 0; i < m_AnimOverlay.Count(); ++i) {
        const C_AnimationLayer& layer = m_AnimOverlay[i];
        // Any positive weight counts in full: a layer at 0.1 widens the box as far as one at 1, so
        // the bounds may be larger than the blended pose needs.
        if (!(ReadAsZeroIfNaN(layer.m_flWeight) > 0.0f)) continue;
        if (layer.m_nSequence < 0 || layer.m_nSequence >= sequences) continue;
        const StudioSequenceDesc seq = hdr->Sequence(layer.m_nSequence);
        const Vector lo = seq.BBMin();
        const Vector hi = seq.BBMax();
        for (int axis = 0; axis < 3; ++axis) {
            if (lo[axis] < mins[axis]) mins[axis] = lo[axis];
            if (hi[axis] > maxs[axis]) maxs[axis] = hi[axis];
        }
    }
}

// ---- Networking -------------------------------------------------------------

IClientNetworkable* C_BaseAnimatingOverlay::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_BaseAnimatingOverlay>(entityIndex, serial);
}

// The pointer arrives as a C_BaseEntity, so it must be cast back to that type before going down to
// this class; a direct cast from void would skip any base offset adjustment.
void C_BaseAnimatingOverlay::NetResizeLayers(void* object, int32_t, int32_t count) {
    static_cast<C_BaseAnimatingOverlay*>(static_cast<C_BaseEntity*>(object))->ResizeLayers(count);
}

void C_BaseAnimatingOverlay::NetReserveLayers(void* object, int32_t, int32_t count) {
    static_cast<C_BaseAnimatingOverlay*>(static_cast<C_BaseEntity*>(object))->ReserveLayers(count);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Offsets here count from the start of one layer, those of OVERLAY_FIELD from the start of the
// entity.
#define LAYER_FIELD(field) static_cast<int32_t>(offsetof(C_AnimationLayer, field))
#define OVERLAY_FIELD(field) static_cast<int32_t>(offsetof(C_BaseAnimatingOverlay, field))

// The server writes layers at these offsets of a 32-byte element.
static_assert(offsetof(C_AnimationLayer, m_nSequence) == 0 &&
                  offsetof(C_AnimationLayer, m_flPrevCycle) == 4 &&
                  offsetof(C_AnimationLayer, m_flWeight) == 8 && offsetof(C_AnimationLayer, m_nOrder) == 12 &&
                  offsetof(C_AnimationLayer, m_flCycle) == 20,
              "layer fields sit where the receive table writes them");

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Animationlayer)
    NetProp_Int("m_nSequence", LAYER_FIELD(m_nSequence), 4),
    NetProp_Float("m_flCycle", LAYER_FIELD(m_flCycle)),
    NetProp_Float("m_flPrevCycle", LAYER_FIELD(m_flPrevCycle)),
    NetProp_Float("m_flWeight", LAYER_FIELD(m_flWeight)),
    NetProp_Int("m_nOrder", LAYER_FIELD(m_nOrder), 4),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_OverlayVars)
    NetProp_UtlVector("m_AnimOverlay", OVERLAY_FIELD(m_AnimOverlay), sizeof(C_AnimationLayer),
                      &C_BaseAnimatingOverlay::NetResizeLayers, &C_BaseAnimatingOverlay::NetReserveLayers,
                      C_BaseAnimatingOverlay::kMaxOverlays,
                      NetProp_DataTable("m_AnimOverlay", 0, 0, &DT_Animationlayer::g_RecvTable)),
END_NET_RECV_TABLE()

BEGIN_NET_RECV_TABLE(DT_BaseAnimatingOverlay)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseAnimating::g_RecvTable),
    NetProp_DataTable("overlay_vars", 0, 0, &DT_OverlayVars::g_RecvTable),
END_NET_RECV_TABLE()
    // clang-format on

    datadesc_t* C_BaseAnimatingOverlay::GetPredictionFieldList() {
    // One default entry stands in the list, as an array can't be empty; the description continues
    // with the base class's list.
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "C_BaseAnimatingOverlay", C_BaseAnimating::GetPredictionFieldList());
    return &s_Desc;
}

#undef OVERLAY_FIELD
#undef LAYER_FIELD
#pragma GCC diagnostic pop

namespace {
// Ties the network class name to the factory function and the receive table, so both must describe
// the same class.
NetClassEntry g_BaseAnimatingOverlayClass("CBaseAnimatingOverlay", &C_BaseAnimatingOverlay::CreateNetworked,
                                          nullptr, &DT_BaseAnimatingOverlay::g_RecvTable);
}

NetClassEntry* C_BaseAnimatingOverlay::GetNetClassEntry() { return &g_BaseAnimatingOverlayClass; }
