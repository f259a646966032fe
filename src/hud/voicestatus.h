// Voice status: who is talking, who is muted.
#pragma once
#include <cstdint>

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

private:
    IVoiceStatusHelper* m_pHelper = nullptr;
    uint32_t m_ParentPanel = 0;
};

void VoiceStatus_Create();
// The voice status, made on first use.
CVoiceStatus* Get_VoiceStatus();
void VoiceStatus_Delete();
