/*
 * Runs a predicting client one engine frame at a time against a server that lives in the same
 * process. A frame sets the engine clock, may hand the client a network update, turns the input
 * into console key commands, has the client build a user command, queues its bytes for the
 * latency, lets the server run what is due, and then asks for prediction. The update comes before
 * the delivery, so it can acknowledge only what the server ran up to the end of the previous
 * frame. A scripted course at the end uses such a session to check the client's errors, position
 * and predictable id.
 */
#include "host/predictionsession.h"

#include <algorithm>
#include <string>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/c_baseplayer.h"
#include "entities/iclientnetworkable.h"
#include "entities/iclientunknown.h"
#include "frame/predictableid.h"
#include "frame/prediction.h"
#include "host/fakeengine.h"
#include "lattice/bitstream.h"
#include "plinth/dbg.h"

namespace host {

namespace {

constexpr int32_t kSerial = 1;
// Room for the largest command the client writes: every field changed.
constexpr int32_t kCommandBufferBytes = 64;
// Key codes the engine passes with a key's command, as a keyboard would.
constexpr const char* kForwardKey = "87";
constexpr const char* kBackKey = "83";
constexpr const char* kJumpKey = "32";

}  // namespace

// The server keeps a reference to the network layer, so m_Net must stay declared before m_Server.
// `client` is used right here and must not be null, while a null `prediction` is only turned down
// by Start. The notify position begins at the log's present end, so lines printed before the
// session are not reported as its own.
PredictionSession::PredictionSession(IBaseClientDLL* client, IPrediction* prediction, IGameMovement* movement,
                                     IClientEntityList* entities, FakeEngine& engine,
                                     const PredictionSessionSettings& settings)
    : m_pClient(client),
      m_pPrediction(prediction),
      m_pPredictionObject(static_cast<CPrediction*>(prediction)),
      m_pEntities(entities),
      m_Engine(engine),
      m_Net(client->GetClientClassList(), entities, &engine.globals, engine.engineClient.LastTimeStampSlot()),
      m_Server(m_Net, movement, engine.globals, settings.clientIndex, settings.copyIndex),
      m_Settings(settings),
      m_WriteBuffer(kCommandBufferBytes, 0),
      m_NotifyRead(engine.engineClient.NotifyRecords().size()) {}

PredictionSession::~PredictionSession() { Stop(); }

// Calling it again while the player exists changes nothing and answers true. The server's copy has
// to be spawned before the client's player, because the player is created from the state that copy
// reports.
bool PredictionSession::Start() {
    if (m_pPlayer) return true;
    // An update interval of 0 would make the modulo in Frame divide by zero. A latency of 0 is
    // allowed: the command then reaches the server in the frame that built it.
    if (!m_pPrediction || m_Settings.latencyFrames < 0 || m_Settings.updateEvery < 1) {
        Warning("prediction session: %s\n",
                m_pPrediction ? "bad timing settings" : "no prediction interface");
        return false;
    }
    m_Engine.engineClient.SetLocalPlayerIndex(m_Settings.clientIndex);
    // A world entity that is already in the list is used as it is, and m_WorldMade stays false so
    // that Stop leaves it alone.
    if (!m_pEntities->GetClientNetworkable(kWorldIndex)) {
        m_WorldMade = m_Net.CreateEntity("CWorld", kWorldIndex, kSerial, {}) != nullptr;
        if (!m_WorldMade) {
            Warning("prediction session: no world entity\n");
            return false;
        }
    }
    if (!m_Server.Spawn(m_Settings.start, m_Engine.globals.tickcount, m_Settings.player)) {
        Stop();
        return false;
    }
    m_Net.BeginSnapshot(m_Engine.globals.tickcount, m_Engine.globals.curtime);
    IClientNetworkable* part =
        m_Net.CreateEntity(kPredictedPlayerClass, m_Settings.clientIndex, kSerial, m_Server.SpawnState());
    if (!part) {
        Warning("prediction session: no \"%s\" at slot %d\n", kPredictedPlayerClass, m_Settings.clientIndex);
        Stop();
        return false;
    }
    // The downcast holds only because the entity was just created under the player class name; the
    // layer still owns the object.
    m_pPlayer = static_cast<C_BasePlayer*>(part->GetOwnerUnknown()->GetEntityBase());
    // The player's own data-changed step, which would make it predicted
    // too, has not run yet: only its id can have done so.
    m_PredictedOnArrival = m_pPlayer->IsPredictedEntity();
    // Frame numbers continue from the engine's tick count, so the first Frame call runs as tick
    // count plus one. The creation counts as the first update received, which lets prediction run
    // before any NetworkUpdate.
    m_StartFrame = m_Engine.globals.tickcount;
    m_ValidFrame = true;
    m_Frame = m_Engine.globals.tickcount;
    return true;
}

// Each step checks whether there is something to undo, so this serves a half-finished Start, an
// explicit call and the destructor after it.
void PredictionSession::Stop() {
    // Keys the course left down would carry into whatever runs next.
    ReleaseKeys();
    if (m_pPlayer) {
        m_Net.ReleaseEntity(m_Settings.clientIndex);
        m_pPlayer = nullptr;
    }
    m_Server.Remove();
    if (m_WorldMade) {
        m_Net.ReleaseEntity(kWorldIndex);
        m_WorldMade = false;
    }
    // Commands still on their way are discarded, since the server's player is gone.
    m_InFlight.clear();
}

// The order of the steps matters: the update must precede the new command, and prediction must
// come after both so that it sees the latest acknowledgement and the newest command number.
void PredictionSession::Frame(const PredictionInput& input) {
    EngineGlobals& globals = m_Engine.globals;
    ++m_Frame;
    globals.framecount = m_Frame;
    globals.tickcount = m_Frame;
    // Time is worked out from the frame number rather than summed up, so rounding errors do not
    // pile up over a long course.
    globals.curtime = static_cast<float>(m_Frame) * globals.interval_per_tick;
    globals.realtime = globals.curtime;
    globals.frametime = globals.interval_per_tick;
    m_Engine.engineClient.SetTime(globals.curtime);

    m_pClient->OnFrameStage(0);
    // The test uses the absolute frame number, not frames since Start: with an interval of 2,
    // updates fall on even ticks wherever the session began.
    if (m_pPlayer && m_Frame % m_Settings.updateEvery == 0) NetworkUpdate();

    // The keys, then the view the engine keeps, then the command.
    auto key = [&](bool down, bool& held, const char* name, const char* code) {
        // Only a change of state sends a command, so a key held for 24 frames gives one "+forward
        // 87" and, once let go, one "-forward 87".
        if (down == held) return;
        held = down;
        m_Engine.console.Execute((std::string(down ? "+" : "-") + name + " " + code).c_str());
    };
    key(input.forward, m_ForwardHeld, "forward", kForwardKey);
    key(input.back, m_BackHeld, "back", kBackKey);
    if (input.jump) m_Engine.console.Execute((std::string("+jump ") + kJumpKey).c_str());
    m_Engine.engineClient.SetViewAngles(QAngle(input.pitch, input.yaw, 0.0f));
    // Numbers start at 1, which leaves 0 to mean that no command has been built or acknowledged.
    ++m_Command;
    m_pClient->CreateUserCommand(m_Command, globals.interval_per_tick, true);
    // A tap: the jump is in this command only.
    if (input.jump) m_Engine.console.Execute((std::string("-jump ") + kJumpKey).c_str());
    SendCommand();
    DeliverCommands();
    Predict();
    m_pClient->OnFrameStage(5);
    m_pClient->OnFrameStage(6);
}

// Jump needs no release here, because Frame lets it go in the same call that pressed it.
void PredictionSession::ReleaseKeys() {
    auto key = [&](bool& held, const char* name, const char* code) {
        if (!held) return;
        held = false;
        m_Engine.console.Execute((std::string("-") + name + " " + code).c_str());
    };
    key(m_ForwardHeld, "forward", kForwardKey);
    key(m_BackHeld, "back", kBackKey);
}

// The server reads each delta against the last command it read, so commands have to be sent one by
// one and in number order.
void PredictionSession::SendCommand() {
    CBitStreamWriter writer;
    writer.data = m_WriteBuffer.data();
    writer.dataBytes = static_cast<int32_t>(m_WriteBuffer.size());
    writer.dataBits = writer.dataBytes * 8;
    // The buffer is reused, so the previous command's bits are cleared before the new ones are
    // written.
    std::fill(m_WriteBuffer.begin(), m_WriteBuffer.end(), 0);
    // Command 1 has no predecessor and passes -1; command 5 is written as a delta from command 4.
    const int32_t from = m_Command == 1 ? -1 : m_Command - 1;
    if (!m_pClient->WriteUserCommandDelta(&writer, from, m_Command, true)) {
        Warning("prediction session: the client wrote no command %d\n", m_Command);
        return;
    }
    SentCommand sent;
    sent.arrivesAt = m_Frame + m_Settings.latencyFrames;
    sent.bits = writer.currentBit;
    // The bit count is rounded up to whole bytes: 13 bits take (13 + 7) / 8 = 2 bytes, and 16 bits
    // also take 2. The exact bit count travels along for the reader.
    sent.bytes.assign(m_WriteBuffer.begin(), m_WriteBuffer.begin() + (writer.currentBit + 7) / 8);
    m_InFlight.push_back(std::move(sent));
}

void PredictionSession::DeliverCommands() {
    // Looking at the front alone is enough: the latency is the same for all commands, so arrival
    // frames never decrease along the queue. The answer of ReceiveCommand is not needed, as the
    // server counts refusals itself.
    while (!m_InFlight.empty() && m_InFlight.front().arrivesAt <= m_Frame) {
        m_Server.ReceiveCommand(m_InFlight.front().bytes, m_InFlight.front().bits);
        m_InFlight.pop_front();
    }
    m_Server.RunPendingCommands();
}

// With latency 2, updates every 2 frames and a start at tick 0, command 11 is built in frame 11
// and run in frame 13. The update of frame 14 therefore reports 11 as the last command, while the
// one of frame 12 reported 9, so it acknowledges 2 commands.
void PredictionSession::NetworkUpdate() {
    // A lost update leaves the acknowledged number, the start frame and a pending full update
    // untouched. If each update would acknowledge 2 commands and two are lost, the next one
    // acknowledges 6.
    if (m_DropUpdates > 0) {
        // Sent, and lost on the way: what it acknowledged comes with the next.
        --m_DropUpdates;
        return;
    }
    EngineGlobals& globals = m_Engine.globals;
    PredictionUpdate update;
    update.frame = m_Frame;
    update.lastAcknowledged = m_Server.LastCommandRun();
    // This must be taken before m_Acknowledged moves on below; both prediction hooks are given
    // this same count.
    update.acknowledged = update.lastAcknowledged - m_Acknowledged;
    update.outgoing = m_Command;
    update.full = m_FullUpdatePending;
    m_FullUpdatePending = false;

    m_Net.BeginSnapshot(globals.tickcount, globals.curtime);
    ++m_PacketNumber;
    if (update.full) m_pPrediction->OnUncompressedPacket();
    // The hooks enclose the entity update: this one runs before the player's new state is decoded,
    // and AfterNetworkData once the frame stages have been told of it.
    m_pPrediction->BeforeEntityPacket(update.acknowledged, m_PacketNumber);
    m_pClient->OnFrameStage(1);
    m_Net.UpdateEntity(m_Settings.clientIndex, m_Server.NetworkedState());
    m_pClient->OnFrameStage(2);
    m_pClient->OnFrameStage(3);
    m_pClient->OnFrameStage(4);
    m_pPrediction->AfterNetworkData(update.acknowledged);
    m_Acknowledged = update.lastAcknowledged;
    m_StartFrame = globals.tickcount;
    m_ValidFrame = true;
    m_Updates.push_back(update);
}

// Runs in every frame, with or without an update. In the timing example at NetworkUpdate, frame 14
// predicts with 11 acknowledged and 14 outgoing, and frame 15 with 11 and 15, so the
// unacknowledged stretch grows until the next update.
void PredictionSession::Predict() {
    PredictionStep step;
    step.frame = m_Frame;
    step.startFrame = m_StartFrame;
    step.incomingAcknowledged = m_Acknowledged;
    step.outgoingCommand = m_Command;
    m_pPrediction->UpdatePrediction(m_StartFrame, m_ValidFrame, m_Acknowledged, m_Command);
    // These counters describe the latest UpdatePrediction call, so they are read right after it.
    step.commandsRun = m_pPredictionObject->GetLastCommandsRun();
    step.commandsPredicted = m_pPredictionObject->GetCommandsPredicted();
    step.firstSlot = m_pPredictionObject->GetLastFirstSlot();
    m_Steps.push_back(step);
}

// The engine's log is left whole and only the read position moves, so each record is handed out
// once. This relies on the log only growing.
std::vector<FakeEngineClient::NotifyRecord> PredictionSession::TakeNotifyRecords() {
    const auto& log = m_Engine.engineClient.NotifyRecords();
    std::vector<FakeEngineClient::NotifyRecord> records(
        log.begin() + static_cast<std::ptrdiff_t>(m_NotifyRead), log.end());
    m_NotifyRead = log.size();
    return records;
}

// ---- The default session's prediction leg ----

namespace {

// One line per frame: what the last update acknowledged and what this
// frame's prediction ran.
void PrintStep(const PredictionSession& session, std::FILE* out) {
    // Needs at least one recorded step, so it is called only after a Frame.
    const PredictionStep& step = session.Steps().back();
    // The newest update may belong to an earlier frame; comparing frame numbers keeps its count
    // off the lines of frames that received none.
    const bool updated = !session.Updates().empty() && session.Updates().back().frame == step.frame;
    const PredictionUpdate* update = updated ? &session.Updates().back() : nullptr;
    std::fprintf(out, "  prediction frame %4d: command %4d, acknowledged %4d", step.frame,
                 step.outgoingCommand, step.incomingAcknowledged);
    if (update)
        std::fprintf(out, " (%d by this%s update)", update->acknowledged, update->full ? " full" : "");
    if (step.commandsRun > 0)
        std::fprintf(out, ", first slot %d, %d re-run\n", step.firstSlot, step.commandsRun);
    else
        std::fprintf(out, ", nothing run\n");
}

// An id as its fields, with whether the client acknowledged it.
std::string IdText(const PredictableId& id) {
    char text[96];
    std::snprintf(text, sizeof text, "player slot %d, command %d, hash %d, instance %d, %s",
                  id.GetPlayerSlot(), id.GetCommandNumber(), id.GetHash(), id.GetInstance(),
                  id.IsAcknowledged() ? "acknowledged" : "not acknowledged");
    return text;
}

}  // namespace

bool RunPredictionCourse(IBaseClientDLL* client, IPrediction* prediction, IGameMovement* movement,
                         IClientEntityList* entities, FakeEngine& engine, bool verbose, std::FILE* out) {
    // This is tested before the floor, the console variable or the globals are touched, so there
    // is nothing to restore on this way out.
    if (!prediction || !movement) {
        std::fprintf(out, "prediction: no \"%s\" or \"%s\": FAIL\n", VCLIENT_PREDICTION_INTERFACE_VERSION,
                     INTERFACENAME_GAMEMOVEMENT);
        return false;
    }
    // The top face lies at z = 0, the height the later teleport puts the player at.
    const TraceWorld::BoxId floor = engine.trace.AddWorldBox(Vector(-4096, -4096, -64), Vector(4096, 4096, 0),
                                                             TraceWorld::kContentsSolid);
    engine.console.Execute("cl_showerror 1");
    // The session overwrites the engine's clock each frame, so the caller's globals are kept for
    // restoring at the end.
    const EngineGlobals savedGlobals = engine.globals;
    bool ok = false;
    int32_t errorLines = 0;
    int32_t undisturbedErrors = 0;
    int32_t updates = 0, reruns = 0, most = 0;
    bool predictedFromId = false;
    {
        PredictionSessionSettings settings;
        PredictionSession session(client, prediction, movement, entities, engine, settings);
        const bool started = session.Start();
        // The player arrives with the id the server gave it; the client
        // holds the id, acknowledged, and made the player predicted for it.
        const C_BasePlayer* player = session.ClientPlayer();
        // Read before the first frame, so it shows what the creating packet alone left in the
        // player.
        const uint32_t heldId = player ? player->m_PredictableID.Word() : 0;
        const std::string heldIdText = player ? IdText(player->m_PredictableID) : "no player";
        // The server never sets bit 0 and the client sets it on arrival, so the held word must
        // equal the server's with that bit added: 0x10000 would be held as 0x10001.
        predictedFromId =
            started && session.PredictedOnArrival() && heldId == (session.Server().ClientPlayerId() | 1u);
        auto frames = [&](int32_t count, const PredictionInput& input) {
            // A failed Start makes every call do nothing, which also keeps Steps().back() from
            // being used on an empty list.
            for (int32_t i = 0; i < count && started; ++i) {
                session.Frame(input);
                const PredictionStep& step = session.Steps().back();
                reruns += step.commandsRun;
                most = std::max(most, step.commandsRun);
                if (verbose) PrintStep(session, out);
                // Any line in the notification area counts as an error, so nothing else may print
                // there during the course.
                for (const FakeEngineClient::NotifyRecord& line : session.TakeNotifyRecords()) {
                    ++errorLines;
                    std::fprintf(out, "  prediction: notify line %d (%.1f s, colour %.2f %.2f %.2f): %s\n",
                                 line.line, static_cast<double>(line.duration),
                                 static_cast<double>(line.colour[0]), static_cast<double>(line.colour[1]),
                                 static_cast<double>(line.colour[2]), line.text.c_str());
                }
            }
        };
        PredictionInput still, walk, jump;
        walk.forward = true;
        jump.forward = true;
        jump.jump = true;
        frames(12, still);
        frames(24, walk);
        frames(1, jump);
        frames(40, walk);
        // 90 degrees is exactly 16384 steps of 360/65536, so the angle crosses the wire unchanged
        // and both sides move alike.
        walk.yaw = jump.yaw = 90.0f;
        frames(24, walk);
        frames(12, still);
        // The 113 frames up to here must be free of errors; the count is kept to tell them from
        // what the push causes.
        undisturbedErrors = errorLines;
        // The server disturbs its copy: a push the client must notice, then
        // a teleport it must not count, lost updates and a full update.
        session.Push(Vector(5, 0, 0));
        frames(8, still);
        const int32_t afterPush = errorLines;
        session.Teleport(Vector(-1024, -1024, 0));
        frames(8, still);
        session.DropUpdates(2);
        // At one update every 2 frames, these 12 frames hold six, of which the first two are lost
        // and four arrive.
        frames(12, walk);
        session.FullUpdate();
        // Long enough for the walk to come to rest and every command sent
        // to be acknowledged.
        frames(48, still);
        updates = static_cast<int32_t>(session.Updates().size());
        // The positions are compared exactly, which works because the player has come to rest and
        // the last update carries the server's final place.
        const bool followed = started && session.ClientPlayer() &&
                              session.ClientPlayer()->GetWorldPosition() == session.Server().Origin();
        // The push must give exactly one error line, and the teleport, the lost updates and the
        // full update must add none. A single refused command also fails the course.
        ok = started && undisturbedErrors == 0 && afterPush - undisturbedErrors == 1 &&
             errorLines == afterPush && followed && session.Server().CommandsRefused() == 0;
        std::fprintf(out,
                     "prediction: %d frames, %d network updates, %d commands run by the server, %d re-run by "
                     "the client (at most %d in one frame); %d error line(s), %d before the push; client "
                     "%s the server's player: %s\n",
                     session.Frame() - savedGlobals.tickcount, updates, session.Server().CommandsRun(),
                     reruns, most, errorLines, undisturbedErrors,
                     followed ? "stands where" : "DOES NOT FOLLOW", ok ? "as expected" : "FAIL");
        std::fprintf(out, "prediction: entity %d predicted from the local player's id (%s): %s\n",
                     settings.clientIndex, heldIdText.c_str(), predictedFromId ? "as expected" : "FAIL");
        // The entities go while the floor and the session's clock are still in place; the
        // destructor's own Stop then finds nothing left to release.
        session.Stop();
    }
    engine.console.Execute("cl_showerror 0");
    engine.globals = savedGlobals;
    engine.trace.RemoveBox(floor);
    // The id check is kept apart from the movement result, so each has its own printed verdict,
    // but both must hold.
    return ok && predictedFromId;
}

}  // namespace host
