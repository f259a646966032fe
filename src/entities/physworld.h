// The static physics objects of a level's world, built from the world
// model's collision text when the level's environment is made: the world's
// solids, its fluids (each with a fluid controller), the material
// translation table and, when the map asks for it, the virtual terrain.
#pragma once
#include <cstdint>

#include "engine/physics.h"

class C_BaseEntity;

// Fills solid records for the collision-text parser: default object
// parameters, and the "contents" key kept for whoever builds the object.
class CSolidSetDefaults final : public IDravixKeyHandler {
public:
    // "contents" (any case) sets the contents mask from the value, read as
    // a saturating 32-bit integer; other keys are the module's.
    void ReadKey(void* data, const char* key, const char* value) override;
    // The record's object parameters become the defaults; contents 1 (solid).
    void SetDefaults(void* data) override;

    uint32_t m_contentsMask = 1;  // last value set by a parse
};

// The one handler every solid parse of the client uses.
extern CSolidSetDefaults g_SolidSetup;

// Virtual-terrain pieces the engine may have for a map.
constexpr int32_t kMaxVirtualTerrainPieces = 2048;

// Builds the world's objects in the current environment and returns the
// first one made (the world object); null when the collision data has no
// model or there is no environment. Every object is static, owned by the
// world entity and carries the world-object callback flag.
IPhysicsObject* PhysCreateWorld(C_BaseEntity* world, const PhysCollisionData* collide,
                                const PhysObjectParams& defaults);

// A static object for each virtual-terrain piece the engine has.
void PhysCreateVirtualTerrain(C_BaseEntity* world, const PhysObjectParams& defaults);

// Second flag word of objects that belong to the world.
constexpr uint16_t kPhysCallbackWorldObject = 0x0200;
