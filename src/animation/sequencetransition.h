// The sequences an animated entity is still blending out of after a
// sequence change. Oldest record first; the last record is the current
// sequence. Bone setup reads the older records back as layers (sequence,
// fade weight, playback rate, cycle, layer time).
#pragma once
#include <cstdint>

#include "animation/animationlayer.h"
#include "lattice/utlvector.h"

class CStudioHeader;

class SequenceTransitionList {
public:
    // Makes room for a zeroed record at `index` (records from there move
    // up) and returns the index.
    int32_t InsertAt(int32_t index);
    // Call before Advance each frame. A change of sequence (or a forced
    // restart) leaves the current record fading out, or drops every record
    // when the new sequence must not blend in or `allowFade` is false.
    void NoteSequenceChange(CStudioHeader* hdr, int32_t sequence, bool forceRestart, bool allowFade);
    // Call once per frame after NoteSequenceChange: stamps the current
    // record and fades the older ones, removing those that reached zero.
    void Advance(CStudioHeader* hdr, int32_t sequence, float cycle, float playbackRate, float now);
    void RemoveAll() { m_Layers.RemoveAll(); }

    int32_t Count() const { return m_Layers.Count(); }
    const C_AnimationLayer& operator[](int32_t i) const { return m_Layers[i]; }

private:
    C_AnimationLayer& Current();

    CUtlVector<C_AnimationLayer> m_Layers;
};
