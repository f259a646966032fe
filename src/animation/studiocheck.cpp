// The checks a model's bytes pass before any view reads them. Model bytes
// come from files: every count, offset and index is hostile until checked
// here, once per header and model-cache serial.
#include <cstring>

#include "animation/studio.h"
#include "animation/studio_procbones.h"
#include "animation/studio_ikrules.h"
#include "plinth/dbg.h"

namespace {

// Counts past this are no model this client draws; keeps every product of
// a count and a record size far inside 64-bit arithmetic.
constexpr int64_t kMaxCount = 1 << 20;
// Transition tables are nodes squared bytes.
constexpr int32_t kMaxNodes = 1024;
// Blend grids beyond this many columns or rows are refused.
constexpr int32_t kMaxGroupSize = 256;
// A model includes at most this many others.
constexpr int32_t kMaxIncludes = 16;

// Pairs the model bytes with the length they are held to. I32, I16, F32 and At test nothing
// themselves: a caller must first prove the range with Inside or Records, usually once for a whole
// record, and may then read that record's fields freely.
class Checker {
public:
    Checker(const uint8_t* bytes, int32_t length) : m_bytes(bytes), m_length(length) {}

    int32_t I32(int64_t at) const { return studio::ReadI32(m_bytes + at); }
    int16_t I16(int64_t at) const { return studio::ReadI16(m_bytes + at); }
    float F32(int64_t at) const { return studio::ReadF32(m_bytes + at); }

    // [at, at + bytes) inside the model.
    bool Inside(int64_t at, int64_t bytes) const { return at >= 0 && bytes >= 0 && at + bytes <= m_length; }
    // `count` records of `size` bytes at `at`; no records need no room.
    bool Records(int64_t at, int64_t count, int64_t size) const {
        // The count is limited before it is multiplied, so a negative or huge one never reaches
        // the product. A count of 0 passes with any offset, even one outside the model, so such an
        // offset must not be followed.
        if (count < 0 || count > kMaxCount) return false;
        return count == 0 || Inside(at, count * size);
    }
    // A field at `record + field` holding the offset (from `record`) of text
    // that ends inside the model.
    bool Name(int64_t record, int32_t field) const { return Text(record + I32(record + field)); }
    bool Text(int64_t at) const {
        // The range test comes first because a start past the end would turn into a huge unsigned
        // search length. An empty text passes as long as its terminator lies before the end.
        if (at < 0 || at >= m_length) return false;
        return std::memchr(m_bytes + at, 0, static_cast<size_t>(m_length - at)) != nullptr;
    }
    const uint8_t* At(int64_t at) const { return m_bytes + at; }
    int32_t Length() const { return m_length; }

private:
    const uint8_t* m_bytes;
    int32_t m_length;
};

StudioCheckResult Fail(const char* check) { return StudioCheckResult{false, check}; }

// Depth of the auto-layer tree under sequence `s`; -1 for a cycle or a tree
// deeper than the mixer follows.
int32_t LayerDepth(const Checker& c, int64_t seqs, int32_t s, int32_t level, int32_t* state, int32_t* depth) {
    // `state` is 0 for a sequence not yet visited, 1 while it is on the path being walked and 2
    // once its depth is stored. The stored depth lets a sequence layered by many others be walked
    // only once. Meeting a 1 means the path has come back to itself.
    if (state[s] == 2) return depth[s];
    if (state[s] == 1) return -1;            // on the current path: a sequence layers itself
    if (level >= studio::kMaxLayerDepth) return -1;  // deeper than the mixer follows
    state[s] = 1;
    const int64_t at = seqs + static_cast<int64_t>(s) * studio::kSequenceBytes;
    // The layer records and their target indexes are read without tests, so they must have been
    // checked for all sequences before the first call.
    const int32_t layers = c.I32(at + studio::seq::kNumAutoLayers);
    const int64_t base = at + c.I32(at + studio::seq::kAutoLayerIndex);
    int32_t deepest = 0;
    for (int32_t k = 0; k < layers; ++k) {
        const int32_t target =
            c.I16(base + static_cast<int64_t>(k) * studio::kAutoLayerBytes + studio::autolayer::kSequence);
        // `d` counts the levels below the target, so this sequence is one deeper. If A layers B
        // and B layers C, then C has depth 0, B 1 and A 2. A stored depth is returned whatever the
        // level, so the limit has to be tested on the sum as well as on the way down.
        const int32_t d = LayerDepth(c, seqs, target, level + 1, state, depth);
        // The mixer follows kMaxLayerDepth levels: the sequence and its layers.
        if (d < 0 || d + 1 >= studio::kMaxLayerDepth) return -1;
        if (d + 1 > deepest) deepest = d + 1;
    }
    // Reached only on success. After a failure the states on the path stay at 1, so the arrays
    // must not be used for another walk.
    state[s] = 2;
    depth[s] = deepest;
    return deepest;
}

// Walks one run-length stream: it ends in a unit of total 0 inside the data,
// and every unit with frames has at least one value.
bool CheckStream(const uint8_t* data, int32_t bytes, int64_t at) {
    while (true) {
        // A unit starts with two bytes, its value count and its frame total, and both must lie
        // inside before they are read.
        if (at < 0 || at + 2 > bytes) return false;
        const int32_t valid = data[at];
        const int32_t total = data[at + 1];
        if (total == 0) return true;
        if (valid == 0) return false;
        // Steps over the two count bytes and the 16-bit values: a unit with 3 values is 2 + 6 = 8
        // bytes long. The values need no test of their own, because the next unit must start
        // behind them and still lie inside the data.
        at += 2 + 2 * static_cast<int64_t>(valid);
    }
}

}  // namespace

// Checks one rule record and what its offsets lead to. The offsets count from the rule itself, so
// the same test works for rules in the model and for rules in a separately loaded block, with
// `base` and `length` describing whichever holds them.
bool Studio_CheckIKRule(const uint8_t* base, int32_t length, int64_t ruleAt, int32_t numChains,
                        int32_t numBones, int32_t numFrames) {
    const Checker c(base, length);
    if (!c.Inside(ruleAt, studio::kIKRuleBytes)) return false;
    const int32_t chain = c.I32(ruleAt + studio::ikrule::kChain);
    // The chain index has two limits: the chains this model has, and the fixed maximum.
    if (chain < 0 || chain >= numChains || chain >= studio::ikrule::kMaxChains) return false;
    const int32_t slot = c.I32(ruleAt + studio::ikrule::kSlot);
    if (slot < 0 || slot >= studio::ikrule::kMaxTargets) return false;
    const int32_t b = c.I32(ruleAt + studio::ikrule::kBone);
    // -1 is accepted as the value for no bone; any other value must name an existing one.
    if (b != -1 && (b < 0 || b >= numBones)) return false;
    const int32_t first = c.I32(ruleAt + studio::ikrule::kFirstFrame);
    const int32_t error = c.I32(ruleAt + studio::ikrule::kError);
    const int32_t compressed = c.I32(ruleAt + studio::ikrule::kCompressedError);
    // The first frame matters only when there are error samples, so a rule without them is not
    // refused for it. It must be below the frame count, which leaves at least one sample: with 30
    // frames and a first frame of 10, the uncompressed table needs 30 - 10 = 20 records.
    if (error != 0 || compressed != 0) {
        if (first < 0 || first >= numFrames) return false;
    }
    // Samples for every frame from the first frame to the animation's last.
    if (error != 0 &&
        !c.Records(ruleAt + error, static_cast<int64_t>(numFrames) - first, studio::ikrule::kErrorBytes))
        return false;
    // The compressed form is looked at only when there is no uncompressed table, so its offset is
    // left untested when both are given.
    if (error == 0 && compressed != 0) {
        const int64_t record = ruleAt + compressed;
        if (!c.Inside(record, studio::ikrule::kCompressedErrorBytes)) return false;
        for (int axis = 0; axis < 6; ++axis) {
            // Six stream offsets, each counted from the start of the compressed record and not
            // from the offset's own place. Zero or a negative value means there is no stream to
            // walk.
            const int16_t off = c.I16(record + studio::ikrule::kCompressedOffsets + 2 * axis);
            if (off > 0 && !CheckStream(base, length, record + off)) return false;
        }
    }
    if (c.I32(ruleAt + studio::ikrule::kType) == studio::ikrule::kAttachmentRule &&
        !c.Name(ruleAt, studio::ikrule::kAttachment))
        return false;
    return true;
}

// Walks a list of variable-sized bone records linked by forward offsets. Bone numbers must rise
// strictly, so a list holds at most one record per bone and the walk must end. With `includedList`
// an end marker may close the list; otherwise only a next offset of 0 does.
bool Studio_CheckBoneAnims(const uint8_t* data, int32_t bytes, int32_t boneCount, bool includedList) {
    if (!data || bytes < studio::boneanim::kRecordBytes) return false;
    int64_t at = 0;
    int32_t previousBone = -1;
    while (true) {
        if (at + studio::boneanim::kRecordBytes > bytes) return false;
        const int32_t boneIndex = data[at + studio::boneanim::kBone];
        // Tested before the bone range, so that the marker is not judged as a bone number.
        if (boneIndex == studio::boneanim::kEndOfList && includedList) return true;
        if (boneIndex >= boneCount || boneIndex <= previousBone) return false;
        previousBone = boneIndex;
        const int32_t flags = data[at + studio::boneanim::kFlags];
        const bool rotation = (flags & (studio::boneanim::kRawRot | studio::boneanim::kAnimRot)) != 0;
        const bool position = (flags & (studio::boneanim::kRawPos | studio::boneanim::kAnimPos)) != 0;
        // Rotation data comes first and takes 6 bytes, so position data starts 6 bytes later when
        // both are present. A record with both therefore needs kData + 12 bytes, and one with
        // position alone needs kData + 6.
        const int32_t posOffset = rotation ? studio::boneanim::kData + 6 : studio::boneanim::kData;
        int32_t need = studio::boneanim::kRecordBytes;
        if (rotation) need = studio::boneanim::kData + 6;
        if (position) need = posOffset + 6;
        if (at + need > bytes) return false;
        // Three stream offsets, each from the start of the three; 0 or
        // negative means no stream for that axis.
        auto streams = [&](int64_t offsets) {
            for (int axis = 0; axis < 3; ++axis) {
                const int16_t v = studio::ReadI16(data + offsets + 2 * axis);
                // The offset counts from the first of the three offsets: with those at 100, a
                // value of 8 means a stream starting at 108. The stream may run up to the end of
                // the data, not just to the next record.
                if (v > 0 && !CheckStream(data, bytes, offsets + v)) return false;
            }
            return true;
        };
        // The raw flag wins over the animated one. With raw set, the six bytes are values and not
        // stream offsets, so they must not be followed.
        if (!(flags & studio::boneanim::kRawRot) && (flags & studio::boneanim::kAnimRot) &&
            !streams(at + studio::boneanim::kData))
            return false;
        if (!(flags & studio::boneanim::kRawPos) && (flags & studio::boneanim::kAnimPos) &&
            !streams(at + posOffset))
            return false;
        // The offset is signed and counts from this record. 0 ends the list, and a negative value
        // fails the comparison with `need` below, so the walk cannot go back.
        const int16_t next = studio::ReadI16(data + at + studio::boneanim::kNext);
        if (next == 0) return true;
        // Records move forward and never overlap their own fixed part.
        if (next < need) return false;
        at += next;
    }
}

// Works through the model section by section and returns at the first failure, naming the check.
// In general a section's records are proved to lie inside the model before their fields are read,
// and counts are settled before the indexes that refer to them. Keep that order when adding a
// check, since the readers themselves test nothing.
StudioCheckResult Studio_CheckModel(const uint8_t* bytes, int32_t available) {
    if (!bytes || available < studio::kHeaderBytes) return Fail("header size");
    const int32_t length = studio::ReadI32(bytes + studio::hdr::kLength);
    // The lower limit makes every fixed header field readable from here on. The upper one ties the
    // stated length to what is really there; after that all ranges are measured against the stated
    // length, so with 5000 bytes available and 4096 stated, nothing past 4096 is accepted.
    if (length < studio::kHeaderBytes || length > available) return Fail("model length");
    const Checker c(bytes, length);
    // The name sits in a fixed array inside the header, so its terminator must be found within
    // that array.
    if (!std::memchr(bytes + studio::hdr::kName, 0, studio::kHeaderNameBytes)) return Fail("model name");

    // Bones.
    const int32_t numBones = c.I32(studio::hdr::kNumBones);
    if (numBones < 0) return Fail("bone count");
    if (numBones > studio::kMaxBones) return Fail("more than 128 bones");
    const int64_t bones = c.I32(studio::hdr::kBoneIndex);
    if (!c.Records(bones, numBones, studio::kBoneBytes)) return Fail("bone records");
    for (int32_t i = 0; i < numBones; ++i) {
        const int64_t at = bones + static_cast<int64_t>(i) * studio::kBoneBytes;
        if (!c.Name(at, studio::bone::kName) || !c.Name(at, studio::bone::kSurfaceProp))
            return Fail("bone name");
        const int32_t parent = c.I32(at + studio::bone::kParent);
        // A parent must come before its child, which rules out cycles and lets a single pass in
        // index order meet each parent first. -1 marks a bone without a parent.
        if (parent != -1 && (parent < 0 || parent >= i)) return Fail("bone parent");
        // Only the first byte is tested here, because the size of the data depends on the
        // procedural type. The full size is tested further down, once the attachment count is
        // known.
        const int32_t proc = c.I32(at + studio::bone::kProcIndex);
        if (proc != 0 && !c.Inside(at + proc, 1)) return Fail("bone procedural data");
    }
    const int64_t byName = c.I32(studio::hdr::kBoneTableByName);
    // The table holds one byte per bone, each a bone index. A byte is wide enough because the bone
    // count has already been limited.
    if (!c.Records(byName, numBones, 1)) return Fail("bone name table");
    for (int32_t i = 0; i < numBones; ++i)
        if (*c.At(byName + i) >= numBones) return Fail("bone name table");

    // Bone controllers.
    const int32_t numCtrls = c.I32(studio::hdr::kNumBoneControllers);
    const int64_t ctrls = c.I32(studio::hdr::kBoneControllerIndex);
    if (!c.Records(ctrls, numCtrls, studio::kBoneControllerBytes)) return Fail("bone controller records");
    for (int32_t i = 0; i < numCtrls; ++i) {
        const int64_t at = ctrls + static_cast<int64_t>(i) * studio::kBoneControllerBytes;
        const int32_t b = c.I32(at + studio::bonectrl::kBone);
        const int32_t slot = c.I32(at + studio::bonectrl::kInputField);
        if (b < 0 || b >= numBones || slot < 0 || slot > 3) return Fail("bone controller");
    }

    // Hitbox sets.
    const int32_t numSets = c.I32(studio::hdr::kNumHitboxSets);
    const int64_t sets = c.I32(studio::hdr::kHitboxSetIndex);
    if (!c.Records(sets, numSets, studio::kHitboxSetBytes)) return Fail("hitbox set records");
    for (int32_t i = 0; i < numSets; ++i) {
        const int64_t at = sets + static_cast<int64_t>(i) * studio::kHitboxSetBytes;
        if (!c.Name(at, studio::hitboxset::kName)) return Fail("hitbox set name");
        const int32_t n = c.I32(at + studio::hitboxset::kNumHitboxes);
        // The offset counts from the set's own record and not from the start of the model.
        const int64_t boxes = at + c.I32(at + studio::hitboxset::kHitboxIndex);
        if (!c.Records(boxes, n, studio::kHitboxBytes)) return Fail("hitbox records");
        for (int32_t k = 0; k < n; ++k) {
            const int32_t b =
                c.I32(boxes + static_cast<int64_t>(k) * studio::kHitboxBytes + studio::hitbox::kBone);
            if (b < 0 || b >= numBones) return Fail("hitbox bone");
        }
    }

    // Pose parameters.
    const int32_t numPoses = c.I32(studio::hdr::kNumLocalPoseParams);
    const int64_t poses = c.I32(studio::hdr::kLocalPoseParamIndex);
    if (!c.Records(poses, numPoses, studio::kPoseParamBytes)) return Fail("pose parameter records");
    for (int32_t i = 0; i < numPoses; ++i)
        if (!c.Name(poses + static_cast<int64_t>(i) * studio::kPoseParamBytes, studio::pose::kName))
            return Fail("pose parameter name");

    // IK chains are checked below; rules of the animations name them.
    const int32_t numChains = c.I32(studio::hdr::kNumIKChains);
    // The animations' rules are tested against this count before the chain records are reached, so
    // it has to be settled here.
    if (numChains < 0 || numChains > studio::ikrule::kMaxChains) return Fail("ik chain count");

    // Animations and their saved first frames.
    const int32_t numAnims = c.I32(studio::hdr::kNumLocalAnim);
    if (numAnims < 1) return Fail("animation count");
    const int64_t anims = c.I32(studio::hdr::kLocalAnimIndex);
    if (!c.Records(anims, numAnims, studio::kAnimDescBytes)) return Fail("animation records");
    const int64_t firstFrames = c.I32(studio::hdr::kFirstFrameTable);
    if (firstFrames != 0 && !c.Records(firstFrames, numAnims, 4)) return Fail("first frame table");
    for (int32_t i = 0; i < numAnims; ++i) {
        const int64_t at = anims + static_cast<int64_t>(i) * studio::kAnimDescBytes;
        // The field leads from the animation record back to the start of the model, so a record at
        // 1000 must hold exactly -1000. Any other value would make a reader that follows it take
        // the wrong place for the header.
        if (c.I32(at + studio::anim::kBaseHeader) != -at) return Fail("animation header offset");
        if (!c.Name(at, studio::anim::kName)) return Fail("animation name");
        // At least one frame is required, which also gives the rule check a range in which a first
        // frame can fall.
        if (c.I32(at + studio::anim::kNumFrames) < 1) return Fail("animation frames");
        if (!c.Records(at + c.I32(at + studio::anim::kMovementIndex), c.I32(at + studio::anim::kNumMovements),
                       studio::kMovementBytes))
            return Fail("animation movements");
        // The count is held in range even when the rules are not in the model, since it is then
        // not covered by a record test here.
        const int32_t rules = c.I32(at + studio::anim::kNumIKRules);
        if (rules < 0 || rules > kMaxCount) return Fail("animation ik rules");
        const int32_t block = c.I32(at + studio::anim::kAnimBlock);
        if (block < 0) return Fail("animation block");
        if (c.I32(at + studio::anim::kIKRuleIndex) != 0 &&
            !c.Records(at + c.I32(at + studio::anim::kIKRuleIndex), rules, studio::kIKRuleBytes))
            return Fail("animation ik rules");
        // The second offset counts only when the first is 0 and the animation's data is in the
        // model itself, that is, when its block number is 0.
        if (block == 0 && c.I32(at + studio::anim::kIKRuleIndex) == 0 &&
            c.I32(at + studio::anim::kAnimBlockIKRuleIndex) != 0 &&
            !c.Records(at + c.I32(at + studio::anim::kAnimBlockIKRuleIndex), rules, studio::kIKRuleBytes))
            return Fail("animation ik rules");
        // Rules in the model are checked here; rules in a block when the
        // block is read (CStudioHeader::AnimIKRule).
        int64_t ruleBase = 0;
        if (c.I32(at + studio::anim::kIKRuleIndex) != 0)
            ruleBase = at + c.I32(at + studio::anim::kIKRuleIndex);
        else if (block == 0 && c.I32(at + studio::anim::kAnimBlockIKRuleIndex) != 0)
            ruleBase = at + c.I32(at + studio::anim::kAnimBlockIKRuleIndex);
        if (ruleBase != 0)
            for (int32_t k = 0; k < rules; ++k)
                if (!Studio_CheckIKRule(bytes, length,
                                        ruleBase + static_cast<int64_t>(k) * studio::kIKRuleBytes, numChains,
                                        numBones, c.I32(at + studio::anim::kNumFrames)))
                    return Fail("ik rule");
        const int32_t dataOffset = c.I32(at + studio::anim::kAnimIndex);
        // With a nonzero block number the data is not in the model, so there is nothing to walk
        // here.
        if (block == 0 && dataOffset != 0) {
            const int64_t data = at + dataOffset;
            // The walk gets everything from the data to the end of the model, since the list does
            // not state its own size. The first test has already proved that this remainder is
            // positive and fits the narrower type.
            if (!c.Inside(data, studio::boneanim::kRecordBytes) ||
                !Studio_CheckBoneAnims(c.At(data), static_cast<int32_t>(length - data), numBones, true))
                return Fail("animation data");
        }
        if (firstFrames != 0) {
            // Unlike most offsets here, this one counts from the start of the model. 0 means the
            // animation has no saved first frame.
            const int32_t off = c.I32(firstFrames + 4 * static_cast<int64_t>(i));
            if (off != 0) {
                // The saved frame is packed without a size of its own, so the size is added up
                // from the bone flags: 6 bytes for a saved position and 6 for a saved rotation,
                // the latter left out for delta animations. Two bones with both flags need 24
                // bytes, or 12 when the animation is a delta.
                const bool delta = (c.I32(at + studio::anim::kFlags) & studio::anim::kDelta) != 0;
                int64_t need = 0;
                for (int32_t b = 0; b < numBones; ++b) {
                    const int32_t flags =
                        c.I32(bones + static_cast<int64_t>(b) * studio::kBoneBytes + studio::bone::kFlags);
                    if (flags & studio::bone::kHasSavedPos) need += 6;
                    if (!delta && (flags & studio::bone::kHasSavedRot)) need += 6;
                }
                if (!c.Inside(off, need)) return Fail("first frame data");
            }
        }
    }

    // Attachments.
    const int32_t numAtts = c.I32(studio::hdr::kNumLocalAttachments);
    const int64_t atts = c.I32(studio::hdr::kLocalAttachmentIndex);
    if (!c.Records(atts, numAtts, studio::kAttachmentBytes)) return Fail("attachment records");
    for (int32_t i = 0; i < numAtts; ++i) {
        const int64_t at = atts + static_cast<int64_t>(i) * studio::kAttachmentBytes;
        if (!c.Name(at, studio::attach::kName)) return Fail("attachment name");
        const int32_t b = c.I32(at + studio::attach::kLocalBone);
        // An attachment must have a bone; there is no -1 case as there is for a bone's parent.
        if (b < 0 || b >= numBones) return Fail("attachment bone");
    }

    // Procedural bones: only bones flagged always procedural read their data.
    for (int32_t i = 0; i < numBones; ++i) {
        const int64_t at = bones + static_cast<int64_t>(i) * studio::kBoneBytes;
        const int32_t off = c.I32(at + studio::bone::kProcIndex);
        const int32_t type = c.I32(at + studio::bone::kProcType);
        if (off == 0 || !(c.I32(at + studio::bone::kFlags) & studio::bone::kFlagAlwaysProcedural)) continue;
        const int64_t data = at + off;
        // Reads a field of the procedural data, so it may be called only after the fixed part of
        // that data has been proved to lie inside the model.
        auto isBone = [&](int64_t field) {
            const int32_t b = c.I32(data + field);
            return b >= 0 && b < numBones;
        };
        if (type == studio::proc::kAxisInterp) {
            if (!c.Inside(data, studio::proc::axis::kBytes)) return Fail("procedural bone data");
            const int32_t axis = c.I32(data + studio::proc::axis::kAxis);
            if (!isBone(studio::proc::axis::kControl) || axis < 0 || axis > 2)
                return Fail("procedural bone control");
        } else if (type == studio::proc::kQuatInterp) {
            if (!c.Inside(data, studio::proc::quat::kBytes)) return Fail("procedural bone data");
            if (!isBone(studio::proc::quat::kControl)) return Fail("procedural bone control");
            const int32_t n = c.I32(data + studio::proc::quat::kNumTriggers);
            // A negative trigger count is refused by Records. The trigger offset counts from the
            // procedural data and not from the bone record.
            if (n > studio::proc::quat::kMaxTriggers ||
                !c.Records(data + c.I32(data + studio::proc::quat::kTriggerIndex), n,
                           studio::proc::quat::kTriggerBytes))
                return Fail("procedural bone triggers");
        } else if (type == studio::proc::kAimAtBone || type == studio::proc::kAimAtAttachment) {
            if (!c.Inside(data, studio::proc::aim::kBytes)) return Fail("procedural bone data");
            const int32_t target = c.I32(data + studio::proc::aim::kAim);
            // The same field holds a bone index or an attachment index depending on the type, so
            // the type decides which count it is held to.
            const bool targetOk = type == studio::proc::kAimAtBone ? isBone(studio::proc::aim::kAim)
                                                                   : target >= 0 && target < numAtts;
            if (!isBone(studio::proc::aim::kParent) || !targetOk) return Fail("procedural bone aim");
        }
    }

    // Nodes.
    const int32_t numNodes = c.I32(studio::hdr::kNumLocalNodes);
    if (numNodes < 0 || numNodes > kMaxNodes) return Fail("node count");
    if (numNodes > 0) {
        const int64_t table = c.I32(studio::hdr::kLocalNodeIndex);
        // The table has a row and a column for each node, one byte per entry: 3 nodes take 9
        // bytes.
        if (!c.Records(table, static_cast<int64_t>(numNodes) * numNodes, 1)) return Fail("node transitions");
        // Each entry names the next node on the way, or 0 for no way.
        for (int64_t k = 0; k < static_cast<int64_t>(numNodes) * numNodes; ++k)
            if (*c.At(table + k) > numNodes) return Fail("node transition entry");
        const int64_t names = c.I32(studio::hdr::kLocalNodeNameIndex);
        if (!c.Records(names, numNodes, 4)) return Fail("node name table");
        // The table holds offsets from the start of the model, so they go to Text directly; Name
        // would add the position of a record.
        for (int32_t i = 0; i < numNodes; ++i)
            if (!c.Text(c.I32(names + 4 * static_cast<int64_t>(i)))) return Fail("node name");
    }

    // IK chains and the model's IK locks.
    const int64_t chains = c.I32(studio::hdr::kIKChainIndex);
    if (!c.Records(chains, numChains, studio::kIKChainBytes)) return Fail("ik chain records");
    for (int32_t i = 0; i < numChains; ++i) {
        const int64_t at = chains + static_cast<int64_t>(i) * studio::kIKChainBytes;
        const int64_t links = at + c.I32(at + studio::ikchain::kLinkIndex);
        // Each chain has a fixed number of links, so there is no count to read, only the place to
        // prove.
        if (!c.Records(links, studio::ikchain::kLinks, studio::kIKLinkBytes)) return Fail("ik chain links");
        for (int k = 0; k < studio::ikchain::kLinks; ++k) {
            const int32_t b = c.I32(links + k * studio::kIKLinkBytes + studio::iklink::kBone);
            if (b < 0 || b >= numBones) return Fail("ik chain bone");
        }
    }
    // Shared by the model's own locks and those of the sequences. The caller passes the finished
    // position, because the first counts from the header and the others from their sequence
    // record.
    auto checkLocks = [&](int64_t at, int32_t count) {
        if (!c.Records(at, count, studio::kIKLockBytes)) return false;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t chain =
                c.I32(at + static_cast<int64_t>(k) * studio::kIKLockBytes + studio::iklock::kChain);
            if (chain < 0 || chain >= numChains) return false;
        }
        return true;
    };
    if (!checkLocks(c.I32(studio::hdr::kLocalIKAutoplayLockIndex),
                    c.I32(studio::hdr::kNumLocalIKAutoplayLocks)))
        return Fail("model ik locks");

    // Sequences.
    // Out-of-range sequence and animation indexes read record 0, so there
    // must be one.
    const int32_t numSeqs = c.I32(studio::hdr::kNumLocalSeq);
    if (numSeqs < 1) return Fail("sequence count");
    const int64_t seqs = c.I32(studio::hdr::kLocalSeqIndex);
    if (!c.Records(seqs, numSeqs, studio::kSequenceBytes)) return Fail("sequence records");
    for (int32_t i = 0; i < numSeqs; ++i) {
        const int64_t at = seqs + static_cast<int64_t>(i) * studio::kSequenceBytes;
        if (!c.Name(at, studio::seq::kLabel) || !c.Name(at, studio::seq::kActivityName))
            return Fail("sequence name");
        const int32_t g0 = c.I32(at + studio::seq::kGroupSize);
        const int32_t g1 = c.I32(at + studio::seq::kGroupSize + 4);
        // Both sides must be at least 1, so the grid has an entry to play, and the upper limits
        // keep the product small.
        if (g0 < 1 || g1 < 1 || g0 > kMaxGroupSize || g1 > kMaxGroupSize)
            return Fail("sequence blend grid size");
        const int64_t grid = at + c.I32(at + studio::seq::kAnimIndexIndex);
        // Two bytes per animation index: a grid of 3 by 2 has 6 entries and takes 12 bytes.
        if (!c.Records(grid, static_cast<int64_t>(g0) * g1, 2)) return Fail("sequence blend grid");
        for (int64_t k = 0; k < static_cast<int64_t>(g0) * g1; ++k) {
            const int32_t a = c.I16(grid + 2 * k);
            if (a < 0 || a >= numAnims) return Fail("sequence blend grid entry");
        }
        for (int axis = 0; axis < 2; ++axis) {
            const int32_t p = c.I32(at + studio::seq::kParamIndex + 4 * axis);
            // -1 means the axis is not driven by a pose parameter.
            if (p != -1 && (p < 0 || p >= numPoses)) return Fail("sequence pose parameter");
        }
        if (!c.Records(at + c.I32(at + studio::seq::kWeightListIndex), numBones, 4))
            return Fail("sequence weight list");
        // The keys of both axes lie in one run, so their number is the sum of the sides and not
        // the product: 3 by 2 needs 5 values, 20 bytes. An offset of 0 means there are none.
        if (c.I32(at + studio::seq::kPoseKeyIndex) != 0 &&
            !c.Records(at + c.I32(at + studio::seq::kPoseKeyIndex), static_cast<int64_t>(g0) + g1, 4))
            return Fail("sequence pose keys");
        // Nodes are numbered from 1, so the node count itself is a valid value, and 0 stands for a
        // sequence outside the transition graph.
        for (int32_t node : {c.I32(at + studio::seq::kEntryNode), c.I32(at + studio::seq::kExitNode)})
            if (node < 0 || node > numNodes) return Fail("sequence node");
        const int32_t numEvents = c.I32(at + studio::seq::kNumEvents);
        const int64_t events = at + c.I32(at + studio::seq::kEventIndex);
        if (!c.Records(events, numEvents, studio::kEventBytes)) return Fail("sequence events");
        for (int32_t k = 0; k < numEvents; ++k) {
            const int64_t ev = events + static_cast<int64_t>(k) * studio::kEventBytes;
            // The options text is a fixed array inside the event and must end within it, while the
            // name is reached through an offset. The name is tested for old-style events too.
            if (!std::memchr(c.At(ev + studio::event::kOptions), 0, studio::event::kOptionsBytes) ||
                !c.Name(ev, studio::event::kName))
                return Fail("sequence event text");
        }
        const int32_t numLayers = c.I32(at + studio::seq::kNumAutoLayers);
        const int64_t layers = at + c.I32(at + studio::seq::kAutoLayerIndex);
        if (!c.Records(layers, numLayers, studio::kAutoLayerBytes)) return Fail("auto layer records");
        for (int32_t k = 0; k < numLayers; ++k) {
            const int64_t la = layers + static_cast<int64_t>(k) * studio::kAutoLayerBytes;
            const int32_t s = c.I16(la + studio::autolayer::kSequence);
            // The nesting walk below uses these targets as indexes into the sequences and its own
            // arrays, so they must all be proved first.
            if (s < 0 || s >= numSeqs) return Fail("auto layer sequence");
            // The pose index is tested only when the layer is flagged as driven by a pose;
            // otherwise its value is ignored.
            if ((c.I32(la + studio::autolayer::kFlags) & studio::autolayer::kPoseDriven) != 0) {
                const int32_t p = c.I16(la + studio::autolayer::kPose);
                if (p < 0 || p >= numPoses) return Fail("auto layer pose parameter");
            }
        }
        if (c.I32(at + studio::seq::kNumIKRules) < 0) return Fail("sequence ik rules");
        if (!checkLocks(at + c.I32(at + studio::seq::kIKLockIndex), c.I32(at + studio::seq::kNumIKLocks)))
            return Fail("sequence ik locks");
    }
    // Layers may name sequences that layer again; the mixer follows them
    // recursively, so a cycle or a deep chain is refused here.
    if (numSeqs > 0) {
        CUtlVector<int32_t> state, depth;
        // One entry per sequence, started at 0 for not visited. Both arrays are shared by all the
        // walks below, so a sequence finished under one start is not walked again from another.
        for (int32_t i = 0; i < numSeqs; ++i) state.Append(0), depth.Append(0);
        for (int32_t i = 0; i < numSeqs; ++i)
            if (LayerDepth(c, seqs, i, 0, state.Base(), depth.Base()) < 0) return Fail("auto layer nesting");
    }

    // Flex controllers and rules.
    const int32_t numFlexDescs = c.I32(studio::hdr::kNumFlexDesc);
    // Flex rules name their target by index, so this count is settled before them.
    if (numFlexDescs < 0 || numFlexDescs > kMaxCount) return Fail("flex count");
    const int32_t numFlexCtrls = c.I32(studio::hdr::kNumFlexControllers);
    const int64_t flexCtrls = c.I32(studio::hdr::kFlexControllerIndex);
    if (!c.Records(flexCtrls, numFlexCtrls, studio::kFlexControllerBytes))
        return Fail("flex controller records");
    for (int32_t i = 0; i < numFlexCtrls; ++i)
        if (!c.Name(flexCtrls + static_cast<int64_t>(i) * studio::kFlexControllerBytes,
                    studio::flexctrl::kName))
            return Fail("flex controller name");
    const int32_t numRules = c.I32(studio::hdr::kNumFlexRules);
    const int64_t rules = c.I32(studio::hdr::kFlexRuleIndex);
    if (!c.Records(rules, numRules, studio::kFlexRuleBytes)) return Fail("flex rule records");
    for (int32_t i = 0; i < numRules; ++i) {
        const int64_t at = rules + static_cast<int64_t>(i) * studio::kFlexRuleBytes;
        const int32_t flex = c.I32(at + studio::flexrule::kFlex);
        if (flex < 0 || flex >= numFlexDescs) return Fail("flex rule target");
        // The operations' offset counts from the rule's record, and Records refuses a negative
        // count.
        if (!c.Records(at + c.I32(at + studio::flexrule::kOpIndex), c.I32(at + studio::flexrule::kNumOps),
                       studio::kFlexOpBytes))
            return Fail("flex rule operations");
    }

    // Includes and the surface property.
    const int32_t numIncludes = c.I32(studio::hdr::kNumIncludeModels);
    if (numIncludes < 0 || numIncludes > kMaxIncludes) return Fail("include count");
    const int64_t includes = c.I32(studio::hdr::kIncludeModelIndex);
    if (!c.Records(includes, numIncludes, studio::kIncludeBytes)) return Fail("include records");
    for (int32_t i = 0; i < numIncludes; ++i) {
        const int64_t at = includes + static_cast<int64_t>(i) * studio::kIncludeBytes;
        if (!c.Name(at, studio::include::kLabel) || !c.Name(at, studio::include::kName))
            return Fail("include name");
    }
    // The record position is 0 because this offset is a header field and counts from the start of
    // the model.
    if (!c.Name(0, studio::hdr::kSurfacePropIndex)) return Fail("surface property name");
    return StudioCheckResult{};
}

// ============================================================================
// Verdicts per header and serial
// ============================================================================

namespace {

// Keyed by the header's address alone, so an entry means something only while the same bytes stay
// there.
struct Verdict {
    const uint8_t* header;
    bool ok;
};

// Verdicts hold for one serial: a moved serial may mean moved or reloaded
// bytes, so the table empties and fills again as models are bound.
CUtlVector<Verdict>& Verdicts() {
    static CUtlVector<Verdict> verdicts;
    return verdicts;
}
uint32_t g_verdictSerial = 0;

}  // namespace

// Runs the full check at most once per header while the serial stays the same and answers from the
// table afterwards. Refusals are stored as well, so a bad model is neither walked nor reported
// again until the table is emptied.
bool Studio_IsModelUsable(const uint8_t* header, uint32_t serial) {
    if (!header) return false;
    CUtlVector<Verdict>& verdicts = Verdicts();
    // The table is emptied before the search, because another model may now lie at an address that
    // already has a verdict.
    if (serial != g_verdictSerial) {
        verdicts.RemoveAll();
        g_verdictSerial = serial;
    }
    for (int32_t i = 0; i < verdicts.Count(); ++i)
        if (verdicts[i].header == header) return verdicts[i].ok;
    // The engine's cache has refused files shorter than their stated length,
    // so the stated length is what there is to read.
    const int32_t stated = studio::ReadI32(header + studio::hdr::kLength);
    const StudioCheckResult result = Studio_CheckModel(header, stated);
    verdicts.Append(Verdict{header, result.ok});
    if (!result.ok) {
        // The name may itself be what failed, so its terminator is searched for only within the
        // fixed array. Without one, the whole array is printed, and the precision in the format
        // keeps the output from running past it.
        const void* end = std::memchr(header + studio::hdr::kName, 0, studio::kHeaderNameBytes);
        const int nameLength =
            end ? static_cast<int>(static_cast<const uint8_t*>(end) - (header + studio::hdr::kName))
                : studio::kHeaderNameBytes;
        Warning("Model %.*s refused: %s\n", nameLength,
                reinterpret_cast<const char*>(header + studio::hdr::kName), result.check);
    }
    return result.ok;
}

// Drops all verdicts, so the next query for any header checks its bytes again even if the serial
// has not moved.
void Studio_ForgetModelChecks() {
    Verdicts().RemoveAll();
    g_verdictSerial = 0;
}
