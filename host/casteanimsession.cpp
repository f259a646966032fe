/*
 * Drives two networked players through a fixed script of ground-flag updates and animation events,
 * and compares each one's main activity with the script after every step. The model is registered
 * and the world present before the players are created, because their properties carry the model
 * index and the world's spawn builds the activity tables. The steps build on each other: clock,
 * flags and running gestures carry over from one row to the next. Failures leave the script loop
 * by break rather than return, so the frame time is restored and the entities are released on that
 * path too.
 */
#include "host/casteanimsession.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "game/player/animation_state.h"
#include "game/player/qm_player.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/scenehelpers.h"
#include "tests/host/studiobuilder.h"

namespace host {

namespace {

constexpr int32_t kFirstPlayerIndex = 1;
// Sizes both the player array and each step's expected activities. If it is raised, rows that are
// not extended get 0 as the expected activity of the new player.
constexpr int32_t kPlayerCount = 2;
constexpr float kCasteFrameSeconds = 0.05f;
constexpr int32_t kOnGround = 0x1;

// The activities the caste model plays, by number.
const char* CasteActivityName(int32_t activity) {
    namespace act = qm::player::act;
    // The names serve the report alone; steps are judged by number, so an activity that prints as
    // "other" is still compared correctly.
    switch (activity) {
        case act::kIdle:
            return "ACT_IDLE";
        case act::kWalk:
            return "ACT_WALK";
        case act::kRun:
            return "ACT_RUN";
        case act::kRunCrouch:
            return "ACT_RUN_CROUCH";
        case act::kGlide:
            return "ACT_GLIDE";
        case act::kJump:
            return "ACT_JUMP";
        case act::kCrouchIdle:
            return "ACT_CROUCHIDLE";
        case act::kBurrow:
            return "ACT_BURROW";
        case act::kUnburrow:
            return "ACT_UNBURROW";
        case act::kDig:
            return "ACT_DIG";
        case act::kScream:
            return "ACT_SCREAM";
        case act::kRepair:
            return "ACT_REPAIR";
        case act::kExcrement:
            return "ACT_EXCREMENT";
        default:
            return "other";
    }
}

// The player's tables: its own, the player base's (flags, life) and, five
// bases further down, the entity's (model, team).
ServerPropList PlayerProps(int32_t model) {
    return {ServerProp::Table("baseclass",
                              {UnderBases(5, {ServerProp::Int("m_nModelIndex", model), ServerProp::Int("m_iTeamNum", 2)}),
                               ServerProp::Int("m_fFlags", kOnGround), ServerProp::Int("m_lifeState", 0)}),
            ServerProp::Int("m_iHealth", 100), ServerProp::Int("m_status", 5),
            ServerProp::Int("m_current_class", 1), ServerProp::Vec("m_wall_normal", 0.0f, 0.0f, 1.0f)};
}

}  // namespace

bool RunCasteAnimationSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine,
                              std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    for (const char* name : {"qm_player", "CTEPlayerAnimEvent"})
        if (!net.FindClass(name)) {
            std::fprintf(out, "client: caste animation: no networked class \"%s\" yet: nothing animated\n",
                         name);
            // A client without these classes counts as a pass with nothing tested, not as a
            // failure.
            return true;
        }
    // The builder is kept after Build because sequenceName reads the sequence labels from it while
    // the steps are reported.
    studiotest::StudioModelBuilder builder = studiotest::CasteAnimModel("jaw");
    studiotest::BuiltModel built = builder.Build();
    const int32_t model = engine.modelInfo.Studio().Register("models/castes/worker.mdl",
                                                             std::move(built.bytes), std::move(built.blocks));

    // The world's spawn builds the activity tables the model's sequences
    // are looked up in.
    const bool hadWorld = entities->GetClientEntity(kWorldIndex) != nullptr;
    // `hadWorld` also decides the release at the end, so a world that was there before the session
    // is left in place.
    if (!hadWorld) net.CreateEntity("CWorld", kWorldIndex, 1, {});

    bool ok = true;
    // Starts as null pointers. A player that does not arrive leaves its entry null and sets `ok`
    // to false, and the step loop then ends before it dereferences any entry.
    c_qm_player* players[kPlayerCount] = {};
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        const int32_t index = kFirstPlayerIndex + i;
        net.CreateEntity("qm_player", index, 1, PlayerProps(model));
        players[i] = EntityOfClass<c_qm_player>(entities, index, "c_qm_player");
        if (!players[i] || !players[i]->animation() || net.LastStats().unmatched != 0) {
            std::fprintf(out, "client: caste animation: player %d NOT RECEIVED with its animation\n", index);
            ok = false;
        }
    }
    // Only the frame time is saved and put back; curtime keeps the time the session has added to
    // it.
    const float savedFrameTime = engine.globals.frametime;
    engine.globals.frametime = kCasteFrameSeconds;
    // The clock moves once per frame, before the players animate, so both see the same time. Null
    // entries are skipped because the first call is not the only guard against a missing player.
    const auto frames = [&](int32_t n) {
        for (int32_t f = 0; f < n; ++f) {
            engine.globals.curtime += kCasteFrameSeconds;
            for (c_qm_player* p : players)
                if (p) p->RunClientSideAnimation();
        }
    };
    // A sequence number outside the model's range, such as -1, prints as "none" instead of
    // indexing past the labels.
    const auto sequenceName = [&](int32_t sequence) {
        return sequence >= 0 && sequence < studiotest::kCasteSequenceCount ? builder.Sequence(sequence).label
                                                                           : std::string("none");
    };
    // `player` counts from 0, so 1 names entity index 2. The serial 1 in the handle has to match
    // the one given to CreateEntity, or the event would name a different entity.
    const auto send = [&](int32_t player, int32_t event) {
        return net.FireTempEntity("CTEPlayerAnimEvent",
                                  {ServerProp::Int("m_hPlayer", static_cast<int32_t>(NetworkHandle(
                                                                    kFirstPlayerIndex + player, 1))),
                                   ServerProp::Int("m_iEvent", event)}) != nullptr;
    };

    struct Step {
        const char* label;
        int32_t player;  // the one the event names; -1 none
        int32_t event;
        bool firstOnGround;  // player 1 stands (else it is in the air)
        int32_t frames;      // animated after it
        int32_t expected[kPlayerCount];
    };
    namespace act = qm::player::act;
    // The dig's timing sets the frame counts: after its event come 2 + 6 + 2 + 40 = 50 frames, at
    // 0.05 s each the 2.5 s of the last label. Changing the frames of any of the last four rows
    // shifts that moment.
    const Step steps[] = {
        {"standing", -1, 0, true, 2, {act::kIdle, act::kIdle}},
        {"jump by player 1", 0, 3, false, 2, {act::kGlide, act::kIdle}},
        {"dig by player 2", 1, 7, false, 2, {act::kGlide, act::kDig}},
        {"player 1 lands", -1, 0, true, 6, {act::kIdle, act::kDig}},
        {"fire by player 1, no weapon in hand", 0, 0, true, 2, {act::kIdle, act::kDig}},
        {"2.5 s after the dig", -1, 0, true, 40, {act::kIdle, act::kIdle}},
    };
    // Sends the flags alone, nested under the base class table as at creation, and answers whether
    // the update was taken.
    const auto standFirst = [&](bool onGround) {
        return net.UpdateEntity(
            kFirstPlayerIndex,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_fFlags", onGround ? kOnGround : 0)})});
    };
    // One frame before the script starts, so the first step does not judge players that have yet
    // to animate.
    if (ok) frames(1);
    int32_t asExpected = 0;
    for (const Step& step : steps) {
        if (!ok) break;
        // The flag update goes first: in the jump row player 1 is already off the ground when the
        // event arrives. A row with player -1 sends no event, and a failed update keeps the event
        // from being sent.
        if (!standFirst(step.firstOnGround) || (step.player >= 0 && !send(step.player, step.event))) {
            std::fprintf(out, "client: caste animation: the update or event NOT RECEIVED\n");
            ok = false;
            break;
        }
        frames(step.frames);
        bool stepOk = true;
        for (int32_t i = 0; i < kPlayerCount; ++i) {
            const int32_t activity = players[i]->animation()->CurrentMainActivity();
            const bool fired = players[i]->animation()->fire_layer().playing;
            // No step expects the fire layer to play. This is what tests the row where player 1
            // fires with no weapon: the right main activity is not enough if the layer has
            // started.
            const bool asExpected1 = activity == step.expected[i] && !fired;
            // The temporary strings behind the c_str() calls live until the end of this full
            // statement, so they must stay inside the call. When only the fire layer is at fault,
            // the activity shown and the expected one are the same.
            std::fprintf(out, "client: caste animation, %s: player %d %s, sequence \"%s\"%s\n", step.label,
                         kFirstPlayerIndex + i, CasteActivityName(activity),
                         sequenceName(players[i]->GetSequence()).c_str(),
                         asExpected1
                             ? ""
                             : (std::string(" NOT AS EXPECTED (") + CasteActivityName(step.expected[i]) + ")")
                                   .c_str());
            // A mismatch does not clear `ok`, so the remaining steps still run and are reported.
            stepOk = stepOk && asExpected1;
        }
        asExpected += stepOk ? 1 : 0;
    }
    engine.globals.frametime = savedFrameTime;
    // Looks each player up again, since one that failed to arrive has nothing to release. The
    // players go before the world.
    for (int32_t i = 0; i < kPlayerCount; ++i)
        if (entities->GetClientNetworkable(kFirstPlayerIndex + i)) net.ReleaseEntity(kFirstPlayerIndex + i);
    if (!hadWorld) net.ReleaseEntity(kWorldIndex);
    // Taken from the table, so added rows are counted without a change here.
    const int32_t total = static_cast<int32_t>(sizeof steps / sizeof steps[0]);
    std::fprintf(out, "client: caste animation: %d of %d steps as the events ask\n", asExpected, total);
    return ok && asExpected == total;
}

}  // namespace host
