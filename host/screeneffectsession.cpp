#include "host/screeneffectsession.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "engine/globals.h"
#include "entities/icliententity.h"
#include "game/player/qm_player.h"
#include "host/fakeengine.h"
#include "host/fakemesh.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "host/sessiontick.h"
#include "math/vector.h"

namespace host {

namespace {

// The vision's creatures take the next slots, the sensor the one after.
constexpr int32_t kFirstCreatureIndex = 2;

constexpr const char* kVisionMaterial = "sprites/vision_a";

// What the server sends of the local player for one step.
struct PlayerState {
    int32_t team = 2;
    int32_t classId = 1;  // the ant worker
    int32_t status = 5;   // playing
    int32_t status2 = 0;
    int32_t damageEffect = 0;
    float timeoutFromNow = 0.0f;  // seconds after the step's first frame
    Vector velocity;
    bool sensing = false;  // the sensor in hand, switched on, attack held
};

bool SameState(const PlayerState& a, const PlayerState& b) {
    return a.team == b.team && a.classId == b.classId && a.status == b.status && a.status2 == b.status2 &&
           a.damageEffect == b.damageEffect && a.timeoutFromNow == b.timeoutFromNow &&
           a.velocity == b.velocity && a.sensing == b.sensing;
}

struct Step {
    const char* label;
    PlayerState state;
    // The passes of the frame, in order: an overlay by its name after
    // "overlay/qm_", "frontbuffer" for a snapshot, still or trail,
    // "fade(r g b a)" and "vision(colour alpha)".
    const char* expected;
};

// Each step is one frame; a step with the same state as the one before
// shows how the effect carries on.
std::vector<Step> PlayerStateScript() {
    PlayerState standing;
    PlayerState burrowed = standing;
    burrowed.status = 6;
    PlayerState larva = standing;
    larva.status = 4;
    PlayerState spectatorFalling = standing;
    spectatorFalling.team = 1;
    spectatorFalling.velocity = Vector(0.0f, 0.0f, -900.0f);
    PlayerState falling = standing;
    falling.velocity = Vector(0.0f, 0.0f, -700.0f);
    PlayerState boosted = standing;
    boosted.status2 = 0x2;
    PlayerState flashed = standing;
    flashed.damageEffect = 1;
    PlayerState upsideDown = standing;
    upsideDown.damageEffect = 4;
    PlayerState veiled = standing;
    veiled.damageEffect = 5;
    veiled.timeoutFromNow = 1.0f;
    PlayerState darkPast = standing;
    darkPast.damageEffect = 3;
    darkPast.timeoutFromNow = -1.0f;
    PlayerState sensing = standing;
    sensing.sensing = true;
    return {
        {"standing", standing, ""},
        {"burrowed", burrowed, "gaussian_blur, gaussian_blur, sepia"},
        {"a larva's first frame", larva, ""},
        {"a larva", larva, "lens, color"},
        {"a spectator falling", spectatorFalling, ""},
        {"falling at 700 units/s", falling, "frontbuffer, frontbuffer, circle"},
        {"boosted", boosted, "sharpen"},
        {"damage effect 1 (red flash)", flashed, "frontbuffer, frontbuffer, color"},
        {"damage effect 1 fading", flashed, "frontbuffer, color"},
        {"damage effect 4 (upside down)", upsideDown, "dilate"},
        {"damage effect 5 (red veil, 1 s)", veiled, "fade(192 0 0 64)"},
        {"damage effect 5 thinning", veiled, "fade(192 0 0 63)"},
        {"damage effect 3 already over", darkPast, "fade(0 0 0 192)"},
        {"damage effect 3 already over, next frame", darkPast, ""},
        {"the worker's sensor", sensing, "sobel, vision(green 153), vision(white 51), vision(orange 102)"},
    };
}

// The creatures around the player for the sensor: a team-mate, an enemy
// and two animals, one beyond the range of 1500 units a team without
// upgrades sees.
struct Creature {
    const char* serverClass;
    int32_t team;
    Vector origin;
};
const Creature kCreatures[] = {
    {"qm_player", 2, Vector(600.0f, 0.0f, 0.0f)},
    {"qm_player", 3, Vector(0.0f, 1200.0f, 0.0f)},
    {"CAI_BaseNPC", 0, Vector(-900.0f, 0.0f, 0.0f)},
    {"CAI_BaseNPC", 0, Vector(0.0f, -2000.0f, 0.0f)},
};
constexpr int32_t kCreatureCount = static_cast<int32_t>(sizeof kCreatures / sizeof kCreatures[0]);
constexpr int32_t kSensorIndex = kFirstCreatureIndex + kCreatureCount;

// The player's tables: its own, the player base's (flags, life, the local
// velocity), the combat character's (the weapon in hand) and the entity's
// (the team).
ServerPropList PlayerProps(const PlayerState& state, float now) {
    const uint32_t weapon = state.sensing ? NetworkHandle(kSensorIndex, 1) : kNoNetworkHandle;
    ServerProp flex = UnderBases(4, {ServerProp::Int("m_iTeamNum", state.team)});
    ServerProp combat = ServerProp::Table(
        "baseclass", {std::move(flex), ServerProp::Int("m_hActiveWeapon", static_cast<int32_t>(weapon))});
    ServerProp player = ServerProp::Table(
        "baseclass",
        {std::move(combat),
         ServerProp::Table("localdata", {ServerProp::Float("m_vecVelocity[0]", state.velocity.x),
                                         ServerProp::Float("m_vecVelocity[1]", state.velocity.y),
                                         ServerProp::Float("m_vecVelocity[2]", state.velocity.z)}),
         ServerProp::Int("m_fFlags", 0), ServerProp::Int("m_lifeState", 0)});
    return {std::move(player),
            ServerProp::Table("sdklocaldata",
                              {ServerProp::Int("m_damage_effect", state.damageEffect),
                               ServerProp::Float("m_damage_effect_timeout", now + state.timeoutFromNow)}),
            ServerProp::Int("m_status", state.status), ServerProp::Int("m_status2", state.status2),
            ServerProp::Int("m_current_class", state.classId)};
}

// Every overlay the effects may draw, with the screen shader and the
// parameters the passes write.
void AddOverlayMaterials(FakeMaterialSystem& system) {
    for (const char* name : {"overlay/qm_dilate", "overlay/qm_sobel", "overlay/qm_sepia", "overlay/qm_blur",
                             "overlay/qm_sharpen"}) {
        FakeMaterial* material = system.AddMaterial(name);
        for (const char* var : {"$USINGPIXELSHADER", "$refractamount", "$filtersize", "$sharpenfactor"})
            material->AddVar(var);
    }
    const struct {
        const char* name;
        std::vector<const char*> vars;
    } others[] = {
        {"overlay/qm_gaussian_blur", {"$USINGPIXELSHADER", "$filtersize"}},
        {"overlay/qm_lens", {"$USINGPIXELSHADER", "$positionx", "$positiony", "$diameter", "$curve"}},
        {"overlay/qm_color", {"$USINGPIXELSHADER", "$additivecolor", "$multiplycolor"}},
        {"overlay/qm_circle", {"$USINGPIXELSHADER", "$alpha", "$blurtexture"}},
        {"effect/frontbuffer", {"$alpha", "$basetexture"}},
    };
    for (const auto& other : others) {
        FakeMaterial* material = system.AddMaterial(other.name);
        for (const char* var : other.vars) material->AddVar(var);
    }
    system.AddMaterial(kVisionMaterial);
}

// The passes of the frame log from `from` on, and the vision's sprites of
// the mesh log.
std::string PassesDrawn(FakeEngine& engine, size_t from) {
    std::string passes;
    const auto add = [&passes](const std::string& pass) {
        if (!passes.empty()) passes += ", ";
        passes += pass;
    };
    // The base renderer draws its own screen fade, a flat quad like the
    // effects' fades, every frame just before the screen overlay: the
    // effects' passes are what follows it.
    size_t overlay = engine.frameLog.size();
    for (size_t i = from; i < engine.frameLog.size(); ++i)
        if (engine.frameLog[i].rfind("FullScreenQuad ", 0) == 0) {
            overlay = i + 1;
            break;
        }
    for (size_t i = overlay; i < engine.frameLog.size(); ++i) {
        const std::string& line = engine.frameLog[i];
        if (line.rfind("ScreenSpaceRectangle overlay/qm_", 0) == 0) {
            const size_t start = std::strlen("ScreenSpaceRectangle overlay/qm_");
            add(line.substr(start, line.find(' ', start) - start));
        } else if (line.rfind("ScreenSpaceRectangle effect/frontbuffer", 0) == 0) {
            add("frontbuffer");
        } else if (line.rfind("FullScreenQuad ", 0) == 0) {
            // The colour's four bytes; the material is the base renderer's
            // translucent one, which the session's material system lacks.
            const size_t start = std::strlen("FullScreenQuad ");
            size_t end = start;
            for (int32_t field = 0; field < 4 && end != std::string::npos; ++field)
                end = line.find(' ', end + 1);
            add("fade(" + line.substr(start, end == std::string::npos ? std::string::npos : end - start) +
                ")");
        }
    }
    FakeMesh& mesh = engine.materialSystem.Mesh();
    for (int32_t i = 0; i < mesh.DrawCount(); ++i) {
        const FakeMeshDraw& draw = mesh.DrawAt(i);
        if (!draw.material || std::strcmp(draw.material->GetName(), kVisionMaterial) != 0) continue;
        if (draw.vertices.size() <= static_cast<size_t>(draw.firstVertex)) continue;
        const FakeMeshVertex& corner = draw.vertices[static_cast<size_t>(draw.firstVertex)];
        const char* colour = corner.Red() == 0 && corner.Green() == 255 && corner.Blue() == 0       ? "green"
                             : corner.Red() == 255 && corner.Green() == 255 && corner.Blue() == 255 ? "white"
                             : corner.Red() == 255 && corner.Green() == 128 && corner.Blue() == 64  ? "orange"
                                                                                                    : "other";
        add(std::string("vision(") + colour + " " + std::to_string(corner.Alpha()) + ")");
    }
    return passes;
}

}  // namespace

bool RunScreenEffectsSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                             std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    for (const char* name : {"qm_player", "CAI_BaseNPC", "WeaponAntWorkerSensor"})
        if (!net.FindClass(name)) {
            std::fprintf(out, "client: screen effects: no networked class \"%s\" yet: none drawn\n", name);
            return true;
        }
    AddOverlayMaterials(engine.materialSystem);

    const int32_t localBefore = engine.engineClient.GetLocalPlayer();
    engine.engineClient.SetLocalPlayerIndex(kLocalPlayerIndex);
    const float tick = engine.globals.interval_per_tick;
    bool ok = net.CreateEntity("qm_player", kLocalPlayerIndex, 1,
                               PlayerProps(PlayerState(), engine.globals.curtime));
    for (int32_t i = 0; i < kCreatureCount; ++i) {
        const Creature& c = kCreatures[i];
        const int32_t depth = std::strcmp(c.serverClass, "qm_player") == 0 ? 6 : 5;
        ok = ok &&
             net.CreateEntity(
                 c.serverClass, kFirstCreatureIndex + i, 1,
                 {UnderBases(depth, {ServerProp::Int("m_iTeamNum", c.team),
                                     ServerProp::Vec("m_vecOrigin", c.origin.x, c.origin.y, c.origin.z)})});
    }
    ok = ok &&
         net.CreateEntity(
             "WeaponAntWorkerSensor", kSensorIndex, 1,
             {ServerProp::Table("baseclass", {ServerProp::Int("m_iState", 2),
                                              ServerProp::Int("m_hOwner", static_cast<int32_t>(NetworkHandle(
                                                                              kLocalPlayerIndex, 1)))}),
              ServerProp::Int("m_active", 1)});
    ok = ok && net.LastStats().unmatched == 0 && net.LastStats().mismatched == 0;
    if (!ok) std::fprintf(out, "client: screen effects: the player, creatures or sensor NOT RECEIVED\n");

    ClientViewRect rect{0, 0, 1024, 768};
    // One frame with the player's state sent in it; the passes it drew and
    // whether the state arrived as sent.
    const EngineFrameParts parts{client, engine, &net, &rect};
    const auto frame = [&](const PlayerState& state, float stepStart, bool& received) {
        size_t logFrom = 0;
        RunEngineFrame(parts, {.snapshot = true,
                               .sendUpdates =
                                   [&] {
                                       received = net.UpdateEntity(kLocalPlayerIndex, PlayerProps(state, stepStart)) &&
                                                  net.LastStats().unmatched == 0 &&
                                                  net.LastStats().mismatched == 0;
                                   },
                               .beforeRender =
                                   [&] {
                                       // The buttons are the local player's own, not the server's.
                                       IClientEntity* local = entities->GetClientEntity(kLocalPlayerIndex);
                                       C_BaseEntity* base = local ? local->GetEntityBase() : nullptr;
                                       if (base && std::strcmp(base->GetClassTypeName(), "c_qm_player") == 0)
                                           static_cast<c_qm_player*>(base)->m_nButtons = state.sensing ? 0x1 : 0;
                                       logFrom = engine.frameLog.size();
                                   }});
        return PassesDrawn(engine, logFrom);
    };

    bool received = false;
    int32_t asExpected = 0;
    const std::vector<Step> script = PlayerStateScript();
    float stepStart = engine.globals.curtime;
    const PlayerState* previous = nullptr;
    for (const Step& step : script) {
        // A step that carries on keeps the end time its first frame was sent.
        if (!previous || !SameState(*previous, step.state)) stepStart = engine.globals.curtime + tick;
        previous = &step.state;
        const std::string passes = frame(step.state, stepStart, received);
        const bool stepOk = received && passes == step.expected;
        asExpected += stepOk ? 1 : 0;
        std::fprintf(out, "client: screen effects, %s: %s%s\n", step.label,
                     passes.empty() ? "nothing" : passes.c_str(),
                     stepOk ? "" : (std::string(" NOT AS EXPECTED (") + step.expected + ")").c_str());
    }
    engine.materialSystem.Mesh().ClearDraws();

    net.ReleaseEntity(kSensorIndex);
    for (int32_t i = 0; i < kCreatureCount; ++i) net.ReleaseEntity(kFirstCreatureIndex + i);
    net.ReleaseEntity(kLocalPlayerIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    const int32_t steps = static_cast<int32_t>(script.size());
    std::fprintf(out, "client: screen effects: %d of %d frames drew what the local player's state asks for\n",
                 asExpected, steps);
    return ok && asExpected == steps;
}

}  // namespace host
