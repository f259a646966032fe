// The IK course: solids in the trace world for feet to find, and the places
// of the entities that stand among them. Ground targets trace down onto a
// flat floor, a step, a walkable 45-degree ramp and a 60-degree one too steep
// to stand on; a low shelf sits where a foot's first sweep starts inside it.
// The course's entities are client objects the caller makes (a moving
// platform of move type 7 and a crate); the course only says where they go
// and how big their collision boxes are, so the trace world finds them
// through the entity list and follows them when they move.
//
// Every solid lies along the x axis within |y| <= kLaneHalfWidth, the floor
// under all of them, with its top at z = 0.
#pragma once
#include <cstdint>
#include <vector>

#include "host/traceworld.h"
#include "math/vector.h"

namespace host {

struct IKCourse {
    // The floor: 1024 units square, top at z 0.
    static constexpr float kFloorHalf = 512.0f;
    static constexpr float kFloorDepth = 16.0f;
    static constexpr float kLaneHalfWidth = 48.0f;

    // A step from x kStepFrontX back to kStepBackX, kStepRise high.
    static constexpr float kStepFrontX = -96.0f;
    static constexpr float kStepBackX = -160.0f;
    static constexpr float kStepRise = 12.0f;

    // The walkable ramp: rises 1 unit per unit along +x from kRampFootX,
    // its surface normal (-1, 0, 1)/sqrt(2).
    static constexpr float kRampFootX = 64.0f;
    static constexpr float kRampRun = 96.0f;

    // The steep ramp: 60 degrees, rising along +x from kSteepFootX; its
    // surface normal has z = 0.5.
    static constexpr float kSteepFootX = 224.0f;
    static constexpr float kSteepRun = 64.0f;

    // The shelf: a slab from kShelfBottom to kShelfTop over
    // kShelfNearX .. kShelfFarX. A box 1 unit high slides under it along
    // the floor; anything taller starting inside it starts in solid.
    static constexpr float kShelfNearX = 320.0f;
    static constexpr float kShelfFarX = 384.0f;
    static constexpr float kShelfBottom = 2.0f;
    static constexpr float kShelfTop = 40.0f;

    // Where the caller's entities stand (origins on the floor) and the
    // collision boxes they carry, relative to their origins.
    struct EntityPlace {
        Vector origin;
        Vector mins;
        Vector maxs;
        uint8_t moveType;  // 7: a pusher, which carries what stands on it
    };
    static EntityPlace Platform() {
        return {Vector(-320.0f, 0.0f, 0.0f), Vector(-32.0f, -32.0f, 0.0f), Vector(32.0f, 32.0f, 8.0f), 7};
    }
    static EntityPlace Crate() {
        return {Vector(0.0f, 160.0f, 0.0f), Vector(-16.0f, -16.0f, 0.0f), Vector(16.0f, 16.0f, 16.0f), 0};
    }

    // The ramps' surface heights at x (the floor's before their feet).
    static float RampHeightAt(float x);
    static float SteepHeightAt(float x);

    std::vector<TraceWorld::BoxId> boxes;  // floor, step, ramp, steep ramp, shelf
};

// Lays the course's solids in the world (contents 0x1); false, with nothing
// left placed, when the world refuses one.
bool AddIKCourse(TraceWorld& world, IKCourse& course);
// Takes the course's solids out again.
void RemoveIKCourse(TraceWorld& world, IKCourse& course);

}  // namespace host
