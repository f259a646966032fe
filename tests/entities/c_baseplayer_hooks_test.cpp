// The player's frame and command hooks against the host: underwater
// particles in the trace world's water, the custom sound from the sandbox's
// downloads, in-world screens, frozen angles, vehicle roles, messages,
// physics simulation, the flashlight and the display name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../effects/projectedlights.h"
#include "effects/flashlighteffect.h"
#include "effects/simpleemitter.h"
#include "entities/c_baseplayer.h"
#include "entities/c_playerresource.h"
#include "entities/c_tesselscreen.h"
#include "entities/iclientvehicle.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/entityqueries.h"
#include "frame/gamemovement.h"
#include "frame/kbutton.h"
#include "frame/movehelper.h"
#include "frame/prediction.h"
#include "host/fakeengine.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"

// Both variables are process-wide, so the fixture puts them back to their defaults before and
// after each test. A test may set them freely without changing what the next one sees.
extern ConVar cl_customsounds;
extern ConVar joy_autosprint;

namespace {

namespace fs = std::filesystem;

// A sum of 64 frames is exactly one second with no rounding, which lets the tests below turn frame
// counts into seconds: 640 frames are 10 seconds.
constexpr float kFrameTime = 1.0f / 64.0f;  // exact in binary
constexpr int32_t kPlayerIndex = 1;

// A seat; the player sits in it while its handle is set.
class Seat final : public C_BaseEntity, public IClientVehicle {
public:
    // The entity and its vehicle interface are one object here, so a handle to the seat leads
    // straight back to these overrides.
    IClientVehicle* GetVehicleAccess() override { return this; }
    C_BaseEntity* RoleOccupant(int32_t) override { return nullptr; }
    int32_t OccupantRole(C_BaseEntity*) override { return 0; }
    void ComputeDriverView(int32_t, Vector* eyeOrigin, QAngle* eyeAngles) override {
        *eyeOrigin = Vector();
        *eyeAngles = QAngle();
    }
    bool WantsItemHook() override { return false; }
    void RunItemHook(C_BasePlayer*) override {}
    void ProcessPlayerMove(C_BasePlayer*, PlayerMoveState*) override {}
    void AdjustMoveRecord(C_BasePlayer*, CUserCmd*, PlayerMoveState*) override {}
    void AdjustClipPlanes(float*, float*) override {}
    void GetVehicleFOV(float&) override {}
    // The seat only lets the driver look straight ahead.
    void ClampDriverCommand(C_BasePlayer*, CUserCmd* command) override { command->view_angles = QAngle(); }
    void DrawVehicleHud() override {}
    bool RoleUsesWeapons(int32_t) override { return true; }
    C_BaseEntity* GetVehicleEntity() override { return this; }
    float& GetVehicleOffset(float& out) override { return out; }
};

// Stands the host's fakes in for the engine, with a world at index 0 and a local player at index
// 1. Tests call one hook on the player and read what the fakes recorded. Entities come from the
// heap and go through NetworkRelease, never delete, because the release deletes them.
class PlayerHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pointers go in before any InitNetworked call, so that entities entering the world
        // already find the fakes behind them.
        g_pGlobals = &m_engine.globals;
        g_pEngineClient = &m_engine.engineClient;
        g_pEngineTrace = &m_engine.trace;
        g_pEngineSound = &m_engine.engineSound;
        g_pSoundEmitter = &m_engine.soundEmitter;
        g_pFileSystem = &m_engine.fileSystem;
        g_pEngineRandom = &m_engine.random;
        g_pSpatialPartition = &m_engine.partition;
        m_engine.globals.frametime = kFrameTime;
        m_engine.globals.interval_per_tick = kFrameTime;
        m_engine.globals.maxClients = 2;
        m_engine.globals.curtime = 10.0f;

        // Two random draws go into the folder name so that test processes running at the same time
        // do not share a sandbox and delete each other's files.
        std::random_device seed;
        m_sandbox =
            fs::temp_directory_path() / ("pvhooks_" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(m_sandbox / "downloads");
        // Game paths such as "downloads/0a1b2cfd.dat" now resolve inside the sandbox, which is why
        // the tests can use short relative names on both sides.
        m_engine.fileSystem.SetRoot(m_sandbox.string());

        ASSERT_TRUE(m_world.InitNetworked(0, 1));
        ASSERT_TRUE(m_player.InitNetworked(kPlayerIndex, 1));
        C_BasePlayer::SetLocalPlayer(&m_player);
        // The eyes are 64 units above the origin. The in-world screen tests rely on this height to
        // have the player look at the middle of a screen.
        m_player.m_vecViewOffset = Vector(0, 0, 64);
        m_player.m_fFlags = FL_ONGROUND;
        for (ConVar* var : {&cl_customsounds, &joy_autosprint}) var->ResetToDefault();
    }
    void TearDown() override {
        // The sprint callback is global state, not part of the player, so it is dropped here for
        // the tests that set it and do not clear it themselves.
        entityqueries::SetSprintKeyFraction(nullptr);
        // Entities are released while the engine pointers are still set, and those pointers are
        // cleared only afterwards. Swapping the two would run the release code against null
        // interfaces.
        for (C_BaseEntity* e : m_entered) e->NetworkRelease();
        C_BasePlayer::SetLocalPlayer(nullptr);
        if (m_player.m_hNetworkMoveParent.IsValid()) m_player.SetNetworkMoveParent(nullptr);
        m_player.NetworkRelease();
        m_world.NetworkRelease();
        // Emitters the player let go keep their particles until a step kills
        // them; none runs here, so they go with the level.
        ParticleMgr()->RemoveAllEffects();
        for (ConVar* var : {&cl_customsounds, &joy_autosprint}) var->ResetToDefault();
        g_pEngineRandom = nullptr;
        g_pSpatialPartition = nullptr;
        g_pFileSystem = nullptr;
        g_pSoundEmitter = nullptr;
        g_pEngineSound = nullptr;
        g_pEngineTrace = nullptr;
        g_pEngineClient = nullptr;
        g_pGlobals = nullptr;
        std::error_code ec;
        // The overload taking an error code does not throw, so a file that cannot be deleted does
        // not turn a passed test into a failure.
        fs::remove_all(m_sandbox, ec);
    }

    // Creates an entity at the given index and hands back a reference that TearDown will release.
    // The test must not release it too. The check is an EXPECT because gtest's ASSERT macros
    // return without a value and cannot be used in a function that returns one.
    template <typename T>
    T& Enter(int32_t index) {
        T* entity = new T;
        EXPECT_TRUE(entity->InitNetworked(index, 1));
        m_entered.push_back(entity);
        return *entity;
    }

    void WriteSandboxFile(const std::string& name, const std::string& bytes) {
        const fs::path path = m_sandbox / name;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the hook under test finds the whole file. Binary mode keeps the bytes, and so the size,
        // exactly as given.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that does not exist reads as an empty string rather than an error, so comparing the
    // result with non-empty content also proves that the file is there.
    std::string ReadSandboxFile(const std::string& name) {
        std::ifstream in(m_sandbox / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void GiveCustomFile(int32_t entityIndex) {
        PlayerInfo info;
        info.hasCustomFile = true;
        // Written as lower-case hex these bytes give the file name 0a1b2cfd. The first byte needs
        // its leading zero kept, and the last has its high bit set, so a sign-extended byte would
        // show up as a wrong name.
        const uint8_t checksum[4] = {0x0a, 0x1b, 0x2c, 0xfd};
        for (int32_t i = 0; i < 4; ++i) info.customFileChecksum[i] = checksum[i];
        m_engine.engineClient.SetPlayerInfo(entityIndex, info);
    }
    // A player resource (the caller owns it) that shows the slot connected,
    // with the engine's information naming the player.
    C_PlayerResource* NamePlayer(int32_t entityIndex, const char* name) {
        auto* resource = new C_PlayerResource;
        resource->m_bConnected[entityIndex] = true;
        PlayerInfo info;
        // The copy stops one byte short of the array, so a name that is too long is cut and the
        // last byte is left alone.
        std::strncpy(info.name, name, sizeof info.name - 1);
        m_engine.engineClient.SetPlayerInfo(entityIndex, info);
        return resource;
    }
    static std::string Wave(size_t totalBytes) {
        // The explicit length of 16 is needed because the literal holds zero bytes, and without it
        // the string would end after the fifth character. The header is RIFF, a four-byte size,
        // then WAVE and the start of the format chunk.
        std::string bytes("RIFF\x10\0\0\0WAVEfmt ", 16);
        // Resizing pads with zeros or cuts. Wave(64) is the header plus 48 zeros, while Wave(11)
        // ends one letter before WAVE is complete. The size field inside the header stays the same
        // for each length.
        bytes.resize(totalBytes, '\0');
        return bytes;
    }

    CUserCmd Command(int32_t buttons, const QAngle& angles = QAngle()) {
        CUserCmd command;
        command.buttons = buttons;
        command.view_angles = angles;
        return command;
    }

    host::FakeEngine m_engine;
    fs::path m_sandbox;
    // Released through the entity list, which deletes them.
    C_BaseEntity& m_world = *new C_BaseEntity;
    // Both objects are built together with the fixture, before SetUp has set the engine pointers.
    // A constructor that used one of those pointers would find it null, so such work belongs in
    // InitNetworked or later.
    C_BasePlayer& m_player = *new C_BasePlayer;
    std::vector<C_BaseEntity*> m_entered;
};

// ---------------------------------------------------------------------------
// Underwater particles

TEST_F(PlayerHooksTest, NoUnderwaterParticlesAppearAboveTheWaterSurfaceAndTheyComeAt32PerSecond) {
    // The water volume reaches up to z = 100 and the player stands at the origin. Particles are
    // scattered up to 128 units per axis, so some are drawn above the surface and have to be
    // brought down.
    constexpr float kSurface = 100.0f;
    m_engine.trace.AddVolume(Vector(-4096, -4096, -4096), Vector(4096, 4096, kSurface),
                             host::TraceWorld::kContentsWater);
    m_player.SetParentRelativePosition(Vector(0, 0, 0));

    // Feet in the water, eyes above it: nothing.
    m_player.m_nWaterLevel = 2;
    // The water level is set by hand, since the hook reads it from the player. These 64 frames are
    // a full second, long enough for about 32 particles if level 2 counted as under water.
    for (int32_t frame = 0; frame < 64; ++frame) m_player.UpdateLightEffects();
    EXPECT_EQ(m_player.m_pUnderwaterEmitter, nullptr);

    // Ten seconds with the eyes under water.
    ParticleMgr()->Init(kMaxTotalParticles, &m_engine.materialSystem);
    // The materials are registered before the first frame that emits, so that the particles get
    // real handles.
    m_engine.materialSystem.AddMaterial("effects/fleck_cement1");
    m_engine.materialSystem.AddMaterial("effects/fleck_cement2");
    const PMaterialHandle cement1 = ParticleMgr()->FindParticleMaterial("effects/fleck_cement1");
    const PMaterialHandle cement2 = ParticleMgr()->FindParticleMaterial("effects/fleck_cement2");
    // Null handles would make the texture check in the loop meaningless, since a particle without
    // a texture would then match. The test stops here if either lookup failed.
    ASSERT_NE(cement1, nullptr);
    ASSERT_NE(cement2, nullptr);
    m_player.m_nWaterLevel = 3;
    // At 1/64 second per frame this is 10 seconds, and at 32 particles per second that gives the
    // 320 expected below. The tolerance of one leaves room for when the first particle falls due.
    for (int32_t frame = 0; frame < 640; ++frame) m_player.UpdateLightEffects();
    CSimpleEmitter* emitter = m_player.m_pUnderwaterEmitter;
    ASSERT_NE(emitter, nullptr);
    EXPECT_STREQ(emitter->DebugName(), "splish");
    // Nothing stepped the particles: every one is still there.
    EXPECT_NEAR(emitter->GetBinding().GetLiveParticleCount(), 320, 1);

    int32_t movedUnder = 0;
    // Sized for the manager's total limit, so whatever share of it this emitter holds will fit.
    std::vector<Particle*> particles(kMaxTotalParticles);
    const int32_t count = emitter->GetBinding().GetParticles(kMaxTotalParticles, particles.data());
    for (int32_t i = 0; i < count; ++i) {
        const BasicParticle& p = *static_cast<BasicParticle*>(particles[static_cast<size_t>(i)]);
        ASSERT_LE(p.m_Pos.z, kSurface) << i;
        // Ahead of the player (forward 128) spread by 128 per axis.
        EXPECT_GE(p.m_Pos.x, 0.0f);
        EXPECT_LE(p.m_Pos.x, 256.0f);
        EXPECT_LE(std::abs(p.m_Pos.y), 128.0f);
        // Counts the particles strictly between z = 90 and z = 93, the band 7 to 10 units under
        // the surface where the corrected positions land.
        if (p.m_Pos.z < kSurface - 7.0f && p.m_Pos.z > kSurface - 10.0f) ++movedUnder;
            EXPECT_TRUE(p.m_pSubTexture == cement1 || p.m_pSubTexture == cement2);
        EXPECT_GE(p.m_flDieTime, 2.0f);
        EXPECT_LE(p.m_flDieTime, 4.0f);
        // Equal channels mean a shade of grey, here between 32 and 128. The alpha checks that
        // follow make each particle start opaque and fade out completely.
        EXPECT_EQ(p.m_uchColor[0], p.m_uchColor[1]);
        EXPECT_EQ(p.m_uchColor[1], p.m_uchColor[2]);
        EXPECT_GE(p.m_uchColor[0], 32);
        EXPECT_LE(p.m_uchColor[0], 128);
        EXPECT_EQ(p.m_uchStartAlpha, 255);
        EXPECT_EQ(p.m_uchEndAlpha, 0);
        EXPECT_LE(std::abs(p.m_vecVelocity.z), 2.0f);
        EXPECT_LE(std::abs(p.m_flRollDelta), 0.5f);
    }
    // Positions drawn above the surface were put just under it, not dropped.
    EXPECT_GT(movedUnder, 0);

    // Out of the water the stream stops.
    const int32_t before = emitter->GetBinding().GetLiveParticleCount();
    // A second at level 1 would add about 32 particles if the stream went on. Since nothing steps
    // or kills the old ones, an unchanged count means that none were emitted.
    m_player.m_nWaterLevel = 1;
    for (int32_t frame = 0; frame < 64; ++frame) m_player.UpdateLightEffects();
    EXPECT_EQ(emitter->GetBinding().GetLiveParticleCount(), before);
    ParticleMgr()->Term();
}

TEST_F(PlayerHooksTest, AHitchEmitsAtMostOneSecondOfUnderwaterParticles) {
    m_player.m_nWaterLevel = 3;
    // Uncapped, a frame of a billion seconds would ask for 32 billion particles. Capped at one
    // second it asks for 32, and the limit of 33 allows one more for rounding at the edge.
    m_engine.globals.frametime = 1.0e9f;
    m_player.UpdateLightEffects();
    ASSERT_NE(m_player.m_pUnderwaterEmitter, nullptr);
    EXPECT_LE(m_player.m_pUnderwaterEmitter->GetBinding().GetLiveParticleCount(), 33);
}

// ---------------------------------------------------------------------------
// The custom sound

TEST_F(PlayerHooksTest, ACustomSoundIsCopiedFromTheDownloadAndPlayedOnlyWhenEnabled) {
    GiveCustomFile(kPlayerIndex);
    const std::string wave = Wave(64);
    WriteSandboxFile("downloads/0a1b2cfd.dat", wave);

    // Off by default.
    m_player.PlayCustomSound();
    EXPECT_TRUE(m_engine.engineSound.Emitted().empty());
    EXPECT_TRUE(m_engine.engineClient.FileCopies().empty());

    // The two lists are still empty at this point, so the sizes checked from here on count only
    // what happens with the sound enabled.
    cl_customsounds.SetIntValue(1);
    m_player.PlayCustomSound();
    ASSERT_EQ(m_engine.engineClient.FileCopies().size(), 1u);
    // The fake notes a copy as source, then ">", then destination. The name is the checksum in
    // hex, and the extension changes from dat to wav on the way.
    EXPECT_EQ(m_engine.engineClient.FileCopies()[0], "downloads/0a1b2cfd.dat>sound/temp/0a1b2cfd.wav");
    EXPECT_EQ(ReadSandboxFile("sound/temp/0a1b2cfd.wav"), wave);
    ASSERT_EQ(m_engine.engineSound.Emitted().size(), 1u);
    const host::EmittedSound& played = m_engine.engineSound.Emitted()[0];
    // The sample name is relative to the sound folder, so it lacks the "sound/" that the copy's
    // destination has. The two must go on naming the same file.
    EXPECT_EQ(played.sample, "temp/0a1b2cfd.wav");
    EXPECT_EQ(played.channel, 2);
    EXPECT_FLOAT_EQ(played.volume, 1.0f);
    EXPECT_EQ(played.soundLevel, 75);
    EXPECT_EQ(played.entityIndex, kPlayerIndex);
    // The sound comes from the player's entity and is sent to that player alone.
    EXPECT_EQ(played.recipients, std::vector<int32_t>{kPlayerIndex});

    // Once copied it plays again without another copy.
    m_player.PlayCustomSound();
    EXPECT_EQ(m_engine.engineClient.FileCopies().size(), 1u);
    EXPECT_EQ(m_engine.engineSound.Emitted().size(), 2u);
}

TEST_F(PlayerHooksTest, ADownloadFailingACheckIsNeitherCopiedNorPlayed) {
    struct Case {
        const char* what;
        bool write;
        std::string bytes;
    };
    // Each row spoils one property of an otherwise acceptable file. Wave(11) is one byte short of
    // the 12 that RIFF, the size and WAVE take up, and the oversized row is one byte past the cap.
    const Case cases[] = {
        {"missing", false, ""},
        {"too short for a header", true, Wave(11)},
        {"not RIFF", true, "RIFX" + Wave(64).substr(4)},
        {"not WAVE", true, Wave(64).replace(8, 4, "AVI ")},
        {"over the size cap", true, Wave(C_BasePlayer::kMaxCustomSoundBytes + 1)},
        {"empty", true, ""},
    };
    GiveCustomFile(kPlayerIndex);
    cl_customsounds.SetIntValue(1);
    for (const Case& c : cases) {
        std::error_code ec;
        // The previous row's file is deleted first, so that each row sees only its own bytes. The
        // error code keeps the call quiet when there is nothing to delete, as on the first pass.
        fs::remove(m_sandbox / "downloads/0a1b2cfd.dat", ec);
        if (c.write) WriteSandboxFile("downloads/0a1b2cfd.dat", c.bytes);
        m_player.PlayCustomSound();
        EXPECT_TRUE(m_engine.engineSound.Emitted().empty()) << c.what;
        EXPECT_TRUE(m_engine.engineClient.FileCopies().empty()) << c.what;
        EXPECT_FALSE(fs::exists(m_sandbox / "sound/temp/0a1b2cfd.wav")) << c.what;
    }
    // The largest accepted size plays.
    WriteSandboxFile("downloads/0a1b2cfd.dat", Wave(C_BasePlayer::kMaxCustomSoundBytes));
    // A file of exactly the cap is accepted and one byte more was refused above, so the limit is
    // inclusive. It also shows that earlier refusals under the same name do not block a later good
    // download.
    m_player.PlayCustomSound();
    EXPECT_EQ(m_engine.engineSound.Emitted().size(), 1u);
}

TEST_F(PlayerHooksTest, APlayerWithoutACustomFilePlaysNothing) {
    cl_customsounds.SetIntValue(1);
    // A playable file is put under the name that a zero checksum would give. Silence then comes
    // from the player having no custom file, not from a download that could not be found.
    WriteSandboxFile("downloads/00000000.dat", Wave(64));
    // No information for the slot at all.
    m_player.PlayCustomSound();
    // Information without a custom file.
    m_engine.engineClient.SetPlayerInfo(kPlayerIndex, PlayerInfo{});
    m_player.PlayCustomSound();
    EXPECT_TRUE(m_engine.engineSound.Emitted().empty());
    EXPECT_TRUE(m_engine.engineClient.FileCopies().empty());
}

TEST_F(PlayerHooksTest, OnlyMessageByteOneOfThePlayersOwnClassPlaysTheCustomSound) {
    GiveCustomFile(kPlayerIndex);
    WriteSandboxFile("downloads/0a1b2cfd.dat", Wave(64));
    cl_customsounds.SetIntValue(1);
    // The class number is read from the player's own entry at run time, so the test does not
    // depend on how numbers are handed out.
    const int32_t ownClass = m_player.GetNetClassEntry()->m_ClassID;
    struct Case {
        int32_t classID;
        std::vector<uint8_t> bytes;
        size_t played;  // sounds so far
    };
    const Case cases[] = {
        {ownClass, {}, 0},         // too short to hold its type
        {ownClass, {2}, 0},        // another type
        {ownClass + 1, {1}, 0},    // another class: the entity's own handling
        {ownClass, {1}, 1},        // the custom sound
        {ownClass, {1, 0xff}, 2},  // trailing bytes change nothing
    };
    // The recorder is not cleared between rows, so the expected numbers are running totals: 0, 0,
    // 0, 1, 2. The third row carries the right byte under a foreign class, which proves that the
    // byte alone is not enough.
    for (const Case& c : cases) {
        CBitStreamReader reader(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        m_player.HandleEntityMessage(c.classID, reader);
        EXPECT_EQ(m_engine.engineSound.Emitted().size(), c.played) << c.classID << " " << c.bytes.size();
    }
}

// ---------------------------------------------------------------------------
// The user command

// An active screen standing upright 50 units ahead of the eyes (which are
// 64 units above the origin), facing them: the eyes looking straight ahead
// meet it in the middle of its height.
C_TesselScreen& PlaceScreenAhead(C_TesselScreen& screen, host::FakeSpatialPartition& partition, float ahead) {
    screen.m_fScreenFlags = SCREEN_FLAG_ACTIVE;
    screen.m_flWidth = 40.0f;
    screen.m_flHeight = 20.0f;
    // The lower edge is at z = 54 and the height is 20, so the screen spans 54 to 74 and its
    // middle is at the eye height of 64.
    screen.SetParentRelativePosition(Vector(ahead, 10, 54));
    screen.SetParentRelativeRotation(QAngle(-90, 0, 0));
    screen.UpdatePartitionLists();
    const Vector at = screen.GetWorldPosition();
    // Moving the entity does not by itself tell the fake partition where it is, so the position is
    // passed on here as a box without size. This has to be repeated each time a test moves the
    // screen.
    partition.ElementMoved(screen.CollisionProp()->GetPartitionHandle(), at, at);
    return screen;
}

// The think time serves as a sign of focus: a screen that has gained it is scheduled to think
// every frame, while one left alone keeps the time it had.
float NextThink(C_TesselScreen& screen) { return ClientThinkList()->GetNextThinkTime(screen.GetThinkSlot()); }

TEST_F(PlayerHooksTest, AnInWorldScreenTakesFocusAndTheAttackButtons) {
    C_TesselScreen& screen = PlaceScreenAhead(Enter<C_TesselScreen>(5), m_engine.partition, 50);

    // Looking at it: focus and the buttons.
    CUserCmd command = Command(BTN_JUMP);
    m_player.AdjustUserCommand(kFrameTime, &command);
    EXPECT_EQ(m_player.m_hInWorldScreen.Get(), &screen);
    EXPECT_EQ(NextThink(screen), CLIENT_THINK_ALWAYS);
    EXPECT_EQ(screen.HeldButtons(), BTN_JUMP);
    EXPECT_EQ(command.buttons, BTN_JUMP);

    // Attacking while it is current: the screen takes both attack bits and
    // keeps focus without a new search.
    PlaceScreenAhead(screen, m_engine.partition, 300);  // out of reach
    // 0x801 is two separate bits, 0x800 and 0x1. The screen receives them along with jump, the
    // command keeps only jump, and so the player does not also fire a weapon.
    command = Command(0x801 | BTN_JUMP);
    m_player.AdjustUserCommand(kFrameTime, &command);
    EXPECT_EQ(m_player.m_hInWorldScreen.Get(), &screen);
    EXPECT_EQ(screen.HeldButtons(), 0x801 | BTN_JUMP);
    // Pressed means newly down. Jump was held in the command before, so of 0x801 plus jump only
    // 0x801 counts as pressed.
    EXPECT_EQ(screen.PressedButtons(), 0x801);
    EXPECT_EQ(command.buttons, BTN_JUMP);
    EXPECT_FALSE(screen.IsLosingFocus());

    // Not attacking and out of reach: it loses focus.
    command = Command(0);
    m_player.AdjustUserCommand(kFrameTime, &command);
    EXPECT_FALSE(m_player.m_hInWorldScreen.IsValid());
    EXPECT_TRUE(screen.IsLosingFocus());

    // An attack begun with no screen current does not pick one up.
    PlaceScreenAhead(screen, m_engine.partition, 50);
    // The earlier focus left a think time behind. Setting it to never makes the last check of this
    // test meaningful, since any new focus would change it again.
    screen.ScheduleClientThink(CLIENT_THINK_NEVER);
    command = Command(BTN_ATTACK);
    m_player.AdjustUserCommand(kFrameTime, &command);
    EXPECT_FALSE(m_player.m_hInWorldScreen.IsValid());
    EXPECT_EQ(command.buttons, BTN_ATTACK);
    EXPECT_EQ(NextThink(screen), CLIENT_THINK_NEVER);  // no focus taken
}

TEST_F(PlayerHooksTest, ADeadOrSeatedPlayerReleasesItsInWorldScreen) {
    C_TesselScreen& screen = PlaceScreenAhead(Enter<C_TesselScreen>(5), m_engine.partition, 50);
    Seat& seat = Enter<Seat>(6);

    for (const char* state : {"dead", "seated"}) {
        // Each pass starts with the player alive and unseated, so the state set later in the pass
        // is the only possible reason for the release.
        m_player.m_lifeState = 0;
        m_player.m_hVehicle = EHandle();
        screen.m_bLoseThinkNextFrame = 0;  // as its think would after an earlier drop
        CUserCmd command = Command(0);
        m_player.AdjustUserCommand(kFrameTime, &command);
        // The screen must first be current and not already losing focus. Otherwise the checks
        // after the state change would pass with nothing having been released.
        ASSERT_EQ(m_player.m_hInWorldScreen.Get(), &screen) << state;
        ASSERT_FALSE(screen.IsLosingFocus()) << state;

        if (std::string(state) == "dead")
            m_player.m_lifeState = 2;
        else
            m_player.m_hVehicle = seat.GetOwnHandle();
        command = Command(BTN_JUMP);
        m_player.AdjustUserCommand(kFrameTime, &command);
        EXPECT_FALSE(m_player.m_hInWorldScreen.IsValid()) << state;
        EXPECT_EQ(command.buttons, BTN_JUMP) << state;
        // Released, not just forgotten: the screen lets its button go.
        EXPECT_TRUE(screen.IsLosingFocus()) << state;
    }
}

TEST_F(PlayerHooksTest, AFrozenPlayerKeepsTheAnglesOfItsFirstFrozenCommand) {
    m_player.m_fFlags |= FL_FROZEN;
    CUserCmd first = Command(0, QAngle(10, 20, 0));
    m_player.AdjustUserCommand(kFrameTime, &first);
    EXPECT_EQ(first.view_angles.y, 20.0f);

    CUserCmd second = Command(0, QAngle(-30, 170, 0));
    m_player.AdjustUserCommand(kFrameTime, &second);
    EXPECT_EQ(second.view_angles.x, 10.0f);
    EXPECT_EQ(second.view_angles.y, 20.0f);
    // The engine's own view angles are set back as well as the command's. If only the command were
    // corrected, the engine would keep the turned view for the commands that follow.
    EXPECT_EQ(m_engine.engineClient.ViewAngles().y, 20.0f);

    // Thawed, the player looks where it wants, and a new freeze starts from
    // the command that met it.
    m_player.m_fFlags &= ~FL_FROZEN;
    // An unfrozen command passes through the hook between the two freezes. The second freeze then
    // holds 45, the yaw of its own first command, and not the 20 stored by the first.
    CUserCmd thawed = Command(0, QAngle(0, 90, 0));
    m_player.AdjustUserCommand(kFrameTime, &thawed);
    EXPECT_EQ(thawed.view_angles.y, 90.0f);
    m_player.m_fFlags |= FL_FROZEN;
    CUserCmd refrozen = Command(0, QAngle(0, 45, 0));
    m_player.AdjustUserCommand(kFrameTime, &refrozen);
    EXPECT_EQ(refrozen.view_angles.y, 45.0f);
}

TEST_F(PlayerHooksTest, TheJoystickSprintKeyAddsTheSpeedButtonOnlyWithAutoSprint) {
    static float s_fraction = 0.0f;
    // The lambda captures nothing and reads a static variable instead, so the loop can change the
    // fraction without installing a new callback.
    entityqueries::SetSprintKeyFraction([] { return s_fraction; });
    struct Case {
        int32_t autoSprint;
        float fraction;
        bool speed;
    };
    // The first row has the key fully down with the setting off, the second the setting on with
    // the key up. Both are needed for the button, and a half-pressed key is already enough.
    const Case cases[] = {{0, 1.0f, false}, {1, 0.0f, false}, {1, 0.5f, true}, {1, 1.0f, true}};
    for (const Case& c : cases) {
        joy_autosprint.SetIntValue(c.autoSprint);
        s_fraction = c.fraction;
        CUserCmd command = Command(BTN_FORWARD);
        m_player.AdjustUserCommand(kFrameTime, &command);
        EXPECT_EQ((command.buttons & 0x20000) != 0, c.speed) << c.autoSprint << " " << c.fraction;
        EXPECT_NE(command.buttons & BTN_FORWARD, 0);
    }
}

TEST_F(PlayerHooksTest, ASeatedPlayersCommandTakesTheSeatsAnglesAndTheEngineFollows) {
    Seat& seat = Enter<Seat>(6);
    m_player.m_hVehicle = seat.GetOwnHandle();
    joy_autosprint.SetIntValue(1);
    // The key reports fully pressed and auto sprint is on, so for a player on foot the button
    // would be added. Its absence at the end is due to the seat.
    entityqueries::SetSprintKeyFraction([] { return 1.0f; });
    CUserCmd command = Command(0, QAngle(15, 60, 0));
    m_player.AdjustUserCommand(kFrameTime, &command);
    // The command came in with a yaw of 60 and the seat's clamp replaced it with zero. The
    // engine's angles must match, or the view would drift away from what the seat allows.
    EXPECT_EQ(command.view_angles.y, 0.0f);
    EXPECT_EQ(m_engine.engineClient.ViewAngles().y, 0.0f);
    // The sprint key is the walker's.
    EXPECT_EQ(command.buttons & 0x20000, 0);
}

TEST_F(PlayerHooksTest, SetVehicleRoleAsksTheServerOnlyFromASeatForRolesUpToZero) {
    Seat& seat = Enter<Seat>(6);
    struct Case {
        bool seated;
        int32_t role;
        const char* sent;  // null: nothing
    };
    const Case cases[] = {{false, 0, nullptr},
                          {true, 1, nullptr},
                          {true, 0, "vehicleRole 0\n"},
                          {true, -1, "vehicleRole -1\n"}};
    for (const Case& c : cases) {
        m_player.m_hVehicle = c.seated ? seat.GetOwnHandle() : EHandle();
        // The list of server commands grows over the rows, so each row compares against the length
        // it had just before the call.
        const size_t before = m_engine.engineClient.ServerCommands().size();
        m_player.SetVehicleRole(c.role);
        const auto& sent = m_engine.engineClient.ServerCommands();
        if (c.sent) {
            ASSERT_EQ(sent.size(), before + 1) << c.role;
            EXPECT_EQ(sent.back(), c.sent);
        } else {
            EXPECT_EQ(sent.size(), before) << c.seated << " " << c.role;
        }
    }
    EXPECT_TRUE(m_engine.engineClient.Commands().empty());  // never a local console command
}

TEST_F(PlayerHooksTest, PhysicsSimulationRunsThePendingCommandOncePerTickAndClearsAFrozenOne) {
    // Each run of a command advances the player's tick base by one and
    // leaves the command's buttons and view angles on the player.
    m_engine.globals.tickcount = 100;
    // The tick base works as a counter of commands run. It goes from 500 to 501 in tick 100, stays
    // there on a second call in that tick, and reaches 502 in tick 101.
    m_player.m_nTickBase = 500;
    m_player.m_bCommandPending = true;
    m_player.m_PendingCommand = Command(BTN_ATTACK | BTN_JUMP, QAngle(0, 30, 0));
    m_player.m_PendingCommand.forward_move = 200.0f;
    m_player.m_PendingCommand.impulse = 101;
    m_player.m_fFlags |= FL_FROZEN;

    m_player.PhysicsSimulate();
    ASSERT_EQ(m_player.m_nTickBase, 501);
    // Frozen: the buttons were cleared before the run, the angles stay.
    EXPECT_EQ(m_player.m_nButtons, 0);
    EXPECT_EQ(m_player.pl.v_angle.y, 30.0f);
    EXPECT_EQ(m_player.GetCurrentCommand(), nullptr);  // only set while it runs
    EXPECT_FALSE(m_player.m_bCommandPending);

    // Again in the same tick, even with a command pending: nothing.
    m_player.m_bCommandPending = true;
    m_player.PhysicsSimulate();
    EXPECT_EQ(m_player.m_nTickBase, 501);
    // The next tick runs it, unfrozen as it came.
    m_player.m_fFlags &= ~FL_FROZEN;
    m_player.m_PendingCommand.buttons = BTN_JUMP;
    m_engine.globals.tickcount = 101;
    m_player.PhysicsSimulate();
    EXPECT_EQ(m_player.m_nTickBase, 502);
    EXPECT_EQ(m_player.m_nButtons, BTN_JUMP);

    // Another player's pending command is not this client's to run.
    C_BasePlayer& other = Enter<C_BasePlayer>(2);
    other.m_nTickBase = 40;
    other.m_bCommandPending = true;
    // The tick is moved on once more, so the once-per-tick rule cannot be the reason that the
    // other player's command is left alone.
    m_engine.globals.tickcount = 102;
    other.PhysicsSimulate();
    EXPECT_EQ(other.m_nTickBase, 40);
    EXPECT_TRUE(other.m_bCommandPending);
}

// ---------------------------------------------------------------------------
// Think hooks

TEST_F(PlayerHooksTest, TheThinkHooksKeepTheFallVelocityAndTheSequence) {
    struct Case {
        const char* what;
        bool alive;
        bool onGround;
        float afterBefore;  // fall velocity after ThinkBeforeMove
        float afterAfter;   // after ThinkAfterMove
    };
    // A live player in the air has its downward speed stored as a positive number, so -250 becomes
    // 250. On the ground the old 7 survives the first hook and the second clears it. A dead player
    // keeps the 7 through both.
    const Case cases[] = {
        {"falling", true, false, 250.0f, 250.0f},
        {"landed", true, true, 7.0f, 0.0f},
        {"dead in the air", false, false, 7.0f, 7.0f},
    };
    for (const Case& c : cases) {
        m_player.m_lifeState = c.alive ? 0 : 2;
        m_player.m_fFlags = c.onGround ? FL_ONGROUND : 0;
        m_player.SetWorldVelocity(Vector(10, 0, -250));
        m_player.m_Local.m_flFallVelocity = 7.0f;
        // Starting from -1 makes the reset to 0 visible. For the dead player the value has to
        // remain -1.
        m_player.m_nSequence = -1;
        m_player.ThinkBeforeMove();
        EXPECT_FLOAT_EQ(m_player.m_Local.m_flFallVelocity, c.afterBefore) << c.what;
        m_player.ThinkAfterMove();
        EXPECT_FLOAT_EQ(m_player.m_Local.m_flFallVelocity, c.afterAfter) << c.what;
        EXPECT_EQ(m_player.m_nSequence, c.alive ? 0 : -1) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Light effects and other players' footsteps

// Counts the interpolation resets the light-effect step asks for.
class ResetCountingPlayer : public C_BasePlayer {
public:
    void ResetInterpolation() override {
        ++resets;
        // The base version still runs, so counting does not change how the player behaves.
        C_BasePlayer::ResetInterpolation();
    }
    int32_t resets = 0;
};

TEST_F(PlayerHooksTest, LightEffectsNeedALeafHandleAndTheClientModesRenderCheck) {
    // The effects interface is not part of the common setup. A test that needs dynamic lights sets
    // it and clears it again before it ends.
    g_pEngineEffects = &m_engine.engineEffects;
    static bool s_draws = true;
    entityqueries::SetRenderCheck([](C_BaseEntity*) { return s_draws; });
    ResetCountingPlayer& other = Enter<ResetCountingPlayer>(2);
    other.SetEffectBits(EF_BRIGHTLIGHT);
    struct Case {
        const char* what;
        bool inLeaves;
        bool draws;
        bool noInterp;
        size_t lights;  // allocations so far
        int32_t resets;
    };
    // Lights and resets are running totals. The first two rows ask for no interpolation but add no
    // reset, which shows that the reset too waits for the leaf and render checks.
    const Case cases[] = {
        {"outside the leaf system", false, true, true, 0, 0},
        {"refused by the client mode", true, false, true, 0, 0},
        {"drawn", true, true, false, 1, 0},
        {"drawn without interpolation", true, true, true, 2, 1},
    };
    for (const Case& c : cases) {
        // A handle the leaf system never gave: set after the effects, whose
        // change asks the leaf system about the entity.
        other.LeafHandleRef() = 0xFFFF;
        other.SetEffectBits(c.noInterp ? EF_BRIGHTLIGHT | EF_NOINTERP : EF_BRIGHTLIGHT);
        // 0xFFFF stands for no leaf handle, while 0 is a valid one. The check therefore cannot be
        // a plain test for non-zero.
        other.LeafHandleRef() = c.inLeaves ? 0 : 0xFFFF;
        s_draws = c.draws;
        other.UpdateLightEffects();
        EXPECT_EQ(m_engine.engineEffects.Allocations().size(), c.lights) << c.what;
        EXPECT_EQ(other.resets, c.resets) << c.what;
    }
    // The made-up handle is taken away before the entity is released, so that the release does not
    // ask the leaf system to remove something it never held.
    other.LeafHandleRef() = 0xFFFF;
    entityqueries::SetRenderCheck(nullptr);
    g_pEngineEffects = nullptr;
}

TEST_F(PlayerHooksTest, AnotherPlayersStepsAreFoundByAHullTraceBelowItsFeet) {
    C_BasePlayer& other = Enter<C_BasePlayer>(2);
    other.SetParentRelativePosition(Vector(50, 60, 70));
    // Placing the player may already have traced something. Clearing the record makes the single
    // ray found below the one from StepFrame.
    m_engine.trace.Forget();
    other.StepFrame();
    ASSERT_EQ(m_engine.trace.TracedRays().size(), 1u);
    const host::TraceWorld::TracedRay& traced = m_engine.trace.TracedRays()[0];
    EXPECT_EQ(traced.mask, 0x1400Bu);
    EXPECT_FLOAT_EQ(traced.ray.delta.z, -64.0f);
    EXPECT_FLOAT_EQ(traced.ray.delta.x, 0.0f);
    // A ray's extents are half the size of the box it sweeps, so they are compared with half the
    // distance between the hull's corners.
    const Vector half = (other.GetHullMaxs() - other.GetHullMins()) * 0.5f;
    EXPECT_FLOAT_EQ(traced.ray.extents.x, half.x);
    EXPECT_FLOAT_EQ(traced.ray.extents.z, half.z);

    // The local player's steps come from its movement instead.
    m_engine.trace.Forget();
    m_player.StepFrame();
    EXPECT_TRUE(m_engine.trace.TracedRays().empty());
}

// ---------------------------------------------------------------------------
// Flashlight, releases, names and tools

TEST_F(PlayerHooksTest, TheFlashlightFollowsEffectBitFourAndGoesWithThePlayer) {
    qmtest::ProjectedLights lights;
    m_player.SetParentRelativePosition(Vector(10, 20, 30));
    m_player.StepFrame();
    EXPECT_EQ(m_player.m_pFlashlight, nullptr);

    m_player.SetEffectBits(m_player.m_fEffects | EF_DIMLIGHT);
    m_player.StepFrame();
    // The second frame must reuse the light of the first. One light with two refreshes shows that
    // it was moved, not made again.
    m_player.StepFrame();
    ASSERT_NE(m_player.m_pFlashlight, nullptr);
    EXPECT_EQ(m_player.m_pFlashlight->EntityIndex(), kPlayerIndex);
    EXPECT_TRUE(m_player.m_pFlashlight->IsOn());
    // Made once, placed every frame.
    ASSERT_NE(lights.Only(), nullptr);
    EXPECT_EQ(lights.Only()->refreshes, 2);
    const Vector eye = m_player.ComputeEyeOrigin();
    EXPECT_LT(lights.Only()->state.position.z, eye.z);  // starts below the eye

    // The old style places its light where the 1000-unit reach ends.
    g_pEngineEffects = &m_engine.engineEffects;
    r_newflashlight.SetIntValue(0);
    m_player.StepFrame();
    // The setting is put back straight after the one frame that needs it, before any check that
    // could end the test early and leave the old style on for others.
    r_newflashlight.SetIntValue(1);
    // Changing style destroys the projected light at once. The replacement is a dynamic light,
    // found under the player's entity index.
    EXPECT_TRUE(lights.lights.empty());
    const dlight_t* placed = m_engine.engineEffects.Find(kPlayerIndex);
    ASSERT_NE(placed, nullptr);
    Vector forward, right, up;
    QAngle_ToBasis(m_player.GetViewRotation(), &forward, &right, &up);
    EXPECT_NEAR(placed->origin.x, eye.x + forward.x * 1000.0f, 0.01f);
    EXPECT_NEAR(placed->origin.y, eye.y + forward.y * 1000.0f, 0.01f);
    EXPECT_NEAR(placed->origin.z, eye.z + forward.z * 1000.0f, 0.01f);

    m_player.SetEffectBits(m_player.m_fEffects & ~EF_DIMLIGHT);
    m_player.StepFrame();
    EXPECT_EQ(m_player.m_pFlashlight, nullptr);
    // A dynamic light lasts until its die time. Setting that to the current time ends it now
    // instead of letting it glow on for the rest of its life.
    EXPECT_FLOAT_EQ(placed->die, m_engine.globals.curtime);  // put out with it
    g_pEngineEffects = nullptr;

    // Another player has none, bit or not.
    C_BasePlayer& other = Enter<C_BasePlayer>(2);
    other.SetEffectBits(EF_DIMLIGHT);
    other.StepFrame();
    EXPECT_EQ(other.m_pFlashlight, nullptr);
}

TEST_F(PlayerHooksTest, ThePlayerReleasesItsFlashlightAndParticlesWhenItGoes) {
    qmtest::ProjectedLights lights;
    // Taken as a starting point because the count covers the whole process, so the later checks
    // look at the change and not at a fixed number.
    const int32_t emitters = CParticleEffect::LiveCount();
    // Created directly and not through Enter, because this test releases the player itself and
    // TearDown would release it a second time.
    C_BasePlayer& other = *new C_BasePlayer;
    ASSERT_TRUE(other.InitNetworked(3, 1));
    // Only the local player gets a flashlight, so this one has to take over that role. TearDown
    // clears the local player again.
    C_BasePlayer::SetLocalPlayer(&other);
    other.SetEffectBits(EF_DIMLIGHT);
    other.m_nWaterLevel = 3;
    other.StepFrame();
    other.UpdateLightEffects();
    EXPECT_EQ(lights.lights.size(), 1u);
    EXPECT_EQ(CParticleEffect::LiveCount(), emitters + 1);
    ASSERT_NE(other.m_pUnderwaterEmitter, nullptr);
    const CSimpleEmitter* emitter = other.m_pUnderwaterEmitter;
    // The single reference is the player's own, so its release must bring the count to zero. The
    // emitter can still be read after that because its particles keep it alive until
    // RemoveAllEffects, and the pointer must not be used beyond that call.
    ASSERT_EQ(emitter->GetRefCount(), 1);
    other.NetworkRelease();
    EXPECT_TRUE(lights.lights.empty());
    EXPECT_EQ(lights.destroyed.size(), 1u);
    // Let go: the emitter lives on only while its particles do.
    EXPECT_EQ(emitter->GetRefCount(), 0);
    ParticleMgr()->RemoveAllEffects();
    EXPECT_EQ(CParticleEffect::LiveCount(), emitters);
}

TEST_F(PlayerHooksTest, TheDisplayNameComesFromTheScoreboardData) {
    EXPECT_STREQ(m_player.GetDisplayName(), "");
    {
        // The resource lives only inside this block. After it the engine still has the player's
        // information, yet the name is empty again, so the name depends on the scoreboard entity
        // being there.
        std::unique_ptr<C_PlayerResource> names(NamePlayer(kPlayerIndex, "drone"));
        EXPECT_STREQ(m_player.GetDisplayName(), "drone");
        EXPECT_STREQ(m_player.GetPlayerName(), "drone");
    }
    EXPECT_STREQ(m_player.GetPlayerName(), "");
}

TEST_F(PlayerHooksTest, ToolRecordingAddsThePlayersKeysAndCamera) {
    std::unique_ptr<C_PlayerResource> names(NamePlayer(kPlayerIndex, "worker"));
    KeyValues* record = new KeyValues("state");
    m_player.GetToolRecordingState(record);
    EXPECT_NE(record->GetPtr("baseentity"), nullptr);
    EXPECT_EQ(record->GetInt("baseplayer"), 1);
    EXPECT_EQ(record->GetInt("localplayer"), 1);
    EXPECT_STREQ(record->GetString("playername"), "worker");
    // The key holds an untyped pointer, so the cast has to match the type that the recording code
    // stored.
    auto* camera = static_cast<CameraRecordingState_t*>(record->GetPtr("camera"));
    ASSERT_NE(camera, nullptr);
    EXPECT_GT(camera->m_flFOV, 0.0f);
    // Finishing works on the record's keys, so it comes before the record is destroyed. KeyValues
    // are freed through Destroy and not with delete.
    m_player.FinishToolRecord(record);
    record->Destroy();
}

}  // namespace
