// Animated entities, as far as the frame stages, the entity base and the
// weapons reach them: who may build bones this frame, the bone-setup
// counter, the client-side animation pass, and sequences by activity from
// the model's sequence table (activity, length, looping) until the studio
// model data arrives.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"
#include "frame/recvprops.h"

struct ModelSequenceTable;

DECLARE_NET_RECV_TABLE(DT_BaseAnimating)

class C_BaseAnimating : public C_BaseEntity {
public:
    static constexpr int32_t kPoseParameters = 24;

    C_BaseAnimating* AsAnimating() override { return this; }
    const char* GetClassTypeName() const override { return "C_BaseAnimating"; }
    const char* GetTypeLabel() const override { return "C_BaseAnimating"; }
    datadesc_t* GetPredictionFieldList() override;
    int32_t GetBodyIndex() override { return m_nBody; }
    int32_t GetSkinIndex() override { return m_nSkin; }
    int32_t GetDecalBody() override { return m_nBody; }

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

    // ---- Sequences ----
    // The first sequence of the activity in the model's table; -1 when the
    // model has none.
    virtual int32_t SelectWeightedSequence(int32_t activity);
    // Seconds one pass of a sequence lasts; 0 for a sequence the model
    // lacks (a received number may be anything).
    virtual float SequenceDuration(int32_t sequence);
    float SequenceDuration(const model_t* model, int32_t sequence);
    // The sequence that leads from one to the other: none (-1) while models
    // carry no transition graph.
    virtual int32_t FindTransitionSequence(int32_t from, int32_t to) { return -1; }
    // Cycles per second at playback rate 1; 0 for a missing or zero-length
    // sequence.
    virtual float SequenceCycleRate(int32_t sequence);
    virtual bool SequenceLoops(int32_t sequence);
    virtual bool IsSequenceFinished() const { return m_bSequenceFinished; }
    int32_t GetSequence() const { return m_nSequence; }
    virtual void SetSequence(int32_t sequence) { m_nSequence = sequence; }
    // Sets the sequence; a different one starts over.
    void ResetSequence(int32_t sequence);
    // Back to the start of the cycle with the finished flag cleared.
    void ResetSequenceInfo();
    void SetCycle(float cycle) { m_flCycle = cycle; }
    float GetCycle() const { return m_flCycle; }
    // Moves the cycle on by the seconds at the playback rate. Leaving 0..1
    // sets the finished flag and wraps a looping sequence back into the
    // range; any other is held at the end it left by.
    void AdvanceCycle(float seconds);
    // No animated class of the module latches its cycle.
    virtual float GetLatchedCycle() const { return -1.0f; }
    virtual void SetLatchedCycle(float) {}
    // Where the entity emits its muzzle flash; advances the flash parity.
    virtual void FlashMuzzles() { m_nMuzzleFlashParity = (m_nMuzzleFlashParity + 1) & 3; }
    // One event of the playing sequence. The model's own event handling
    // comes with the studio code; until then events reaching here do
    // nothing.
    virtual void FireAnimationEvent(const Vector& origin, const QAngle& angles, int32_t event,
                                    const char* options) {}

    // ---- Networked state ----
    int32_t m_nSkin = 0;
    int32_t m_nBody = 0;
    int32_t m_nSequence = 0;  // index in the model's sequences
    float m_flPlaybackRate = 1.0f;
    float m_flCycle = 0.0f;  // 0..1 through the sequence
    float m_flPoseParameter[kPoseParameters] = {};
    int32_t m_nNewSequenceParity = 0;
    int32_t m_nResetEventsParity = 0;
    int32_t m_nMuzzleFlashParity = 0;  // 2 bits
    bool m_bClientSideAnimation = false;
    // Set when the cycle leaves 0..1; a new sequence clears it.
    bool m_bSequenceFinished = false;

protected:
    const ModelSequenceTable* SequenceTableOf(const model_t* model) const;

    bool m_bSequenceLoops = false;
};
