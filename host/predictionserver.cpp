/*
 * Plays the server's side of player prediction: it takes the client's encoded commands, runs them
 * through the shared movement code on a second player entity, and describes the result as network
 * properties. Commands pass from ReceiveCommand into a pending list, and RunPendingCommands moves
 * the player by one tick for each. Origin, velocity and tick base are kept in the object itself
 * and carried from command to command, while the rest of the movement state lives on the entity.
 * Spawn must come before commands can move anything, and State can be asked for at any time.
 */
#include "host/predictionserver.h"

#include "engine/clientinterfaces.h"
#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "entities/iclientnetworkable.h"
#include "entities/iclientunknown.h"
#include "frame/gamemovement.h"
#include "frame/usercmd.h"
#include "plinth/dbg.h"

namespace host {

namespace {

// The serial of every slot the server fills; the host never reuses a slot
// within a level.
constexpr int32_t kCopySerial = 1;

// Where the server creates the client's player, for its predictable id.
constexpr const char* kPlayerSpawnLocation = "player spawn";

// The id's fields, as the client's receive table unpacks them.
constexpr int32_t kIdPlayerShift = 1;
// The fields meet without overlapping: player in bits 1 to 5, command in 6 to 15, hash in 16 to 27
// and instance in 28 to 31. Bit 0 stays clear.
constexpr uint32_t kIdPlayerMask = 0x1F;
constexpr int32_t kIdCommandShift = 6;
constexpr uint32_t kIdCommandMask = 0x3FF;
constexpr int32_t kIdHashShift = 16;
constexpr uint32_t kIdHashMask = 0xFFF;
constexpr int32_t kIdInstanceShift = 28;
constexpr uint32_t kIdInstanceMask = 0xF;

// The network form of a handle of the client's entity list.
int32_t NetHandleOf(const EHandle& handle) {
    // An invalid handle has no slot or serial to pack, so it goes out as the network's value for
    // no entity.
    if (!handle.IsValid()) return static_cast<int32_t>(kNoNetworkHandle);
    return static_cast<int32_t>(NetworkHandle(handle.GetEntryIndex(), handle.GetSerialNumber()));
}

}  // namespace

// Packs the four fields into one word. Player 3 with command 5 and instance 0 gives 2 << 1 = 4 and
// 5 << 6 = 320, so 324 in the low half, with the location's hash above it. Commands wrap at 1024
// and instances at 16.
uint32_t PredictableIdWord(int32_t playerIndex, int32_t command, const char* location, int32_t instance) {
    // Five bits hold players 1 to 32 as 0 to 31. The 0 returned for others cannot be a real id,
    // because the hash is never 0, and State leaves the id out for it.
    if (playerIndex < 1 || playerIndex > static_cast<int32_t>(kIdPlayerMask) + 1) return 0;
    // FNV-1a over the location's text, folded to the field's 12 bits; the
    // values 1 to 4095 keep the id in use whatever the other fields hold.
    uint32_t hash = 2166136261u;
    for (const char* c = location ? location : ""; *c; ++c) {
        hash ^= static_cast<unsigned char>(*c);
        hash *= 16777619u;
    }
    // The shifts mix the upper bits into the lower ones; the remainder by 4095 is 0 to 4094, and
    // adding 1 gives 1 to 4095.
    hash = (hash ^ (hash >> 12) ^ (hash >> 24)) % kIdHashMask + 1;
    return (static_cast<uint32_t>(playerIndex - 1) << kIdPlayerShift) |
           ((static_cast<uint32_t>(command) & kIdCommandMask) << kIdCommandShift) | (hash << kIdHashShift) |
           ((static_cast<uint32_t>(instance) & kIdInstanceMask) << kIdInstanceShift);
}

PredictionServer::PredictionServer(ClientNetworkLayer& net, IGameMovement* movement, EngineGlobals& globals,
                                   int32_t clientIndex, int32_t copyIndex)
    : m_Net(net),
      m_pMovement(movement),
      m_Globals(globals),
      m_ClientIndex(clientIndex),
      m_CopyIndex(copyIndex) {}

// Releases the copy through the network layer, which is held by reference and so must outlive this
// object.
PredictionServer::~PredictionServer() { Remove(); }

// Resets the command history along with the position, so a new life does not judge its first
// command by the last one's numbers. Returns false if the entity cannot be created.
bool PredictionServer::Spawn(const Vector& origin, int32_t tickBase, const ServerPlayerSettings& settings) {
    // Refuses a second spawn while a copy exists, a missing movement object, and a copy slot equal
    // to the client's own, where the two players would share one entity.
    if (m_pPlayer || !m_pMovement || m_CopyIndex == m_ClientIndex) return false;
    m_Settings = settings;
    m_Origin = origin;
    m_Velocity = Vector(0.0f, 0.0f, 0.0f);
    m_TickBase = tickBase;
    m_LastRead = WireUserCmd();
    m_Pending.clear();
    m_LastRun = 0;
    IClientNetworkable* part =
        m_Net.CreateEntity(kPredictedPlayerClass, m_CopyIndex, kCopySerial, NetworkedState());
    if (!part) {
        Warning("prediction server: no \"%s\" at slot %d\n", kPredictedPlayerClass, m_CopyIndex);
        return false;
    }
    m_pPlayer = static_cast<C_BasePlayer*>(part->GetOwnerUnknown()->GetEntityBase());
    // The client must not draw, interpolate or simulate the server's copy.
    m_Net.StopTransmitting(m_CopyIndex);
    return true;
}

// Clearing the pointer makes a second call, such as the destructor's, do nothing, and lets Spawn
// run again.
void PredictionServer::Remove() {
    if (!m_pPlayer) return;
    m_Net.ReleaseEntity(m_CopyIndex);
    m_pPlayer = nullptr;
}

// Decodes one command against the last accepted one and queues it. A refused command changes only
// the refusal count, so the next is still read against the same base.
bool PredictionServer::ReceiveCommand(const std::vector<unsigned char>& bytes, int32_t bits) {
    WireUserCmd command;
    int32_t at = 0;
    // The reader must end exactly on the last bit; bits left over count as a failed read.
    const bool read = ReadWireUserCmd(bytes, bits, &at, m_LastRead, command) && at == bits;
    // After number 41 only 42 is taken. A last number of 0 means there is none to follow, so
    // whatever number comes first is accepted.
    const int32_t expected = m_LastRead.number + 1;
    if (!read || (m_LastRead.number != 0 && command.number != expected)) {
        Warning("prediction server: command refused (%s, number %d after %d)\n",
                read ? "out of order" : "incomplete", command.number, m_LastRead.number);
        ++m_Refused;
        return false;
    }
    m_LastRead = command;
    m_Pending.push_back(command);
    return true;
}

// Runs the queue in order of arrival and returns how many commands were in it.
int32_t PredictionServer::RunPendingCommands() {
    const int32_t ran = static_cast<int32_t>(m_Pending.size());
    for (const WireUserCmd& command : m_Pending) RunCommand(command);
    m_Pending.clear();
    return ran;
}

void PredictionServer::RunCommand(const WireUserCmd& wire) {
    // The number and the count advance even when no copy exists to move.
    m_LastRun = wire.number;
    ++m_Runs;
    if (!m_pPlayer) return;
    C_BasePlayer* player = m_pPlayer;
    // The globals are shared with the client, so both times are saved here and put back at the
    // end.
    const float curtime = m_Globals.curtime;
    const float frametime = m_Globals.frametime;
    // Movement sees the player's own time, not the host's: tick 200 at 0.015 seconds a tick is 3.0
    // seconds.
    m_Globals.curtime = static_cast<float>(m_TickBase) * m_Globals.interval_per_tick;
    m_Globals.frametime = m_Globals.interval_per_tick;

    // Movement staggers its periodic checks by command number plus entity
    // index. The copy stands at another slot than the client's player, so
    // its command number is moved by the difference: both then check on the
    // same commands, as one player on a real server would.
    CUserCmd command;
    // With the client at slot 1 and the copy at 33, command 100 becomes 68, and 68 + 33 equals 100
    // + 1.
    command.number = wire.number + m_ClientIndex - m_CopyIndex;
    command.tick = wire.tick;
    command.view_angles = QAngle(wire.angles[0], wire.angles[1], wire.angles[2]);
    command.forward_move = wire.forwardMove;
    command.side_move = wire.sideMove;
    command.up_move = wire.upMove;
    command.buttons = wire.buttons;
    command.impulse = wire.impulse;
    // The command lives on this function's stack, so the pointer must be cleared again before
    // returning.
    player->SetCurrentCommand(&command);

    PlayerMoveState move;
    // Sounds and effects of the move are the client's to play.
    move.firstRun = false;
    move.playerHandle = player->GetOwnHandle();
    move.velocity = m_Velocity;
    move.origin = m_Origin;
    move.oldAngles = move.angles;
    // The buttons of the command before, stored back below, let movement tell a new press from a
    // held one.
    move.oldButtons = player->m_Local.m_nOldButtons;
    move.clientMaxSpeed = player->m_flMaxspeed;
    move.angles = command.view_angles;
    move.viewAngles = command.view_angles;
    move.absViewAngles = command.view_angles;
    move.impulse = command.impulse;
    move.buttons = command.buttons;
    move.forwardMove = command.forward_move;
    move.sideMove = command.side_move;
    move.upMove = command.up_move;
    move.constraintCenter = player->m_vecConstraintCenter;
    move.constraintRadius = player->m_flConstraintRadius;
    move.constraintWidth = player->m_flConstraintWidth;
    move.constraintSpeedFactor = player->m_flConstraintSpeedFactor;
    m_pMovement->MovePlayer(player, &move);

    // Origin and velocity return to the server's own members, from which the next command starts
    // and State reports.
    m_Velocity = move.velocity;
    m_Origin = move.origin;
    player->m_Local.m_nOldButtons = move.buttons;
    player->m_flMaxspeed = move.clientMaxSpeed;
    player->pl.v_angle = command.view_angles;
    player->SetCurrentCommand(nullptr);
    // Each command uses up exactly one tick, which keeps the tick base in step with the commands
    // run.
    ++m_TickBase;
    m_Globals.curtime = curtime;
    m_Globals.frametime = frametime;
}

// Shifts the origin without a command and keeps the velocity, so the client cannot have predicted
// it; the next State carries the new place.
void PredictionServer::Push(const Vector& offset) { m_Origin = m_Origin + offset; }

// Unlike Push, this also stops the player.
void PredictionServer::Teleport(const Vector& origin) {
    m_Origin = origin;
    m_Velocity = Vector(0.0f, 0.0f, 0.0f);
}

// Command and instance are fixed at 0, so the id depends only on the client's slot and stays the
// same between calls.
uint32_t PredictionServer::ClientPlayerId() const {
    return PredictableIdWord(m_ClientIndex, 0, kPlayerSpawnLocation, 0);
}

// Builds the property tree for the client's player from the copy's fields and this object's
// origin, velocity and tick base. It changes nothing, so it can be called repeatedly between
// commands.
ServerPropList PredictionServer::State(uint32_t predictableId) const {
    const C_BasePlayer* p = m_pPlayer;
    // Before the copy exists, the state it starts with.
    const int32_t flags = p ? p->m_fFlags : 0;
    const int32_t ground = p ? NetHandleOf(p->m_hGroundEntity) : static_cast<int32_t>(kNoNetworkHandle);
    const float viewHeight = p ? p->m_vecViewOffset.z : m_Settings.viewHeight;
    const float maxSpeed = p ? p->m_flMaxspeed : m_Settings.maxSpeed;
    const int32_t moveType = p ? p->m_MoveType : MOVETYPE_WALK;
    const int32_t waterLevel = p ? p->m_nWaterLevel : 0;
    const Vector baseVelocity = p ? p->m_vecBaseVelocity : Vector(0.0f, 0.0f, 0.0f);
    const QAngle viewAngles = p ? p->pl.v_angle : QAngle(0.0f, 0.0f, 0.0f);
    // Null without a copy, so each local field below carries its own starting value.
    const CPlayerLocalData* l = p ? &p->m_Local : nullptr;
    ServerPropList localData = {
        ServerProp::Int("m_bDucked", l && l->m_bDucked ? 1 : 0),
        ServerProp::Int("m_bDucking", l && l->m_bDucking ? 1 : 0),
        ServerProp::Int("m_bInDuckJump", l && l->m_bInDuckJump ? 1 : 0),
        ServerProp::Float("m_flDucktime", l ? l->m_flDucktime : 0.0f),
        ServerProp::Float("m_flDuckJumpTime", l ? l->m_flDuckJumpTime : 0.0f),
        ServerProp::Float("m_flJumpTime", l ? l->m_flJumpTime : 0.0f),
        ServerProp::Float("m_flFallVelocity", l ? l->m_flFallVelocity : 0.0f),
        ServerProp::Float("m_flStepSize", l ? l->m_flStepSize : m_Settings.stepSize),
        // A hard landing kicks the view; prediction compares the kick too.
        ServerProp::Vec("m_vecPunchAngle", l ? l->m_vecPunchAngle.x : 0.0f, l ? l->m_vecPunchAngle.y : 0.0f,
                        l ? l->m_vecPunchAngle.z : 0.0f),
        ServerProp::Vec("m_vecPunchAngleVel", l ? l->m_vecPunchAngleVel.x : 0.0f,
                        l ? l->m_vecPunchAngleVel.y : 0.0f, l ? l->m_vecPunchAngleVel.z : 0.0f),
        ServerProp::Int("m_bAllowAutoMovement", 1),
    };
    // Only the tick's remainder by 100 is sent: tick 1234 goes out as 34.
    const int32_t simulationTick = m_Net.SnapshotTick() % 100;
    ServerPropList entity = {ServerProp::Int("m_flSimulationTime", simulationTick),
                             ServerProp::Vec("m_vecOrigin", m_Origin.x, m_Origin.y, m_Origin.z),
                             ServerProp::Int("movetype", moveType)};
    // An id of 0 leaves the whole table out instead of sending an empty id.
    if (predictableId != 0)
        entity.push_back(ServerProp::Table(
            "predictable_id", {ServerProp::Int("m_PredictableID", static_cast<int32_t>(predictableId)),
                               ServerProp::Int("m_bIsPlayerSimulated", 0)}));
    return {
        // The player's base tables nest down to the entity's: combat
        // character, flex, overlay, animating, entity.
        ServerProp::Table(
            "baseclass",
            {ServerProp::Table(
                "baseclass",
                {ServerProp::Table(
                    "baseclass",
                    {ServerProp::Table("baseclass", {ServerProp::Table("baseclass", entity)})})})}),
        ServerProp::Table(
            "localdata",
            {ServerProp::Table("m_Local", localData), ServerProp::Float("m_vecViewOffset[2]", viewHeight),
             ServerProp::Int("m_nTickBase", m_TickBase), ServerProp::Int("m_hGroundEntity", ground),
             ServerProp::Float("m_vecVelocity[0]", m_Velocity.x),
             ServerProp::Float("m_vecVelocity[1]", m_Velocity.y),
             ServerProp::Float("m_vecVelocity[2]", m_Velocity.z),
             ServerProp::Vec("m_vecBaseVelocity", baseVelocity.x, baseVelocity.y, baseVelocity.z),
             ServerProp::Int("m_nWaterLevel", waterLevel)}),
        ServerProp::Table("pl", {ServerProp::Vec("v_angle", viewAngles.x, viewAngles.y, viewAngles.z)}),
        ServerProp::Int("m_iHealth", p ? p->m_iHealth : m_Settings.health),
        ServerProp::Float("m_flMaxspeed", maxSpeed),
        ServerProp::Int("m_fFlags", flags),
    };
}

}  // namespace host
