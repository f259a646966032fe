// Voice status: who is talking, who is muted.
#pragma once
#include <cstdint>

class IMaterial;

// What the voice status asks of the client.
class IVoiceStatusHelper {
public:
    virtual ~IVoiceStatusHelper() = default;
    virtual void GetPlayerColor(int32_t entityIndex, int32_t* red, int32_t* green, int32_t* blue) = 0;
    virtual void OnStateChanged() = 0;
    virtual bool ShowsSpeakerLabels() = 0;
};

class CVoiceStatus {
public:
    virtual ~CVoiceStatus() = default;
    // Keeps the helper and the parent panel; 1.
    virtual int32_t Init(IVoiceStatusHelper* helper, uint32_t parentPanel);
    virtual void InitForVideoMode() {}

    void Frame(double frameTime);
    void UpdateSpeakerStatus(int32_t entityIndex, bool talking);
    // Whether the player in that entity slot is talking now; false outside
    // the player slots.
    bool IsPlayerSpeaking(int32_t entityIndex) const;
    // The material of the icon drawn over talking players; null until the
    // voice code loads it.
    IMaterial* GetHeadLabelMaterial() const { return m_pHeadLabelMaterial; }

private:
    IVoiceStatusHelper* m_pHelper = nullptr;
    uint32_t m_ParentPanel = 0;
    // One bit per entity slot 0..255.
    uint32_t m_TalkingBits[8] = {};
    IMaterial* m_pHeadLabelMaterial = nullptr;  // borrowed
};

void VoiceStatus_Create();
// The voice status, made on first use.
CVoiceStatus* Get_VoiceStatus();
void VoiceStatus_Delete();
