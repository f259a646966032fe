/*
 * Builds studio model images in memory for tests. The Add and Set methods of StudioModelBuilder
 * collect descriptions, and Build turns them into one byte image plus separate animation blocks
 * without changing the builder. Build works through a Writer that appends regions and hands out
 * offsets, so records refer to each other by offset, and name strings go in last. Cross references
 * are plain indexes that nothing checks, so the caller must add things in the order those indexes
 * expect. The ready models at the end are built on this, and the patch helpers then alter single
 * fields of a finished image.
 */
#include "tests/host/studiobuilder.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

namespace studiotest {

// Derives the quaternion from the Euler angles so that the two rotations stored for the bone
// agree. Fields not set here keep the defaults of BoneDesc.
BoneDesc MakeBone(const char* name, int32_t parent, const Vector& pos, const EulerRadians& rot) {
    BoneDesc b;
    b.name = name;
    b.parent = parent;
    b.pos = pos;
    b.rot = rot;
    Quaternion_FromEulerRadians(rot, b.quat);
    return b;
}

StudioModelBuilder::StudioModelBuilder(std::string name) : m_name(std::move(name)) {}

// Returns the zero-based index by which parents, tracks, hitboxes and attachments refer to the
// bone. The parent index is stored as given, so nothing reorders or checks the bones.
int32_t StudioModelBuilder::AddBone(const BoneDesc& bone) {
    m_bones.push_back(bone);
    return static_cast<int32_t>(m_bones.size()) - 1;
}
int32_t StudioModelBuilder::AddBoneController(const BoneControllerDesc& c) {
    m_controllers.push_back(c);
    return static_cast<int32_t>(m_controllers.size()) - 1;
}
int32_t StudioModelBuilder::AddAnimation(const AnimDesc& anim) {
    m_anims.push_back(anim);
    return static_cast<int32_t>(m_anims.size()) - 1;
}
int32_t StudioModelBuilder::AddSequence(const SequenceDesc& seq) {
    m_seqs.push_back(seq);
    return static_cast<int32_t>(m_seqs.size()) - 1;
}
int32_t StudioModelBuilder::AddPoseParameter(const PoseParamDesc& p) {
    m_poses.push_back(p);
    return static_cast<int32_t>(m_poses.size()) - 1;
}
int32_t StudioModelBuilder::AddAttachment(const AttachmentDesc& a) {
    m_attachments.push_back(a);
    return static_cast<int32_t>(m_attachments.size()) - 1;
}
int32_t StudioModelBuilder::AddHitboxSet(const HitboxSetDesc& s) {
    m_hitboxSets.push_back(s);
    return static_cast<int32_t>(m_hitboxSets.size()) - 1;
}
// Returns the node's number counted from 1, unlike the other Add methods, which return a
// zero-based index. Existing transitions survive, and the new row and column start at zero.
int32_t StudioModelBuilder::AddNode(const std::string& name) {
    const size_t old = m_nodes.size();
    m_nodes.push_back(name);
    const size_t n = m_nodes.size();
    std::vector<uint8_t> grown(n * n, 0);
    // The row length changes, so entries must move one by one. Growing from 2 to 3 nodes, row 1
    // column 0 goes from position 2 to position 3.
    for (size_t r = 0; r < old; ++r)
        for (size_t c = 0; c < old; ++c) grown[r * n + c] = m_transitions[r * old + c];
    m_transitions.swap(grown);
    return static_cast<int32_t>(n);
}
// Takes node numbers from 1, as AddNode returns them, and both nodes must exist already. With two
// nodes, from 2 to 1 writes position (2 - 1) * 2 + 0 = 2.
void StudioModelBuilder::SetNodeTransition(int32_t from, int32_t to, uint8_t value) {
    const size_t n = m_nodes.size();
    m_transitions[static_cast<size_t>(from - 1) * n + static_cast<size_t>(to - 1)] = value;
}
int32_t StudioModelBuilder::AddIKChain(const IKChainDesc& c) {
    m_ikChains.push_back(c);
    return static_cast<int32_t>(m_ikChains.size()) - 1;
}
int32_t StudioModelBuilder::AddModelIKLock(const IKLockDesc& l) {
    m_ikLocks.push_back(l);
    return static_cast<int32_t>(m_ikLocks.size()) - 1;
}
int32_t StudioModelBuilder::AddFlexController(const FlexControllerDesc& c) {
    m_flexControllers.push_back(c);
    return static_cast<int32_t>(m_flexControllers.size()) - 1;
}
int32_t StudioModelBuilder::AddFlexRule(const FlexRuleDesc& r) {
    m_flexRules.push_back(r);
    return static_cast<int32_t>(m_flexRules.size()) - 1;
}
// The pair is stored as label first and model name second, the reverse of the parameters. Build
// relies on that order when it writes the include records.
int32_t StudioModelBuilder::AddInclude(const std::string& modelName, const std::string& label) {
    m_includes.emplace_back(label, modelName);
    return static_cast<int32_t>(m_includes.size()) - 1;
}

// ============================================================================
// Layout
// ============================================================================

namespace {

// Appends regions and remembers name fields to fill once the string pool is
// laid out at the end.
class Writer {
public:
    // Appending may move this buffer, so callers hold offsets into it and take a pointer just for
    // the moment of a write.
    std::vector<uint8_t> out;

    // Pads with zeros up to the alignment, then adds zeroed bytes and returns where they start.
    // With 10 bytes present and alignment 4, the region starts at 12. A size of zero still pads
    // and returns the current end. Fields that are never written therefore read as zero.
    int32_t Reserve(int32_t bytes, int32_t align = 4) {
        while (out.size() % static_cast<size_t>(align)) out.push_back(0);
        const int32_t at = static_cast<int32_t>(out.size());
        out.resize(out.size() + static_cast<size_t>(bytes), 0);
        return at;
    }
    int32_t Append(const std::vector<uint8_t>& bytes, int32_t align = 4) {
        const int32_t at = Reserve(static_cast<int32_t>(bytes.size()), align);
        // An empty vector may have a null data pointer, which must not be passed to memcpy even
        // for zero bytes.
        if (!bytes.empty()) std::memcpy(out.data() + at, bytes.data(), bytes.size());
        return at;
    }
    // These writers overwrite bytes that were reserved before. They do not grow the buffer or
    // check the offset.
    void I32(int32_t at, int32_t v) { studio::WriteI32(out.data() + at, v); }
    void I16(int32_t at, int16_t v) { studio::WriteI16(out.data() + at, v); }
    void F32(int32_t at, float v) { studio::WriteF32(out.data() + at, v); }
    void Vec(int32_t at, const Vector& v) { F32(at, v.x), F32(at + 4, v.y), F32(at + 8, v.z); }
    void Quat(int32_t at, const Quaternion& q) {
        F32(at, q.x), F32(at + 4, q.y), F32(at + 8, q.z), F32(at + 12, q.w);
    }
    // Stores the matrix row by row, 12 floats in 48 bytes. Element [1][2] lands at 4 * (1 * 4 + 2)
    // = 24 bytes from the start.
    void Matrix(int32_t at, const Matrix3x4& m) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) F32(at + 4 * (r * 4 + c), m[r][c]);
    }
    // A name field at `field` holding the offset of `text` from `record`.
    void Name(int32_t record, int32_t field, const std::string& text) {
        // The field stays zero until WriteStrings runs. Both record and field are kept, because
        // the stored offset counts from the record and not from the field.
        m_names.push_back({record, field, text});
    }
    // A field holding an offset from `record` to `target`.
    void Offset(int32_t record, int32_t field, int32_t target) { I32(record + field, target - record); }

    // Appends each queued text with its terminator and then fills the waiting field. A record at
    // 100 whose text lands at 500 gets 400. Equal texts are stored once per field, and an empty
    // text still gets its own zero byte, so its field points at a valid string.
    void WriteStrings() {
        for (const auto& n : m_names) {
            const int32_t at = static_cast<int32_t>(out.size());
            out.insert(out.end(), n.text.begin(), n.text.end());
            out.push_back(0);
            I32(n.record + n.field, at - n.record);
        }
        // Emptied so that a second call would not append the same strings again.
        m_names.clear();
    }

private:
    struct PendingName {
        int32_t record;
        int32_t field;
        std::string text;
    };
    std::vector<PendingName> m_names;
};

}  // namespace

// Lays out the sections in a fixed order. Each section puts its count and offset in the header,
// reserves its whole record array in one piece, and then adds the data its records point to behind
// it. Offsets in the header count from the start of the image, while most offsets in a record
// count from that record.
BuiltModel StudioModelBuilder::Build() const {
    Writer w;
    BuiltModel built;
    // Must be the first region, so that the header sits at offset 0 and the header field constants
    // can be used directly as positions.
    w.Reserve(studio::kHeaderBytes);
    {
        // A longer name is cut to leave one byte, which is still zero from Reserve and ends the
        // string.
        const size_t n = std::min(m_name.size(), static_cast<size_t>(studio::kHeaderNameBytes - 1));
        std::memcpy(w.out.data() + studio::hdr::kName, m_name.data(), n);
    }
    w.Vec(studio::hdr::kHullMin, m_hullMin);
    w.Vec(studio::hdr::kHullMax, m_hullMax);
    w.Vec(studio::hdr::kViewMin, m_viewMin);
    w.Vec(studio::hdr::kViewMax, m_viewMax);
    w.I32(studio::hdr::kFlags, m_flags);
    w.I32(studio::hdr::kActivityListVersion, m_activityListVersion);
    w.I32(studio::hdr::kNumSkinFamilies, m_skinFamilies);
    w.I32(studio::hdr::kNumFlexDesc, m_flexDescs);
    // Record 0 is the header, so this offset counts from the start of the image.
    w.Name(0, studio::hdr::kSurfacePropIndex, m_surfaceProp);

    const int32_t numBones = static_cast<int32_t>(m_bones.size());

    // Bones.
    w.I32(studio::hdr::kNumBones, numBones);
    // The array has to be contiguous because readers step through it by record size. Anything of
    // variable length goes after it.
    const int32_t bones = w.Reserve(numBones * studio::kBoneBytes);
    w.I32(studio::hdr::kBoneIndex, bones);
    for (int32_t i = 0; i < numBones; ++i) {
        const BoneDesc& b = m_bones[static_cast<size_t>(i)];
        const int32_t at = bones + i * studio::kBoneBytes;
        w.Name(at, studio::bone::kName, b.name);
        w.I32(at + studio::bone::kParent, b.parent);
        w.Vec(at + studio::bone::kPos, b.pos);
        w.Quat(at + studio::bone::kQuat, b.quat);
        w.F32(at + studio::bone::kRot, b.rot.x), w.F32(at + studio::bone::kRot + 4, b.rot.y),
            w.F32(at + studio::bone::kRot + 8, b.rot.z);
        w.Vec(at + studio::bone::kPosScale, b.posScale);
        w.Vec(at + studio::bone::kRotScale, b.rotScale);
        w.Matrix(at + studio::bone::kPoseToBone, b.poseToBone);
        w.Quat(at + studio::bone::kAlignment, b.alignment);
        w.I32(at + studio::bone::kFlags, b.flags);
        w.I32(at + studio::bone::kProcType, b.procType);
        w.I32(at + studio::bone::kPhysicsBone, b.physicsBone);
        w.Name(at, studio::bone::kSurfaceProp, b.surfaceProp);
        w.I32(at + studio::bone::kContents, b.contents);
    }
    for (int32_t i = 0; i < numBones; ++i) {
        const BoneDesc& b = m_bones[static_cast<size_t>(i)];
        // A bone without procedural data keeps a zero offset in kProcIndex.
        if (b.procData.empty()) continue;
        const int32_t at = bones + i * studio::kBoneBytes;
        // Append is evaluated before Offset runs, so the write uses the buffer as it is after
        // growing.
        w.Offset(at, studio::bone::kProcIndex, w.Append(b.procData));
    }

    // Bone controllers.
    w.I32(studio::hdr::kNumBoneControllers, static_cast<int32_t>(m_controllers.size()));
    // With no controllers the count is zero, and the index still names the position where the
    // array would have started.
    const int32_t ctrls =
        w.Reserve(static_cast<int32_t>(m_controllers.size()) * studio::kBoneControllerBytes);
    w.I32(studio::hdr::kBoneControllerIndex, ctrls);
    for (size_t i = 0; i < m_controllers.size(); ++i) {
        const int32_t at = ctrls + static_cast<int32_t>(i) * studio::kBoneControllerBytes;
        const BoneControllerDesc& c = m_controllers[i];
        w.I32(at + studio::bonectrl::kBone, c.bone);
        w.I32(at + studio::bonectrl::kType, c.type);
        w.F32(at + studio::bonectrl::kStart, c.start);
        w.F32(at + studio::bonectrl::kEnd, c.end);
        w.I32(at + studio::bonectrl::kInputField, c.inputField);
    }

    // Hitbox sets.
    w.I32(studio::hdr::kNumHitboxSets, static_cast<int32_t>(m_hitboxSets.size()));
    const int32_t sets = w.Reserve(static_cast<int32_t>(m_hitboxSets.size()) * studio::kHitboxSetBytes);
    w.I32(studio::hdr::kHitboxSetIndex, sets);
    for (size_t i = 0; i < m_hitboxSets.size(); ++i) {
        const int32_t at = sets + static_cast<int32_t>(i) * studio::kHitboxSetBytes;
        const HitboxSetDesc& s = m_hitboxSets[i];
        w.Name(at, studio::hitboxset::kName, s.name);
        w.I32(at + studio::hitboxset::kNumHitboxes, static_cast<int32_t>(s.hitboxes.size()));
        // The boxes of each set follow the complete set array, one set after the other, and are
        // found by an offset from their own set record.
        const int32_t boxes = w.Reserve(static_cast<int32_t>(s.hitboxes.size()) * studio::kHitboxBytes);
        w.Offset(at, studio::hitboxset::kHitboxIndex, boxes);
        for (size_t k = 0; k < s.hitboxes.size(); ++k) {
            const int32_t hb = boxes + static_cast<int32_t>(k) * studio::kHitboxBytes;
            w.I32(hb + studio::hitbox::kBone, s.hitboxes[k].bone);
            w.I32(hb + studio::hitbox::kGroup, s.hitboxes[k].group);
            w.Vec(hb + studio::hitbox::kMin, s.hitboxes[k].mins);
            w.Vec(hb + studio::hitbox::kMax, s.hitboxes[k].maxs);
        }
    }

    // Animations; block data goes to the blocks.
    w.I32(studio::hdr::kNumLocalAnim, static_cast<int32_t>(m_anims.size()));
    const int32_t anims = w.Reserve(static_cast<int32_t>(m_anims.size()) * studio::kAnimDescBytes);
    w.I32(studio::hdr::kLocalAnimIndex, anims);
    for (size_t i = 0; i < m_anims.size(); ++i) {
        const AnimDesc& a = m_anims[i];
        const int32_t at = anims + static_cast<int32_t>(i) * studio::kAnimDescBytes;
        // Adding this value to the record's own position leads back to the header. A record at
        // 1200 stores -1200.
        w.I32(at + studio::anim::kBaseHeader, -at);
        w.Name(at, studio::anim::kName, a.name);
        w.I32(at + studio::anim::kFlags, a.flags);
        w.I32(at + studio::anim::kNumFrames, a.frames);
        w.F32(at + studio::anim::kFps, a.fps);
        // A description may claim more segments than it fills in. With numMovements 3 and one
        // movement given, three records are reserved and the last two stay zero. The count is
        // never less than the movements given, so the loop below stays inside the region.
        const int32_t numMovements = std::max(a.numMovements, static_cast<int32_t>(a.movements.size()));
        w.I32(at + studio::anim::kNumMovements, numMovements);
        if (numMovements > 0) {
            const int32_t segments = w.Reserve(numMovements * studio::kMovementBytes);
            w.Offset(at, studio::anim::kMovementIndex, segments);
            for (size_t k = 0; k < a.movements.size(); ++k) {
                const int32_t m = segments + static_cast<int32_t>(k) * studio::kMovementBytes;
                const MovementDesc& d = a.movements[k];
                w.I32(m + studio::movement::kEndFrame, d.endFrame);
                w.F32(m + studio::movement::kStartSpeed, d.startSpeed);
                w.F32(m + studio::movement::kEndSpeed, d.endSpeed);
                w.F32(m + studio::movement::kEndYaw, d.endYaw);
                w.Vec(m + studio::movement::kDirection, d.direction);
                w.Vec(m + studio::movement::kEndPosition, d.endPosition);
            }
        }
        w.I32(at + studio::anim::kAnimBlock, a.block);
        w.I32(at + studio::anim::kNumIKRules, a.numIKRules);
        // Block 0 keeps the data in the image, with offsets counted from the animation record. For
        // other blocks the data goes to built.blocks, and offsets count from the start of that
        // block.
        if (a.block == 0) {
            // An animation without bone data leaves kAnimIndex at zero. Two-byte alignment is
            // enough here, unlike the four bytes used for records.
            if (!a.boneData.empty()) w.Offset(at, studio::anim::kAnimIndex, w.Append(a.boneData, 2));
            // Just zeroed rule records are reserved, as the description carries a count and no
            // rule contents.
            if (a.numIKRules > 0)
                w.Offset(at, studio::anim::kIKRuleIndex, w.Reserve(a.numIKRules * studio::kIKRuleBytes));
        } else {
            // Block numbers count from 1 and must not be negative. If block 2 comes first, the
            // list grows to two and blocks[0] stays empty until an animation uses it.
            if (built.blocks.size() < static_cast<size_t>(a.block))
                built.blocks.resize(static_cast<size_t>(a.block));
            // Taken after the resize above, which may move the vectors and would leave an earlier
            // reference dangling.
            std::vector<uint8_t>& blk = built.blocks[static_cast<size_t>(a.block - 1)];
            while (blk.size() % 4) blk.push_back(0);
            // Several animations can share a block, so this is the end of what earlier ones put
            // there, rounded up to a multiple of 4.
            w.I32(at + studio::anim::kAnimIndex, static_cast<int32_t>(blk.size()));
            blk.insert(blk.end(), a.boneData.begin(), a.boneData.end());
            if (a.numIKRules > 0) {
                while (blk.size() % 4) blk.push_back(0);
                const int32_t rules = static_cast<int32_t>(blk.size());
                blk.resize(blk.size() + static_cast<size_t>(a.numIKRules * studio::kIKRuleBytes), 0);
                // Without ikRulesInBlock the zeroed rules are still in the block and counted in
                // kNumIKRules, but the record's offset to them stays zero.
                if (a.ikRulesInBlock) w.I32(at + studio::anim::kAnimBlockIKRuleIndex, rules);
            }
        }
    }

    // Sequences.
    w.I32(studio::hdr::kNumLocalSeq, static_cast<int32_t>(m_seqs.size()));
    const int32_t seqs = w.Reserve(static_cast<int32_t>(m_seqs.size()) * studio::kSequenceBytes);
    w.I32(studio::hdr::kLocalSeqIndex, seqs);
    for (size_t i = 0; i < m_seqs.size(); ++i) {
        const SequenceDesc& s = m_seqs[i];
        const int32_t at = seqs + static_cast<int32_t>(i) * studio::kSequenceBytes;
        w.Name(at, studio::seq::kLabel, s.label);
        w.Name(at, studio::seq::kActivityName, s.activityName);
        w.I32(at + studio::seq::kFlags, s.flags);
        w.I32(at + studio::seq::kActivity, s.activity);
        w.I32(at + studio::seq::kActivityWeight, s.activityWeight);
        w.Vec(at + studio::seq::kBBMin, s.bbMin);
        w.Vec(at + studio::seq::kBBMax, s.bbMax);
        // The two blend axes are stored as pairs of neighbouring 4-byte values, so axis 1 lies 4
        // bytes after axis 0 in all four fields.
        for (int a = 0; a < 2; ++a) {
            w.I32(at + studio::seq::kGroupSize + 4 * a, s.groupSize[a]);
            w.I32(at + studio::seq::kParamIndex + 4 * a, s.paramIndex[a]);
            w.F32(at + studio::seq::kParamStart + 4 * a, s.paramStart[a]);
            w.F32(at + studio::seq::kParamEnd + 4 * a, s.paramEnd[a]);
        }
        w.F32(at + studio::seq::kFadeInTime, s.fadeIn);
        w.F32(at + studio::seq::kFadeOutTime, s.fadeOut);
        // Node numbers count from 1 and belong to this model's own node list, as returned by
        // AddNode.
        w.I32(at + studio::seq::kEntryNode, s.entryNode);
        w.I32(at + studio::seq::kExitNode, s.exitNode);
        w.I32(at + studio::seq::kNodeFlags, s.nodeFlags);
        w.I32(at + studio::seq::kNumIKRules, s.numIKRules);

        // The grid holds 16-bit animation indexes. Its length is taken from the description and
        // not compared with groupSize, so the caller must supply as many entries as the two group
        // sizes multiply to.
        const int32_t grid = w.Reserve(static_cast<int32_t>(s.grid.size()) * 2);
        for (size_t k = 0; k < s.grid.size(); ++k) w.I16(grid + 2 * static_cast<int32_t>(k), s.grid[k]);
        w.Offset(at, studio::seq::kAnimIndexIndex, grid);

        w.I32(at + studio::seq::kNumAutoLayers, static_cast<int32_t>(s.layers.size()));
        const int32_t layers = w.Reserve(static_cast<int32_t>(s.layers.size()) * studio::kAutoLayerBytes);
        w.Offset(at, studio::seq::kAutoLayerIndex, layers);
        for (size_t k = 0; k < s.layers.size(); ++k) {
            const AutoLayerDesc& l = s.layers[k];
            const int32_t la = layers + static_cast<int32_t>(k) * studio::kAutoLayerBytes;
            w.I16(la + studio::autolayer::kSequence, l.sequence);
            w.I16(la + studio::autolayer::kPose, l.pose);
            w.I32(la + studio::autolayer::kFlags, l.flags);
            w.F32(la + studio::autolayer::kStart, l.start);
            w.F32(la + studio::autolayer::kPeak, l.peak);
            w.F32(la + studio::autolayer::kTail, l.tail);
            w.F32(la + studio::autolayer::kEnd, l.end);
        }

        // One float per bone, written out for every sequence. An empty list means a weight of 1
        // for all bones. A list that is not empty must cover every bone, because it is indexed
        // without a check.
        const int32_t weights = w.Reserve(numBones * 4);
        for (int32_t b = 0; b < numBones; ++b)
            w.F32(weights + 4 * b, s.weights.empty() ? 1.0f : s.weights[static_cast<size_t>(b)]);
        w.Offset(at, studio::seq::kWeightListIndex, weights);

        // The offset stays zero when there are no pose keys, while the other arrays of a sequence
        // get an offset even when empty.
        if (!s.poseKeys.empty()) {
            const int32_t keys = w.Reserve(static_cast<int32_t>(s.poseKeys.size()) * 4);
            for (size_t k = 0; k < s.poseKeys.size(); ++k)
                w.F32(keys + 4 * static_cast<int32_t>(k), s.poseKeys[k]);
            w.Offset(at, studio::seq::kPoseKeyIndex, keys);
        }

        w.I32(at + studio::seq::kNumEvents, static_cast<int32_t>(s.events.size()));
        const int32_t events = w.Reserve(static_cast<int32_t>(s.events.size()) * studio::kEventBytes);
        w.Offset(at, studio::seq::kEventIndex, events);
        for (size_t k = 0; k < s.events.size(); ++k) {
            const EventDesc& e = s.events[k];
            const int32_t ea = events + static_cast<int32_t>(k) * studio::kEventBytes;
            w.F32(ea + studio::event::kCycle, e.cycle);
            w.I32(ea + studio::event::kEvent, e.event);
            w.I32(ea + studio::event::kType, e.type);
            // The options text lives inside the event record in a field of fixed size. It is cut
            // one byte short so that the reserved zero still ends it.
            const size_t n =
                std::min(e.options.size(), static_cast<size_t>(studio::event::kOptionsBytes - 1));
            // The pointer is taken from the buffer here, after the events were reserved, and no
            // append happens before the copy is done.
            std::memcpy(w.out.data() + ea + studio::event::kOptions, e.options.data(), n);
            w.Name(ea, studio::event::kName, e.name);
        }

        w.I32(at + studio::seq::kNumIKLocks, static_cast<int32_t>(s.ikLocks.size()));
        // Same record layout as the locks of the whole model further down. These belong to one
        // sequence, and their offset counts from its record.
        const int32_t locks = w.Reserve(static_cast<int32_t>(s.ikLocks.size()) * studio::kIKLockBytes);
        w.Offset(at, studio::seq::kIKLockIndex, locks);
        for (size_t k = 0; k < s.ikLocks.size(); ++k) {
            const int32_t la = locks + static_cast<int32_t>(k) * studio::kIKLockBytes;
            w.I32(la + studio::iklock::kChain, s.ikLocks[k].chain);
            w.F32(la + studio::iklock::kPosWeight, s.ikLocks[k].posWeight);
            w.F32(la + studio::iklock::kLocalQWeight, s.ikLocks[k].localQWeight);
        }
    }

    // Pose parameters.
    w.I32(studio::hdr::kNumLocalPoseParams, static_cast<int32_t>(m_poses.size()));
    const int32_t poses = w.Reserve(static_cast<int32_t>(m_poses.size()) * studio::kPoseParamBytes);
    w.I32(studio::hdr::kLocalPoseParamIndex, poses);
    for (size_t i = 0; i < m_poses.size(); ++i) {
        const int32_t at = poses + static_cast<int32_t>(i) * studio::kPoseParamBytes;
        w.Name(at, studio::pose::kName, m_poses[i].name);
        w.F32(at + studio::pose::kStart, m_poses[i].start);
        w.F32(at + studio::pose::kEnd, m_poses[i].end);
        w.F32(at + studio::pose::kLoop, m_poses[i].loop);
    }

    // Attachments.
    w.I32(studio::hdr::kNumLocalAttachments, static_cast<int32_t>(m_attachments.size()));
    const int32_t atts = w.Reserve(static_cast<int32_t>(m_attachments.size()) * studio::kAttachmentBytes);
    w.I32(studio::hdr::kLocalAttachmentIndex, atts);
    for (size_t i = 0; i < m_attachments.size(); ++i) {
        const int32_t at = atts + static_cast<int32_t>(i) * studio::kAttachmentBytes;
        w.Name(at, studio::attach::kName, m_attachments[i].name);
        w.I32(at + studio::attach::kFlags, m_attachments[i].flags);
        w.I32(at + studio::attach::kLocalBone, m_attachments[i].bone);
        w.Matrix(at + studio::attach::kLocal, m_attachments[i].local);
    }

    // Nodes: the transition table and one name offset (from the header) per node.
    const int32_t numNodes = static_cast<int32_t>(m_nodes.size());
    w.I32(studio::hdr::kNumLocalNodes, numNodes);
    // The table is one byte per pair of nodes, a row for each starting node, and goes in exactly
    // as the builder holds it.
    w.I32(studio::hdr::kLocalNodeIndex, w.Append(m_transitions));
    const int32_t nodeNames = w.Reserve(numNodes * 4);
    w.I32(studio::hdr::kLocalNodeNameIndex, nodeNames);
    // With record 0 the field position is the place in the name array itself, and the stored
    // offset counts from the header.
    for (int32_t i = 0; i < numNodes; ++i) w.Name(0, nodeNames + 4 * i, m_nodes[static_cast<size_t>(i)]);

    // Flex controllers and rules.
    w.I32(studio::hdr::kNumFlexControllers, static_cast<int32_t>(m_flexControllers.size()));
    const int32_t fcs =
        w.Reserve(static_cast<int32_t>(m_flexControllers.size()) * studio::kFlexControllerBytes);
    w.I32(studio::hdr::kFlexControllerIndex, fcs);
    for (size_t i = 0; i < m_flexControllers.size(); ++i) {
        const int32_t at = fcs + static_cast<int32_t>(i) * studio::kFlexControllerBytes;
        w.Name(at, studio::flexctrl::kName, m_flexControllers[i].name);
        w.I32(at + studio::flexctrl::kLocalToGlobal, m_flexControllers[i].localToGlobal);
        w.F32(at + studio::flexctrl::kMin, m_flexControllers[i].min);
        w.F32(at + studio::flexctrl::kMax, m_flexControllers[i].max);
    }
    w.I32(studio::hdr::kNumFlexRules, static_cast<int32_t>(m_flexRules.size()));
    const int32_t frs = w.Reserve(static_cast<int32_t>(m_flexRules.size()) * studio::kFlexRuleBytes);
    w.I32(studio::hdr::kFlexRuleIndex, frs);
    for (size_t i = 0; i < m_flexRules.size(); ++i) {
        const int32_t at = frs + static_cast<int32_t>(i) * studio::kFlexRuleBytes;
        const FlexRuleDesc& r = m_flexRules[i];
        w.I32(at + studio::flexrule::kFlex, r.flex);
        w.I32(at + studio::flexrule::kNumOps, static_cast<int32_t>(r.ops.size()));
        // The ops of a rule are reserved after the complete rule array, so the rule records stay
        // contiguous however many ops each one has.
        const int32_t ops = w.Reserve(static_cast<int32_t>(r.ops.size()) * studio::kFlexOpBytes);
        w.Offset(at, studio::flexrule::kOpIndex, ops);
        for (size_t k = 0; k < r.ops.size(); ++k) {
            // An op is a pair of integers, the op code first and its value second.
            w.I32(ops + static_cast<int32_t>(k) * studio::kFlexOpBytes + studio::flexop::kOp, r.ops[k].first);
            w.I32(ops + static_cast<int32_t>(k) * studio::kFlexOpBytes + studio::flexop::kValue,
                  r.ops[k].second);
        }
    }

    // IK chains and model locks.
    w.I32(studio::hdr::kNumIKChains, static_cast<int32_t>(m_ikChains.size()));
    const int32_t chains = w.Reserve(static_cast<int32_t>(m_ikChains.size()) * studio::kIKChainBytes);
    w.I32(studio::hdr::kIKChainIndex, chains);
    for (size_t i = 0; i < m_ikChains.size(); ++i) {
        const int32_t at = chains + static_cast<int32_t>(i) * studio::kIKChainBytes;
        w.Name(at, studio::ikchain::kName, m_ikChains[i].name);
        // The link count is the same constant for every chain, which is also the number of bones
        // the loop below reads from the description.
        w.I32(at + studio::ikchain::kNumLinks, studio::ikchain::kLinks);
        const int32_t links = w.Reserve(studio::ikchain::kLinks * studio::kIKLinkBytes);
        w.Offset(at, studio::ikchain::kLinkIndex, links);
        for (int k = 0; k < studio::ikchain::kLinks; ++k) {
            w.I32(links + k * studio::kIKLinkBytes + studio::iklink::kBone, m_ikChains[i].bones[k]);
            w.Vec(links + k * studio::kIKLinkBytes + studio::iklink::kIdealBendingDirection,
                  m_ikChains[i].idealBend[k]);
        }
    }
    w.I32(studio::hdr::kNumLocalIKAutoplayLocks, static_cast<int32_t>(m_ikLocks.size()));
    const int32_t locks = w.Reserve(static_cast<int32_t>(m_ikLocks.size()) * studio::kIKLockBytes);
    w.I32(studio::hdr::kLocalIKAutoplayLockIndex, locks);
    for (size_t k = 0; k < m_ikLocks.size(); ++k) {
        const int32_t la = locks + static_cast<int32_t>(k) * studio::kIKLockBytes;
        w.I32(la + studio::iklock::kChain, m_ikLocks[k].chain);
        w.F32(la + studio::iklock::kPosWeight, m_ikLocks[k].posWeight);
        w.F32(la + studio::iklock::kLocalQWeight, m_ikLocks[k].localQWeight);
    }

    // Includes.
    w.I32(studio::hdr::kNumIncludeModels, static_cast<int32_t>(m_includes.size()));
    const int32_t incs = w.Reserve(static_cast<int32_t>(m_includes.size()) * studio::kIncludeBytes);
    w.I32(studio::hdr::kIncludeModelIndex, incs);
    for (size_t i = 0; i < m_includes.size(); ++i) {
        const int32_t at = incs + static_cast<int32_t>(i) * studio::kIncludeBytes;
        // The pair holds the label first, as AddInclude stored it. Swapping the two would make the
        // label name the file to load.
        w.Name(at, studio::include::kLabel, m_includes[i].first);
        w.Name(at, studio::include::kName, m_includes[i].second);
    }

    // Bones by case-insensitive name.
    std::vector<uint8_t> byName(static_cast<size_t>(numBones));
    // The table uses one byte per bone, so a bone index must fit in 0 to 255.
    for (int32_t i = 0; i < numBones; ++i) byName[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    // Sorts bone indexes by name, which lets a reader search by halves. Bones "root", "extra",
    // "hip" give the bytes 1, 2, 0. The stable sort keeps names that differ just in case in bone
    // order, so the result is the same on every run.
    std::stable_sort(byName.begin(), byName.end(), [&](uint8_t a, uint8_t b) {
        return strcasecmp(m_bones[a].name.c_str(), m_bones[b].name.c_str()) < 0;
    });
    // Single bytes need no alignment, so the table follows directly on the data before it.
    w.I32(studio::hdr::kBoneTableByName, w.Append(byName, 1));

    // Saved first frames.
    bool anyFirstFrame = false;
    // One animation with a saved frame is enough to need the table. With none, the header field
    // stays zero.
    for (const AnimDesc& a : m_anims) anyFirstFrame = anyFirstFrame || !a.firstFrame.empty();
    if (anyFirstFrame) {
        // One entry per animation, so the table is indexed like the animations. Entries hold
        // positions from the start of the image, and zero marks an animation without a saved
        // frame.
        const int32_t table = w.Reserve(static_cast<int32_t>(m_anims.size()) * 4);
        w.I32(studio::hdr::kFirstFrameTable, table);
        for (size_t i = 0; i < m_anims.size(); ++i)
            if (!m_anims[i].firstFrame.empty())
                w.I32(table + 4 * static_cast<int32_t>(i), w.Append(m_anims[i].firstFrame, 2));
    }

    // Has to follow the last Name call, since a name queued later would keep a zero offset. The
    // strings are unaligned, so no record should come after them.
    w.WriteStrings();
    // Written after the strings so that the length covers them. The animation blocks are separate
    // and not counted.
    w.I32(studio::hdr::kLength, static_cast<int32_t>(w.out.size()));
    built.bytes = std::move(w.out);
    return built;
}

// ============================================================================
// Ready models
// ============================================================================

namespace {

// A gentle swing of one axis over the animation, so every frame differs.
std::vector<float> Swing(int32_t frames, float amplitude, float phase) {
    // Each value is the amplitude times a step between -1 and 1. With amplitude 0.3 and phase 0,
    // the first frames give -0.3, 0.12 and -0.12. Eleven frames in a row all differ, and the
    // pattern then repeats.
    std::vector<float> v(static_cast<size_t>(frames));
    for (int32_t f = 0; f < frames; ++f)
        v[static_cast<size_t>(f)] =
            amplitude * (static_cast<float>((f * 7 + static_cast<int32_t>(phase * 10)) % 11) - 5.0f) / 5.0f;
    return v;
}

AnimDesc ChainAnim(const StudioModelBuilder& m, const char* name, int32_t frames, int32_t flags,
                   float phase) {
    AnimDesc a;
    a.name = name;
    a.frames = frames;
    a.flags = flags;
    std::vector<BoneTrack> tracks;
    // The flag must reach the tracks as well as the animation, so that the encoding matches how
    // the animation is marked.
    const bool delta = (flags & studio::anim::kDelta) != 0;
    // Starts at 1, so the root gets no track. The bones must already be in the model, because the
    // loop and the encoder both read them from it.
    for (int32_t b = 1; b < static_cast<int32_t>(m.Bones().size()); ++b) {
        BoneTrack t;
        t.bone = b;
        t.delta = delta;
        // Adding the bone index shifts the pattern, so bones do not move alike. At phase 0, frame
        // 0 gives bone 1 a value of 0.3 and bone 2 a value of 0.24.
        t.rotationFrames[1] = Swing(frames, 0.3f, phase + static_cast<float>(b));
        // The first bone below the root also moves by up to 2 units on its third axis, which gives
        // the model one position track per animation.
        if (b == 1) t.positionFrames[2] = Swing(frames, 2.0f, phase);
        tracks.push_back(t);
    }
    a.boneData = EncodeBoneAnims(m, tracks);
    return a;
}

}  // namespace

// A four-bone chain with at least one entry in most sections that Build writes. The bones come
// first because ChainAnim reads them, and the animation indexes are kept in variables for the
// sequence grids.
StudioModelBuilder ChainModel() {
    StudioModelBuilder m("chain");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("hip", 0, Vector(0, 0, 10)));
    m.AddBone(MakeBone("knee", 1, Vector(0, 0, -5), EulerRadians(0.0f, 0.2f, 0.0f)));
    m.AddBone(MakeBone("foot", 2, Vector(0, 0, -5)));
    m.SetHull(Vector(-8, -8, 0), Vector(8, 8, 16));
    m.SetViewBox(Vector(-10, -10, 0), Vector(10, 10, 18));

    // These become parameters 0 and 1, the numbers that the walk sequence uses in paramIndex.
    m.AddPoseParameter({"move_x", -1.0f, 1.0f, 0.0f});
    m.AddPoseParameter({"move_y", -1.0f, 1.0f, 0.0f});

    const int32_t idle = m.AddAnimation(ChainAnim(m, "idle", 10, 0, 0.0f));
    const int32_t w00 = m.AddAnimation(ChainAnim(m, "walk_00", 12, 0, 0.1f));
    const int32_t w10 = m.AddAnimation(ChainAnim(m, "walk_10", 12, 0, 0.2f));
    const int32_t w01 = m.AddAnimation(ChainAnim(m, "walk_01", 12, 0, 0.3f));
    const int32_t w11 = m.AddAnimation(ChainAnim(m, "walk_11", 12, 0, 0.4f));
    const int32_t delta = m.AddAnimation(ChainAnim(m, "delta", 5, studio::anim::kDelta, 0.5f));
    const int32_t world = m.AddAnimation(ChainAnim(m, "world", 5, 0, 0.6f));
    const int32_t autoplay = m.AddAnimation(ChainAnim(m, "autoplay", 8, 0, 0.7f));

    SequenceDesc s;
    s.label = "idle";
    s.activityName = "ACT_IDLE";
    s.flags = studio::seq::kLooping;
    s.grid = {static_cast<int16_t>(idle)};
    // Node 1 is "stand", which is added further down. The number is not checked, so the later
    // order is fine as long as the nodes keep their places.
    s.entryNode = s.exitNode = 1;
    s.bbMin = Vector(-4, -4, 0), s.bbMax = Vector(4, 4, 12);
    s.events.push_back({0.5f, 5001, 0, "step", ""});
    m.AddSequence(s);

    // Starting from a fresh description keeps the grid, events and nodes of the previous sequence
    // from leaking into this one.
    s = SequenceDesc();
    s.label = "walk";
    s.activityName = "ACT_WALK";
    s.flags = studio::seq::kLooping;
    // Four animations fill the 2 by 2 grid set below. Both axes run from -1 to 1, the full range
    // of the two pose parameters.
    s.grid = {static_cast<int16_t>(w00), static_cast<int16_t>(w10), static_cast<int16_t>(w01),
              static_cast<int16_t>(w11)};
    s.groupSize[0] = s.groupSize[1] = 2;
    s.paramIndex[0] = 0, s.paramIndex[1] = 1;
    s.paramStart[0] = s.paramStart[1] = -1.0f;
    s.paramEnd[0] = s.paramEnd[1] = 1.0f;
    s.entryNode = s.exitNode = 2;
    m.AddSequence(s);

    s = SequenceDesc();
    s.label = "delta";
    s.flags = studio::seq::kDelta;
    s.grid = {static_cast<int16_t>(delta)};
    // One weight for each of the four bones, as Build requires of a list that is not empty. The
    // root gets 0, so it takes no part.
    s.weights = {0.0f, 1.0f, 1.0f, 1.0f};
    m.AddSequence(s);

    s = SequenceDesc();
    s.label = "worldspace";
    s.flags = studio::seq::kWorldSpace;
    s.grid = {static_cast<int16_t>(world)};
    m.AddSequence(s);

    s = SequenceDesc();
    s.label = "layered";
    s.flags = studio::seq::kLocalLayers;
    s.grid = {static_cast<int16_t>(idle)};
    // Layers name sequences by index, so kChainDelta and kChainIdle have to match the order of the
    // AddSequence calls in this function.
    s.layers.push_back({static_cast<int16_t>(kChainDelta), 0, 0, 0.0f, 0.2f, 0.8f, 1.0f});
    s.layers.push_back(
        {static_cast<int16_t>(kChainIdle), 0, studio::autolayer::kLocal, 0.0f, 0.0f, 1.0f, 1.0f});
    m.AddSequence(s);

    s = SequenceDesc();
    s.label = "autoplay";
    s.flags = studio::seq::kAutoplay | studio::seq::kRealtime | studio::seq::kLooping;
    s.grid = {static_cast<int16_t>(autoplay)};
    // Weights the knee, bone 2, and leaves the other three at 0.
    s.weights = {0.0f, 0.0f, 1.0f, 0.0f};
    m.AddSequence(s);

    AttachmentDesc tip;
    tip.name = "foot_tip";
    tip.bone = 3;
    // Column 3 holds the translation, so this puts the attachment 2 units along the x axis of the
    // foot bone.
    tip.local[0][3] = 2.0f;
    m.AddAttachment(tip);

    HitboxSetDesc set;
    // The boxes go on bones 1 to 3, with the bone and group numbers equal. The root has no box.
    set.hitboxes.push_back({1, 1, Vector(-2, -2, -5), Vector(2, 2, 0)});
    set.hitboxes.push_back({2, 2, Vector(-2, -2, -5), Vector(2, 2, 0)});
    set.hitboxes.push_back({3, 3, Vector(-2, -3, -1), Vector(2, 3, 0)});
    m.AddHitboxSet(set);

    m.AddNode("stand");
    m.AddNode("move");
    // Both nodes must exist before this call. Together the two calls leave the table as 0, 2, 1,
    // 0: stand to move gives 2, and move to stand gives 1.
    m.SetNodeTransition(1, 2, 2);
    m.SetNodeTransition(2, 1, 1);

    IKChainDesc leg;
    leg.name = "leg";
    leg.bones[0] = 1, leg.bones[1] = 2, leg.bones[2] = 3;
    m.AddIKChain(leg);
    // Refers to chain 0, the leg added just above.
    m.AddModelIKLock({0, 1.0f, 0.0f});
    m.AddFlexController({"smile", 0});
    // Makes flex 0 a valid target for the rule that follows.
    m.SetFlexDescCount(1);
    m.AddFlexRule({0, {{1, 0}}});
    m.AddBoneController({1, 0x8, -45.0f, 45.0f, 0});
    m.SetSurfaceProp("flesh");
    return m;
}

// The main half of a pair for testing included models. The include name has to equal the name that
// IncludePairAnims gives its model.
StudioModelBuilder IncludePairMain() {
    StudioModelBuilder m("pair_main.mdl");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("hip", 0, Vector(0, 0, 8)));
    AnimDesc a;
    a.name = "main_idle";
    a.frames = 4;
    m.AddAnimation(a);
    SequenceDesc s;
    s.label = "main_idle";
    s.flags = studio::seq::kLooping;
    m.AddSequence(s);
    m.AddNode("main_node");
    m.AddInclude("pair_anims.mdl", "anims");
    m.SetSurfaceProp("metal");
    return m;
}

// The included half. The "extra" bone comes before "hip", so the same bone has index 1 in the main
// model and 2 here, and code that mixes up the two numberings gives a wrong bone.
StudioModelBuilder IncludePairAnims() {
    StudioModelBuilder m("pair_anims.mdl");
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("extra", 0, Vector(0, 1, 0)));
    m.AddBone(MakeBone("hip", 0, Vector(0, 0, 8)));
    AnimDesc a;
    a.name = "run";
    a.frames = 6;
    m.AddAnimation(a);
    // The description is reused, so the second animation has 6 frames as well and differs just in
    // name.
    a.name = "run_aim";
    m.AddAnimation(a);
    m.AddPoseParameter({"aim", -45.0f, 45.0f, 0.0f});
    SequenceDesc s;
    s.label = "anims_run";
    s.flags = studio::seq::kLooping;
    // Animations 0 and 1 lie along one axis that covers the whole range of "aim", the only pose
    // parameter here. The second axis keeps its default.
    s.grid = {0, 1};
    s.groupSize[0] = 2;
    s.paramIndex[0] = 0;
    s.paramStart[0] = -45.0f;
    s.paramEnd[0] = 45.0f;
    // Node 1 of this model is "anims_node", while node 1 of the main model is "main_node", so the
    // number has to be translated when the two are joined.
    s.entryNode = s.exitNode = 1;
    m.AddSequence(s);
    s = SequenceDesc();
    s.label = "anims_autoplay";
    s.flags = studio::seq::kAutoplay | studio::seq::kLooping;
    s.grid = {0};
    m.AddSequence(s);
    AttachmentDesc muzzle;
    muzzle.name = "muzzle";
    muzzle.bone = 2;  // "hip": bone 1 of the main model
    m.AddAttachment(muzzle);
    m.AddNode("anims_node");
    m.SetActivityListVersion(3);
    return m;
}

// Makes a chain of the requested length for tests of bone counts. Bone i hangs on bone i - 1,
// which gives bone 0 the parent -1, and each joint is 1 unit above the last. From 11 bones on, the
// name order differs from the bone order, as "b10" sorts before "b2".
StudioModelBuilder ManyBoneModel(int32_t bones) {
    StudioModelBuilder m("many_bones");
    for (int32_t i = 0; i < bones; ++i) {
        // Appended rather than prepended: GCC 12 takes a literal prepended to a
        // temporary for an overlapping copy of an impossible size.
        std::string name = "b";
        name += std::to_string(i);
        m.AddBone(MakeBone(name.c_str(), i - 1, Vector(0, 0, 1)));
    }
    AnimDesc a;
    a.name = "still";
    m.AddAnimation(a);
    SequenceDesc s;
    s.label = "still";
    m.AddSequence(s);
    return m;
}

// Overwrites one value in a built image, at a position counted from the start of the buffer: the
// record's offset plus the field's. The whole value must lie inside the buffer, as nothing checks
// it. Other fields, such as the stored length, are left as they are.
void PatchI32(std::vector<uint8_t>& bytes, int32_t offset, int32_t value) {
    studio::WriteI32(bytes.data() + offset, value);
}
void PatchI16(std::vector<uint8_t>& bytes, int32_t offset, int16_t value) {
    studio::WriteI16(bytes.data() + offset, value);
}
void PatchF32(std::vector<uint8_t>& bytes, int32_t offset, float value) {
    studio::WriteF32(bytes.data() + offset, value);
}
// Reads a field back, for example a section's offset from the header, which can then serve as the
// base for a patch. The same bounds rule holds.
int32_t ReadI32At(const std::vector<uint8_t>& bytes, int32_t offset) {
    return studio::ReadI32(bytes.data() + offset);
}

}  // namespace studiotest
