// The player's per-frame and per-command hooks: think before and after
// movement, simulation, light effects, physics simulation, the user
// command's adjustments and in-world screens, vehicle roles, messages, the
// custom sound, the flashlight, underwater particles, tool recording and
// the display name.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "effects/flashlighteffect.h"
#include "effects/recipientfilter.h"
#include "effects/simpleemitter.h"
#include "engine/engineclient.h"
#include "engine/enginerandom.h"
#include "engine/enginetrace.h"
#include "engine/filesystem.h"
#include "engine/globals.h"
#include "engine/physics.h"
#include "engine/recvtable.h"
#include "entities/c_baseplayer.h"
#include "entities/c_tesselscreen.h"
#include "entities/entitysound.h"
#include "entities/gameresources.h"
#include "entities/iclientvehicle.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/entityqueries.h"
#include "frame/gamemovement.h"
#include "frame/movehelper.h"
#include "frame/prediction.h"
#include "frame/tracefilters.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"

// Registered by the input; 0 until it is.
extern ConVar joy_autosprint;

ConVar cl_customsounds("cl_customsounds", "0", 0, "Enable customized player sound playback");

namespace {

constexpr int32_t kButtonSpeed = 0x20000;        // the sprint button of a command
constexpr int32_t kScreenButtons = 0x801;        // the two attack buttons a screen takes
constexpr int32_t kFootstepTraceMask = 0x1400B;  // what a walker stands on
constexpr int32_t kFootstepCollisionGroup = 8;   // player movement
constexpr float kFootstepTraceDepth = 64.0f;     // units below the feet
constexpr int32_t kCustomSoundChannel = 2;
constexpr int32_t kCustomSoundLevel = 75;      // decibels
constexpr uint32_t kCustomSoundMessage = 1;    // the player message that plays the custom sound
constexpr float kWaterSurfaceSearch = 256.0f;  // units above the player
constexpr float kUnderwaterSpread = 128.0f;    // units, ahead and per axis
constexpr float kBelowSurface = 8.0f;          // units a particle above the surface is moved under it
// A hitch is not made up for: at most one second of particles per frame.
constexpr float kMaxUnderwaterStep = 1.0f;

// A custom sound comes from another player's upload: it is only played
// when it is a wave file of a reasonable size. Four bytes of "RIFF", four
// of length, then "WAVE".
bool IsAcceptableCustomSound(const char* fileName) {
    if (!g_pFileSystem || !g_pFileSystem->FileExists(fileName)) return false;
    FsHandle file = g_pFileSystem->Open(fileName, "rb");
    if (!file) return false;
    const uint32_t size = g_pFileSystem->Size(file);
    uint8_t header[12] = {};
    const bool sized = size >= sizeof header && size <= C_BasePlayer::kMaxCustomSoundBytes;
    const bool read =
        sized && g_pFileSystem->Read(header, sizeof header, file) == static_cast<int32_t>(sizeof header);
    g_pFileSystem->Close(file);
    if (!read) {
        Warning("Custom sound %s refused: %s\n", fileName, sized ? "unreadable" : "size out of range");
        return false;
    }
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) {
        Warning("Custom sound %s refused: not a wave file\n", fileName);
        return false;
    }
    return true;
}

}  // namespace

// ---- Frame hooks ----

void C_BasePlayer::ThinkBeforeMove() {
    UpdateItemsBeforeFrame();
    RefreshWeaponStates();
    if (IsLiving() && !(m_fFlags & FL_ONGROUND)) m_Local.m_flFallVelocity = -GetWorldVelocity().z;
}

void C_BasePlayer::ThinkAfterMove() {
    if (IsLiving()) {
        UpdateItemsAfterFrame();
        if (m_fFlags & FL_ONGROUND) m_Local.m_flFallVelocity = 0.0f;
        if (GetSequence() == -1) ChangeSequence(0);
        AdvanceCycleByTime();
    }
    RunSimulatedEntities();
}

void C_BasePlayer::StepFrame() {
    if (IsTheLocalPlayer()) {
        UpdateFlashlight();
    } else if (g_pEngineTrace) {
        // Other players are not moved here, so their steps are heard from
        // what they stand on.
        const Vector& origin = GetWorldPosition();
        RaySweep ray;
        ray.InitBox(origin, origin - Vector(0.0f, 0.0f, kFootstepTraceDepth), GetHullMins(), GetHullMaxs());
        CTraceFilterSimple filter(this, kFootstepCollisionGroup);
        TraceResult trace;
        g_pEngineTrace->TraceRay(ray, kFootstepTraceMask, &filter, &trace);
        const PhysSurfaceMoveRecord* surface = nullptr;
        if (trace.fraction < 1.0f) {
            IPhysicsSurfaceProps* table = g_pMoveHelper ? g_pMoveHelper->GetSurfaceTable() : nullptr;
            surface = table ? table->GetSurfaceMoveRecord(trace.surfaceProps) : nullptr;
        }
        UpdateFootsteps(surface, origin, GetWorldVelocity());
    }
    C_BaseCombatCharacter::StepFrame();
}

void C_BasePlayer::UpdateLightEffects() {
    if (IsTheLocalPlayer()) UpdateUnderwaterParticles();
    if (m_LeafHandle == 0xFFFF || !entityqueries::RenderCheck(this)) return;
    // A new parent or attachment is the teleport the interpolation list
    // resets for; the effects bit asks for the same.
    const bool teleported =
        m_hNetworkMoveParent != m_hMoveParentBefore || m_iParentAttachment != m_iParentAttachmentBefore;
    if ((m_fEffects & EF_NOINTERP) || teleported) ResetInterpolation();
    SpawnLightEffects();
}

void C_BasePlayer::PhysicsSimulate() {
    if (C_BaseEntity* parent = GetHierarchyParent()) parent->PhysicsSimulate();
    const int32_t tick = g_pGlobals ? g_pGlobals->tickcount : 0;
    if (m_nSimulationTick == tick) return;
    m_nSimulationTick = tick;
    if (!IsTheLocalPlayer() || !m_bCommandPending) return;
    m_bCommandPending = false;
    if (m_fFlags & FL_FROZEN) {
        m_PendingCommand.forward_move = 0.0f;
        m_PendingCommand.side_move = 0.0f;
        m_PendingCommand.up_move = 0.0f;
        m_PendingCommand.buttons = 0;
        m_PendingCommand.impulse = 0;
    }
    if (prediction) prediction->RunUserCommand(this, &m_PendingCommand, g_pMoveHelper);
}

// ---- The user command ----

void C_BasePlayer::AdjustUserCommand(float frameTime, CUserCmd* command) {
    if (!command) return;
    if (IClientVehicle* vehicle = GetVehicleInterface()) {
        vehicle->ClampDriverCommand(this, command);
        if (g_pEngineClient) g_pEngineClient->SetViewAngles(command->view_angles);
    } else {
        if (joy_autosprint.GetFloat() != 0.0f && entityqueries::SprintKeyFraction() != 0.0f)
            command->buttons |= kButtonSpeed;
        if (C_BaseCombatWeapon* weapon = GetHeldWeapon())
            weapon->AdjustCommand(frameTime, command, m_vecSavedViewAngles);
    }
    // A frozen player keeps looking where its first frozen command looked.
    if (m_fFlags & FL_FROZEN) {
        if (m_bFrozenAnglesSaved) {
            command->view_angles = m_vecSavedViewAngles;
            if (g_pEngineClient) g_pEngineClient->SetViewAngles(command->view_angles);
        }
        m_bFrozenAnglesSaved = true;
    } else {
        m_bFrozenAnglesSaved = false;
    }
    m_vecSavedViewAngles = command->view_angles;
    UpdateInWorldScreen(command);
}

void C_BasePlayer::UpdateInWorldScreen(CUserCmd* command) {
    if (!IsLiving()) {
        ReleaseInWorldScreen();
        return;
    }
    auto* current = dynamic_cast<C_TesselScreen*>(m_hInWorldScreen.Get());
    const bool attacking = (command->buttons & kScreenButtons) != 0;
    if (current && attacking) {
        current->SetButtonState(command->buttons);
        command->buttons &= ~kScreenButtons;
        return;
    }
    if (attacking || HasVehicle()) {
        ReleaseInWorldScreen();
        return;
    }
    C_TesselScreen* found =
        FindTesselScreenUnderCrosshair(ComputeEyeOrigin(), command->view_angles, GetTeamNumber());
    if (found != current) {
        if (current) current->DropFocus();
        if (found) found->TakeFocus();
    }
    m_hInWorldScreen = found;
    if (found) {
        found->SetButtonState(command->buttons);
        command->buttons &= ~kScreenButtons;
    }
}

void C_BasePlayer::ReleaseInWorldScreen() {
    if (auto* screen = dynamic_cast<C_TesselScreen*>(m_hInWorldScreen.Get())) screen->DropFocus();
    m_hInWorldScreen = EHandle();
}

void C_BasePlayer::SetVehicleRole(int32_t role) {
    if (!HasVehicle() || role > 0 || !g_pEngineClient) return;
    char command[32];
    std::snprintf(command, sizeof command, "vehicleRole %i\n", static_cast<int>(role));
    g_pEngineClient->ServerCmd(command);
}

// ---- Messages and the custom sound ----

void C_BasePlayer::HandleEntityMessage(int32_t classID, CBitStreamReader& reader) {
    NetClassEntry* own = GetNetClassEntry();
    if (!own || classID != own->m_ClassID) {
        C_BaseCombatCharacter::HandleEntityMessage(classID, reader);
        return;
    }
    const uint32_t type = reader.ReadByte();
    // A message too short to hold its type is ignored.
    if (reader.overflowed || type != kCustomSoundMessage) return;
    PlayCustomSound();
}

void C_BasePlayer::PlayCustomSound() {
    if (!cl_customsounds.GetBool() || !g_pEngineClient) return;
    PlayerInfo info;
    if (!g_pEngineClient->GetPlayerInfo(GetEntityIndex(), &info) || !info.hasCustomFile) return;
    // The name is made from the checksum alone, never from text the other
    // player chose: eight hexadecimal digits.
    char hex[2 * PlayerInfo::kChecksumBytes + 1];
    for (int32_t i = 0; i < PlayerInfo::kChecksumBytes; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned>(info.customFileChecksum[i]));
    char wave[64], download[64], sample[64];
    std::snprintf(wave, sizeof wave, "sound/temp/%s.wav", hex);
    std::snprintf(download, sizeof download, "downloads/%s.dat", hex);
    std::snprintf(sample, sizeof sample, "temp/%s.wav", hex);
    if (g_pFileSystem && g_pFileSystem->FileExists(wave)) {
        if (!IsAcceptableCustomSound(wave)) return;
    } else {
        if (!IsAcceptableCustomSound(download)) return;
        if (!g_pEngineClient->CopyLocalFile(download, wave)) return;
    }
    C_RecipientFilter filter;
    filter.AddRecipient(LocalPlayer());
    EmitSoundParams_t params;
    params.m_nChannel = kCustomSoundChannel;
    params.m_pSoundName = sample;
    params.m_flVolume = 1.0f;
    params.m_SoundLevel = kCustomSoundLevel;
    CBaseEntity::EmitSoundWithParams(filter, GetEntityIndex(), params);
}

// ---- Flashlight and underwater particles ----

void C_BasePlayer::UpdateFlashlight() {
    if (!(m_fEffects & EF_DIMLIGHT)) {
        delete m_pFlashlight;
        m_pFlashlight = nullptr;
        return;
    }
    if (!m_pFlashlight) {
        m_pFlashlight = new CFlashlightEffect(GetEntityIndex());
        m_pFlashlight->SwitchOn();
    }
    Vector origin, forward, right, up;
    GetEyeView(&origin, &forward, &right, &up);
    m_pFlashlight->RefreshLight(origin, forward, right, up, kFlashlightDistance);
}

void C_BasePlayer::UpdateUnderwaterParticles() {
    if (m_nWaterLevel != 3) {
        // The next time the eyes go under starts over.
        m_flUnderwaterInterval = -1.0f;
        return;
    }
    if (m_flUnderwaterInterval < 0.0f) {
        m_flUnderwaterInterval = 1.0f / kUnderwaterParticlesPerSecond;
        m_flUnderwaterAccumulator = 0.0f;
        const Vector& origin = GetWorldPosition();
        m_flWaterSurfaceZ =
            g_pEngineTrace ? Util_WaterLevel(origin, origin.z, origin.z + kWaterSurfaceSearch) : origin.z;
    }
    if (!m_pUnderwaterEmitter) {
        // The member keeps the creation reference; the player releases it.
        m_pUnderwaterEmitter = CSimpleEmitter::Create("splish").Detach();
        if (!m_pUnderwaterEmitter) return;
    }
    float timeLeft = engineglobals::FrameTime();
    if (!(timeLeft >= 0.0f)) timeLeft = 0.0f;
    if (timeLeft > kMaxUnderwaterStep) timeLeft = kMaxUnderwaterStep;
    while (m_flUnderwaterAccumulator <= timeLeft) {
        timeLeft -= m_flUnderwaterAccumulator;
        m_flUnderwaterAccumulator = m_flUnderwaterInterval;
        EmitUnderwaterParticle();
    }
    m_flUnderwaterAccumulator -= timeLeft;
}

void C_BasePlayer::EmitUnderwaterParticle() {
    const char* materialName = EngineRandomInt(0, 1) ? "effects/fleck_cement2" : "effects/fleck_cement1";
    PMaterialHandle material = m_pUnderwaterEmitter->FindParticleMaterial(materialName);
    Vector forward;
    EyeVectors(&forward);
    Vector position = GetWorldPosition() + forward * kUnderwaterSpread;
    for (int32_t axis = 0; axis < 3; ++axis)
        position[axis] += EngineRandomFloat(-kUnderwaterSpread, kUnderwaterSpread);
    if (position.z > m_flWaterSurfaceZ) position.z = m_flWaterSurfaceZ - kBelowSurface;
    BasicParticle* particle = m_pUnderwaterEmitter->AddBasicParticle(material, position);
    if (!particle) return;
    particle->m_flLifetime = 0.0f;
    particle->m_flDieTime = EngineRandomFloat(2.0f, 4.0f);
    for (int32_t axis = 0; axis < 3; ++axis) particle->m_vecVelocity[axis] = EngineRandomFloat(-2.0f, 2.0f);
    const uint8_t grey = static_cast<uint8_t>(EngineRandomInt(32, 128));
    particle->m_uchColor[0] = particle->m_uchColor[1] = particle->m_uchColor[2] = grey;
    particle->m_uchStartAlpha = 255;
    particle->m_uchEndAlpha = 0;
    particle->m_uchStartSize = 1;
    particle->m_uchEndSize = 1;
    particle->m_flRoll = static_cast<float>(EngineRandomInt(0, 360));
    particle->m_flRollDelta = EngineRandomFloat(-0.5f, 0.5f);
}

// ---- Tools and names ----

void C_BasePlayer::GetToolRecordingState(KeyValues* record) {
    PROFILE_SCOPE("C_BasePlayer::GetToolRecordingState", BUDGETGROUP_TOOLS);
    C_BaseCombatCharacter::GetToolRecordingState(record);
    record->SetInt("baseplayer", 1);
    record->SetInt("localplayer", IsTheLocalPlayer() ? 1 : 0);
    record->SetString("playername", GetPlayerName());
    // Refilled for every player: the tools read it before the next records.
    static CameraRecordingState_t s_camera;
    ComputeView(s_camera.m_vecEyePosition, s_camera.m_vecEyeAngles, s_camera.m_flZNear, s_camera.m_flZFar,
                s_camera.m_flFOV);
    record->SetPtr("camera", &s_camera);
}

const char* C_BasePlayer::GetDisplayName() const {
    IGameResources* resources = CurrentGameResources();
    return resources ? resources->PlayerNameOf(index) : "";
}
