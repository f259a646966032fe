// Traces against a model's hitboxes: boxes fixed to bones, tested in place
// of the entity's bounding box so shots land on the pose actually drawn.
#pragma once
#include <cstdint>

#include "animation/studio.h"
#include "engine/enginetrace.h"

// Traces `ray` against every hitbox of `set` whose bone's contents share a
// bit with `contentsMask`. `boneMatrices` holds one entry per
// model bone: the 48 bytes of its bone-to-world matrix (read unaligned) or
// null for a bone not set up; hitboxes on such bones are never hit. Lines
// report the nearest hitbox whatever the set's order. True on a hit; the
// trace then names the hitbox, its hit group and the bone's physics bone.
bool Studio_TraceHitboxes(const TraceRay& ray, CStudioHeader* hdr, StudioHitboxSet set,
                          const uint8_t* const* boneMatrices, int32_t contentsMask, TraceResult& trace);

// A line against one hitbox, limited to the part up to trace.fraction. The
// face hit, 0..2 the minimum faces of the bone's x, y, z axes and 3..5 the
// maximum ones, or -1 for a miss; a hit shortens trace.fraction.
int32_t Studio_IntersectLineWithHitbox(StudioHitbox box, const Matrix3x4& bone, const TraceRay& ray,
                                       TraceResult& trace);
