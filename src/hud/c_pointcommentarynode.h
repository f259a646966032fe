// A map's commentary node: when the server marks it active, the client plays
// the node's track from the node's speaker, shows its caption (locking other
// captions out while it plays) and starts the commentary display; switched
// off, the track stops. Traces never hit it.
#pragma once
#include <cstdint>

#include "animation/c_baseanimating.h"
#include "entities/ehandle.h"

class CSoundPatch;

DECLARE_NET_RECV_TABLE(DT_PointCommentaryNode)

class C_PointCommentaryNode : public C_BaseAnimating {
public:
    static constexpr int32_t kFileBytes = 260;
    static constexpr int32_t kSpeakersBytes = 256;
    // How the track is played.
    static constexpr int32_t kChannel = 6;
    static constexpr int32_t kSoundLevel = 140;
    static constexpr int32_t kSoundFlags = 128;

    C_PointCommentaryNode() = default;
    ~C_PointCommentaryNode() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "C_PointCommentaryNode"; }
    const char* GetTypeLabel() const override { return "C_PointCommentaryNode"; }
    // "m_bWasActive" and the sound patch.
    datadesc_t* GetSaveFieldList() override;

    void OnBeforeDataChange(int32_t updateType) override { OnPreDataChanged(updateType); }
    void OnPreDataChanged(int32_t updateType);
    void OnDataChanged(int32_t updateType) override;
    // After a restore an active node starts its commentary again at the
    // next update.
    void OnGameRestored() override { OnRestore(); }
    void OnRestore();
    void CleanUpOnRemoval() override;
    bool TraceAgainstShape(const RaySweep&, uint32_t, TraceResult&) override { return false; }

    CSoundPatch* GetSoundPatch() const { return m_sndCommentary; }
    bool WasActive() const { return m_bWasActive != 0; }
    bool RestartPending() const { return m_bRestartAfterRestore; }

    // ---- Received fields ----
    uint8_t m_bActive = 0;  // a byte: the wire may carry any value
    float m_flStartTime = 0.0f;  // current-time seconds
    char m_iszCommentaryFile[kFileBytes] = {};
    char m_iszCommentaryFileNoHDR[kFileBytes] = {};
    char m_iszSpeakers[kSpeakersBytes] = {};
    int32_t m_iNodeNumber = 0;
    int32_t m_iNodeNumberMax = 0;
    EHandle m_hViewPosition;

private:
    void StartCommentary();
    void StopSound();

    uint8_t m_bWasActive = 0;  // saved as a boolean byte
    CSoundPatch* m_sndCommentary = nullptr;  // the controller's; destroyed through it
    bool m_bRestartAfterRestore = false;
};
