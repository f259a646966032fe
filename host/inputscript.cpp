#include "host/inputscript.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/clientinterfaces.h"
#include "host/enginecvars.h"
#include "host/engineframe.h"
#include "host/fakecvar.h"
#include "host/fakeengine.h"
#include "host/gameinputscript.h"
#include "host/hostformat.h"
#include "host/usercmdwire.h"
#include "lattice/bitstream.h"

namespace host {

namespace {

// Button bits as the server knows them.
constexpr int32_t kAttack = 0x1, kJump = 0x2, kDuck = 0x4, kButtonForward = 0x8, kBack = 0x10, kLeft = 0x80,
                  kRight = 0x100, kMoveLeft = 0x200, kReload = 0x2000, kAlt1 = 0x4000, kScore = 0x10000,
                  kButtonSpeed = 0x20000, kGrenade1 = 0x800000;

// A 64-tick server: a frame time every float holds exactly.
constexpr float kScriptFrameTime = 1.0f / 64.0f;

// Mouse and joystick input of a tick, and the turn it should give.
struct Pointer {
    bool on = false;                                  // the mouse and joystick part of the script
    int32_t cursorDx = 0, cursorDy = 0;               // the cursor moved from where the client left it
    int32_t buttonMask = -1;                          // handed to the client before the command; -1 none
    int32_t joyX = 0, joyY = 0;                       // stick readings, -32768..32767
    int16_t mouseDx = 0, mouseDy = 0;                 // the command's mouse fields
    float yawTurn = 0.0f, pitchTurn = 0.0f;           // degrees the view turns in this command
    std::vector<host::KeyEventLog::Event> keyEvents;  // sent to the engine in this tick
};

struct ScriptTick {
    std::vector<const char*> lines;  // run before the tick's command is built
    int32_t buttons;
    float forward, side, up;
    uint8_t impulse;
    Pointer pointer = {};
};

// Key codes are the ones a keyboard would send; the last lines type what no
// key would, and must not break the commands.
const std::vector<ScriptTick>& MoveScript() {
    static const std::vector<ScriptTick> s_script = {
        {{}, 0, 0, 0, 0, 0},
        {{"+forward 87"}, kButtonForward, 250, 0, 0, 0},
        {{}, kButtonForward, 500, 0, 0, 0},
        {{"+attack 1", "+jump 32", "-jump 32"}, kButtonForward | kAttack | kJump, 500, 0, 0, 0},
        {{"impulse 201"}, kButtonForward | kAttack, 500, 0, 0, 201},
        {{"-forward 87", "+moveleft 65"}, kAttack | kMoveLeft, 0, -100, 0, 0},
        {{"-attack 1", "+duck 17"}, kMoveLeft | kDuck, 0, -200, 0, 0},
        {{"+left 37"}, kMoveLeft | kDuck | kLeft, 0, -200, 0, 0},
        {{"-left 37", "impulse 300"}, kMoveLeft | kDuck, 0, -200, 0, 44},
        {{"+moveleft 66", "-moveleft 65"}, kMoveLeft | kDuck, 0, -200, 0, 0},
        {{"-moveleft 66", "-duck"}, 0, 0, 0, 0, 0},
        {{"+speed 16", "+right 39", "+showscores 9"}, kButtonSpeed | kRight | kScore, 0, 0, 0, 0},
        {{"-speed 16", "-right 39", "-showscores 9", "+reload 82", "-reload 82"}, kReload, 0, 0, 0, 0},
        {{"+forward 99999999999999", "-forward 99999999999999", "impulse 99999999999999999999"},
         0,
         125,
         0,
         0,
         255},
        {{"+moveup 32", "+back 83"}, kBack, -200, 0, 160, 0},
        {{"-moveup 32", "-back 83", "+alt1 1", "+grenade1 2", "+attack"},
         kAlt1 | kGrenade1 | kAttack,
         0,
         0,
         0,
         0},
        {{"-alt1", "-grenade1", "-attack notakey", "-attack"}, 0, 0, 0, 0, 0},
        // The mouse, engaged from here on (moves travel as whole units): 0.022 degrees per count at
        // sensitivity 3. Turning left is a negative yaw step.
        {{}, 0, 0, 0, 0, 0, {true, 10, -5, -1, 0, 0, 30, -15, -0.66f, -0.33f, {}}},
        // Filtered: each sample is averaged with the one before.
        {{"m_filter 1"}, 0, 0, 0, 0, 0, {true, 10, 0, -1, 0, 0, 30, -7, -0.66f, -0.165f, {}}},
        {{}, 0, 0, 0, 0, 0, {true, 0, 0, -1, 0, 0, 15, 0, -0.33f, 0.0f, {}}},
        // "+strafe": sideways motion moves, vertical motion walks.
        {{"m_filter 0", "+strafe 18"}, 0, 6, 9, 0, 0, {true, 4, -2, -1, 0, 0, 12, -6, 0.0f, 0.0f, {}}},
        // Buttons reach the engine as key events 241 + i.
        {{"-strafe 18"}, 0, 0, 0, 0, 0, {true, 0, 0, 0x5, 0, 0, 0, 0, 0.0f, 0.0f, {{241, 1}, {243, 1}}}},
        {{}, 0, 0, 0, 0, 0, {true, 0, 0, 0x0, 0, 0, 0, 0, 0.0f, 0.0f, {{241, 0}, {243, 0}}}},
        // The joystick: the game's input takes none, so pushed sticks
        // neither walk nor turn, and the forward and back bits stay clear.
        {{"joystick 1"}, 0, 0, 0, 0, 0, {true, 0, 0, -1, 0, 32767, 0, 0, 0.0f, 0.0f, {}}},
        {{}, 0, 0, 0, 0, 0, {true, 0, 0, -1, 32767, 0, 0, 0, 0.0f, 0.0f, {}}},
        {{}, 0, 0, 0, 0, 0, {true, 0, 0, -1, 4915, -4915, 0, 0, 0.0f, 0.0f, {}}},
        // Mouse and stick together: only the mouse turns.
        {{}, 0, 0, 0, 0, 0, {true, -5, 0, -1, 0, -16384, -15, 0, 0.33f, 0.0f, {}}},
        {{"joystick 0"}, 0, 0, 0, 0, 0, {true, 0, 0, -1, 32767, 32767, 0, 0, 0.0f, 0.0f, {}}},
    };
    return s_script;
}

// What one encoding call wrote.
struct Written {
    std::vector<unsigned char> bytes = std::vector<unsigned char>(64, 0);
    int32_t bits = 0;
    bool answered = true;
};

template <typename Fn>
Written Write(Fn write) {
    Written w;
    CBitStreamWriter writer;
    writer.data = w.bytes.data();
    writer.dataBytes = static_cast<int32_t>(w.bytes.size());
    writer.dataBits = writer.dataBytes * 8;
    w.answered = write(writer) && !writer.overflowed;
    w.bits = writer.currentBit;
    return w;
}

bool NearlyEqual(float a, float b) { return std::fabs(a - b) < 2e-3f; }

// The engine's angle brought into 0 up to 360, where the wire puts it.
float Wrapped(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    return d < 0.0f ? d + 360.0f : d;
}

bool AngleMatches(float decoded, float engine, int32_t bits) {
    const float step = 360.0f / static_cast<float>(1 << bits);
    const float diff = std::fabs(Wrapped(engine) - decoded);
    return diff < step * 1.001f || std::fabs(diff - 360.0f) < step * 1.001f;
}

// One camera think: the console lines typed before it and the camera
// settings it should leave behind (pitch, yaw, distance from the view, and
// "cam_snapto").
struct CameraStep {
    std::vector<const char*> lines;
    float pitch, yaw, distance;
    int32_t snap;
};

// The engine's "sv_cheats" starts at 0: third person lasts only until the
// next think. With it on the pitch and yaw keys steer the base camera's
// offset. "+camin" and "+camout" belong to the game's camera first, which
// takes one step per press and lets go of the key, so the base camera never
// sees them held and its distance stays where it is set.
const std::vector<CameraStep>& BaseCameraScript() {
    static const std::vector<CameraStep> s_script = {
        {{"thirdperson", "+camout 1"}, 0.0f, 90.0f, 64.0f, 0},
        {{"sv_cheats 1", "thirdperson"}, 0.0f, 90.0f, 64.0f, 0},
        {{"-camout 1", "+campitchup 2", "+camyawright 3"}, 2.5f, 92.5f, 64.0f, 0},
        {{"-campitchup 2", "-camyawright 3", "cam_idealdist 31", "+camin 4"}, 2.5f, 92.5f, 31.0f, 0},
        {{}, 2.5f, 92.5f, 31.0f, 0},
        {{"-camin 4", "snapto", "+campitchdown 5"}, 0.0f, 92.5f, 31.0f, 1},
        {{"-campitchdown 5", "snapto", "firstperson", "+camout 1"}, 0.0f, 92.5f, 31.0f, 0},
        {{"-camout 1", "sv_cheats 0"}, 0.0f, 92.5f, 31.0f, 0},
    };
    return s_script;
}

float ConsoleFloat(FakeEngineCvar& console, const char* name) {
    CvarEntry entry;
    return console.Describe(name, entry) ? std::strtof(entry.value.c_str(), nullptr) : -9999.0f;
}

// Types each step's lines, runs one frame's camera think and reads back what
// it left in the console.
bool RunCameraScript(IBaseClientDLL* client, FakeEngine& engine, std::FILE* out) {
    bool allOk = true;
    for (const CameraStep& step : BaseCameraScript()) {
        for (const char* line : step.lines) engine.console.Execute(line);
        RunEngineFrame({client, engine}, {.clock = FrameClock::kAsSet});
        const float pitch = ConsoleFloat(engine.console, "cam_idealpitch");
        const float yaw = ConsoleFloat(engine.console, "cam_idealyaw");
        const float distance = ConsoleFloat(engine.console, "cam_idealdist");
        const int32_t snap = static_cast<int32_t>(ConsoleFloat(engine.console, "cam_snapto"));
        const bool ok =
            pitch == step.pitch && yaw == step.yaw && distance == step.distance && snap == step.snap;
        std::fprintf(out, "camera: offset from the view (%6.2f %6.2f %6.2f) snapped %d%s%s%s\n",
                     static_cast<double>(pitch), static_cast<double>(yaw), static_cast<double>(distance),
                     snap, ok ? "" : "  MISMATCH", step.lines.empty() ? "" : "  <- ",
                     JoinedLines(step.lines).c_str());
        allOk = allOk && ok;
    }
    std::fprintf(out, "camera: %zu thinks: %s\n", BaseCameraScript().size(),
                 allOk ? "as typed" : "NOT AS TYPED");
    return allOk;
}

}  // namespace

bool RunInputScript(IBaseClientDLL* client, FakeEngine& engine, std::FILE* out, IClientEntityList* entities) {
    RegisterEngineCvars(engine.console);
    bool allOk = true;
    int failures = 0;
    WireUserCmd previous;  // what the server holds: an empty command before the first
    int32_t number = 0;
    bool engaged = false;
    for (const ScriptTick& step : MoveScript()) {
        ++number;
        const Pointer& p = step.pointer;
        if (p.on && !engaged) {
            // The game window takes the mouse: the cursor is hidden and held.
            engine.cursor.visible = false;
            engine.cursor.locked = true;
            const int32_t movesBefore = engine.cursor.moves;
            client->EngageMouse();
            engaged = true;
            if (engine.cursor.moves == movesBefore) {
                // Text mode: the client never puts the cursor back, so
                // there is no motion to script.
                std::fprintf(out,
                             "input: the client does not move the cursor (text mode); mouse and "
                             "joystick commands skipped\n");
                --number;
                break;
            }
        }
        for (const char* line : step.lines) engine.console.Execute(line);
        engine.globals.tickcount = number;
        engine.cursor.x += p.cursorDx;
        engine.cursor.y += p.cursorDy;
        engine.inputSystem.joystick.present = p.on;
        engine.inputSystem.joystick.readings[0] = p.joyX;
        engine.inputSystem.joystick.readings[1] = p.joyY;
        engine.engineClient.KeyEvents().Forget();
        if (p.buttonMask >= 0) client->MouseButtonsEvent(p.buttonMask);
        const QAngle viewBefore = engine.engineClient.ViewAngles();
        client->CreateUserCommand(number, kScriptFrameTime, true);
        const QAngle viewAfter = engine.engineClient.ViewAngles();

        const Written delta = Write([&](CBitStreamWriter& w) {
            return client->WriteUserCommandDelta(&w, number == 1 ? -1 : number - 1, number, true);
        });
        const Written full = Write([&](CBitStreamWriter& w) {
            client->EncodeUserCommand(&w, number);
            return true;
        });

        WireUserCmd fromDelta, fromFull;
        int32_t at = 0;
        bool ok = delta.answered && ReadWireUserCmd(delta.bytes, delta.bits, &at, previous, fromDelta) &&
                  at == delta.bits;
        at = 0;
        ok = ok && ReadWireUserCmd(full.bytes, full.bits, &at, WireUserCmd(), fromFull) && at == full.bits;
        ok = ok && fromDelta == fromFull;

        const WireUserCmd& c = fromFull;
        const QAngle& view = engine.engineClient.ViewAngles();
        ok = ok && c.number == number && c.tick == number && c.buttons == step.buttons &&
             NearlyEqual(c.forwardMove, step.forward) && NearlyEqual(c.sideMove, step.side) &&
             c.upMove == step.up && c.impulse == step.impulse && AngleMatches(c.angles[0], view.x, 16) &&
             AngleMatches(c.angles[1], view.y, 16) && AngleMatches(c.angles[2], view.z, 8);

        // The client reads its own full encoding back into the ring and
        // writes the very same bits again.
        CBitStreamReader reader;
        reader.data = const_cast<unsigned char*>(full.bytes.data());
        reader.dataBytes = static_cast<int32_t>(full.bytes.size());
        reader.dataBits = full.bits;
        client->DecodeUserCommand(&reader, number);
        const Written again = Write([&](CBitStreamWriter& w) {
            client->EncodeUserCommand(&w, number);
            return true;
        });
        ok = ok && reader.currentBit == full.bits && again.bits == full.bits && again.bytes == full.bytes;
        if (p.on) {
            ok = ok && c.mouseDx == p.mouseDx && c.mouseDy == p.mouseDy &&
                 NearlyEqual(viewAfter.y - viewBefore.y, p.yawTurn) &&
                 NearlyEqual(viewAfter.x - viewBefore.x, p.pitchTurn) &&
                 engine.engineClient.KeyEvents().Events() == p.keyEvents;
            std::fprintf(out, "input: cmd %2d mouse_dx %4d mouse_dy %4d turned (%8.4f %8.4f)%s%s\n", c.number,
                         c.mouseDx, c.mouseDy, static_cast<double>(viewAfter.x - viewBefore.x),
                         static_cast<double>(viewAfter.y - viewBefore.y),
                         p.cursorDx || p.cursorDy ? "  <- mouse moved" : "",
                         p.joyX || p.joyY ? "  <- stick pushed" : "");
        }

        std::fprintf(
            out,
            "input: cmd %2d tick %2d buttons 0x%08x move (%4.0f %4.0f %4.0f) impulse %3u angles (%6.2f "
            "%6.2f %6.2f) %3d bits%s%s%s\n",
            c.number, c.tick, static_cast<uint32_t>(c.buttons), c.forwardMove, c.sideMove, c.upMove,
            c.impulse, c.angles[0], c.angles[1], c.angles[2], delta.bits, ok ? "" : "  MISMATCH",
            step.lines.empty() ? "" : "  <- ", JoinedLines(step.lines).c_str());
        if (!ok) {
            allOk = false;
            ++failures;
        }
        previous = fromDelta;
    }
    if (engaged) {
        client->DisengageMouse();
        engine.inputSystem.joystick.present = false;
        engine.inputSystem.joystick.Centre();
    }
    std::fprintf(out, "input: %d commands built, sent as deltas and in full, read back and compared: %s\n",
                 number, allOk ? "all as typed" : (std::to_string(failures) + " MISMATCHED").c_str());
    const bool cameraOk = RunCameraScript(client, engine, out);
    const bool gameOk = !entities || RunGameInputScript(client, engine, entities, out);
    return allOk && cameraOk && gameOk;
}

}  // namespace host
