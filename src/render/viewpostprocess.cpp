// Bloom and exposure come with the post-processing code; until then the
// pass only marks its place in the frame.
#include "render/viewpostprocess.h"

#include "plinth/profile.h"

void View_DoPostProcessing(int32_t, int32_t, int32_t, int32_t) {
    PROFILE_SCOPE("View_DoPostProcessing", BUDGETGROUP_WORLD_RENDERING);
}
