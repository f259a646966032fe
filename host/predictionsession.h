// The engine's side of a predicting client, frame by frame: it builds the
// local player's user command, sends it to the host's server (which runs it
// a few frames later), takes the server's answer in as a network update
// with the prediction hooks around it, and asks the client to predict.
// A script may disturb the server between frames: a push, a teleport,
// dropped updates, a full update.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/predictionserver.h"
#include "math/vector.h"

class IBaseClientDLL;
class IClientEntityList;
class IGameMovement;
class IPrediction;
class C_BasePlayer;
class CPrediction;

namespace host {

// What the player does in one frame. The view travels in 16 bits and moves
// in whole units, so a course keeps to angles that are whole multiples of
// 360/65536 degrees and to whole moves: the server then runs the very
// command the client predicted.
struct PredictionInput {
    float pitch = 0.0f;  // degrees
    float yaw = 0.0f;    // degrees
    bool forward = false;
    bool back = false;
    bool jump = false;
};

// One network update as the engine handled it.
struct PredictionUpdate {
    int32_t frame = 0;
    int32_t acknowledged = 0;      // commands this update acknowledged
    int32_t lastAcknowledged = 0;  // the number of the last of them
    int32_t outgoing = 0;          // the newest command built when it arrived
    bool full = false;             // an uncompressed update
};

// One prediction step of a frame, as the client's prediction object left it.
struct PredictionStep {
    int32_t frame = 0;
    int32_t startFrame = 0;
    int32_t incomingAcknowledged = 0;
    int32_t outgoingCommand = 0;
    int32_t commandsPredicted = 0;  // the slot of the newest command run
    int32_t commandsRun = 0;        // commands the update ran
    int32_t firstSlot = 0;          // slot of the first command it ran; 0 when none ran
};

struct PredictionSessionSettings {
    int32_t clientIndex = 1;  // the local player's slot
    int32_t copyIndex = 2;    // the slot of the server's copy
    // Frames a command takes to reach the server, and frames between the
    // server's updates.
    int32_t latencyFrames = 2;
    int32_t updateEvery = 2;
    Vector start;
    ServerPlayerSettings player;
};

class PredictionSession {
public:
    PredictionSession(IBaseClientDLL* client, IPrediction* prediction, IGameMovement* movement,
                      IClientEntityList* entities, FakeEngine& engine,
                      const PredictionSessionSettings& settings);
    ~PredictionSession();
    PredictionSession(const PredictionSession&) = delete;
    PredictionSession& operator=(const PredictionSession&) = delete;

    // The world entity (unless the list has one), the local player and the
    // server's copy, both at the settings' start; the first network update
    // follows at once. False, with a message, when any of them could not be
    // made.
    bool Start();
    // Every entity Start made goes.
    void Stop();

    // One engine frame.
    void Frame(const PredictionInput& input);
    void Frames(int32_t count, const PredictionInput& input) {
        for (int32_t i = 0; i < count; ++i) Frame(input);
    }

    // ---- Disturbances: they act on the server at once and reach the
    // client with its next update ----
    void Push(const Vector& offset) { m_Server.Push(offset); }
    void Teleport(const Vector& origin) { m_Server.Teleport(origin); }
    // The next `count` updates are lost on the way.
    void DropUpdates(int32_t count) { m_DropUpdates += count; }
    // The next update is sent uncompressed.
    void FullUpdate() { m_FullUpdatePending = true; }

    PredictionServer& Server() { return m_Server; }
    C_BasePlayer* ClientPlayer() const { return m_pPlayer; }
    // Whether the client had made its player predicted by the time the
    // packet that created it was decoded: from the player's predictable id,
    // before any data-changed notification.
    bool PredictedOnArrival() const { return m_PredictedOnArrival; }
    const std::vector<PredictionUpdate>& Updates() const { return m_Updates; }
    const std::vector<PredictionStep>& Steps() const { return m_Steps; }
    int32_t Frame() const { return m_Frame; }
    int32_t LastCommand() const { return m_Command; }

    // The lines of the engine's notification area printed since the last
    // call (prediction's errors and its predictables list), with their line,
    // duration and colour.
    std::vector<FakeEngineClient::NotifyRecord> TakeNotifyRecords();

private:
    struct SentCommand {
        int32_t arrivesAt = 0;  // frame
        std::vector<unsigned char> bytes;
        int32_t bits = 0;
    };

    void NetworkUpdate();
    void ReleaseKeys();
    void SendCommand();
    void DeliverCommands();
    void Predict();

    IBaseClientDLL* m_pClient;
    IPrediction* m_pPrediction;
    CPrediction* m_pPredictionObject;  // the same object, for what only its class tells
    IClientEntityList* m_pEntities;
    FakeEngine& m_Engine;
    ClientNetworkLayer m_Net;
    PredictionServer m_Server;
    PredictionSessionSettings m_Settings;
    C_BasePlayer* m_pPlayer = nullptr;  // the module's, released through the layer
    bool m_WorldMade = false;
    bool m_PredictedOnArrival = false;

    int32_t m_Frame = 0;
    int32_t m_Command = 0;       // the newest command built
    int32_t m_Acknowledged = 0;  // the last command number the client heard acknowledged
    int32_t m_StartFrame = 0;    // the server tick of the newest update received
    bool m_ValidFrame = false;
    int32_t m_PacketNumber = 0;
    int32_t m_DropUpdates = 0;
    bool m_FullUpdatePending = false;
    bool m_ForwardHeld = false;
    bool m_BackHeld = false;
    std::deque<SentCommand> m_InFlight;
    std::vector<unsigned char> m_WriteBuffer;
    std::vector<PredictionUpdate> m_Updates;
    std::vector<PredictionStep> m_Steps;
    size_t m_NotifyRead = 0;
};

}  // namespace host

namespace host {

// The default session's prediction leg: a walk with a jump and a turn, then
// a push, a teleport, dropped updates and a full update from the server,
// printing (when `verbose`) a line per frame with the commands the last
// update acknowledged, the first slot and the commands re-run, and every
// error line prediction printed, and a line on the player the client made
// predicted from its predictable id. True when the player was predicted
// from that id as it arrived, the undisturbed part recorded no error, the
// push was recorded, and the client stood where the server did at the end.
// The world and the players it adds are gone when it returns.
bool RunPredictionCourse(IBaseClientDLL* client, IPrediction* prediction, IGameMovement* movement,
                         IClientEntityList* entities, FakeEngine& engine, bool verbose, std::FILE* out);

}  // namespace host
