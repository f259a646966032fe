/*
 * Builds one still HUD picture out of several small elements: two talking players, a commentary
 * display half way through its track, a game message and a weapon crosshair. Prepare lays down the
 * scheme, layout, icon sheet and scripts as generated data, and Build then drives the client until
 * the elements have taken them up. Build and Teardown share one static state record that holds the
 * network layer and the values to restore. Within Build the level and the HUD come first, then the
 * weapon, the voices, the commentary node and the message, since each step needs the client state
 * left by those before it.
 */
#include "host/smallhudscene.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/c_playerresource.h"
#include "entities/icliententity.h"
#include "host/fakeengine.h"
#include "host/hudanimationscript.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/session.h"
#include "host/sessiontick.h"
#include "lattice/bitstream.h"

namespace host::smallhudscene {

namespace {

// Entity indexes the scene hands out itself. They lie above the 16 client slots Build sets, so
// they cannot collide with a talker's index, and Teardown releases the entities by the same
// constants.
constexpr int32_t kSmallHudResourceIndex = 70;
constexpr int32_t kNodeIndex = 80;
constexpr int32_t kWeaponIndex = 20;
// Used only to form the script's path, "scripts/weapon_ant_worker_sensor.txt"; the networked class
// is named separately in HoldWeapon, and the two must belong to the same weapon.
constexpr const char* kWeaponClass = "weapon_ant_worker_sensor";
constexpr const char* kTrack = "commentary/tour_01.wav";
// Serves twice: as the length the sound engine reports for the track, and halved to back-date the
// node's start. Changing it keeps the bar at one half.
constexpr float kTrackSeconds = 40.0f;

// The index is used for the player info, the resource arrays and the voice calls alike. A team of
// 0 would make the player count as not connected.
struct Talker {
    int32_t index;
    int32_t team;
    const char* name;
};
// In the order they start talking: the second is drawn above the first.
constexpr Talker kTalkers[] = {{2, 2, "Formica"}, {3, 3, "Isoptera the Long-Winded Builder"}};

constexpr const char* kSmallHudScheme = R"("Scheme"
{
    "Fonts"
    {
        "Default"   { "1" { "name" "Default" "tall" "16" } }
    }
}
)";

// The commentary bar has to fit its element: it starts at 50 and is 240 wide, so it ends at 290 of
// 300.
constexpr const char* kSmallHudHudLayout = R"("scripts/HudLayout.res"
{
	"HudVoiceStatus"     { "fieldName" "HudVoiceStatus"     "xpos" "470" "ypos" "200" "wide" "160" "tall" "120" }
	"HudVoiceSelfStatus" { "fieldName" "HudVoiceSelfStatus" "xpos" "12"  "ypos" "380" "wide" "24"  "tall" "24" }
	"HudCommentary"      { "fieldName" "HudCommentary"      "xpos" "170" "ypos" "380" "wide" "300" "tall" "48"
	                       "bar_xpos" "50" "bar_ypos" "24" "bar_width" "240" "bar_height" "10"
	                       "speaker_xpos" "50" "speaker_ypos" "4" "count_xpos_from_right" "10" "count_ypos" "4"
	                       "icon_xpos" "6" "icon_ypos" "6" "icon_width" "42" "icon_height" "42"
	                       "use_script_bgcolor" "1" "BackgroundColor" "20 24 40 200" }
	"HudGameMessage"     { "fieldName" "HudGameMessage"     "xpos" "20"  "ypos" "40"  "wide" "400" "tall" "32" }
	"HudCrosshair"       { "fieldName" "HudCrosshair"       "xpos" "0"   "ypos" "0"   "wide" "640" "tall" "480" }
}
)";

// The x and y offsets pick the four quarters of the 64 x 64 sheet and must agree with where
// SmallIcons draws each picture.
constexpr const char* kIconTable = R"("sprites/hud_textures"
{
    "TextureData"
    {
        "voice_player"  { "file" "hud/small_icons" "x" "0"  "y" "0"  "width" "32" "height" "32" }
        "voice_self"    { "file" "hud/small_icons" "x" "32" "y" "0"  "width" "32" "height" "32" }
        "message_icon"  { "file" "hud/small_icons" "x" "0"  "y" "32" "width" "32" "height" "32" }
        "crosshair"     { "file" "hud/small_icons" "x" "32" "y" "32" "width" "32" "height" "32" }
    }
}
)";

// The held weapon's crosshair is the cross of the icon sheet.
constexpr const char* kWeaponScript = R"(WeaponData
{
    "printname" "Sensor"
    "bucket" "1"
    "bucket_position" "0"
    "TextureData"
    {
        "crosshair" { "file" "hud/small_icons" "x" "32" "y" "32" "width" "32" "height" "32" }
    }
}
)";

// The display's show and hide, after the host's own events.
constexpr const char* kCommentaryEvents = R"(
event ShowCommentary
{
	Animate	HudCommentary	Alpha	"255"	Linear	0.0	0.5
}
event HideCommentary
{
	Animate	HudCommentary	Alpha	"0"	Linear	0.0	0.5
}
)";

// Four 32 x 32 pictures: a speaker, a speaker with waves, an exclamation
// disc and a cross.
std::vector<uint8_t> SmallIcons() {
    constexpr int32_t kSide = 64;
    // Starts as all zeros, so each pixel that is not drawn stays fully transparent.
    std::vector<uint8_t> rgba(static_cast<size_t>(kSide * kSide * 4), 0);
    // Writes one opaque pixel without a bounds check, so callers keep x and y within 0 to 63.
    // Pixel (32, 1) starts at byte (1 * 64 + 32) * 4 = 384.
    auto put = [&](int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &rgba[static_cast<size_t>((y * kSide + x) * 4)];
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = 255;
    };
    // One pass over a 32 x 32 cell draws all four pictures; adding 32 to x, y or both moves a
    // pixel into its quarter.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // A box with a cone that widens by one row up and down per column: at x = 12 it covers
            // rows 14 to 17, at x = 17 rows 9 to 22.
            const bool speaker = (x >= 6 && x < 12 && y >= 12 && y < 20) || (x >= 12 && x < 18 && y >= 18 - (x - 12) * 1 - 4 && y < 14 + (x - 12) + 4);
            const int32_t dx = x - 14, dy = y - 16;
            const int32_t d2 = dx * dx + dy * dy;
            if (speaker) put(x, y, 255, 255, 255);
            // The integer division turns squared distances into thin rings: 144 to 159 gives 9,
            // 256 to 271 gives 16. On the middle row these are x = 26 and x = 30.
            if (speaker || (x > 18 && (d2 / 16 == 9 || d2 / 16 == 16))) put(32 + x, y, 120, 255, 120);
            const int32_t ex = x - 16, ey = y - 16;
            if (ex * ex + ey * ey < 225) put(x, 32 + y, 255, 170, 0);
            // Drawn after the disc because it overwrites the disc's pixels; the rows between the
            // two ranges leave the gap above the dot.
            if (ex >= -2 && ex <= 1 && ((ey >= -10 && ey <= 3) || (ey >= 6 && ey <= 9))) put(x, 32 + y, 40, 20, 0);
            // Two bars, each two pixels thick, that skip the middle, so the centre of the
            // crosshair stays open.
            if ((ex >= -1 && ex <= 0 && (ey < -3 || ey > 3)) || (ey >= -1 && ey <= 0 && (ex < -3 || ex > 3)))
                put(32 + x, 32 + y, 0, 255, 0);
        }
    return rgba;
}

void Prepare(FakeEngine& engine) {
    WriteSceneFile(engine, "resource/ClientScheme.res", kSmallHudScheme);
    WriteSceneFile(engine, "scripts/HudLayout.res", kSmallHudHudLayout);
    WriteSceneFile(engine, "scripts/hud_textures.txt", kIconTable);
    // The events are appended to the host's own script because both share one file; writing them
    // alone would leave out the host's events.
    WriteSceneFile(engine, kHudAnimationScriptFile, std::string(HudAnimationScriptText()) + kCommentaryEvents);
    engine.surface.AddGeneratedTexture("hud/small_icons", 64, 64, SmallIcons());
    engine.materialSystem.AddMaterial("tessel/hud/icon_commentary");
    // The material the display holds on to while it lives.
    engine.materialSystem.AddMaterial("tessel/icon_commentary");
    WriteSceneFile(engine, (std::string("scripts/") + kWeaponClass + ".txt").c_str(), kWeaponScript);
    std::vector<uint8_t> icon(32 * 32 * 4);
    for (size_t i = 0; i < icon.size(); i += 4) {
        icon[i] = 255;
        icon[i + 1] = 170;
        icon[i + 2] = 0;
        icon[i + 3] = 200;
    }
    engine.surface.AddGeneratedTexture("tessel/hud/icon_commentary", 32, 32, icon);
    engine.engineSound.SetDuration(kTrack, kTrackSeconds);
}

// An empty net means there is nothing to undo, which is what Teardown tests first.
struct SmallHudSceneState {
    std::unique_ptr<ClientNetworkLayer> net;
    int32_t previousLocal = 0;
    int32_t previousViewEntity = 0;
};

// The engine's stages after a snapshot's updates: among them the client
// hands each updated entity its data-changed notification.
void DeliverUpdates(ClientSceneContext& context) {
    for (int32_t stage = 2; stage <= 5; ++stage) context.client.OnFrameStage(stage);
}

// The local player, alive and seeing through its own eyes, holds the sensor
// as its active weapon; the weapon's crosshair update puts its icon in the
// crosshair element, as it does whenever crosshairs are drawn.
bool HoldWeapon(ClientSceneContext& context, SmallHudSceneState& state) {
    // Needs the network layer, so it may only run once EnterGameAsLocalPlayer has succeeded.
    ClientNetworkLayer& net = *state.net;
    FakeEngine& engine = context.engine;
    auto* player = static_cast<C_BasePlayer*>(EntityAt(context.entities, kLocalPlayerIndex));
    if (!player || !net.CreateEntity("CWeaponAntWorkerSensor", kWeaponIndex, 1, {})) return false;
    C_BaseEntity* weapon = EntityAt(context.entities, kWeaponIndex);
    if (!weapon) return false;
    // Spawning reads the weapon's script and its crosshair icon.
    weapon->SpawnLocal();
    auto* carried = static_cast<C_BaseCombatWeapon*>(weapon);
    // The link is made from both sides: the weapon names its owner, and the player lists the
    // weapon and marks it active.
    carried->m_hOwner = player->GetOwnHandle();
    carried->m_iState = WEAPON_IS_ACTIVE;
    player->m_hMyWeapons[0] = weapon->GetOwnHandle();
    player->m_hActiveWeapon = weapon->GetOwnHandle();
    player->m_iHealth = 100;
    // A living player would also bring up the status HUD and the queen's
    // compass (hide bit 8); neither belongs in this picture.
    player->m_Local.m_iHideHUD = 0x8;
    state.previousViewEntity = engine.renderView.GetViewEntityIndex();
    engine.renderView.SetViewEntityIndex(kLocalPlayerIndex);
    context.client.SetCrosshairAim(QAngle(0.0f, 0.0f, 0.0f));
    // Comes last, after the owner, the weapon's state, the player's health and the view are set.
    carried->UpdateCrosshairIfShown();
    return true;
}

// The scene's callbacks receive only the context, so what Build must pass on to Teardown lives in
// this one static record.
SmallHudSceneState& SmallHudState() {
    static SmallHudSceneState state;
    return state;
}

// Each step runs a client frame and then the GUI pump.
void RunFrames(ClientSceneContext& context, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        // The frame's start opens the current view to the crosshair.
        RunSceneFrame(context);
        context.engine.guiPump.RunFrame(50);
    }
}

// A failed step returns false at once and undoes nothing here; what was already made is left for
// Teardown.
bool Build(ClientSceneContext& context) {
    FakeEngine& engine = context.engine;
    if (!context.entities) return false;
    SmallHudSceneState& state = SmallHudState();
    if (!EnterGameAsLocalPlayer(context, state.net, kLocalPlayerIndex, state.previousLocal)) return false;
    // Room for the talkers' slots.
    engine.globals.maxClients = 16;
    context.client.LevelInitBeforeEntities("small-hud");
    context.client.LevelInitAfterEntities();
    // The engine's video-mode step: the elements take their icons.
    context.client.InitHudForVideoMode();
    if (!HoldWeapon(context, state)) {
        std::fprintf(context.out, "small-hud scene: no weapon for the crosshair\n");
        return false;
    }

    for (const Talker& talker : kTalkers) {
        PlayerInfo info;
        std::strncpy(info.name, talker.name, sizeof info.name - 1);
        engine.engineClient.SetPlayerInfo(talker.index, info);
    }
    // One array entry per talker: both have a non-zero team, so both are sent as connected, with
    // teams 2 and 3.
    if (!state.net->CreateEntity("player_resource", kSmallHudResourceIndex, 1,
                                 {PerPlayer("m_bConnected", kTalkers, [](const Talker& t) { return t.team ? 1 : 0; }),
                                  PerPlayer("m_iTeam", kTalkers, [](const Talker& t) { return t.team; })})) {
        std::fprintf(context.out, "small-hud scene: no player resource\n");
        return false;
    }
    // The later talker starts a frame after the first.
    for (const Talker& talker : kTalkers) {
        context.client.SetPlayerTalking(talker.index, true);
        RunFrames(context, 1);
    }
    context.client.SetPlayerTalking(-1, true);

    // A node resumed halfway through its track: the display shows at full
    // alpha at once, its bar half filled.
    const float started = engine.globals.curtime - kTrackSeconds / 2.0f;
    // The start lies 20 of the track's 40 seconds in the past, so at time 5 it is -15; a negative
    // start is therefore possible early on.
    if (!state.net->CreateEntity("CPointCommentaryNode", kNodeIndex, 1,
                                 {ServerProp::Int("m_bActive", 1), ServerProp::Float("m_flStartTime", started),
                                  ServerProp::String("m_iszCommentaryFile", kTrack),
                                  ServerProp::String("m_iszSpeakers", "Ann Author, Bo Builder"),
                                  ServerProp::Int("m_iNodeNumber", 3), ServerProp::Int("m_iNodeNumberMax", 12)})) {
        std::fprintf(context.out, "small-hud scene: no commentary node\n");
        return false;
    }
    // Only the data-changed notification starts the track and the display.
    DeliverUpdates(context);
    // Searches all sounds emitted so far, so one match on the track's name and channel 6 is
    // enough, whatever else has played.
    bool playing = false;
    for (const EmittedSound& sound : engine.engineSound.Emitted())
        playing = playing || (sound.sample == kTrack && sound.channel == 6);
    if (!playing) {
        std::fprintf(context.out, "small-hud scene: the commentary node did not start its track\n");
        return false;
    }

    // The message is the text with its closing zero: 40 characters make 41 bytes, or 328 bits. The
    // reader only points into the body, which must therefore outlive the dispatch.
    std::vector<uint8_t> body;
    const char* text = "The queen has moved to the lower chamber";
    body.insert(body.end(), text, text + std::strlen(text) + 1);
    CBitStreamReader reader;
    reader.data = body.data();
    reader.dataBytes = static_cast<int32_t>(body.size());
    reader.dataBits = reader.dataBytes * 8;
    if (!context.client.DispatchUserMessage(ServerUserMessageType("GameMessage"), reader)) {
        std::fprintf(context.out, "small-hud scene: nobody took the GameMessage\n");
        return false;
    }
    RunFrames(context, 12);
    return true;
}

// Runs the client frame alone, without the GUI pump that RunFrames adds, and ignores the frame
// number.
void Frame(ClientSceneContext& context, int) {
    RunSceneFrame(context);
}

// Undoes Build while the network layer still exists: voices off, entities released, view entity
// put back, level shut down. Leaving the game comes last because the releases before it go through
// that layer.
void Teardown(ClientSceneContext& context) {
    SmallHudSceneState& state = SmallHudState();
    if (!state.net) return;
    for (const Talker& talker : kTalkers) context.client.SetPlayerTalking(talker.index, false);
    context.client.SetPlayerTalking(-1, false);
    state.net->ReleaseEntity(kNodeIndex);
    state.net->ReleaseEntity(kWeaponIndex);
    context.engine.renderView.SetViewEntityIndex(state.previousViewEntity);
    state.net->ReleaseEntity(kSmallHudResourceIndex);
    context.client.ShutdownLevel();
    LeaveGameAsLocalPlayer(context.engine, state.net, kLocalPlayerIndex, state.previousLocal);
}

}  // namespace

ClientScene Scene() { return {"small-hud", &Build, &Frame, &Teardown, &Prepare}; }

}  // namespace host::smallhudscene
