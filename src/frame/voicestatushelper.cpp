/*
 * Answers the voice status from one stateless object: the same mid grey for whichever player is
 * asked about, speaker labels on, state changes ignored.
 */
#include "frame/voicestatushelper.h"

#include "hud/voicestatus.h"

namespace {

class CQXVoiceStatusHelper : public IVoiceStatusHelper {
public:
    void GetPlayerColor(int32_t, int32_t* red, int32_t* green, int32_t* blue) override {
        *red = 128;
        *green = 128;
        *blue = 128;
    }
    void OnStateChanged() override {}
    bool ShowsSpeakerLabels() override { return true; }
};

CQXVoiceStatusHelper g_VoiceStatusHelper;

}  // namespace

IVoiceStatusHelper* ClientVoiceStatusHelper() { return &g_VoiceStatusHelper; }
