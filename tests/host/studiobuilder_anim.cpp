// Stream and first-frame writing for the test model builder.
#include "tests/host/studiobuilder.h"

namespace studiotest {

std::vector<uint8_t> EncodeBoneAnims(const StudioModelBuilder& model, const std::vector<BoneTrack>& tracks) {
    return {};
}

std::vector<uint8_t> EncodeFirstFrame(const StudioModelBuilder& model, const std::vector<Vector>& positions,
                                      const std::vector<Quaternion>& rotations, bool delta) {
    return {};
}

}  // namespace studiotest
