// Client-side prediction.
//
// Sections:
//   Console variables and the module's object
//   The engine's view of the local player (interface slots 8-14)
//   One update: UpdatePrediction, RunUpdate, RerunCommands, FirstCommandSlot
//   One command: SimulatePredictables, RunUserCommand, the move record
//   Ideal pitch
//   Packet hooks and the checks after network data
//   Starting, stopping and releasing predictables
#include "frame/prediction.h"

#include <cstring>

#include "animation/c_baseanimating.h"
#include "effects/predictionsystem.h"
#include "engine/engineclient.h"
#include "entities/bullets.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/iclientvehicle.h"
#include "entities/predictablelist.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "frame/gamemovement.h"
#include "frame/input.h"
#include "frame/interface.h"
#include "frame/predictableid.h"
#include "frame/predictioncopy.h"
#include "frame/predictionpack.h"
#include "hud/pdumppanel.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"

// ---------------------------------------------------------------------------
// Console variables and the module's object

ConVar cl_predict("cl_predict", "1", 0x200, "Perform client side prediction.");
ConVar cl_showerror("cl_showerror", "0", 0x4000,
                    "Show prediction errors, 2 for above plus detailed field deltas.");
ConVar cl_predictweapons("cl_predictweapons", "1", 0x200,
                         "Perform client side prediction of weapon effects.");
ConVar cl_lagcompensation("cl_lagcompensation", "1", 0x200,
                          "Perform server side lag compensation of weapon firing events.");
ConVar cl_idealpitchscale("cl_idealpitchscale", "0.8", 0x80);
ConVar cl_predictionlist("cl_predictionlist", "0", 0x4000, "Show which entities are predicting\n");
ConVar cl_pdump("cl_pdump", "-1", 0x4000, "Dump info about this entity to screen.");
// IsDumpTarget reads this only while cl_pdump is -1; an entity index set there takes precedence.
ConVar cl_pclass("cl_pclass", "", 0x4000, "Dump entity by prediction classname.");
// UpdatePrediction tests for nonzero and FirstCommandSlot for 2 or more, so 2 turns on both
// savings. At 0 each update starts over at the first unacknowledged command.
ConVar cl_pred_optimize("cl_pred_optimize", "2", 0,
                        "Optimize for not copying data if didn't receive a network update (1), and also for "
                        "not repredicting if there were no errors (2).");

namespace {
CSDKPrediction g_Prediction;

constexpr const char* kBudgetPrediction = "Prediction";

// m_fFlags bit of entities that never move.
constexpr int32_t FL_STATICPROP = 0x40000;
// Entity flags marking the absolute transform, velocity and angular
// velocity stale: a restored or stored state no longer matches them.
constexpr int32_t kStaleTransformFlags = 0x3800;
// m_iEFlags bit of an entity already marked for deletion.
constexpr int32_t kEFlagKillMe = 0x1;
// LatchInterpolation flags: simulation and animation variables.
constexpr int32_t kLatchAll = 3;

// Origin errors smaller than this are rounding; larger than the teleport
// limit the server moved the player on purpose and nothing was mispredicted.
constexpr float kMinPredictionError = 0.5f;
constexpr float kTeleportLimit = 64.0f;
constexpr int32_t kErrorFirstLine = 20;
constexpr int32_t kErrorLines = 20;
constexpr int32_t kListLines = 20;  // notify lines 0-19 are the predictables list
// Frames each entity keeps besides its received block, for the list's sizes.
constexpr int32_t kStoredBlocks = kPredictedFrameSlots + 1;

// Ideal pitch: the view looks ahead over this many probes, 12 units apart.
constexpr int32_t kPitchProbes = 6;
// With a level view the six probes stand 36, 48, 60, 72, 84 and 96 units ahead of the player.
constexpr float kPitchFirstProbe = 36.0f;
constexpr float kPitchProbeStep = 12.0f;
constexpr float kPitchProbeDepth = 160.0f;
constexpr int32_t kCollisionGroupPlayerMovement = 8;

int32_t g_nPredictionErrorCount = 0;  // picks the notify line of the next error

// Without the engine's globals a tick lasts 0 seconds, so a time worked out from a tick base is 0
// as well.
float TickInterval() { return g_pGlobals ? g_pGlobals->interval_per_tick : 0.0f; }

// Sets frametime along with curtime, because code run for a command must see one fixed tick rather
// than the length of the rendered frame. UpdatePrediction puts the engine's values back
// afterwards.
void SetSimulationClock(float time) {
    if (!g_pGlobals) return;
    g_pGlobals->curtime = time;
    g_pGlobals->frametime = g_pGlobals->interval_per_tick;
}

C_BaseEntity* FromHandle(const EHandle& handle) { return ClientEntityList().BaseEntityFromHandle(handle); }

// Goes down the whole hierarchy: an attached child's world transform follows from its parent's, so
// a parent that moved leaves the child's outdated too.
void MarkStaleRecursive(C_BaseEntity* entity) {
    entity->m_iEFlags |= kStaleTransformFlags;
    for (C_BaseEntity* child = entity->GetFirstHierarchyChild(); child; child = child->GetNextHierarchyPeer())
        MarkStaleRecursive(child);
}

void NotifyLine(int32_t line, float duration, float r, float g, float b, const char* text) {
    if (!g_pEngineClient) return;
    NotifyPrintInfo info{};
    info.index = line;
    info.time_to_live = duration;
    info.color[0] = r;
    info.color[1] = g;
    info.color[2] = b;
    info.fixed_width_font = true;
    // The text is passed as an argument of a %s format, so a percent sign inside it prints as it
    // is.
    g_pEngineClient->Con_NXPrintf(&info, "%s", text);
}

}  // namespace

// The game's pointer and the interface exposed below reach the same object, so the engine's packet
// hooks and the game's calls work on one set of counters.
CPrediction* prediction = &g_Prediction;

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CSDKPrediction, IPrediction, VCLIENT_PREDICTION_INTERFACE_VERSION,
                                  g_Prediction);

CPrediction::CPrediction() = default;
CPrediction::~CPrediction() = default;

// Records the starting value so that AfterNetworkData reacts only to a later change of cl_predict.
void CPrediction::InitPrediction() { m_bOldCLPredictValue = cl_predict.GetBool(); }

void CPrediction::ShutdownPrediction() {}

const char* CPrediction::GetPredictionClassName() const { return "CPrediction"; }
bool CPrediction::IsPredicting() const { return m_bInPrediction; }
bool CPrediction::IsFirstPrediction() const { return m_bFirstTimePredicted; }
int32_t CPrediction::GetWorldPacketNumber() const { return m_nIncomingPacketNumber; }

// Forgets the earlier run. With both counts at 0 FirstCommandSlot has no stored results to build
// on, and a start frame of -1 makes the next UpdatePrediction treat its frame as new.
void CPrediction::OnUncompressedPacket() {
    m_nCommandsPredicted = 0;
    m_nServerCommandsAcknowledged = 0;
    m_nPreviousStartFrame = -1;
}

// ---------------------------------------------------------------------------
// The engine's view of the local player

int32_t CPrediction::GetLocalWaterLevel() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    return player ? player->m_nWaterLevel : 0;
}

void CPrediction::ReadViewOrigin(Vector& origin) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    origin = player ? player->GetParentRelativePosition() : Vector();
}

// Writes the network origin as well as the relative position, because FillMoveRecord starts the
// next move from m_vecNetworkOrigin. The interpolation history is dropped so that the view does
// not glide over from the old place.
void CPrediction::WriteViewOrigin(const Vector& origin) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    player->SetParentRelativePosition(origin);
    player->m_vecNetworkOrigin = origin;
    player->m_iv_vecOrigin.ResetHistory();
}

void CPrediction::ReadViewAngles(QAngle& angles) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    angles = player ? player->GetParentRelativeRotation() : QAngle();
}

// The angle counterpart of WriteViewOrigin: the entity's rotation and the received one are set
// together, and the old history goes so that nothing blends with it.
void CPrediction::WriteViewAngles(const QAngle& angles) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    player->SetParentRelativeRotation(angles);
    player->SetReceivedRotation(angles);
    player->m_iv_angRotation.ResetHistory();
}

// Reads the player's stored view angles, not the entity's rotation that ReadViewAngles returns;
// the two are set separately and may differ.
void CPrediction::ReadLocalViewAngles(QAngle& angles) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    angles = player ? player->pl.v_angle : QAngle();
}

void CPrediction::WriteLocalViewAngles(const QAngle& angles) {
    if (C_BasePlayer* player = C_BasePlayer::LocalPlayer()) player->StoreViewAngles(angles);
}

// ---------------------------------------------------------------------------
// One update

void CPrediction::UpdatePrediction(int32_t startFrame, bool validFrame, int32_t incomingAcknowledged,
                                   int32_t outgoingCommand) {
    PROFILE_SCOPE("CPrediction::Update", kBudgetPrediction);
    // The same start frame twice in a row means that no new world state came in between. For start
    // frames 40, 40, 41 the second call counts as not received and the other two as received. With
    // cl_pred_optimize at 0, or prediction off, each call counts as received.
    const bool received =
        !(startFrame == m_nPreviousStartFrame && cl_pred_optimize.GetInt() != 0 && cl_predict.GetBool());
    // Stored only after the comparison above, which needs the previous call's value.
    m_nPreviousStartFrame = startFrame;

    // Commands move the clock; the engine's own must come back unchanged.
    // The record holds a pointer, so it is copied as a record.
    EngineGlobals saved{};
    if (g_pGlobals) saved = *g_pGlobals;
    RunUpdate(received, validFrame, incomingAcknowledged, outgoingCommand);
    if (g_pGlobals) *g_pGlobals = saved;
}

// Brings the player's angles up to date, returns the predictables to the server's state if there
// is a new one, then runs the commands the server has not acknowledged. The counters of the last
// run are cleared before the early returns, so they read 0 when no command ran.
void CPrediction::RunUpdate(bool receivedNewWorldUpdate, bool validFrame, int32_t incomingAcknowledged,
                            int32_t outgoingCommand) {
    m_nLastFirstSlot = 0;
    m_nLastCommandsRun = 0;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    QAngle viewAngles;
    if (g_pEngineClient) g_pEngineClient->GetViewAngles(viewAngles);
    // Comes before the validFrame test, so the player turns with the view even on updates that run
    // no command.
    player->SetParentRelativeRotation(viewAngles);

    if (!validFrame) return;
    if (!cl_predict.GetBool()) {
        // With prediction off no command runs here to store the angles, so they are stored
        // directly.
        player->StoreViewAngles(viewAngles);
        return;
    }

    C_BaseAnimating::BumpBoneSetupCounter();
    // Has to be matched by the PopBoneAccess below; there is no return between the two, and one
    // added there would leave the access pushed.
    C_BaseAnimating::PushBoneAccess(true, true, "CPrediction::RunUpdate");
    // Runs before the restore and the commands, so client-created entities that are due to go take
    // no part in them.
    ReleaseStaleEntities(incomingAcknowledged);
    // Slot -1 lies below frame 0, where the first command's result is stored, so it is the state
    // from before any predicted command. Without a new update the restore is left to
    // FirstCommandSlot, which can go back to a later frame.
    if (receivedNewWorldUpdate) {
        CPredictableList* list = Predictables();
        for (int32_t i = 0; i < list->GetPredictableCount(); ++i) {
            C_BaseEntity* entity = list->GetPredictable(i);
            if (entity && entity->IsPredictedEntity())
                entity->RestoreData("RestoreOriginalEntityState", -1, PREDICTION_COPY_ALL);
        }
    }
    const bool success = RerunCommands(receivedNewWorldUpdate, player, incomingAcknowledged, outgoingCommand);
    C_BaseAnimating::PopBoneAccess("CPrediction::RunUpdate");

    if (!success) return;
    // Fetched again because running the commands may have changed the view; the ideal pitch below
    // must use the current angles.
    if (g_pEngineClient) g_pEngineClient->GetViewAngles(viewAngles);
    player->SetParentRelativeRotation(viewAngles);
    UpdateIdealPitch(player, player->GetParentRelativePosition(), player->GetParentRelativeRotation(),
                     player->m_vecViewOffset);
}

// Runs the commands from FirstCommandSlot's slot up to outgoingCommand. Slot n stands for command
// incomingAcknowledged + n, and its result is stored in frame n - 1. With 100 acknowledged and 103
// outgoing, slots 1 to 3 run commands 101 to 103 and fill frames 0 to 2.
bool CPrediction::RerunCommands(bool receivedNewWorldUpdate, C_BasePlayer* player,
                                int32_t incomingAcknowledged, int32_t outgoingCommand) {
    m_bInPrediction = true;

    // What the player stands on or rides was moved by the last run; it goes
    // back to where the server put it before the player's commands run again.
    C_BaseEntity* carrier = FromHandle(player->m_hGroundEntity);
    // Walks up through the parents too, since a lift may itself ride on something. The index test
    // ends the walk at the world, entity 0, and at entities that have no server index.
    while (carrier && carrier->index > 0) {
        carrier->MoveToLastReceivedPosition(false);
        carrier = carrier->GetHierarchyParent();
    }

    // Must follow the carrier's move back, and must be called once per run: it also clears the
    // counters that it decides by.
    int32_t slot = FirstCommandSlot(receivedNewWorldUpdate, incomingAcknowledged, outgoingCommand);
    m_nLastFirstSlot = slot;
    while (incomingAcknowledged + slot <= outgoingCommand && slot < kMaxPredictedCommands) {
        const int32_t commandNumber = incomingAcknowledged + slot;
        CUserCmd* command = input ? input->FindUserCommand(commandNumber) : nullptr;
        // A later command builds on the result of the one before, so a gap ends the run instead of
        // being skipped.
        if (!command) break;
        // Read before the command is marked as predicted below. It stays true only for the first
        // run of a command, and SimulatePredictables uses it to silence repeated effects.
        m_bFirstTimePredicted = !command->predicted;

        // Taken before the simulation, because RunUserCommand advances m_nTickBase. At tick base
        // 1000 and 0.015 seconds per tick the command runs at 15.0.
        const float time = static_cast<float>(player->m_nTickBase) * TickInterval();
        SimulatePredictables(commandNumber, time, command, player);
        // The simulation may have left the clock elsewhere, so it goes back to this command's time
        // for the touch checks. Those come before the store, so that the frame holds the state
        // after touches have ended.
        SetSimulationClock(time);
        EndStaleTouches();
        StorePredictionResults(slot - 1);

        // Counts slots from the acknowledged command, including those skipped this time, whereas
        // m_nLastCommandsRun counts only the commands run now.
        m_nCommandsPredicted = slot;
        ++m_nLastCommandsRun;
        if (commandNumber == outgoingCommand) player->m_nFinalPredictedTick = player->m_nTickBase;
        command->predicted = true;
        ++slot;
    }

    m_bInPrediction = false;
    return slot <= kMaxPredictedCommands;
}

// Picks the first slot to run and brings the predictables to the state just before it. The result
// is at least 1, because slot 0 would be the command already acknowledged.
int32_t CPrediction::FirstCommandSlot(bool receivedNewWorldUpdate, int32_t incomingAcknowledged,
                                      int32_t outgoingCommand) {
    int32_t skip = 0;
    if (!receivedNewWorldUpdate) {
        // Nothing new arrived: the stored frames still hold the results of
        // the commands run last time, so only the newer ones need running.
        skip = outgoingCommand - incomingAcknowledged - 1;
        // Without a newer command the subtraction can go below 0; the run then starts from slot 1.
        if (skip < 0) skip = 0;
        // With 100 acknowledged and commands 101 to 103 stored, a call for outgoing 103 again
        // gives skip 2: frame 1, the state after 102, is restored and 103 runs once more. For
        // outgoing 104 skip is 3, which equals the stored count, so nothing is restored and the
        // run goes on with 104.
        if (skip < m_nCommandsPredicted)
            RestoreEntitiesToSlot(skip - 1);
        else
            skip = m_nCommandsPredicted;
    } else if (cl_pred_optimize.GetInt() >= 2 && !m_bPreviousAckHadErrors && m_nCommandsPredicted > 0 &&
               m_nServerCommandsAcknowledged > 0 && m_nServerCommandsAcknowledged <= m_nCommandsPredicted) {
        // The server agreed with every acknowledged command: their stored
        // results stay valid and shift down to the new acknowledged one.
        RestoreEntitiesToSlot(m_nCommandsPredicted - 1);
        // With 5 commands predicted and 2 of them acknowledged, frame 4 is restored, the frames
        // move down by 2 and skip becomes 3. The run starts at slot 4, which counted from the new
        // acknowledged command is the first one not yet predicted. The restore must come before
        // the shift, since it uses the old frame numbers.
        CPredictableList* list = Predictables();
        for (int32_t i = 0; i < list->GetPredictableCount(); ++i) {
            C_BaseEntity* entity = list->GetPredictable(i);
            if (entity && entity->IsPredictedEntity())
                entity->ShiftFrames(m_nServerCommandsAcknowledged, m_nCommandsPredicted);
        }
        skip = m_nCommandsPredicted - m_nServerCommandsAcknowledged;
    } else {
        // Nothing stored can be reused, so every unacknowledged command is due again, starting
        // from the received state that RunUpdate restored.
        skip = 0;
        C_BasePlayer* player = C_BasePlayer::LocalPlayer();
        if (g_pGlobals && player) {
            const float savedTime = g_pGlobals->curtime;
            // The histories are reset with the clock one tick before the first command's time, so
            // the values latched by that command come later than the reset. At tick base 1000 and
            // 0.015 seconds per tick that is 14.985, ahead of 15.0.
            g_pGlobals->curtime = static_cast<float>(player->m_nTickBase - 1) * TickInterval();
            CPredictableList* list = Predictables();
            for (int32_t i = 0; i < list->GetPredictableCount(); ++i)
                if (C_BaseEntity* entity = list->GetPredictable(i)) entity->ResetInterpolation();
            g_pGlobals->curtime = savedTime;
        }
    }
    // Cleared only after the choice above has used them. RerunCommands counts the predicted
    // commands anew, and AfterNetworkData adds up acknowledgements until the next call.
    m_nCommandsPredicted = 0;
    m_bPreviousAckHadErrors = 0;
    m_nServerCommandsAcknowledged = 0;
    return skip + 1;
}

// A slot of -1 gives the state from before the first command. FirstCommandSlot asks for it when
// skip is 0. Client-created entities are passed over, as they have no received state to start
// from.
void CPrediction::RestoreEntitiesToSlot(int32_t slot) {
    CPredictableList* list = Predictables();
    for (int32_t i = 0; i < list->GetPredictableCount(); ++i) {
        C_BaseEntity* entity = list->GetPredictable(i);
        if (entity && entity->IsPredictedEntity())
            entity->RestoreData("RestoreEntityToPredictedFrame", slot, PREDICTION_COPY_ALL);
    }
}

// Slot here is the frame index, one less than the command's slot. The transforms are marked stale
// before the copy is taken, so the marking belongs to the state being stored.
void CPrediction::StorePredictionResults(int32_t slot) {
    CPredictableList* list = Predictables();
    for (int32_t i = 0; i < list->GetPredictableCount(); ++i) {
        C_BaseEntity* entity = list->GetPredictable(i);
        if (!entity || !entity->IsPredictedEntity()) continue;
        MarkStaleRecursive(entity);
        entity->SaveData("StorePredictionResults", slot, PREDICTION_COPY_ALL);
    }
}

// ---------------------------------------------------------------------------
// One command

void CPrediction::SimulatePredictables(int32_t commandNumber, float time, CUserCmd* command,
                                       C_BasePlayer* player) {
    // Leaves a copy of the command with the player, so a change made to the pending copy does not
    // reach the input's own record. The number is set from the slot, whatever the record held.
    player->m_bCommandPending = true;
    player->m_PendingCommand = *command;
    player->m_PendingCommand.number = commandNumber;

    // A command run again must not play its sounds and effects again.
    IPredictionSystem::SuppressEvents(!m_bFirstTimePredicted);

    CPredictableList* list = Predictables();
    // Has a loop of its own so that the mark is cleared on all predictables before the first of
    // them takes its step.
    for (int32_t i = 0; i < list->GetPredictableCount(); ++i)
        if (C_BaseEntity* entity = list->GetPredictable(i)) entity->m_nSimulationTick = -1;

    for (int32_t i = 0; i < list->GetPredictableCount(); ++i) {
        C_BaseEntity* entity = list->GetPredictable(i);
        if (!entity) continue;
        // Set again for each entity, because the previous one's step may have moved the clock;
        // RunUserCommand does so, for instance.
        SetSimulationClock(time);
        if ((entity->m_fFlags & FL_STATICPROP) || entity->m_bIsPlayerSimulated) continue;
        // OnBeforeDataChange has to come before the simulation step, while the entity still holds
        // its state from before the command.
        if (DataChangedQueue_Add(entity, DATA_UPDATE_DATATABLE_CHANGED, &entity->m_ChangeQueueSlot))
            entity->OnBeforeDataChange(DATA_UPDATE_DATATABLE_CHANGED);
        // What the client made itself moves once per command; a re-run would
        // move it twice.
        if (entity->IsPredictionCreated() && !m_bFirstTimePredicted) continue;
        entity->RunSimulationStep();
        entity->LatchInterpolation(kLatchAll);
    }

    // The switch is shared by the whole prediction system. Left on after a repeated command, it
    // would also silence effects that have nothing to do with that command.
    IPredictionSystem::SuppressEvents(false);
}

// Runs one command on the player in a fixed order: weapon choice, impulse, buttons and angles,
// thinks, movement, then the think after the move. The player's current command, the random seed
// and the prediction player are set for just this span and cleared at the end, so a return added
// in between would leave them pointing at a finished command.
void CPrediction::RunUserCommand(C_BasePlayer* player, CUserCmd* command, IMoveHelper* moveHelper) {
    if (!player || !command) return;
    PredictableId::ClearCreationCounters();
    player->SetCurrentCommand(command);
    C_BaseEntity::SeedPredictionRandom(command);
    C_BaseEntity::SetPredictionPlayer(player);
    SetSimulationClock(static_cast<float>(player->m_nTickBase) * TickInterval());

    if (command->weapon_index != 0) {
        C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(command->weapon_index);
        // The cast gives null for a missing entity and for one that is not a weapon, so a bad
        // index in the command selects nothing.
        if (auto* weapon = dynamic_cast<C_BaseCombatWeapon*>(entity)) {
            // The class name lives in a shared buffer the selection may reuse.
            char className[kEntityClassNameBuffer];
            V_CopyN(className, weapon->GetEntityClassName(), kEntityClassNameBuffer);
            player->SelectWeaponByName(className, command->weapon_variant);
        }
    }

    IClientVehicle* vehicle = player->GetVehicleInterface();
    // In a vehicle the impulse passes only if the player's role there may use weapons. Otherwise
    // m_nImpulse keeps its value, as it also does when the command has no impulse.
    if (command->impulse) {
        const bool weaponsAllowed = !vehicle || vehicle->RoleUsesWeapons(vehicle->OccupantRole(player));
        if (weaponsAllowed) player->m_nImpulse = command->impulse;
    }

    player->StoreButtonMask(command->buttons);
    player->StoreViewAngles(command->view_angles);

    if (player->RunDueThinks(C_BaseEntity::THINK_ALL)) player->ThinkBeforeMove();
    const int32_t thinkTick = player->GetThinkTick(-1);
    if (thinkTick > 0 && thinkTick <= player->m_nTickBase) {
        // Cleared before the think runs, so that a think which schedules its next turn is not
        // wiped out afterwards.
        player->ScheduleThink(THINK_NEVER);
        player->RunThinkFunc();
    }

    FillMoveRecord(player, command, moveHelper, &m_MoveRecord);
    // A vehicle moves its player itself, in place of the normal movement and not in addition to
    // it. Either way the outcome is left in m_MoveRecord for ApplyMoveRecord.
    if (vehicle)
        vehicle->ProcessPlayerMove(player, &m_MoveRecord);
    else if (g_pGameMovement)
        g_pGameMovement->MovePlayer(player, &m_MoveRecord);
    ApplyMoveRecord(player, command, &m_MoveRecord);

    player->ThinkAfterMove();
    player->SetCurrentCommand(nullptr);
    C_BaseEntity::SeedPredictionRandom(nullptr);
    C_BaseEntity::SetPredictionPlayer(nullptr);
    // Each command takes one tick. The increase comes last, so that all of the above ran at the
    // command's own time; the next command then starts one tick later.
    player->m_nTickBase += 1;
}

// Copies the player's state and the command into the move record. The record is a member that
// outlives the command, so a field not assigned here keeps its value from the previous one.
void CPrediction::FillMoveRecord(C_BasePlayer* player, CUserCmd* command, IMoveHelper*,
                                 PlayerMoveState* move) {
    move->firstRun = IsFirstPrediction();
    move->playerHandle = player->GetOwnHandle();
    // The world velocity is brought up to date first, or the move could start from one that a
    // change of the parent has made stale.
    player->RecomputeWorldVelocity();
    move->velocity = player->GetWorldVelocity();
    move->origin = player->m_vecNetworkOrigin;
    // Must stay ahead of the assignment to angles below: at this point the record still holds the
    // previous command's angles.
    move->oldAngles = move->angles;
    move->oldButtons = player->m_Local.m_nOldButtons;
    move->clientMaxSpeed = player->m_flMaxspeed;
    move->angles = command->view_angles;
    move->viewAngles = command->view_angles;
    move->impulse = command->impulse;
    move->buttons = command->buttons;
    // The command's angles are relative to the player's parent, so on a moving platform they are
    // turned by its transform to get world angles.
    if (C_BaseEntity* parent = player->GetHierarchyParent())
        QAngle_TransformByMatrix3x4(move->absViewAngles, command->view_angles, parent->GetWorldTransform());
    else
        move->absViewAngles = command->view_angles;

    // At the controls of something the player does not walk, so the three move amounts are zero.
    // The buttons still go through unchanged.
    const bool atControls = (player->m_fFlags & FL_ATCONTROLS) != 0;
    move->forwardMove = atControls ? 0.0f : command->forward_move;
    move->sideMove = atControls ? 0.0f : command->side_move;
    move->upMove = atControls ? 0.0f : command->up_move;

    // Comes after the normal fields are filled, so the vehicle can override them; the constraint
    // fields below are set later and are not open to it.
    if (IClientVehicle* vehicle = player->GetVehicleInterface())
        vehicle->AdjustMoveRecord(player, command, move);

    // An entity that still exists supplies a moving center. If the handle is empty or its entity
    // is gone, the fixed point stored on the player is used.
    if (C_BaseEntity* constraint = FromHandle(player->m_hConstraintEntity))
        move->constraintCenter = constraint->GetWorldPosition();
    else
        move->constraintCenter = player->m_vecConstraintCenter;
    move->constraintRadius = player->m_flConstraintRadius;
    move->constraintWidth = player->m_flConstraintWidth;
    move->constraintSpeedFactor = player->m_flConstraintSpeedFactor;
}

// Writes the result of the move back. The origin goes to m_vecNetworkOrigin, which the next
// FillMoveRecord reads and CheckPredictionError compares, and to the world position. The buttons
// become the old buttons, from which the next command can tell a new press from a held one.
void CPrediction::ApplyMoveRecord(C_BasePlayer* player, CUserCmd*, PlayerMoveState* move) {
    player->m_vecVelocity = move->velocity;
    player->m_vecNetworkOrigin = move->origin;
    player->m_Local.m_nOldButtons = move->buttons;
    player->m_flMaxspeed = move->clientMaxSpeed;
    C_BaseEntity* ground = FromHandle(player->m_hGroundEntity);
    // Goes through the entity rather than copying the player's handle, so that a handle whose
    // entity is gone is stored as an empty one.
    m_hLastGround = ground ? ground->GetOwnHandle() : EHandle();
    player->SetWorldPosition(move->origin);
}

// ---------------------------------------------------------------------------
// Ideal pitch

void CPrediction::UpdateIdealPitch(C_BasePlayer* player, const Vector& origin, const QAngle& angles,
                                   const Vector& viewOffset) {
    // In the air there is no slope to look along, so the last ideal pitch stays.
    if (!player || !FromHandle(player->m_hGroundEntity)) return;
    Vector forward;
    QAngle_ToForward(angles, forward);
    // The shortened vector is not brought back to length 1, so the probes move closer as the view
    // tilts: at 60 degrees down the first one stands 18 units ahead instead of 36.
    forward.z = 0.0f;

    float heights[kPitchProbes];
    for (int32_t i = 0; i < kPitchProbes; ++i) {
        const float distance = kPitchFirstProbe + kPitchProbeStep * static_cast<float>(i);
        Vector top(origin.x + forward.x * distance, origin.y + forward.y * distance,
                   origin.z + forward.z * distance + viewOffset.z);
        Vector bottom(top.x, top.y, top.z - kPitchProbeDepth);
        TraceResult trace;
        Trace_Line(top, bottom, static_cast<uint32_t>(MASK_PLAYERSOLID), player,
                   kCollisionGroupPlayerMovement, &trace);
        // A probe that starts inside something solid, or finds no ground within 160 units, says
        // nothing about a slope. The whole attempt is given up and the earlier pitch is kept.
        if (trace.allsolid) return;
        if (trace.fraction == 1.0f) return;
        heights[i] = trace.endpos.z;
    }

    int32_t direction = 0;
    int32_t steps = 0;
    for (int32_t i = 1; i < kPitchProbes; ++i) {
        // Cut to whole units, so a rise or drop of less than 1 unit between two probes counts as
        // level and is skipped.
        const float step = static_cast<float>(static_cast<int32_t>(heights[i] - heights[i - 1]));
        if (step > -0.1f && step < 0.1f) continue;
        // The first step that is not level sets the direction, and each later one must equal it.
        // Heights 0, 4.5, 9, 13.5, 18 and 22.5 give five steps of 4, and at the default scale a
        // pitch of -3.2, which looks up the slope.
        const float change = step - static_cast<float>(direction);
        if (direction != 0 && (change > 0.1f || change < -0.1f)) return;  // the ground is not one slope
        ++steps;
        direction = static_cast<int32_t>(step);
    }
    // All six probes were level with each other, so the view returns to straight ahead.
    if (direction == 0) {
        m_flIdealPitch = 0.0f;
        return;
    }
    // A single step is a curb or a ledge rather than a slope, so the pitch is left alone.
    if (steps < 2) return;
    m_flIdealPitch = -static_cast<float>(direction) * cl_idealpitchscale.GetFloat();
}

// ---------------------------------------------------------------------------
// Packet hooks and the checks after network data

void CPrediction::BeforeEntityPacket(int32_t commandsAcknowledged, int32_t worldUpdatePacket) {
    // Stored before the early returns, so the packet number stays current with prediction off or
    // without a player.
    m_nIncomingPacketNumber = worldUpdatePacket;
    if (!cl_predict.GetBool()) {
        // Called for each packet while prediction is off; once the list is empty the call does
        // nothing.
        StopAllPrediction();
        return;
    }
    if (!C_BasePlayer::LocalPlayer()) return;
    CPredictableList* list = Predictables();
    for (int32_t i = 0; i < list->GetPredictableCount(); ++i) {
        C_BaseEntity* entity = list->GetPredictable(i);
        if (entity && entity->IsPredictedEntity()) entity->PreEntityPacketReceived(commandsAcknowledged);
    }
}

void CPrediction::AfterEntityPacket() {
    if (!cl_predict.GetBool() || !C_BasePlayer::LocalPlayer()) return;
    CPredictableList* list = Predictables();
    for (int32_t i = 0; i < list->GetPredictableCount(); ++i) {
        C_BaseEntity* entity = list->GetPredictable(i);
        if (entity && entity->IsPredictedEntity()) entity->PostEntityPacketReceived();
    }
}

bool CPrediction::AfterNetworkData(int32_t commandsAcknowledged) {
    // Added up rather than assigned, because more than one packet may arrive before an update uses
    // the sum and FirstCommandSlot clears it.
    m_nServerCommandsAcknowledged += commandsAcknowledged;
    m_bPreviousAckHadErrors = 0;
    // Leaves before the cl_predict comparison at the end, so a change made while there is no
    // player is noticed once there is one.
    if (!C_BasePlayer::LocalPlayer()) return cl_predict.GetBool();

    CPDumpPanel* dump = GetPDumpPanel();
    bool dumped = false;
    if (cl_predict.GetBool()) {
        const int32_t listMode = cl_predictionlist.GetInt();
        int32_t totalClassBytes = 0;
        int32_t totalStoredBytes = 0;
        int32_t line = 0;
        CPredictableList* list = Predictables();
        for (int32_t i = 0; i < list->GetPredictableCount(); ++i) {
            C_BaseEntity* entity = list->GetPredictable(i);
            if (!entity) continue;
            line = i;
            // One predictable whose check reports errors is enough to keep FirstCommandSlot from
            // reusing the stored results, so all entities start over from the received state.
            if (entity->IsPredictedEntity() && entity->PostNetworkDataReceived(m_nServerCommandsAcknowledged))
                m_bPreviousAckHadErrors = 1;

            if (listMode != 0) {
                char indexText[32];
                if (entity->index != -1)
                    V_FormatN(indexText, static_cast<int32_t>(sizeof indexText), "%i", entity->index);
                else
                    V_FormatN(indexText, static_cast<int32_t>(sizeof indexText), "handle %u",
                              entity->GetOwnHandle().ToInt());
                const char* className = entity->GetEntityClassName();
                const char* kind = entity->IsPredictedEntity() ? "predicted" : "client created";
                char text[256];
                if (listMode == 1) {
                    V_FormatN(text, static_cast<int32_t>(sizeof text), "%15s %30s: %15s", indexText,
                              className, kind);
                } else {
                    // A class that the map does not know must not lower the total, so a negative
                    // size counts as 0.
                    int32_t classBytes = Get_ClassMap() ? Get_ClassMap()->GetObjectSize(className) : 0;
                    if (classBytes < 0) classBytes = 0;
                    const int32_t storedBytes =
                        kStoredBlocks * Prediction_FrameBytes(entity->GetPredictionFieldList());
                    totalClassBytes += classBytes;
                    totalStoredBytes += storedBytes;
                    V_FormatN(text, static_cast<int32_t>(sizeof text), "%15s %30s (%5i / %5i bytes): %15s",
                              indexText, className, classBytes, storedBytes, kind);
                }
                NotifyLine(i, 2.0f, 0.8f, 1.0f, 1.0f, text);
            }

            // The panel has room for one entity, so the first match in the list wins.
            if (commandsAcknowledged > 0 && !dumped && dump && IsDumpTarget(entity)) {
                dump->ShowEntity(entity, m_nServerCommandsAcknowledged);
                dumped = true;
            }
        }
        if (listMode != 0) {
            line = list->GetPredictableCount();
            if (listMode >= 2) {
                char classTotal[64];
                char storedTotal[64];
                V_CopyN(classTotal, V_PrettyMemorySize(static_cast<uint64_t>(totalClassBytes), 2, true),
                        static_cast<int32_t>(sizeof classTotal));
                V_CopyN(storedTotal, V_PrettyMemorySize(static_cast<uint64_t>(totalStoredBytes), 2, true),
                        static_cast<int32_t>(sizeof storedTotal));
                char text[256];
                V_FormatN(text, static_cast<int32_t>(sizeof text), "%15s %27s (%s / %s)  %14s", "totals:", "",
                          classTotal, storedTotal, "");
                NotifyLine(line, 2.0f, 0.8f, 1.0f, 1.0f, text);
                ++line;
            }
            // Blanks the remaining lines up to 19, so that entries of a list that was longer a
            // moment ago do not linger.
            for (; line < kListLines; ++line) NotifyLine(line, 2.0f, 0.8f, 1.0f, 1.0f, "");
        }
        if (commandsAcknowledged > 0) CheckPredictionError(commandsAcknowledged);
    }

    // Reaches entities that are not predictable, and works with prediction off, since it looks the
    // index up in the entity list. The class name in cl_pclass is not searched for here.
    if (commandsAcknowledged > 0 && !dumped && dump) {
        const int32_t pdump = cl_pdump.GetInt();
        if (pdump >= 0 && pdump <= ClientEntityList().GetHighestEntityIndex()) {
            if (C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(pdump)) {
                dump->ShowEntity(entity, m_nServerCommandsAcknowledged);
                dumped = true;
            }
        }
    }

    const bool predict = cl_predict.GetBool();
    if (predict != m_bOldCLPredictValue) {
        // Only switching on needs work here; switching off is handled by BeforeEntityPacket. The
        // counters are reset both ways, since results stored before the change no longer continue
        // the present run.
        if (!m_bOldCLPredictValue) ReinitPredictables();
        m_nCommandsPredicted = 0;
        m_nServerCommandsAcknowledged = 0;
        m_nPreviousStartFrame = -1;
    }
    m_bOldCLPredictValue = predict;

    // New acknowledgements came but no entity matched, so the panel is emptied instead of showing
    // an outdated one.
    if (commandsAcknowledged > 0 && !dumped && dump) dump->ClearAll();
    return predict;
}

bool CPrediction::IsDumpTarget(C_BaseEntity* entity) const {
    if (!entity) return false;
    const int32_t pdump = cl_pdump.GetInt();
    if (pdump != -1) return entity->index == pdump;
    const char* wanted = cl_pclass.GetString();
    if (!wanted[0]) return false;
    return V_CompareNoCase(entity->GetEntityClassName(), wanted) == 0;
}

// Compares the origin predicted for the last acknowledged command with the one the server sent,
// and hands the difference to the player if it is neither rounding nor a teleport.
void CPrediction::CheckPredictionError(int32_t commandsAcknowledged) {
    if (!g_pEngineClient || !g_pEngineClient->IsInGame() || !cl_predict.GetBool()) return;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player || !player->IsPredictedEntity() || commandsAcknowledged <= 0) return;

    datadesc_t* description = player->GetPredictionFieldList();
    const fielddesc_t* field = PredictedFieldCopier::LookupFieldByName("m_vecNetworkOrigin", description);
    // The n-th command is stored in frame n - 1, so 3 acknowledged commands are checked against
    // frame 2. This relies on the frames not having been shifted yet, which happens in the next
    // update.
    const auto* frame = static_cast<const uint8_t*>(player->PredictedFrameBlock(commandsAcknowledged - 1));
    if (!field || !frame) return;
    // The frame is laid out by the description; an offset that would read
    // past it means the description does not describe this frame.
    const int32_t offset = field->m_Offset[FIELD_OFFSET_PACKED];
    if (offset < 0 || offset + static_cast<int32_t>(sizeof(Vector)) > Prediction_FrameBytes(description))
        return;
    Vector predicted;
    // Copied bytewise because the packed frame does not promise the alignment that a Vector needs.
    std::memcpy(&predicted, frame + offset, sizeof predicted);

    const Vector delta(predicted.x - player->m_vecNetworkOrigin.x, predicted.y - player->m_vecNetworkOrigin.y,
                       predicted.z - player->m_vecNetworkOrigin.z);
    const float length = Vector_Length(delta);
    // Exactly 64 units still counts as an error, while exactly 0.5 is still taken as rounding.
    if (length > kTeleportLimit) return;
    if (length <= kMinPredictionError) return;
    player->RecordPredictionError(delta);
    if (cl_showerror.GetInt() > 0) {
        char text[128];
        V_FormatN(text, static_cast<int32_t>(sizeof text), "pred error %6.3f units (%6.3f %6.3f %6.3f)",
                  length, delta.x, delta.y, delta.z);
        NotifyLine(kErrorFirstLine + (g_nPredictionErrorCount % kErrorLines), 2.0f, 1.0f, 0.95f, 0.7f, text);
        ++g_nPredictionErrorCount;
    }
}

// ---------------------------------------------------------------------------
// Starting, stopping and releasing predictables

void CPrediction::ReinitPredictables() {
    // Covers every index rather than the list, because entities that should start predicting are
    // not in it yet.
    const int32_t highest = ClientEntityList().GetHighestEntityIndex();
    for (int32_t i = 0; i <= highest; ++i) {
        C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(i);
        if (entity && !entity->IsPredictedEntity()) entity->CheckInitPredictable("ReinitPredictables");
    }
    Msg("Reinitialized %i predictable entities\n", Predictables()->GetPredictableCount());
}

void CPrediction::StopAllPrediction() {
    CPredictableList* list = Predictables();
    int32_t shutDown = 0;
    int32_t released = 0;
    // Walks from the end, so an entity that leaves the list while it is handled does not shift the
    // ones still to be visited.
    for (int32_t i = list->GetPredictableCount() - 1; i >= 0; --i) {
        C_BaseEntity* entity = list->GetPredictable(i);
        if (!entity) continue;
        if (entity->IsPredictedEntity()) {
            entity->DetachPrediction();
            ++shutDown;
        } else {
            // A client-created entity has no server state to fall back on, so it is released,
            // while a networked one just stops being predicted.
            entity->NetworkRelease();
            ++released;
        }
    }
    // Silent when there was nothing to stop, as this runs for each packet while prediction is off.
    if (shutDown || released)
        Msg("Shutdown %i predictable entities and %i client-created entities\n", shutDown, released);
}

// Releases client-created entities that are no longer needed: those the server's own entity has
// replaced, and those whose creating command was acknowledged without the server confirming them.
// Goes backwards because a release can shorten the list.
void CPrediction::ReleaseStaleEntities(int32_t sequenceNumber) {
    CPredictableList* list = Predictables();
    for (int32_t i = list->GetPredictableCount() - 1; i >= 0; --i) {
        C_BaseEntity* entity = list->GetPredictable(i);
        if (!entity || entity->IsPredictedEntity()) continue;
        PredictionContext* context = entity->m_PredictedCreation;
        if (!context) continue;
        if (entity->m_PredictableID.IsAcknowledged()) {
            // The server's entity took over; the client's copy goes once the
            // update that brought it is past.
            if (!entity->IsDormantPredictable() || entity->BecameDormantThisPacket()) continue;
            // Told before the release, while the client's copy can still be read.
            if (C_BaseEntity* server = FromHandle(context->m_hServerEntity))
                server->OnPredictedEntityRemove(false, entity);
            entity->NetworkRelease();
            continue;
        }
        // An entity created by command 50 is kept while 49 is the last one acknowledged. Once 50
        // is acknowledged and the entity still is not, the server did not create it.
        if (sequenceNumber < context->m_nCreationCommandNumber) continue;
        if (!(entity->m_iEFlags & kEFlagKillMe) && cl_showerror.GetInt() != 0) {
            Msg("Removing unack'ed predicted entity:  %s created %s(%i) id == %s : %p\n",
                entity->GetEntityClassName(),
                context->m_pszCreationModule ? context->m_pszCreationModule : "",
                context->m_nCreationLineNumber, entity->m_PredictableID.ToText(), static_cast<void*>(entity));
        }
        entity->NetworkRelease();
    }
}

// Runs after each command, so a touch that the command did not renew ends with that command and
// not at the end of the whole run.
void CPrediction::EndStaleTouches() {
    CPredictableList* list = Predictables();
    for (int32_t i = 0; i < list->GetPredictableCount(); ++i) {
        C_BaseEntity* entity = list->GetPredictable(i);
        if (entity && entity->NeedsTouchCheck()) entity->EndUnrenewedTouches();
    }
}

// ---------------------------------------------------------------------------
// The game's prediction object

CSDKPrediction::~CSDKPrediction() = default;

const char* CSDKPrediction::GetPredictionClassName() const { return "CSDKPrediction"; }

// Adds nothing of its own. Anything added here goes into a record that the base class has just
// filled, and it has to be written back in ApplyMoveRecord to reach the player.
void CSDKPrediction::FillMoveRecord(C_BasePlayer* player, CUserCmd* command, IMoveHelper* moveHelper,
                                    PlayerMoveState* move) {
    CPrediction::FillMoveRecord(player, command, moveHelper, move);
}

void CSDKPrediction::ApplyMoveRecord(C_BasePlayer* player, CUserCmd* command, PlayerMoveState* move) {
    CPrediction::ApplyMoveRecord(player, command, move);
}
