#include "animation/sequencetransition.h"

void SequenceTransitionList::NoteSequenceChange(CStudioHeader*, int32_t sequence, bool forceRestart, bool) {
    if (m_Layers.Count() > 0 && m_Layers.Tail().m_nSequence == sequence && !forceRestart) return;
    // Only the current record is kept, so the old one is replaced rather
    // than left to fade.
    m_Layers.RemoveAll();
    C_AnimationLayer current;
    current.m_nSequence = sequence;
    current.m_flWeight = 1.0f;
    m_Layers.Append(current);
}

void SequenceTransitionList::Advance(CStudioHeader*, int32_t sequence, float cycle, float playbackRate,
                                     float now) {
    if (m_Layers.Count() == 0) return;
    C_AnimationLayer& current = m_Layers.Tail();
    current.m_nSequence = sequence;
    current.m_flCycle = cycle;
    current.m_flPlaybackRate = playbackRate;
    current.m_flLayerAnimtime = now;
    current.m_flWeight = 1.0f;
}
