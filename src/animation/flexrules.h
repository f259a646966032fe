// Flex rules: the model's small postfix programs that turn flex controller
// values into flex weights, one program per flex.
#pragma once
#include <cstdint>

#include "animation/studio.h"

// Deepest stack a rule may build. The model compiler's rules stay within a
// few dozen entries; a rule that goes deeper (or pops an empty stack) is
// broken data, and its flex gets weight 0 with one warning.
constexpr int32_t kMaxFlexRuleStack = 64;

// Sets every weight of the model's flexes (min(model flex count, numWeights)
// of them) to 0, then runs each rule in file order. `controllers` holds the
// entity's controller values by global slot (numControllers of them); a
// controller or flex index outside its count reads 0, and a rule whose flex
// lies outside the weights is run for its warnings only.
void Studio_EvaluateFlexRules(CStudioHeader* hdr, const float* controllers, int32_t numControllers,
                              float* flexWeights, int32_t numWeights);
