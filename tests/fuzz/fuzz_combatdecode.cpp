// A combat character, a player and two weapons filled from the fuzzer's
// bytes through the host's decoder, then driven: the player takes the
// decoded weapons and handles, and each weapon thinks after frames with
// random buttons and times; the character switches weapons and spends
// ammunition by random indexes. The player is the engine's local player and
// takes random updates of its own tables, so that its update hooks (field of
// view, zoom sensitivity, ammunition history, area bits, audio) run on random
// values, and a render start follows. Last the player watches through
// every observer mode with random targets, times and chase distances, after
// random entity messages to the player.
#include <cmath>
#include <cstring>

#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/framestages.h"
#include "frame/modelcache.h"
#include "frame/netclasses.h"
#include "host/fakeengine.h"
#include "hud/hudhistoryresource.h"
#include "hud/hudmanager.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

constexpr int32_t kPlayer = 1;
constexpr int32_t kWeapons[2] = {2, 3};
constexpr int32_t kCharacter = 4;
constexpr int32_t kOtherPlayer = 5;
constexpr int32_t kViewModel = 6;

float RandomFloat(qmtest::BufferSource& src) {
    const uint32_t bits = src.U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Within this, sums and differences of positions keep their precision, so
// a camera on a trace between two points stays within the chase range.
bool Modest(const Vector& v) {
    return std::fabs(v.x) < 1e6f && std::fabs(v.y) < 1e6f && std::fabs(v.z) < 1e6f;
}

}  // namespace

extern ConVar spec_track;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static host::FakeEngine engine;
    g_pGlobals = &engine.globals;
    g_pModelInfo = &engine.modelInfo;
    g_pMDLCache = &engine.modelCache;
    g_pEngineSound = &engine.engineSound;
    g_pSoundEmitter = &engine.soundEmitter;
    g_pEngineRandom = &engine.random;
    g_pEngineClient = &engine.engineClient;
    g_pRenderView = &engine.renderView;
    g_pEngineTrace = &engine.trace;
    engine.engineClient.SetLocalPlayerIndex(kPlayer);
    static CHudHistoryResource* s_History = [] {
        auto* history = new CHudHistoryResource;
        g_HudManager.AddElement(history);
        return history;
    }();
    s_History->Reset();
    static host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());
    static const NetReceiveTable* s_WeaponTable = net.FindClass("CBaseCombatWeapon")->m_pRecvTable;
    static const NetReceiveTable* s_CharacterTable = net.FindClass("CBaseCombatCharacter")->m_pRecvTable;
    static const NetReceiveTable* s_PlayerTable = net.FindClass("CBasePlayer")->m_pRecvTable;

    qmtest::BufferSource src(data, size);
    auto* player = dynamic_cast<C_BasePlayer*>(
        net.CreateEntity("CBasePlayer", kPlayer, 1, qmtest::RandomProps(src, s_PlayerTable, 0)));
    C_BaseCombatWeapon* weapons[2] = {};
    for (int i = 0; i < 2; ++i)
        weapons[i] = dynamic_cast<C_BaseCombatWeapon*>(net.CreateEntity(
            "CBaseCombatWeapon", kWeapons[i], 2 + i, qmtest::RandomProps(src, s_WeaponTable, 0)));
    auto* character = dynamic_cast<C_BaseCombatCharacter*>(net.CreateEntity(
        "CBaseCombatCharacter", kCharacter, 5, qmtest::RandomProps(src, s_CharacterTable, 0)));
    if (!player || !weapons[0] || !weapons[1] || !character) __builtin_trap();
    for (int u = 0; u < 4 && !src.Exhausted(); ++u) {
        const uint8_t target = src.Byte();
        const int32_t which = src.Byte() & 1;
        if (target & 2) {
            net.UpdateEntity(kPlayer, qmtest::RandomProps(src, s_PlayerTable, 0));
            continue;
        }
        const bool toCharacter = target & 1;
        net.UpdateEntity(toCharacter ? kCharacter : kWeapons[which],
                         qmtest::RandomProps(src, toCharacter ? s_CharacterTable : s_WeaponTable, 0));
    }
    DataChangedQueue_Deliver();
    if (C_BasePlayer::LocalPlayer() != player) __builtin_trap();
    engine.globals.curtime = RandomFloat(src);
    Frame_OnStage(FRAME_RENDER_START);
    // Whatever the values, a history entry only ever reports growth.
    for (int32_t i = 0; i < s_History->EntryCount(); ++i)
        if (s_History->EntryAt(i).count <= 0) __builtin_trap();
    (void)player->CurrentFOV();
    (void)player->GetHandViewModel(static_cast<int32_t>(src.U32()));

    // The player carries what the character received, and usually owns the
    // weapons so that their thinks run.
    std::memcpy(player->m_iAmmo, character->m_iAmmo, sizeof player->m_iAmmo);
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i)
        player->m_hMyWeapons[i] = character->m_hMyWeapons[i];
    player->m_hActiveWeapon = character->m_hActiveWeapon;
    for (C_BaseCombatWeapon* weapon : weapons)
        if (src.Byte() & 3) weapon->m_hOwner = player->GetOwnHandle();

    for (int t = 0; t < 16 && !src.Exhausted(); ++t) {
        engine.globals.curtime = RandomFloat(src);
        engine.globals.frametime = RandomFloat(src);
        player->m_nButtons = static_cast<int32_t>(src.U32());
        player->m_afButtonPressed = static_cast<int32_t>(src.U32());
        player->m_afButtonReleased = static_cast<int32_t>(src.U32());
        player->m_nWaterLevel = static_cast<uint8_t>(src.Byte() & 3);
        const uint8_t op = src.Byte();
        C_BaseCombatWeapon* weapon = weapons[op & 1];
        switch ((op >> 1) & 3) {
            case 0:
                player->SwitchToWeapon(weapon);
                break;
            case 1:
                character->SpendAmmo(static_cast<int32_t>(src.U32()), static_cast<int32_t>(src.U32()));
                break;
            default:
                break;
        }
        weapon->ThinkAfterFrame();
        weapon->KeepIdealActivity();
    }
    // The range rule holds for every index.
    for (int32_t i = -2; i < 40; ++i)
        if (i < 0 || i >= C_BaseCombatCharacter::kMaxAmmoSlots)
            if (character->AmmoCountOf(i) != 0) __builtin_trap();

    // ---- Player messages: its own class (the custom sound) or another's ----
    for (int m = 0; m < 4; ++m) {
        uint8_t message[8];
        for (uint8_t& b : message) b = src.Byte();
        const uint8_t pick = src.Byte();
        const int32_t classID =
            (pick & 1) ? player->GetNetClassEntry()->m_ClassID : static_cast<int32_t>(src.U32());
        CBitStreamReader reader(message, pick % 9);  // 0 to 8 bytes
        player->HandleEntityMessage(classID, reader);
    }

    // ---- Observer cameras ----
    auto* other = dynamic_cast<C_BasePlayer*>(
        net.CreateEntity("CBasePlayer", kOtherPlayer, 6, qmtest::RandomProps(src, s_PlayerTable, 0)));
    if (!other) __builtin_trap();
    // The view model's class comes with the view-model code; decoded once
    // it is registered.
    if (const NetClassEntry* viewModelClass = net.FindClass("CBaseViewModel")) {
        if (IClientNetworkable* viewModel = net.CreateEntity(
                "CBaseViewModel", kViewModel, 7, qmtest::RandomProps(src, viewModelClass->m_pRecvTable, 0))) {
            const EHandle handle = ClientEntityList().BaseEntityAtIndex(kViewModel)->GetOwnHandle();
            (src.Byte() & 1 ? player : other)->m_hViewModel[src.Byte() & 1] = handle;
            (void)viewModel;
        }
    }
    DataChangedQueue_Deliver();
    const int32_t targets[] = {0, kPlayer, kWeapons[0], kCharacter, kOtherPlayer, kViewModel, 99};
    constexpr int32_t kTargets = static_cast<int32_t>(sizeof targets / sizeof targets[0]);
    // Past the input's end the source reads zeros: the cameras run on every input.
    for (int v = 0; v < 12; ++v) {
        engine.globals.curtime = RandomFloat(src);
        engine.globals.frametime = RandomFloat(src);
        engine.engineClient.SetSpectatorTV(src.Byte() & 1);
        player->m_iObserverMode = src.Byte() % 7;  // 6 is no mode
        player->m_flDeathTime = RandomFloat(src);
        player->m_flObserverChaseDistance = RandomFloat(src);
        C_BaseEntity* wanted = ClientEntityList().BaseEntityAtIndex(targets[src.Byte() % kTargets]);
        player->ChangeObserverTarget(wanted ? wanted->GetOwnHandle() : EHandle());
        other->m_iObserverMode = src.Byte() % 7;
        other->ChangeObserverTarget(player->GetOwnHandle());
        spec_track.SetIntValue(static_cast<int32_t>(src.Byte() % 9) - 1);
        if (src.Byte() & 1)
            player->RecordPredictionError(Vector(RandomFloat(src), RandomFloat(src), RandomFloat(src)));

        const int32_t mode = player->CurrentObserverMode();
        C_BaseEntity* target = player->CurrentObserverTarget();
        if (mode == C_BasePlayer::kObserverRoaming && target) __builtin_trap();
        Vector origin;
        QAngle angles;
        float fov = 0.0f;
        player->ComputeObserverView(origin, angles, fov);
        const float distance = player->GetObserverChaseDistance();
        // The cameras that set a distance keep it in range.
        if ((mode == 2 || mode == 5) && distance != 0.0f) __builtin_trap();
        const bool chased =
            mode == 1 || (mode == 4 && target) || (mode == 3 && target && !target->IsLiving());
        const bool modest = Modest(player->GetWorldPosition() + player->m_vecViewOffset) &&
                            (mode == 1 || !target || Modest(target->GetWorldPosition()));
        if (chased && modest && !(distance >= 0.0f && distance <= 300.5f)) __builtin_trap();
        if (mode == 3 && target && target->IsLiving() && distance != 0.0f) __builtin_trap();

        (void)player->GetHeldWeapon();
        (void)player->GetHandViewModel(src.Byte() & 1);
        (void)other->GetHandViewModel(src.Byte() & 1);
        (void)player->GetRenderedWeapon();
        (void)player->WantsToDraw();
        (void)other->WantsToDraw();
        (void)other->NeedsInterpolation();
        Vector smoothing;
        player->PredictionSmoothingOffset(smoothing);
    }
    spec_track.SetIntValue(0);
    engine.engineClient.SetSpectatorTV(false);

    ClientEntityList().ReleaseAllEntities();
    fuzzworld::Forget(engine);
    return 0;
}
