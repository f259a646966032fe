// Studio models read in place. The model cache hands the client the bytes of
// a compiled model; every record here is a small view over those bytes that
// reads its fields little-endian at fixed offsets. Nothing casts the buffer
// to a struct, so the layout never depends on the compiler or on alignment.
//
// One table of field offsets (namespace studio) serves the readers below and
// the test model builder, so that writing and reading cannot drift.
//
// Views do no range checks of their own: a model is used only after
// Studio_CheckModel has accepted it for the current cache serial (see
// CStudioHeader::Bind), which proves every offset, count and name the
// views can reach lies inside the model's stated length.
//
// Fields placed in bytes the core records leave free (used by sequence
// queries, events, layers, attachments, bounds, flex and the checks):
//   header     76 byte length of the model (int32)
//              80/92 hull min/max, 104/116 view box min/max (float[3])
//              172 number of hitbox sets
//              340 offset of the include records (StudioModelInclude)
//   sequence   8 activity name offset, 16 activity number, 20 activity
//              weight, 24 event count, 28 event offset (StudioEvent, 80
//              bytes), 32/44 box min/max (float[3]), 100 fade-in time,
//              104 fade-out time, 120 node flags (non-zero: may play
//              backwards as a transition); flag 0x2 = must not blend in
//   animation  4 name offset (used to merge includes by name), 8 frames
//              per second (float)
//   attachment 4 flags (0x10000 world-aligned)
//   pose param 4 flags (unused by the client)
//   flex ctrl  4 name offset
//   node names are found through the header's node name table
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/studiocache.h"
#include "lattice/utlvector.h"
#include "math/matrix.h"
#include "math/vector.h"

class IMDLCache;

// ============================================================================
// Field offsets, shared by reader and writer
// ============================================================================
namespace studio {

// The client's bone limit: poses and bone arrays hold this many bones.
constexpr int32_t kMaxBones = 128;
// Deepest chain of auto layers followed: a layer may name its own sequence.
constexpr int32_t kMaxLayerDepth = 8;
// Name fields of the header hold this many characters, terminated.
constexpr int32_t kHeaderNameBytes = 64;

// Record sizes.
constexpr int32_t kHeaderBytes = 384;
constexpr int32_t kBoneBytes = 216;
constexpr int32_t kBoneControllerBytes = 56;
constexpr int32_t kHitboxSetBytes = 12;
constexpr int32_t kHitboxBytes = 68;
constexpr int32_t kAnimDescBytes = 100;
constexpr int32_t kSequenceBytes = 212;
constexpr int32_t kAutoLayerBytes = 24;
constexpr int32_t kEventBytes = 80;
constexpr int32_t kPoseParamBytes = 20;
constexpr int32_t kAttachmentBytes = 92;
constexpr int32_t kIKChainBytes = 16;
constexpr int32_t kIKLinkBytes = 28;
constexpr int32_t kIKLockBytes = 32;
constexpr int32_t kIKRuleBytes = 152;
constexpr int32_t kMovementBytes = 44;
constexpr int32_t kFlexControllerBytes = 20;
constexpr int32_t kFlexRuleBytes = 12;
constexpr int32_t kFlexOpBytes = 8;
constexpr int32_t kIncludeBytes = 8;

namespace hdr {
constexpr int32_t kName = 12;
constexpr int32_t kLength = 76;
constexpr int32_t kHullMin = 80;
constexpr int32_t kHullMax = 92;
constexpr int32_t kViewMin = 104;
constexpr int32_t kViewMax = 116;
constexpr int32_t kFlags = 152;
constexpr int32_t kNumBones = 156;
constexpr int32_t kBoneIndex = 160;
constexpr int32_t kNumBoneControllers = 164;
constexpr int32_t kBoneControllerIndex = 168;
constexpr int32_t kNumHitboxSets = 172;
constexpr int32_t kHitboxSetIndex = 176;
constexpr int32_t kNumLocalAnim = 180;
constexpr int32_t kLocalAnimIndex = 184;
constexpr int32_t kNumLocalSeq = 188;
constexpr int32_t kLocalSeqIndex = 192;
constexpr int32_t kActivityListVersion = 196;
constexpr int32_t kNumSkinFamilies = 224;
constexpr int32_t kNumLocalAttachments = 240;
constexpr int32_t kLocalAttachmentIndex = 244;
constexpr int32_t kNumLocalNodes = 248;
constexpr int32_t kLocalNodeIndex = 252;
constexpr int32_t kLocalNodeNameIndex = 256;
constexpr int32_t kNumFlexDesc = 260;
constexpr int32_t kNumFlexControllers = 268;
constexpr int32_t kFlexControllerIndex = 272;
constexpr int32_t kNumFlexRules = 276;
constexpr int32_t kFlexRuleIndex = 280;
constexpr int32_t kNumIKChains = 284;
constexpr int32_t kIKChainIndex = 288;
constexpr int32_t kNumLocalPoseParams = 300;
constexpr int32_t kLocalPoseParamIndex = 304;
constexpr int32_t kSurfacePropIndex = 308;
constexpr int32_t kNumLocalIKAutoplayLocks = 320;
constexpr int32_t kLocalIKAutoplayLockIndex = 324;
constexpr int32_t kNumIncludeModels = 336;
constexpr int32_t kIncludeModelIndex = 340;
constexpr int32_t kBoneTableByName = 364;
constexpr int32_t kFirstFrameTable = 380;
}  // namespace hdr

namespace bone {
constexpr int32_t kName = 0;
constexpr int32_t kParent = 4;
constexpr int32_t kPos = 32;
constexpr int32_t kQuat = 44;
constexpr int32_t kRot = 60;
constexpr int32_t kPosScale = 72;
constexpr int32_t kRotScale = 84;
constexpr int32_t kPoseToBone = 96;
constexpr int32_t kAlignment = 144;
constexpr int32_t kFlags = 160;
constexpr int32_t kProcType = 164;
constexpr int32_t kProcIndex = 168;
constexpr int32_t kPhysicsBone = 172;
constexpr int32_t kSurfaceProp = 176;
constexpr int32_t kContents = 180;

constexpr int32_t kFlagAlwaysProcedural = 0x4;
constexpr int32_t kUsedByHitbox = 0x100;
constexpr int32_t kUsedByAttachment = 0x200;
constexpr int32_t kUsedByVertexLod0 = 0x400;
constexpr int32_t kUsedByBoneMerge = 0x40000;
constexpr int32_t kUsedByAnything = 0x7ff00;
constexpr int32_t kFixedAlignment = 0x100000;
constexpr int32_t kHasSavedPos = 0x200000;
constexpr int32_t kHasSavedRot = 0x400000;
}  // namespace bone

namespace bonectrl {
constexpr int32_t kBone = 0;
constexpr int32_t kType = 4;
constexpr int32_t kStart = 8;
constexpr int32_t kEnd = 12;
constexpr int32_t kInputField = 20;
}  // namespace bonectrl

namespace seq {
constexpr int32_t kLabel = 4;
constexpr int32_t kActivityName = 8;
constexpr int32_t kFlags = 12;
constexpr int32_t kActivity = 16;
constexpr int32_t kActivityWeight = 20;
constexpr int32_t kNumEvents = 24;
constexpr int32_t kEventIndex = 28;
constexpr int32_t kBBMin = 32;
constexpr int32_t kBBMax = 44;
constexpr int32_t kAnimIndexIndex = 60;
constexpr int32_t kGroupSize = 68;   // int32[2]
constexpr int32_t kParamIndex = 76;  // int32[2]
constexpr int32_t kParamStart = 84;  // float[2]
constexpr int32_t kParamEnd = 92;    // float[2]
constexpr int32_t kFadeInTime = 100;
constexpr int32_t kFadeOutTime = 104;
constexpr int32_t kEntryNode = 112;
constexpr int32_t kExitNode = 116;
constexpr int32_t kNodeFlags = 120;
constexpr int32_t kNumIKRules = 144;
constexpr int32_t kNumAutoLayers = 148;
constexpr int32_t kAutoLayerIndex = 152;
constexpr int32_t kWeightListIndex = 156;
constexpr int32_t kPoseKeyIndex = 160;
constexpr int32_t kNumIKLocks = 164;
constexpr int32_t kIKLockIndex = 168;

constexpr int32_t kLooping = 0x1;
constexpr int32_t kSnap = 0x2;  // must not blend in
constexpr int32_t kDelta = 0x4;
constexpr int32_t kAutoplay = 0x8;
constexpr int32_t kPost = 0x10;
constexpr int32_t kRealtime = 0x100;
constexpr int32_t kLocalLayers = 0x200;
constexpr int32_t kActivityResolved = 0x1000;
constexpr int32_t kEventsResolved = 0x2000;
constexpr int32_t kWorldSpace = 0x4000;
}  // namespace seq

namespace autolayer {
constexpr int32_t kSequence = 0;  // int16
constexpr int32_t kPose = 2;      // int16
constexpr int32_t kFlags = 4;
constexpr int32_t kStart = 8;
constexpr int32_t kPeak = 12;
constexpr int32_t kTail = 16;
constexpr int32_t kEnd = 20;

constexpr int32_t kSpline = 0x40;
constexpr int32_t kXFade = 0x80;
constexpr int32_t kNoBlend = 0x200;
constexpr int32_t kLocal = 0x1000;
constexpr int32_t kPoseDriven = 0x4000;
}  // namespace autolayer

namespace event {
constexpr int32_t kCycle = 0;
constexpr int32_t kEvent = 4;
constexpr int32_t kType = 8;
constexpr int32_t kOptions = 12;  // char[64]
constexpr int32_t kOptionsBytes = 64;
constexpr int32_t kName = 76;
}  // namespace event

namespace anim {
constexpr int32_t kBaseHeader = 0;
constexpr int32_t kName = 4;
constexpr int32_t kFps = 8;
constexpr int32_t kFlags = 12;
constexpr int32_t kNumFrames = 16;
constexpr int32_t kNumMovements = 20;
constexpr int32_t kMovementIndex = 24;
constexpr int32_t kAnimBlock = 52;
constexpr int32_t kAnimIndex = 56;
constexpr int32_t kNumIKRules = 60;
constexpr int32_t kIKRuleIndex = 64;
constexpr int32_t kAnimBlockIKRuleIndex = 68;

constexpr int32_t kDelta = 0x4;
constexpr int32_t kAllZeros = 0x20;
}  // namespace anim

namespace movement {
constexpr int32_t kEndFrame = 0;
constexpr int32_t kStartSpeed = 8;
constexpr int32_t kEndSpeed = 12;
constexpr int32_t kEndYaw = 16;  // degrees
constexpr int32_t kDirection = 20;
constexpr int32_t kEndPosition = 32;
}  // namespace movement

namespace pose {
constexpr int32_t kName = 0;
constexpr int32_t kFlags = 4;
constexpr int32_t kStart = 8;
constexpr int32_t kEnd = 12;
constexpr int32_t kLoop = 16;
}  // namespace pose

namespace attach {
constexpr int32_t kName = 0;
constexpr int32_t kFlags = 4;
constexpr int32_t kLocalBone = 8;
constexpr int32_t kLocal = 12;  // Matrix3x4

constexpr int32_t kWorldAlign = 0x10000;
}  // namespace attach

namespace hitboxset {
constexpr int32_t kName = 0;
constexpr int32_t kNumHitboxes = 4;
constexpr int32_t kHitboxIndex = 8;
}  // namespace hitboxset

namespace hitbox {
constexpr int32_t kBone = 0;
constexpr int32_t kGroup = 4;
constexpr int32_t kMin = 8;
constexpr int32_t kMax = 20;
}  // namespace hitbox

namespace ikchain {
constexpr int32_t kName = 0;
constexpr int32_t kLinkType = 4;
constexpr int32_t kNumLinks = 8;
constexpr int32_t kLinkIndex = 12;
// The chain's links are hip, knee and foot.
constexpr int32_t kLinks = 3;
}  // namespace ikchain

namespace iklink {
constexpr int32_t kBone = 0;
constexpr int32_t kIdealBendingDirection = 4;
}  // namespace iklink

namespace iklock {
constexpr int32_t kChain = 0;
constexpr int32_t kPosWeight = 4;
constexpr int32_t kLocalQWeight = 8;
}  // namespace iklock

namespace ikrule {
constexpr int32_t kType = 4;
constexpr int32_t kChain = 8;
constexpr int32_t kBone = 12;
constexpr int32_t kSlot = 16;
constexpr int32_t kHeight = 20;
constexpr int32_t kRadius = 24;
constexpr int32_t kFloor = 28;
constexpr int32_t kPos = 32;
constexpr int32_t kQuat = 44;
constexpr int32_t kCompressedError = 60;
constexpr int32_t kFirstFrame = 68;
constexpr int32_t kError = 72;
constexpr int32_t kStart = 76;
constexpr int32_t kPeak = 80;
constexpr int32_t kTail = 84;
constexpr int32_t kEnd = 88;
constexpr int32_t kAttachment = 120;

constexpr int32_t kBoneRelative = 1;
constexpr int32_t kLock = 2;
constexpr int32_t kGround = 3;
constexpr int32_t kRelease = 4;
constexpr int32_t kAttachmentRule = 5;
constexpr int32_t kUnlatch = 6;

// A rule drives one of this many IK targets.
constexpr int32_t kMaxTargets = 12;
// A model has at most this many IK chains.
constexpr int32_t kMaxChains = 32;

// Uncompressed error sample: position float[3], rotation float[4].
constexpr int32_t kErrorBytes = 28;
// Compressed error record: six scales (float), then six int16 stream
// offsets from the record's start.
constexpr int32_t kCompressedScales = 0;
constexpr int32_t kCompressedOffsets = 24;
constexpr int32_t kCompressedErrorBytes = 36;
}  // namespace ikrule

namespace flexctrl {
constexpr int32_t kName = 4;
constexpr int32_t kLocalToGlobal = 8;
constexpr int32_t kMin = 12;
constexpr int32_t kMax = 16;
}  // namespace flexctrl

namespace flexrule {
constexpr int32_t kFlex = 0;
constexpr int32_t kNumOps = 4;
constexpr int32_t kOpIndex = 8;
}  // namespace flexrule

namespace flexop {
constexpr int32_t kOp = 0;
constexpr int32_t kValue = 4;
}  // namespace flexop

namespace include {
constexpr int32_t kLabel = 0;
constexpr int32_t kName = 4;
}  // namespace include

// Per-bone animation records (StudioBoneAnim); read by the decoders.
namespace boneanim {
constexpr int32_t kBone = 0;   // uint8; 255 ends the list in included models
constexpr int32_t kFlags = 1;  // uint8
constexpr int32_t kNext = 2;   // int16, from this record; 0 = last
constexpr int32_t kData = 4;
constexpr int32_t kRecordBytes = 4;
constexpr int32_t kEndOfList = 255;

constexpr int32_t kRawPos = 0x01;
constexpr int32_t kRawRot = 0x02;
constexpr int32_t kAnimPos = 0x04;
constexpr int32_t kAnimRot = 0x08;
constexpr int32_t kDelta = 0x10;
}  // namespace boneanim

// ---- Little-endian reads and writes --------------------------------------

inline int32_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
inline int16_t ReadI16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline float ReadF32(const uint8_t* p) {
    const uint32_t bits = static_cast<uint32_t>(ReadI32(p));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline void WriteI32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}
inline void WriteI16(uint8_t* p, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}
inline void WriteF32(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    WriteI32(p, static_cast<int32_t>(bits));
}

}  // namespace studio

// ============================================================================
// Record views
// ============================================================================

// A view over one record; null views answer IsValid() false and must not be
// read. Copying a view copies the pointer only.
class StudioRecord {
public:
    StudioRecord() = default;
    explicit StudioRecord(const uint8_t* base) : m_base(base) {}

    bool IsValid() const { return m_base != nullptr; }
    const uint8_t* Base() const { return m_base; }
    bool operator==(const StudioRecord& o) const { return m_base == o.m_base; }

protected:
    int32_t I32(int32_t off) const { return studio::ReadI32(m_base + off); }
    int16_t I16(int32_t off) const { return studio::ReadI16(m_base + off); }
    uint8_t U8(int32_t off) const { return m_base[off]; }
    float F32(int32_t off) const { return studio::ReadF32(m_base + off); }
    Vector Vec(int32_t off) const { return Vector(F32(off), F32(off + 4), F32(off + 8)); }
    Quaternion Quat(int32_t off) const {
        return Quaternion(F32(off), F32(off + 4), F32(off + 8), F32(off + 12));
    }
    Matrix3x4 Matrix(int32_t off) const;
    // Text at an offset from this record.
    const char* Text(int32_t off) const { return reinterpret_cast<const char*>(m_base + off); }
    const char* TextAt(int32_t fieldOff) const { return Text(I32(fieldOff)); }

    const uint8_t* m_base = nullptr;
};

class StudioBone : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    const char* Name() const { return TextAt(studio::bone::kName); }
    int32_t Parent() const { return I32(studio::bone::kParent); }
    Vector Pos() const { return Vec(studio::bone::kPos); }
    Quaternion Quat() const { return StudioRecord::Quat(studio::bone::kQuat); }
    EulerRadians Rot() const;
    Vector PosScale() const { return Vec(studio::bone::kPosScale); }
    Vector RotScale() const { return Vec(studio::bone::kRotScale); }
    Matrix3x4 PoseToBone() const { return Matrix(studio::bone::kPoseToBone); }
    Quaternion Alignment() const { return StudioRecord::Quat(studio::bone::kAlignment); }
    int32_t Flags() const { return I32(studio::bone::kFlags); }
    int32_t ProcType() const { return I32(studio::bone::kProcType); }
    // Start of the procedural data; null for none.
    const uint8_t* ProcData() const;
    int32_t PhysicsBone() const { return I16(studio::bone::kPhysicsBone); }
    const char* SurfaceProp() const { return TextAt(studio::bone::kSurfaceProp); }
    int32_t Contents() const { return I32(studio::bone::kContents); }
};

class StudioBoneController : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    int32_t Bone() const { return I32(studio::bonectrl::kBone); }
    int32_t Type() const { return I32(studio::bonectrl::kType); }
    float Start() const { return F32(studio::bonectrl::kStart); }
    float End() const { return F32(studio::bonectrl::kEnd); }
    int32_t InputField() const { return I32(studio::bonectrl::kInputField); }
};

class StudioAutoLayer : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    int32_t Sequence() const { return I16(studio::autolayer::kSequence); }
    int32_t Pose() const { return I16(studio::autolayer::kPose); }
    int32_t Flags() const { return I32(studio::autolayer::kFlags); }
    float Start() const { return F32(studio::autolayer::kStart); }
    float Peak() const { return F32(studio::autolayer::kPeak); }
    float Tail() const { return F32(studio::autolayer::kTail); }
    float End() const { return F32(studio::autolayer::kEnd); }
};

class StudioEvent : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    float Cycle() const { return F32(studio::event::kCycle); }
    int32_t Event() const { return I32(studio::event::kEvent); }
    int32_t Type() const { return I32(studio::event::kType); }
    // Terminated inside its 64 bytes (checked).
    const char* Options() const { return Text(studio::event::kOptions); }
    const char* Name() const { return TextAt(studio::event::kName); }
};

class StudioIKLock : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    int32_t Chain() const { return I32(studio::iklock::kChain); }
    float PosWeight() const { return F32(studio::iklock::kPosWeight); }
    float LocalQWeight() const { return F32(studio::iklock::kLocalQWeight); }
};

class StudioSequenceDesc : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    const char* Label() const { return TextAt(studio::seq::kLabel); }
    const char* ActivityName() const { return TextAt(studio::seq::kActivityName); }
    int32_t Flags() const { return I32(studio::seq::kFlags); }
    int32_t Activity() const { return I32(studio::seq::kActivity); }
    int32_t ActivityWeight() const { return I32(studio::seq::kActivityWeight); }
    int32_t NumEvents() const { return I32(studio::seq::kNumEvents); }
    StudioEvent Event(int32_t i) const;
    Vector BBMin() const { return Vec(studio::seq::kBBMin); }
    Vector BBMax() const { return Vec(studio::seq::kBBMax); }
    // Animation index (local to the sequence's model) at grid column x, row y;
    // the caller keeps x and y inside the grid.
    int32_t Anim(int32_t x, int32_t y) const;
    int32_t GroupSize(int32_t axis) const { return I32(studio::seq::kGroupSize + 4 * axis); }
    int32_t ParamIndex(int32_t axis) const { return I32(studio::seq::kParamIndex + 4 * axis); }
    float ParamStart(int32_t axis) const { return F32(studio::seq::kParamStart + 4 * axis); }
    float ParamEnd(int32_t axis) const { return F32(studio::seq::kParamEnd + 4 * axis); }
    float FadeInTime() const { return F32(studio::seq::kFadeInTime); }
    float FadeOutTime() const { return F32(studio::seq::kFadeOutTime); }
    int32_t EntryNode() const { return I32(studio::seq::kEntryNode); }
    int32_t ExitNode() const { return I32(studio::seq::kExitNode); }
    int32_t NodeFlags() const { return I32(studio::seq::kNodeFlags); }
    int32_t NumIKRules() const { return I32(studio::seq::kNumIKRules); }
    int32_t NumAutoLayers() const { return I32(studio::seq::kNumAutoLayers); }
    StudioAutoLayer AutoLayer(int32_t i) const;
    // Weight of a bone of the sequence's model.
    float Weight(int32_t bone) const;
    bool HasPoseKeys() const { return I32(studio::seq::kPoseKeyIndex) != 0; }
    // Key of column `column` of axis `axis` (see HasPoseKeys).
    float PoseKey(int32_t axis, int32_t column) const;
    int32_t NumIKLocks() const { return I32(studio::seq::kNumIKLocks); }
    StudioIKLock IKLock(int32_t i) const;
};

// A movement segment (44 bytes): how an animation carries the entity from
// the previous segment's last frame to this one's.
class StudioMovement : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    int32_t EndFrame() const { return I32(studio::movement::kEndFrame); }
    float StartSpeed() const { return F32(studio::movement::kStartSpeed); }  // units/s
    float EndSpeed() const { return F32(studio::movement::kEndSpeed); }      // units/s
    float EndYaw() const { return F32(studio::movement::kEndYaw); }          // degrees
    Vector Direction() const { return Vec(studio::movement::kDirection); }
    Vector EndPosition() const { return Vec(studio::movement::kEndPosition); }
};

// An IK rule (152 bytes): where an IK chain's end bone should be over a
// stretch of an animation's cycle. Error data offsets count from the rule.
class StudioIKRule : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    int32_t Type() const { return I32(studio::ikrule::kType); }
    int32_t Chain() const { return I32(studio::ikrule::kChain); }
    int32_t Bone() const { return I32(studio::ikrule::kBone); }
    int32_t Slot() const { return I32(studio::ikrule::kSlot); }
    float Height() const { return F32(studio::ikrule::kHeight); }
    float Radius() const { return F32(studio::ikrule::kRadius); }
    float Floor() const { return F32(studio::ikrule::kFloor); }
    Vector Pos() const { return Vec(studio::ikrule::kPos); }
    Quaternion Quat() const { return StudioRecord::Quat(studio::ikrule::kQuat); }
    int32_t CompressedErrorIndex() const { return I32(studio::ikrule::kCompressedError); }
    int32_t FirstFrame() const { return I32(studio::ikrule::kFirstFrame); }
    int32_t ErrorIndex() const { return I32(studio::ikrule::kError); }
    float Start() const { return F32(studio::ikrule::kStart); }
    float Peak() const { return F32(studio::ikrule::kPeak); }
    float Tail() const { return F32(studio::ikrule::kTail); }
    float End() const { return F32(studio::ikrule::kEnd); }
    // Attachment rules only; terminated inside the model (checked).
    const char* AttachmentName() const { return TextAt(studio::ikrule::kAttachment); }
    // Start of the compressed error record / the first error sample; null
    // for none.
    const uint8_t* CompressedError() const {
        return CompressedErrorIndex() != 0 ? m_base + CompressedErrorIndex() : nullptr;
    }
    const uint8_t* Error() const { return ErrorIndex() != 0 ? m_base + ErrorIndex() : nullptr; }
};

// One uncompressed IK error sample (28 bytes).
class StudioIKError : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    Vector Pos() const { return Vec(0); }
    Quaternion Quat() const { return StudioRecord::Quat(12); }
};

class StudioAnimDesc : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    // Offset back to the header (negative or zero).
    int32_t BaseHeader() const { return I32(studio::anim::kBaseHeader); }
    const char* Name() const { return TextAt(studio::anim::kName); }
    float Fps() const { return F32(studio::anim::kFps); }
    int32_t Flags() const { return I32(studio::anim::kFlags); }
    int32_t NumFrames() const { return I32(studio::anim::kNumFrames); }
    int32_t NumMovements() const { return I32(studio::anim::kNumMovements); }
    StudioMovement Movement(int32_t i) const;
    int32_t AnimBlock() const { return I32(studio::anim::kAnimBlock); }
    int32_t AnimIndex() const { return I32(studio::anim::kAnimIndex); }
    int32_t NumIKRules() const { return I32(studio::anim::kNumIKRules); }
    int32_t IKRuleIndex() const { return I32(studio::anim::kIKRuleIndex); }
    int32_t AnimBlockIKRuleIndex() const { return I32(studio::anim::kAnimBlockIKRuleIndex); }
};

class StudioPoseParamDesc : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    const char* Name() const { return TextAt(studio::pose::kName); }
    float Start() const { return F32(studio::pose::kStart); }
    float End() const { return F32(studio::pose::kEnd); }
    float Loop() const { return F32(studio::pose::kLoop); }
};

class StudioAttachment : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    const char* Name() const { return TextAt(studio::attach::kName); }
    int32_t Flags() const { return I32(studio::attach::kFlags); }
    int32_t LocalBone() const { return I32(studio::attach::kLocalBone); }
    Matrix3x4 Local() const { return Matrix(studio::attach::kLocal); }
};

class StudioHitbox : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    int32_t Bone() const { return I32(studio::hitbox::kBone); }
    int32_t Group() const { return I32(studio::hitbox::kGroup); }
    Vector Min() const { return Vec(studio::hitbox::kMin); }
    Vector Max() const { return Vec(studio::hitbox::kMax); }
};

class StudioHitboxSet : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    const char* Name() const { return TextAt(studio::hitboxset::kName); }
    int32_t NumHitboxes() const { return I32(studio::hitboxset::kNumHitboxes); }
    StudioHitbox Hitbox(int32_t i) const;
};

class StudioIKLink : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    int32_t Bone() const { return I32(studio::iklink::kBone); }
    Vector IdealBendingDirection() const { return Vec(studio::iklink::kIdealBendingDirection); }
};

class StudioIKChain : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    // i is 0 (hip), 1 (knee) or 2 (foot).
    StudioIKLink Link(int32_t i) const;
};

class StudioFlexController : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    const char* Name() const { return TextAt(studio::flexctrl::kName); }
    int32_t LocalToGlobal() const { return I32(studio::flexctrl::kLocalToGlobal); }
    // The controller's range in its own units.
    float Min() const { return F32(studio::flexctrl::kMin); }
    float Max() const { return F32(studio::flexctrl::kMax); }
};

class StudioFlexOp : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    int32_t Op() const { return I32(studio::flexop::kOp); }
    int32_t Index() const { return I32(studio::flexop::kValue); }
    float Value() const { return F32(studio::flexop::kValue); }
};

class StudioFlexRule : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    int32_t Flex() const { return I32(studio::flexrule::kFlex); }
    int32_t NumOps() const { return I32(studio::flexrule::kNumOps); }
    StudioFlexOp Op(int32_t i) const;
};

class StudioModelInclude : public StudioRecord {
public:
    using StudioRecord::StudioRecord;
    const char* Label() const { return TextAt(studio::include::kLabel); }
    const char* Name() const { return TextAt(studio::include::kName); }
};

// The model file's header. Holds a writable pointer: the activity-list
// version and sequence activities are written back into the model.
class StudioModelHeader : public StudioRecord {
public:
    StudioModelHeader() = default;
    explicit StudioModelHeader(uint8_t* base) : StudioRecord(base), m_mutable(base) {}

    uint8_t* MutableBase() const { return m_mutable; }

    // Terminated inside its 64 bytes (checked).
    const char* Name() const { return Text(studio::hdr::kName); }
    int32_t Length() const { return I32(studio::hdr::kLength); }
    Vector HullMin() const { return Vec(studio::hdr::kHullMin); }
    Vector HullMax() const { return Vec(studio::hdr::kHullMax); }
    Vector ViewMin() const { return Vec(studio::hdr::kViewMin); }
    Vector ViewMax() const { return Vec(studio::hdr::kViewMax); }
    int32_t Flags() const { return I32(studio::hdr::kFlags); }

    int32_t NumBones() const { return I32(studio::hdr::kNumBones); }
    StudioBone Bone(int32_t i) const;
    int32_t NumBoneControllers() const { return I32(studio::hdr::kNumBoneControllers); }
    StudioBoneController BoneController(int32_t i) const;
    int32_t NumHitboxSets() const { return I32(studio::hdr::kNumHitboxSets); }
    StudioHitboxSet HitboxSet(int32_t i) const;
    int32_t NumLocalAnims() const { return I32(studio::hdr::kNumLocalAnim); }
    StudioAnimDesc LocalAnim(int32_t i) const;
    int32_t NumLocalSeqs() const { return I32(studio::hdr::kNumLocalSeq); }
    StudioSequenceDesc LocalSeq(int32_t i) const;
    int32_t ActivityListVersion() const { return I32(studio::hdr::kActivityListVersion); }
    void SetActivityListVersion(int32_t v) const;
    int32_t NumSkinFamilies() const { return I32(studio::hdr::kNumSkinFamilies); }
    int32_t NumLocalAttachments() const { return I32(studio::hdr::kNumLocalAttachments); }
    StudioAttachment LocalAttachment(int32_t i) const;
    int32_t NumLocalNodes() const { return I32(studio::hdr::kNumLocalNodes); }
    // Byte of the node transition table at (from - 1) * nodes + (to - 1).
    int32_t LocalNodeTransition(int32_t from, int32_t to) const;
    // Entry `i` of the node name table; the caller keeps i in range.
    const char* LocalNodeName(int32_t i) const;
    int32_t NumFlexDescs() const { return I32(studio::hdr::kNumFlexDesc); }
    int32_t NumFlexControllers() const { return I32(studio::hdr::kNumFlexControllers); }
    StudioFlexController FlexController(int32_t i) const;
    int32_t NumFlexRules() const { return I32(studio::hdr::kNumFlexRules); }
    StudioFlexRule FlexRule(int32_t i) const;
    int32_t NumIKChains() const { return I32(studio::hdr::kNumIKChains); }
    StudioIKChain IKChain(int32_t i) const;
    int32_t NumLocalPoseParams() const { return I32(studio::hdr::kNumLocalPoseParams); }
    StudioPoseParamDesc LocalPoseParam(int32_t i) const;
    const char* SurfaceProp() const { return TextAt(studio::hdr::kSurfacePropIndex); }
    int32_t NumLocalIKLocks() const { return I32(studio::hdr::kNumLocalIKAutoplayLocks); }
    StudioIKLock LocalIKLock(int32_t i) const;
    int32_t NumIncludeModels() const { return I32(studio::hdr::kNumIncludeModels); }
    StudioModelInclude IncludeModel(int32_t i) const;
    // Position `i` of the bone-by-name table.
    int32_t BoneByNameEntry(int32_t i) const;
    // Saved first-frame data of a local animation; null for none.
    const uint8_t* FirstFrame(int32_t localAnim) const;

private:
    uint8_t* m_mutable = nullptr;
};

// ============================================================================
// Model checks
// ============================================================================

// Why a model was refused: the check's name, for the one warning.
struct StudioCheckResult {
    bool ok = true;
    const char* check = "";
};

// Every count, offset, record, name and index of a model's bytes, against its
// stated length (header field 76). Included models are checked on their own.
// `bytes` must hold at least the stated length; `available` is what the
// caller has (the model is refused when the stated length exceeds it).
StudioCheckResult Studio_CheckModel(const uint8_t* bytes, int32_t available);

// The per-bone animation records of one animation at `data` (`bytes` long):
// records move forward with rising bones below `boneCount`, every record
// and stream lies inside the data, every stream ends inside it.
// `includedList` allows bone 255 as the end of the list.
bool Studio_CheckBoneAnims(const uint8_t* data, int32_t bytes, int32_t boneCount, bool includedList);

// The cached verdict for a model under the model cache's current serial:
// checked once per header and serial; a refused model is warned about once,
// by name and check ("Model <name> refused: <check>").
bool Studio_IsModelUsable(const uint8_t* header, uint32_t serial);
// Forgets every cached verdict (tests).
void Studio_ForgetModelChecks();

// ============================================================================
// CStudioHeader: the per-entity wrapper
// ============================================================================

class CStudioHeader {
public:
    explicit CStudioHeader(IMDLCache* modelCache);
    CStudioHeader(const CStudioHeader&) = delete;
    CStudioHeader& operator=(const CStudioHeader&) = delete;

    // As the constructor, then binds.
    void Init(uint8_t* header, IMDLCache* modelCache);
    // A header the checks refuse binds as no model (and stays stale).
    void Bind(uint8_t* header);
    void InstallVirtualModel(const StudioVirtualModel* vmodel);
    bool IsVirtualModelReady();

    // Bound to a model and not stale.
    bool IsValid() const { return m_header.IsValid() && !IsStale(); }
    bool IsStale() const;
    uint32_t BoundSerial() const { return m_boundSerial; }

    const StudioModelHeader& Header() const { return m_header; }
    const StudioVirtualModel* VirtualModel() const { return m_vmodel; }

    int32_t BoneCount() const { return m_header.NumBones(); }
    StudioBone Bone(int32_t i) const { return m_header.Bone(i); }

    int32_t SequenceCount() const;
    int32_t PoseParameterCount() const;
    int32_t AttachmentCount() const;
    int32_t IKLockCount() const;

    StudioSequenceDesc Sequence(int32_t i);
    StudioAnimDesc Animation(int32_t i);
    StudioModelHeader GroupHeaderOfSequence(int32_t i);
    StudioModelHeader GroupHeaderOfAnimation(int32_t i);
    StudioPoseParamDesc PoseParameter(int32_t i);
    StudioAttachment Attachment(int32_t i);
    int32_t AttachmentBone(int32_t i);
    StudioIKLock IKLock(int32_t i);

    // Node numbers count from 1.
    const char* NodeName(int32_t node);
    int32_t SequenceEntryNode(int32_t sequence);
    int32_t SequenceExitNode(int32_t sequence);
    int32_t NodeTransition(int32_t from, int32_t to);

    int32_t MasterAnimationOfSequence(int32_t sequence, int32_t localAnimation);
    int32_t MasterSequenceOfSequence(int32_t sequence, int32_t localSequence);
    int32_t MasterPoseOfSequence(int32_t sequence, int32_t localPose);
    int32_t MasterBoneOfSequence(int32_t sequence, int32_t groupBone);
    // The sequence group's bone of a master bone; -1 when absent (the
    // identity without a virtual model).
    int32_t GroupBoneOfSequence(int32_t sequence, int32_t masterBone);
    // The animation group's master bone of one of its bones; -1 when absent.
    int32_t MasterBoneOfAnimation(int32_t animation, int32_t groupBone);
    // Group-local index of a master animation (the index without a virtual
    // model).
    int32_t LocalAnimationIndex(int32_t animation);

    int32_t OldestActivityListVersion();
    void StampActivityListVersion(int32_t version);

    // Start of an animation's per-bone records (and their length); null
    // while its block is not loaded or when its data fails the checks.
    const uint8_t* AnimData(StudioAnimDesc animation, int32_t* bytes = nullptr);
    StudioIKRule AnimIKRule(StudioAnimDesc animation, int32_t i);
    // Count of the model's autoplay sequences; `list` gets them.
    int32_t AutoplaySequences(const uint16_t** list);

    // Header of a group, resolved through the model-info interface and
    // cached; a null view for an unknown group.
    StudioModelHeader GroupHeader(int32_t group);
    // Group of a master sequence and of a master animation (0 without a
    // virtual model).
    int32_t GroupOfSequence(int32_t sequence) const;
    int32_t GroupOfAnimation(int32_t animation) const;

private:
    const StudioModelGroup* Group(int32_t group) const;

    StudioModelHeader m_header;
    const StudioVirtualModel* m_vmodel = nullptr;
    CUtlVector<uint8_t*> m_groupHeaders;
    uint32_t m_boundSerial = 0;
    const uint32_t* m_pSerial = nullptr;
};

int32_t Studio_FindBoneByName(CStudioHeader* hdr, const char* name);
int32_t Studio_FindAttachmentByName(CStudioHeader* hdr, const char* name);
const char* Studio_SurfacePropName(CStudioHeader* hdr);
