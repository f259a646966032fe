// The tone-map scale the material system applies: set from the metered
// exposure and smoothed over the last ten frames so that the picture does
// not pump when the metering jitters.
#include <algorithm>

#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "render/viewpostprocess.h"

namespace {

// Oldest to newest. The dip in the middle lets a change show at once
// (the newest samples weigh in) while the oldest keep it from swinging.
constexpr float kHistoryWeights[PostProcessState::kToneMapHistory] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f,
                                                                      0.0f, 0.2f, 0.4f, 0.6f, 0.8f};
constexpr float kHistoryWeightSum = 5.0f;

}  // namespace

void View_ResetToneMapping(float scale) {
    PostProcessState& state = View_PostProcessState();
    state.toneMapSamples = 0;
    if (materials) materials->SetToneMappingScaleLinear(Vector(scale, scale, scale));
}

void View_SmoothToneMapScale(float value, float minimum, float maximum) {
    mat_hdr_tonemapscale.SetFloatValue(value);

    PostProcessState& state = View_PostProcessState();
    constexpr int32_t kHistory = PostProcessState::kToneMapHistory;
    if (state.toneMapSamples < kHistory) {
        state.toneMapHistory[state.toneMapSamples++] = value;
    } else {
        std::copy(state.toneMapHistory + 1, state.toneMapHistory + kHistory, state.toneMapHistory);
        state.toneMapHistory[kHistory - 1] = value;
    }
    if (state.toneMapSamples < kHistory) return;

    float sum = 0.0f;
    for (int32_t i = 0; i < kHistory; ++i) sum += kHistoryWeights[i] * state.toneMapHistory[i];
    mat_hdr_tonemapscale.SetFloatValue(ClampNaNPasses(sum / kHistoryWeightSum, minimum, maximum));
}
