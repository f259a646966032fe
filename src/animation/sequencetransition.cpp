/*
 * Keeps a list of animation layers in which the last is the sequence now playing and the earlier
 * ones are fading out. NoteSequenceChange compares the new sequence with the last layer, gives
 * that layer a fade time and appends a blank one; Advance then fills the last layer and reweights
 * or drops the rest. The change must be noted before Advance, which overwrites the sequence it is
 * compared with.
 */
#include "animation/sequencetransition.h"

#include "animation/studio.h"

namespace {

// Guards each Sequence() lookup; callers have already ruled out a null model.
bool HasSequence(CStudioHeader* hdr, int32_t sequence) {
    return sequence >= 0 && sequence < hdr->SequenceCount();
}

}  // namespace

int32_t SequenceTransitionList::InsertAt(int32_t index) {
    if (index < 0 || index > m_Layers.Count()) return -1;
    return m_Layers.InsertCopyAt(index, ZeroedAnimationLayer());
}

// Creates the first layer on demand, so the list is never empty afterwards. Don't use the
// reference once layers are inserted or removed.
C_AnimationLayer& SequenceTransitionList::Current() {
    if (m_Layers.Count() == 0) InsertAt(0);
    return m_Layers.Tail();
}

void SequenceTransitionList::NoteSequenceChange(CStudioHeader* hdr, int32_t sequence, bool forceRestart,
                                                bool allowFade) {
    if (!hdr) return;
    C_AnimationLayer& current = Current();
    // A record that was never current (layer time 0) has nothing to fade.
    if (current.m_flLayerAnimtime == 0.0f) return;
    if (current.m_nSequence == sequence && !forceRestart) return;

    // Sequences the model lacks (a stale or bad value) have no fade times
    // and no flags: their record simply drops out at the next advance.
    const bool snap = HasSequence(hdr, sequence) && (hdr->Sequence(sequence).Flags() & studio::seq::kSnap);
    if (snap || !allowFade) {
        m_Layers.RemoveAll();
    } else {
        const float fadeOut =
            HasSequence(hdr, current.m_nSequence) ? hdr->Sequence(current.m_nSequence).FadeOutTime() : 0.0f;
        const float fadeIn = HasSequence(hdr, sequence) ? hdr->Sequence(sequence).FadeInTime() : 0.0f;
        // The shorter time wins: fading out over 0.2 into a fade-in of 0.5 takes 0.2.
        current.m_flLayerFadeOuttime = fadeOut < fadeIn ? fadeOut : fadeIn;
    }
    C_AnimationLayer& fresh = m_Layers[InsertAt(m_Layers.Count())];
    fresh.m_nSequence = -1;
    // Zero marks the layer as not yet played, so a second change before the next Advance adds no
    // further layer.
    fresh.m_flLayerAnimtime = 0.0f;
    fresh.m_flLayerFadeOuttime = 0.0f;
}

void SequenceTransitionList::Advance(CStudioHeader* hdr, int32_t sequence, float cycle, float playbackRate,
                                     float now) {
    if (!hdr) return;
    C_AnimationLayer& current = Current();
    current.m_nSequence = sequence;
    current.m_flCycle = cycle;
    current.m_flPlaybackRate = playbackRate;
    current.m_flLayerAnimtime = now;

    // Stops before the last layer, which is current and never fades here.
    for (int32_t i = 0; i < m_Layers.Count() - 1;) {
        const float weight = m_Layers[i].FadeWeight(now);
        // Written as a negation so that a NaN weight is dropped too. The index stays put, since
        // the next layer moves into the freed place.
        if (!(weight > 0.0f)) {
            m_Layers.RemoveAt(i);
            continue;
        }
        m_Layers[i].m_flWeight = weight;
        ++i;
    }
}
