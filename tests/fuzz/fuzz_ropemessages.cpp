// Rope and tesla messages from the fuzzer's bytes: a hanging rope and a
// tesla receive entity messages of random length and content (a flooding
// input sends each many times over), then think. A rope's impulse and its
// nodes stay
// finite whatever arrives and its node count within its storage, the tesla
// never keeps more bursts than its cap, each with a sprite name inside the
// game's folders, and its beams (those of life 0 live until the level ends)
// never more than the beam manager's cap.
#include <cmath>
#include <cstring>

#include "effects/c_ropekeyframe.h"
#include "effects/c_tesla.h"
#include "effects/particlemgr.h"
#include "engine/globals.h"
#include "frame/cliententitylist.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/stringtablehooks.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "render/beams.h"
#include "render/clientleafsystem.h"
#include "render/glowoverlay.h"
#include "tests/fuzz/floodinput.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

bool Finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

int32_t NetworkHandle(int32_t slot) { return static_cast<int32_t>(host::NetworkHandle(slot, 1)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    static host::FakeEngine s_Engine;
    static const int32_t s_RopeClass = net.FindClass("CRopeKeyframe")->m_ClassID;
    static const int32_t s_TeslaClass = net.FindClass("CTesla")->m_ClassID;
    g_pGlobals = &s_Engine.globals;
    g_pEngineTrace = &s_Engine.trace;
    g_pModelInfo = &s_Engine.modelInfo;
    g_pEngineClient = &s_Engine.engineClient;
    s_Engine.globals.curtime = 1.0f;
    s_Engine.globals.frametime = 0.02f;

    fuzzflood::FloodInput flood(data, size);
    qmtest::BufferSource src(flood.Data(), flood.Size());
    using host::ServerProp;
    bool made =
        net.CreateEntity("CBaseEntity", 2, 1, {ServerProp::Vec("m_vecOrigin", 0, 0, 100)}) &&
        net.CreateEntity("CBaseEntity", 3, 1, {ServerProp::Vec("m_vecOrigin", 100, 0, 100)}) &&
        net.CreateEntity(
            "CRopeKeyframe", 1, 1,
            {ServerProp::Int("m_hStartPoint", NetworkHandle(2)),
             ServerProp::Int("m_hEndPoint", NetworkHandle(3)), ServerProp::Int("m_fLockedPoints", 3),
             ServerProp::Int("m_RopeLength", 200), ServerProp::Int("m_nSegments", 1 + src.Byte() % 12),
             ServerProp::Int("m_RopeFlags", 0x8 | (src.Byte() & 0x1FF))}) &&
        net.CreateEntity("CTesla", 4, 1,
                         {ServerProp::String("m_SoundName", "Tesla.Zap"),
                          ServerProp::String("m_iszSpriteName", (src.Byte() & 1) ? "sprites/a" : "../b")});
    if (!made) __builtin_trap();
    DataChangedQueue_Deliver();
    auto* rope = static_cast<C_RopeKeyframe*>(ClientEntityList().GetClientNetworkable(1));
    auto* tesla = static_cast<C_Tesla*>(ClientEntityList().GetClientNetworkable(4));

    for (int m = 0; m < 24 && !src.Exhausted() && flood.SendsLeft(); ++m) {
        uint8_t payload[48] = {};
        const int32_t length = src.Byte() % static_cast<int32_t>(sizeof(payload) + 1);
        for (int32_t i = 0; i < length; ++i) payload[i] = src.Byte();
        const uint8_t pick = src.Byte();
        const int32_t target = (pick & 1) ? 1 : 4;
        // Mostly the entity's own class; now and then another's.
        const int32_t classID = (pick & 6) ? (target == 1 ? s_RopeClass : s_TeslaClass) : (pick >> 3);
        const int32_t repeats = flood.Next();
        for (int32_t r = 0; r < repeats; ++r) {
            net.SendEntityMessage(target, classID, payload, length);
            if (!Finite(rope->m_vImpulse)) __builtin_trap();
            if (tesla->PendingCount() > C_Tesla::kMaxPendingBursts) __builtin_trap();
            for (int32_t i = 0; i < tesla->PendingCount(); ++i) {
                const char* sprite = tesla->PendingAt(i).m_pszSpriteName;
                if (sprite && !StringTables_IsSafeResourceName(sprite)) __builtin_trap();
            }
        }
        if (pick & 0x80) {
            ClientThinkList()->PerformThinks();
            s_Engine.globals.curtime += s_Engine.globals.frametime;
            if (tesla->PendingCount() != 0) __builtin_trap();
            if (rope->NodeCount() < 2 || rope->NodeCount() > ROPE_MAX_SEGMENTS) __builtin_trap();
            for (int32_t i = 0; i < rope->NodeCount(); ++i)
                if (!Finite(rope->NodeAt(i).m_vPos)) __builtin_trap();
            if (static_cast<CViewRenderBeams*>(g_pViewRenderBeams)->ActiveBeamCount() > kMaxActiveBeams)
                __builtin_trap();
        }
    }

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    // A burst's beams, landing glows and sparks die only as frames age
    // them, and no frame comes here: kept, they would pile up across inputs
    // until the leaf system ran out of renderable slots. Each input ends as
    // a level does: the leaf system lets go of its renderables, then the
    // beams and the other effects go.
    ClientLeafSystem()->LevelShutdownAfterEntities();
    auto* beams = static_cast<CViewRenderBeams*>(g_pViewRenderBeams);
    beams->ClearAllBeams();
    ParticleMgr()->RemoveAllEffects();
    GlowOverlaySystem().LevelShutdownAfterEntities();
    if (beams->ActiveBeamCount() != 0 || ParticleMgr()->LiveParticleCount() != 0 ||
        ParticleMgr()->EffectAt(0) || GlowOverlaySystem().m_GlowOverlays.Count() != 0 ||
        ClientLeafSystem()->IsValidRenderHandle(0))
        __builtin_trap();
    // The kept engine logs every ray the rope's nodes trace and every sound
    // a burst makes: forgotten, and checked to be, or a run grows out of
    // memory.
    fuzzworld::Forget(s_Engine);
    g_pEngineClient = nullptr;
    g_pModelInfo = nullptr;
    g_pEngineTrace = nullptr;
    g_pGlobals = nullptr;
    return 0;
}
