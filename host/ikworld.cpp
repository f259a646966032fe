/*
 * Builds a course of a floor, a step, two ramps and a raised shelf out of world boxes, and gives
 * the ramps' surface heights by formula. The heights and the solids use the same foot, run and
 * slope values, so a foot placed by one agrees with the other. The ids of the solids are collected
 * in the course, which is how they are removed later.
 */
#include "host/ikworld.h"

#include <cmath>

namespace host {

namespace {

constexpr int32_t kSolid = TraceWorld::kContentsSolid;
// tan 60 degrees: the steep ramp's rise per unit run.
const float kSteepSlope = std::sqrt(3.0f);

}  // namespace

// Rises one unit per unit of x, then stays at the top height: 10 past the foot gives 10, and past
// the run it gives kRampRun. The lane's width is not considered.
float IKCourse::RampHeightAt(float x) {
    if (x <= kRampFootX) return 0.0f;
    return (x < kRampFootX + kRampRun ? x : kRampFootX + kRampRun) - kRampFootX;
}

// The same clamp scaled by the slope: 10 units past the foot gives about 17.3.
float IKCourse::SteepHeightAt(float x) {
    if (x <= kSteepFootX) return 0.0f;
    return ((x < kSteepFootX + kSteepRun ? x : kSteepFootX + kSteepRun) - kSteepFootX) * kSteepSlope;
}

bool AddIKCourse(TraceWorld& world, IKCourse& course) {
    const float lane = IKCourse::kLaneHalfWidth;
    std::vector<TraceWorld::BoxId>& ids = course.boxes;
    // The course may already hold ids; remembering where the new ones start keeps a failed call
    // from removing those.
    const size_t first = ids.size();

    ids.push_back(
        world.AddWorldBox(Vector(-IKCourse::kFloorHalf, -IKCourse::kFloorHalf, -IKCourse::kFloorDepth),
                          Vector(IKCourse::kFloorHalf, IKCourse::kFloorHalf, 0.0f), kSolid));
    ids.push_back(world.AddWorldBox(Vector(IKCourse::kStepBackX, -lane, 0.0f),
                                    Vector(IKCourse::kStepFrontX, lane, IKCourse::kStepRise), kSolid));
    // Solid below the surface z = x - foot: -x + z <= -foot.
    const float rampTop = IKCourse::kRampRun;
    ids.push_back(world.AddWorldRamp(Vector(IKCourse::kRampFootX, -lane, 0.0f),
                                     Vector(IKCourse::kRampFootX + IKCourse::kRampRun, lane, rampTop),
                                     Vector(-1.0f, 0.0f, 1.0f), -IKCourse::kRampFootX, kSolid));
    // Solid below z = (x - foot) tan 60: normal (-sin 60, 0, cos 60).
    const float steepTop = IKCourse::kSteepRun * kSteepSlope;
    // Unit length, since 3/4 + 1/4 = 1. The plane's distance is normal.x times the foot, because
    // at the foot z is 0 and only the x term remains.
    const Vector steepNormal(-std::sqrt(3.0f) * 0.5f, 0.0f, 0.5f);
    ids.push_back(world.AddWorldRamp(Vector(IKCourse::kSteepFootX, -lane, 0.0f),
                                     Vector(IKCourse::kSteepFootX + IKCourse::kSteepRun, lane, steepTop),
                                     steepNormal, steepNormal.x * IKCourse::kSteepFootX, kSolid));
    ids.push_back(world.AddWorldBox(Vector(IKCourse::kShelfNearX, -lane, IKCourse::kShelfBottom),
                                    Vector(IKCourse::kShelfFarX, lane, IKCourse::kShelfTop), kSolid));

    // All or nothing: one kNoBox among the new ids takes out every solid added by this call and
    // restores the list's old length.
    for (size_t i = first; i < ids.size(); ++i) {
        if (ids[i] != TraceWorld::kNoBox) continue;
        for (size_t k = first; k < ids.size(); ++k) world.RemoveBox(ids[k]);
        ids.resize(first);
        return false;
    }
    return true;
}

// Removes everything the course lists, from earlier calls too; clearing the list makes a second
// call do nothing.
void RemoveIKCourse(TraceWorld& world, IKCourse& course) {
    for (TraceWorld::BoxId id : course.boxes) world.RemoveBox(id);
    course.boxes.clear();
}

}  // namespace host
