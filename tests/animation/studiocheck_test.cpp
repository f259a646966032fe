// Hostile model bytes: each check refuses its broken model as "no model"
// with one warning naming the model and the check.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "animation/studio.h"
#include "tests/animation/studiotestenv.h"
#include "tests/support/testsupport.h"

namespace {

using namespace studio;
using studiotest::PatchI16;
using studiotest::PatchI32;
using studiotest::ReadI32At;
using studiotest::StudioModelBuilder;
using studiotest::StudioStoreTest;
using ModelBytes = std::vector<uint8_t>;

// These helpers turn a record number into a byte offset from the start of the model, reading the
// table's place from the header at each call. A patch that moves a table must therefore be applied
// after the offsets into it have been taken.
int32_t BoneAt(const ModelBytes& b, int32_t i) { return ReadI32At(b, hdr::kBoneIndex) + i * kBoneBytes; }
int32_t SeqAt(const ModelBytes& b, int32_t i) {
    return ReadI32At(b, hdr::kLocalSeqIndex) + i * kSequenceBytes;
}
int32_t AnimAt(const ModelBytes& b, int32_t i) {
    return ReadI32At(b, hdr::kLocalAnimIndex) + i * kAnimDescBytes;
}
int32_t LayerAt(const ModelBytes& b, int32_t seq, int32_t k) {
    // The layer list's offset is stored relative to its own sequence record, not to the model, so
    // the record's offset is added before stepping k layers on.
    return SeqAt(b, seq) + ReadI32At(b, SeqAt(b, seq) + seq::kAutoLayerIndex) + k * kAutoLayerBytes;
}

// One way to break the chain model. The check text is compared exactly with the name the checker
// reports and is also searched for in the warning, so rewording a check means changing its rows
// too.
struct BrokenCase {
    const char* check;
    // Changes the description before it is built (may be empty).
    std::function<void(StudioModelBuilder&)> describe;
    // Changes the built bytes (may be empty).
    std::function<void(ModelBytes&)> patch;
};

// Each row must trip the check it names before any other. A change that also upsets a check made
// earlier would be reported under that other name and fail the row.
const BrokenCase kBroken[] = {
    {"model length", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kLength, 100); }},
    {"bone records", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kLength, kHeaderBytes + 8); }},
    {"model name", nullptr,
     [](ModelBytes& b) { std::fill(b.begin() + hdr::kName, b.begin() + hdr::kName + 64, 'x'); }},
    {"bone count", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kNumBones, -1); }},
    {"bone parent", nullptr, [](ModelBytes& b) { PatchI32(b, BoneAt(b, 2) + bone::kParent, 2); }},
    {"bone parent", nullptr, [](ModelBytes& b) { PatchI32(b, BoneAt(b, 1) + bone::kParent, -2); }},
    {"bone name", nullptr, [](ModelBytes& b) { PatchI32(b, BoneAt(b, 0) + bone::kName, 1 << 30); }},
    // A name running into the end of the model is not terminated there.
    {"bone name", nullptr,
     [](ModelBytes& b) {
         // Overwrites the model's final byte, then points the name at it. The stored offset counts
         // from the bone record, so size - 1 - BoneAt lands on byte size - 1: inside the model,
         // but with no terminator after it.
         b.back() = 'x';
         PatchI32(b, BoneAt(b, 0) + bone::kName, static_cast<int32_t>(b.size()) - 1 - BoneAt(b, 0));
     }},
    {"bone procedural data", nullptr,
     [](ModelBytes& b) { PatchI32(b, BoneAt(b, 3) + bone::kProcIndex, -1 << 20); }},
    {"bone name table", nullptr,
     [](ModelBytes& b) { b[static_cast<size_t>(ReadI32At(b, hdr::kBoneTableByName)) + 1] = 4; }},
    {"bone controller", nullptr,
     [](ModelBytes& b) { PatchI32(b, ReadI32At(b, hdr::kBoneControllerIndex), 9); }},
    {"bone controller", nullptr,
     [](ModelBytes& b) { PatchI32(b, ReadI32At(b, hdr::kBoneControllerIndex) + bonectrl::kInputField, 4); }},
    {"bone controller", nullptr,
     [](ModelBytes& b) { PatchI32(b, ReadI32At(b, hdr::kBoneControllerIndex) + bonectrl::kInputField, -1); }},
    {"animation movements", [](StudioModelBuilder& m) { m.Animation(0).movements.resize(2); },
     [](ModelBytes& b) { PatchI32(b, AnimAt(b, 0) + anim::kNumMovements, 1 << 20); }},
    {"animation movements", [](StudioModelBuilder& m) { m.Animation(0).movements.resize(1); },
     [](ModelBytes& b) { PatchI32(b, AnimAt(b, 0) + anim::kMovementIndex, -AnimAt(b, 0) - 8); }},
    {"sequence name", nullptr, [](ModelBytes& b) { PatchI32(b, SeqAt(b, 0) + seq::kActivityName, 1 << 30); }},
    {"sequence event text", nullptr,
     [](ModelBytes& b) {
         const int32_t ev = SeqAt(b, 0) + ReadI32At(b, SeqAt(b, 0) + seq::kEventIndex);
         // Name offsets count from the event record, so -ev - 4 lands four bytes before the start
         // of the model.
         PatchI32(b, ev + event::kName, -ev - 4);
     }},
    {"node transition entry", nullptr,
     [](ModelBytes& b) { b[static_cast<size_t>(ReadI32At(b, hdr::kLocalNodeIndex)) + 1] = 3; }},
    {"hitbox set records", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kNumHitboxSets, 1 << 19); }},
    {"hitbox bone",
     [](StudioModelBuilder& m) {
         // The chain model's last bone is number 3, which makes 4 the first number out of range.
         m.AddHitboxSet({"bad", {{4, 0, Vector(), Vector()}}});
     },
     nullptr},
    {"animation count", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kNumLocalAnim, 0); }},
    {"sequence count", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kNumLocalSeq, 0); }},
    // Nine sequences each layering the next: one level more than the mixer
    // follows.
    {"auto layer nesting",
     [](StudioModelBuilder& m) {
         // The bound is inclusive, giving kMaxLayerDepth + 1 sequences, one more than the allowed
         // depth.
         for (int32_t i = 0; i <= kMaxLayerDepth; ++i) {
             studiotest::SequenceDesc s;
             s.label = "deep" + std::to_string(i);
             // The last sequence gets no layer. Otherwise it would name a sequence that does not
             // exist, and the row would test a bad layer index instead of the depth. The new
             // sequences follow the chain's own, so the layer after number i is
             // kChainSequenceCount + i + 1.
             if (i < kMaxLayerDepth)
                 s.layers.push_back(
                     {static_cast<int16_t>(studiotest::kChainSequenceCount + i + 1), 0, 0, 0, 0, 1, 1});
             m.AddSequence(s);
         }
     },
     nullptr},
    {"animation records", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kLocalAnimIndex, -4); }},
    {"animation header offset", nullptr,
     [](ModelBytes& b) { PatchI32(b, AnimAt(b, 1) + anim::kBaseHeader, 0); }},
    {"animation frames", nullptr, [](ModelBytes& b) { PatchI32(b, AnimAt(b, 0) + anim::kNumFrames, 0); }},
    {"animation ik rules", nullptr, [](ModelBytes& b) { PatchI32(b, AnimAt(b, 0) + anim::kNumIKRules, -1); }},
    {"animation data",
     [](StudioModelBuilder& m) {
         // Two records for the same bone: bone numbers must rise along the list, so the repeated 2
         // is refused.
         m.Animation(0).boneData = studiotest::RawBoneRecords({2, 2});
     },
     nullptr},
    {"animation data",
     [](StudioModelBuilder& m) {
         // The numbers rise here, but bone 4 lies outside the model.
         m.Animation(0).boneData = studiotest::RawBoneRecords({1, 4});
     },
     nullptr},
    // A saved position needs 6 bytes; the data starts 2 bytes before the end.
    {"first frame data",
     [](StudioModelBuilder& m) {
         m.Animation(0).firstFrame = {0, 0};
     },
     [](ModelBytes& b) {
         // The flag says bone 0 has a saved position, which is what makes the checker expect 6
         // bytes of data for it.
         PatchI32(b, BoneAt(b, 0) + bone::kFlags, bone::kHasSavedPos | bone::kUsedByAnything);
         // Moves the first entry of the table, not the table itself; the row after this one moves
         // the table.
         PatchI32(b, ReadI32At(b, hdr::kFirstFrameTable), static_cast<int32_t>(b.size()) - 2);
     }},
    {"first frame table",
     [](StudioModelBuilder& m) {
         m.Animation(0).firstFrame = {0, 0};
     },
     [](ModelBytes& b) { PatchI32(b, hdr::kFirstFrameTable, static_cast<int32_t>(b.size()) - 4); }},
    {"sequence records", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kLocalSeqIndex, 1 << 30); }},
    {"sequence name", nullptr, [](ModelBytes& b) { PatchI32(b, SeqAt(b, 1) + seq::kLabel, -1 << 20); }},
    {"sequence blend grid size", nullptr,
     [](ModelBytes& b) { PatchI32(b, SeqAt(b, 1) + seq::kGroupSize, 0); }},
    {"sequence blend grid size", nullptr,
     [](ModelBytes& b) { PatchI32(b, SeqAt(b, 1) + seq::kGroupSize + 4, -3); }},
    {"sequence blend grid", nullptr,
     [](ModelBytes& b) { PatchI32(b, SeqAt(b, 1) + seq::kAnimIndexIndex, 1 << 24); }},
    {"sequence blend grid entry", nullptr,
     [](ModelBytes& b) {
         // Grid entries are 16 bits wide, so byte 6 is the fourth entry, index 3. Its value 99
         // names an animation the model does not have.
         PatchI16(b, SeqAt(b, 1) + ReadI32At(b, SeqAt(b, 1) + seq::kAnimIndexIndex) + 6, 99);
     }},
    {"sequence pose parameter", nullptr,
     [](ModelBytes& b) { PatchI32(b, SeqAt(b, 1) + seq::kParamIndex + 4, 2); }},
    {"sequence weight list", nullptr,
     [](ModelBytes& b) { PatchI32(b, SeqAt(b, 0) + seq::kWeightListIndex, -1 << 16); }},
    {"sequence pose keys", nullptr,
     [](ModelBytes& b) { PatchI32(b, SeqAt(b, 1) + seq::kPoseKeyIndex, 1 << 24); }},
    {"sequence node", nullptr, [](ModelBytes& b) { PatchI32(b, SeqAt(b, 0) + seq::kEntryNode, 3); }},
    {"sequence node", nullptr, [](ModelBytes& b) { PatchI32(b, SeqAt(b, 0) + seq::kExitNode, -1); }},
    {"sequence events", nullptr, [](ModelBytes& b) { PatchI32(b, SeqAt(b, 0) + seq::kNumEvents, 1 << 21); }},
    {"sequence event text", nullptr,
     [](ModelBytes& b) {
         const int32_t ev = SeqAt(b, 0) + ReadI32At(b, SeqAt(b, 0) + seq::kEventIndex);
         // Fills the whole 64-byte options field, leaving no terminator inside it.
         std::fill(b.begin() + ev + event::kOptions, b.begin() + ev + event::kOptions + 64, 'x');
     }},
    {"auto layer records", nullptr,
     [](ModelBytes& b) { PatchI32(b, SeqAt(b, studiotest::kChainLayered) + seq::kNumAutoLayers, 1 << 22); }},
    {"auto layer sequence", nullptr,
     [](ModelBytes& b) { PatchI16(b, LayerAt(b, studiotest::kChainLayered, 0) + autolayer::kSequence, 6); }},
    {"auto layer pose parameter", nullptr,
     [](ModelBytes& b) {
         const int32_t la = LayerAt(b, studiotest::kChainLayered, 0);
         // Marks the layer as driven by a pose parameter so that its parameter number matters,
         // then sets that number to 2, which the sequence pose parameter row also uses as out of
         // range.
         PatchI32(b, la + autolayer::kFlags, autolayer::kPoseDriven);
         PatchI16(b, la + autolayer::kPose, 2);
     }},
    // A sequence that layers itself, and a loop through two sequences.
    {"auto layer nesting", nullptr,
     [](ModelBytes& b) {
         // The layer now names the sequence it belongs to. Following it never ends, so it is
         // caught by the same check as nesting that is too deep.
         PatchI16(b, LayerAt(b, studiotest::kChainLayered, 0) + autolayer::kSequence,
                  studiotest::kChainLayered);
     }},
    {"auto layer nesting",
     [](StudioModelBuilder& m) {
         // The layered sequence already plays the delta one as a layer. Adding the way back closes
         // a loop in which each layer index is valid by itself.
         m.Sequence(studiotest::kChainDelta).layers.push_back({studiotest::kChainLayered, 0, 0, 0, 0, 1, 1});
     },
     nullptr},
    {"sequence ik locks",
     [](StudioModelBuilder& m) {
         m.Sequence(0).ikLocks.push_back({1, 1.0f, 0.0f});
     },
     nullptr},
    {"pose parameter name", nullptr,
     [](ModelBytes& b) { PatchI32(b, ReadI32At(b, hdr::kLocalPoseParamIndex) + pose::kName, 1 << 30); }},
    {"attachment bone", nullptr,
     [](ModelBytes& b) { PatchI32(b, ReadI32At(b, hdr::kLocalAttachmentIndex) + attach::kLocalBone, 4); }},
    {"attachment name", nullptr,
     [](ModelBytes& b) { PatchI32(b, ReadI32At(b, hdr::kLocalAttachmentIndex) + attach::kName, -1 << 20); }},
    {"node count", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kNumLocalNodes, -2); }},
    {"node transitions", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kNumLocalNodes, 1000); }},
    {"node name", nullptr,
     [](ModelBytes& b) { PatchI32(b, ReadI32At(b, hdr::kLocalNodeNameIndex) + 4, 1 << 30); }},
    {"ik chain bone",
     [](StudioModelBuilder& m) {
         // Bones 1 and 2 exist and 7 does not, so every bone of the chain has to be looked at, not
         // just the first.
         m.AddIKChain({"bad", {1, 2, 7}, {}});
     },
     nullptr},
    {"model ik locks",
     [](StudioModelBuilder& m) {
         m.AddModelIKLock({3, 1.0f, 1.0f});
     },
     nullptr},
    {"flex rule target",
     [](StudioModelBuilder& m) {
         // The rule has no operations, which leaves its target as the only thing that can be
         // refused.
         m.AddFlexRule({1, {}});
     },
     nullptr},
    {"flex rule operations", nullptr,
     [](ModelBytes& b) { PatchI32(b, ReadI32At(b, hdr::kFlexRuleIndex) + flexrule::kNumOps, 1 << 20); }},
    {"flex controller name", nullptr,
     [](ModelBytes& b) { PatchI32(b, ReadI32At(b, hdr::kFlexControllerIndex) + flexctrl::kName, 1 << 30); }},
    {"include count", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kNumIncludeModels, 17); }},
    {"include records", nullptr,
     [](ModelBytes& b) {
         // The count has to be at least 1, or there would be no include record for the bad offset
         // to place.
         PatchI32(b, hdr::kNumIncludeModels, 1);
         PatchI32(b, hdr::kIncludeModelIndex, -8);
     }},
    {"surface property name", nullptr, [](ModelBytes& b) { PatchI32(b, hdr::kSurfacePropIndex, 1 << 30); }},
};

// Adds nothing of its own; it gives these tests a suite name while reusing the store fixture's
// engine, model registration and byte access.
class StudioCheckTest : public StudioStoreTest {};

// The counterpart to the table of broken models. Because the unchanged chain model passes, each
// refusal there must come from the row's own change. The 128-bone model is the largest that may
// pass.
TEST_F(StudioCheckTest, ChainModelPassesEveryCheck) {
    const ModelBytes bytes = studiotest::ChainModel().Build().bytes;
    const StudioCheckResult result = Studio_CheckModel(bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(result.ok) << result.check;
    const ModelBytes main = studiotest::IncludePairMain().Build().bytes;
    EXPECT_TRUE(Studio_CheckModel(main.data(), static_cast<int32_t>(main.size())).ok);
    const ModelBytes many = studiotest::ManyBoneModel(128).Build().bytes;
    EXPECT_TRUE(Studio_CheckModel(many.data(), static_cast<int32_t>(many.size())).ok);
}

TEST_F(StudioCheckTest, EachBrokenModelIsNoModelWithOneWarning) {
    for (const BrokenCase& c : kBroken) {
        SCOPED_TRACE(c.check);
        // A fresh builder for each row, since describe changes it in place and one row's damage
        // must not reach the next.
        StudioModelBuilder m = studiotest::ChainModel();
        if (c.describe) c.describe(m);
        ModelBytes bytes = m.Build().bytes;
        if (c.patch) c.patch(bytes);
        // Verdicts are remembered between binds. All rows register under the same name, so an old
        // verdict could otherwise stand in for the new bytes or swallow the warning counted below.
        Studio_ForgetModelChecks();
        const StudioCheckResult direct = Studio_CheckModel(bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_FALSE(direct.ok);
        EXPECT_STREQ(direct.check, c.check);

        // Through the store: the model length case is refused by the cache
        // itself (its file is shorter than it claims), the rest by the client.
        const int32_t index = RegisterBytes("chain", bytes);
        // Null when the cache itself refuses the file, which the warning checks below allow for.
        uint8_t* served = Bytes(index);
        // Capturing starts only after the direct check and the load, so the count covers just the
        // warnings given while binding.
        qmtest::SpewCapture spew;
        CStudioHeader hdr(&engine.modelCache);
        hdr.Bind(served);
        EXPECT_FALSE(hdr.IsValid());
        EXPECT_FALSE(hdr.Header().IsValid());
        // A second header bound to the same bytes must be refused as well, but from the remembered
        // verdict. That is why the expected count below stays at one for two binds.
        CStudioHeader second(&engine.modelCache);
        second.Bind(served);
        EXPECT_FALSE(second.IsValid());
        if (served) {
            EXPECT_EQ(spew.Count(SpewType::Warning), 1);
            const std::string text = spew.Text(SpewType::Warning);
            // In that row the name field is what was broken, so the warning cannot be expected to
            // contain the model's name.
            if (std::string(c.check) != "model name") {
                EXPECT_NE(text.find("chain"), std::string::npos) << text;
            }
            EXPECT_NE(text.find(c.check), std::string::npos) << text;
        }
    }
}

TEST_F(StudioCheckTest, MoreThan128BonesIsRefused) {
    qmtest::SpewCapture spew;
    CStudioHeader hdr(&engine.modelCache);
    // One bone above the limit. The 128-bone model below sits exactly on it and must bind, so the
    // pair fixes the limit from both sides.
    hdr.Bind(Bytes(Register("many_bones", studiotest::ManyBoneModel(129))));
    EXPECT_FALSE(hdr.IsValid());
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_NE(spew.Text(SpewType::Warning).find("more than 128 bones"), std::string::npos);

    CStudioHeader fits(&engine.modelCache);
    fits.Bind(Bytes(Register("fits", studiotest::ManyBoneModel(128))));
    EXPECT_TRUE(fits.IsValid());
    EXPECT_EQ(fits.BoneCount(), 128);
}

TEST_F(StudioCheckTest, ARefusedModelIsCheckedAgainAfterTheSerialMoves) {
    ModelBytes bytes = studiotest::ChainModel().Build().bytes;
    // Bone 3 exists, but a parent must have a lower number than its child, so bone 2 may not name
    // it.
    PatchI32(bytes, BoneAt(bytes, 2) + bone::kParent, 3);
    const int32_t index = RegisterBytes("chain", bytes);
    qmtest::SpewCapture spew;
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(index));
    // Binding the same bytes again repeats the refusal without a second warning.
    hdr.Bind(Bytes(index));
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    // Dropping the data moves the serial, so the remembered verdict no longer applies: the next
    // bind checks again and warns again. The bytes are fetched anew through Bytes, since a pointer
    // taken before the drop may no longer be good.
    store().DropData();
    hdr.Bind(Bytes(index));
    EXPECT_FALSE(hdr.IsValid());
    EXPECT_EQ(spew.Count(SpewType::Warning), 2);
}

TEST_F(StudioCheckTest, ABrokenIncludeIsNotReadThroughTheWrapper) {
    StudioModelBuilder anims = studiotest::IncludePairAnims();
    ModelBytes bytes = anims.Build().bytes;
    // Puts the attachment on a bone the include model does not have. Only the include is damaged;
    // the main model's bytes stay as built.
    PatchI32(bytes, ReadI32At(bytes, hdr::kLocalAttachmentIndex) + attach::kLocalBone, 3);
    // Has to be registered under the name the main model includes, and before the main model is
    // bound, so that the lookup finds the broken bytes.
    RegisterBytes("pair_anims.mdl", bytes);
    qmtest::SpewCapture spew;
    CStudioHeader hdr(&engine.modelCache);
    hdr.Bind(Bytes(Register("pair_main.mdl", studiotest::IncludePairMain())));
    // A refused include does not take the main model down with it. The wrapper still becomes
    // ready, and the checks below show what its records answer.
    ASSERT_TRUE(hdr.IsValid());
    ASSERT_TRUE(hdr.IsVirtualModelReady());
    // The include's records resolve to nothing; its sequences fall back to
    // the model's own record 0.
    EXPECT_FALSE(hdr.GroupHeader(1).IsValid());
    EXPECT_STREQ(hdr.Sequence(1).Label(), "main_idle");
    EXPECT_FALSE(hdr.Attachment(0).IsValid());
    EXPECT_EQ(hdr.AttachmentBone(0), 0);
    // One warning covers all the lookups above, and it names the include, not the model that was
    // bound.
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
    EXPECT_NE(spew.Text(SpewType::Warning).find("pair_anims.mdl"), std::string::npos);
}

// ---- Per-bone animation records ----------------------------------------------

ModelBytes Record(int bone, int flags, int next, std::initializer_list<uint8_t> rest = {}) {
    // A record starts with a bone byte, a flags byte and the distance to the next record as 16
    // bits, low byte first. A distance of -4 is written as fc ff, which is how the backwards case
    // is made.
    ModelBytes b{static_cast<uint8_t>(bone), static_cast<uint8_t>(flags), static_cast<uint8_t>(next & 0xff),
                 static_cast<uint8_t>((next >> 8) & 0xff)};
    b.insert(b.end(), rest);
    return b;
}
// Places the parts end to end without padding, so distances inside the records can be worked out
// from the part sizes alone.
ModelBytes Join(std::initializer_list<ModelBytes> parts) {
    ModelBytes out;
    for (const ModelBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(StudioBoneAnimCheck, ChainsAndStreams) {
    using namespace studio::boneanim;
    // Animated rotation: x stream at +6 from the offsets, y and z none.
    // Stream: unit (valid 1, total 3, value), then the end unit (0, 0).
    const ModelBytes stream = {1, 3, 0x10, 0x00, 0, 0};
    // The offsets begin right after the 4-byte header, at byte 4, and count from there. An x
    // offset of 6 therefore reaches byte 10, where the stream starts.
    const ModelBytes animRot = Join({Record(1, kAnimRot, 0, {6, 0, 0, 0, 0, 0}), stream});
    const ModelBytes noEnd = Join({Record(1, kAnimRot, 0, {6, 0, 0, 0, 0, 0}), ModelBytes{1, 3, 0x10, 0x00}});
    // This unit claims 3 frames but holds no value to play for them.
    const ModelBytes emptyUnit = Join({Record(1, kAnimRot, 0, {6, 0, 0, 0, 0, 0}), ModelBytes{0, 3, 0, 0}});
    // The offset leads to byte 4 + 60 = 64, while the record is only 10 bytes long.
    const ModelBytes pastEnd = Record(1, kAnimRot, 0, {60, 0, 0, 0, 0, 0});
    // The bytes fe ff are -2 as a signed 16-bit number. A negative offset means the axis has no
    // stream, just as 0 does, so this record is valid.
    const ModelBytes negativeAxis = Record(1, kAnimRot, 0, {0xfe, 0xff, 0, 0, 0, 0});
    // The raw rotation takes 6 bytes and the raw position 6 more, 16 with the header. The short
    // variant below keeps both flags but stops after the rotation.
    const ModelBytes rawBoth = Record(2, kRawRot | kRawPos, 0, {0, 0x80, 0, 0x80, 0, 0x40, 0, 0, 0, 0, 0, 0});
    const ModelBytes rawShort = Record(2, kRawRot | kRawPos, 0, {0, 0x80, 0, 0x80, 0, 0x40});
    // Position stream after a rotation: its offsets sit at 10.
    const ModelBytes animPos =
        Join({Record(0, kRawRot | kAnimPos, 0, {0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}), stream});
    // In animPos the y offset is 6 and counts from byte 10, behind the header and the rotation. It
    // reaches byte 16, exactly where the joined stream begins.
    const struct {
        const char* name;
        ModelBytes data;
        // A count, not a highest index: 4 allows bones 0 to 3, so a record for bone 4 is refused.
        int32_t bones;
        bool ok;
    } cases[] = {
        {"two records", Join({Record(0, 0, 4), Record(3, kDelta, 0)}), 4, true},
        {"animated rotation", animRot, 4, true},
        {"raw rotation and position", rawBoth, 4, true},
        {"animated position after rotation", animPos, 4, true},
        {"no stream on a negative axis", negativeAxis, 4, true},
        {"end of list for an include", Join({Record(0, 0, 4), Record(kEndOfList, 0, 0)}), 4, true},
        {"bone outside the model", Record(4, 0, 0), 4, false},
        {"bones not rising", Join({Record(2, 0, 4), Record(2, 0, 0)}), 4, false},
        {"next record backwards", Join({Record(0, 0, -4), Record(1, 0, 0)}), 4, false},
        {"next record inside its own data",
         Join({Record(0, kRawRot, 4, {0, 0, 0, 0, 0, 0}), Record(1, 0, 0)}), 4, false},
        {"next record past the end", Record(0, 0, 8), 4, false},
        {"record data past the end", rawShort, 4, false},
        {"stream without an end unit", noEnd, 4, false},
        {"unit with frames but no values", emptyUnit, 4, false},
        {"stream past the end", pastEnd, 4, false},
        {"too short for a record", ModelBytes{0, 0}, 4, false},
    };
    // A next distance counts from the start of its own record, and 0 ends the list. A bare record
    // may use 4, but one with a raw rotation is 4 + 6 = 10 bytes long, so a distance of 4 would
    // land inside its own data.
    for (const auto& c : cases)
        EXPECT_EQ(Studio_CheckBoneAnims(c.data.data(), static_cast<int32_t>(c.data.size()), c.bones, true),
                  c.ok)
            << c.name;
}

}  // namespace
