// Screen-effect messages from the fuzzer's bytes: a screen-effect entity
// with a random type and duration receives entity messages of random
// length and class, read through the bit reader with its overflow check,
// on hardware of a random support level. The two effects the messages name
// are registered here and record what reaches them: a start always comes
// with its "keys" block, the intro never acts on old hardware, and the
// stun is only ever switched off by a stop.
#include <cstring>

#include "effects/c_envscreenoverlay.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/keyvalues.h"
#include "plinth/dbg.h"
#include "render/screenspaceeffects.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

class WatchedEffect final : public IScreenSpaceEffect {
public:
    void Init() override {}
    void Shutdown() override {}
    void SetParameters(KeyValues* params) override {
        if (!params || std::strcmp(params->GetName(), "keys") != 0 || !params->FindKey("duration"))
            __builtin_trap();
        ++paramSets;
        lastFadeOut = params->GetInt("fadeout", -1);
    }
    void Render(int32_t, int32_t, int32_t, int32_t) override {}
    void Enable(bool on) override {
        on ? ++enables : ++disables;
        enabled = on;
    }
    bool IsEnabled() override { return enabled; }
    void Reset() { *this = WatchedEffect(); }

    int paramSets = 0, enables = 0, disables = 0, lastFadeOut = -1;
    bool enabled = false;
};

WatchedEffect g_Stun;
WatchedEffect g_Intro;
CScreenSpaceEffectRegistration g_StunRegistration("episodic_stun", &g_Stun);
CScreenSpaceEffectRegistration g_IntroRegistration("episodic_intro", &g_Intro);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    static host::FakeEngineClient s_EngineClient;
    static const int32_t s_ClassID = net.FindClass("CEnvScreenEffect")->m_ClassID;
    g_pEngineClient = &s_EngineClient;

    qmtest::BufferSource src(data, size);
    s_EngineClient.dxLevel = 60 + src.Byte() % 40;
    const bool introAllowed = s_EngineClient.dxLevel >= 80;
    const int32_t type = static_cast<int32_t>(src.Byte() % 4) - 1;
    float duration = 0.0f;
    const uint32_t bits = src.U32();
    std::memcpy(&duration, &bits, sizeof duration);
    if (!net.CreateEntity(
            "CEnvScreenEffect", 1, 1,
            {host::ServerProp::Int("m_nType", type), host::ServerProp::Float("m_flDuration", duration)}))
        __builtin_trap();
    DataChangedQueue_Deliver();

    g_Stun.Reset();
    g_Intro.Reset();
    for (int m = 0; m < 16 && !src.Exhausted(); ++m) {
        const int32_t length = src.Byte() % 6;
        uint8_t payload[8] = {};
        for (int32_t i = 0; i < length; ++i) payload[i] = src.Byte();
        // Mostly this class's messages; now and then another class's.
        const uint8_t pick = src.Byte();
        const int32_t classID = (pick & 7) ? s_ClassID : static_cast<int32_t>(pick >> 3);
        const WatchedEffect stun = g_Stun, intro = g_Intro;
        net.SendEntityMessage(1, classID, payload, length);
        const bool ours = classID == s_ClassID && length > 0 && payload[0] <= 1;
        if (!ours && (g_Stun.paramSets != stun.paramSets || g_Intro.paramSets != intro.paramSets ||
                      g_Stun.enables != stun.enables || g_Intro.enables != intro.enables ||
                      g_Stun.disables != stun.disables || g_Intro.disables != intro.disables))
            __builtin_trap();
        if (type != C_EnvScreenEffect::kTypeIntro || !introAllowed)
            if (g_Intro.paramSets || g_Intro.enables || g_Intro.disables) __builtin_trap();
        if (type != C_EnvScreenEffect::kTypeStun && (g_Stun.paramSets || g_Stun.enables || g_Stun.disables))
            __builtin_trap();
        // The intro is never switched off by a message; it fades itself.
        if (g_Intro.disables != 0) __builtin_trap();
        if (g_Stun.enables != g_Stun.paramSets) __builtin_trap();
    }

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    g_pEngineClient = nullptr;
    fuzzworld::Forget(s_EngineClient);
    return 0;
}
