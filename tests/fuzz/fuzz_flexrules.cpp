// Random flex-rule programs and random curve-type texts.
//
// Input layout: byte 0 picks the model's flex count (0..15), byte 1 the
// caller's controller count (0..15); then 6-byte operations (flex-rule
// target and op code as one byte each, a 4-byte little-endian operand), a
// target byte that changes ending the running rule. Whatever follows the
// last whole operation, and the whole input as well, is also read as a
// curve-type text. Each model is written by the test builder, so the
// checks accept it and every op reaches the evaluator.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "animation/flexrules.h"
#include "animation/interpolationcurves.h"
#include "animation/studio.h"
#include "engine/datacache.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/modeltable.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/studiobuilder.h"

namespace {

void Quiet(SpewType, int, const char*) {}

constexpr size_t kOpBytes = 6;
constexpr size_t kMaxOps = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static host::ModelTable models;
    static host::FakeMDLCache cache;
    cache.AttachSerial(models.Studio().SerialAddress());
    SpewOutput_Set(&Quiet);

    // Curve texts: the whole input, then the tail, as zero-terminated text.
    std::string text(reinterpret_cast<const char*>(data), size);
    volatile int32_t sink = CurveTypeFromText(text.c_str());
    if (size < 2) {
        SpewOutput_Set(nullptr);
        return 0;
    }

    const int32_t numFlexes = data[0] % 16;
    const int32_t numControllers = data[1] % 16;
    studiotest::StudioModelBuilder m("fuzzflex.mdl");
    m.AddBone(studiotest::MakeBone("root", -1, Vector(0, 0, 0)));
    m.SetFlexDescCount(numFlexes);
    // Controllers point at slots on both sides of the caller's count.
    for (int32_t c = 0; c < 8; ++c) m.AddFlexController({"c" + std::to_string(c), c * 3 - 2});

    size_t at = 2;
    studiotest::FlexRuleDesc rule;
    bool open = false;
    for (size_t n = 0; n < kMaxOps && at + kOpBytes <= size; ++n, at += kOpBytes) {
        // Rule targets stay inside the model: the model checks refuse others.
        const int32_t target = numFlexes > 0 ? data[at] % numFlexes : 0;
        int32_t operand = 0;
        std::memcpy(&operand, data + at + 2, sizeof(operand));
        if (open && target != rule.flex) {
            m.AddFlexRule(rule);
            rule.ops.clear();
        }
        rule.flex = target;
        rule.ops.push_back({data[at + 1] % 16, operand});
        open = true;
    }
    if (open && numFlexes > 0) m.AddFlexRule(rule);

    models.Clear();
    host::ModelStore& store = models.Studio();
    const int32_t index = store.Register("fuzzflex.mdl", m.Build().bytes);
    g_pModelInfo = &models;
    CStudioHeader hdr(&cache);
    hdr.Bind(models.GetStudioModel(models.GetModel(index)));
    if (hdr.IsValid()) {
        float controllers[16];
        for (int32_t i = 0; i < 16; ++i) controllers[i] = static_cast<float>(i) * 0.125f - 0.5f;
        float weights[16];
        Studio_EvaluateFlexRules(&hdr, controllers, numControllers, weights, 16);
        for (int32_t i = 0; i < numFlexes; ++i) sink = sink + (weights[i] == weights[i] ? 1 : 0);
    }
    if (at < size) {
        const std::string tail(reinterpret_cast<const char*>(data + at), size - at);
        sink = sink + CurveTypeFromText(tail.c_str());
    }
    (void)sink;
    g_pModelInfo = nullptr;
    SpewOutput_Set(nullptr);
    fuzzworld::Forget(models);
    return 0;
}
