// A small studio-model writer for tests, fuzz seeds and benchmarks. Tests
// describe a model record by record; Build lays the records out and writes
// every field through the same offset table the client reads with
// (animation/studio.h), so the two cannot drift. Nothing here comes from any
// shipped model.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "animation/studio.h"

namespace studiotest {

inline Matrix3x4 IdentityMatrix() {
    Matrix3x4 m;
    m[0][0] = m[1][1] = m[2][2] = 1.0f;
    return m;
}

// A bone matrix's translation, and its column `c`.
inline Vector Origin(const Matrix3x4& m) { return Vector(m[0][3], m[1][3], m[2][3]); }
inline Vector Column(const Matrix3x4& m, int c) { return Vector(m[0][c], m[1][c], m[2][c]); }

// Pose parameters for a model that has none.
inline const float kNoPose[2] = {0.0f, 0.0f};

struct BoneDesc {
    std::string name;
    int32_t parent = -1;
    Vector pos;
    EulerRadians rot;
    Quaternion quat{0.0f, 0.0f, 0.0f, 1.0f};  // must match rot; see MakeBone
    Vector posScale{1.0f / 32.0f, 1.0f / 32.0f, 1.0f / 32.0f};
    Vector rotScale{1.0f / 4096.0f, 1.0f / 4096.0f, 1.0f / 4096.0f};
    Quaternion alignment{0.0f, 0.0f, 0.0f, 1.0f};
    // Model space to the bone's space in the reference pose.
    Matrix3x4 poseToBone = IdentityMatrix();
    // Every used-by bit by default, so any mask selects the bone.
    int32_t flags = studio::bone::kUsedByAnything;
    int32_t procType = 0;
    std::vector<uint8_t> procData;  // written when non-empty
    int32_t physicsBone = 0;
    std::string surfaceProp = "default";
    int32_t contents = 1;
};
// A bone whose default quaternion is computed from its Euler angles.
BoneDesc MakeBone(const char* name, int32_t parent, const Vector& pos,
                  const EulerRadians& rot = EulerRadians());

struct BoneControllerDesc {
    int32_t bone = 0;
    int32_t type = 0;
    float start = 0.0f;
    float end = 0.0f;
    int32_t inputField = 0;
};

struct EventDesc {
    float cycle = 0.0f;
    int32_t event = 0;
    int32_t type = 0;
    std::string options;  // at most 63 characters
    std::string name;
};

struct AutoLayerDesc {
    int16_t sequence = 0;  // local
    int16_t pose = 0;      // local
    int32_t flags = 0;
    float start = 0.0f, peak = 0.0f, tail = 0.0f, end = 0.0f;
};

struct IKLockDesc {
    int32_t chain = 0;
    float posWeight = 0.0f;
    float localQWeight = 0.0f;
};

struct SequenceDesc {
    std::string label;
    std::string activityName;
    int32_t flags = 0;
    int32_t activity = -1;
    int32_t activityWeight = 0;
    std::vector<EventDesc> events;
    Vector bbMin, bbMax;
    // Row-major local animation indexes, groupSize[0] × groupSize[1].
    std::vector<int16_t> grid{0};
    int32_t groupSize[2] = {1, 1};
    int32_t paramIndex[2] = {-1, -1};
    float paramStart[2] = {0.0f, 0.0f};
    float paramEnd[2] = {1.0f, 1.0f};
    float fadeIn = 0.2f, fadeOut = 0.2f;
    int32_t entryNode = 0, exitNode = 0, nodeFlags = 0;
    int32_t numIKRules = 0;
    std::vector<AutoLayerDesc> layers;
    // Per bone; empty means 1 for every bone.
    std::vector<float> weights;
    // groupSize[0] floats per axis when non-empty.
    std::vector<float> poseKeys;
    std::vector<IKLockDesc> ikLocks;
};

// One movement segment of an animation (see StudioMovement).
struct MovementDesc {
    int32_t endFrame = 0;
    float startSpeed = 0.0f, endSpeed = 0.0f;
    float endYaw = 0.0f;  // degrees
    Vector direction;
    Vector endPosition;
};

struct AnimDesc {
    std::string name;
    int32_t flags = 0;
    int32_t frames = 1;
    float fps = 0.0f;
    // Per-bone records as the decoders read them (raw, or from
    // EncodeBoneAnims); empty means no data.
    std::vector<uint8_t> boneData;
    // 0: the data lives in the model; else in that animation block (see
    // BuiltModel::blocks).
    int32_t block = 0;
    // Saved first frame (EncodeFirstFrame); written when non-empty.
    std::vector<uint8_t> firstFrame;
    int32_t numMovements = 0;  // zero-filled 44-byte records
    // Written over the first records; numMovements grows to hold them.
    std::vector<MovementDesc> movements;
    // Zero-filled 152-byte rules: in the record, or in the block when
    // ikRulesInBlock is set.
    int32_t numIKRules = 0;
    bool ikRulesInBlock = false;
};

struct PoseParamDesc {
    std::string name;
    float start = 0.0f, end = 1.0f, loop = 0.0f;
};

struct AttachmentDesc {
    std::string name;
    int32_t flags = 0;
    int32_t bone = 0;
    Matrix3x4 local = IdentityMatrix();
};

struct HitboxDesc {
    int32_t bone = 0;
    int32_t group = 0;
    Vector mins, maxs;
};

struct HitboxSetDesc {
    std::string name = "default";
    std::vector<HitboxDesc> hitboxes;
};

struct IKChainDesc {
    std::string name;
    int32_t bones[3] = {0, 0, 0};  // hip, knee, foot
    Vector idealBend[3];
};

struct FlexRuleDesc {
    int32_t flex = 0;
    // (op code, operand bits)
    std::vector<std::pair<int32_t, int32_t>> ops;
};

struct FlexControllerDesc {
    std::string name;
    int32_t localToGlobal = -1;
    float min = 0.0f;  // range in the controller's units
    float max = 1.0f;
};

// The model bytes and its animation blocks (block b is blocks[b - 1]).
struct BuiltModel {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> blocks;
};

class StudioModelBuilder {
public:
    explicit StudioModelBuilder(std::string name);

    // Each Add returns the new record's local index.
    int32_t AddBone(const BoneDesc& bone);
    int32_t AddBoneController(const BoneControllerDesc& c);
    int32_t AddAnimation(const AnimDesc& anim);
    int32_t AddSequence(const SequenceDesc& seq);
    int32_t AddPoseParameter(const PoseParamDesc& p);
    int32_t AddAttachment(const AttachmentDesc& a);
    int32_t AddHitboxSet(const HitboxSetDesc& s);
    // Nodes count from 1; transitions default to 0.
    int32_t AddNode(const std::string& name);
    void SetNodeTransition(int32_t from, int32_t to, uint8_t value);
    int32_t AddIKChain(const IKChainDesc& c);
    int32_t AddModelIKLock(const IKLockDesc& l);
    int32_t AddFlexController(const FlexControllerDesc& c);
    int32_t AddFlexRule(const FlexRuleDesc& r);
    // An included model, by the name it is registered under.
    int32_t AddInclude(const std::string& modelName, const std::string& label = "");

    void SetFlags(int32_t flags) { m_flags = flags; }
    void SetSurfaceProp(const std::string& name) { m_surfaceProp = name; }
    void SetSkinFamilies(int32_t n) { m_skinFamilies = n; }
    void SetFlexDescCount(int32_t n) { m_flexDescs = n; }
    void SetActivityListVersion(int32_t v) { m_activityListVersion = v; }
    void SetHull(const Vector& mins, const Vector& maxs) { m_hullMin = mins, m_hullMax = maxs; }
    void SetViewBox(const Vector& mins, const Vector& maxs) { m_viewMin = mins, m_viewMax = maxs; }

    const std::vector<BoneDesc>& Bones() const { return m_bones; }
    BoneDesc& Bone(int32_t i) { return m_bones[static_cast<size_t>(i)]; }
    AnimDesc& Animation(int32_t i) { return m_anims[static_cast<size_t>(i)]; }
    SequenceDesc& Sequence(int32_t i) { return m_seqs[static_cast<size_t>(i)]; }

    BuiltModel Build() const;

private:
    std::string m_name;
    int32_t m_flags = 0;
    std::string m_surfaceProp = "default";
    int32_t m_skinFamilies = 1;
    int32_t m_flexDescs = 0;
    int32_t m_activityListVersion = 0;
    Vector m_hullMin, m_hullMax, m_viewMin, m_viewMax;
    std::vector<BoneDesc> m_bones;
    std::vector<BoneControllerDesc> m_controllers;
    std::vector<AnimDesc> m_anims;
    std::vector<SequenceDesc> m_seqs;
    std::vector<PoseParamDesc> m_poses;
    std::vector<AttachmentDesc> m_attachments;
    std::vector<HitboxSetDesc> m_hitboxSets;
    std::vector<std::string> m_nodes;
    std::vector<uint8_t> m_transitions;  // nodes × nodes, rebuilt by AddNode
    std::vector<IKChainDesc> m_ikChains;
    std::vector<IKLockDesc> m_ikLocks;
    std::vector<FlexControllerDesc> m_flexControllers;
    std::vector<FlexRuleDesc> m_flexRules;
    std::vector<std::pair<std::string, std::string>> m_includes;  // (label, name)
};

// ---- Stream and first-frame writing (studiobuilder_anim.cpp) --------------

// One bone's channels for EncodeBoneAnims. Rotation: raw (a packed
// quaternion) or per-frame radian Euler values per axis (empty axis: no
// stream); position likewise. Values are what the decoder returns before
// the bone default is added (the encoder divides by the bone's scales).
struct BoneTrack {
    int32_t bone = 0;
    bool delta = false;
    bool rawRotation = false;
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool rawPosition = false;
    Vector position;
    std::vector<float> rotationFrames[3];
    std::vector<float> positionFrames[3];
    // Longest unit written, in frames (a unit covers at most 255).
    int32_t maxRun = 255;
};
// Per-bone records of one animation, tracks in rising bone order.
std::vector<uint8_t> EncodeBoneAnims(const StudioModelBuilder& model, const std::vector<BoneTrack>& tracks);
// Saved first frame: positions and rotations for every bone of the model
// (as many as it has), written for the bones whose flags ask for them.
std::vector<uint8_t> EncodeFirstFrame(const StudioModelBuilder& model, const std::vector<Vector>& positions,
                                      const std::vector<Quaternion>& rotations, bool delta);

// ---- Ready models -----------------------------------------------------------

// Local sequence indexes of the chain model.
enum ChainSequence : int32_t {
    kChainIdle = 0,    // looping, single animation
    kChainWalk,        // looping, 2×2 grid over move_x / move_y
    kChainDelta,       // delta (additive)
    kChainWorldSpace,  // blends in world space
    kChainLayered,     // one ordinary auto layer (delta) and one local layer
    kChainAutoplay,    // autoplay, realtime
    kChainSequenceCount
};
// "chain": bones root, hip, knee, foot; pose parameters "move_x", "move_y";
// one attachment "foot_tip" on foot; one hitbox set; two nodes; one IK chain.
StudioModelBuilder ChainModel();

// An include pair: "pair_main.mdl" (bones root, hip; sequences "main_idle")
// including "pair_anims.mdl" (bones root, hip, extra; sequences
// "anims_run", pose parameter "aim", attachment "muzzle").
StudioModelBuilder IncludePairMain();
StudioModelBuilder IncludePairAnims();

// A model with 129 chained bones: one more than the client takes.
StudioModelBuilder ManyBoneModel(int32_t bones = 129);

// Local sequence indexes of the player model.
enum PlayerAnimSequence : int32_t {
    kPlayerIdle = 0,      // ACT_IDLE, 2 s, standing
    kPlayerWalk,          // ACT_WALK, 1 s, 100 units/s
    kPlayerRun,           // ACT_RUN, 0.5 s, 200 units/s
    kPlayerCrouchIdle,    // ACT_CROUCHIDLE, 2 s
    kPlayerAimStand,      // no activity, 1 s
    kPlayerAimStandHigh,  // no activity, 1 s
    kPlayerAimMove,       // no activity, 1 s
    kPlayerAimMoveHigh,   // no activity, 1 s
    kPlayerSequenceCount
};
// "player_anim.mdl": bones root, spine; pose parameters "body_yaw" and
// "body_pitch" (-90..90), "move_x" and "move_y" (-1..1), "move_yaw"
// (-180..180, looping); looping sequences fading in and out over 0.2 s.
StudioModelBuilder PlayerAnimModel();

// Little-endian patching of built bytes, for tests that break a model.
void PatchI32(std::vector<uint8_t>& bytes, int32_t offset, int32_t value);
void PatchI16(std::vector<uint8_t>& bytes, int32_t offset, int16_t value);
void PatchF32(std::vector<uint8_t>& bytes, int32_t offset, float value);
int32_t ReadI32At(const std::vector<uint8_t>& bytes, int32_t offset);

}  // namespace studiotest

// ---- Animation frame rates (studiobuilder_anim.cpp) -------------------------
// Rewrites an animation's frame rate in already built bytes, for tests that
// build a shared model once and vary only its rates.
namespace studiotest {
void PatchAnimFps(std::vector<uint8_t>& bytes, int32_t localAnim, float fps);
}  // namespace studiotest

// ---- Flex rule programs -----------------------------------------------------
// Operations of a FlexRuleDesc: a pushed float constant keeps its bits in
// the operand; every other op takes an index (or nothing).
namespace studiotest {
inline std::pair<int32_t, int32_t> FlexConst(float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return {1, bits};
}
inline std::pair<int32_t, int32_t> FlexOp(int32_t op, int32_t operand = 0) { return {op, operand}; }
}  // namespace studiotest

// ---- Animated entities (studiobuilder_entities.cpp) -------------------------
namespace studiotest {
// "bones10": ten bones in a chain ("bone0" .. "bone9", each 2 units along x
// from its parent), one hitbox set "default" with hitboxes on bones 3 and 7,
// the attachment "eyes" on bone 9, pose parameters "aim" (-45..45) and
// "mouth" (0..1), looping sequence "idle" and one-shot "wave".
StudioModelBuilder BonesTenModel();

// A bone-merge pair sharing the bone names "root" and "spine".
// "merge_followed.mdl" (the entity followed): "root", "spine", "head"; every
// bone is used by bone merge except "spine".
// "merge_follower.mdl" (the entity that merges): "root", "spine", "hat".
StudioModelBuilder BoneMergeFollowedModel();
StudioModelBuilder BoneMergeFollowerModel();

// "vehicle.mdl": bones "root" and "body" (10 above the root); on the body,
// the attachment "vehicle_driver_eyes" 30 above it turned kVehicleEyesYaw
// degrees, and "headlight" 50 ahead and 10 above it, facing ahead. Sequences
// "idle" (looping), "enter" and "exit" (one-shots), each still and lasting
// kVehicleSequenceSeconds.
StudioModelBuilder VehicleModel();
constexpr const char* kVehicleEyesAttachment = "vehicle_driver_eyes";
constexpr const char* kVehicleHeadlightAttachment = "headlight";
// Where the attachments sit in the model's own space.
inline Vector VehicleEyesOffset() { return Vector(0.0f, 0.0f, 40.0f); }
inline Vector VehicleHeadlightOffset() { return Vector(50.0f, 0.0f, 20.0f); }
constexpr float kVehicleEyesYaw = 30.0f;
enum VehicleSequence : int32_t { kVehicleIdle = 0, kVehicleEnter, kVehicleExit };
constexpr float kVehicleSequenceSeconds = 1.0f;

// Key-value text with a "Cables" section of two ropes: the first sets
// every key, the second only "Material" (the rest take their defaults).
const char* CablesKeyValues();
}  // namespace studiotest

// ---- Layered sequences with events (studiobuilder_entities.cpp) ------------
namespace studiotest {
// Local sequence indexes of the layered model.
enum LayeredSequence : int32_t {
    kLayeredIdle = 0,  // looping, still, no events
    kLayeredRaise,     // one-shot; moves "child" 20 up; client events 5001 at
                       // 0.2 and 6004 at 0.6, a server event (100) at 0.5, a
                       // named client event at 0.9 and a named server one at
                       // 0.95; box reaches z 30
    kLayeredSide,      // looping; moves "child" 8 along x; client events 5002
                       // at 0.1 and 5004 at 0.8; box reaches x -40
    kLayeredSequenceCount
};
// "layers.mdl": bones "root" and "child" (10 up from root), view box
// (-8, -8, 0)..(8, 8, 16), and the three sequences above. Each event's
// options name its cycle ("raise 0.2", "side 0.8", ...).
StudioModelBuilder LayeredEventsModel();
}  // namespace studiotest

// ---- Procedural bone data (studiobuilder_procbones.cpp) --------------------
namespace studiotest {
// Six poses in the order +X, -X, +Y, -Y, +Z, -Z.
struct AxisInterpDesc {
    int32_t control = 0;
    int32_t axis = 2;  // column of the control bone's matrix
    Vector pos[6];
    Quaternion quat[6] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
};
struct QuatTriggerDesc {
    float inverseTolerance = 1.0f;  // 1/radians
    Quaternion trigger{0, 0, 0, 1};
    Vector pos;
    Quaternion quat{0, 0, 0, 1};
};
struct QuatInterpDesc {
    int32_t control = 0;
    std::vector<QuatTriggerDesc> triggers;  // written right after the record
};
struct AimDesc {
    int32_t parent = 0;
    int32_t aim = 0;  // a bone or an attachment
    Vector aimVector{1, 0, 0};
    Vector up{0, 0, 1};
    Vector basePos;
};
// The bytes of a bone's procedural data, for BoneDesc::procData.
std::vector<uint8_t> AxisInterpData(const AxisInterpDesc& d);
std::vector<uint8_t> QuatInterpData(const QuatInterpDesc& d);
std::vector<uint8_t> AimData(const AimDesc& d);
}  // namespace studiotest
namespace studiotest {
// "procedural.mdl": bones "root", "control" (under root, 4 up), "target"
// (under root, 10 along y) and one procedural bone of each kind under the
// root: "shoulder" (axis interpolation on control's z), "elbow" (quaternion
// interpolation on control, two triggers), "eye" (aims at target) and
// "piston" (aims at the attachment "tip", 5 above target).
enum ProceduralBone : int32_t {
    kProcRoot = 0,
    kProcControl,
    kProcTarget,
    kProcShoulder,
    kProcElbow,
    kProcEye,
    kProcPiston,
    kProcBoneCount
};
StudioModelBuilder ProceduralBonesModel();
}  // namespace studiotest
// ---- IK rules (studiobuilder_ik.cpp) ----------------------------------------
namespace studiotest {
// One uncompressed error sample: the end bone relative to the reference.
struct IKErrorSample {
    Vector pos;
    Quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
};

// A rule's fields. Error data is either uncompressed samples (one per frame
// from firstFrame on) or per-frame channel values packed into streams
// (position x, y, z, then rotation x, y, z in radians; an empty channel has
// no stream), each channel stored as round(value / scale).
struct IKRuleDesc {
    int32_t type = studio::ikrule::kGround;
    int32_t chain = 0;
    int32_t bone = -1;
    int32_t slot = 0;
    float height = 0.0f, radius = 0.0f, floor = 0.0f;
    Vector pos;
    Quaternion q{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t firstFrame = 0;
    float start = 0.0f, peak = 0.0f, tail = 0.0f, end = 0.0f;
    std::vector<IKErrorSample> errors;
    std::vector<float> compressed[6];
    float compressedScale[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::string attachment;  // attachment rules
};

// Writes rule `rule` of local animation `localAnim` of a built model whose
// rules live in the model (AnimDesc::numIKRules, not in a block). Error
// data and the attachment name are appended to the model and its stated
// length grows to hold them. Returns the rule's offset in the bytes.
int32_t WriteIKRule(BuiltModel& model, int32_t localAnim, int32_t rule, const IKRuleDesc& desc);
}  // namespace studiotest
// ---- Two-legged IK model (studiobuilder_ikchains.cpp) ----------------------
namespace studiotest {
namespace ik {
// "chain" on two legs: bones "root", then "hip_l", "knee_l", "foot_l" and
// "hip_r", "knee_r", "foot_r"; hips 20 above the root and 5 to each side,
// knees 2 forward, feet on the root's floor. Chains "leg_l" and "leg_r"
// with the knee direction +x; the model lock on the left leg (position
// weight 0.5); the attachment "grip" on the root at (10, 0, 16).
enum IKChainBone : int32_t { kRoot = 0, kHipL, kKneeL, kFootL, kHipR, kKneeR, kFootR, kChainBoneCount };
enum IKChainIndex : int32_t { kChainLeft = 0, kChainRight };
// Sequences and their animations share indexes:
//   "stand" (looping): ground rules on both legs all cycle, the left with
//                      uncompressed error samples, the right with streams;
//   "walk"  (looping): the left planted over 0.0 .. 0.6, the right over
//                      0.5 .. 1.1 (wrapping), a release rule on the left
//                      (0.6 .. 1.0) and an unlatch rule on the right
//                      (0.1 .. 0.4);
//   "reach" (looping): an attachment rule on the left leg to "grip"
//                      (radius kGripRadius), a lock rule on the right, and
//                      a sequence lock on the right leg (position weight 1,
//                      local rotation weight 0.5).
enum IKChainSequence : int32_t { kAnimStand = 0, kAnimWalk, kAnimReach, kIKChainSequenceCount };
constexpr int32_t kStandFrames = 10;
constexpr int32_t kWalkFrames = 12;
constexpr int32_t kReachFrames = 8;
// The rules' target slots.
constexpr int32_t kSlotFootL = 0;
constexpr int32_t kSlotFootR = 1;
constexpr int32_t kSlotGrip = 2;
// Every ground rule's height (how far the sweeps reach up and down) and
// foot radius.
constexpr float kGroundHeight = 24.0f;
constexpr float kFootRadius = 2.0f;
constexpr float kGripRadius = 48.0f;
constexpr const char* kGripAttachment = "grip";

// The records alone (no rules written yet), for tests that change them.
StudioModelBuilder ChainModelRecords();
// The whole model, rules written.
BuiltModel ChainModel();
}  // namespace ik
}  // namespace studiotest
// ---- IK context models (studiobuilder_ikctx.cpp) -----------------------------
namespace studiotest {
// "twoleg": bones root, hip_l, knee_l, foot_l, hip_r, knee_r, foot_r, toe_l
// (legs of two 10-unit links, hips 20 above the root, knees bent forward);
// chains "leg_l" (0) and "leg_r" (1) whose knees bend along +X. Local
// animations "walk", "stand" (still) and "kick" (the left hip alone swings),
// each with kTwoLegRules zeroed rule records; sequences "walk" and "stand"
// (looping, two rules each) and "kick_locked" (a lock holding leg_l at full
// position weight).
enum TwoLegBone : int32_t {
    kTwoLegRoot = 0,
    kTwoLegHipL,
    kTwoLegKneeL,
    kTwoLegFootL,
    kTwoLegHipR,
    kTwoLegKneeR,
    kTwoLegFootR,
    kTwoLegToeL,
};
enum TwoLegAnim : int32_t { kTwoLegWalkAnim = 0, kTwoLegStandAnim, kTwoLegKickAnim };
enum TwoLegSequence : int32_t { kTwoLegWalk = 0, kTwoLegStand, kTwoLegKickLocked };
constexpr int32_t kTwoLegFrames = 11;
constexpr int32_t kTwoLegRules = 2;
StudioModelBuilder TwoLegModel();
// Ground rules planting both feet over the whole cycle (rule i on chain i,
// target slot i, height 12, radius 2, the foot on its reference) into a
// built TwoLegModel's local animation.
void WriteTwoLegGroundRules(BuiltModel& model, int32_t localAnim);
}  // namespace studiotest

// ---- Ragdoll models (studiobuilder_ragdoll.cpp) ------------------------------
#include "engine/physics.h"
namespace studiotest {
// "ragdoll<N>.mdl": N bones "rd0" .. "rd<N-1>" in a chain, each 10 units
// above its parent (reference pose included), and a looping still sequence
// "idle".
StudioModelBuilder RagdollModel(int32_t bones);

// Collision text for a ragdoll model: one "solid" block per solid, solid i
// on bone "rd<i>" with mass (i + 1), surface "flesh"; with constraints, a
// "ragdollconstraint" joining each solid to the one before (x, y, z joint
// frictions 1, 2, 3); then `extraBlocks` as given.
std::string RagdollCollisionText(int32_t solids, bool constraints, const std::string& extraBlocks = "");
// An "animatedfriction" block: minimum 20, maximum 80, in 0.5 s, hold 1 s,
// out 2 s.
std::string RagdollFrictionBlock();

// A model's collision data as the engine hands it out: `solids` boxes 4
// units on a side (box i knows its index), the text, and the record over
// both. The record points into the object, so it does not move.
class RagdollCollision {
public:
    RagdollCollision(int32_t solids, std::string text);
    RagdollCollision(const RagdollCollision&) = delete;
    RagdollCollision& operator=(const RagdollCollision&) = delete;
    ~RagdollCollision();

    PhysCollisionData* Data() { return &m_data; }
    const std::string& Text() const { return m_text; }

private:
    std::vector<CPhysCollide*> m_boxes;  // owned
    std::string m_text;
    PhysCollisionData m_data{};
};
}  // namespace studiotest

// ---- Caste model (studiobuilder_caste.cpp) -----------------------------------
namespace studiotest {
// Pose limits of the caste model, degrees.
constexpr float kCasteHeadYawLimit = 60.0f;
constexpr float kCasteHeadPitchLimit = 30.0f;
constexpr float kCasteAimLimit = 45.0f;
// The one-shot a weapon's primary "prefix" names, and how long it plays.
constexpr const char* kCasteFireSequence = "bite";
constexpr float kCasteFireSeconds = 0.5f;
// Thirteen by activity, five aim sequences and the fire one-shot.
constexpr int32_t kCasteSequenceCount = 19;
// "caste_anim.mdl": bones "root" and "head"; pose parameters "head_yaw"
// (-60..60), "head_pitch" (-30..30), "aim_yaw" and "aim_pitch" (-45..45),
// "move_yaw" (-180..180, looping). Sequences by activity: "idle" (ACT_IDLE),
// "walk" (ACT_WALK, 100 units/s), "run" (ACT_RUN, 250), "crouch_idle",
// "crouch_walk" (ACT_RUN_CROUCH, 85), "glide", "jump", "burrow", "unburrow",
// "dig" (2 s), "scream", "repair", "excrement"; aim sequences without an
// activity "idle_", "walk_all_", "run_all_", "crouch_walk_", "crouch_idle_"
// each followed by `aimPrefix`; and the fire one-shot "bite".
StudioModelBuilder CasteAnimModel(const std::string& aimPrefix = "jaw");
}  // namespace studiotest
