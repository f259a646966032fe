// Questions about a studio model's sequences: flags, names, activities and
// weights, animation events, the sequence to play for an activity, the
// bridge between two sequences in the transition graph, linear motion and
// attachment matrices. Every function takes the model's header wrapper
// first and answers a null header with its neutral value.
//
// Activity and event names of a model are resolved here against the
// module-wide activity list and event registry, lazily, and again for the
// whole model once the activity list has been rebuilt (its version moved).
// The results are written into the loaded model bytes, which the model
// cache owns and keeps across levels.
#pragma once
#include <cmath>
#include <cstdint>

#include "animation/eventlist.h"
#include "animation/studio.h"

// The sequence's flags word; 0 for an unusable header or index.
int32_t Sequence_GetFlags(CStudioHeader* hdr, int32_t sequence);
// A blended sequence's cycle as the pose mixer takes it: a looping
// sequence's wraps into [0, 1), any other's is held to 0..0.999 (its last
// frame, never past it).
inline float Sequence_ClampCycle(float cycle, bool looping) {
    if (!looping) return cycle < 0.0f ? 0.0f : (cycle > 0.999f ? 0.999f : cycle);
    cycle -= std::trunc(cycle);
    return cycle < 0.0f ? cycle + 1.0f : cycle;
}
// The sequence's label, or "Unknown".
const char* GetSequenceName(CStudioHeader* hdr, int32_t sequence);

void Sequence_ResolveActivity(CStudioHeader* hdr, int32_t sequence);
void Sequence_ResolveEvents(const StudioSequenceDesc& seqdesc);
// The number of event records after resolving their names; the records are
// read with seqdesc.Event(i).
int32_t Sequence_GetEvents(const StudioSequenceDesc& seqdesc);
// Old-style events from 5000 up are the client's; named ones say so in
// their type.
inline bool IsClientEvent(const StudioEvent& ev) {
    const int32_t type = ev.Type();
    if (type & kEventTypeNamed) return (type & kEventTypeClient) != 0;
    return ev.Event() >= 5000;
}
void Studio_ResolveAllSequences(CStudioHeader* hdr);

// The sequence's activity, resolving its name first when not yet resolved;
// `weight` (may be null) gets the activity weight.
int32_t Sequence_GetActivity(CStudioHeader* hdr, int32_t sequence, int32_t* weight = nullptr);
// A sequence of the activity, drawn by weight; -1 when none has it. A
// current sequence of negative weight keeps playing. While a predicted
// command runs the draw comes from the command's shared random stream.
int32_t Studio_SelectWeightedSequence(CStudioHeader* hdr, int32_t activity, int32_t currentSequence);
// The activity number of the first sequence naming that activity; -1 none.
int32_t Studio_FindActivityByName(CStudioHeader* hdr, const char* name);
// By label first, then by activity name; -1 when neither matches.
int32_t Studio_LookupSequence(CStudioHeader* hdr, const char* label);
// The sequence to play on the way from `current` to `goal`; `direction`
// (in/out) is > 0 forward, <= 0 backward.
int32_t Sequence_FindTransition(CStudioHeader* hdr, int32_t current, int32_t goal, int32_t& direction);
// Movement of one whole cycle of the sequence under the pose parameters.
void GetSequenceLinearMotion(CStudioHeader* hdr, int32_t sequence, const float* poseParameters,
                             Vector* motion);
// Attachment's matrix relative to its bone; a negative index leaves `out`.
void Studio_AttachmentLocalMatrix(CStudioHeader* hdr, int32_t attachment, Matrix3x4& out);

// How many out-of-range messages GetSequenceLinearMotion prints per
// module load.
constexpr int32_t kMaxLinearMotionMessages = 9;
