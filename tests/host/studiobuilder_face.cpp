// Face models and expression files for the flex tests.
#include <cstring>
#include <string>

#include "animation/flexscenefile.h"
#include "tests/host/facebuilder.h"

namespace studiotest {

namespace {

// Rule operations are written in postfix order: fetches and constants supply operands, and add,
// mul and max combine the two latest.
constexpr int32_t kOpFetchController = 2;
constexpr int32_t kOpAdd = 4;
constexpr int32_t kOpMul = 6;
constexpr int32_t kOpMax = 13;

// The head must be the second bone added, since both attachments refer to it as bone 1.
void AddHeadAndAttachments(StudioModelBuilder& m, bool withEyes) {
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("head", 0, Vector(0, 0, kFaceEyeHeight)));
    // Without eyes, the mouth becomes the first attachment, so tests should look attachments up by
    // name.
    if (withEyes) {
        AttachmentDesc eyes;
        eyes.name = "eyes";
        eyes.bone = 1;
        m.AddAttachment(eyes);
    }
    AttachmentDesc mouth;
    mouth.name = "mouth";
    mouth.bone = 1;
    mouth.local[0][3] = 3.0f;
    // The head already stands at eye height, so the difference brings the mouth to
    // kFaceMouthHeight above the root.
    mouth.local[2][3] = kFaceMouthHeight - kFaceEyeHeight;
    m.AddAttachment(mouth);
}

// Call after AddHeadAndAttachments: the raw records name bones 0 and 1, with the first linking 4
// bytes ahead to the second.
void AddStill(StudioModelBuilder& m) {
    AnimDesc anim;
    anim.name = "still";
    anim.frames = 11;
    anim.fps = 10.0f;
    // Two bones without channels: each keeps its default.
    anim.boneData = {0, 0, 4, 0, 1, 0, 0, 0};
    SequenceDesc seq;
    seq.label = "idle";
    seq.flags = studio::seq::kLooping;
    seq.grid = {static_cast<int16_t>(m.AddAnimation(anim))};
    m.AddSequence(seq);
}

// Overwrites four existing bytes, low byte first. Going through unsigned keeps the shifts well
// defined for negatives: -2 becomes fe ff ff ff.
void PutI32(std::vector<uint8_t>& out, size_t at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(u >> (8 * i));
}

void PutF32(std::vector<uint8_t>& out, size_t at, float f) {
    int32_t bits;
    // Copies the bit pattern instead of converting the number, so 1.0f is stored as 0x3f800000.
    std::memcpy(&bits, &f, sizeof bits);
    PutI32(out, at, bits);
}

// Returns an offset, not a pointer, because a later call may move the vector's storage while
// offsets stay valid.
size_t Grow(std::vector<uint8_t>& out, size_t bytes) {
    const size_t at = out.size();
    out.resize(at + bytes, 0);
    return at;
}

size_t PutText(std::vector<uint8_t>& out, const std::string& text) {
    // The extra byte is already zero from Grow and serves as the terminator. Empty text still
    // takes one byte.
    const size_t at = Grow(out, text.size() + 1);
    std::memcpy(out.data() + at, text.data(), text.size());
    return at;
}

}  // namespace

StudioModelBuilder FaceModel(bool withEyes, int32_t headerFlags) {
    StudioModelBuilder m("face.mdl");
    AddHeadAndAttachments(m, withEyes);
    // The array length is fixed by kFaceControllers, so the constant and the rows must change
    // together; a missing row would leave a null name.
    const struct {
        const char* name;
        float min, max;
    } controllers[kFaceControllers] = {
        {"jaw_drop", 0.0f, 1.0f},       {"right_smile", 0.0f, 1.0f},
        {"left_smile", 0.0f, 1.0f},     {"blink", 0.0f, 1.0f},
        {"eyes_updown", -45.0f, 45.0f}, {"eyes_rightleft", -45.0f, 45.0f},
        {"brow", -1.0f, 1.0f},          {"raw", 0.0f, 0.0f},
    };
    for (int32_t i = 0; i < kFaceControllers; ++i) {
        FlexControllerDesc c;
        c.name = controllers[i].name;
        c.min = controllers[i].min;
        c.max = controllers[i].max;
        m.AddFlexController(c);
        FlexRuleDesc rule;
        rule.flex = i;
        // Each rule only fetches its own controller, so descriptor i shows the value of controller
        // i with nothing mixed in.
        rule.ops = {FlexOp(kOpFetchController, i)};
        m.AddFlexRule(rule);
    }
    // Must cover the highest flex index that the rules write, here kFaceControllers - 1.
    m.SetFlexDescCount(kFaceControllers);
    m.SetFlags(headerFlags);
    AddStill(m);
    return m;
}

StudioModelBuilder WideFaceModel() {
    StudioModelBuilder m("face64.mdl");
    AddHeadAndAttachments(m, true);
    constexpr int32_t kCount = 64;
    // The first three take names that FaceModel also uses; the rest run from c3 to c63.
    for (int32_t i = 0; i < kCount; ++i) {
        FlexControllerDesc c;
        // Appended rather than prepended: GCC 12 takes a literal prepended to a
        // temporary for an overlapping copy of an impossible size.
        if (i == 0) {
            c.name = "blink";
        } else if (i == 1) {
            c.name = "eyes_updown";
        } else if (i == 2) {
            c.name = "eyes_rightleft";
        } else {
            c.name = "c";
            c.name += std::to_string(i);
        }
        c.min = -1.0f;
        c.max = 1.0f;
        m.AddFlexController(c);
        // descriptor i = max(c[i] * 0.5 + c[i+1], c[i+2])
        FlexRuleDesc rule;
        rule.flex = i;
        // With inputs 0.8, 0.3 and 0.5 this gives 0.8 * 0.5 + 0.3 = 0.7, which beats 0.5. The
        // modulo wraps at the end, so rule 63 reads controllers 63, 0 and 1.
        rule.ops = {FlexOp(kOpFetchController, i),
                    FlexConst(0.5f),
                    FlexOp(kOpMul),
                    FlexOp(kOpFetchController, (i + 1) % kCount),
                    FlexOp(kOpAdd),
                    FlexOp(kOpFetchController, (i + 2) % kCount),
                    FlexOp(kOpMax)};
        m.AddFlexRule(rule);
    }
    m.SetFlexDescCount(kCount);
    AddStill(m);
    return m;
}

// Lays out the header, the setting table, each setting's entries and name, the viseme index, the
// key table and finally the key names. Positions are known only as the buffer grows, so every
// offset is filled in after its block is placed.
std::vector<uint8_t> BuildKfe(const KfeDesc& desc) {
    std::vector<uint8_t> out(kfe::kHeaderBytes, 0);
    // The whole table is reserved at once so that settings stay contiguous while their entries and
    // names pile up behind it.
    const size_t settings = Grow(out, desc.settings.size() * kfe::kSettingBytes);
    PutI32(out, kfe::kNumSettings, static_cast<int32_t>(desc.settings.size()));
    PutI32(out, kfe::kSettingIndex, static_cast<int32_t>(settings));
    for (size_t s = 0; s < desc.settings.size(); ++s) {
        const KfeSetting& k = desc.settings[s];
        const size_t base = settings + s * kfe::kSettingBytes;
        // Only the list matching the setting's kind is written; anything in the other one is
        // ignored.
        const size_t count = k.random ? k.choices.size() : k.values.size();
        const size_t entryBytes = k.random ? kfe::kRandomEntryBytes : kfe::kValueEntryBytes;
        const size_t entries = Grow(out, count * entryBytes);
        for (size_t e = 0; e < count; ++e) {
            const size_t at = entries + e * entryBytes;
            if (k.random) {
                PutI32(out, at, k.choices[e].first);
                PutI32(out, at + 4, k.choices[e].second);
            } else {
                PutI32(out, at, k.values[e].first);
                PutF32(out, at + 4, k.values[e].second);
            }
        }
        const size_t name = PutText(out, k.name);
        // Name and entry offsets count from the setting's own record, unlike those in the header,
        // which count from the start of the file.
        PutI32(out, base + kfe::kSettingName, static_cast<int32_t>(name - base));
        PutI32(out, base + kfe::kSettingKind, k.random ? kfe::kKindRandom : 0);
        PutI32(out, base + kfe::kSettingNumEntries, static_cast<int32_t>(count));
        PutI32(out, base + kfe::kSettingChoice, k.currentChoice);
        PutI32(out, base + kfe::kSettingEntryIndex, static_cast<int32_t>(entries - base));
    }
    const size_t index = Grow(out, desc.visemeIndex.size() * 4);
    PutI32(out, kfe::kNumIndexes, static_cast<int32_t>(desc.visemeIndex.size()));
    PutI32(out, kfe::kIndexIndex, static_cast<int32_t>(index));
    // Values are stored as given, so a test can point a viseme at a setting that does not exist.
    for (size_t i = 0; i < desc.visemeIndex.size(); ++i) PutI32(out, index + i * 4, desc.visemeIndex[i]);
    // The table is reserved in full before the first name, because PutText appends at the end and
    // would otherwise land between its slots. Unlike setting names, these offsets count from the
    // start of the file.
    const size_t keys = Grow(out, desc.controllers.size() * 4);
    PutI32(out, kfe::kNumKeys, static_cast<int32_t>(desc.controllers.size()));
    PutI32(out, kfe::kKeyNameIndex, static_cast<int32_t>(keys));
    for (size_t c = 0; c < desc.controllers.size(); ++c)
        PutI32(out, keys + c * 4, static_cast<int32_t>(PutText(out, desc.controllers[c])));
    return out;
}

}  // namespace studiotest
