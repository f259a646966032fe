// The host's server for a predicting client: it keeps its own copy of the
// local player, reads each user command the client sends with the host's
// own reader, moves the copy with the module's shared movement
// ("GameMovement001") over the same trace world, and answers with the
// player's networked state and the number of the last command it ran.
//
// The copy is a "CBasePlayer" the host creates through the network layer
// at a player slot of its own and then stops sending, so the client keeps
// it dormant: nothing of the client's frame (interpolation, simulation,
// drawing) touches it, and only the host moves it. Players have no
// collision box in the trace world, so neither player is in the other's way.
#pragma once
#include <cstdint>
#include <vector>

#include "host/netlayer.h"
#include "host/usercmdwire.h"
#include "math/vector.h"

class C_BasePlayer;
class IGameMovement;
struct EngineGlobals;

namespace host {

// The networked class of the predicted player and of its server copy.
constexpr const char* kPredictedPlayerClass = "CBasePlayer";

// The predictable id a server gives what it creates for a player, packed
// as the client's receive table takes it: bit 0 acknowledged (never set by
// the server: the client sets it when the entity arrives), bits 1-5 the
// player's slot (its entity index minus one), bits 6-15 the low bits of the
// command that created it, bits 16-27 a hash of where the server created it
// (never 0, so that an id is in use even for slot 0 and command 0), bits
// 28-31 its instance among like creations of that command. 0 (no id) for a
// player index outside 1 to 32.
uint32_t PredictableIdWord(int32_t playerIndex, int32_t command, const char* location, int32_t instance);

// What the server lets the player do; the client hears the same values in
// the player's first update.
struct ServerPlayerSettings {
    float maxSpeed = 320.0f;   // units/s, "m_flMaxspeed"
    float stepSize = 18.0f;    // units a walk climbs without a jump
    float viewHeight = 64.0f;  // eyes above the feet, units
    int32_t health = 100;
};

class PredictionServer {
public:
    // `copyIndex`: the player slot the server's copy takes (never the
    // client's own); `clientIndex`: the slot of the client's local player.
    PredictionServer(ClientNetworkLayer& net, IGameMovement* movement, EngineGlobals& globals,
                     int32_t clientIndex, int32_t copyIndex);
    ~PredictionServer();
    PredictionServer(const PredictionServer&) = delete;
    PredictionServer& operator=(const PredictionServer&) = delete;

    // Creates the copy standing at `origin` with tick base `tickBase`; false
    // when the module has no player class or the slot is taken.
    bool Spawn(const Vector& origin, int32_t tickBase, const ServerPlayerSettings& settings = {});
    // The copy goes; safe to call twice.
    void Remove();
    bool Spawned() const { return m_pPlayer != nullptr; }

    // One command as the client wrote it: `bits` bits of `bytes`, a delta
    // against the last command the server read. A command that does not
    // read back completely, or whose number does not follow the last one
    // read, is refused with a message and changes nothing.
    bool ReceiveCommand(const std::vector<unsigned char>& bytes, int32_t bits);
    // Runs every command received and not yet run; answers how many ran.
    int32_t RunPendingCommands();

    // The number of the last command run (0 before the first): what the
    // next update acknowledges.
    int32_t LastCommandRun() const { return m_LastRun; }
    int32_t CommandsRun() const { return m_Runs; }
    int32_t CommandsRefused() const { return m_Refused; }

    // ---- Disturbances a script may cause ----
    // The player is shoved by `offset` (units) where it stands.
    void Push(const Vector& offset);
    // The player is put at `origin`, standing still.
    void Teleport(const Vector& origin);

    // What the client's player hears of the server's: origin, velocity,
    // flags, ground, tick base and the movement state, as one update of the
    // class's tables.
    ServerPropList NetworkedState() const { return State(0); }
    // The same when the client's player is created, with the predictable id
    // the server gave the player it spawned for the client. A delta update
    // leaves the id as it was, so the later updates do not carry it.
    ServerPropList SpawnState() const { return State(ClientPlayerId()); }
    // The id of the client's player: its slot, the last command run when it
    // was spawned (none yet: 0), the spawn's hash, the first instance.
    uint32_t ClientPlayerId() const;

    const Vector& Origin() const { return m_Origin; }
    const Vector& Velocity() const { return m_Velocity; }
    int32_t TickBase() const { return m_TickBase; }
    C_BasePlayer* Player() const { return m_pPlayer; }

private:
    void RunCommand(const WireUserCmd& command);
    // `predictableId` 0 leaves the client's id untouched.
    ServerPropList State(uint32_t predictableId) const;

    ClientNetworkLayer& m_Net;
    IGameMovement* m_pMovement;
    EngineGlobals& m_Globals;
    int32_t m_ClientIndex;
    int32_t m_CopyIndex;
    ServerPlayerSettings m_Settings;
    C_BasePlayer* m_pPlayer = nullptr;  // the module's object, released through the layer

    // The player's state the server keeps itself, as a move record does:
    // where it stands, how fast it goes, and its tick base.
    Vector m_Origin;
    Vector m_Velocity;
    int32_t m_TickBase = 0;

    WireUserCmd m_LastRead;  // what deltas are read against
    std::vector<WireUserCmd> m_Pending;
    int32_t m_LastRun = 0;
    int32_t m_Runs = 0;
    int32_t m_Refused = 0;
};

}  // namespace host
