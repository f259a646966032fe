// The ambient sound environment of the level.
#pragma once
#include "entities/playerenvparams.h"
#include "frame/gamesystem.h"

class C_SoundscapeSystem : public CBaseGameSystemPerFrame {
public:
    const char* Name() override { return "C_SoundScapeSystem"; }
    // The local player's sound environment after each of its updates. The
    // soundscape code that plays from it comes later; until then the last
    // parameters are kept.
    void ApplyAudioParams(const audioparams_t& params) {
        m_AudioParams = params;
        ++m_nApplyCalls;
    }
    const audioparams_t& GetAudioParams() const { return m_AudioParams; }
    int32_t ApplyCalls() const { return m_nApplyCalls; }

private:
    audioparams_t m_AudioParams;
    int32_t m_nApplyCalls = 0;
};

C_SoundscapeSystem* Get_SoundscapeSystem();
