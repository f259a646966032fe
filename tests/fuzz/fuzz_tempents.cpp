// Temporary effects from outside: random events of every temp-entity class
// through the network layer (with random "EffectDispatch" names), and random
// "TempEntity" records handed to the tools' replay, recording on and off,
// among them complete records of the codes that draw; a flooding input sends
// each many times over before any frame (beams of life 0 live until the
// level ends, effects until a frame simulates them).
// Nothing may crash, leak or read out of bounds; the replay must leave the
// recording state and the effects' sound suppression as it found them, and
// the beams, effects and particles stay within their caps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effects/effectsclient.h"
#include "effects/effectslist.h"
#include "effects/particlemgr.h"
#include "effects/tefunctions.h"
#include "effects/tempentssystem.h"
#include "entities/c_baseplayer.h"
#include "entities/physics.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "frame/netclasses.h"
#include "frame/stringtablehooks.h"
#include "frame/toolframework.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "lattice/color.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "render/beams.h"
#include "render/glowoverlay.h"
#include "tests/fuzz/floodinput.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}


struct World {
    World() {
        engine.MakeCurrent();
        g_pGlobals = &engine.globals;
        engine.globals.maxClients = 4;
        g_pModelInfo = &engine.modelInfo;
        g_pEngineEffects = &engine.engineEffects;
        g_pPhysicsSurfaceProps = &engine.physicsSurfaceProps;
        g_pEngineClient = &engine.engineClient;
        g_pEngineTrace = &engine.trace;
        g_pStaticPropMgr = &engine.staticProps;
        g_pEngineRandom = &engine.random;
        materials = &engine.materialSystem;
        ParticleMgr()->Init(kMaxTotalParticles, &engine.materialSystem);
        engine.trace.AddWorldBox(Vector(-64, -64, -64), Vector(64, 64, 0), 1);
        engine.staticProps.props.resize(2);
        engine.physicsSurfaceProps.AddSurface("metal", PhysSurfaceRecord{});
        engine.modelInfo.AddSprite("sprites/a.vmt", Vector(-1, -1, -1), Vector(1, 1, 1));
        table = engine.stringTables.CreateStringTable("EffectDispatch", 64);
        g_pStringTableEffectDispatch = table;
        FactoryPair kept;
        kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        GetToolFrameworkClient()->Init();
        player.SetIndexForFuzz();
        C_BasePlayer::SetLocalPlayer(&player);
        for (NetClassEntry* c = ClientClassList_Head(); c; c = c->m_pNext)
            if (c->m_pCreateEventFn) eventClasses.push_back(c);
    }

    struct Player : C_BasePlayer {
        void SetIndexForFuzz() { index = 1; }
    };

    host::FakeEngine engine;
    host::FakeNetworkStringTable* table = nullptr;
    Player player;
    std::vector<NetClassEntry*> eventClasses;
};

const char* const kKeys[] = {"te",        "name",       "time",       "originx",    "originy",
                             "originz",   "startx",     "directionx", "anglesx",    "normalz",
                             "flags",     "scale",      "magnitude",  "radius",     "surfaceprop",
                             "color",     "damagetype", "hitbox",     "effectname", "attachmentindex",
                             "entindex",  "model",      "decalname",  "duration",   "frontcolor",
                             "backcolor", "lightindex", "count",      "type",       "framerate"};
const char* const kTexts[] = {"", "metal", "sprites/a.vmt", "Impact", "tracer", "EjectBrass_9mm", "nothing"};

KeyValues* RandomRecord(qmtest::BufferSource& src) {
    KeyValues* record = new KeyValues("TempEntity");
    const int keys = src.Byte() % 12;
    for (int k = 0; k < keys; ++k) {
        const char* key = kKeys[src.Byte() % (sizeof kKeys / sizeof kKeys[0])];
        switch (src.Byte() % 6) {
            case 0:
                record->SetInt(key, static_cast<int32_t>(src.U32()));
                break;
            case 1: {
                const uint32_t bits = src.U32();
                float f;
                static_assert(sizeof f == sizeof bits);
                __builtin_memcpy(&f, &bits, sizeof f);
                record->SetFloat(key, f);
                break;
            }
            case 2:
                record->SetString(key, kTexts[src.Byte() % (sizeof kTexts / sizeof kTexts[0])]);
                break;
            case 3:
                record->SetPtr(
                    key, reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<int32_t>(src.U32()))));
                break;
            case 4:
                record->SetColor(key, Color(src.Byte(), src.Byte(), src.Byte(), src.Byte()));
                break;
            default:
                record->SetInt("te", src.Byte() % 24 - 2);
                break;
        }
    }
    return record;
}

// A record of one of the codes whose functions draw for real (dynamic
// light, world decal, muzzle flash, smoke, sparks, break model, glow sprite,
// prop, sprite, sprite spray, shatter, decal, projected decal, explosion)
// with every key its replay reads, each of them random: far, negative or
// non-finite floats, any integers, colours, known and unknown names.
KeyValues* RandomDrawingRecord(qmtest::BufferSource& src) {
    static const int32_t kCodes[] = {1, 3, 6, 7, 11, 12, 13, 17, 18, 0, 9, 10, 16, 19};
    static const char* const kFloatKeys[] = {
        "originx",    "originy",    "originz",   "anglesx",   "anglesy",  "anglesz", "directionx",
        "directiony", "directionz", "velx",      "vely",      "velz",     "startx",  "starty",
        "startz",     "scale",      "noise",     "distance",  "radius",   "decay",   "duration",
        "size",       "sizex",      "sizey",     "sizez",     "width",    "height",  "forcex",
        "forcey",     "forcez",     "forceposx", "forceposy", "forceposz"};
    static const char* const kIntKeys[] = {
        "type",       "framerate",     "magnitude", "traillength",  "skin",       "breakmodel",
        "effects",    "brightness",    "speed",     "count",        "hitbox",     "exponent",
        "lightindex", "randomization", "flags",     "materialtype", "surfacetype"};
    static const char* const kColorKeys[] = {"color", "frontcolor", "backcolor"};
    KeyValues* record = new KeyValues("TempEntity");
    record->SetInt("te", kCodes[src.Byte() % (sizeof kCodes / sizeof kCodes[0])]);
    for (const char* key : kFloatKeys) {
        const uint32_t bits = src.U32();
        float f;
        __builtin_memcpy(&f, &bits, sizeof f);
        record->SetFloat(key, (src.Byte() & 1) ? f : static_cast<float>(static_cast<int8_t>(bits)));
    }
    for (const char* key : kIntKeys) record->SetInt(key, static_cast<int32_t>(src.U32()));
    for (const char* key : kColorKeys)
        record->SetColor(key, Color(src.Byte(), src.Byte(), src.Byte(), src.Byte()));
    record->SetString("model", kTexts[src.Byte() % (sizeof kTexts / sizeof kTexts[0])]);
    record->SetString("decalname", kTexts[src.Byte() % (sizeof kTexts / sizeof kTexts[0])]);
    // Blood and spark records: ricochet, metal sparks, blood sprite and blood
    // stream, with any colour, size and amount (a huge amount must return).
    static const int32_t kBloodAndSparkCodes[] = {4, 5, 8, 15};
    if (src.Byte() & 1) record->SetInt("te", kBloodAndSparkCodes[src.Byte() % 4]);
    record->SetColor("color", Color(src.Byte(), src.Byte(), src.Byte(), src.Byte()));
    record->SetInt("size", static_cast<int32_t>(src.U32()));
    record->SetInt("amount", static_cast<int32_t>(src.U32()));
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static World s_World;
    static host::ClientNetworkLayer s_Net(ClientClassList_Head(), &ClientEntityList());

    fuzzflood::FloodInput flood(data, size);
    qmtest::BufferSource src(flood.Data(), flood.Size());
    // A few names the server may have put in the table by now.
    const int names = src.Byte() % 4;
    for (int n = 0; n < names && s_World.table->GetNumStrings() < 60; ++n)
        s_World.table->AddString(kTexts[src.Byte() % (sizeof kTexts / sizeof kTexts[0])] +
                                 std::to_string(n % 2));

    auto* beams = static_cast<CViewRenderBeams*>(g_pViewRenderBeams);
    for (int step = 0; step < 16 && !src.Exhausted() && flood.SendsLeft(); ++step) {
        const bool recording = src.Byte() & 1;
        ClientTools()->EnableRecordingMode(recording);
        const int32_t repeats = flood.Next();
        if (src.Byte() & 1) {
            NetClassEntry* c = s_World.eventClasses[src.Byte() % s_World.eventClasses.size()];
            const host::ServerPropList props = qmtest::RandomProps(src, c->m_pRecvTable, 0);
            for (int32_t r = 0; r < repeats; ++r) s_Net.FireTempEntity(c->m_pNetworkName, props);
        } else {
            KeyValues* record = (src.Byte() & 1) ? RandomDrawingRecord(src) : RandomRecord(src);
            for (int32_t r = 0; r < repeats; ++r) {
                g_pTempEntsSystem->ReplayTempEntityRecord(record);
                if (ClientTools()->IsInRecordingMode() != recording) __builtin_trap();
                if (EffectsClient()->AreSoundsSuppressed()) __builtin_trap();
            }
            record->Destroy();
        }
        // The records a recording makes of each send are not looked at.
        s_World.engine.tools.ClearPosts();
        if (beams->ActiveBeamCount() > kMaxActiveBeams || ParticleMgr()->EffectCount() > kMaxParticleEffects ||
            ParticleMgr()->LiveParticleCount() > kMaxTotalParticles)
            __builtin_trap();
    }
    // The particles made on the way move, age and die.
    ParticleMgr()->Simulate(0.5f);
    ClientTools()->EnableRecordingMode(false);
    // Explosion flashes wait in the glow-overlay list for a drawing pass
    // that never comes here.
    GlowOverlaySystem().LevelShutdownAfterEntities();
    // Longer-lived effects and beams would carry this input into the next.
    ParticleMgr()->RemoveAllEffects();
    ClientSideEffects().RemoveAllEffects();
    // One by one, so that the leaf system forgets each: thousands a level
    // can come now, and deleted behind its back they would fill it.
    while (beams->FirstActiveBeam()) beams->ReleaseBeam(beams->FirstActiveBeam());
    beams->ClearAllBeams();
    if (ParticleMgr()->LiveParticleCount() != 0 || ParticleMgr()->EffectAt(0) ||
        beams->ActiveBeamCount() != 0)
        __builtin_trap();
    fuzzworld::Forget(s_World.engine);
    return 0;
}
