#include "frame/input.h"

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/iclientnetworkable.h"
#include "frame/cdll_client_int.h"
#include "frame/cliententitylist.h"
#include "frame/clientmode.h"
#include "frame/entityqueries.h"
#include "frame/prediction.h"
#include "frame/qxtvcamera.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"

ConVar sv_noclipduringpause("sv_noclipduringpause", "0", 0x6000,
                            "If cheats are enabled, then you can noclip with the game paused (for doing "
                            "screenshots, etc.).");
ConVar cl_lagcomp_errorcheck("cl_lagcomp_errorcheck", "0", 0,
                             "Player index of other player to check for position errors.");
ConVar cl_mouselook("cl_mouselook", "1", 0x400080,
                    "Set to 1 to use mouse for look, 0 for keyboard look. Cannot be set while connected to a "
                    "server.");
ConVar joystick("joystick", "0", 0x80);

namespace {

// The variant the command carries for a pending weapon; 0 for anything
// that is no weapon.
int32_t Weapon_Variant(C_BaseEntity* entity) {
    const C_BaseCombatWeapon* weapon = dynamic_cast<C_BaseCombatWeapon*>(entity);
    return weapon ? weapon->GetVariant() : 0;
}

// During demo playback the spectator-TV camera roams with the viewer's
// commands.
void SpectatorCamera_ShapeUserCommand(CUserCmd* cmd) { Get_QXTVCamera()->OnUserCommand(cmd); }

}  // namespace

CInput::~CInput() {
    FreeNamedKeys();
    delete[] m_pCommands;
}

void CInput::Init() {
    // A second Init without Shutdown starts over instead of leaking, and
    // gives the user's mouse settings back before they are read again.
    RestoreMouseParameters();
    delete[] m_pCommands;
    FreeNamedKeys();
    m_pCommands = new CUserCmd[MULTIPLAYER_BACKUP];

    m_fMouseAvailable = false;
    m_fMouseActive = false;
    for (int i = 0; i < 3; ++i) {
        m_rgSavedMouseParms[i] = 0;
        m_rgForcedMouseParms[i] = 0;
        m_rgMouseParmsForce[i] = false;
    }
    m_rgForcedMouseParms[2] = 1;  // Windows' own default mouse speed
    m_fMouseParmsSet = false;
    m_fMouseParmsRead = false;
    m_fJoystickSettingsApplied = false;
    m_flLastForwardMove = 0.0f;

    InitMouse();
    RegisterNamedKeys();
    m_fOrthographic = false;
    // The player's command hook reads the joystick sprint key through this.
    entityqueries::SetSprintKeyFraction([] { return input ? input->KeyFraction(&in_joyspeed) : 0.0f; });
}

void CInput::Shutdown() {
    entityqueries::SetSprintKeyFraction(nullptr);
    DisengageMouse();
    // Should the restore on disengaging have failed, one more try: the
    // system keeps our forced settings otherwise.
    RestoreMouseParameters();
    FreeNamedKeys();
    delete[] m_pCommands;
    m_pCommands = nullptr;
}

CUserCmd* CInput::RingSlot(int32_t sequenceNumber) {
    if (!m_pCommands || sequenceNumber < 0) return nullptr;
    return &m_pCommands[sequenceNumber % MULTIPLAYER_BACKUP];
}

CUserCmd* CInput::FindUserCommand(int32_t sequenceNumber) {
    CUserCmd* cmd = RingSlot(sequenceNumber);
    return cmd && cmd->number == sequenceNumber ? cmd : nullptr;
}

void CInput::BuildUserCommand(int32_t sequenceNumber, float frameTime, bool active) {
    CUserCmd* cmd = RingSlot(sequenceNumber);
    if (!cmd) {
        if (m_pCommands)
            Warning("User command %i has no place in the command ring; not built\n", sequenceNumber);
        return;
    }
    *cmd = CUserCmd();
    cmd->number = sequenceNumber;
    cmd->tick = g_pGlobals ? g_pGlobals->tickcount : 0;

    if (active || sv_noclipduringpause.GetInt() != 0) {
        TurnFromKeys(frameTime);
        SideMoveFromKeys(cmd);
        UpMoveFromKeys(cmd);
        ForwardMoveFromKeys(cmd);
        if (!CameraHasMouse() && m_fMouseActive) MouseLook(cmd);
        ApplyJoystick(cmd, frameTime);
    } else if (!CameraHasMouse() && m_fMouseActive) {
        // Motion made while the game was inactive is dropped.
        float x = 0.0f, y = 0.0f;
        TakeMouseAccumulation(&x, &y);
        RecentreCursor();
    }

    QAngle angles;
    g_pEngineClient->GetViewAngles(angles);

    cmd->impulse = static_cast<uint8_t>(g_nPendingImpulse & 0xFF);
    g_nPendingImpulse = 0;

    if (m_hPendingWeapon.IsValid()) {
        // A weapon that does not resolve (yet) stays pending.
        IClientNetworkable* weapon = ClientEntityList().GetClientNetworkableFromHandle(m_hPendingWeapon);
        if (weapon) {
            cmd->weapon_index = weapon->GetEntityIndex();
            cmd->weapon_variant = Weapon_Variant(ClientEntityList().BaseEntityFromHandle(m_hPendingWeapon));
            m_hPendingWeapon = EHandle();
        }
    }

    cmd->buttons = CollectButtonBits(true);
    if (joystick.GetInt() != 0) {
        if (cmd->forward_move > 0.0f)
            cmd->buttons |= BTN_FORWARD;
        else if (cmd->forward_move < 0.0f)
            cmd->buttons |= BTN_BACK;
    }

    cmd->view_angles = angles;
    if (g_pClientMode) g_pClientMode->ShapeUserCommand(frameTime, cmd);
    // Light props the player stands against push it away through the moves
    // it sends, projected on the view the hook settled. Only a command that
    // is sent is pushed: a sample between commands keeps nothing but its
    // angles.
    if (C_BasePlayer* player = C_BasePlayer::LocalPlayer()) player->PushAwayFromPlayers(cmd);
    g_pEngineClient->SetViewAngles(cmd->view_angles);
    m_flLastForwardMove = cmd->forward_move;
    cmd->seed = UserCmd_SeedFromNumber(cmd->number);
    SpectatorCamera_ShapeUserCommand(cmd);
}

void CInput::SampleBetweenCommands(float frameTime, bool active) {
    CUserCmd cmd;
    if (active) {
        TurnFromKeys(frameTime);
        SideMoveFromKeys(&cmd);
        UpMoveFromKeys(&cmd);
        ForwardMoveFromKeys(&cmd);
        if (!CameraHasMouse() && m_fMouseActive) MouseLook(&cmd);
        ApplyJoystick(&cmd, frameTime);
    }
    QAngle angles;
    g_pEngineClient->GetViewAngles(angles);
    // Without reset, so the edges still count in the next real command.
    cmd.buttons = CollectButtonBits(false);
    cmd.view_angles = angles;
    if (g_pClientMode) g_pClientMode->ShapeUserCommand(frameTime, &cmd);
    g_pEngineClient->SetViewAngles(cmd.view_angles);
    // The player turns between commands too, not only when prediction runs.
    if (prediction) prediction->WriteLocalViewAngles(cmd.view_angles);
}

bool CInput::WriteUserCommandDelta(CBitStreamWriter* writer, int32_t from, int32_t to, bool) {
    const int32_t startBit = writer->currentBit;
    const CUserCmd empty;
    const CUserCmd* fromCmd = &empty;
    if (from != -1) {
        if (const CUserCmd* found = FindUserCommand(from)) fromCmd = found;
    }
    const CUserCmd* toCmd = FindUserCommand(to);
    if (!toCmd) toCmd = &empty;

    UserCmd_WriteDelta(writer, toCmd, fromCmd);
    if (writer->overflowed) {
        Warning("WARNING! User command buffer overflow(%i %i), last cmd was %i bits long\n", from, to,
                writer->currentBit - startBit);
        return false;
    }
    return true;
}

void CInput::EncodeUserCommand(CBitStreamWriter* writer, int32_t sequenceNumber) {
    const CUserCmd empty;
    const CUserCmd* cmd = FindUserCommand(sequenceNumber);
    if (!cmd) {
        Warning("User command %i is no longer in the command ring; encoding an empty command\n",
                sequenceNumber);
        cmd = &empty;
    }
    UserCmd_WriteDelta(writer, cmd, &empty);
}

void CInput::DecodeUserCommand(CBitStreamReader* reader, int32_t sequenceNumber) {
    const CUserCmd empty;
    CUserCmd* slot = RingSlot(sequenceNumber);
    if (!slot) {
        // Read it all the same, so whatever follows in the stream stays in step.
        if (sequenceNumber < 0)
            Warning("User command %i has no place in the command ring; decoded and dropped\n",
                    sequenceNumber);
        CUserCmd dropped;
        UserCmd_ReadDelta(reader, &dropped, &empty);
        return;
    }
    UserCmd_ReadDelta(reader, slot, &empty);
}

void CInput::SelectWeapon(C_BaseEntity* weapon) {
    m_hPendingWeapon = weapon ? weapon->GetOwnHandle() : EHandle();
}

void CInput::TakeMouseAccumulation(float* x, float* y) {
    *x = m_flAccumulatedMouseX;
    *y = m_flAccumulatedMouseY;
    m_flAccumulatedMouseX = 0.0f;
    m_flAccumulatedMouseY = 0.0f;
}

// ---------------------------------------------------------------------------
// The mouse lives in input_mouse.cpp, the joystick in input_joystick.cpp
// and the camera in input_camera.cpp.
