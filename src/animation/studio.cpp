// Record views over model bytes and the per-entity wrapper that resolves
// master indexes through a model's includes.
#include "animation/studio.h"
#include "animation/studio_ikrules.h"

#include "engine/datacache.h"
#include "engine/enginerender.h"
#include "frame/engineinterfaces.h"
#include "lattice/strtools.h"

// ============================================================================
// Record views
// ============================================================================

Matrix3x4 StudioRecord::Matrix(int32_t off) const {
    // The twelve floats are stored row by row, four to a row, so element [1][2] is read at off + 4
    // * 6 = off + 24.
    Matrix3x4 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m[r][c] = F32(off + 4 * (r * 4 + c));
    return m;
}

EulerRadians StudioBone::Rot() const {
    return EulerRadians(F32(studio::bone::kRot), F32(studio::bone::kRot + 4), F32(studio::bone::kRot + 8));
}

// The stored offset counts from this bone record, not from the model header. Zero stands for
// "none", since it would otherwise point at the record itself.
const uint8_t* StudioBone::ProcData() const {
    const int32_t off = I32(studio::bone::kProcIndex);
    return off ? m_base + off : nullptr;
}

// Offsets inside a record count from that record, so a sequence finds its tables without knowing
// where the header is. With 80-byte events, event 2 starts 160 bytes past the start of the event
// table.
StudioEvent StudioSequenceDesc::Event(int32_t i) const {
    return StudioEvent(m_base + I32(studio::seq::kEventIndex) + i * studio::kEventBytes);
}

// The grid holds int16 indexes with x running fastest. In a grid 3 columns wide, (1, 2) is entry 1
// + 2 * 3 = 7, at byte 14 of the table. The result belongs to the sequence's own group;
// MasterAnimationOfSequence turns it into an index that Animation accepts.
int32_t StudioSequenceDesc::Anim(int32_t x, int32_t y) const {
    return I16(I32(studio::seq::kAnimIndexIndex) + 2 * (x + y * GroupSize(0)));
}

StudioAutoLayer StudioSequenceDesc::AutoLayer(int32_t i) const {
    return StudioAutoLayer(m_base + I32(studio::seq::kAutoLayerIndex) + i * studio::kAutoLayerBytes);
}

// `bone` is numbered within the sequence's own model. Translate a master bone with
// GroupBoneOfSequence first and handle its -1, because nothing here checks the index.
float StudioSequenceDesc::Weight(int32_t bone) const {
    return F32(I32(studio::seq::kWeightListIndex) + 4 * bone);
}

// Both axes share one float array: the keys of axis 1 begin right after the GroupSize(0) keys of
// axis 0. With 3 columns, axis 1 column 1 is float 4.
float StudioSequenceDesc::PoseKey(int32_t axis, int32_t column) const {
    return F32(I32(studio::seq::kPoseKeyIndex) + 4 * (axis * GroupSize(0) + column));
}

StudioIKLock StudioSequenceDesc::IKLock(int32_t i) const {
    return StudioIKLock(m_base + I32(studio::seq::kIKLockIndex) + i * studio::kIKLockBytes);
}

StudioMovement StudioAnimDesc::Movement(int32_t i) const {
    return StudioMovement(m_base + I32(studio::anim::kMovementIndex) + i * studio::kMovementBytes);
}

StudioHitbox StudioHitboxSet::Hitbox(int32_t i) const {
    return StudioHitbox(m_base + I32(studio::hitboxset::kHitboxIndex) + i * studio::kHitboxBytes);
}

StudioIKLink StudioIKChain::Link(int32_t i) const {
    return StudioIKLink(m_base + I32(studio::ikchain::kLinkIndex) + i * studio::kIKLinkBytes);
}

StudioFlexOp StudioFlexRule::Op(int32_t i) const {
    return StudioFlexOp(m_base + I32(studio::flexrule::kOpIndex) + i * studio::kFlexOpBytes);
}

StudioBone StudioModelHeader::Bone(int32_t i) const {
    return StudioBone(m_base + I32(studio::hdr::kBoneIndex) + i * studio::kBoneBytes);
}

StudioBoneController StudioModelHeader::BoneController(int32_t i) const {
    return StudioBoneController(m_base + I32(studio::hdr::kBoneControllerIndex) +
                                i * studio::kBoneControllerBytes);
}

StudioHitboxSet StudioModelHeader::HitboxSet(int32_t i) const {
    return StudioHitboxSet(m_base + I32(studio::hdr::kHitboxSetIndex) + i * studio::kHitboxSetBytes);
}

StudioAnimDesc StudioModelHeader::LocalAnim(int32_t i) const {
    return StudioAnimDesc(m_base + I32(studio::hdr::kLocalAnimIndex) + i * studio::kAnimDescBytes);
}

StudioSequenceDesc StudioModelHeader::LocalSeq(int32_t i) const {
    return StudioSequenceDesc(m_base + I32(studio::hdr::kLocalSeqIndex) + i * studio::kSequenceBytes);
}

// Const because only the model's bytes change, not the view. Every view over the same bytes sees
// the new version. A default-constructed header has no writable pointer, so the call does nothing.
void StudioModelHeader::SetActivityListVersion(int32_t v) const {
    if (m_mutable) studio::WriteI32(m_mutable + studio::hdr::kActivityListVersion, v);
}

StudioAttachment StudioModelHeader::LocalAttachment(int32_t i) const {
    return StudioAttachment(m_base + I32(studio::hdr::kLocalAttachmentIndex) + i * studio::kAttachmentBytes);
}

// Nodes count from 1, hence the two subtractions. With 8 nodes, going from 2 to 3 reads byte 1 * 8
// + 2 = 10 of the table. NodeTransition does the range check before calling this.
int32_t StudioModelHeader::LocalNodeTransition(int32_t from, int32_t to) const {
    return U8(I32(studio::hdr::kLocalNodeIndex) + (from - 1) * NumLocalNodes() + (to - 1));
}

// Two steps: the header field leads to a table of int32 offsets, and entry i of that table leads
// to the text. Both offsets count from the header.
const char* StudioModelHeader::LocalNodeName(int32_t i) const {
    return Text(I32(I32(studio::hdr::kLocalNodeNameIndex) + 4 * i));
}

StudioFlexController StudioModelHeader::FlexController(int32_t i) const {
    return StudioFlexController(m_base + I32(studio::hdr::kFlexControllerIndex) +
                                i * studio::kFlexControllerBytes);
}

StudioFlexRule StudioModelHeader::FlexRule(int32_t i) const {
    return StudioFlexRule(m_base + I32(studio::hdr::kFlexRuleIndex) + i * studio::kFlexRuleBytes);
}

StudioIKChain StudioModelHeader::IKChain(int32_t i) const {
    return StudioIKChain(m_base + I32(studio::hdr::kIKChainIndex) + i * studio::kIKChainBytes);
}

StudioPoseParamDesc StudioModelHeader::LocalPoseParam(int32_t i) const {
    return StudioPoseParamDesc(m_base + I32(studio::hdr::kLocalPoseParamIndex) + i * studio::kPoseParamBytes);
}

StudioIKLock StudioModelHeader::LocalIKLock(int32_t i) const {
    return StudioIKLock(m_base + I32(studio::hdr::kLocalIKAutoplayLockIndex) + i * studio::kIKLockBytes);
}

StudioModelInclude StudioModelHeader::IncludeModel(int32_t i) const {
    return StudioModelInclude(m_base + I32(studio::hdr::kIncludeModelIndex) + i * studio::kIncludeBytes);
}

// One byte per entry is enough because bone numbers stay below kMaxBones (128). The table lists
// bones in name order, which Studio_FindBoneByName relies on.
int32_t StudioModelHeader::BoneByNameEntry(int32_t i) const {
    return U8(I32(studio::hdr::kBoneTableByName) + i);
}

// Takes an index local to this model, not a master index; LocalAnimationIndex supplies it. Null
// results if the model has no table, the index is out of range, or the animation's own entry is
// zero.
const uint8_t* StudioModelHeader::FirstFrame(int32_t localAnim) const {
    const int32_t table = I32(studio::hdr::kFirstFrameTable);
    // The checks prove the table for the model's own animations only.
    if (table == 0 || localAnim < 0 || localAnim >= NumLocalAnims()) return nullptr;
    const int32_t off = I32(table + 4 * localAnim);
    return off ? m_base + off : nullptr;
}

// ============================================================================
// CStudioHeader
// ============================================================================

namespace {
// A serial for wrappers built without a model cache: never moves, so such a
// wrapper binds once and stays bound.
const uint32_t kNoCacheSerial = 0;
}  // namespace

// Keeps a pointer to the cache's serial rather than a copy, so a later change of the serial is
// noticed without any call to this wrapper.
CStudioHeader::CStudioHeader(IMDLCache* modelCache) {
    m_pSerial = modelCache ? modelCache->GetSerialAddress() : nullptr;
    if (!m_pSerial) m_pSerial = &kNoCacheSerial;
    // One less than the live serial can never equal it, so the wrapper starts out stale. The
    // arithmetic is unsigned: serial 0 gives 0xFFFFFFFF, which still differs.
    m_boundSerial = *m_pSerial - 1;
}

// Lets one wrapper be reused for another model or cache. The serial pointer has to be set before
// Bind, which reads through it.
void CStudioHeader::Init(uint8_t* header, IMDLCache* modelCache) {
    m_pSerial = modelCache ? modelCache->GetSerialAddress() : nullptr;
    if (!m_pSerial) m_pSerial = &kNoCacheSerial;
    m_header = StudioModelHeader();
    m_vmodel = nullptr;
    m_groupHeaders.RemoveAll();
    m_boundSerial = *m_pSerial - 1;
    Bind(header);
}

// Compares with the cache's live serial, so any change of it makes this wrapper stale until Bind
// runs again.
bool CStudioHeader::IsStale() const { return m_boundSerial != *m_pSerial; }

void CStudioHeader::Bind(uint8_t* header) {
    // Read once, so that the serial the model is checked under is the same one recorded as bound.
    const uint32_t serial = *m_pSerial;
    // A model the checks refuse is no model: the wrapper stays stale and its
    // owner treats the entity as having no usable header.
    if (header && !Studio_IsModelUsable(header, serial)) header = nullptr;
    m_header = StudioModelHeader(header);
    m_vmodel = nullptr;
    m_groupHeaders.RemoveAll();
    // With serial 7, an accepted model records 7 and a refused or null one records 6, which
    // IsStale reports as stale.
    m_boundSerial = header ? serial : serial - 1;
    // Only a model with includes needs a virtual model. If the engine returns null here, the
    // wrapper answers from the model's own tables until IsVirtualModelReady obtains one.
    if (header && m_header.NumIncludeModels() != 0 && g_pModelInfo)
        InstallVirtualModel(g_pModelInfo->GetVirtualModel(header));
}

// Keeps m_groupHeaders parallel to the virtual model's groups, one slot each. The slots start null
// and GroupHeader fills them on demand; the old ones are dropped first, as they belong to the
// previous set of groups.
void CStudioHeader::InstallVirtualModel(const StudioVirtualModel* vmodel) {
    m_vmodel = vmodel;
    m_groupHeaders.RemoveAll();
    if (!vmodel) return;
    for (int32_t g = 0; g < vmodel->groupCount; ++g) m_groupHeaders.Append(nullptr);
}

// True also when there is nothing to wait for: no model bound, or a model without includes.
// Otherwise each call asks the engine again until a virtual model arrives, after which indexes are
// master indexes instead of local ones.
bool CStudioHeader::IsVirtualModelReady() {
    if (!m_header.IsValid() || m_header.NumIncludeModels() == 0) return true;
    if (!m_vmodel && g_pModelInfo) InstallVirtualModel(g_pModelInfo->GetVirtualModel(m_header.Base()));
    return m_vmodel != nullptr;
}

const StudioModelGroup* CStudioHeader::Group(int32_t group) const {
    if (!m_vmodel || group < 0 || group >= m_vmodel->groupCount) return nullptr;
    return &m_vmodel->groups[group];
}

// Without a virtual model the only group is 0, the model itself. Callers must test the returned
// view, since it is null for an unknown group and for one whose bytes are absent or refused.
StudioModelHeader CStudioHeader::GroupHeader(int32_t group) {
    if (!m_vmodel) return group == 0 ? m_header : StudioModelHeader();
    if (group < 0 || group >= m_groupHeaders.Count()) return StudioModelHeader();
    // Only a successful fetch is stored. A group that is not available yet keeps its null slot and
    // is asked for again on the next call.
    if (!m_groupHeaders[group] && g_pModelInfo) {
        uint8_t* bytes = g_pModelInfo->GetGroupHeader(m_vmodel->groups[group].cacheHandle);
        // An included model is held to the same checks as the model itself.
        if (bytes && Studio_IsModelUsable(bytes, *m_pSerial)) m_groupHeaders[group] = bytes;
    }
    return StudioModelHeader(m_groupHeaders[group]);
}

// This and the other counts cover the same index space as their accessors: master indexes once a
// virtual model is installed, the model's local ones before that.
int32_t CStudioHeader::SequenceCount() const {
    return m_vmodel ? m_vmodel->sequences.count : m_header.NumLocalSeqs();
}

int32_t CStudioHeader::PoseParameterCount() const {
    return m_vmodel ? m_vmodel->poseParameters.count : m_header.NumLocalPoseParams();
}

int32_t CStudioHeader::AttachmentCount() const {
    return m_vmodel ? m_vmodel->attachments.count : m_header.NumLocalAttachments();
}

int32_t CStudioHeader::IKLockCount() const {
    return m_vmodel ? m_vmodel->ikLocks.count : m_header.NumLocalIKLocks();
}

namespace {
// Entry i of a master table, with the index clamped to record 0; an empty
// table answers group 0, index 0.
StudioVirtualEntry MasterEntry(const StudioVirtualTable& table, int32_t i) {
    if (table.count <= 0) return StudioVirtualEntry{};
    if (i < 0 || i >= table.count) i = 0;
    return table.entries[i];
}
}  // namespace

int32_t CStudioHeader::GroupOfSequence(int32_t sequence) const {
    return m_vmodel ? MasterEntry(m_vmodel->sequences, sequence).group : 0;
}

int32_t CStudioHeader::GroupOfAnimation(int32_t animation) const {
    return m_vmodel ? MasterEntry(m_vmodel->animations, animation).group : 0;
}

// Resolves a master index in three steps: master entry, header of the entry's group, local record
// in that header. An index out of range falls back to sequence 0 instead of a null view.
StudioSequenceDesc CStudioHeader::Sequence(int32_t i) {
    if (!m_vmodel) {
        if (i < 0 || i >= m_header.NumLocalSeqs()) i = 0;
        return m_header.LocalSeq(i);
    }
    const StudioVirtualEntry e = MasterEntry(m_vmodel->sequences, i);
    StudioModelHeader h = GroupHeader(e.group);
    // An unavailable group falls back to the bound model, so the local index is tested below
    // against the header actually chosen, not the one the entry named.
    if (!h.IsValid()) h = m_header;
    const int32_t local = e.index >= 0 && e.index < h.NumLocalSeqs() ? e.index : 0;
    return h.LocalSeq(local);
}

// Follows the same path as Sequence, including the fallback to animation 0 and to the bound
// model's header.
StudioAnimDesc CStudioHeader::Animation(int32_t i) {
    if (!m_vmodel) {
        if (i < 0 || i >= m_header.NumLocalAnims()) i = 0;
        return m_header.LocalAnim(i);
    }
    const StudioVirtualEntry e = MasterEntry(m_vmodel->animations, i);
    StudioModelHeader h = GroupHeader(e.group);
    if (!h.IsValid()) h = m_header;
    const int32_t local = e.index >= 0 && e.index < h.NumLocalAnims() ? e.index : 0;
    return h.LocalAnim(local);
}

// The index counts within the animation's own group, as needed for tables such as FirstFrame that
// are laid out per model. An index that cannot be resolved gives 0.
int32_t CStudioHeader::LocalAnimationIndex(int32_t animation) {
    if (!m_vmodel) return animation >= 0 && animation < m_header.NumLocalAnims() ? animation : 0;
    const StudioVirtualEntry e = MasterEntry(m_vmodel->animations, animation);
    const StudioModelHeader h = GroupHeader(e.group);
    return h.IsValid() && e.index >= 0 && e.index < h.NumLocalAnims() ? e.index : 0;
}

// The header that gives meaning to group-local numbers found in the sequence, such as the bones of
// its weight list. When the group cannot be resolved it is the bound model's header.
StudioModelHeader CStudioHeader::GroupHeaderOfSequence(int32_t i) {
    if (!m_vmodel) return m_header;
    const StudioModelHeader h = GroupHeader(MasterEntry(m_vmodel->sequences, i).group);
    return h.IsValid() ? h : m_header;
}

StudioModelHeader CStudioHeader::GroupHeaderOfAnimation(int32_t i) {
    if (!m_vmodel) return m_header;
    const StudioModelHeader h = GroupHeader(MasterEntry(m_vmodel->animations, i).group);
    return h.IsValid() ? h : m_header;
}

// Unlike Sequence, this can return a null view, so callers must test IsValid. With a virtual
// model, that happens when the group is unavailable or the entry's local index does not fit its
// header.
StudioPoseParamDesc CStudioHeader::PoseParameter(int32_t i) {
    if (!m_vmodel)
        return i >= 0 && i < m_header.NumLocalPoseParams() ? m_header.LocalPoseParam(i)
                                                           : decltype(m_header.LocalPoseParam(0))();
    const StudioVirtualEntry e = MasterEntry(m_vmodel->poseParameters, i);
    StudioModelHeader h = GroupHeader(e.group);
    if (!h.IsValid() || e.index < 0 || e.index >= h.NumLocalPoseParams()) return StudioPoseParamDesc();
    return h.LocalPoseParam(e.index);
}

// Can return a null view, as PoseParameter can. The bone stored in the record is numbered within
// the attachment's own group; use AttachmentBone for the master number.
StudioAttachment CStudioHeader::Attachment(int32_t i) {
    if (!m_vmodel)
        return i >= 0 && i < m_header.NumLocalAttachments() ? m_header.LocalAttachment(i)
                                                            : decltype(m_header.LocalAttachment(0))();
    const StudioVirtualEntry e = MasterEntry(m_vmodel->attachments, i);
    StudioModelHeader h = GroupHeader(e.group);
    if (!h.IsValid() || e.index < 0 || e.index >= h.NumLocalAttachments()) return StudioAttachment();
    return h.LocalAttachment(e.index);
}

// The answer is a master bone number, usable with Bone(). Anything that cannot be resolved gives
// bone 0, so the result alone does not tell a failure from an attachment on the root.
int32_t CStudioHeader::AttachmentBone(int32_t i) {
    if (!m_vmodel)
        return i >= 0 && i < m_header.NumLocalAttachments() ? m_header.LocalAttachment(i).LocalBone() : 0;
    const StudioVirtualEntry e = MasterEntry(m_vmodel->attachments, i);
    const StudioAttachment a = Attachment(i);
    const StudioModelGroup* g = Group(e.group);
    if (!a.IsValid() || !g) return 0;
    // Included models number their bones on their own, so the stored number has to go through the
    // group's map. A negative entry means that the bone has no master counterpart.
    const int32_t master = g->groupBoneToMaster.At(a.LocalBone());
    return master < 0 ? 0 : master;
}

StudioIKLock CStudioHeader::IKLock(int32_t i) {
    if (!m_vmodel)
        return i >= 0 && i < m_header.NumLocalIKLocks() ? m_header.LocalIKLock(i)
                                                        : decltype(m_header.LocalIKLock(0))();
    const StudioVirtualEntry e = MasterEntry(m_vmodel->ikLocks, i);
    StudioModelHeader h = GroupHeader(e.group);
    if (!h.IsValid() || e.index < 0 || e.index >= h.NumLocalIKLocks()) return StudioIKLock();
    return h.LocalIKLock(e.index);
}

const char* CStudioHeader::NodeName(int32_t node) {
    if (!m_vmodel) {
        // One name per node, node 1 first: the same entry the virtual
        // model's group-local index reaches.
        if (node < 1 || node > m_header.NumLocalNodes()) return "Invalid node";
        return m_header.LocalNodeName(node - 1);
    }
    // Node 1 is entry 0 of the master table. The entry is read directly because MasterEntry would
    // turn a bad node into entry 0 and answer with the wrong name.
    if (node - 1 < 0 || node - 1 >= m_vmodel->nodes.count) return "Invalid node";
    const StudioVirtualEntry e = m_vmodel->nodes.entries[node - 1];
    const StudioModelHeader h = GroupHeader(e.group);
    if (!h.IsValid() || e.index < 0 || e.index >= h.NumLocalNodes()) return "Invalid node";
    return h.LocalNodeName(e.index);
}

// Node 0 means "no node" and is passed through untranslated. The map counts from 0 while nodes
// count from 1, hence the -1 and +1: if local node 3 maps to entry 6, the result is 7. An entry of
// -1 comes out as 0, again no node.
int32_t CStudioHeader::SequenceEntryNode(int32_t sequence) {
    const int32_t local = Sequence(sequence).EntryNode();
    if (!m_vmodel || local == 0) return local;
    const StudioModelGroup* g = Group(GroupOfSequence(sequence));
    return g ? g->groupNodeToMaster.At(local - 1) + 1 : 0;
}

// Translates the exit node just as SequenceEntryNode does the entry node, with 0 for none.
int32_t CStudioHeader::SequenceExitNode(int32_t sequence) {
    const int32_t local = Sequence(sequence).ExitNode();
    if (!m_vmodel || local == 0) return local;
    const StudioModelGroup* g = Group(GroupOfSequence(sequence));
    return g ? g->groupNodeToMaster.At(local - 1) + 1 : 0;
}

// With a virtual model the transition tables are not consulted: the answer is the target node
// itself, meaning no node in between. Otherwise the model's own table decides.
int32_t CStudioHeader::NodeTransition(int32_t from, int32_t to) {
    if (m_vmodel) return to;
    const int32_t nodes = m_header.NumLocalNodes();
    // LocalNodeTransition reads its byte unchecked, so a node outside 1..nodes must be stopped
    // here.
    if (from < 1 || from > nodes || to < 1 || to > nodes) return 0;
    return m_header.LocalNodeTransition(from, to);
}

// Turns an index read from a sequence's animation grid into one that Animation accepts. Test for
// -1 before passing it on, because Animation would quietly answer with animation 0.
int32_t CStudioHeader::MasterAnimationOfSequence(int32_t sequence, int32_t localAnimation) {
    if (!m_vmodel) return localAnimation;
    const StudioModelGroup* g = Group(GroupOfSequence(sequence));
    return g ? g->groupAnimationToMaster.At(localAnimation) : -1;
}

// `localSequence` is numbered within the group that owns `sequence`, so the same number can mean
// different master sequences for different owners.
int32_t CStudioHeader::MasterSequenceOfSequence(int32_t sequence, int32_t localSequence) {
    if (!m_vmodel) return localSequence;
    const StudioModelGroup* g = Group(GroupOfSequence(sequence));
    return g ? g->groupSequenceToMaster.At(localSequence) : -1;
}

// A local pose of -1 means that no parameter is set; it is returned as is and never used to index
// the map.
int32_t CStudioHeader::MasterPoseOfSequence(int32_t sequence, int32_t localPose) {
    if (!m_vmodel || localPose == -1) return localPose;
    const StudioModelGroup* g = Group(GroupOfSequence(sequence));
    return g ? g->groupPoseToMaster.At(localPose) : -1;
}

int32_t CStudioHeader::MasterBoneOfSequence(int32_t sequence, int32_t groupBone) {
    if (!m_vmodel) return groupBone;
    const StudioModelGroup* g = Group(GroupOfSequence(sequence));
    return g ? g->groupBoneToMaster.At(groupBone) : -1;
}

// The reverse of MasterBoneOfSequence, read from the group's own reverse map. Its result is what
// StudioSequenceDesc::Weight expects.
int32_t CStudioHeader::GroupBoneOfSequence(int32_t sequence, int32_t masterBone) {
    if (!m_vmodel) return masterBone;
    const StudioModelGroup* g = Group(GroupOfSequence(sequence));
    return g ? g->masterBoneToGroup.At(masterBone) : -1;
}

// Looks up the animation's own group, which need not be the group of the sequence playing it,
// since sequences and animations have separate master tables.
int32_t CStudioHeader::MasterBoneOfAnimation(int32_t animation, int32_t groupBone) {
    if (!m_vmodel) return groupBone;
    const StudioModelGroup* g = Group(GroupOfAnimation(animation));
    return g ? g->groupBoneToMaster.At(groupBone) : -1;
}

// Starts from the bound model, so the loop begins at group 1. Versions 5, 3 and 4 give 3, which
// shows that at least one group lags behind. Groups whose header is unavailable are left out of
// the minimum.
int32_t CStudioHeader::OldestActivityListVersion() {
    int32_t version = m_header.ActivityListVersion();
    if (!m_vmodel) return version;
    for (int32_t g = 1; g < m_vmodel->groupCount; ++g) {
        const StudioModelHeader h = GroupHeader(g);
        if (h.IsValid() && h.ActivityListVersion() < version) version = h.ActivityListVersion();
    }
    return version;
}

namespace {
// Includes of includes are reached through the engine's virtual model of
// each group; a cycle among models could recurse for ever, so depth is
// bounded by the number of groups a virtual model can list.
void StampIncludes(const StudioModelHeader& h, int32_t version, uint32_t serial, int32_t depth) {
    // The limit applied is kMaxLayerDepth, 8. The first call passes depth 1, so a call at depth 9
    // returns at once.
    if (depth > studio::kMaxLayerDepth || h.NumIncludeModels() == 0 || !g_pModelInfo) return;
    const StudioVirtualModel* vm = g_pModelInfo->GetVirtualModel(h.Base());
    if (!vm) return;
    for (int32_t g = 1; g < vm->groupCount; ++g) {
        uint8_t* bytes = g_pModelInfo->GetGroupHeader(vm->groups[g].cacheHandle);
        // The version is written into these bytes, so a group is skipped unless its model has
        // passed the checks.
        if (!bytes || !Studio_IsModelUsable(bytes, serial)) continue;
        const StudioModelHeader gh(bytes);
        gh.SetActivityListVersion(version);
        // In a cycle a model may be reached more than once; it then just receives the same version
        // again until the depth limit ends the recursion.
        StampIncludes(gh, version, serial, depth + 1);
    }
}
}  // namespace

// Stamps the bound model, then each available group and that group's own includes. A group that is
// unavailable now keeps its old version, and OldestActivityListVersion will report it once the
// group can be fetched.
void CStudioHeader::StampActivityListVersion(int32_t version) {
    m_header.SetActivityListVersion(version);
    if (!m_vmodel) return;
    for (int32_t g = 1; g < m_vmodel->groupCount; ++g) {
        const StudioModelHeader h = GroupHeader(g);
        if (!h.IsValid()) continue;
        h.SetActivityListVersion(version);
        StampIncludes(h, version, *m_pSerial, 1);
    }
}

const uint8_t* CStudioHeader::AnimData(StudioAnimDesc animation, int32_t* bytes) {
    // Cleared first so that every early return leaves the length at 0 along with the null pointer.
    if (bytes) *bytes = 0;
    if (!animation.IsValid()) return nullptr;
    const int32_t block = animation.AnimBlock();
    if (block == 0) {
        // An offset of 0 would make the record itself the bone data: the
        // model stores no data for this animation.
        if (animation.AnimIndex() == 0) return nullptr;
        // Inside the model: the checks proved the records end within it.
        const uint8_t* data = animation.Base() + animation.AnimIndex();
        if (bytes) {
            // BaseHeader is zero or negative, so adding it steps back to the header. For a record
            // 1000 bytes into a 4000-byte model with AnimIndex 500, the data starts at 1500 and
            // 2500 bytes remain.
            const uint8_t* headerBase = animation.Base() + animation.BaseHeader();
            *bytes = StudioModelHeader(const_cast<uint8_t*>(headerBase)).Length() -
                     static_cast<int32_t>(data - headerBase);
        }
        return data;
    }
    if (!g_pModelInfo) return nullptr;
    // Blocks belong to the model that owns the animation, which may be an included one. The header
    // is therefore found from the record rather than taken from m_header.
    const uint8_t* headerBase = animation.Base() + animation.BaseHeader();
    int32_t blockBytes = 0;
    const uint8_t* blockData = g_pModelInfo->GetAnimBlock(headerBase, block, &blockBytes);
    if (!blockData) return nullptr;
    // Blocks arrive after the model was checked: their records are checked
    // on every fetch, which costs one walk of the record list.
    const int32_t off = animation.AnimIndex();
    // Leaves at least one byte for the check below and keeps `remaining` from going negative.
    if (off < 0 || off >= blockBytes) return nullptr;
    const int32_t remaining = blockBytes - off;
    const StudioModelHeader owner(const_cast<uint8_t*>(headerBase));
    // Bones are limited by the owning model's count, as the records use its numbering. The last
    // argument permits the end marker of an included model's list.
    if (!Studio_CheckBoneAnims(blockData + off, remaining, owner.NumBones(), true)) return nullptr;
    if (bytes) *bytes = remaining;
    return blockData + off;
}

// A rule can be in one of three places, tried in order: at IKRuleIndex from the animation record,
// at the block rule index from the same record when the block is 0, or inside a loaded block. A
// null view means that there is no such rule or that it is not available yet.
StudioIKRule CStudioHeader::AnimIKRule(StudioAnimDesc animation, int32_t i) {
    if (!animation.IsValid() || i < 0 || i >= animation.NumIKRules()) return StudioIKRule();
    if (animation.IKRuleIndex() != 0)
        return StudioIKRule(animation.Base() + animation.IKRuleIndex() + i * studio::kIKRuleBytes);
    const int32_t blockIndex = animation.AnimBlockIKRuleIndex();
    if (blockIndex == 0) return StudioIKRule();
    if (animation.AnimBlock() == 0)
        return StudioIKRule(animation.Base() + blockIndex + i * studio::kIKRuleBytes);
    if (!g_pModelInfo) return StudioIKRule();
    int32_t blockBytes = 0;
    const uint8_t* blockData = g_pModelInfo->GetAnimBlock(animation.Base() + animation.BaseHeader(),
                                                          animation.AnimBlock(), &blockBytes);
    if (!blockData) return StudioIKRule();
    // Computed in 64 bits because the index comes from the model and the sum could overflow an
    // int32. With a block index of 100, rule 2 starts at 100 + 2 * 152 = 404 and needs a block of
    // at least 556 bytes.
    const int64_t start = static_cast<int64_t>(blockIndex) + static_cast<int64_t>(i) * studio::kIKRuleBytes;
    if (start < 0 || start + studio::kIKRuleBytes > blockBytes) return StudioIKRule();
    // Blocks are loaded after the model's checks: the rule and its error
    // data must lie inside the block, its indexes inside the owning model.
    const StudioModelHeader owner(const_cast<uint8_t*>(animation.Base() + animation.BaseHeader()));
    if (!Studio_CheckIKRule(blockData, blockBytes, start, owner.NumIKChains(), owner.NumBones(),
                            animation.NumFrames()))
        return StudioIKRule();
    return StudioIKRule(blockData + start);
}

int32_t CStudioHeader::AutoplaySequences(const uint16_t** list) {
    *list = nullptr;
    // The list pointer is already null at this point, so a caller that gets 0 here holds no
    // leftover pointer.
    if (!m_header.IsValid() || !g_pModelInfo) return 0;
    return g_pModelInfo->GetAutoplayList(m_header.Base(), list);
}

// ============================================================================
// Name lookups
// ============================================================================

int32_t Studio_FindBoneByName(CStudioHeader* hdr, const char* name) {
    // A binary search over the bone-by-name table, which must be sorted in the order
    // V_CompareNoCase uses or existing bones would be missed. Only the bound model's own bones are
    // searched, and the result is a bone index, not a position in the table.
    if (!hdr || !name || !hdr->Header().IsValid()) return -1;
    const StudioModelHeader& h = hdr->Header();
    int32_t low = 0;
    int32_t high = h.NumBones() - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        // `mid` is a position in name order and `bone` is the index stored there. The search
        // narrows by position but must return the stored index.
        const int32_t bone = h.BoneByNameEntry(mid);
        const int32_t cmp = V_CompareNoCase(name, h.Bone(bone).Name());
        if (cmp == 0) return bone;
        if (cmp < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

int32_t Studio_FindAttachmentByName(CStudioHeader* hdr, const char* name) {
    // Refuses to search before the virtual model is there, since the indexes would then be local
    // instead of master ones. A -1 can therefore become a match on a later call.
    if (!hdr || !name || !hdr->Header().IsValid() || !hdr->IsVirtualModelReady()) return -1;
    // A plain scan in index order, so the lowest index wins when names repeat. Entries that cannot
    // be resolved are passed over.
    for (int32_t i = 0; i < hdr->AttachmentCount(); ++i) {
        const StudioAttachment a = hdr->Attachment(i);
        if (a.IsValid() && V_CompareNoCase(name, a.Name()) == 0) return i;
    }
    return -1;
}

const char* Studio_SurfacePropName(CStudioHeader* hdr) {
    if (!hdr || !hdr->Header().IsValid()) return "";
    return hdr->Header().SurfaceProp();
}
