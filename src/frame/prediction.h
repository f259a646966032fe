// Client-side prediction of the local player: every update the predicted
// entities go back to the last state the server confirmed, the commands the
// server has not yet acknowledged run again through the shared movement,
// and the server's answer is measured against what was predicted.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "entities/ehandle.h"
#include "frame/gamemovement.h"
#include "frame/usercmd.h"
#include "math/vector.h"

class C_BaseEntity;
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

// The command ring holds 90 commands; one slot stays free for the command
// being built, so an update re-runs at most 89.
constexpr int32_t kMaxPredictedCommands = 90;

class CPrediction : public IPrediction {
public:
    CPrediction();
    ~CPrediction() override;

    // ---- IPrediction (slots 1-14) ----
    void InitPrediction() override;
    void ShutdownPrediction() override;
    void UpdatePrediction(int32_t startFrame, bool validFrame, int32_t incomingAcknowledged,
                          int32_t outgoingCommand) override;
    void BeforeEntityPacket(int32_t commandsAcknowledged, int32_t worldUpdatePacket) override;
    void AfterEntityPacket() override;
    bool AfterNetworkData(int32_t commandsAcknowledged) override;
    void OnUncompressedPacket() override;
    int32_t GetLocalWaterLevel() override;
    void ReadViewOrigin(Vector& origin) override;
    void WriteViewOrigin(const Vector& origin) override;
    void ReadViewAngles(QAngle& angles) override;
    void WriteViewAngles(const QAngle& angles) override;
    void ReadLocalViewAngles(QAngle& angles) override;
    void WriteLocalViewAngles(const QAngle& angles) override;

    // ---- CPrediction (slots 15-23) ----
    virtual const char* GetPredictionClassName() const;  // 15
    // True while commands are being re-run.
    virtual bool IsPredicting() const;  // 16
    // True while the command being run has never been predicted before:
    // the run that may play sounds and effects.
    virtual bool IsFirstPrediction() const;  // 17
    // The world-update packet number given before the last entity packet.
    virtual int32_t GetWorldPacketNumber() const;                                                   // 18
    virtual void RunUserCommand(C_BasePlayer* player, CUserCmd* command, IMoveHelper* moveHelper);  // 19
    virtual void FillMoveRecord(C_BasePlayer* player, CUserCmd* command, IMoveHelper* moveHelper,
                                PlayerMoveState* move);                                            // 20
    virtual void ApplyMoveRecord(C_BasePlayer* player, CUserCmd* command, PlayerMoveState* move);  // 21
    virtual void UpdateIdealPitch(C_BasePlayer* player, const Vector& origin, const QAngle& angles,
                                  const Vector& viewOffset);  // 22
    virtual void RunUpdate(bool receivedNewWorldUpdate, bool validFrame, int32_t incomingAcknowledged,
                           int32_t outgoingCommand);  // 23

    // ---- The steps of an update and of the packet hooks ----
    // False when the loop ran past the ring.
    bool RerunCommands(bool receivedNewWorldUpdate, C_BasePlayer* player, int32_t incomingAcknowledged,
                       int32_t outgoingCommand);
    // The slot of the first command to run (1 = the command after the
    // acknowledged one); restores or shifts the stored frames it relies on.
    int32_t FirstCommandSlot(bool receivedNewWorldUpdate, int32_t incomingAcknowledged,
                             int32_t outgoingCommand);
    void SimulatePredictables(int32_t commandNumber, float time, CUserCmd* command, C_BasePlayer* player);
    void CheckPredictionError(int32_t commandsAcknowledged);
    void ReinitPredictables();
    void StopAllPrediction();
    void ReleaseStaleEntities(int32_t sequenceNumber);
    void EndStaleTouches();
    // Whether "cl_pdump" or "cl_pclass" names the entity.
    bool IsDumpTarget(C_BaseEntity* entity) const;

    // ---- State the host and tests read ----
    float GetIdealPitch() const { return m_flIdealPitch; }
    int32_t GetCommandsPredicted() const { return m_nCommandsPredicted; }
    int32_t GetServerCommandsAcknowledged() const { return m_nServerCommandsAcknowledged; }
    bool PreviousAckHadErrors() const { return m_bPreviousAckHadErrors != 0; }
    int32_t GetPreviousStartFrame() const { return m_nPreviousStartFrame; }
    EHandle GetLastGround() const { return m_hLastGround; }
    // The slot of the first command of the last update, and how many
    // commands it ran (0 when none).
    int32_t GetLastFirstSlot() const { return m_nLastFirstSlot; }
    int32_t GetLastCommandsRun() const { return m_nLastCommandsRun; }

    // Only for tests that exercise code which asks the flags or the packet
    // number without running an update.
    void SetPredictionFlagsForTest(bool inPrediction, bool firstTime) {
        m_bInPrediction = inPrediction;
        m_bFirstTimePredicted = firstTime;
    }
    void SetWorldPacketNumberForTest(int32_t packet) { m_nIncomingPacketNumber = packet; }
    // Puts the counters where a previous update would have left them.
    void SetPredictedCountsForTest(int32_t commandsPredicted, int32_t serverAcknowledged, bool hadErrors) {
        m_nCommandsPredicted = commandsPredicted;
        m_nServerCommandsAcknowledged = serverAcknowledged;
        m_bPreviousAckHadErrors = hadErrors ? 1 : 0;
    }

private:
    void StorePredictionResults(int32_t slot);
    void RestoreEntitiesToSlot(int32_t slot);

    EHandle m_hLastGround;  // -1 when none
    bool m_bInPrediction = false;
    bool m_bFirstTimePredicted = false;
    bool m_bOldCLPredictValue = false;
    int32_t m_nPreviousStartFrame = -1;
    int32_t m_nCommandsPredicted = 0;
    int32_t m_nServerCommandsAcknowledged = 0;
    int32_t m_bPreviousAckHadErrors = 0;
    int32_t m_nIncomingPacketNumber = 0;
    float m_flIdealPitch = 0.0f;  // degrees, positive looks down

    int32_t m_nLastFirstSlot = 0;
    int32_t m_nLastCommandsRun = 0;
    // Kept between commands: a command's old angles are the angles the
    // previous one moved with.
    PlayerMoveState m_MoveRecord;
};

// The game's prediction object; the module-wide prediction pointer and the
// exported interface both yield its single static instance.
class CSDKPrediction : public CPrediction {
public:
    ~CSDKPrediction() override;
    const char* GetPredictionClassName() const override;
    void FillMoveRecord(C_BasePlayer* player, CUserCmd* command, IMoveHelper* moveHelper,
                        PlayerMoveState* move) override;
    void ApplyMoveRecord(C_BasePlayer* player, CUserCmd* command, PlayerMoveState* move) override;
};

extern CPrediction* prediction;

class ConVar;
// "cl_predict": whether the client predicts the local player.
extern ConVar cl_predict;
// "cl_showerror": 1 prints prediction errors, 2 also every differing field;
// -n reports the fields of entity n only.
extern ConVar cl_showerror;
extern ConVar cl_predictweapons;
extern ConVar cl_lagcompensation;
extern ConVar cl_idealpitchscale;
extern ConVar cl_predictionlist;
extern ConVar cl_pdump;
extern ConVar cl_pclass;
extern ConVar cl_pred_optimize;
