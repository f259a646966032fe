// Push-away from light props: while a user command is built, the player's
// forward and side movement gain a push away from the physics props it
// stands against, stronger the closer and the lighter the prop.
#pragma once
#include <cstdint>

#include "engine/spatialpartition.h"

class C_BaseEntity;
class C_BasePlayer;
class CUserCmd;
class ConVar;

// The collision group of the props that push players away.
constexpr int32_t COLLISION_GROUP_PUSHAWAY = 17;
// The most props one command is pushed by.
constexpr int32_t kMaxPushawayEntities = 512;

// Collects the entities of the push-away group into a caller's array.
class CPushAwayEnumerator final : public IPartitionEnumerator {
public:
    CPushAwayEnumerator(C_BaseEntity** out, int32_t capacity) : m_pList(out), m_nCapacity(capacity) {}

    // Takes an element the entity list knows whose group is the push-away
    // group, while there is room; never stops the query, so the count is
    // only of what was stored.
    PartitionIteration EnumElement(IHandleEntity* element) override;

    int32_t GetCount() const { return m_nCount; }

private:
    C_BaseEntity** m_pList;  // not owned
    int32_t m_nCapacity;
    int32_t m_nCount = 0;
};

// The push-away entities whose partition boxes touch the player's collision
// box, grown by `margin` on every side, at the player's origin. Without an
// enumerator one over (out, capacity) is used. Answers the count stored.
int32_t CollectPushawayEntities(C_BaseEntity* player, C_BaseEntity** out, int32_t capacity, float margin,
                                int32_t partitionMask, CPushAwayEnumerator* enumerator = nullptr);

// Adds the push of every light prop touching the player to the command's
// forward and side movement. Allocates nothing.
void ApplyPropPushaway(C_BasePlayer* player, CUserCmd* command);

extern ConVar sv_pushaway_force;
extern ConVar sv_pushaway_min_player_speed;
extern ConVar sv_pushaway_max_force;
extern ConVar sv_pushaway_clientside;
extern ConVar sv_pushaway_player_force;
extern ConVar sv_pushaway_max_player_force;
