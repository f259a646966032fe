// The leaf system: files every renderable and every shadow of the client
// into the leaves of the loaded world, tells the shadow manager which
// renderables each shadow falls on, and fills the view renderer's render
// lists from the visible leaves.
//
// The records refer to renderables without owning them: a renderable stays
// alive from its registration until it unregisters itself.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "engine/spatialquery.h"
#include "frame/gamesystem.h"
#include "lattice/utllinkedlist.h"
#include "lattice/utlvector.h"
#include "render/membershipindex.h"
#include "render/packedmembershipindex.h"
#include "render/renderlist.h"

struct Vector;
struct Matrix3x4;
struct QAngle;

// One per world leaf, from level start to level end.
struct LeafRecord {
    uint16_t firstShadow;      // head of the leaf's shadows, 0xFFFF none
    uint16_t firstDetailProp;  // index into the detail-prop system's array
    uint16_t detailPropCount;
    int32_t detailFrame;  // frame the leaf's detail props were last marked for; -1 never
};

struct RenderableRecord {
    IClientRenderable* renderable;  // not owned
    // Key of the last translucent-leaf pass that met it. Together with the
    // render leaf it describes the latest build only.
    int32_t translucencyStamp;
    // Stamp of the last render-list build that added it; valid for that
    // build only.
    int32_t listStamp;
    // Enumeration stamp of the last shadow filing that offered it as a
    // receiver.
    uint32_t shadowStamp;
    uint16_t firstLeaf;   // head of its leaves, 0xFFFF none
    uint16_t renderLeaf;  // leaf a translucent renderable is drawn in; 0xFFFF none
    uint8_t flags;        // RENDER_FLAGS_*
    RenderGroup_t group;
    uint16_t firstShadow;  // head of the shadows that fall on it, 0xFFFF none
    int16_t area;          // world area of its leaves; 0 in no leaf
};

// Renderable flags.
constexpr uint8_t RENDER_FLAGS_TWOPASS = 0x01;      // translucent, also drawn opaque when fully opaque
constexpr uint8_t RENDER_FLAGS_STATIC_PROP = 0x02;  // registered by the engine as a static prop
constexpr uint8_t RENDER_FLAGS_BRUSH_MODEL = 0x04;
constexpr uint8_t RENDER_FLAGS_STUDIO_MODEL = 0x08;
constexpr uint8_t RENDER_FLAGS_HASCHANGED = 0x10;         // queued in the dirty list
constexpr uint8_t RENDER_FLAGS_SORT_IN_LAST_LEAF = 0x20;  // render leaf: last visible leaf, not first

struct LeafShadowRecord {
    uint16_t firstLeaf;      // head of its leaves, 0xFFFF none
    uint16_t firstReceiver;  // head of the renderables it falls on, 0xFFFF none
    // Enumeration stamp of the last filing or visit that handled it.
    uint32_t stamp;
    uint16_t ownerHandle;  // the shadow manager's handle
    uint16_t flags;        // the shadow manager's flags, given to each receiver's acceptance test
};

// The world bounds of a renderable placed by its local render bounds at its
// render origin and angles; a bone-merged follower takes its parent's bounds,
// grown by its own reach.
void ComputeRenderableWorldBounds(IClientRenderable* renderable, Vector& mins, Vector& maxs);

// The matrix of a render pose (these angles at this origin) when the
// renderable's entity already holds exactly it: its transform is clean and
// was built from these very angles and origin. Null otherwise, and the
// caller works the matrix out itself.
const Matrix3x4* RenderPoseTransform(IClientRenderable* renderable, const QAngle& angles,
                                     const Vector& origin);

class CClientLeafSystem : public IClientLeafSystem,
                          public CBaseGameSystemPerFrame,
                          public ISpatialLeafEnumerator {
public:
    CClientLeafSystem();
    ~CClientLeafSystem() override;

    // IClientLeafSystem
    RenderHandle RegisterEngineRenderable(IClientRenderable* renderable, bool isStaticProp) override;
    void UnregisterRenderable(RenderHandle handle) override;
    void FileInLeaves(RenderHandle handle, int32_t leafCount, const uint16_t* leaves) override;
    void SetGroupDirect(RenderHandle handle, RenderGroup_t group) override;
    void RegisterRenderable(IClientRenderable* renderable, RenderGroup_t group) override;
    bool IsInVisibleLeaf(IClientRenderable* renderable) override;
    void SetLeafDetailRange(int32_t leaf, uint16_t first, uint16_t count) override;
    void GetLeafDetailRange(int32_t leaf, uint16_t& first, uint16_t& count) override;
    void MarkLeafDetailFrame(int32_t leaf, int32_t frame, uint16_t& first, uint16_t& count) override;
    bool LeafHasDetailForFrame(int32_t leaf, int32_t frame) override;
    void MarkRenderableMoved(RenderHandle handle) override;
    void ChangeGroup(RenderHandle handle, RenderGroup_t group) override;
    void AssignTranslucentLeaves(int32_t leafCount, const uint16_t* leaves, int32_t unused,
                                 int32_t key) override;
    void CollectLeafRenderables(int32_t leaf, int32_t leafOrder, const LeafCollectInfo& info) override;
    void CollectViewModels(CUtlVector<IClientRenderable*>& opaque,
                           CUtlVector<IClientRenderable*>& translucent) override;
    void SetStaticPropsDrawn(bool drawn) override { m_bDrawStaticProps = drawn; }
    void SetSecondDrawSwitch(bool on) override { m_bSecondDrawSwitch = on; }
    LeafShadowHandle CreateShadowEntry(uint16_t ownerHandle, uint16_t flags) override;
    void DestroyShadowEntry(LeafShadowHandle shadow) override;
    void FileShadowAlongSweep(LeafShadowHandle shadow, const Vector& origin, const Vector& direction,
                              const Vector2D& size, float maxDistance) override;
    void FileShadowInFrustum(LeafShadowHandle shadow, const Matrix4x4& worldToShadow) override;
    void VisitShadowsInLeaves(int32_t leafCount, const uint16_t* leaves,
                              IClientLeafShadowEnum* visitor) override;
    int32_t CopyRenderableLeaves(RenderHandle handle, int32_t* leaves) override;
    bool NextRenderableLeaf(RenderHandle handle, int32_t* leaf, const uint16_t* cursorIn,
                            uint16_t* cursorOut) override;
    void SetSortInLastLeaf(RenderHandle handle, bool last) override;

    // IGameSystemPerFrame
    const char* Name() override { return "CClientLeafSystem"; }
    // Sizes the leaf table to the loaded world.
    void LevelInitBeforeEntities() override;
    // Frees every record, link and leaf.
    void LevelShutdownAfterEntities() override;
    // Refiles the renderables that moved since the last frame.
    void PreRender() override;

    // ISpatialLeafEnumerator: files the renderable whose handle is the context.
    bool VisitLeaf(int32_t leaf, int32_t context) override;

    // Files a shadow into one leaf the engine found for it and offers it to
    // that leaf's renderables (the shadow enumerator's half of a filing).
    void AddShadowToLeaf(int32_t leaf, LeafShadowHandle shadow);
    // The shadow enumerator's report of a leaf: filed into at once, or
    // gathered while a filing first collects its leaves.
    void ShadowLeafVisited(int32_t leaf, LeafShadowHandle shadow);

    // The shadow manager re-files its shadows in one pass per frame. While a
    // pass is open nothing else runs that could change what a renderable
    // accepts, so each renderable is asked once per shadow flags value, and
    // a leaf none of whose renderables accepts a shadow's flags is filed
    // without walking its renderables. Passes do not nest.
    void BeginShadowFilingPass();
    void EndShadowFilingPass();

    // Read access for tests and the host's report.
    int32_t LeafCount() const { return m_Leaves.Count(); }
    bool IsValidRenderHandle(RenderHandle handle) const { return m_Renderables.IsValidIndex(handle); }
    const RenderableRecord& Renderable(RenderHandle handle) const { return m_Renderables[handle]; }
    const LeafShadowRecord& Shadow(LeafShadowHandle shadow) const { return m_Shadows[shadow]; }
    bool IsValidShadowEntry(LeafShadowHandle shadow) const { return IsValidShadow(shadow); }
    int32_t DirtyCount() const { return m_DirtyRenderables.Count(); }
    int32_t ViewModelCount() const { return m_ViewModels.Count(); }
    RenderHandle ViewModelAt(int32_t i) const { return m_ViewModels[i]; }
    bool StaticPropsDrawn() const { return m_bDrawStaticProps; }
    bool SecondDrawSwitch() const { return m_bSecondDrawSwitch; }
    uint32_t EnumerationStamp() const { return m_EnumerationStamp; }
    // Memberships: renderables in leaves, shadows in leaves, shadows on
    // renderables.
    int32_t RenderableLeafLinks() const { return m_RenderablesInLeaves.Count(); }
    int32_t ShadowLeafLinks() const { return m_ShadowsInLeaves.Count(); }
    int32_t ShadowReceiverLinks() const { return m_ShadowsOnRenderables.Count(); }

    // Leaves a world may have: one less than the 16-bit leaf numbers of the
    // interface can name, so that 0xFFFF never is a leaf.
    static constexpr int32_t kMaxWorldLeaves = 0xFFFF;
    // Renderables registered at once: every 16-bit handle but the invalid
    // one. Past it a registration is refused (one warning a level) and the
    // renderable keeps the invalid handle.
    static constexpr int32_t kMaxRenderables = 0xFFFF;

private:
    struct LeafRenderableHeads {
        CClientLeafSystem* system;
        uint16_t& ElementHead(uint16_t handle) { return system->m_Renderables[handle].firstLeaf; }
    };
    struct LeafShadowHeads {
        CClientLeafSystem* system;
        uint16_t& BucketHead(int32_t leaf) { return system->m_Leaves[leaf].firstShadow; }
        uint16_t& ElementHead(uint16_t shadow) { return system->m_Shadows[shadow].firstLeaf; }
    };
    struct ReceiverShadowHeads {
        CClientLeafSystem* system;
        uint16_t& BucketHead(uint16_t handle) { return system->m_Renderables[handle].firstShadow; }
        uint16_t& ElementHead(uint16_t shadow) { return system->m_Shadows[shadow].firstReceiver; }
    };

    static bool IsViewModelGroup(RenderGroup_t group);
    // Removes a handle by moving the last entry into its place; nothing
    // when it is absent.
    static void RemoveHandle(CUtlVector<RenderHandle>& list, RenderHandle handle);
    bool IsValidLeaf(int32_t leaf) const { return leaf >= 0 && leaf < m_Leaves.Count(); }
    bool IsValidShadow(LeafShadowHandle shadow) const { return m_Shadows.IsValidIndex(shadow); }

    RenderHandle NewRenderable(IClientRenderable* renderable, RenderGroup_t group, uint8_t flags);
    // Takes a renderable out of its leaves and off its shadows, telling the
    // shadow manager unless it is a static prop.
    void RemoveFromTree(RenderHandle handle);
    // Removes every shadow from it and tells the shadow manager unless it
    // is a static prop.
    void DropReceivedShadows(RenderHandle handle);
    // Files a renderable in the leaves its bounds touch now.
    void RefileRenderable(RenderHandle handle);
    // Whether its chain holds exactly these leaves, as a filing that met
    // them in this order left it.
    bool HasLeavesInFilingOrder(RenderHandle handle, const CUtlVector<int32_t>& leaves);
    void AddRenderableToLeaf(int32_t leaf, RenderHandle handle);
    // Offers the renderable being filed the leaf's shadows.
    void OfferLeafShadows(int32_t leaf, RenderHandle handle);
    void RecomputeArea(RenderHandle handle);
    void OfferShadow(RenderHandle receiver, LeafShadowHandle shadow);
    // The second half of an offer the receiver accepted: the membership and
    // the shadow manager's notice.
    void AttachReceiver(RenderHandle receiver, LeafShadowHandle shadow);
    // The renderable being filed: whether it takes shadows of these flags,
    // asked once for a run of shadows that share them.
    bool AnswerForFlags(IClientRenderable* renderable, uint16_t flags);
    // Keeps a leaf's shadow flags summary as a shadow enters (+1) or leaves
    // (-1) it.
    void CountLeafShadow(int32_t leaf, uint16_t flags, int32_t change);
    // Whether the receiver takes projected textures of these flags: asked
    // of the renderable, or remembered within a filing pass.
    bool Accepts(RenderHandle receiver, uint16_t flags);
    // The renderables in the leaf that accept shadows of these flags (open
    // pass only), in the leaf's order: a run of m_AcceptorRuns. Worked out
    // once per pass, leaf and flags while no renderable changes leaves.
    struct AcceptorRun {
        int32_t first;
        int32_t count;
    };
    AcceptorRun LeafAcceptors(int32_t leaf, uint16_t flags);
    void UnfileShadow(LeafShadowHandle shadow);
    // Files a shadow into the leaves just collected in m_FoundLeaves.
    void RefileShadow(LeafShadowHandle shadow);
    bool ShadowHasLeavesInFilingOrder(LeafShadowHandle shadow, const CUtlVector<int32_t>& leaves);
    // Offers a shadow filed in the leaf to the leaf's renderables.
    void OfferShadowInLeaf(int32_t leaf, LeafShadowHandle shadow);
    void AddRenderListEntry(CRenderList& list, IClientRenderable* renderable, int32_t leafOrder,
                            RenderGroup_t group, RenderHandle handle, uint16_t twoPass);

    CUtlVector<LeafRecord> m_Leaves;
    CUtlLinkedList<RenderableRecord, uint16_t> m_Renderables;
    CUtlLinkedList<LeafShadowRecord, uint16_t> m_Shadows;
    // Walked in every render-list build: each leaf's renderables packed.
    using RenderableLeafIndex = PackedMembershipIndex<LeafRenderableHeads>;
    RenderableLeafIndex m_RenderablesInLeaves;
    MembershipIndex<int32_t, LeafShadowHeads> m_ShadowsInLeaves;
    MembershipIndex<uint16_t, ReceiverShadowHeads> m_ShadowsOnRenderables;
    // Renderables refiled at the next pre-render; a record is here exactly
    // when it has RENDER_FLAGS_HASCHANGED.
    CUtlVector<RenderHandle> m_DirtyRenderables;
    // Every renderable of group 3 or 4.
    CUtlVector<RenderHandle> m_ViewModels;
    // The leaves the engine reported for the renderable or shadow being
    // refiled, in its order; while collecting, the enumerators gather
    // leaves here instead of filing into them.
    CUtlVector<int32_t> m_FoundLeaves;
    bool m_bCollectingLeaves = false;
    bool m_bDrawStaticProps = true;
    // Kept for its setter; nothing here reads it.
    bool m_bSecondDrawSwitch = true;
    // Advanced by each filing and visit, so that a shadow meets each
    // receiver (and a receiver each shadow) once per pass without a set.
    uint32_t m_EnumerationStamp = 0;
    // The full renderable list and the full leaf links have been reported
    // this level.
    bool m_bWarnedRenderablesFull = false;
    bool m_bWarnedLeafLinksFull = false;

    // ---- Answers remembered while filing ----
    // A renderable being filed is asked whether it is a receiver at all
    // once per filing, and once per flags value of the shadows it meets.
    struct FilingReceiver {
        int8_t accepts = -1;  // for kReceiverFilingFlags; -1 not asked yet
        int8_t lastAnswer = -1;
        uint16_t lastFlags = 0;
    };
    FilingReceiver m_FilingReceiver;
    // By render handle: the last answer given within the open pass.
    struct AcceptMemo {
        uint32_t pass = 0;
        uint16_t flags = 0;
        bool accepts = false;
    };
    // By leaf: which of its renderables accept `flags` (a run of
    // m_AcceptorRuns), worked out in `pass` while the renderables' leaves
    // were at `generation`.
    struct LeafAcceptorCount {
        uint32_t pass = 0;
        uint32_t generation = 0;
        uint16_t flags = 0;
        int32_t first = 0;
        int32_t count = 0;
    };
    // By leaf: the flags of its shadows when they all share them, so that a
    // renderable that takes no shadow of those flags is filed there without
    // walking them. `others` counts shadows of any other flags.
    struct LeafShadowFlags {
        uint16_t flags = 0;
        int32_t sharing = 0;
        int32_t others = 0;
    };
    CUtlVector<AcceptMemo> m_AcceptMemo;
    CUtlVector<LeafAcceptorCount> m_LeafAcceptors;
    // The runs of accepting renderables found in the open pass; emptied
    // when a pass begins, its storage kept.
    CUtlVector<RenderHandle> m_AcceptorRuns;
    CUtlVector<LeafShadowFlags> m_LeafShadowFlags;
    uint32_t m_FilingPass = 0;  // 0: never; the open pass's number while open
    bool m_bInFilingPass = false;
    // Advanced whenever a renderable enters or leaves a leaf.
    uint32_t m_RenderableLinkGeneration = 0;
};

// Files the shadow whose handle is the context into each leaf the engine
// finds. Each filing places one on its stack; it holds nothing but the
// system it files into.
class CShadowLeafEnum final : public ISpatialLeafEnumerator {
public:
    explicit CShadowLeafEnum(CClientLeafSystem* system) : m_pSystem(system) {}
    bool VisitLeaf(int32_t leaf, int32_t context) override;

private:
    CClientLeafSystem* m_pSystem;
};

CClientLeafSystem* ClientLeafSystem();
