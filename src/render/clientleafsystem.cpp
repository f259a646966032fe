// Filing renderables and shadows into leaves. The render-list half of the
// leaf system is in renderlist.cpp.
#include "render/clientleafsystem.h"

#include <cmath>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "entities/c_baseentity.h"
#include "entities/iclientrenderable.h"
#include "entities/iclientunknown.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "math/matrix.h"
#include "math/matrix4x4.h"
#include "plinth/dbg.h"
#include "render/clientshadowmgr.h"

namespace {

CClientLeafSystem g_ClientLeafSystem;

// Room reserved at level start, so that a level's first frames do not grow
// the pools one step at a time.
constexpr int32_t kReservedRenderables = 1024;
constexpr int32_t kReservedRenderableLeafLinks = 1024;
constexpr int32_t kReservedShadowLinks = 256;
constexpr int32_t kReservedDirtyRenderables = 256;

// The shadow flags a renderable is asked to accept when it is filed, before
// any particular shadow is known.
constexpr uint32_t kReceiverFilingFlags = 3;

// Bone-merge chains longer than this are taken as broken (a cycle).
constexpr int32_t kMaxAttachmentDepth = 4096;

constexpr uint8_t kReceiverFlags =
    RENDER_FLAGS_STATIC_PROP | RENDER_FLAGS_BRUSH_MODEL | RENDER_FLAGS_STUDIO_MODEL;

// Brush and studio models are told apart for shadow receiving.
uint8_t ModelTypeFlags(IClientRenderable* renderable) {
    const model_t* model = renderable->GetModelObject();
    if (!model || !g_pModelInfo) return 0;
    switch (g_pModelInfo->GetModelType(model)) {
        case MODEL_TYPE_BRUSH:
            return RENDER_FLAGS_BRUSH_MODEL;
        case MODEL_TYPE_STUDIO:
            return RENDER_FLAGS_STUDIO_MODEL;
        default:
            return 0;
    }
}

C_BaseEntity* EntityOf(IClientRenderable* renderable) {
    IClientUnknown* unknown = renderable->GetOwnerUnknown();
    return unknown ? unknown->GetEntityBase() : nullptr;
}

// The renderable of the entity a bone-merged follower is attached to; null
// when it follows none (or its parent has no renderable).
IClientRenderable* AttachedParentRenderable(IClientRenderable* renderable) {
    C_BaseEntity* entity = EntityOf(renderable);
    if (!entity || !entity->IsAttachedToEntity()) return nullptr;
    C_BaseEntity* parent = entity->GetAttachedToEntity();
    IClientUnknown* parentUnknown = parent ? parent->GetIClientUnknown() : nullptr;
    return parentUnknown ? parentUnknown->GetRenderPart() : nullptr;
}

// How far a follower can reach from its parent: the longest of its local
// bounds' corners and its offset from the parent.
float AttachmentReach(IClientRenderable* renderable) {
    Vector mins, maxs;
    renderable->GetDrawBounds(mins, maxs);
    float reach = Vector_LengthExact(mins);
    if (Vector_LengthExact(maxs) > reach) reach = Vector_LengthExact(maxs);
    if (C_BaseEntity* entity = EntityOf(renderable)) {
        const float offset = Vector_LengthExact(entity->GetParentRelativePosition());
        if (offset > reach) reach = offset;
    }
    return reach;
}

void LocalBoundsAtRenderPose(IClientRenderable* renderable, Vector& mins, Vector& maxs) {
    Vector localMins, localMaxs;
    renderable->GetDrawBounds(localMins, localMaxs);
    const Vector& origin = renderable->GetRenderPosition();
    const QAngle& angles = renderable->GetRenderRotation();
    if (angles.x == 0.0f && angles.y == 0.0f && angles.z == 0.0f) {
        mins = localMins + origin;
        maxs = localMaxs + origin;
        return;
    }
    if (const Matrix3x4* built = RenderPoseTransform(renderable, angles, origin)) {
        Bounds_Transform(*built, localMins, localMaxs, mins, maxs);
        return;
    }
    Matrix3x4 toWorld;
    QAngle_ToMatrix3x4WithOrigin(angles, origin, toWorld);
    Bounds_Transform(toWorld, localMins, localMaxs, mins, maxs);
}

enum class BoundsRule { Filing, RenderPose };

// A follower's bounds are its parent's, recursively, grown by each
// follower's reach on the way up.
void RenderableBounds(IClientRenderable* renderable, BoundsRule rule, Vector& mins, Vector& maxs) {
    float grow = 0.0f;
    IClientRenderable* base = renderable;
    for (int32_t depth = 0; depth < kMaxAttachmentDepth; ++depth) {
        IClientRenderable* parent = AttachedParentRenderable(base);
        if (!parent) break;
        grow += AttachmentReach(base);
        base = parent;
    }
    if (rule == BoundsRule::Filing)
        base->GetDrawBoundsInWorld(mins, maxs);
    else
        LocalBoundsAtRenderPose(base, mins, maxs);
    if (grow != 0.0f) {
        const Vector r(grow, grow, grow);
        mins = mins - r;
        maxs = maxs + r;
    }
}

}  // namespace

CClientLeafSystem* ClientLeafSystem() { return &g_ClientLeafSystem; }

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CClientLeafSystem, IClientLeafSystem, CLIENTLEAFSYSTEM_INTERFACE_VERSION,
                                  g_ClientLeafSystem);

void ComputeRenderableWorldBounds(IClientRenderable* renderable, Vector& mins, Vector& maxs) {
    RenderableBounds(renderable, BoundsRule::RenderPose, mins, maxs);
}

const Matrix3x4* RenderPoseTransform(IClientRenderable* renderable, const QAngle& angles,
                                     const Vector& origin) {
    // An entity without a parent builds its transform from its own angles
    // and origin, and any change to them marks it dirty: while it is clean
    // and they equal the pose bit for bit, its matrix is the pose's, and
    // the sines need not be worked out again.
    const C_BaseEntity* entity = EntityOf(renderable);
    if (!entity || (entity->GetEntityFlagWord() & EFL_DIRTY_ABSTRANSFORM) ||
        entity->GetHierarchyParentHandle().IsValid())
        return nullptr;
    if (std::memcmp(&entity->GetParentRelativeRotation(), &angles, sizeof angles) != 0 ||
        std::memcmp(&entity->GetParentRelativePosition(), &origin, sizeof origin) != 0)
        return nullptr;
    return &entity->GetWorldTransform();
}

CClientLeafSystem::CClientLeafSystem()
    : m_RenderablesInLeaves(LeafRenderableHeads{this}),
      m_ShadowsInLeaves(LeafShadowHeads{this}),
      m_ShadowsOnRenderables(ReceiverShadowHeads{this}) {}

CClientLeafSystem::~CClientLeafSystem() { LevelShutdownAfterEntities(); }

bool CClientLeafSystem::IsViewModelGroup(RenderGroup_t group) {
    return group == RENDER_GROUP_VIEW_MODEL_OPAQUE || group == RENDER_GROUP_VIEW_MODEL_TRANSLUCENT;
}

void CClientLeafSystem::RemoveHandle(CUtlVector<RenderHandle>& list, RenderHandle handle) {
    for (int32_t i = list.FindIndexOf(handle); i >= 0; i = list.FindIndexOf(handle)) list.SwapRemoveAt(i);
}

// ---- Level start and end ---------------------------------------------------

void CClientLeafSystem::LevelInitBeforeEntities() {
    m_Renderables.ReserveCapacity(kReservedRenderables);
    m_RenderablesInLeaves.Reserve(kReservedRenderableLeafLinks);
    m_ShadowsInLeaves.Reserve(kReservedShadowLinks);
    m_ShadowsOnRenderables.Reserve(kReservedShadowLinks);
    m_DirtyRenderables.ReserveCapacity(kReservedDirtyRenderables);
    m_FoundLeaves.ReserveCapacity(kMaxCopiedRenderableLeaves);

    int32_t leafCount = g_pEngineClient ? g_pEngineClient->GetLeafCount() : 0;
    if (leafCount < 0 || leafCount > kMaxWorldLeaves) {
        Warning("CClientLeafSystem: the world reports %d leaves; using %d\n", leafCount,
                leafCount < 0 ? 0 : kMaxWorldLeaves);
        leafCount = leafCount < 0 ? 0 : kMaxWorldLeaves;
    }
    m_Leaves.ReserveCapacity(m_Leaves.Count() + leafCount);
    for (int32_t i = 0; i < leafCount; ++i) m_Leaves.Append(LeafRecord{0xFFFF, 0, 0, -1});
    m_RenderablesInLeaves.AddBuckets(leafCount);
    m_LeafAcceptors.AssignArray(nullptr, m_Leaves.Count());
    m_LeafShadowFlags.AssignArray(nullptr, m_Leaves.Count());
    m_AcceptMemo.ReserveCapacity(kReservedRenderables);
    m_AcceptorRuns.ReserveCapacity(kReservedRenderables);
}

void CClientLeafSystem::LevelShutdownAfterEntities() {
    m_RenderablesInLeaves.Purge();
    m_ShadowsInLeaves.Purge();
    m_ShadowsOnRenderables.Purge();
    m_Renderables.ClearAndFree();
    m_Shadows.ClearAndFree();
    m_Leaves.ClearAndFree();
    m_DirtyRenderables.ClearAndFree();
    m_FoundLeaves.ClearAndFree();
    m_ViewModels.ClearAndFree();
    m_LeafAcceptors.ClearAndFree();
    m_AcceptorRuns.ClearAndFree();
    m_LeafShadowFlags.ClearAndFree();
    m_AcceptMemo.ClearAndFree();
    ++m_RenderableLinkGeneration;
    m_bWarnedRenderablesFull = false;
    m_bWarnedLeafLinksFull = false;
}

// ---- Registration ------------------------------------------------------------

RenderHandle CClientLeafSystem::NewRenderable(IClientRenderable* renderable, RenderGroup_t group,
                                              uint8_t flags) {
    // What a server sends (beams, effects, entities, a map's props) grows
    // this list; the renderable past its last handle goes undrawn, and its
    // caller keeps the invalid handle it is given.
    if (m_Renderables.Count() >= kMaxRenderables) {
        if (!m_bWarnedRenderablesFull) {
            Warning("CClientLeafSystem: %d renderables already; no more are drawn this level\n",
                    kMaxRenderables);
            m_bWarnedRenderablesFull = true;
        }
        return INVALID_RENDER_HANDLE;
    }
    const RenderHandle handle = m_Renderables.Append(RenderableRecord{});
    RenderableRecord& record = m_Renderables[handle];
    record.renderable = renderable;
    record.translucencyStamp = -1;
    record.listStamp = -1;
    record.shadowStamp = 0;
    record.firstLeaf = 0xFFFF;
    record.renderLeaf = 0xFFFF;
    record.flags = static_cast<uint8_t>(flags | ModelTypeFlags(renderable));
    record.group = group;
    record.firstShadow = 0xFFFF;
    record.area = 0;
    if (IsViewModelGroup(group)) m_ViewModels.Append(handle);
    // A reused handle must not inherit the answers of the record before it.
    if (handle >= m_AcceptMemo.Count())
        m_AcceptMemo.InsertRunBefore(m_AcceptMemo.Count(), handle + 1 - m_AcceptMemo.Count());
    m_AcceptMemo[handle] = AcceptMemo{};
    return handle;
}

void CClientLeafSystem::RegisterRenderable(IClientRenderable* renderable, RenderGroup_t group) {
    if (!renderable) return;
    if (group >= RENDER_GROUP_COUNT) {
        Warning("CClientLeafSystem: render group %d does not exist; renderable not registered\n", group);
        return;
    }
    uint8_t flags = RENDER_FLAGS_HASCHANGED;
    if (group == RENDER_GROUP_TWOPASS) {
        group = RENDER_GROUP_TRANSLUCENT_ENTITY;
        flags |= RENDER_FLAGS_TWOPASS;
    }
    const RenderHandle handle = NewRenderable(renderable, group, flags);
    renderable->LeafHandleRef() = handle;
    if (handle != INVALID_RENDER_HANDLE) m_DirtyRenderables.Append(handle);
}

RenderHandle CClientLeafSystem::RegisterEngineRenderable(IClientRenderable* renderable, bool isStaticProp) {
    if (!renderable) return INVALID_RENDER_HANDLE;
    const bool translucent = renderable->IsSeeThrough();
    const model_t* model = renderable->GetModelObject();
    const bool twoPass = translucent && model && g_pModelInfo && g_pModelInfo->IsTranslucentTwoPass(model);
    uint8_t flags = 0;
    if (isStaticProp) flags |= RENDER_FLAGS_STATIC_PROP;
    if (twoPass) flags |= RENDER_FLAGS_TWOPASS;
    const RenderGroup_t group = translucent    ? RENDER_GROUP_TRANSLUCENT_ENTITY
                                : isStaticProp ? RENDER_GROUP_OPAQUE_STATIC_PROP
                                               : RENDER_GROUP_OPAQUE_ENTITY;
    // Not queued: the engine files its static props itself, and other callers
    // report their moves.
    return NewRenderable(renderable, group, flags);
}

void CClientLeafSystem::UnregisterRenderable(RenderHandle handle) {
    if (!IsValidRenderHandle(handle)) return;
    RenderableRecord& record = m_Renderables[handle];
    record.renderable->LeafHandleRef() = INVALID_RENDER_HANDLE;
    if (record.flags & RENDER_FLAGS_HASCHANGED) RemoveHandle(m_DirtyRenderables, handle);
    // Searched whatever the group: SetGroupDirect can move a view model out
    // of groups 3 and 4 while it stays listed, and a listed handle must not
    // outlive its record.
    RemoveHandle(m_ViewModels, handle);
    RemoveFromTree(handle);
    m_Renderables.ReleaseNode(handle);
}

void CClientLeafSystem::SetGroupDirect(RenderHandle handle, RenderGroup_t group) {
    if (!IsValidRenderHandle(handle)) return;
    if (group >= RENDER_GROUP_COUNT) {
        Warning("CClientLeafSystem: render group %d does not exist; group unchanged\n", group);
        return;
    }
    m_Renderables[handle].group = group;
}

void CClientLeafSystem::SetSortInLastLeaf(RenderHandle handle, bool last) {
    if (!IsValidRenderHandle(handle)) return;
    RenderableRecord& record = m_Renderables[handle];
    if (last)
        record.flags |= RENDER_FLAGS_SORT_IN_LAST_LEAF;
    else
        record.flags &= static_cast<uint8_t>(~RENDER_FLAGS_SORT_IN_LAST_LEAF);
}

// ---- Filing renderables ------------------------------------------------------

void CClientLeafSystem::MarkRenderableMoved(RenderHandle handle) {
    if (!IsValidRenderHandle(handle)) return;
    RenderableRecord& record = m_Renderables[handle];
    if (record.flags & RENDER_FLAGS_HASCHANGED) return;
    record.flags |= RENDER_FLAGS_HASCHANGED;
    m_DirtyRenderables.Append(handle);
}

void CClientLeafSystem::PreRender() {
    for (int32_t i = m_DirtyRenderables.Count(); i-- > 0;) {
        const RenderHandle handle = m_DirtyRenderables[i];
        RefileRenderable(handle);
        m_Renderables[handle].flags &= static_cast<uint8_t>(~RENDER_FLAGS_HASCHANGED);
    }
    m_DirtyRenderables.RemoveAll();
}

void CClientLeafSystem::RemoveFromTree(RenderHandle handle) {
    m_RenderablesInLeaves.RemoveElement(handle);
    ++m_RenderableLinkGeneration;
    DropReceivedShadows(handle);
}

void CClientLeafSystem::DropReceivedShadows(RenderHandle handle) {
    m_ShadowsOnRenderables.RemoveBucket(handle);
    const RenderableRecord& record = m_Renderables[handle];
    // A static prop's shadows belong to the engine's static-prop manager,
    // which is never told from here.
    if (record.flags & RENDER_FLAGS_STATIC_PROP) return;
    if (record.flags & RENDER_FLAGS_BRUSH_MODEL)
        ClientShadowMgr()->DetachAllShadowsFromReceiver(record.renderable, SHADOW_RECEIVER_BRUSH_MODEL);
    else if (record.flags & RENDER_FLAGS_STUDIO_MODEL)
        ClientShadowMgr()->DetachAllShadowsFromReceiver(record.renderable, SHADOW_RECEIVER_STUDIO_MODEL);
}

void CClientLeafSystem::RefileRenderable(RenderHandle handle) {
    // The leaves are found first: a renderable that moved within its leaves
    // keeps its links (and its place in each leaf's order), and only what
    // can change with a move inside them, the shadows it receives, is done
    // again.
    Vector mins, maxs;
    RenderableBounds(m_Renderables[handle].renderable, BoundsRule::Filing, mins, maxs);
    m_FoundLeaves.RemoveAll();
    if (ISpatialQuery* query = g_pEngineClient->GetSpatialQuery()) {
        m_bCollectingLeaves = true;
        query->EnumerateLeavesInBox(mins, maxs, this, handle);
        m_bCollectingLeaves = false;
    }
    ++m_EnumerationStamp;
    m_FilingReceiver = FilingReceiver{};
    if (HasLeavesInFilingOrder(handle, m_FoundLeaves)) {
        DropReceivedShadows(handle);
        for (int32_t i = 0; i < m_FoundLeaves.Count(); ++i) OfferLeafShadows(m_FoundLeaves[i], handle);
        return;
    }
    RemoveFromTree(handle);
    for (int32_t i = 0; i < m_FoundLeaves.Count(); ++i) AddRenderableToLeaf(m_FoundLeaves[i], handle);
    RecomputeArea(handle);
}

bool CClientLeafSystem::HasLeavesInFilingOrder(RenderHandle handle, const CUtlVector<int32_t>& leaves) {
    // Its chain runs newest first: the leaves of its last filing backwards.
    int32_t i = leaves.Count();
    for (uint16_t link = m_RenderablesInLeaves.FirstOfElement(handle); link != 0xFFFF;
         link = m_RenderablesInLeaves.NextOfElement(link)) {
        if (i == 0 || leaves[--i] != m_RenderablesInLeaves.BucketOf(link)) return false;
    }
    return i == 0;
}

bool CClientLeafSystem::VisitLeaf(int32_t leaf, int32_t context) {
    // Both numbers come back from the engine: a leaf outside the world, or a
    // context that is no live record, is passed over.
    if (context < 0 || context > 0xFFFF || !IsValidLeaf(leaf) ||
        !IsValidRenderHandle(static_cast<RenderHandle>(context)))
        return true;
    if (m_bCollectingLeaves)
        m_FoundLeaves.Append(leaf);
    else
        AddRenderableToLeaf(leaf, static_cast<RenderHandle>(context));
    return true;
}

void CClientLeafSystem::AddRenderableToLeaf(int32_t leaf, RenderHandle handle) {
    // Bounds a server sets (a beam between far points) can touch most of
    // the world: past the index's last link a renderable is simply in fewer
    // leaves.
    if (!m_RenderablesInLeaves.Add(leaf, handle)) {
        if (!m_bWarnedLeafLinksFull) {
            Warning("CClientLeafSystem: %d renderable leaf links already; renderables are left out of "
                    "further leaves this level\n",
                    RenderableLeafIndex::kMaxLinks);
            m_bWarnedLeafLinksFull = true;
        }
        return;
    }
    ++m_RenderableLinkGeneration;
    OfferLeafShadows(leaf, handle);
}

void CClientLeafSystem::OfferLeafShadows(int32_t leaf, RenderHandle handle) {
    RenderableRecord& record = m_Renderables[handle];
    if (!(record.flags & kReceiverFlags)) return;
    uint16_t link = m_ShadowsInLeaves.FirstInBucket(leaf);
    if (link == 0xFFFF) return;
    // Whether it is a receiver at all does not change while it is filed:
    // asked at the first leaf that holds shadows.
    FilingReceiver& asked = m_FilingReceiver;
    if (asked.accepts < 0)
        asked.accepts = record.renderable->AcceptsProjectedTextures(kReceiverFilingFlags) ? 1 : 0;
    if (!asked.accepts) return;
    // All the leaf's shadows share flags this renderable does not take: no
    // offer here could change anything. (A shadow's stamp only keeps one
    // filing from offering it twice; passed over here, it gets the same
    // answer in any other leaf of this filing.)
    if (leaf < m_LeafShadowFlags.Count()) {
        const LeafShadowFlags& kinds = m_LeafShadowFlags[leaf];
        if (kinds.others == 0 && !AnswerForFlags(record.renderable, kinds.flags)) return;
    }
    for (; link != 0xFFFF; link = m_ShadowsInLeaves.NextInBucket(link)) {
        const LeafShadowHandle shadow = m_ShadowsInLeaves.ElementOf(link);
        LeafShadowRecord& shadowRecord = m_Shadows[shadow];
        if (shadowRecord.stamp == m_EnumerationStamp) continue;
        shadowRecord.stamp = m_EnumerationStamp;
        if (AnswerForFlags(record.renderable, shadowRecord.flags)) AttachReceiver(handle, shadow);
    }
}

bool CClientLeafSystem::AnswerForFlags(IClientRenderable* renderable, uint16_t flags) {
    // Shadows of one kind share their flags: the renderable's answer for the
    // flags just asked about holds for the next shadow with them.
    FilingReceiver& asked = m_FilingReceiver;
    if (asked.lastAnswer < 0 || asked.lastFlags != flags) {
        asked.lastFlags = flags;
        asked.lastAnswer = renderable->AcceptsProjectedTextures(flags) ? 1 : 0;
    }
    return asked.lastAnswer != 0;
}

void CClientLeafSystem::RecomputeArea(RenderHandle handle) {
    int32_t leaves[kMaxCopiedRenderableLeaves];
    const int32_t count = CopyRenderableLeaves(handle, leaves);
    m_Renderables[handle].area =
        static_cast<int16_t>(count > 0 ? g_pEngineClient->GetLeavesArea(leaves, count) : 0);
}

void CClientLeafSystem::FileInLeaves(RenderHandle handle, int32_t leafCount, const uint16_t* leaves) {
    if (!IsValidRenderHandle(handle) || !leaves) return;
    m_FilingReceiver = FilingReceiver{};
    for (int32_t i = 0; i < leafCount; ++i)
        if (IsValidLeaf(leaves[i])) AddRenderableToLeaf(leaves[i], handle);
    RecomputeArea(handle);
}

// ---- Queries on a renderable's leaves ----------------------------------------

int32_t CClientLeafSystem::CopyRenderableLeaves(RenderHandle handle, int32_t* leaves) {
    if (!IsValidRenderHandle(handle) || !leaves) return -1;
    int32_t count = 0;
    for (uint16_t link = m_RenderablesInLeaves.FirstOfElement(handle);
         link != 0xFFFF && count < kMaxCopiedRenderableLeaves;
         link = m_RenderablesInLeaves.NextOfElement(link))
        leaves[count++] = m_RenderablesInLeaves.BucketOf(link);
    return count > 0 ? count : -1;
}

bool CClientLeafSystem::NextRenderableLeaf(RenderHandle handle, int32_t* leaf, const uint16_t* cursorIn,
                                           uint16_t* cursorOut) {
    if (!IsValidRenderHandle(handle) || !leaf) return false;
    uint16_t link;
    if (!cursorIn) {
        link = m_RenderablesInLeaves.FirstOfElement(handle);
    } else {
        // The cursor comes back from the caller: it must still be one of
        // this renderable's links.
        if (*cursorIn == 0xFFFF || !m_RenderablesInLeaves.IsLinkOfElement(*cursorIn, handle)) return false;
        link = m_RenderablesInLeaves.NextOfElement(*cursorIn);
    }
    if (link == 0xFFFF) return false;
    *leaf = m_RenderablesInLeaves.BucketOf(link);
    if (cursorOut) *cursorOut = link;
    return true;
}

bool CClientLeafSystem::IsInVisibleLeaf(IClientRenderable* renderable) {
    if (!renderable) return false;
    int32_t leaves[kMaxCopiedRenderableLeaves];
    const int32_t count = CopyRenderableLeaves(renderable->LeafHandleRef(), leaves);
    if (count <= 0) return false;
    return g_pRenderView->AreAnyLeavesVisible(leaves, count);
}

// ---- Detail-prop ranges ------------------------------------------------------

void CClientLeafSystem::SetLeafDetailRange(int32_t leaf, uint16_t first, uint16_t count) {
    if (!IsValidLeaf(leaf)) return;
    m_Leaves[leaf].firstDetailProp = first;
    m_Leaves[leaf].detailPropCount = count;
}

void CClientLeafSystem::GetLeafDetailRange(int32_t leaf, uint16_t& first, uint16_t& count) {
    if (!IsValidLeaf(leaf)) {
        first = count = 0;
        return;
    }
    first = m_Leaves[leaf].firstDetailProp;
    count = m_Leaves[leaf].detailPropCount;
}

void CClientLeafSystem::MarkLeafDetailFrame(int32_t leaf, int32_t frame, uint16_t& first, uint16_t& count) {
    if (IsValidLeaf(leaf)) m_Leaves[leaf].detailFrame = frame;
    GetLeafDetailRange(leaf, first, count);
}

bool CClientLeafSystem::LeafHasDetailForFrame(int32_t leaf, int32_t frame) {
    return IsValidLeaf(leaf) && m_Leaves[leaf].detailFrame == frame && m_Leaves[leaf].detailPropCount != 0;
}

// ---- Shadows -----------------------------------------------------------------

LeafShadowHandle CClientLeafSystem::CreateShadowEntry(uint16_t ownerHandle, uint16_t flags) {
    return m_Shadows.Append(LeafShadowRecord{0xFFFF, 0xFFFF, 0, ownerHandle, flags});
}

void CClientLeafSystem::DestroyShadowEntry(LeafShadowHandle shadow) {
    if (!IsValidShadow(shadow)) return;
    UnfileShadow(shadow);
    m_Shadows.ReleaseNode(shadow);
}

void CClientLeafSystem::UnfileShadow(LeafShadowHandle shadow) {
    const uint16_t flags = m_Shadows[shadow].flags;
    for (uint16_t link = m_ShadowsInLeaves.FirstOfElement(shadow); link != 0xFFFF;
         link = m_ShadowsInLeaves.NextOfElement(link))
        CountLeafShadow(m_ShadowsInLeaves.BucketOf(link), flags, -1);
    m_ShadowsInLeaves.RemoveElement(shadow);
    m_ShadowsOnRenderables.RemoveElement(shadow);
}

void CClientLeafSystem::OfferShadow(RenderHandle receiver, LeafShadowHandle shadow) {
    const RenderableRecord& record = m_Renderables[receiver];
    if (!(record.flags & kReceiverFlags) || !Accepts(receiver, m_Shadows[shadow].flags)) return;
    AttachReceiver(receiver, shadow);
}

void CClientLeafSystem::AttachReceiver(RenderHandle receiver, LeafShadowHandle shadow) {
    const RenderableRecord& record = m_Renderables[receiver];
    const LeafShadowRecord& shadowRecord = m_Shadows[shadow];
    if (!m_ShadowsOnRenderables.Add(receiver, shadow)) return;
    const int32_t kind = (record.flags & RENDER_FLAGS_BRUSH_MODEL)   ? SHADOW_RECEIVER_BRUSH_MODEL
                         : (record.flags & RENDER_FLAGS_STATIC_PROP) ? SHADOW_RECEIVER_STATIC_PROP
                                                                     : SHADOW_RECEIVER_STUDIO_MODEL;
    ClientShadowMgr()->AttachShadowToReceiver(shadowRecord.ownerHandle, record.renderable, kind);
}

void CClientLeafSystem::FileShadowAlongSweep(LeafShadowHandle shadow, const Vector& origin,
                                             const Vector& direction, const Vector2D& size,
                                             float maxDistance) {
    if (!IsValidShadow(shadow)) return;
    const float half = 0.5f * (size.x > size.y ? size.x : size.y);
    RaySweep ray;
    ray.start = origin;
    ray.delta = direction * maxDistance;
    ray.startOffset = Vector(0.0f, 0.0f, 0.0f);
    ray.extents = Vector(half, half, half);
    ray.isRay = 0;
    ray.isSwept = 1;
    CShadowLeafEnum visitor(this);
    m_FoundLeaves.RemoveAll();
    if (ISpatialQuery* query = g_pEngineClient->GetSpatialQuery()) {
        m_bCollectingLeaves = true;
        query->EnumerateLeavesAlongRay(ray, &visitor, shadow);
        m_bCollectingLeaves = false;
    }
    RefileShadow(shadow);
}

void CClientLeafSystem::FileShadowInFrustum(LeafShadowHandle shadow, const Matrix4x4& worldToShadow) {
    if (!IsValidShadow(shadow)) return;
    Vector mins, maxs;
    Matrix4x4_InverseUnitCubeBounds(worldToShadow, mins, maxs);
    CShadowLeafEnum visitor(this);
    m_FoundLeaves.RemoveAll();
    if (ISpatialQuery* query = g_pEngineClient->GetSpatialQuery()) {
        m_bCollectingLeaves = true;
        query->EnumerateLeavesInBox(mins, maxs, &visitor, shadow);
        m_bCollectingLeaves = false;
    }
    RefileShadow(shadow);
}

void CClientLeafSystem::RefileShadow(LeafShadowHandle shadow) {
    // A shadow that moved within its leaves keeps its links and its place in
    // each leaf's chain; its receivers are found again, as a move inside the
    // leaves can change which renderables take it.
    if (ShadowHasLeavesInFilingOrder(shadow, m_FoundLeaves)) {
        m_ShadowsOnRenderables.RemoveElement(shadow);
        ++m_EnumerationStamp;
        for (int32_t i = 0; i < m_FoundLeaves.Count(); ++i) OfferShadowInLeaf(m_FoundLeaves[i], shadow);
        return;
    }
    UnfileShadow(shadow);
    ++m_EnumerationStamp;
    for (int32_t i = 0; i < m_FoundLeaves.Count(); ++i) AddShadowToLeaf(m_FoundLeaves[i], shadow);
}

bool CClientLeafSystem::ShadowHasLeavesInFilingOrder(LeafShadowHandle shadow,
                                                     const CUtlVector<int32_t>& leaves) {
    int32_t i = leaves.Count();
    for (uint16_t link = m_ShadowsInLeaves.FirstOfElement(shadow); link != 0xFFFF;
         link = m_ShadowsInLeaves.NextOfElement(link)) {
        if (i == 0 || leaves[--i] != m_ShadowsInLeaves.BucketOf(link)) return false;
    }
    return i == 0;
}

bool CShadowLeafEnum::VisitLeaf(int32_t leaf, int32_t context) {
    if (context >= 0 && context <= 0xFFFF)
        m_pSystem->ShadowLeafVisited(leaf, static_cast<LeafShadowHandle>(context));
    return true;
}

void CClientLeafSystem::ShadowLeafVisited(int32_t leaf, LeafShadowHandle shadow) {
    if (!m_bCollectingLeaves) {
        AddShadowToLeaf(leaf, shadow);
        return;
    }
    if (IsValidLeaf(leaf) && IsValidShadow(shadow)) m_FoundLeaves.Append(leaf);
}

void CClientLeafSystem::AddShadowToLeaf(int32_t leaf, LeafShadowHandle shadow) {
    if (!IsValidLeaf(leaf) || !IsValidShadow(shadow)) return;
    // A refused link (the index is full) leaves the leaf without the shadow:
    // counting or offering it there would leave the leaf's count one too
    // high until the level ends.
    if (!m_ShadowsInLeaves.Add(leaf, shadow)) return;
    CountLeafShadow(leaf, m_Shadows[shadow].flags, +1);
    OfferShadowInLeaf(leaf, shadow);
}

void CClientLeafSystem::OfferShadowInLeaf(int32_t leaf, LeafShadowHandle shadow) {
    // Within a pass only the renderables that take it are offered it: an
    // offer to any other would change nothing. (The receivers' stamps only
    // keep one filing from offering a shadow twice; a receiver passed over
    // here answers the same elsewhere in the pass.)
    if (m_bInFilingPass && leaf < m_LeafAcceptors.Count()) {
        // Most leaves were worked out earlier in the pass: the answer is
        // read here without a call.
        const uint16_t flags = m_Shadows[shadow].flags;
        const LeafAcceptorCount& known = m_LeafAcceptors[leaf];
        const AcceptorRun run = known.pass == m_FilingPass &&
                                        known.generation == m_RenderableLinkGeneration && known.flags == flags
                                    ? AcceptorRun{known.first, known.count}
                                    : LeafAcceptors(leaf, flags);
        for (int32_t i = run.first; i < run.first + run.count; ++i) {
            const RenderHandle receiver = m_AcceptorRuns[i];
            RenderableRecord& record = m_Renderables[receiver];
            if (record.shadowStamp == m_EnumerationStamp) continue;
            AttachReceiver(receiver, shadow);
            record.shadowStamp = m_EnumerationStamp;
        }
        return;
    }
    for (const RenderHandle receiver : m_RenderablesInLeaves.NewestFirstInBucket(leaf)) {
        RenderableRecord& record = m_Renderables[receiver];
        if (record.shadowStamp == m_EnumerationStamp) continue;
        OfferShadow(receiver, shadow);
        record.shadowStamp = m_EnumerationStamp;
    }
}

void CClientLeafSystem::VisitShadowsInLeaves(int32_t leafCount, const uint16_t* leaves,
                                             IClientLeafShadowEnum* visitor) {
    if (leafCount <= 0 || !leaves || !visitor) return;
    ++m_EnumerationStamp;
    for (int32_t i = 0; i < leafCount; ++i) {
        if (!IsValidLeaf(leaves[i])) continue;
        for (uint16_t link = m_ShadowsInLeaves.FirstInBucket(leaves[i]); link != 0xFFFF;) {
            LeafShadowRecord& shadow = m_Shadows[m_ShadowsInLeaves.ElementOf(link)];
            link = m_ShadowsInLeaves.NextInBucket(link);
            if (shadow.stamp == m_EnumerationStamp) continue;
            shadow.stamp = m_EnumerationStamp;
            visitor->EnumShadow(shadow.ownerHandle);
        }
    }
}

// ---- Filing passes -------------------------------------------------------------

void CClientLeafSystem::BeginShadowFilingPass() {
    m_bInFilingPass = true;
    // Never 0, which marks an answer no pass gave.
    if (++m_FilingPass == 0) ++m_FilingPass;
    m_AcceptorRuns.RemoveAll();
}

void CClientLeafSystem::EndShadowFilingPass() { m_bInFilingPass = false; }

bool CClientLeafSystem::Accepts(RenderHandle receiver, uint16_t flags) {
    IClientRenderable* renderable = m_Renderables[receiver].renderable;
    if (!m_bInFilingPass || receiver >= m_AcceptMemo.Count())
        return renderable->AcceptsProjectedTextures(flags);
    AcceptMemo& memo = m_AcceptMemo[receiver];
    if (memo.pass != m_FilingPass || memo.flags != flags) {
        memo.pass = m_FilingPass;
        memo.flags = flags;
        memo.accepts = renderable->AcceptsProjectedTextures(flags);
    }
    return memo.accepts;
}

CClientLeafSystem::AcceptorRun CClientLeafSystem::LeafAcceptors(int32_t leaf, uint16_t flags) {
    LeafAcceptorCount& known = m_LeafAcceptors[leaf];
    if (known.pass == m_FilingPass && known.generation == m_RenderableLinkGeneration && known.flags == flags)
        return AcceptorRun{known.first, known.count};
    const int32_t first = m_AcceptorRuns.Count();
    for (const RenderHandle receiver : m_RenderablesInLeaves.NewestFirstInBucket(leaf)) {
        if ((m_Renderables[receiver].flags & kReceiverFlags) && Accepts(receiver, flags))
            m_AcceptorRuns.Append(receiver);
    }
    const int32_t count = m_AcceptorRuns.Count() - first;
    known = LeafAcceptorCount{m_FilingPass, m_RenderableLinkGeneration, flags, first, count};
    return AcceptorRun{first, count};
}

void CClientLeafSystem::CountLeafShadow(int32_t leaf, uint16_t flags, int32_t change) {
    if (leaf < 0 || leaf >= m_LeafShadowFlags.Count()) return;
    LeafShadowFlags& kinds = m_LeafShadowFlags[leaf];
    // The shared flags are those of the first shadow into an empty leaf and
    // stay until it is empty again, so every shadow of those flags counts
    // in `sharing` and every other one in `others`.
    if (kinds.sharing == 0 && kinds.others == 0) kinds.flags = flags;
    if (flags == kinds.flags)
        kinds.sharing += change;
    else
        kinds.others += change;
}
