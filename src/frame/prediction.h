// Client-side prediction of the local player.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "entities/ehandle.h"
#include "frame/usercmd.h"

class C_BasePlayer;
class IMoveHelper;

// What prediction remembers of an entity it created while running a
// command: where and when it was made, and the server's entity that took
// its place once that arrived.
struct PredictionContext {
    const char* m_pszCreationModule = nullptr;  // not owned
    int32_t m_nCreationLineNumber = 0;
    int32_t m_nCreationCommandNumber = 0;
    EHandle m_hServerEntity;
};

class CPrediction : public IPrediction {
public:
    virtual ~CPrediction() = default;
    // After the entities took the data of a network update. Comparing the
    // predicted fields with the received ones comes with the prediction
    // code.
    virtual void AfterEntityPacket() {}

    // The number of the network update being taken in; the prediction code
    // keeps it current.
    int32_t GetIncomingPacketNumber() const { return m_nIncomingPacketNumber; }
    void SetIncomingPacketNumber(int32_t packet) { m_nIncomingPacketNumber = packet; }

    // While prediction re-runs commands; the first run of a command is the
    // one that may play sounds and effects. The prediction code sets them
    // around each command; for now only tests do.
    bool IsPredicting() const { return m_bInPrediction; }
    bool IsFirstPrediction() const { return m_bFirstTimePredicted; }
    void SetPredictionFlags(bool inPrediction, bool firstTime) {
        m_bInPrediction = inPrediction;
        m_bFirstTimePredicted = firstTime;
    }

    // Runs one command of the player with the move helper. Until the
    // prediction code runs it, the call is kept for the player code to be
    // checked against: the number of calls and the last arguments.
    void RunUserCommand(C_BasePlayer* player, const CUserCmd* command, IMoveHelper* moveHelper);
    int32_t RunUserCommandCalls() const { return m_nRunCalls; }
    C_BasePlayer* LastRunPlayer() const { return m_pLastRunPlayer; }
    const CUserCmd& LastRunCommand() const { return m_LastRunCommand; }
    IMoveHelper* LastRunMoveHelper() const { return m_pLastRunMoveHelper; }

private:
    int32_t m_nRunCalls = 0;
    C_BasePlayer* m_pLastRunPlayer = nullptr;  // borrowed, only compared
    CUserCmd m_LastRunCommand;
    IMoveHelper* m_pLastRunMoveHelper = nullptr;
    int32_t m_nIncomingPacketNumber = 0;
    bool m_bInPrediction = false;
    bool m_bFirstTimePredicted = true;
};

// The game's prediction object; the module-wide prediction pointer and the
// exported interface both yield its single static instance.
class CSDKPrediction : public CPrediction {
public:
};

extern CPrediction* prediction;

class ConVar;
// "cl_predict": whether the client predicts the local player.
extern ConVar cl_predict;
// "cl_showerror": 1 prints prediction errors, 2 also every differing field;
// -n reports the fields of entity n only.
extern ConVar cl_showerror;
