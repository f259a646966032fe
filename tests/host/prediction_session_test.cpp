// Prediction through the engine's side: a loaded copy of the module predicts
// the local player while the host's server moves its own copy of the player
// with the same movement over the same trace world, a few frames behind.
// Each test loads its own copy of the module, so prediction's counters and
// the console start fresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/c_baseplayer.h"
#include "frame/predictableid.h"
#include "frame/prediction.h"
#include "frame/usercmd.h"
#include "host/fakeengine.h"
#include "host/fakesurfaceprops.h"
#include "host/hostmodule.h"
#include "host/predictionsession.h"
#include "lattice/bitstream.h"
#include "plinth/commandline.h"
#include "plinth/dbg.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kPlayerSlots = 8;
constexpr int32_t kSolid = host::TraceWorld::kContentsSolid;
// The stairs climb along +x from here: 6 units up every 12 along.
constexpr float kStairsX = 512.0f;
constexpr float kStairsY = 1024.0f;
constexpr float kStairRise = 6.0f;
constexpr float kStairRun = 12.0f;
constexpr int32_t kStairSteps = 24;

std::vector<std::string>* g_pMessages = nullptr;

void CaptureSpew(SpewType type, int, const char* text) {
    if (g_pMessages && type == SpewType::Message) g_pMessages->push_back(text);
}

float Distance(const Vector& a, const Vector& b) {
    const Vector d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

class PredictionSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        CommandLine_Plinth()->SetCommandLine("qmhost");
        static std::random_device s_random;
        do {
            m_dir = fs::temp_directory_path() / ("qm_prediction_copy_" + std::to_string(s_random()));
        } while (!fs::create_directory(m_dir));
        const std::string file = std::string("client") + os::SharedLibrarySuffix();
        fs::copy_file(fs::path(host::DefaultBinDir()) / file, m_dir / file);
        ASSERT_TRUE(m_module.Load(m_dir.string(), "client")) << m_module.Error();
        client = static_cast<IBaseClientDLL*>(m_module.Get(CLIENT_DLL_INTERFACE_VERSION));
        predictionInterface = static_cast<IPrediction*>(m_module.Get(VCLIENT_PREDICTION_INTERFACE_VERSION));
        movement = static_cast<IGameMovement*>(m_module.Get(INTERFACENAME_GAMEMOVEMENT));
        entities = static_cast<IClientEntityList*>(m_module.Get(VCLIENTENTITYLIST_INTERFACE_VERSION));
        ASSERT_NE(client, nullptr);
        ASSERT_NE(predictionInterface, nullptr);
        ASSERT_NE(movement, nullptr);
        ASSERT_NE(entities, nullptr);
        predictor = static_cast<CPrediction*>(predictionInterface);
        engine = std::make_unique<host::FakeEngine>();
        surfaces = std::make_unique<host::SurfaceSandbox>(engine->fileSystem);
        engine->MakeCurrent();
        // With several player slots the level start leaves prediction on.
        engine->globals.maxClients = kPlayerSlots;
        ASSERT_EQ(client->Init(host::FakeEngine::AppSystemFactory(), host::FakeEngine::PhysicsFactory(),
                               &engine->globals),
                  1);
        m_started = true;
        client->LevelInitBeforeEntities("qm_prediction");
        client->LevelInitAfterEntities();
        engine->trace.AttachEntityList(entities);
        // The floor, and the stairs on a lane of their own.
        engine->trace.AddWorldBox(Vector(-4096, -4096, -64), Vector(4096, 4096, 0), kSolid);
        std::vector<host::TraceWorld::BoxId> ids;
        ASSERT_TRUE(engine->trace.AddWorldStairs(Vector(kStairsX, kStairsY, 0), kStairSteps, kStairRise,
                                                 kStairRun, 128.0f, kSolid, ids));
        m_previousSpew = SpewOutput_Set(&CaptureSpew);
        g_pMessages = &messages;
    }

    void TearDown() override {
        session.reset();
        SpewOutput_Set(m_previousSpew);
        g_pMessages = nullptr;
        if (m_started) {
            engine->trace.AttachEntityList(nullptr);
            client->ShutdownLevel();
            client->Shutdown();
        }
        m_module.Unload();
        engine.reset();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    void Type(const char* line) { ASSERT_TRUE(engine->console.Execute(line)) << line; }

    // Starts the session with the player at `start`, then lets it stand
    // until it is on the floor and the server has acknowledged that.
    void StartAt(const Vector& start, int32_t latency = 2, int32_t updateEvery = 2) {
        host::PredictionSessionSettings settings;
        settings.start = start;
        settings.latencyFrames = latency;
        settings.updateEvery = updateEvery;
        session = std::make_unique<host::PredictionSession>(client, predictionInterface, movement, entities,
                                                            *engine, settings);
        ASSERT_TRUE(session->Start());
        player = session->ClientPlayer();
        ASSERT_NE(player, nullptr);
        session->Frames(16, host::PredictionInput());
    }

    // Frames standing still until a walking player has come to rest, the
    // server has run every command sent and the client has heard so.
    void Settle() { session->Frames(48, host::PredictionInput()); }

    std::vector<std::string> ErrorLines() {
        std::vector<std::string> errors;
        for (const host::FakeEngineClient::NotifyRecord& line : session->TakeNotifyRecords()) {
            if (line.text.rfind("pred error", 0) != 0) continue;
            errors.push_back(line.text);
            // Errors take notify lines 20 to 39, for two seconds, in their
            // own colour, in a fixed-width font.
            EXPECT_GE(line.line, 20);
            EXPECT_LT(line.line, 40);
            EXPECT_EQ(line.duration, 2.0f);
            EXPECT_EQ(line.colour[0], 1.0f);
            EXPECT_EQ(line.colour[1], 0.95f);
            EXPECT_EQ(line.colour[2], 0.7f);
            EXPECT_TRUE(line.fixedWidth);
        }
        return errors;
    }

    bool PredictionErrorRecorded() const {
        return player->m_flPredictionErrorTime != 0.0f || !(player->m_vecPredictionError == Vector());
    }

    IBaseClientDLL* client = nullptr;
    IPrediction* predictionInterface = nullptr;
    CPrediction* predictor = nullptr;
    IGameMovement* movement = nullptr;
    IClientEntityList* entities = nullptr;
    std::unique_ptr<host::FakeEngine> engine;
    std::unique_ptr<host::SurfaceSandbox> surfaces;
    std::unique_ptr<host::PredictionSession> session;
    C_BasePlayer* player = nullptr;
    std::vector<std::string> messages;

private:
    fs::path m_dir;
    host::HostModule m_module;
    bool m_started = false;
    SpewOutputFunc m_previousSpew = nullptr;
};

// ---- The undisturbed course ----

TEST_F(PredictionSessionTest, UndisturbedWalkAndJumpRecordsNoError) {
    Type("cl_showerror 1");
    StartAt(Vector(0, 0, 0));
    const int32_t commandsBefore = session->LastCommand();
    host::PredictionInput walk;
    walk.forward = true;
    session->Frames(30, walk);
    host::PredictionInput jump = walk;
    jump.jump = true;
    session->Frame(jump);
    float highest = 0.0f;
    for (int32_t i = 0; i < 40; ++i) {
        session->Frame(walk);
        highest = std::max(highest, player->GetWorldPosition().z);
    }
    // A turn by a quarter, which the view's 16 bits carry exactly, then on.
    walk.yaw = 90.0f;
    session->Frames(30, walk);
    jump.yaw = 90.0f;
    session->Frame(jump);
    session->Frames(30, walk);
    // Still in the air from the second jump: it lands, then comes to rest.
    Settle();
    Settle();

    // The course went somewhere: the player walked, jumped and turned.
    EXPECT_GT(session->Server().Origin().x, 200.0f);
    EXPECT_GT(session->Server().Origin().y, 200.0f);
    EXPECT_GT(highest, 30.0f);
    // Only the commands still on their way (two frames' worth) are not run.
    EXPECT_EQ(session->Server().LastCommandRun(), session->LastCommand() - 2);
    EXPECT_GT(session->LastCommand() - commandsBefore, 150);
    EXPECT_EQ(session->Server().CommandsRefused(), 0);

    EXPECT_FALSE(PredictionErrorRecorded())
        << "error (" << player->m_vecPredictionError.x << ", " << player->m_vecPredictionError.y << ", "
        << player->m_vecPredictionError.z << ")";
    EXPECT_TRUE(ErrorLines().empty());
    // Prediction ran: the newest command every frame, and where the client
    // stands is where the server put it once everything was acknowledged.
    int32_t framesRun = 0;
    for (const host::PredictionStep& step : session->Steps()) {
        if (step.commandsRun == 0) continue;
        ++framesRun;
        EXPECT_EQ(step.firstSlot + step.commandsRun - 1, step.outgoingCommand - step.incomingAcknowledged)
            << "frame " << step.frame;
    }
    EXPECT_GT(framesRun, 150);
    EXPECT_EQ(player->GetWorldPosition(), session->Server().Origin());
}

// Every frame between updates the client runs only the newest command; an
// update re-runs from the acknowledged state only when something differed.
TEST_F(PredictionSessionTest, StepsBetweenUpdatesRunOnlyTheNewestCommand) {
    StartAt(Vector(0, 0, 0), /*latency=*/3, /*updateEvery=*/3);
    host::PredictionInput walk;
    walk.forward = true;
    const size_t first = session->Steps().size();
    session->Frames(45, walk);
    const auto& steps = session->Steps();
    for (size_t i = first; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].commandsRun, 1) << "frame " << steps[i].frame;
        EXPECT_EQ(steps[i].commandsPredicted, steps[i].outgoingCommand - steps[i].incomingAcknowledged);
    }
    EXPECT_FALSE(PredictionErrorRecorded());
}

// ---- Disturbances ----

struct PushCase {
    const char* name;
    Vector push;
    bool recorded;
};

TEST_F(PredictionSessionTest, ServerPushesAreRecordedOnlyBetweenTheLimits) {
    const PushCase cases[] = {
        {"below the lower limit", Vector(0.3f, 0, 0), false},
        {"moderate", Vector(5, 0, 0), true},
        {"beyond the teleport limit", Vector(100, 0, 0), false},
    };
    Type("cl_showerror 1");
    StartAt(Vector(0, 0, 0));
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settle();
        session->TakeNotifyRecords();
        player->m_vecPredictionError = Vector();
        player->m_flPredictionErrorTime = 0.0f;
        const Vector before = session->Server().Origin();
        session->Push(c.push);
        Settle();
        const std::vector<std::string> errors = ErrorLines();
        EXPECT_EQ(PredictionErrorRecorded(), c.recorded);
        if (c.recorded) {
            ASSERT_EQ(errors.size(), 1u);
            char expected[96];
            std::snprintf(expected, sizeof expected, "pred error %6.3f units (%6.3f %6.3f %6.3f)",
                          static_cast<double>(Distance(c.push, Vector())),
                          static_cast<double>(0.0f - c.push.x), static_cast<double>(0.0f - c.push.y),
                          static_cast<double>(0.0f - c.push.z));
            EXPECT_EQ(errors[0], expected);
        } else {
            EXPECT_TRUE(errors.empty());
        }
        // Whatever was recorded, the client now stands where the server does.
        EXPECT_EQ(session->Server().Origin(), before + c.push);
        EXPECT_EQ(player->GetWorldPosition(), session->Server().Origin());
    }
}

TEST_F(PredictionSessionTest, TeleportAndDroppedAndFullUpdatesAreFollowed) {
    Type("cl_showerror 1");
    StartAt(Vector(0, 0, 0));
    host::PredictionInput walk;
    walk.forward = true;

    // Two updates lost: the next one acknowledges their commands as well.
    session->Frames(6, walk);
    const size_t updatesBefore = session->Updates().size();
    session->DropUpdates(2);
    session->Frames(6, walk);
    ASSERT_EQ(session->Updates().size(), updatesBefore + 1);
    EXPECT_EQ(session->Updates().back().acknowledged, 6);

    // A full update starts prediction over from the first slot.
    session->FullUpdate();
    session->Frames(2, walk);
    ASSERT_TRUE(session->Updates().back().full);
    bool startedOver = false;
    for (const host::PredictionStep& step : session->Steps())
        if (step.frame == session->Updates().back().frame) startedOver = step.firstSlot == 1;
    EXPECT_TRUE(startedOver);

    // A teleport far along: ignored as an error, followed at once. The
    // walking commands still on their way move the player on a little
    // from where it was put.
    session->Teleport(Vector(-1000, 500, 0));
    Settle();
    EXPECT_FALSE(PredictionErrorRecorded());
    EXPECT_TRUE(ErrorLines().empty());
    EXPECT_LT(Distance(session->Server().Origin(), Vector(-1000, 500, 0)), 16.0f);
    EXPECT_EQ(player->GetWorldPosition(), session->Server().Origin());
}

// ---- Prediction switched off and on ----

TEST_F(PredictionSessionTest, WithPredictionOffAnglesStillReachThePlayerAndNothingRuns) {
    StartAt(Vector(0, 0, 0));
    messages.clear();
    Type("cl_predict 0");
    Settle();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        std::string("Shutdown 1 predictable entities and 0 client-created entities\n")),
              messages.end());
    const size_t first = session->Steps().size();
    host::PredictionInput look;
    for (int32_t i = 1; i <= 10; ++i) {
        look.yaw = 9.0f * static_cast<float>(i);
        look.forward = true;
        session->Frame(look);
        EXPECT_EQ(player->GetParentRelativeRotation().y, look.yaw) << "frame " << i;
    }
    for (size_t i = first; i < session->Steps().size(); ++i)
        EXPECT_EQ(session->Steps()[i].commandsRun, 0) << "frame " << session->Steps()[i].frame;

    messages.clear();
    Type("cl_predict 1");
    Settle();
    EXPECT_NE(
        std::find(messages.begin(), messages.end(), std::string("Reinitialized 1 predictable entities\n")),
        messages.end());
    EXPECT_GT(session->Steps().back().commandsRun, 0);
}

// ---- Ideal pitch ----

TEST_F(PredictionSessionTest, IdealPitchFollowsTheStairsScaled) {
    struct Case {
        const char* name;
        Vector start;
        float yaw;
        const char* scale;
        float expected;
    };
    // The line samples fall 36 to 96 units ahead, every 12: from here, each
    // on the middle of a tread.
    const float foot = kStairsX - 36.0f + kStairRun * 0.5f;
    const float top = kStairsX + kStairRun * static_cast<float>(kStairSteps) + 4.0f;
    const Case cases[] = {
        {"up the stairs", Vector(foot, kStairsY, 0), 0.0f, "0.8", -4.8f},
        {"level ground", Vector(-512, 0, 0), 0.0f, "0.8", 0.0f},
        {"up the stairs, half scale", Vector(foot, kStairsY, 0), 0.0f, "0.5", -3.0f},
        {"down the stairs", Vector(top, kStairsY, kStairRise * kStairSteps), 180.0f, "0.8", 4.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type((std::string("cl_idealpitchscale ") + c.scale).c_str());
        StartAt(c.start);
        host::PredictionInput look;
        look.yaw = c.yaw;
        session->Frames(8, look);
        ASSERT_TRUE(player->m_hGroundEntity.IsValid());
        EXPECT_FLOAT_EQ(predictor->GetIdealPitch(), c.expected);
        session->Stop();
        session.reset();
    }
}

// ---- The server's command intake ----

// A command written by the module's writer as a delta against `from`.
struct WrittenCommand {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(64, 0);
    int32_t bits = 0;
};

WrittenCommand Write(const CUserCmd& to, const CUserCmd& from) {
    WrittenCommand out;
    CBitStreamWriter writer;
    writer.data = out.bytes.data();
    writer.dataBytes = static_cast<int32_t>(out.bytes.size());
    writer.dataBits = writer.dataBytes * 8;
    UserCmd_WriteDelta(&writer, &to, &from);
    out.bits = writer.currentBit;
    return out;
}

TEST(PredictionServerIntake, TakesCommandsInOrderAndRefusesGapsAndTruncations) {
    host::ClientNetworkLayer net(nullptr, nullptr);
    EngineGlobals globals{};
    host::PredictionServer server(net, nullptr, globals, 1, 2);
    CUserCmd none, first, second, fourth;
    first.number = 1;
    first.forward_move = 250.0f;
    second = first;
    second.number = 2;
    second.buttons = 0x2;
    fourth = second;
    fourth.number = 4;

    EXPECT_TRUE(server.ReceiveCommand(Write(first, none).bytes, Write(first, none).bits));
    const WrittenCommand cut = Write(second, first);
    EXPECT_FALSE(server.ReceiveCommand(cut.bytes, cut.bits - 1));  // its last bit missing
    const WrittenCommand gap = Write(fourth, first);
    EXPECT_FALSE(server.ReceiveCommand(gap.bytes, gap.bits));  // 2 and 3 never came
    EXPECT_EQ(server.CommandsRefused(), 2);
    // The refusals changed nothing: 2 still reads against 1.
    EXPECT_TRUE(server.ReceiveCommand(cut.bytes, cut.bits));
    EXPECT_EQ(server.LastCommandRun(), 0);
    EXPECT_EQ(server.RunPendingCommands(), 2);
    EXPECT_EQ(server.LastCommandRun(), 2);
    EXPECT_EQ(server.RunPendingCommands(), 0);
}

// ---- Predictable ids ----

// The client's player arrives with the id the server gave it, and the client
// makes it predicted for that id as the packet is decoded, before the
// player's own data-changed step has had a chance to.
TEST_F(PredictionSessionTest, ThePlayerIsPredictedFromItsIdAsItArrives) {
    host::PredictionSessionSettings settings;
    session = std::make_unique<host::PredictionSession>(client, predictionInterface, movement, entities,
                                                        *engine, settings);
    ASSERT_TRUE(session->Start());
    player = session->ClientPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(session->PredictedOnArrival());
    EXPECT_TRUE(player->IsPredictedEntity());
    // The id names the player's slot (its index minus one) and came in
    // unacknowledged; arriving in the set the server sends acknowledged it.
    EXPECT_EQ(player->m_PredictableID.GetPlayerSlot(), settings.clientIndex - 1);
    EXPECT_TRUE(player->m_PredictableID.IsAcknowledged());
    EXPECT_EQ(player->m_PredictableID.Word(), session->Server().ClientPlayerId() | 1u);
    // The server's own copy is not the client's: no id, never predicted.
    ASSERT_NE(session->Server().Player(), nullptr);
    EXPECT_FALSE(session->Server().Player()->m_PredictableID.IsInUse());
    EXPECT_FALSE(session->Server().Player()->IsPredictedEntity());

    // The predictables list as the engine's notification area shows it at
    // the next update: the player alone, predicted.
    Type("cl_predictionlist 1");
    session->Frames(settings.updateEvery, host::PredictionInput());
    std::vector<std::string> listed;
    for (const host::FakeEngineClient::NotifyRecord& line : session->TakeNotifyRecords())
        if (!line.text.empty()) listed.push_back(line.text);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].substr(0, 16), "              1 ");
    EXPECT_EQ(listed[0].substr(listed[0].size() - 17), ":       predicted");
    Type("cl_predictionlist 0");
    // Later updates leave the id as it was.
    session->Frames(16, host::PredictionInput());
    EXPECT_EQ(player->m_PredictableID.Word(), session->Server().ClientPlayerId() | 1u);
    EXPECT_TRUE(player->IsPredictedEntity());
}

// The server packs an id the way the client's receive table unpacks it.
TEST(ServerPredictableIds, PackTheSlotAndTheLowBitsOfCommandAndInstance) {
    struct Case {
        int32_t playerIndex, command, instance;
        int32_t slot, commandField, instanceField;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, 0},  // slot 0 before any command: in use through its hash
        {2, 17, 2, 1, 17, 2},
        {32, 1023, 15, 31, 1023, 15},
        {5, 1024 + 7, 16 + 3, 4, 7, 3},  // a command of 1031 keeps its low ten bits
    };
    for (const Case& c : cases) {
        PredictableId id;
        id.AssignWord(host::PredictableIdWord(c.playerIndex, c.command, "spawn", c.instance));
        EXPECT_TRUE(id.IsInUse()) << c.playerIndex;
        EXPECT_FALSE(id.IsAcknowledged()) << c.playerIndex;
        EXPECT_EQ(id.GetPlayerSlot(), c.slot);
        EXPECT_EQ(id.GetCommandNumber(), c.commandField);
        EXPECT_EQ(id.GetInstance(), c.instanceField);
        EXPECT_GT(id.GetHash(), 0);
    }
    // One place, one hash; another place, another.
    PredictableId a, b, other;
    a.AssignWord(host::PredictableIdWord(1, 3, "spawn", 0));
    b.AssignWord(host::PredictableIdWord(7, 9, "spawn", 1));
    other.AssignWord(host::PredictableIdWord(1, 3, "player spawn", 0));
    EXPECT_EQ(a.GetHash(), b.GetHash());
    EXPECT_NE(a.GetHash(), other.GetHash());
    // The client's player in slot 1, spawned before any command: hash 2920
    // (FNV-1a of "player spawn" folded to 12 bits) and nothing else.
    EXPECT_EQ(host::PredictableIdWord(1, 0, "player spawn", 0), 2920u << 16);
    // No slot outside the five bits.
    EXPECT_EQ(host::PredictableIdWord(0, 5, "spawn", 0), 0u);
    EXPECT_EQ(host::PredictableIdWord(33, 5, "spawn", 0), 0u);
}

}  // namespace
