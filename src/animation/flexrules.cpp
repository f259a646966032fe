// Flex rules run as postfix programs over a fixed stack. A model file is
// outside data: a rule that overflows or underflows the stack is broken, so
// its flex gets 0 and one warning, and every index is checked before it is
// read.
#include "animation/flexrules.h"

#include "plinth/dbg.h"

namespace {

enum FlexOpCode : int32_t {
    kOpConst = 1,
    kOpFetchController = 2,
    kOpFetchFlex = 3,
    kOpAdd = 4,
    kOpSub = 5,
    kOpMul = 6,
    kOpDiv = 7,
    kOpNeg = 8,
    // 9..12 carry no effect here.
    kOpMax = 13,
    kOpMin = 14,
};

// Divisors at or below this give 0 rather than a huge weight.
constexpr float kMinDivisor = 0.0001f;

}  // namespace

// Each op passes two switches: the first states how many values it takes and leaves, the second
// does the work once the depth check has passed. Weights are written as rules finish, so a rule
// can read the result of an earlier rule but sees 0 for a flex whose rule comes later.
void Studio_EvaluateFlexRules(CStudioHeader* hdr, const float* controllers, int32_t numControllers,
                              float* flexWeights, int32_t numWeights) {
    if (!hdr || !hdr->IsValid() || !flexWeights || numWeights <= 0) return;
    const StudioModelHeader& model = hdr->Header();
    int32_t numFlexes = model.NumFlexDescs();
    if (numFlexes > numWeights) numFlexes = numWeights;
    if (numFlexes < 0) numFlexes = 0;
    // Cleared up front because kOpFetchFlex may read a flex before its rule has run, and a flex
    // without a rule must not keep an old weight.
    for (int32_t i = 0; i < numFlexes; ++i) flexWeights[i] = 0.0f;
    // With a count of 0 every slot test fails, so the null pointer is never read.
    if (!controllers) numControllers = 0;

    const int32_t numCtrlRecords = model.NumFlexControllers();
    const int32_t numRules = model.NumFlexRules();
    for (int32_t r = 0; r < numRules; ++r) {
        const StudioFlexRule rule = model.FlexRule(r);
        // The stack starts uninitialised; the depth check keeps ops from reading an entry that was
        // not pushed.
        float stack[kMaxFlexRuleStack];
        int32_t depth = 0;
        bool broken = false;
        const int32_t numOps = rule.NumOps();
        for (int32_t k = 0; k < numOps && !broken; ++k) {
            const StudioFlexOp op = rule.Op(k);
            const int32_t code = op.Op();
            // Depth is checked against what the op takes and leaves before
            // the stack is touched.
            int32_t pops = 0, pushes = 0;
            switch (code) {
                case kOpConst:
                case kOpFetchController:
                case kOpFetchFlex:
                    pushes = 1;
                    break;
                case kOpAdd:
                case kOpSub:
                case kOpMul:
                case kOpDiv:
                case kOpMax:
                case kOpMin:
                    pops = 2;
                    pushes = 1;
                    break;
                case kOpNeg:
                    pops = 1;
                    pushes = 1;
                    break;
                // Unknown codes take and leave nothing, so they pass the check and the rule
                // carries on.
                default:
                    break;
            }
            // At depth 64 a further constant would make 65 and breaks the rule, while an add still
            // fits because it ends at 63. An add at depth 1 breaks it too.
            if (depth < pops || depth - pops + pushes > kMaxFlexRuleStack) {
                broken = true;
                break;
            }
            switch (code) {
                case kOpConst:
                    stack[depth++] = op.Value();
                    break;
                case kOpFetchController: {
                    float v = 0.0f;
                    const int32_t c = op.Index();
                    if (c >= 0 && c < numCtrlRecords) {
                        // The op's index counts the model's own controllers; the record translates
                        // it to the global slot under which the entity's values are stored.
                        const int32_t slot = model.FlexController(c).LocalToGlobal();
                        if (slot >= 0 && slot < numControllers) v = controllers[slot];
                    }
                    stack[depth++] = v;
                    break;
                }
                case kOpFetchFlex: {
                    const int32_t f = op.Index();
                    stack[depth++] = (f >= 0 && f < numFlexes) ? flexWeights[f] : 0.0f;
                    break;
                }
                case kOpAdd:
                    stack[depth - 2] = stack[depth - 2] + stack[depth - 1];
                    --depth;
                    break;
                case kOpSub:
                    // The value pushed first is the left operand: pushing 5, then 2, then
                    // subtracting leaves 3. Division uses the same order.
                    stack[depth - 2] = stack[depth - 2] - stack[depth - 1];
                    --depth;
                    break;
                case kOpMul:
                    stack[depth - 2] = stack[depth - 2] * stack[depth - 1];
                    --depth;
                    break;
                case kOpDiv:
                    // The divisor is compared with its sign, so negative divisors give 0 as well:
                    // 6 / 0.5 is 12, but 6 / -2 yields 0.
                    stack[depth - 2] =
                        stack[depth - 1] > kMinDivisor ? stack[depth - 2] / stack[depth - 1] : 0.0f;
                    --depth;
                    break;
                case kOpNeg:
                    stack[depth - 1] = -stack[depth - 1];
                    break;
                case kOpMax:
                    stack[depth - 2] =
                        stack[depth - 2] > stack[depth - 1] ? stack[depth - 2] : stack[depth - 1];
                    --depth;
                    break;
                case kOpMin:
                    stack[depth - 2] =
                        stack[depth - 2] < stack[depth - 1] ? stack[depth - 2] : stack[depth - 1];
                    --depth;
                    break;
                default:
                    break;
            }
        }
        // An empty stack at the end leaves nothing at the bottom: read as 0.
        float weight = 0.0f;
        if (broken)
            Warning("Flex rule %d of \"%s\" breaks its stack; its flex is set to 0\n", r, model.Name());
        else if (depth > 0)
            weight = stack[0];
        const int32_t flex = rule.Flex();
        // When two rules name the same flex, the later one overwrites the earlier.
        if (flex >= 0 && flex < numFlexes) flexWeights[flex] = weight;
    }
}
