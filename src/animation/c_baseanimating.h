// Animated entities, as far as the frame stages and the entity base reach
// them: who may build bones this frame, the bone-setup counter and the
// client-side animation pass.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

class C_BaseAnimating : public C_BaseEntity {
public:
    C_BaseAnimating* AsAnimating() override { return this; }

    // Sets both bone-access flags.
    static void SetBoneAccess(bool normalModels, bool viewModels);
    // Saves the current flags and sets new ones for a stretch of work that
    // needs bones; the pop restores the saved ones. The tag names the
    // caller. A full stack ignores the push, an empty one the pop.
    static void PushBoneAccess(bool normalModels, bool viewModels, const char* tag);
    static void PopBoneAccess(const char* tag);
    // The names the save code knows the same stack by.
    static void PushBoneAccessFlags(bool normalModels, bool viewModels, const char* tag);
    static void PopBoneAccessFlags(const char* tag);
    static bool NormalModelBonesAllowed();
    static bool ViewModelBonesAllowed();
    // Every animated entity rebuilds its bones on next use.
    static void BumpBoneSetupCounter();
    static uint32_t BoneSetupCounter();
    static int32_t BoneAccessDepth();

    // The frame stages' older names for the two above.
    static void SetBoneAccessFlags(bool normalModels, bool viewModels) {
        SetBoneAccess(normalModels, viewModels);
    }
    static void AdvanceBoneGeneration() { BumpBoneSetupCounter(); }
    static uint32_t BoneGeneration() { return BoneSetupCounter(); }

    // Steps the client-side animation of every entity on the client-side
    // animation list; the list fills as animated entities arrive with
    // their own code.
    static void UpdateClientSideAnimations();

    // ---- Sequences, as the weapon asks for them ----
    // Interfaces only until the model's sequence table is read: no model
    // has sequences yet.
    // The sequence of an activity; -1 when the model has none.
    virtual int32_t SelectWeightedSequence(int32_t activity) { return -1; }
    // Seconds one pass of a sequence lasts; 0 for none.
    virtual float SequenceDuration(int32_t sequence) { return 0.0f; }
    // The sequence that leads from one to the other; -1 when none is needed.
    virtual int32_t FindTransitionSequence(int32_t from, int32_t to) { return -1; }
    virtual float SequenceCycleRate(int32_t sequence) { return 0.0f; }
    virtual bool SequenceLoops(int32_t sequence) { return false; }
    virtual bool IsSequenceFinished() const { return m_bSequenceFinished; }
    int32_t GetSequence() const { return m_nSequence; }
    virtual void SetSequence(int32_t sequence) { m_nSequence = sequence; }
    // Where the entity emits its muzzle flash; advances the flash parity.
    virtual void FlashMuzzles() { m_nMuzzleFlashParity = (m_nMuzzleFlashParity + 1) & 3; }

    int32_t m_nSequence = 0;
    float m_flPlaybackRate = 1.0f;
    float m_flCycle = 0.0f;  // 0..1 through the sequence
    bool m_bSequenceFinished = false;
    int32_t m_nMuzzleFlashParity = 0;  // 2 bits
};
