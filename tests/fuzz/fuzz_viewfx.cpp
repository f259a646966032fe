// Screen fades and shakes from outside data. The first byte chooses:
//  even: a script of "Shake" and "Fade" message bodies, clock steps, shake
//        computations, held-fade clears and "shake_stop", through the
//        module's message readers and view effects;
//  odd:  the rest as a "ViewEffects" save block (the second byte's low bit
//        marks a level transition, the third chooses whether the version
//        header is supplied as 2 or read from the bytes), over an exactly
//        sized buffer whose token table holds the record's field names.
// Afterwards at most 32 shakes run, none of them NaN, every fade's alpha
// stays within its target and no read leaves the buffer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/engineinterfaces.h"
#include "frame/saverestore.h"
#include "frame/usermessages.h"
#include "host/fakeengine.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "render/vieweffects.h"
#include "tests/fuzz/fuzzreset.h"

extern ConCommand shake_stop;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void Quiet(SpewType, int, const char*) {}

CViewEffects& Effects() { return *static_cast<CViewEffects*>(vieweffects); }

host::FakeEngine& Engine() {
    static host::FakeEngine* s_Engine = [] {
        auto* engine = new host::FakeEngine;
        g_pGlobals = &engine->globals;
        g_pEngineClient = &engine->engineClient;
        g_pEngineRandom = &engine->random;
        CUserMessages* messages = Get_UserMessages();
        if (messages->HookCount(messages->Lookup("Shake")) == 0) vieweffects->Init();
        return engine;
    }();
    return *s_Engine;
}

// What a shake was started with stays finite; what it computes from that
// may run to infinity (a vanishing frequency never jitters again) but is
// never NaN.
bool Finite(const screenshake_t& s) {
    return std::isfinite(s.endtime) && std::isfinite(s.duration) && std::isfinite(s.frequency) &&
           !std::isnan(s.nextShake) && !std::isnan(s.amplitude) && !std::isnan(s.angle) &&
           !std::isnan(s.offset.x) && !std::isnan(s.offset.y) && !std::isnan(s.offset.z);
}

void CheckLists() {
    Check(Effects().ShakeCount() <= kMaxShakes);
    for (int32_t i = 0; i < Effects().ShakeCount(); ++i) Check(Finite(Effects().ShakeAt(i)));
    uint8_t r, g, b, a;
    bool modulate;
    int32_t largest = 0;
    for (int32_t i = 0; i < Effects().FadeCount(); ++i)
        largest = std::max<int32_t>(largest, Effects().FadeAt(i).alpha);
    vieweffects->GetFadeParams(0, &r, &g, &b, &a, &modulate);
    Check(a <= largest);
}

void RunScript(const uint8_t* data, size_t size) {
    CUserMessages* messages = Get_UserMessages();
    const int32_t shakeType = messages->Lookup("Shake");
    const int32_t fadeType = messages->Lookup("Fade");
    size_t at = 0;
    while (at < size) {
        const uint8_t op = data[at++];
        const size_t left = size - at;
        switch (op % 6) {
            case 0: {  // a "Shake" body, cut short when the input ends
                const size_t n = left < 13 ? left : 13;
                CBitStreamReader reader(data + at, static_cast<int32_t>(n));
                messages->DispatchUserMessage(shakeType, reader);
                at += n;
                break;
            }
            case 1: {
                const size_t n = left < 10 ? left : 10;
                CBitStreamReader reader(data + at, static_cast<int32_t>(n));
                messages->DispatchUserMessage(fadeType, reader);
                at += n;
                break;
            }
            case 2: {  // the clock moves by 0..4 s
                const float step = left ? static_cast<float>(data[at++]) / 64.0f : 0.0f;
                Engine().globals.frametime = step;
                Engine().globals.curtime += step;
                break;
            }
            case 3: {
                vieweffects->ComputeShake();
                Vector origin;
                QAngle angles;
                vieweffects->ApplyShakeToView(origin, angles, 1.0f);
                break;
            }
            case 4:
                vieweffects->ClearHeldFades();
                break;
            default:
                shake_stop.Invoke();
                break;
        }
        CheckLists();
    }
}

// Field and record names the block's descriptions use, so that the bytes
// can name them by token.
const char* const kNames[] = {
    "screenfade_t",  "Speed",   "End",      "Reset",     "r",         "g",         "b",      "alpha", "Flags",
    "screenshake_t", "endtime", "duration", "amplitude", "frequency", "nextShake", "offset", "angle"};

void RestoreBlock(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const bool transition = data[0] & 1;
    const bool supplyVersion = data[1] & 1;
    data += 2;
    size -= 2;
    std::vector<uint8_t> block;
    if (supplyVersion) block = {2, 0};
    block.insert(block.end(), data, data + size);

    std::unique_ptr<char[]> bytes(new char[block.empty() ? 1 : block.size()]);
    if (!block.empty()) std::memcpy(bytes.get(), block.data(), block.size());
    std::vector<const char*> tokens(kSaveTokenCount, nullptr);
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) tokens[i + 1] = kNames[i];
    CSaveRestoreBuffer buffer;
    buffer.m_pBaseData = buffer.m_pCurrentData = bytes.get();
    buffer.m_nCapacity = static_cast<int32_t>(block.size());
    buffer.m_nTokenCount = kSaveTokenCount;
    buffer.m_pTokens = tokens.data();
    buffer.m_GameInfo.baseTime = 5.0f;
    buffer.m_GameInfo.fLevelTransition = transition ? 1 : 0;

    // Something running before: a transition must keep it.
    vieweffects->Shake(ScreenShake{SHAKE_START, 1.0f, 2.0f, 3.0f});
    ISaveRestoreBlockHandler* handler = GetViewEffectsRestoreBlock();
    CRestore restore(&buffer);
    handler->ReadRestoreHeaders(&restore);
    handler->Restore(&restore, false);
    Check(restore.GetReadPos() >= 0 && restore.GetReadPos() <= buffer.m_nCapacity);
    if (transition) Check(Effects().ShakeCount() >= 1);
    for (int32_t i = 0; i < Effects().ShakeCount(); ++i) Check(Effects().ShakeAt(i).command == SHAKE_START);
    CheckLists();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    if (size == 0 || size > 0x10000) return 0;
    host::FakeEngine& engine = Engine();
    engine.globals.curtime = 10.0f;
    engine.globals.frametime = 0.015f;
    vieweffects->LevelInit();
    if (data[0] & 1)
        RestoreBlock(data + 1, size - 1);
    else
        RunScript(data + 1, size - 1);
    vieweffects->LevelInit();
    fuzzworld::Forget(engine);
    return 0;
}
