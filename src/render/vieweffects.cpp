/*
 * Keeps the lists of running screen fades and shakes and boils them down to one colour and one
 * view movement. Once Init has hooked the two user messages, each message is read into a request,
 * and a start request becomes a heap record that its list owns. ComputeShake and ComputeFadeColour
 * delete what has run out and store the combined result. ApplyShakeToView only uses the stored
 * shake, so ComputeShake has to run before it, while GetFadeParams computes the fade itself. A
 * block handler writes both lists to saved games and reads them back.
 */
#include "render/vieweffects.h"

#include <cmath>
#include <cstddef>

#include "engine/engineclient.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/rumble.h"
#include "frame/usermessages.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "trellis/trellis.h"

ConVar shake_show("shake_show", "0", 0, "Displays a list of the active screen shakes.");

namespace {

// The reads follow the layout of the message, a byte and then three floats, and can't be
// reordered.
void ShakeMessage(CBitStreamReader& message) {
    ScreenShake shake;
    shake.command = static_cast<int32_t>(message.ReadByte());
    shake.amplitude = message.ReadFloat();
    shake.frequency = message.ReadFloat();
    shake.duration = message.ReadFloat();
    // Tested once after the last read, so a message cut short is dropped whole instead of starting
    // a shake from partial values.
    if (!message.overflowed) vieweffects->Shake(shake);
}

// Reads three 16-bit values and then the four colour bytes, in message order. As with shakes, a
// short message is dropped whole.
void FadeMessage(CBitStreamReader& message) {
    ScreenFade fade;
    fade.duration = static_cast<uint16_t>(message.ReadUnsignedShort());
    fade.holdTime = static_cast<uint16_t>(message.ReadUnsignedShort());
    fade.flags = static_cast<int16_t>(message.ReadSignedShort());
    fade.r = static_cast<uint8_t>(message.ReadByte());
    fade.g = static_cast<uint8_t>(message.ReadByte());
    fade.b = static_cast<uint8_t>(message.ReadByte());
    fade.a = static_cast<uint8_t>(message.ReadByte());
    if (!message.overflowed) vieweffects->Fade(fade);
}

// The single instance behind vieweffects. ShakeStop uses it directly because ClearShakeList is not
// part of IViewEffects.
CViewEffects g_ViewEffects;

// The smallest a saved record can be: its field block's count record (a
// header and an int). A count that claims more records than the bytes left
// could hold is a damaged file.
constexpr int32_t kMinSavedRecordBytes = kSaveRecordHeaderBytes + 4;

// Ties the two lists to the save system. The version is written with the headers, apart from the
// lists, so it is known before Restore has to decide whether to read them.
class CViewEffectsSaveRestoreBlockHandler final : public CDefSaveRestoreBlockHandler {
public:
    const char* GetBlockName() override { return "ViewEffects"; }
    void WriteSaveHeaders(CSave* save) override {
        int16_t version = kViewEffectsBlockVersion;
        save->PutShorts(&version, 1);
    }
    void ReadRestoreHeaders(CRestore* restore) override {
        // Assigned on each header read, whether it matches or not, so a refused load does not
        // affect the next one.
        m_bDoLoad = restore->TakeShorts() == kViewEffectsBlockVersion;
    }
    void Save(CSave* save) override { vieweffects->Save(save); }
    void Restore(CRestore* restore, bool createPlayers) override {
        // With another version the running effects are not even cleared, as that happens inside
        // CViewEffects::Restore.
        if (m_bDoLoad) vieweffects->Restore(restore, createPlayers);
    }

private:
    bool m_bDoLoad = false;
};

CViewEffectsSaveRestoreBlockHandler g_ViewEffectsSaveRestoreBlockHandler;

void ShakeStop() { g_ViewEffects.ClearShakeList(); }

}  // namespace

ConCommand shake_stop("shake_stop", &ShakeStop, "Stops all active screen shakes.\n", 0x4000);

IViewEffects* vieweffects = &g_ViewEffects;

ISaveRestoreBlockHandler* GetViewEffectsRestoreBlock() { return &g_ViewEffectsSaveRestoreBlockHandler; }

// The table is built on the first call and shared by later ones. End and Reset are points on the
// clock and use FIELD_TIME, while Speed is an amount and stays a plain float.
datadesc_t* screenfade_t::DataDescription() {
    static fielddesc_t s_fields[] = {
        {},
        DataDesc_Field(FIELD_FLOAT, "Speed", offsetof(screenfade_t, Speed), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_TIME, "End", offsetof(screenfade_t, End), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_TIME, "Reset", offsetof(screenfade_t, Reset), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_CHARACTER, "r", offsetof(screenfade_t, r), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_CHARACTER, "g", offsetof(screenfade_t, g), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_CHARACTER, "b", offsetof(screenfade_t, b), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_CHARACTER, "alpha", offsetof(screenfade_t, alpha), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "Flags", offsetof(screenfade_t, Flags), 1, FIELDDESC_SAVE),
    };
    static datadesc_t s_desc = DataDesc_Make(s_fields, "screenfade_t");
    return &s_desc;
}

// Built once, like the fade's table. duration is a length and so a plain float; endtime and
// nextShake are clock times.
datadesc_t* screenshake_t::DataDescription() {
    static fielddesc_t s_fields[] = {
        {},
        DataDesc_Field(FIELD_TIME, "endtime", offsetof(screenshake_t, endtime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "duration", offsetof(screenshake_t, duration), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "amplitude", offsetof(screenshake_t, amplitude), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "frequency", offsetof(screenshake_t, frequency), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_TIME, "nextShake", offsetof(screenshake_t, nextShake), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "offset", offsetof(screenshake_t, offset), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "angle", offsetof(screenshake_t, angle), 1, FIELDDESC_SAVE),
    };
    static datadesc_t s_desc = DataDesc_Make(s_fields, "screenshake_t");
    return &s_desc;
}

// ---- Lifecycle -----------------------------------------------------------------

CViewEffects::~CViewEffects() {
    // The lists hold raw pointers, so the records have to be deleted along with the arrays.
    ClearShakeList();
    ClearFadeList();
}

void CViewEffects::Init() {
    Get_UserMessages()->HookMessage("Shake", &ShakeMessage);
    Get_UserMessages()->HookMessage("Fade", &FadeMessage);
}

void CViewEffects::LevelInit() {
    // Only the lists are emptied. The last computed offset and angle stay until the next
    // ComputeShake sets them to zero.
    ClearShakeList();
    ClearFadeList();
}

// ---- Shakes --------------------------------------------------------------------

void CViewEffects::ClearShakeList() { m_ShakeList.DeleteAllAndFree(); }

screenshake_t* CViewEffects::FindLongestShake() {
    screenshake_t* longest = nullptr;
    // Compares the full duration given at the start, not the time left: a 10-second shake with one
    // second to go still beats a fresh 5-second one.
    for (screenshake_t* shake : m_ShakeList)
        if (!longest || shake->duration > longest->duration) longest = shake;
    return longest;
}

void CViewEffects::Shake(const ScreenShake& data) {
    switch (data.command) {
        case SHAKE_START:
        // Both kinds start alike. They differ only in the stored command, which ComputeShake tests
        // before it moves the view.
        case SHAKE_START_RUMBLEONLY: {
            // The values come from the server: a non-finite one would never
            // expire and would turn the view origin into NaN.
            if (!std::isfinite(data.amplitude) || !std::isfinite(data.frequency) ||
                !std::isfinite(data.duration))
                return;
            // The limit bounds the work of each ComputeShake, however many messages arrive.
            if (m_ShakeList.Count() >= kMaxShakes) return;
            // Zero and negative values are let through to here; ComputeShake tests for them.
            auto* shake = new screenshake_t;
            shake->amplitude = data.amplitude;
            shake->frequency = data.frequency;
            shake->duration = data.duration;
            // Once the clock is above 0 this time has passed, so the first ComputeShake draws
            // offsets at once.
            shake->nextShake = 0.0f;
            shake->endtime = engineglobals::Now() + data.duration;
            shake->command = data.command;
            m_ShakeList.Append(shake);
            break;
        }
        case SHAKE_STOP:
            // Rumble-only shakes share the list, so they stop as well.
            ClearShakeList();
            break;
        case SHAKE_AMPLITUDE:
            if (!std::isfinite(data.amplitude)) return;
            // Without a running shake the request is lost. An amplitude of 0 or less makes the
            // next ComputeShake drop the shake.
            if (screenshake_t* shake = FindLongestShake()) shake->amplitude = data.amplitude;
            break;
        case SHAKE_FREQUENCY:
            if (!std::isfinite(data.frequency)) return;
            if (screenshake_t* shake = FindLongestShake()) shake->frequency = data.frequency;
            break;
        default:
            break;
    }
}

// Adds the running shakes up into one offset and one roll angle. Each call also decays the
// amplitudes by one frame's worth, so a second call in the same frame would weaken the shakes
// twice.
void CViewEffects::ComputeShake() {
    m_vecShakeAppliedOffset = Vector(0.0f, 0.0f, 0.0f);
    m_flShakeAppliedAngle = 0.0f;
    float rumble = 0.0f;
    const float now = engineglobals::Now();

    // Runs from the end, so that a removal at i only disturbs entries already visited.
    for (int32_t i = m_ShakeList.Count() - 1; i >= 0; --i) {
        screenshake_t* shake = m_ShakeList[i];
        // A shake whose end time is exactly 0 is passed over: it adds nothing and stays in the
        // list.
        if (shake->endtime == 0.0f) continue;

        // Written so that a NaN, which no comparison holds for, goes too.
        if (now > shake->endtime || !(shake->duration > 0.0f) || !(shake->amplitude > 0.0f) ||
            !(shake->frequency > 0.0f)) {
            delete shake;
            m_ShakeList.SwapRemoveAt(i);
            continue;
        }

        if (shake_show.GetInt() && g_pEngineClient) {
            // The label counts from 1, while the print info gets i + 2. The values shown are those
            // before this frame's decay.
            NotifyPrintInfo info{i + 2, 2.0f, {1.0f, 0.8f, 0.1f}, true};
            g_pEngineClient->Con_NXPrintf(
                &info, "%02d: dur(%8.2f) amp(%8.2f) freq(%8.2f)", i + 1, static_cast<double>(shake->duration),
                static_cast<double>(shake->amplitude), static_cast<double>(shake->frequency));
        }

        // Random offsets are held between draws, which come at most frequency times a second: at
        // 40 the next is due 0.025 seconds later. The test above has ruled out a division by 0.
        if (now > shake->nextShake) {
            shake->nextShake = now + 1.0f / shake->frequency;
            shake->offset.x = EngineRandomFloat(-shake->amplitude, shake->amplitude);
            shake->offset.y = EngineRandomFloat(-shake->amplitude, shake->amplitude);
            shake->offset.z = EngineRandomFloat(-shake->amplitude, shake->amplitude);
            // The roll gets a quarter of the range: an amplitude of 16 gives offsets within 16
            // units and a roll within 4 degrees.
            shake->angle = EngineRandomFloat(-shake->amplitude * 0.25f, shake->amplitude * 0.25f);
        }

        // The fraction of time left falls from 1 to 0. Its square weakens the shake, and dividing
        // the frequency by it speeds the sine up toward the end. Halfway through a shake of
        // frequency 40 the fraction is 0.5, the rate 80 and the strength at most 0.25. At the very
        // end the rate is set to 0 to avoid dividing by 0.
        const float fraction = (shake->endtime - now) / shake->duration;
        const float rate = fraction != 0.0f ? shake->frequency / fraction : 0.0f;
        float f = fraction * fraction * std::sin(now * rate);
        // Extreme but finite server values can still overflow the rate; such
        // a shake moves nothing rather than making the view NaN.
        if (!std::isfinite(f)) f = 0.0f;

        // Both kinds of shake feed the rumble. The terms carry a sign, so shakes can partly cancel
        // each other.
        rumble += f * shake->angle;
        if (shake->command != SHAKE_START_RUMBLEONLY) {
            m_vecShakeAppliedOffset = m_vecShakeAppliedOffset + shake->offset * f;
            m_flShakeAppliedAngle += f * shake->angle;
        }

        // Lower frequencies fade faster: the decay is spread over the
        // number of jitters the shake has.
        // A product that underflows to 0 means no jitters are left: the
        // shake dies rather than dividing 0 by 0 into a NaN amplitude.
        const float jitters = shake->frequency * shake->duration;
        float decay = jitters > 0.0f ? engineglobals::FrameTime() / jitters : 1.0f;
        if (!std::isfinite(decay)) decay = 1.0f;
        // With frequency 40, duration 2 and a frame of 0.016 seconds there are 80 jitters, so the
        // decay is 0.0002 of the amplitude. A decay of 1 leaves 0, and the next call removes the
        // shake.
        shake->amplitude -= shake->amplitude * decay;
    }

    // An empty list holds no storage: nothing stays allocated between the
    // shakes of a level.
    if (m_ShakeList.Count() == 0) m_ShakeList.ClearAndFree();
    // Sent on each call, even as 0, so that the rumble is told when the last shake has gone.
    RumbleEffects_SetScreenShake(rumble);
}

void CViewEffects::ApplyShakeToView(Vector& origin, QAngle& angles, float scale) {
    // The stored shake is left as it is, so one ComputeShake can serve several views at different
    // scales.
    origin = origin + m_vecShakeAppliedOffset * scale;
    angles.z += m_flShakeAppliedAngle * scale;
}

// ---- Fades ---------------------------------------------------------------------

void CViewEffects::ClearFadeList() { m_FadeList.DeleteAllAndFree(); }

void CViewEffects::ClearHeldFades() {
    // Counting down keeps the indices still to visit valid after a removal. Short of clearing the
    // whole list, this is how a held fade ends, since ComputeFadeColour keeps moving its Reset
    // ahead.
    for (int32_t i = m_FadeList.Count() - 1; i >= 0; --i) {
        if (m_FadeList[i]->Flags & FFADE_STAYOUT) {
            delete m_FadeList[i];
            m_FadeList.RemoveAt(i);
        }
    }
}

void CViewEffects::Fade(const ScreenFade& data) {
    auto* fade = new screenfade_t;
    // Here End and Reset are still lengths in seconds, so 1024 gives 2.0; the branches below turn
    // them into clock times.
    fade->End = static_cast<float>(data.duration) * (1.0f / 512.0f);
    fade->Reset = static_cast<float>(data.holdTime) * (1.0f / 512.0f);
    fade->r = data.r;
    fade->g = data.g;
    fade->b = data.b;
    fade->alpha = data.a;
    fade->Flags = data.flags;
    fade->Speed = 0.0f;

    // A duration of 0 leaves both as lengths and the speed at 0. Unless FFADE_STAYOUT holds it,
    // ComputeFadeColour drops such a fade once the clock is past those values.
    if (data.duration > 0) {
        const float now = engineglobals::Now();
        // Ramp first, then hold. At time 10, two seconds to alpha 200 with a one-second hold give
        // Speed -100, End 12 and Reset 13; at time 11 the ramp is -100, which added to 200 shows
        // 100.
        if (data.flags & FFADE_OUT) {
            if (fade->End != 0.0f) fade->Speed = -static_cast<float>(fade->alpha) / fade->End;
            fade->End += now;
            fade->Reset += fade->End;
        } else {
            // Hold first, then ramp. The same numbers give Speed 100, Reset 11 and End 13; at time
            // 12 the alpha is 100.
            if (fade->End != 0.0f) fade->Speed = static_cast<float>(fade->alpha) / fade->End;
            fade->Reset += now;
            fade->End += fade->Reset;
        }
    }

    // The purge comes before the append, or the new fade would delete itself.
    if (data.flags & FFADE_PURGE) ClearFadeList();
    m_FadeList.Append(fade);
}

void CViewEffects::ComputeFadeColour() {
    const float now = engineglobals::Now();
    for (int32_t i = m_FadeList.Count() - 1; i >= 0; --i) {
        screenfade_t* fade = m_FadeList[i];
        // Moved ahead on each call, so a held fade does not meet the removal test below.
        if (fade->Flags & FFADE_STAYOUT) fade->Reset = now + 0.1f;
        // Both times have to pass because their order differs: a fade-out ends with Reset, the
        // other kind with End.
        if (now > fade->Reset && now > fade->End) {
            delete fade;
            m_FadeList.RemoveAt(i);
        }
    }

    if (m_FadeList.Count() == 0) m_FadeList.ClearAndFree();

    int32_t sum[3] = {};
    int32_t alpha = 0;
    bool modulate = false;
    // Colours are averaged but the largest alpha wins, so overlapping fades don't add up to a
    // denser one. A single modulating fade makes the whole result modulate.
    for (const screenfade_t* fade : m_FadeList) {
        sum[0] += fade->r;
        sum[1] += fade->g;
        sum[2] += fade->b;
        int32_t a = fade->alpha;
        if (fade->Flags & (FFADE_IN | FFADE_OUT)) {
            // The ramp is truncated before the target is added: a fade-out
            // half-way through 255 shows 128, not 127. Saved or wildly
            // scripted speeds can be huge (or NaN), so the ramp is held to
            // a range the clamp below makes no difference to before the
            // conversion, which keeps it defined.
            constexpr float kRampLimit = 512.0f;  // beyond any byte alpha either way
            float ramp = (fade->End - now) * fade->Speed;
            // Written as a negated comparison so that a NaN also becomes the lower limit.
            if (!(ramp >= -kRampLimit)) ramp = -kRampLimit;
            if (ramp > kRampLimit) ramp = kRampLimit;
            a = static_cast<int32_t>(ramp);
            if (fade->Flags & FFADE_OUT) a += fade->alpha;
            if (a < 0) a = 0;
            // This clamp produces the hold. Outside its ramp time the formula overshoots, as in a
            // fade-in to 200 at speed 100 with 3 seconds to End, where 300 is cut to 200.
            if (a > fade->alpha) a = fade->alpha;
        }
        if (a > alpha) alpha = a;
        if (fade->Flags & FFADE_MODULATE) modulate = true;
    }

    const int32_t count = m_FadeList.Count();
    // Integer division: 255 and 0 average to 127. Without fades the colour and alpha are 0, and
    // nothing is divided.
    for (int32_t c = 0; c < 3; ++c) m_FadeColorRGBA[c] = count > 0 ? sum[c] / count : 0;
    m_FadeColorRGBA[3] = alpha;
    m_bModulate = modulate;
}

void CViewEffects::GetFadeParams(int32_t, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* alpha,
                                 bool* modulate) {
    // Computed anew on each call, whatever the context, so expired fades are deleted here too. The
    // byte casts below lose nothing, as averages of bytes and clamped alphas stay within 0..255.
    ComputeFadeColour();
    if (r) *r = static_cast<uint8_t>(m_FadeColorRGBA[0]);
    if (g) *g = static_cast<uint8_t>(m_FadeColorRGBA[1]);
    if (b) *b = static_cast<uint8_t>(m_FadeColorRGBA[2]);
    if (alpha) *alpha = static_cast<uint8_t>(m_FadeColorRGBA[3]);
    if (modulate) *modulate = m_bModulate;
}

// ---- Saved games ---------------------------------------------------------------

void CViewEffects::Save(CSave* save) {
    // Each list is written as its count and then its records, fades before shakes. Restore reads
    // in the same order.
    int32_t fades = m_FadeList.Count();
    save->WriteInt(&fades);
    for (screenfade_t* fade : m_FadeList) save->WriteAll(fade, screenfade_t::DataDescription());

    int32_t shakes = m_ShakeList.Count();
    save->WriteInt(&shakes);
    for (screenshake_t* shake : m_ShakeList) save->WriteAll(shake, screenshake_t::DataDescription());
}

void CViewEffects::Restore(CRestore* restore, bool) {
    // A level transition carries the running fades and shakes over as they are.
    if (const SaveGameInfo* info = restore->GetGameInfo(); info && info->fLevelTransition) return;

    // Cleared before the counts are checked, so a refused block leaves no effects rather than
    // those from before the load.
    ClearShakeList();
    ClearFadeList();

    const int32_t fades = restore->ReadInt();
    // Dividing the bytes left, instead of multiplying the count, keeps a huge count from
    // overflowing. A bad count also gives up the shakes, as there is no telling where they start.
    if (fades < 0 || fades > restore->BytesLeft() / kMinSavedRecordBytes) {
        Warning("ViewEffects: %d saved fades do not fit the block, none restored\n", fades);
        return;
    }
    for (int32_t i = 0; i < fades; ++i) {
        // Read into a local first, so that skipping a bad record still moves the reader on to the
        // next.
        screenfade_t read;
        restore->ReadAll(&read, screenfade_t::DataDescription());
        // A non-finite time would hold the fade for ever.
        if (!std::isfinite(read.Speed) || !std::isfinite(read.End) || !std::isfinite(read.Reset)) continue;
        m_FadeList.Append(new screenfade_t(read));
    }

    const int32_t shakes = restore->ReadInt();
    // Fades restored above stay even when the shakes are refused.
    if (shakes < 0 || shakes > restore->BytesLeft() / kMinSavedRecordBytes) {
        Warning("ViewEffects: %d saved shakes do not fit the block, none restored\n", shakes);
        return;
    }
    for (int32_t i = 0; i < shakes; ++i) {
        screenshake_t read;
        restore->ReadAll(&read, screenshake_t::DataDescription());
        // Only as many as could run; the rest are read past.
        if (m_ShakeList.Count() >= kMaxShakes) continue;
        // Restored shakes bypass Shake, so its finite tests are repeated here, together with the
        // fields a message doesn't carry.
        if (!std::isfinite(read.endtime) || !std::isfinite(read.duration) || !std::isfinite(read.amplitude) ||
            !std::isfinite(read.frequency) || !std::isfinite(read.nextShake) || !std::isfinite(read.angle) ||
            !std::isfinite(read.offset.x) || !std::isfinite(read.offset.y) || !std::isfinite(read.offset.z))
            continue;
        auto* shake = new screenshake_t(read);
        // The command is not saved: a restored shake moves the view.
        shake->command = SHAKE_START;
        m_ShakeList.Append(shake);
    }
}
