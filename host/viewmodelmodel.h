// A hand view model as the engine's model table hands it out: a studio model
// with a few sequences of known lengths, one looping, as weapons play them.
#pragma once
#include <cstdint>

#include "engine/sequencetable.h"
#include "host/modeltable.h"

namespace host {

// Sequence numbers of the view-model model.
constexpr int32_t kViewModelSeqDraw = 0;    // 0.5 s, once
constexpr int32_t kViewModelSeqIdle = 1;    // 2 s, looping
constexpr int32_t kViewModelSeqFire = 2;    // 0.25 s, once
constexpr int32_t kViewModelSeqReload = 3;  // 1.5 s, once
constexpr int32_t kViewModelSequenceCount = 4;

// The sequences shared by every view-model model the host adds.
const ModelSequenceTable& ViewModelSequences();

// Adds a studio model of that name with the view-model sequences; returns
// its model index.
int32_t AddViewModelModel(ModelTable& models, const char* name);

}  // namespace host
