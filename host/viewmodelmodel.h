// A hand view model as the engine's model table hands it out: a studio model
// with a few sequences of known lengths, one looping, as weapons play them.
#pragma once
#include <cstdint>

#include "host/modeltable.h"

namespace host {

// Sequence numbers of the view-model model.
constexpr int32_t kViewModelSeqDraw = 0;    // 0.5 s, once
constexpr int32_t kViewModelSeqIdle = 1;    // 2 s, looping
constexpr int32_t kViewModelSeqFire = 2;    // 0.25 s, once
constexpr int32_t kViewModelSeqReload = 3;  // 1.5 s, once
constexpr int32_t kViewModelSequenceCount = 4;

// One sequence of a view model the host builds: the activity it plays for
// (weight 1), its length and whether it loops.
struct ViewModelSequenceDesc {
    const char* label;
    int32_t activity;
    float seconds;
    bool looping;
};

// Registers a studio model of that name, one root bone inside an 8 by 4 by 2
// half-extent box, whose sequences are `sequences` in their order, each one
// still animation of two frames; returns its model index.
int32_t AddStudioViewModel(ModelTable& models, const char* name, const ViewModelSequenceDesc* sequences,
                           int32_t count);

// Adds a studio model of that name with the view-model sequences; returns
// its model index.
int32_t AddViewModelModel(ModelTable& models, const char* name);

}  // namespace host
