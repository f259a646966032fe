// The talking masks, ban list, speaker icons and message hooks come with the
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
void CVoiceStatus::UpdateSpeakerStatus(int32_t, bool) {}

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
