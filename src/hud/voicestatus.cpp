// The talking bits are kept; the ban list, speaker icons and message hooks come with the
// voice code; the object already lives from start-up to shutdown.
#include "hud/voicestatus.h"

namespace {
CVoiceStatus* g_pVoiceStatus = nullptr;
}

int32_t CVoiceStatus::Init(IVoiceStatusHelper* helper, uint32_t parentPanel) {
    m_pHelper = helper;
    m_ParentPanel = parentPanel;
    return 1;
}

void CVoiceStatus::Frame(double) {}
void CVoiceStatus::UpdateSpeakerStatus(int32_t entityIndex, bool talking) {
    if (entityIndex < 0 || entityIndex >= 256) return;
    const uint32_t bit = 1u << (entityIndex & 31);
    if (talking)
        m_TalkingBits[entityIndex >> 5] |= bit;
    else
        m_TalkingBits[entityIndex >> 5] &= ~bit;
}

bool CVoiceStatus::IsPlayerSpeaking(int32_t entityIndex) const {
    if (entityIndex < 0 || entityIndex >= 256) return false;
    return (m_TalkingBits[entityIndex >> 5] >> (entityIndex & 31)) & 1u;
}

void VoiceStatus_Create() {
    if (!g_pVoiceStatus) g_pVoiceStatus = new CVoiceStatus;
}

CVoiceStatus* Get_VoiceStatus() {
    VoiceStatus_Create();
    return g_pVoiceStatus;
}

void VoiceStatus_Delete() {
    delete g_pVoiceStatus;
    g_pVoiceStatus = nullptr;
}
