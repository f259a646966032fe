// Render lists: what each visible leaf adds to a view's list, the group
// changes of registered renderables and the view models.
#include "engine/engineclient.h"
#include "entities/iclientrenderable.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "render/clientleafsystem.h"
#include "render/detailobjectsystem.h"

namespace {

// Read once per CollectLeafRenderables call. A non-zero value turns on the per-area frustum test,
// but just while r_portalsopenall is 0; otherwise boxes go through CullBox.
ConVar r_PortalTestEnts("r_PortalTestEnts", "1", 0x4000, "Clip entities against portal frustums.");
ConVar r_portalsopenall("r_portalsopenall", "1", 0x4000, "Open all portals");
// Registered for the console; the leaf system does not read it.
ConVar cl_drawleaf("cl_drawleaf", "-1", 0x4000);

// The notify line the overflow warning goes to.
constexpr int32_t kOverflowNotifyLine = 10;

}  // namespace

// Appends one entry to a group. The group indexes both arrays unchecked, so callers pass a real
// list group, and leafOrder is narrowed to 16 bits on the way in.
void CClientLeafSystem::AddRenderListEntry(CRenderList& list, IClientRenderable* renderable,
                                           int32_t leafOrder, RenderGroup_t group, RenderHandle handle,
                                           uint16_t twoPass) {
    int32_t& count = list.counts[group];
    // The count stops at 4096, so slot 4095 is the last one written and the count stays a valid
    // bound for whoever reads the list.
    if (count >= CRenderList::kMaxGroupEntries) {
        g_pEngineClient->Con_NPrintf(kOverflowNotifyLine, "Warning: overflowed CRenderList group %d", group);
        return;
    }
    list.entries[group][count] =
        RenderListEntry{renderable, static_cast<uint16_t>(leafOrder), twoPass, handle};
    ++count;
}

// RENDER_GROUP_TWOPASS is a request rather than a stored group: it becomes the translucent group
// plus a flag, and a change to another group clears that flag. The view model list is brought into
// step here too.
void CClientLeafSystem::ChangeGroup(RenderHandle handle, RenderGroup_t group) {
    if (!IsValidRenderHandle(handle)) return;
    // Tested before the record is touched, so a refused group leaves the flags and the view model
    // list as they were.
    if (group >= RENDER_GROUP_COUNT) {
        Warning("CClientLeafSystem: render group %d does not exist; group unchanged\n", group);
        return;
    }
    RenderableRecord& record = m_Renderables[handle];
    if (group == RENDER_GROUP_TWOPASS) {
        record.flags |= RENDER_FLAGS_TWOPASS;
        group = RENDER_GROUP_TRANSLUCENT_ENTITY;
    } else {
        record.flags &= static_cast<uint8_t>(~RENDER_FLAGS_TWOPASS);
    }
    // Compared before record.group is overwritten below. A change from one view model group to
    // another leaves the list alone, so the handle keeps its place.
    const bool wasViewModel = IsViewModelGroup(record.group);
    if (wasViewModel != IsViewModelGroup(group)) {
        if (wasViewModel)
            RemoveHandle(m_ViewModels, handle);
        else if (!m_ViewModels.Contains(handle))  // may still be listed after SetGroupDirect
            m_ViewModels.Append(handle);
    }
    record.group = group;
}

// Picks the one leaf each translucent renderable is drawn in, and has to run before
// CollectLeafRenderables, which compares against renderLeaf. The key must differ from the previous
// build's, or blends are not refreshed. With leaves {7, 12} and a renderable in both, renderLeaf
// becomes 7, or 12 if it sorts in its last leaf.
void CClientLeafSystem::AssignTranslucentLeaves(int32_t leafCount, const uint16_t* leaves, int32_t,
                                                int32_t key) {
    if (!leaves) return;
    for (int32_t i = 0; i < leafCount; ++i) {
        const int32_t leaf = leaves[i];
        if (!IsValidLeaf(leaf)) continue;
        // The walk reads the index's packed storage directly, so UpdateFxBlend must not add or
        // remove leaf memberships while it runs.
        for (const RenderHandle handle : m_RenderablesInLeaves.NewestFirstInBucket(leaf)) {
            RenderableRecord& record = m_Renderables[handle];
            const bool translucent = record.group == RENDER_GROUP_TRANSLUCENT_ENTITY;
            if (record.translucencyStamp != key) {
                // The first leaf of this build that holds it: its blend is
                // refreshed once per build, here.
                record.renderable->UpdateFxBlend();
                if (translucent) record.renderLeaf = static_cast<uint16_t>(leaf);
                record.translucencyStamp = key;
            } else if (translucent && (record.flags & RENDER_FLAGS_SORT_IN_LAST_LEAF)) {
                // Each later leaf overwrites the one before, so the last in the order of `leaves`
                // wins.
                record.renderLeaf = static_cast<uint16_t>(leaf);
            }
        }
    }
}

// Adds a leaf's registered renderables, then its detail props, to the list. Stamp and flag tests
// come first, so the engine's box and occlusion queries run on what is left.
void CClientLeafSystem::CollectLeafRenderables(int32_t leaf, int32_t leafOrder, const LeafCollectInfo& info) {
    if (!IsValidLeaf(leaf) || !info.renderList) return;
    CRenderList& list = *info.renderList;
    const bool areaTest = r_PortalTestEnts.GetInt() != 0 && r_portalsopenall.GetInt() == 0;

    for (const RenderHandle handle : m_RenderablesInLeaves.NewestFirstInBucket(leaf)) {
        RenderableRecord& record = m_Renderables[handle];
        if (!m_bDrawStaticProps && (record.flags & RENDER_FLAGS_STATIC_PROP)) continue;
        const bool translucent = record.group == RENDER_GROUP_TRANSLUCENT_ENTITY;
        if (translucent) {
            // Drawn in its one render leaf only, where the view sorts it.
            if (record.renderLeaf != leaf) continue;
        } else {
            // Stamped before the blend and culling tests, so a renderable rejected in one leaf is
            // not tried again in the next. Nothing is lost, because those tests use its whole
            // bounds and not the leaf.
            if (record.listStamp == info.listStamp) continue;
            record.listStamp = info.listStamp;
        }

        IClientRenderable* renderable = record.renderable;
        const uint8_t blend = renderable->ReadFxBlend();
        if (blend == 0) continue;

        Vector mins, maxs;
        renderable->GetDrawBoundsInWorld(mins, maxs);
        // A renderable with area -1 has no area frustum to be tested against and falls back to
        // CullBox. One that passes the area test skips CullBox.
        if (areaTest && record.area != -1) {
            if (!g_pEngineClient->DoesBoxTouchAreaFrustum(mins, maxs, record.area)) continue;
        } else if (g_pEngineClient->CullBox(mins, maxs)) {
            continue;
        }
        if ((record.flags & RENDER_FLAGS_STUDIO_MODEL) && g_pEngineClient->IsOccluded(mins, maxs)) continue;

        if (translucent) {
            // At blend 255 a two-pass renderable gets two entries, translucent and opaque, both
            // marked 1. At 254 it gets a single translucent entry marked 0.
            const bool twoPass = (record.flags & RENDER_FLAGS_TWOPASS) && blend == 255;
            AddRenderListEntry(list, renderable, leafOrder, RENDER_GROUP_TRANSLUCENT_ENTITY, handle,
                               twoPass ? 1 : 0);
            if (twoPass)
                AddRenderListEntry(list, renderable, leafOrder, RENDER_GROUP_OPAQUE_ENTITY, handle, 1);
        } else {
            AddRenderListEntry(list, renderable, leafOrder, record.group, handle, 0);
        }
    }

    if (!info.drawDetailProps || !LeafHasDetailForFrame(leaf, info.detailFrame)) return;
    // A leaf's props are consecutive indexes: first 40 and count 3 give 40, 41 and 42.
    const int32_t first = m_Leaves[leaf].firstDetailProp;
    const int32_t end = first + m_Leaves[leaf].detailPropCount;
    for (int32_t i = first; i < end; ++i) {
        // Props carry no stamp and are not culled one by one here, so collecting a leaf twice in a
        // build would list them twice.
        IClientRenderable* detail = DetailObjectSystem()->GetDetailModel(i);
        if (!detail) continue;
        if (detail->IsSeeThrough()) {
            if (detail->ReadFxBlend() == 0) continue;
            AddRenderListEntry(list, detail, leafOrder, RENDER_GROUP_TRANSLUCENT_ENTITY,
                               DETAIL_PROP_RENDER_HANDLE, 0);
        } else {
            AddRenderListEntry(list, detail, leafOrder, RENDER_GROUP_OPAQUE_ENTITY, DETAIL_PROP_RENDER_HANDLE,
                               0);
        }
    }
}

// Appends to both vectors without clearing them, walking m_ViewModels from its end to its front.
void CClientLeafSystem::CollectViewModels(CUtlVector<IClientRenderable*>& opaque,
                                          CUtlVector<IClientRenderable*>& translucent) {
    for (int32_t i = m_ViewModels.Count(); i-- > 0;) {
        const RenderableRecord& record = m_Renderables[m_ViewModels[i]];
        // View models are gathered without a leaf walk, so their blend is refreshed here and not
        // left to AssignTranslucentLeaves.
        record.renderable->UpdateFxBlend();
        // Group 0 is only met here when SetGroupDirect changed a view model
        // behind the list's back.
        if (record.group == RENDER_GROUP_VIEW_MODEL_OPAQUE || record.group == RENDER_GROUP_OPAQUE_ENTITY)
            opaque.Append(record.renderable);
        else
            translucent.Append(record.renderable);
    }
}
