#include "host/gameinputscript.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/iclientnetworkable.h"
#include "entities/iclientunknown.h"
#include "game/player/qm_player.h"
#include "host/engineframe.h"
#include "host/fakeengine.h"
#include "host/hostformat.h"
#include "host/netlayer.h"
#include "host/usercmdwire.h"
#include "lattice/bitstream.h"
#include "render/viewsetup.h"

namespace host {

namespace {

constexpr float kFrameTime = 1.0f / 64.0f;
// Command numbers of this script, well after the plain script's.
constexpr int32_t kFirstCommand = 200;

constexpr int32_t kForward = 0x8, kSpeed = 0x20000, kStick = 0x2000000;

struct GameTick {
    std::vector<const char*> lines;
    int32_t damageEffect;  // the server's word before the command
    int32_t buttons;
    float forward;  // as the server reads it
    float yawTurn;  // degrees the view turns; the mouse moves 100 counts right when not 0
};

const std::vector<GameTick>& Ticks() {
    static const std::vector<GameTick> s_ticks = {
        {{"+stick 17"}, 0, kStick, 0, 0},
        {{}, 0, kStick, 0, 0},
        {{"-stick 17"}, 0, 0, 0, 0},
        // A tap between two commands counts once.
        {{"+stick 17", "-stick 17"}, 0, kStick, 0, 0},
        {{}, 0, 0, 0, 0},
        {{"+speed 16"}, 0, kSpeed, 0, 0},
        {{"-speed 16"}, 0, 0, 0, 0},
        // Damage effects 1 and 2 turn the moves round on the wire; the first
        // interval of a press counts half.
        {{"cl_forwardspeed 450", "+forward 87"}, 1, kForward, -225, 0},
        {{}, 1, kForward, -450, 0},
        {{}, 1, kForward, -450, 0},
        {{}, 2, kForward, -450, 0},
        {{}, 0, kForward, 450, 0},
        {{"-forward 87", "cl_forwardspeed 500"}, 0, 0, 0, 0},
        // The joystick moves nothing.
        {{"joystick 1"}, 0, 0, 0, 0},
        {{"joystick 0"}, 0, 0, 0, 0},
        // The mouse with the view following the surface: on the floor it
        // turns the view as it would without.
        {{"cl_followsurface 1"}, 0, 0, 0, -6.6f},
        {{"cl_followsurface 0"}, 0, 0, 0, -6.6f},
    };
    return s_ticks;
}

ServerPropList DamageEffect(int32_t effect) {
    return {ServerProp::Table("sdklocaldata", {ServerProp::Int("m_damage_effect", effect)})};
}

float Length(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool RunCommands(IBaseClientDLL* client, FakeEngine& engine, ClientNetworkLayer& net, std::FILE* out) {
    // The game window holds the mouse: the cursor hidden and held.
    engine.cursor.visible = false;
    engine.cursor.locked = true;
    const int32_t movesBefore = engine.cursor.moves;
    client->EngageMouse();
    // In text mode the client never puts the cursor back, so there is no
    // motion to script: the mouse stays out of it.
    const bool mouse = engine.cursor.moves != movesBefore;
    if (!mouse) client->DisengageMouse();
    bool allOk = true;
    WireUserCmd previous;
    int32_t number = kFirstCommand;
    for (const GameTick& tick : Ticks()) {
        if (tick.yawTurn != 0.0f && !mouse) {
            std::fprintf(out, "game input: text mode, the mouse command skipped  <- %s\n",
                         JoinedLines(tick.lines).c_str());
            for (const char* line : tick.lines) engine.console.Execute(line);
            continue;
        }
        net.UpdateEntity(kLocalPlayerIndex, DamageEffect(tick.damageEffect));
        for (const char* line : tick.lines) engine.console.Execute(line);
        if (tick.yawTurn != 0.0f) engine.cursor.x += 100;
        engine.inputSystem.joystick.present = true;
        engine.inputSystem.joystick.readings[0] = 32767;
        engine.inputSystem.joystick.readings[1] = -32768;
        engine.globals.tickcount = number;
        const QAngle before = engine.engineClient.ViewAngles();
        client->CreateUserCommand(number, kFrameTime, true);
        const QAngle after = engine.engineClient.ViewAngles();

        std::vector<unsigned char> bytes(64, 0);
        CBitStreamWriter w;
        w.data = bytes.data();
        w.dataBytes = static_cast<int32_t>(bytes.size());
        w.dataBits = w.dataBytes * 8;
        const bool answered =
            client->WriteUserCommandDelta(&w, number == kFirstCommand ? -1 : number - 1, number, true);
        WireUserCmd c;
        int32_t at = 0;
        bool ok = answered && ReadWireUserCmd(bytes, w.currentBit, &at, previous, c) && at == w.currentBit;
        const float turn = std::remainder(after.y - before.y, 360.0f);
        ok = ok && c.number == number && c.buttons == tick.buttons && c.forwardMove == tick.forward &&
             c.sideMove == 0.0f && std::fabs(turn - tick.yawTurn) < 2e-3f;
        std::fprintf(out,
                     "game input: cmd %3d buttons 0x%08x move (%4.0f %4.0f %4.0f) mouse_dx %4d turned %7.3f "
                     "damage effect %d %3d bits%s%s%s\n",
                     c.number, static_cast<uint32_t>(c.buttons), static_cast<double>(c.forwardMove),
                     static_cast<double>(c.sideMove), static_cast<double>(c.upMove), c.mouseDx,
                     static_cast<double>(turn), tick.damageEffect, w.currentBit, ok ? "" : "  MISMATCH",
                     tick.lines.empty() ? "" : "  <- ", JoinedLines(tick.lines).c_str());
        allOk = allOk && ok;
        previous = c;
        ++number;
    }
    if (mouse) client->DisengageMouse();
    engine.inputSystem.joystick.present = false;
    engine.inputSystem.joystick.Centre();
    net.UpdateEntity(kLocalPlayerIndex, DamageEffect(0));
    return allOk;
}

// One camera frame's check: the console lines typed before it and, once the
// frames have run, the distance the view should sit behind the eye.
struct CameraSteps {
    const char* what;
    std::vector<const char*> lines;
    int32_t frames;
    float distance;  // where the camera has settled; -1: anywhere in 0.01..300
    bool thirdPerson;
    int32_t alpha;  // the player's alpha in render mode 1; -1 for mode 0
};

// A wall whose face lies 45 units behind the eye: the camera's box, 5 units
// each side, is stopped 40 units back, and the camera holds at 0.95 of that.
constexpr float kWallFace = 45.0f;
// Then one 55 units back cuts the camera from 285 to about 47.5 at once.
constexpr float kNearWallFace = 55.0f;

const std::vector<CameraSteps>& GameCameraScript() {
    static const std::vector<CameraSteps> s_steps = {
        {"first \"+camout\": into third person", {"sv_cheats 1", "+camout 1"}, 2, -1, true, -1},
        {"step out to 200", {}, 80, 190.0f, true, -1},
        {"step out to 250", {"+camout 1"}, 80, 237.5f, true, -1},
        {"step out to 300", {"+camout 1"}, 80, 285.0f, true, -1},
        {"again: still 300", {"+camout 1"}, 80, 285.0f, true, -1},
        {"wall 40 units behind", {"wall"}, 80, 38.0f, true, 89},
        {"wall gone", {"nowall"}, 80, 285.0f, true, -1},
        {"wall cuts 300 to 50", {"nearwall"}, 2, -1, true, -1},
        {"settled at the wall", {}, 80, 47.5f, true, 149},
        {"step in to 250", {"nowall", "+camin 2"}, 80, 237.5f, true, -1},
        {"step in to 200", {"+camin 2"}, 80, 190.0f, true, -1},
        {"step in to 150", {"+camin 2"}, 80, 142.5f, true, -1},
        {"step in to 0: first person", {"+camin 2"}, 80, 0.0f, false, -1},
        {"\"thirdperson\" without cheats", {"sv_cheats 0", "thirdperson"}, 2, 0.0f, false, -1},
    };
    return s_steps;
}

bool RunCamera(IBaseClientDLL* client, FakeEngine& engine, c_qm_player* player, std::FILE* out) {
    engine.engineClient.SetViewAngles(QAngle());
    bool allOk = true;
    TraceWorld::BoxId wall = TraceWorld::kNoBox;
    int32_t frame = 0;
    for (const CameraSteps& step : GameCameraScript()) {
        for (const char* line : step.lines) {
            const std::string l = line;
            if (l == "wall" || l == "nearwall") {
                // Behind the eye: the camera looks along +x.
                const Vector eye = player->stored_eye();
                const float face = l == "wall" ? kWallFace : kNearWallFace;
                wall = engine.trace.AddWorldBox(Vector(eye.x - face - 50.0f, eye.y - 500.0f, eye.z - 500.0f),
                                                Vector(eye.x - face, eye.y + 500.0f, eye.z + 500.0f), 0x1);
            } else if (l == "nowall") {
                if (wall != TraceWorld::kNoBox) engine.trace.RemoveBox(wall);
                wall = TraceWorld::kNoBox;
            } else {
                engine.console.Execute(line);
            }
        }
        float distance = 0.0f;
        bool inRange = true;
        for (int32_t i = 0; i < step.frames; ++i) {
            ++frame;
            engine.globals.framecount += 1;
            engine.globals.curtime += kFrameTime;
            engine.globals.frametime = kFrameTime;
            // The frame's view is built from the camera's last think; the
            // camera thinks right after.
            ViewSetup view;
            RunEngineFrame({client, engine}, {.clock = FrameClock::kAsSet,
                                              .beforeRender = [&] { client->CopyPlayerView(view); }});
            distance = Length(view.origin - player->stored_eye());
            inRange = inRange && (distance < 0.001f || (distance > 0.0099f && distance < 300.001f));
            if (step.frames <= 3 || i < 2 || i + 1 == step.frames)
                std::fprintf(out, "camera: frame %3d distance %7.2f\n", frame, static_cast<double>(distance));
        }
        const bool third = distance > 0.001f;
        const int32_t alpha = player->m_nRenderMode == 1 ? player->m_clrRender[3] : -1;
        bool ok = inRange && third == step.thirdPerson;
        if (step.distance >= 0.0f) ok = ok && std::fabs(distance - step.distance) < 0.1f;
        if (step.alpha >= 0) ok = ok && alpha == step.alpha;
        if (step.alpha < 0 && step.distance >= 64.0f) ok = ok && alpha == -1;
        std::fprintf(out, "camera: %-34s distance %7.2f player alpha %s%s\n", step.what,
                     static_cast<double>(distance), alpha < 0 ? "whole" : std::to_string(alpha).c_str(),
                     ok ? "" : "  MISMATCH");
        allOk = allOk && ok;
    }
    if (wall != TraceWorld::kNoBox) engine.trace.RemoveBox(wall);
    engine.console.Execute("-camout 1");
    engine.console.Execute("-camin 2");
    engine.console.Execute("firstperson");
    return allOk;
}

}  // namespace

bool RunGameInputScript(IBaseClientDLL* client, FakeEngine& engine, IClientEntityList* entities,
                        std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    const int32_t localBefore = engine.engineClient.GetLocalPlayer();
    engine.engineClient.SetLocalPlayerIndex(kLocalPlayerIndex);
    const bool hadWorld = entities->GetClientEntity(kWorldIndex) != nullptr;
    if (!hadWorld) net.CreateEntity("CWorld", kWorldIndex, 1, {});
    IClientNetworkable* made = net.CreateEntity("qm_player", kLocalPlayerIndex, 1, DamageEffect(0));
    if (!made) {
        std::fprintf(out, "game input: no local player: FAIL\n");
        engine.engineClient.SetLocalPlayerIndex(localBefore);
        if (!hadWorld) net.ReleaseEntity(kWorldIndex);
        return false;
    }
    auto* player = static_cast<c_qm_player*>(made->GetOwnerUnknown()->GetEntityBase());

    const bool commandsOk = RunCommands(client, engine, net, out);
    std::fprintf(out, "game input: %zu commands: %s\n", Ticks().size(),
                 commandsOk ? "as typed" : "NOT AS TYPED");
    const bool cameraOk = RunCamera(client, engine, player, out);
    std::fprintf(out, "camera: %zu steps: %s\n", GameCameraScript().size(),
                 cameraOk ? "as typed" : "NOT AS TYPED");

    net.ReleaseEntity(kLocalPlayerIndex);
    if (!hadWorld) net.ReleaseEntity(kWorldIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return commandsOk && cameraOk;
}

}  // namespace host
