// The checks a model's bytes pass before any view reads them. Model bytes
// come from files: every count, offset and index is hostile until checked
// here, once per header and model-cache serial.
#include <cstring>

#include "animation/studio.h"
#include "animation/studio_procbones.h"
#include "animation/studio_ikrules.h"
#include "plinth/dbg.h"

using namespace studio;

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

class Checker {
public:
    Checker(const uint8_t* bytes, int32_t length) : m_bytes(bytes), m_length(length) {}

    int32_t I32(int64_t at) const { return ReadI32(m_bytes + at); }
    int16_t I16(int64_t at) const { return ReadI16(m_bytes + at); }
    float F32(int64_t at) const { return ReadF32(m_bytes + at); }

    // [at, at + bytes) inside the model.
    bool Inside(int64_t at, int64_t bytes) const { return at >= 0 && bytes >= 0 && at + bytes <= m_length; }
    // `count` records of `size` bytes at `at`; no records need no room.
    bool Records(int64_t at, int64_t count, int64_t size) const {
        if (count < 0 || count > kMaxCount) return false;
        return count == 0 || Inside(at, count * size);
    }
    // A field at `record + field` holding the offset (from `record`) of text
    // that ends inside the model.
    bool Name(int64_t record, int32_t field) const { return Text(record + I32(record + field)); }
    bool Text(int64_t at) const {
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
    if (state[s] == 2) return depth[s];
    if (state[s] == 1) return -1;            // on the current path: a sequence layers itself
    if (level >= kMaxLayerDepth) return -1;  // deeper than the mixer follows
    state[s] = 1;
    const int64_t at = seqs + static_cast<int64_t>(s) * kSequenceBytes;
    const int32_t layers = c.I32(at + seq::kNumAutoLayers);
    const int64_t base = at + c.I32(at + seq::kAutoLayerIndex);
    int32_t deepest = 0;
    for (int32_t k = 0; k < layers; ++k) {
        const int32_t target = c.I16(base + static_cast<int64_t>(k) * kAutoLayerBytes + autolayer::kSequence);
        const int32_t d = LayerDepth(c, seqs, target, level + 1, state, depth);
        // The mixer follows kMaxLayerDepth levels: the sequence and its layers.
        if (d < 0 || d + 1 >= kMaxLayerDepth) return -1;
        if (d + 1 > deepest) deepest = d + 1;
    }
    state[s] = 2;
    depth[s] = deepest;
    return deepest;
}

// Walks one run-length stream: it ends in a unit of total 0 inside the data,
// and every unit with frames has at least one value.
bool CheckStream(const uint8_t* data, int32_t bytes, int64_t at) {
    while (true) {
        if (at < 0 || at + 2 > bytes) return false;
        const int32_t valid = data[at];
        const int32_t total = data[at + 1];
        if (total == 0) return true;
        if (valid == 0) return false;
        at += 2 + 2 * static_cast<int64_t>(valid);
    }
}

}  // namespace

bool Studio_CheckIKRule(const uint8_t* base, int32_t length, int64_t ruleAt, int32_t numChains,
                        int32_t numBones, int32_t numFrames) {
    const Checker c(base, length);
    if (!c.Inside(ruleAt, kIKRuleBytes)) return false;
    const int32_t chain = c.I32(ruleAt + ikrule::kChain);
    if (chain < 0 || chain >= numChains || chain >= ikrule::kMaxChains) return false;
    const int32_t slot = c.I32(ruleAt + ikrule::kSlot);
    if (slot < 0 || slot >= ikrule::kMaxTargets) return false;
    const int32_t b = c.I32(ruleAt + ikrule::kBone);
    if (b != -1 && (b < 0 || b >= numBones)) return false;
    const int32_t first = c.I32(ruleAt + ikrule::kFirstFrame);
    const int32_t error = c.I32(ruleAt + ikrule::kError);
    const int32_t compressed = c.I32(ruleAt + ikrule::kCompressedError);
    if (error != 0 || compressed != 0) {
        if (first < 0 || first >= numFrames) return false;
    }
    // Samples for every frame from the first frame to the animation's last.
    if (error != 0 &&
        !c.Records(ruleAt + error, static_cast<int64_t>(numFrames) - first, ikrule::kErrorBytes))
        return false;
    if (error == 0 && compressed != 0) {
        const int64_t record = ruleAt + compressed;
        if (!c.Inside(record, ikrule::kCompressedErrorBytes)) return false;
        for (int axis = 0; axis < 6; ++axis) {
            const int16_t off = c.I16(record + ikrule::kCompressedOffsets + 2 * axis);
            if (off > 0 && !CheckStream(base, length, record + off)) return false;
        }
    }
    if (c.I32(ruleAt + ikrule::kType) == ikrule::kAttachmentRule && !c.Name(ruleAt, ikrule::kAttachment))
        return false;
    return true;
}

bool Studio_CheckBoneAnims(const uint8_t* data, int32_t bytes, int32_t boneCount, bool includedList) {
    if (!data || bytes < boneanim::kRecordBytes) return false;
    int64_t at = 0;
    int32_t previousBone = -1;
    while (true) {
        if (at + boneanim::kRecordBytes > bytes) return false;
        const int32_t boneIndex = data[at + boneanim::kBone];
        if (boneIndex == boneanim::kEndOfList && includedList) return true;
        if (boneIndex >= boneCount || boneIndex <= previousBone) return false;
        previousBone = boneIndex;
        const int32_t flags = data[at + boneanim::kFlags];
        const bool rotation = (flags & (boneanim::kRawRot | boneanim::kAnimRot)) != 0;
        const bool position = (flags & (boneanim::kRawPos | boneanim::kAnimPos)) != 0;
        const int32_t posOffset = rotation ? boneanim::kData + 6 : boneanim::kData;
        int32_t need = boneanim::kRecordBytes;
        if (rotation) need = boneanim::kData + 6;
        if (position) need = posOffset + 6;
        if (at + need > bytes) return false;
        // Three stream offsets, each from the start of the three; 0 or
        // negative means no stream for that axis.
        auto streams = [&](int64_t offsets) {
            for (int axis = 0; axis < 3; ++axis) {
                const int16_t v = ReadI16(data + offsets + 2 * axis);
                if (v > 0 && !CheckStream(data, bytes, offsets + v)) return false;
            }
            return true;
        };
        if (!(flags & boneanim::kRawRot) && (flags & boneanim::kAnimRot) && !streams(at + boneanim::kData))
            return false;
        if (!(flags & boneanim::kRawPos) && (flags & boneanim::kAnimPos) && !streams(at + posOffset))
            return false;
        const int16_t next = ReadI16(data + at + boneanim::kNext);
        if (next == 0) return true;
        // Records move forward and never overlap their own fixed part.
        if (next < need) return false;
        at += next;
    }
}

StudioCheckResult Studio_CheckModel(const uint8_t* bytes, int32_t available) {
    if (!bytes || available < kHeaderBytes) return Fail("header size");
    const int32_t length = ReadI32(bytes + hdr::kLength);
    if (length < kHeaderBytes || length > available) return Fail("model length");
    const Checker c(bytes, length);
    if (!std::memchr(bytes + hdr::kName, 0, kHeaderNameBytes)) return Fail("model name");

    // Bones.
    const int32_t numBones = c.I32(hdr::kNumBones);
    if (numBones < 0) return Fail("bone count");
    if (numBones > kMaxBones) return Fail("more than 128 bones");
    const int64_t bones = c.I32(hdr::kBoneIndex);
    if (!c.Records(bones, numBones, kBoneBytes)) return Fail("bone records");
    for (int32_t i = 0; i < numBones; ++i) {
        const int64_t at = bones + static_cast<int64_t>(i) * kBoneBytes;
        if (!c.Name(at, bone::kName) || !c.Name(at, bone::kSurfaceProp)) return Fail("bone name");
        const int32_t parent = c.I32(at + bone::kParent);
        if (parent != -1 && (parent < 0 || parent >= i)) return Fail("bone parent");
        const int32_t proc = c.I32(at + bone::kProcIndex);
        if (proc != 0 && !c.Inside(at + proc, 1)) return Fail("bone procedural data");
    }
    const int64_t byName = c.I32(hdr::kBoneTableByName);
    if (!c.Records(byName, numBones, 1)) return Fail("bone name table");
    for (int32_t i = 0; i < numBones; ++i)
        if (*c.At(byName + i) >= numBones) return Fail("bone name table");

    // Bone controllers.
    const int32_t numCtrls = c.I32(hdr::kNumBoneControllers);
    const int64_t ctrls = c.I32(hdr::kBoneControllerIndex);
    if (!c.Records(ctrls, numCtrls, kBoneControllerBytes)) return Fail("bone controller records");
    for (int32_t i = 0; i < numCtrls; ++i) {
        const int64_t at = ctrls + static_cast<int64_t>(i) * kBoneControllerBytes;
        const int32_t b = c.I32(at + bonectrl::kBone);
        const int32_t slot = c.I32(at + bonectrl::kInputField);
        if (b < 0 || b >= numBones || slot < 0 || slot > 3) return Fail("bone controller");
    }

    // Hitbox sets.
    const int32_t numSets = c.I32(hdr::kNumHitboxSets);
    const int64_t sets = c.I32(hdr::kHitboxSetIndex);
    if (!c.Records(sets, numSets, kHitboxSetBytes)) return Fail("hitbox set records");
    for (int32_t i = 0; i < numSets; ++i) {
        const int64_t at = sets + static_cast<int64_t>(i) * kHitboxSetBytes;
        if (!c.Name(at, hitboxset::kName)) return Fail("hitbox set name");
        const int32_t n = c.I32(at + hitboxset::kNumHitboxes);
        const int64_t boxes = at + c.I32(at + hitboxset::kHitboxIndex);
        if (!c.Records(boxes, n, kHitboxBytes)) return Fail("hitbox records");
        for (int32_t k = 0; k < n; ++k) {
            const int32_t b = c.I32(boxes + static_cast<int64_t>(k) * kHitboxBytes + hitbox::kBone);
            if (b < 0 || b >= numBones) return Fail("hitbox bone");
        }
    }

    // Pose parameters.
    const int32_t numPoses = c.I32(hdr::kNumLocalPoseParams);
    const int64_t poses = c.I32(hdr::kLocalPoseParamIndex);
    if (!c.Records(poses, numPoses, kPoseParamBytes)) return Fail("pose parameter records");
    for (int32_t i = 0; i < numPoses; ++i)
        if (!c.Name(poses + static_cast<int64_t>(i) * kPoseParamBytes, pose::kName))
            return Fail("pose parameter name");

    // IK chains are checked below; rules of the animations name them.
    const int32_t numChains = c.I32(hdr::kNumIKChains);
    if (numChains < 0 || numChains > ikrule::kMaxChains) return Fail("ik chain count");

    // Animations and their saved first frames.
    const int32_t numAnims = c.I32(hdr::kNumLocalAnim);
    if (numAnims < 1) return Fail("animation count");
    const int64_t anims = c.I32(hdr::kLocalAnimIndex);
    if (!c.Records(anims, numAnims, kAnimDescBytes)) return Fail("animation records");
    const int64_t firstFrames = c.I32(hdr::kFirstFrameTable);
    if (firstFrames != 0 && !c.Records(firstFrames, numAnims, 4)) return Fail("first frame table");
    for (int32_t i = 0; i < numAnims; ++i) {
        const int64_t at = anims + static_cast<int64_t>(i) * kAnimDescBytes;
        if (c.I32(at + anim::kBaseHeader) != -at) return Fail("animation header offset");
        if (!c.Name(at, anim::kName)) return Fail("animation name");
        if (c.I32(at + anim::kNumFrames) < 1) return Fail("animation frames");
        if (!c.Records(at + c.I32(at + anim::kMovementIndex), c.I32(at + anim::kNumMovements),
                       kMovementBytes))
            return Fail("animation movements");
        const int32_t rules = c.I32(at + anim::kNumIKRules);
        if (rules < 0 || rules > kMaxCount) return Fail("animation ik rules");
        const int32_t block = c.I32(at + anim::kAnimBlock);
        if (block < 0) return Fail("animation block");
        if (c.I32(at + anim::kIKRuleIndex) != 0 &&
            !c.Records(at + c.I32(at + anim::kIKRuleIndex), rules, kIKRuleBytes))
            return Fail("animation ik rules");
        if (block == 0 && c.I32(at + anim::kIKRuleIndex) == 0 &&
            c.I32(at + anim::kAnimBlockIKRuleIndex) != 0 &&
            !c.Records(at + c.I32(at + anim::kAnimBlockIKRuleIndex), rules, kIKRuleBytes))
            return Fail("animation ik rules");
        // Rules in the model are checked here; rules in a block when the
        // block is read (CStudioHeader::AnimIKRule).
        int64_t ruleBase = 0;
        if (c.I32(at + anim::kIKRuleIndex) != 0)
            ruleBase = at + c.I32(at + anim::kIKRuleIndex);
        else if (block == 0 && c.I32(at + anim::kAnimBlockIKRuleIndex) != 0)
            ruleBase = at + c.I32(at + anim::kAnimBlockIKRuleIndex);
        if (ruleBase != 0)
            for (int32_t k = 0; k < rules; ++k)
                if (!Studio_CheckIKRule(bytes, length, ruleBase + static_cast<int64_t>(k) * kIKRuleBytes,
                                        numChains, numBones, c.I32(at + anim::kNumFrames)))
                    return Fail("ik rule");
        const int32_t dataOffset = c.I32(at + anim::kAnimIndex);
        if (block == 0 && dataOffset != 0) {
            const int64_t data = at + dataOffset;
            if (!c.Inside(data, boneanim::kRecordBytes) ||
                !Studio_CheckBoneAnims(c.At(data), static_cast<int32_t>(length - data), numBones, true))
                return Fail("animation data");
        }
        if (firstFrames != 0) {
            const int32_t off = c.I32(firstFrames + 4 * static_cast<int64_t>(i));
            if (off != 0) {
                const bool delta = (c.I32(at + anim::kFlags) & anim::kDelta) != 0;
                int64_t need = 0;
                for (int32_t b = 0; b < numBones; ++b) {
                    const int32_t flags = c.I32(bones + static_cast<int64_t>(b) * kBoneBytes + bone::kFlags);
                    if (flags & bone::kHasSavedPos) need += 6;
                    if (!delta && (flags & bone::kHasSavedRot)) need += 6;
                }
                if (!c.Inside(off, need)) return Fail("first frame data");
            }
        }
    }

    // Attachments.
    const int32_t numAtts = c.I32(hdr::kNumLocalAttachments);
    const int64_t atts = c.I32(hdr::kLocalAttachmentIndex);
    if (!c.Records(atts, numAtts, kAttachmentBytes)) return Fail("attachment records");
    for (int32_t i = 0; i < numAtts; ++i) {
        const int64_t at = atts + static_cast<int64_t>(i) * kAttachmentBytes;
        if (!c.Name(at, attach::kName)) return Fail("attachment name");
        const int32_t b = c.I32(at + attach::kLocalBone);
        if (b < 0 || b >= numBones) return Fail("attachment bone");
    }

    // Procedural bones: only bones flagged always procedural read their data.
    for (int32_t i = 0; i < numBones; ++i) {
        const int64_t at = bones + static_cast<int64_t>(i) * kBoneBytes;
        const int32_t off = c.I32(at + bone::kProcIndex);
        const int32_t type = c.I32(at + bone::kProcType);
        if (off == 0 || !(c.I32(at + bone::kFlags) & bone::kFlagAlwaysProcedural)) continue;
        const int64_t data = at + off;
        auto isBone = [&](int64_t field) {
            const int32_t b = c.I32(data + field);
            return b >= 0 && b < numBones;
        };
        if (type == proc::kAxisInterp) {
            if (!c.Inside(data, proc::axis::kBytes)) return Fail("procedural bone data");
            const int32_t axis = c.I32(data + proc::axis::kAxis);
            if (!isBone(proc::axis::kControl) || axis < 0 || axis > 2) return Fail("procedural bone control");
        } else if (type == proc::kQuatInterp) {
            if (!c.Inside(data, proc::quat::kBytes)) return Fail("procedural bone data");
            if (!isBone(proc::quat::kControl)) return Fail("procedural bone control");
            const int32_t n = c.I32(data + proc::quat::kNumTriggers);
            if (n > proc::quat::kMaxTriggers ||
                !c.Records(data + c.I32(data + proc::quat::kTriggerIndex), n, proc::quat::kTriggerBytes))
                return Fail("procedural bone triggers");
        } else if (type == proc::kAimAtBone || type == proc::kAimAtAttachment) {
            if (!c.Inside(data, proc::aim::kBytes)) return Fail("procedural bone data");
            const int32_t target = c.I32(data + proc::aim::kAim);
            const bool targetOk =
                type == proc::kAimAtBone ? isBone(proc::aim::kAim) : target >= 0 && target < numAtts;
            if (!isBone(proc::aim::kParent) || !targetOk) return Fail("procedural bone aim");
        }
    }

    // Nodes.
    const int32_t numNodes = c.I32(hdr::kNumLocalNodes);
    if (numNodes < 0 || numNodes > kMaxNodes) return Fail("node count");
    if (numNodes > 0) {
        const int64_t table = c.I32(hdr::kLocalNodeIndex);
        if (!c.Records(table, static_cast<int64_t>(numNodes) * numNodes, 1)) return Fail("node transitions");
        // Each entry names the next node on the way, or 0 for no way.
        for (int64_t k = 0; k < static_cast<int64_t>(numNodes) * numNodes; ++k)
            if (*c.At(table + k) > numNodes) return Fail("node transition entry");
        const int64_t names = c.I32(hdr::kLocalNodeNameIndex);
        if (!c.Records(names, numNodes, 4)) return Fail("node name table");
        for (int32_t i = 0; i < numNodes; ++i)
            if (!c.Text(c.I32(names + 4 * static_cast<int64_t>(i)))) return Fail("node name");
    }

    // IK chains and the model's IK locks.
    const int64_t chains = c.I32(hdr::kIKChainIndex);
    if (!c.Records(chains, numChains, kIKChainBytes)) return Fail("ik chain records");
    for (int32_t i = 0; i < numChains; ++i) {
        const int64_t at = chains + static_cast<int64_t>(i) * kIKChainBytes;
        const int64_t links = at + c.I32(at + ikchain::kLinkIndex);
        if (!c.Records(links, ikchain::kLinks, kIKLinkBytes)) return Fail("ik chain links");
        for (int k = 0; k < ikchain::kLinks; ++k) {
            const int32_t b = c.I32(links + k * kIKLinkBytes + iklink::kBone);
            if (b < 0 || b >= numBones) return Fail("ik chain bone");
        }
    }
    auto checkLocks = [&](int64_t at, int32_t count) {
        if (!c.Records(at, count, kIKLockBytes)) return false;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t chain = c.I32(at + static_cast<int64_t>(k) * kIKLockBytes + iklock::kChain);
            if (chain < 0 || chain >= numChains) return false;
        }
        return true;
    };
    if (!checkLocks(c.I32(hdr::kLocalIKAutoplayLockIndex), c.I32(hdr::kNumLocalIKAutoplayLocks)))
        return Fail("model ik locks");

    // Sequences.
    // Out-of-range sequence and animation indexes read record 0, so there
    // must be one.
    const int32_t numSeqs = c.I32(hdr::kNumLocalSeq);
    if (numSeqs < 1) return Fail("sequence count");
    const int64_t seqs = c.I32(hdr::kLocalSeqIndex);
    if (!c.Records(seqs, numSeqs, kSequenceBytes)) return Fail("sequence records");
    for (int32_t i = 0; i < numSeqs; ++i) {
        const int64_t at = seqs + static_cast<int64_t>(i) * kSequenceBytes;
        if (!c.Name(at, seq::kLabel) || !c.Name(at, seq::kActivityName)) return Fail("sequence name");
        const int32_t g0 = c.I32(at + seq::kGroupSize);
        const int32_t g1 = c.I32(at + seq::kGroupSize + 4);
        if (g0 < 1 || g1 < 1 || g0 > kMaxGroupSize || g1 > kMaxGroupSize)
            return Fail("sequence blend grid size");
        const int64_t grid = at + c.I32(at + seq::kAnimIndexIndex);
        if (!c.Records(grid, static_cast<int64_t>(g0) * g1, 2)) return Fail("sequence blend grid");
        for (int64_t k = 0; k < static_cast<int64_t>(g0) * g1; ++k) {
            const int32_t a = c.I16(grid + 2 * k);
            if (a < 0 || a >= numAnims) return Fail("sequence blend grid entry");
        }
        for (int axis = 0; axis < 2; ++axis) {
            const int32_t p = c.I32(at + seq::kParamIndex + 4 * axis);
            if (p != -1 && (p < 0 || p >= numPoses)) return Fail("sequence pose parameter");
        }
        if (!c.Records(at + c.I32(at + seq::kWeightListIndex), numBones, 4))
            return Fail("sequence weight list");
        if (c.I32(at + seq::kPoseKeyIndex) != 0 &&
            !c.Records(at + c.I32(at + seq::kPoseKeyIndex), static_cast<int64_t>(g0) + g1, 4))
            return Fail("sequence pose keys");
        for (int32_t node : {c.I32(at + seq::kEntryNode), c.I32(at + seq::kExitNode)})
            if (node < 0 || node > numNodes) return Fail("sequence node");
        const int32_t numEvents = c.I32(at + seq::kNumEvents);
        const int64_t events = at + c.I32(at + seq::kEventIndex);
        if (!c.Records(events, numEvents, kEventBytes)) return Fail("sequence events");
        for (int32_t k = 0; k < numEvents; ++k) {
            const int64_t ev = events + static_cast<int64_t>(k) * kEventBytes;
            if (!std::memchr(c.At(ev + event::kOptions), 0, event::kOptionsBytes) ||
                !c.Name(ev, event::kName))
                return Fail("sequence event text");
        }
        const int32_t numLayers = c.I32(at + seq::kNumAutoLayers);
        const int64_t layers = at + c.I32(at + seq::kAutoLayerIndex);
        if (!c.Records(layers, numLayers, kAutoLayerBytes)) return Fail("auto layer records");
        for (int32_t k = 0; k < numLayers; ++k) {
            const int64_t la = layers + static_cast<int64_t>(k) * kAutoLayerBytes;
            const int32_t s = c.I16(la + autolayer::kSequence);
            if (s < 0 || s >= numSeqs) return Fail("auto layer sequence");
            if ((c.I32(la + autolayer::kFlags) & autolayer::kPoseDriven) != 0) {
                const int32_t p = c.I16(la + autolayer::kPose);
                if (p < 0 || p >= numPoses) return Fail("auto layer pose parameter");
            }
        }
        if (c.I32(at + seq::kNumIKRules) < 0) return Fail("sequence ik rules");
        if (!checkLocks(at + c.I32(at + seq::kIKLockIndex), c.I32(at + seq::kNumIKLocks)))
            return Fail("sequence ik locks");
    }
    // Layers may name sequences that layer again; the mixer follows them
    // recursively, so a cycle or a deep chain is refused here.
    if (numSeqs > 0) {
        CUtlVector<int32_t> state, depth;
        for (int32_t i = 0; i < numSeqs; ++i) state.Append(0), depth.Append(0);
        for (int32_t i = 0; i < numSeqs; ++i)
            if (LayerDepth(c, seqs, i, 0, state.Base(), depth.Base()) < 0) return Fail("auto layer nesting");
    }

    // Flex controllers and rules.
    const int32_t numFlexDescs = c.I32(hdr::kNumFlexDesc);
    if (numFlexDescs < 0 || numFlexDescs > kMaxCount) return Fail("flex count");
    const int32_t numFlexCtrls = c.I32(hdr::kNumFlexControllers);
    const int64_t flexCtrls = c.I32(hdr::kFlexControllerIndex);
    if (!c.Records(flexCtrls, numFlexCtrls, kFlexControllerBytes)) return Fail("flex controller records");
    for (int32_t i = 0; i < numFlexCtrls; ++i)
        if (!c.Name(flexCtrls + static_cast<int64_t>(i) * kFlexControllerBytes, flexctrl::kName))
            return Fail("flex controller name");
    const int32_t numRules = c.I32(hdr::kNumFlexRules);
    const int64_t rules = c.I32(hdr::kFlexRuleIndex);
    if (!c.Records(rules, numRules, kFlexRuleBytes)) return Fail("flex rule records");
    for (int32_t i = 0; i < numRules; ++i) {
        const int64_t at = rules + static_cast<int64_t>(i) * kFlexRuleBytes;
        const int32_t flex = c.I32(at + flexrule::kFlex);
        if (flex < 0 || flex >= numFlexDescs) return Fail("flex rule target");
        if (!c.Records(at + c.I32(at + flexrule::kOpIndex), c.I32(at + flexrule::kNumOps), kFlexOpBytes))
            return Fail("flex rule operations");
    }

    // Includes and the surface property.
    const int32_t numIncludes = c.I32(hdr::kNumIncludeModels);
    if (numIncludes < 0 || numIncludes > kMaxIncludes) return Fail("include count");
    const int64_t includes = c.I32(hdr::kIncludeModelIndex);
    if (!c.Records(includes, numIncludes, kIncludeBytes)) return Fail("include records");
    for (int32_t i = 0; i < numIncludes; ++i) {
        const int64_t at = includes + static_cast<int64_t>(i) * kIncludeBytes;
        if (!c.Name(at, include::kLabel) || !c.Name(at, include::kName)) return Fail("include name");
    }
    if (!c.Name(0, hdr::kSurfacePropIndex)) return Fail("surface property name");
    return StudioCheckResult{};
}

// ============================================================================
// Verdicts per header and serial
// ============================================================================

namespace {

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

bool Studio_IsModelUsable(const uint8_t* header, uint32_t serial) {
    if (!header) return false;
    CUtlVector<Verdict>& verdicts = Verdicts();
    if (serial != g_verdictSerial) {
        verdicts.RemoveAll();
        g_verdictSerial = serial;
    }
    for (int32_t i = 0; i < verdicts.Count(); ++i)
        if (verdicts[i].header == header) return verdicts[i].ok;
    // The engine's cache has refused files shorter than their stated length,
    // so the stated length is what there is to read.
    const int32_t stated = ReadI32(header + hdr::kLength);
    const StudioCheckResult result = Studio_CheckModel(header, stated);
    verdicts.Append(Verdict{header, result.ok});
    if (!result.ok) {
        const void* end = std::memchr(header + hdr::kName, 0, kHeaderNameBytes);
        const int nameLength =
            end ? static_cast<int>(static_cast<const uint8_t*>(end) - (header + hdr::kName))
                : kHeaderNameBytes;
        Warning("Model %.*s refused: %s\n", nameLength, reinterpret_cast<const char*>(header + hdr::kName),
                result.check);
    }
    return result.ok;
}

void Studio_ForgetModelChecks() {
    Verdicts().RemoveAll();
    g_verdictSerial = 0;
}
