#include "frame/pushaway.h"

#include "entities/c_baseplayer.h"
#include "entities/imultiplayerphysics.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/usercmd.h"
#include "lattice/convar.h"
#include "math/fastmath.h"
#include "math/mathlib.h"

// The server's settings, replicated so that both sides agree; the client
// reads only the two player forces.
ConVar sv_pushaway_force("sv_pushaway_force", "30000", 0x2000,
                         "How hard physics objects are pushed away from the players on the server.");
ConVar sv_pushaway_min_player_speed("sv_pushaway_min_player_speed", "75", 0x2000,
                                    "If a player is moving slower than this, don't push away physics objects "
                                    "(enables ducking behind things).");
ConVar sv_turbophysics("sv_turbophysics", "0", 0x2000, "Turns on turbo physics");
ConVar sv_pushaway_max_force("sv_pushaway_max_force", "1000", 0x2000,
                             "Maximum amount of force applied to physics objects by players.");
ConVar sv_pushaway_clientside("sv_pushaway_clientside", "0", 0x2000,
                              "Clientside physics push away (0=off, 1=only localplayer, 1=all players)");
ConVar sv_pushaway_player_force(
    "sv_pushaway_player_force", "200000", 0x6000,
    "How hard the player is pushed away from physics objects (falls off with inverse square of distance).");
ConVar sv_pushaway_max_player_force("sv_pushaway_max_player_force", "10000", 0x6000,
                                    "Maximum of how hard the player is pushed away from physics objects.");

namespace {

// The partition list of solid client entities.
constexpr int32_t kPushawayPartitionMask = 4;
// Only props the server simulates as bodies that players bump push back.
constexpr int32_t kPushingPhysicsMode = 1;
// Masses below and above this range push as their end of it (kilograms).
constexpr float kMinPushMass = 10.0f;
constexpr float kMaxPushMass = 30.0f;
// The mass factor is mass / 30: a prop of the heaviest mass pushes fully.
constexpr float kMassScale = 0.033333335f;
// Farther than this (units) a prop does not push, unless it is inside the
// player's box.
constexpr float kMaxPushDistance = 5.0f;
// The command's movement takes this share of the force.
constexpr float kCommandShare = 0.25f;
// A push direction with every component within this is no direction.
constexpr float kZeroDirection = 0.01f;

bool IsNearlyZero(const Vector& v) {
    return v.x > -kZeroDirection && v.x < kZeroDirection && v.y > -kZeroDirection && v.y < kZeroDirection &&
           v.z > -kZeroDirection && v.z < kZeroDirection;
}

}  // namespace

PartitionIteration CPushAwayEnumerator::EnumElement(IHandleEntity* element) {
    C_BaseEntity* entity =
        element ? ClientEntityList().BaseEntityFromHandle(element->GetOwnHandle()) : nullptr;
    if (entity && entity->m_CollisionGroup == COLLISION_GROUP_PUSHAWAY && m_nCount < m_nCapacity)
        m_pList[m_nCount++] = entity;
    return PartitionIteration::Continue;
}

int32_t CollectPushawayEntities(C_BaseEntity* player, C_BaseEntity** out, int32_t capacity, float margin,
                                int32_t partitionMask, CPushAwayEnumerator* enumerator) {
    const CCollisionProperty* collision = player->CollisionProp();
    const Vector& origin = player->GetWorldPosition();
    const Vector grow(margin, margin, margin);
    const Vector mins = origin + collision->GetBoxMins() - grow;
    const Vector maxs = origin + collision->GetBoxMaxs() + grow;

    // The default enumerator lives on the stack: collecting allocates nothing.
    CPushAwayEnumerator local(out, capacity);
    CPushAwayEnumerator* used = enumerator ? enumerator : &local;
    if (g_pSpatialPartition) g_pSpatialPartition->EnumerateElementsInBox(partitionMask, mins, maxs, used);
    return used->GetCount();
}

void ApplyPropPushaway(C_BasePlayer* player, CUserCmd* command) {
    if (!player || !command) return;
    Vector forward, right;
    QAngle_ToBasis(command->view_angles, &forward, &right, nullptr);

    C_BaseEntity* props[kMaxPushawayEntities];
    const int32_t count =
        CollectPushawayEntities(player, props, kMaxPushawayEntities, 0.0f, kPushawayPartitionMask);
    // A copy: the centre comes from a ring of temporaries that the props'
    // own centres below would reuse.
    const Vector centre = player->GetWorldCenter();
    CCollisionProperty* playerBox = player->CollisionProp();

    for (int32_t i = 0; i < count; ++i) {
        C_BaseEntity* prop = props[i];
        float mass = kMaxPushMass;
        if (IMultiplayerPhysics* physics = dynamic_cast<IMultiplayerPhysics*>(prop)) {
            if (physics->GetPhysicsMode() != kPushingPhysicsMode) continue;
            mass = physics->GetBodyMass();
            if (mass < kMinPushMass) mass = kMinPushMass;
            if (mass > kMaxPushMass) mass = kMaxPushMass;
        }
        const float massFactor = mass * kMassScale;

        Vector propPoint, playerPoint;
        prop->CollisionProp()->NearestPointTo(centre, &propPoint);
        playerBox->NearestPointTo(propPoint, &playerPoint);
        Vector push = playerPoint - propPoint;
        const float distance = g_FastMath.Normalize(push);
        if (distance > kMaxPushDistance && !playerBox->ContainsWorldPoint(propPoint)) continue;

        // The prop reaches into the player's box: push from the prop's
        // nearest point, or from its centre when that is the player's too.
        if (IsNearlyZero(push)) {
            push = centre - propPoint;
            g_FastMath.Normalize(push);
            if (IsNearlyZero(push)) {
                push = centre - prop->GetWorldCenter();
                g_FastMath.Normalize(push);
            }
        }

        float force = massFactor * sv_pushaway_player_force.GetFloat() / (distance > 1.0f ? distance : 1.0f);
        const float maxForce = sv_pushaway_max_player_force.GetFloat();
        if (force > maxForce) force = maxForce;
        force *= kCommandShare;

        const Vector shove = push * force;
        command->forward_move += DotProduct(shove, forward);
        command->side_move += DotProduct(shove, right);
    }
}
