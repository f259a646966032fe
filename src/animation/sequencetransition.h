// The sequences an animated entity is still blending out of after a
// sequence change. Bone setup reads its records (sequence, weight, playback
// rate, cycle, layer time); the last record is always the current sequence.
//
// Until the fade bookkeeping arrives the list keeps only the current
// record: a change replaces it, so nothing blends out yet.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"

class CStudioHeader;

// One sequence playing on an animated entity, as the transition list and
// the animation layers keep it.
struct C_AnimationLayer {
    int32_t m_nSequence = -1;
    float m_flWeight = 0.0f;         // 0..1
    float m_flPlaybackRate = 1.0f;   // factor of the sequence's own rate
    float m_flCycle = 0.0f;          // 0..1 at m_flLayerAnimtime
    float m_flLayerAnimtime = 0.0f;  // seconds, when m_flCycle was true
};

class SequenceTransitionList {
public:
    // A sequence other than the current record's (or a forced restart)
    // makes a new current record. `allowFade` is whether the old one may
    // blend out.
    void NoteSequenceChange(CStudioHeader* hdr, int32_t sequence, bool forceRestart, bool allowFade);
    // Brings the current record's cycle, rate and time up to date.
    void Advance(CStudioHeader* hdr, int32_t sequence, float cycle, float playbackRate, float now);
    void RemoveAll() { m_Layers.RemoveAll(); }

    int32_t Count() const { return m_Layers.Count(); }
    const C_AnimationLayer& operator[](int32_t i) const { return m_Layers[i]; }

private:
    CUtlVector<C_AnimationLayer> m_Layers;
};
