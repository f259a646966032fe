// Screen fades and shakes, with their save block "ViewEffects".
#pragma once
#include <cstdint>

#include "frame/datadesc.h"
#include "frame/saverestore.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class CSave;
class CRestore;

// A fade request in the units of the "Fade" user message.
struct ScreenFade {
    uint16_t duration;  // seconds x 512
    uint16_t holdTime;  // seconds x 512
    int16_t flags;      // FFADE_ bits
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

// Fade flags.
constexpr int32_t FFADE_IN = 0x1;        // the alpha falls to 0 after the hold
constexpr int32_t FFADE_OUT = 0x2;       // the alpha rises to the target, then holds
constexpr int32_t FFADE_MODULATE = 0x4;  // multiplies the screen instead of blending over it
constexpr int32_t FFADE_STAYOUT = 0x8;   // held until ClearHeldFades
constexpr int32_t FFADE_PURGE = 0x10;    // every fade before it goes

// Shake commands of the "Shake" user message.
enum ShakeCommand_t : int32_t {
    SHAKE_START = 0,
    SHAKE_STOP = 1,              // every shake goes
    SHAKE_AMPLITUDE = 2,         // the longest shake takes the amplitude
    SHAKE_FREQUENCY = 3,         // the longest shake takes the frequency
    SHAKE_START_RUMBLEONLY = 4,  // drives the controller's rumble, not the view
};

// A shake request in the units of the "Shake" user message.
struct ScreenShake {
    int32_t command;  // ShakeCommand_t; other values are ignored
    float amplitude;  // units of view offset
    float frequency;  // new offsets per second
    float duration;   // seconds
};

// One running fade; also the saved "screenfade_t".
struct screenfade_t {
    float Speed = 0.0f;  // alpha per second; 0 for none
    float End = 0.0f;    // time the ramp ends
    float Reset = 0.0f;  // time the fade may go
    uint8_t r = 0, g = 0, b = 0, alpha = 0;
    int32_t Flags = 0;  // FFADE_ bits

    static datadesc_t* DataDescription();
};

// One running shake; the saved "screenshake_t" covers all but the command.
struct screenshake_t {
    float endtime = 0.0f;    // time it ends
    float duration = 0.0f;   // seconds
    float amplitude = 0.0f;  // decays each frame
    float frequency = 0.0f;
    float nextShake = 0.0f;  // time new offsets are drawn
    Vector offset;
    float angle = 0.0f;             // roll, degrees
    int32_t command = SHAKE_START;  // not saved

    static datadesc_t* DataDescription();
};

// At most this many shakes run at once; a start beyond it is ignored.
constexpr int32_t kMaxShakes = 32;
// Version of the "ViewEffects" block; another version restores nothing.
constexpr int16_t kViewEffectsBlockVersion = 2;

class IViewEffects {
public:
    // Hooks "Shake" and "Fade".
    virtual void Init() = 0;
    virtual void LevelInit() = 0;
    // The combined fade of the frame, for the view of that context.
    virtual void GetFadeParams(int32_t context, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* alpha,
                               bool* modulate) = 0;
    virtual void Shake(const ScreenShake& shake) = 0;
    virtual void Fade(const ScreenFade& fade) = 0;
    virtual void ClearHeldFades() = 0;
    virtual void ClearFadeList() = 0;
    // This frame's shake: once per computed view, before ApplyShakeToView.
    virtual void ComputeShake() = 0;
    // Moves a view by the computed shake; the player's view takes it whole
    // (scale 1), view models a tenth.
    virtual void ApplyShakeToView(Vector& origin, QAngle& angles, float scale) = 0;
    virtual void Save(CSave* save) = 0;
    virtual void Restore(CRestore* restore, bool createPlayers) = 0;
    virtual void ComputeFadeColour() = 0;

protected:
    ~IViewEffects() = default;
};

class CViewEffects : public IViewEffects {
public:
    ~CViewEffects();

    void Init() override;
    void LevelInit() override;
    void GetFadeParams(int32_t context, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* alpha,
                       bool* modulate) override;
    void Shake(const ScreenShake& shake) override;
    void Fade(const ScreenFade& fade) override;
    void ClearHeldFades() override;
    void ClearFadeList() override;
    void ComputeShake() override;
    void ApplyShakeToView(Vector& origin, QAngle& angles, float scale) override;
    void Save(CSave* save) override;
    void Restore(CRestore* restore, bool createPlayers) override;
    void ComputeFadeColour() override;

    void ClearShakeList();

    // What tests and the fuzzer read.
    int32_t FadeCount() const { return m_FadeList.Count(); }
    int32_t ShakeCount() const { return m_ShakeList.Count(); }
    const screenfade_t& FadeAt(int32_t i) const { return *m_FadeList[i]; }
    const screenshake_t& ShakeAt(int32_t i) const { return *m_ShakeList[i]; }
    const Vector& AppliedShakeOffset() const { return m_vecShakeAppliedOffset; }
    float AppliedShakeAngle() const { return m_flShakeAppliedAngle; }

private:
    // The shake with the longest duration (the first on ties); null for none.
    screenshake_t* FindLongestShake();

    CUtlVector<screenfade_t*> m_FadeList;
    CUtlVector<screenshake_t*> m_ShakeList;
    Vector m_vecShakeAppliedOffset;
    float m_flShakeAppliedAngle = 0.0f;
    int32_t m_FadeColorRGBA[4] = {};  // averaged r, g, b and the largest alpha
    bool m_bModulate = false;
};

extern IViewEffects* vieweffects;

// The view effects' block handler, "ViewEffects".
ISaveRestoreBlockHandler* GetViewEffectsRestoreBlock();
