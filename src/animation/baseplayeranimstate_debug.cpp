// The developer's view of one player's animation state: text lines on the
// screen (and, by choice, in the console and "AnimStateClient.log") and two
// arrows at the feet for the eye yaw and the drawn yaw.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "animation/baseplayeranimstate.h"
#include "animation/c_baseanimatingoverlay.h"
#include "animation/studio_sequence.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/filesystem.h"
#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"

// A value of 0 or more picks the player whose entity index equals it, and -2 follows the local
// player or its spectated target. The remaining negative values select nobody.
ConVar cl_showanimstate("cl_showanimstate", "-1", 0x4000,
                        "Show the (client) animation state for the specified entity (-1 for none).");
// Tested as numbers, not bits: 1 and 3 reach the console, while anything above 1 reaches the file,
// so 4 stores without printing. The on-screen rows do not depend on it.
ConVar cl_showanimstate_log(
    "cl_showanimstate_log", "0", 0x4000,
    "1 to output cl_showanimstate to Msg(). 2 to store in AnimStateClient.log. 3 for both.");

namespace {

constexpr const char* kLogFileName = "AnimStateClient.log";
// One formatted line; longer text is cut.
constexpr int32_t kLineChars = 4096;
// Selection value that follows the local player, or whom it spectates.
constexpr int32_t kShowLocalOrObserved = -2;

// The log file, opened by the first line stored and kept open. A file
// system that could not open it is not asked again, and its lines go to
// the screen and the console only.
struct LogFile {
    // Kept beside the handle so that writing, flushing and closing go to the file system that
    // issued it, even if g_pFileSystem changes in between.
    IFileSystem* owner = nullptr;  // the file system that opened it
    FsHandle handle = nullptr;
    // Tells "not asked yet" from "asked and failed", which a null handle alone cannot. Without it
    // a failed open would be repeated, with its warning, for each line.
    bool tried = false;
};
LogFile& TheLogFile() {
    static LogFile log;
    return log;
}

void StoreInLogFile(const char* text) {
    LogFile& log = TheLogFile();
    if (!log.tried) {
        // Returns before `tried` is set, so a file system that appears later still gets its one
        // attempt.
        if (!g_pFileSystem) return;
        log.tried = true;
        log.owner = g_pFileSystem;
        // Mode "wt" empties an existing file, so the log holds only what was stored since this
        // open.
        log.handle = g_pFileSystem->Open(kLogFileName, "wt");
        if (!log.handle)
            Warning("Can't open %s: the animation state goes to the screen and console only.\n",
                    kLogFileName);
    }
    if (!log.handle) return;
    log.owner->Write(text, static_cast<int32_t>(std::strlen(text)), log.handle);
    // Flushed after each write, so the file is up to date while the game still runs.
    log.owner->Flush(log.handle);
}

// Red for the eyes, blue for the feet: an arrow 80 units long and 10 wide
// lying 3 units above the origin.
void DrawYawArrow(const Vector& origin, float yaw, int32_t r, int32_t g, int32_t b) {
    if (!g_pDebugOverlay) return;
    Vector forward, right;
    // Only the yaw is used, so the arrow stays level whatever the pitch of the view.
    QAngle_ToBasis(QAngle(0.0f, yaw, 0.0f), &forward, &right, nullptr);
    const Vector base(origin.x, origin.y, origin.z + 3.0f);
    // The base corners lie 5 units to either side and the tip 80 units ahead. The overlay lasts
    // 0.01 seconds, so the arrow has to be added again for each frame in which it should show.
    g_pDebugOverlay->AddTriangleOverlay(base + right * 5.0f, base - right * 5.0f, base + forward * 80.0f, r,
                                        g, b, 255, false, 0.01f);
}

}  // namespace

void AnimStateLog(const char* format, ...) {
    char text[kLineChars];
    // A null format skips the formatting below; the empty string then stands in for uninitialised
    // bytes.
    text[0] = '\0';
    va_list args;
    va_start(args, format);
    if (format) std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    // Read on each call, so a change of the variable takes effect from the next line.
    const int32_t where = cl_showanimstate_log.GetInt();
    // The finished text is an argument, not the format, because a sequence name in it could
    // contain a percent sign.
    if (where == 1 || where == 3) Msg("%s", text);
    if (where > 1) StoreInLogFile(text);
}

// Formats once, shows the text on screen row `line`, then hands it to AnimStateLog with a newline
// added. The log variable is applied there, not here.
void AnimStateLogLine(int32_t line, const char* format, ...) {
    char text[kLineChars];
    text[0] = '\0';
    va_list args;
    va_start(args, format);
    if (format) std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    if (g_pEngineClient) g_pEngineClient->Con_NPrintf(line, "%s", text);
    AnimStateLog("%s\n", text);
}

void AnimStateLog_CloseFile() {
    LogFile& log = TheLogFile();
    if (log.handle && log.owner) log.owner->Close(log.handle);
    // Resetting the whole record also clears `tried`, so a line stored after closing opens the
    // file again and empties it. Call this while the owning file system still exists.
    log = LogFile();
}

// Each animation state asks for itself whether its player is the selected one, so the others
// return without output.
void CBasePlayerAnimState::ShowDebugOutput() {
    if (!m_pOuter) return;
    const int32_t chosen = cl_showanimstate.GetInt();
    // Client-only entities have index -1, which is also "none".
    if (chosen >= 0 && chosen == m_pOuter->index) {
        PrintStateBlock(5);
        return;
    }
    if (chosen != kShowLocalOrObserved) return;
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    C_BaseEntity* shown = local;
    if (local && (local->m_iObserverMode == C_BasePlayer::kObserverInEye ||
                  local->m_iObserverMode == C_BasePlayer::kObserverChase)) {
        // A handle that no longer resolves, or resolves to something other than a player, leaves
        // the local player selected.
        C_BaseEntity* target = ClientEntityList().BaseEntityFromHandle(local->m_hObserverTarget);
        if (target && target->IsPlayerEntity()) shown = target;
    }
    if (shown && shown == m_pOuter) PrintStateBlock(6);
}

void CBasePlayerAnimState::PrintStateBlock(int32_t firstLine) {
    // The frame rule and the closing rule go through AnimStateLog alone and so take up no screen
    // rows.
    AnimStateLog("----------------- frame %d -----------------\n", g_pGlobals ? g_pGlobals->framecount : 0);
    PrintStateOverlay(firstLine);
    AnimStateLog("--------------------------------------------\n\n");
}

// Each line printed takes the next row. Starting at 5 with an idle line and three layers: main is
// on 5, idle on 6, layers 1 and 2 on 7 and 8, speed on 9 and the yaws on 10.
void CBasePlayerAnimState::PrintStateOverlay(int32_t firstLine) {
    if (!m_pOuter) return;
    C_BaseAnimatingOverlay* outer = m_pOuter;
    CStudioHeader* hdr = outer->GetStudioHeader();
    int32_t line = firstLine;

    const int32_t sequence = outer->GetSequence();
    AnimStateLogLine(line++, "main: %s(%d), cycle: %.2f cyclerate: %.2f playbackrate: %.2f\n",
                     GetSequenceName(hdr, sequence), sequence, outer->GetCycle(),
                     outer->SequenceCycleRate(sequence), outer->m_flPlaybackRate);

    // The count is checked first because GetLayer(kIdleLayer) needs that layer to exist.
    if (m_Config.m_LegAnimType == kLegAnimMoveYaw && outer->GetLayerCount() > kIdleLayer) {
        C_AnimationLayer* idle = outer->GetLayer(kIdleLayer);
        AnimStateLogLine(line++, "idle: %s, weight: %.2f\n", GetSequenceName(hdr, idle->m_nSequence),
                         idle->m_flWeight);
    }

    // Layer 0 is left out, and the "aim" number is the layer index less one. Inactive layers still
    // print, with zeros, so the rows below do not jump as layers start and stop.
    for (int32_t i = 1; i < outer->GetLayerCount(); ++i) {
        const C_AnimationLayer* layer = outer->GetLayer(i);
        const bool active = layer->IsActive();
        const char* name =
            active && layer->m_nSequence != 0 ? GetSequenceName(hdr, layer->m_nSequence) : "-- ";
        AnimStateLogLine(line++, "%s(%d), weight: %.2f, cycle: %.2f, order (%d), aim (%d)", name,
                         active ? layer->m_nSequence : 0, active ? layer->m_flWeight : 0.0f,
                         active ? layer->m_flCycle : 0.0f, active ? layer->m_nOrder : 0, i - 1);
    }

    AnimStateLogLine(line++, "vel: %.2f, time: %.2f, max: %.2f, animspeed: %.2f", OuterHorizontalSpeed(),
                     g_pGlobals ? g_pGlobals->curtime : 0.0f, m_flMaxGroundSpeed,
                     outer->SequenceGroundSpeed(sequence));

    if (m_Config.m_LegAnimType == kLegAnimMoveYaw) {
        // The body and move values come from g_AnimStateDebug, not from members of this state, so
        // they show what was last written there.
        AnimStateLogLine(line++,
                         "ent yaw: %.2f, body_yaw: %.2f, move_yaw: %.2f, gait_yaw: %.2f, body_pitch: %.2f",
                         m_angRender.y, g_AnimStateDebug.bodyYaw, g_AnimStateDebug.moveYaw, m_flGaitYaw,
                         g_AnimStateDebug.bodyPitch);
    } else {
        AnimStateLogLine(line++,
                         "ent yaw: %.2f, body_yaw: %.2f, body_pitch: %.2f, move_x: %.2f, move_y: %.2f",
                         m_angRender.y, g_AnimStateDebug.bodyYaw, g_AnimStateDebug.bodyPitch, m_flLastMoveX,
                         m_flLastMoveY);
    }

    const Vector& origin = outer->GetWorldPosition();
    DrawYawArrow(origin, m_flEyeYaw, 255, 0, 0);
    // Uses the same m_angRender.y that is printed as "ent yaw"; the angle between the arrows is
    // how far the drawn body is turned from the eyes.
    DrawYawArrow(origin, m_angRender.y, 0, 0, 255);
}
