// Flex rules: each op's arithmetic, rules reading earlier flexes, and the
// bounds that keep broken model data from reaching past the stack or the
// caller's arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/flexrules.h"
#include "tests/animation/studioposeenv.h"
#include "tests/support/testsupport.h"

namespace {

using namespace studiotest;
using Ops = std::vector<std::pair<int32_t, int32_t>>;

// Builds a small model for each case, runs its flex rules and compares the weights that come out.
// A rule is a target flex with a list of ops that work on a stack of values, and the value at the
// bottom of the stack becomes the flex's weight. FlexWorld turns the rules into a bound model
// header, and Run hands that header over with the controller and weight arrays and their sizes.
// Ops 9 to 12 have no name here and are passed as plain numbers.
enum : int32_t {
    kConst = 1,
    kCtrl = 2,
    kFlex = 3,
    kAdd = 4,
    kSub = 5,
    kMul = 6,
    kDiv = 7,
    kNeg = 8,
    kMax = 13,
    kMin = 14
};

// Flex 0 gets the rule; controllers "a" (global slot 2) and "b" (slot 0);
// three flexes, the caller's controller array holds three values.
struct FlexWorld {
    PoseWorld world;
    CStudioHeader* hdr = nullptr;
    // Indexed by global slot, not by controller record: record 0 ("a", slot 2) reads 0.5 and
    // record 1 ("b", slot 0) reads 0.25.
    float controllers[3] = {0.25f, 0.0f, 0.5f};
    // Starts at 9, a value no case expects, so a flex that the run fails to clear or write shows
    // up.
    float weights[3] = {9.0f, 9.0f, 9.0f};

    // Rules are added in the order given, which is also the order they run in. numFlexes changes
    // only what the model claims; the arrays here stay at three.
    explicit FlexWorld(const std::vector<FlexRuleDesc>& rules, int32_t numFlexes = 3) {
        StudioModelBuilder m = TwoBoneModel("flex.mdl");
        m.AddFlexController({"a", 2});
        m.AddFlexController({"b", 0});
        m.AddFlexController({"far", 7});  // beyond the caller's slots
        m.SetFlexDescCount(numFlexes);
        for (const FlexRuleDesc& r : rules) m.AddFlexRule(r);
        AnimDesc still;
        still.name = "still";
        m.AddAnimation(still);
        SequenceDesc idle;
        idle.label = "idle";
        m.AddSequence(idle);
        hdr = world.Bind("flex.mdl", m.Build());
    }
    void Run() { Studio_EvaluateFlexRules(hdr, controllers, 3, weights, 3); }
};

TEST(FlexRules, EachOperationOnOneRule) {
    struct Case {
        const char* what;
        Ops ops;
        float weight;
    };
    // The top of the stack is the right-hand operand, so 3, 4, divide gives 0.75. A divisor that
    // is zero, tiny or negative gives 0: 2 / -4 yields 0, not -0.5. With 0.5 and 7 left on the
    // stack, the weight is the bottom one, 0.5.
    const Case cases[] = {
        {"divide by zero gives 0", {FlexConst(2), FlexConst(0), FlexOp(kDiv)}, 0.0f},
        {"divide by a tiny divisor gives 0", {FlexConst(2), FlexConst(0.00005f), FlexOp(kDiv)}, 0.0f},
        {"divide by a negative divisor gives 0", {FlexConst(2), FlexConst(-4), FlexOp(kDiv)}, 0.0f},
        {"divide", {FlexConst(3), FlexConst(4), FlexOp(kDiv)}, 0.75f},
        {"op 9 between two pushes and an add",
         {FlexConst(0.25f), FlexOp(9), FlexConst(0.5f), FlexOp(kAdd)},
         0.75f},
        {"ops 10..12 do nothing", {FlexConst(1), FlexOp(10), FlexOp(11), FlexOp(12)}, 1.0f},
        {"subtract keeps operand order", {FlexConst(1), FlexConst(0.25f), FlexOp(kSub)}, 0.75f},
        {"multiply", {FlexConst(3), FlexConst(0.5f), FlexOp(kMul)}, 1.5f},
        {"negate the top only", {FlexConst(2), FlexConst(3), FlexOp(kNeg), FlexOp(kAdd)}, -1.0f},
        {"max", {FlexConst(0.2f), FlexConst(0.7f), FlexOp(kMax)}, 0.7f},
        {"min", {FlexConst(0.2f), FlexConst(0.7f), FlexOp(kMin)}, 0.2f},
        {"controller through its global slot", {FlexOp(kCtrl, 0), FlexOp(kCtrl, 1), FlexOp(kAdd)}, 0.75f},
        {"bottom of a deeper stack", {FlexConst(0.5f), FlexConst(7)}, 0.5f},
        {"empty rule", {}, 0.0f},
        {"unknown controller record reads 0", {FlexConst(1), FlexOp(kCtrl, 3), FlexOp(kAdd)}, 1.0f},
        {"negative controller record reads 0", {FlexConst(1), FlexOp(kCtrl, -1), FlexOp(kAdd)}, 1.0f},
        {"global slot past the caller's values reads 0",
         {FlexConst(1), FlexOp(kCtrl, 2), FlexOp(kAdd)},
         1.0f},
        {"flex index past the model reads 0", {FlexConst(1), FlexOp(kFlex, 40), FlexOp(kAdd)}, 1.0f},
    };
    for (const Case& c : cases) {
        FlexWorld w({{0, c.ops}});
        ASSERT_NE(w.hdr, nullptr);
        w.Run();
        EXPECT_FLOAT_EQ(w.weights[0], c.weight) << c.what;
        // Flex 1 has no rule in these cases, so its 9 can become 0 only if the run clears the
        // caller's array.
        EXPECT_EQ(w.weights[1], 0.0f) << c.what << ": untouched flexes are cleared";
    }
}

// The run order is flex 1, 2, 0. Flex 1 becomes 0.4, flex 2 becomes 0 + 0.1, and flex 0 becomes
// 0.4 * 2 = 0.8. Were the weights not cleared first, flex 2 would read the old 9 and end at 9.1.
TEST(FlexRules, RulesReadEarlierFlexesOnly) {
    // Flex 0 reads flex 1, whose rule ran first; flex 2's rule runs before
    // flex 0's, so it reads flex 0 as 0.
    FlexWorld w({{1, {FlexConst(0.4f)}},
                 {2, {FlexOp(kFlex, 0), FlexConst(0.1f), FlexOp(kAdd)}},
                 {0, {FlexOp(kFlex, 1), FlexConst(2), FlexOp(kMul)}}});
    ASSERT_NE(w.hdr, nullptr);
    w.Run();
    EXPECT_FLOAT_EQ(w.weights[1], 0.4f);
    EXPECT_FLOAT_EQ(w.weights[0], 0.8f);
    EXPECT_FLOAT_EQ(w.weights[2], 0.1f);
}

TEST(FlexRules, BrokenStackZeroesThatRuleWithOneWarning) {
    Ops deep;
    // The <= makes one push more than the stack holds. Each push is 1, so a rule that was cut
    // short instead of zeroed would leave 1, not 0.
    for (int32_t i = 0; i <= kMaxFlexRuleStack; ++i) deep.push_back(FlexConst(1));
    Ops exactlyFull;
    for (int32_t i = 0; i < kMaxFlexRuleStack; ++i) exactlyFull.push_back(FlexConst(0.5f));
    struct Case {
        const char* what;
        Ops ops;
        bool broken;
    };
    const Case cases[] = {
        {"add on an empty stack", {FlexOp(kAdd)}, true},
        {"binary op with one value", {FlexConst(1), FlexOp(kMax)}, true},
        {"negate on an empty stack", {FlexOp(kNeg)}, true},
        {"one push past the limit", deep, true},
        {"the limit itself is fine", exactlyFull, false},
    };
    for (const Case& c : cases) {
        // The broken rule sits between two sound ones, which must not suffer.
        FlexWorld w({{1, {FlexConst(0.3f)}}, {0, c.ops}, {2, {FlexConst(0.6f)}}});
        ASSERT_NE(w.hdr, nullptr);
        // Created after the model is built, so only warnings from the run itself are counted.
        qmtest::SpewCapture spew;
        w.Run();
        EXPECT_EQ(spew.Count(SpewType::Warning), c.broken ? 1 : 0) << c.what;
        EXPECT_FLOAT_EQ(w.weights[0], c.broken ? 0.0f : 0.5f) << c.what;
        EXPECT_FLOAT_EQ(w.weights[1], 0.3f) << c.what;
        // This rule runs straight after the one under test, so 0.6 also shows that each rule
        // starts with an empty stack, even after one that filled it.
        EXPECT_FLOAT_EQ(w.weights[2], 0.6f) << c.what;
    }
}

TEST(FlexRules, WeightsBeyondTheCallersArrayAreNeverWritten) {
    // The model claims five flexes but the caller passes room for three;
    // a rule for flex 4 must not write past it.
    FlexWorld w({{4, {FlexConst(1)}}, {0, {FlexConst(0.5f)}}}, 5);
    ASSERT_NE(w.hdr, nullptr);
    // Five long although the call is told three, so a write past the stated size lands on a 9 that
    // can be checked instead of outside the array.
    float guarded[5] = {9, 9, 9, 9, 9};
    Studio_EvaluateFlexRules(w.hdr, w.controllers, 3, guarded, 3);
    // The rule for flex 4 comes first; dropping its result does not stop the rule after it.
    EXPECT_FLOAT_EQ(guarded[0], 0.5f);
    EXPECT_EQ(guarded[1], 0.0f);
    EXPECT_EQ(guarded[3], 9.0f);
    EXPECT_EQ(guarded[4], 9.0f);
}

}  // namespace
