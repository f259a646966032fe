/*
 * Runs one scripted carry and drop of a crate by the physics jaw and reports whether each stage
 * behaved. It creates a holder, a crate and a jaw that already refers to both by handle, then
 * advances clock, jaw and physics together in small steps. The crate's physics object and the
 * jaw's target position are read between steps to judge the result. After a server update lets go,
 * one more step must remove the physics object. The entities are released and the local player
 * index restored on each path that created them.
 */
#include "host/physjawsession.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/cliententitylist.h"
#include "engine/clientinterfaces.h"
#include "entities/icliententity.h"
#include "game/weapons/weapon_physcannon.h"
#include "host/fakeengine.h"
#include "host/netlayer.h"
#include "host/propfixtures.h"

namespace host {

namespace {

constexpr int32_t kJawHolderIndex = 1960;
constexpr int32_t kCrateIndex = 1961;
constexpr int32_t kJawIndex = 1962;
constexpr float kJawTick = 0.015f;
// At 0.015 seconds a frame, 40 frames are 0.6 seconds of carrying.
constexpr int kCarryFrames = 40;
// Solid from its model's collision data.
constexpr int32_t kSolidFromModel = 6;

// The player's own fields sit five "baseclass" tables down, in the entity's.
std::vector<ServerProp> InPlayerEntityTable(std::vector<ServerProp> props) {
    // Each pass wraps the list so far in one more table, so the given fields end up innermost.
    for (int depth = 0; depth < 5; ++depth) props = {ServerProp::Table("baseclass", std::move(props))};
    return props;
}

float Distance(const Vector& a, const Vector& b) {
    const Vector d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

bool RunPhysJawSession(IBaseClientDLL* client, IClientEntityList* entities, FakeEngine& engine, std::FILE* out) {
    ClientNetworkLayer net(client->GetClientClassList(), entities, &engine.globals);
    // Checked before anything is created, so this return has nothing to release.
    if (!net.FindClass("CWeaponPhysCannon") || !engine.physicsModule.Environment()) {
        std::fprintf(out, "client: physics jaw: no class or no physics environment: FAIL\n");
        return false;
    }
    const int32_t crateModel = engine.modelInfo.GetModelIndex(kCrateModel);
    const int32_t localBefore = engine.engineClient.GetLocalPlayer();
    // Set before the entities arrive, so the holder is the local player from its creation on.
    engine.engineClient.SetLocalPlayerIndex(kJawHolderIndex);
    // High above the host's ground plane, which would stop the crate.
    net.CreateEntity("CBasePlayer", kJawHolderIndex, 1,
                     InPlayerEntityTable({ServerProp::Vec("m_vecOrigin", 0.0f, 0.0f, 200.0f)}));
    // Starts 80 units ahead, 40 aside and 50 below the holder's origin, about 102 units away, so
    // that there is a distance to close.
    net.CreateEntity("CBaseEntity", kCrateIndex, 1,
                     {ServerProp::Vec("m_vecOrigin", 80.0f, 40.0f, 150.0f), ServerProp::Int("m_nModelIndex", crateModel),
                      ServerProp::Table("m_Collision", {ServerProp::Int("m_nSolidType", kSolidFromModel)})});
    // The serial 1 must match the one given to CreateEntity, or the handle would not name that
    // entity.
    const int32_t owner = static_cast<int32_t>(NetworkHandle(kJawHolderIndex, 1));
    const int32_t crateHandle = static_cast<int32_t>(NetworkHandle(kCrateIndex, 1));
    net.CreateEntity("CWeaponPhysCannon", kJawIndex, 1,
                     {ServerProp::Table("baseclass", {ServerProp::Int("m_iState", 2), ServerProp::Int("m_hOwner", owner)}),
                      ServerProp::Int("m_bActive", 1), ServerProp::Int("m_hAttachedObject", crateHandle),
                      ServerProp::Int("m_bOpen", 1)});
    C_BaseEntity* crate = EntityAt(entities, kCrateIndex);
    C_BaseEntity* jawBase = EntityAt(entities, kJawIndex);
    // Only the module's virtual operations and fields are reachable here.
    if (!crate || !jawBase || std::strcmp(jawBase->GetTypeLabel(), "C_WeaponPhysCannon") != 0) {
        std::fprintf(out, "client: physics jaw: jaw or crate NOT RECEIVED\n");
        net.ReleaseEntity(kJawIndex);
        net.ReleaseEntity(kCrateIndex);
        net.ReleaseEntity(kJawHolderIndex);
        engine.engineClient.SetLocalPlayerIndex(localBefore);
        return false;
    }
    // The type label compared above is what makes this downcast valid.
    auto* jaw = static_cast<C_WeaponPhysCannon*>(jawBase);
    IPhysicsEnvironment* environment = engine.physicsModule.Environment();

    // The order matters: the clock moves first, the jaw then acts at the new time, and the
    // simulation last moves the crate by what the jaw has set up.
    const auto step = [&]() {
        engine.globals.curtime += kJawTick;
        ++engine.globals.framecount;
        jaw->KeepIdealActivity();
        environment->Simulate(kJawTick);
    };
    // The first of the carry frames, in which the crate must gain its physics object; the loop
    // below therefore starts at 1 and runs 39 more.
    step();
    const bool attached = crate->GetPhysicsObject() != nullptr;
    Vector start;
    if (attached) crate->GetPhysicsObject()->GetPosition(&start, nullptr);
    const float startGap = Distance(start, jaw->m_grabController.m_shadow.targetPosition);
    for (int i = 1; i < kCarryFrames; ++i) step();
    Vector at;
    if (crate->GetPhysicsObject()) crate->GetPhysicsObject()->GetPosition(&at, nullptr);
    const float endGap = Distance(at, jaw->m_grabController.m_shadow.targetPosition);
    // A small gap counts only if the crate had physics after the first step, since otherwise there
    // was no start position to read.
    const bool carried = attached && endGap < 1.0f;
    std::fprintf(out, "client: physics jaw: crate %s, %.1f units from its target, %.2f after %d frames (%s)\n",
                 attached ? "given client physics" : "WITHOUT PHYSICS", static_cast<double>(startGap),
                 static_cast<double>(endGap), kCarryFrames, carried ? "carried" : "NOT CARRIED");

    // PutAway is tried only when CanPutAway has already said no, so both must refuse for this to
    // hold.
    const bool refused = !jaw->CanPutAway() && !jaw->PutAway(nullptr);
    net.UpdateEntity(kJawIndex, {ServerProp::Int("m_bActive", 0),
                                 ServerProp::Int("m_hAttachedObject", static_cast<int32_t>(kNoNetworkHandle))});
    // Read between the update and the next step, to show that the update alone leaves the physics
    // object alive and the frame after it removes it.
    const bool keptUntilFrame = crate->GetPhysicsObject() != nullptr;
    step();
    const bool dropped = crate->GetPhysicsObject() == nullptr;
    const bool allowed = jaw->CanPutAway();
    std::fprintf(out,
                 "client: physics jaw: put-away while holding %s; server lets go: crate physics %s on the next "
                 "frame; put-away then %s\n",
                 refused ? "refused" : "ALLOWED", keptUntilFrame && dropped ? "destroyed" : "NOT DESTROYED",
                 allowed ? "allowed" : "REFUSED");

    // The jaw goes first because it refers to the other two by handle.
    net.ReleaseEntity(kJawIndex);
    net.ReleaseEntity(kCrateIndex);
    net.ReleaseEntity(kJawHolderIndex);
    engine.engineClient.SetLocalPlayerIndex(localBefore);
    return carried && refused && keptUntilFrame && dropped && allowed;
}

}  // namespace host
