// The world-and-entities steps of a view: the world list and the renderable
// lists built from it, the opaque world and renderables, the translucent
// renderables drawn back to front between the translucent world surfaces
// and detail props of their leaves, and the view models in their own depth
// range.
#include <new>

#include "effects/particlesingletons.h"
#include "effects/refracttexture.h"
#include "effects/ropes.h"
#include "engine/globals.h"
#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/iclientrenderable.h"
#include "entities/iclientunknown.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "frame/viewclient.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/profile.h"
#include "plinth/profilecounter.h"
#include "render/beams.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"
#include "render/detailobjectsystem.h"
#include "render/viewpassstore.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

// BuildEntityDrawLists hands this on squared, so 3000 becomes 9,000,000, and only when it is given
// a view setup.
ConVar cl_maxrenderable_dist("cl_maxrenderable_dist", "3000", 0x4000,
                             "Max distance from the camera at which things will be rendered");
ConVar r_drawopaqueworld("r_drawopaqueworld", "1", 0x4000);
ConVar r_drawtranslucentworld("r_drawtranslucentworld", "1", 0x4000);
ConVar r_drawopaquerenderables("r_drawopaquerenderables", "1", 0x4000);
ConVar r_drawtranslucentrenderables("r_drawtranslucentrenderables", "1", 0x4000);
// When 0, a renderable's clip plane is not even asked for, and both the opaque and translucent
// draws run unclipped.
ConVar r_entityclips("r_entityclips", "1", 0);
ConVar cl_drawmonitors("cl_drawmonitors", "1", 0);

namespace {

// Draw flags a renderable is drawn with: 0x1 draw, 0x8 the opaque half of a
// two-pass renderable, the top bit its translucent pass.
constexpr int32_t kDrawOpaque = 0x1;
constexpr int32_t kDrawTwoPass = 0x8;

// World draw flags of the engine.
constexpr int32_t kWorldDrawSkybox = 0x10;
// This value and the next share bit 0x4, so a pass that asks for both sides of the water ends up
// with 0x7. Neither can be tested for with a plain nonzero AND.
constexpr int32_t kWorldDrawUnderwaterClip = 0x5;
constexpr int32_t kWorldDrawAbovewaterClip = 0x6;
constexpr int32_t kWorldDrawWater = 0x8;
constexpr int32_t kWorldDrawPseudoTranslucentWater = 0x20;
// Unsigned because the top bit does not fit a positive int32_t. WorldDrawFlags gathers its bits
// unsigned for the same reason and casts once at the end.
constexpr uint32_t kWorldDrawShadowDepth = 0x80000000u;

// The world draw flags a pass's flags ask for; the translucent world takes
// neither the sky nor the shadow-depth bit.
int32_t WorldDrawFlags(int32_t passFlags, bool translucent) {
    // A pass with DF_DRAWSKYBOX and DF_RENDER_ABOVEWATER gets 0x10 | 0x5 = 0x15 for the opaque
    // world, but only 0x5 for the translucent one.
    uint32_t flags = 0;
    if (!translucent && (passFlags & DF_DRAWSKYBOX)) flags |= kWorldDrawSkybox;
    if (passFlags & DF_RENDER_ABOVEWATER) flags |= kWorldDrawUnderwaterClip;
    if (passFlags & DF_RENDER_UNDERWATER) flags |= kWorldDrawAbovewaterClip;
    if (passFlags & DF_RENDER_WATER) flags |= kWorldDrawWater;
    if (passFlags & DF_RENDER_PSEUDO_TRANSLUCENT_WATER) flags |= kWorldDrawPseudoTranslucentWater;
    if (!translucent && (passFlags & DF_SHADOW_DEPTH_MAP)) flags |= kWorldDrawShadowDepth;
    return static_cast<int32_t>(flags);
}

// A null variable counts as switched on, so a renderer without m_pDrawEntities still draws its
// entities.
bool Enabled(ConVar* var) { return !var || var->GetInt() != 0; }

// Depth of a renderable's render-bounds centre along the current view.
float RenderableDepth(IClientRenderable* renderable) {
    Vector mins, maxs;
    renderable->GetDrawBounds(mins, maxs);
    // The middle of the bounds is taken as an offset from the render position. With x bounds of
    // -10 and 30 at x = 100 the centre lies at 110, which is also the depth for a camera at the
    // origin looking along +x. The result is a projection, not a distance, so it is negative
    // behind the camera.
    const Vector centre = renderable->GetRenderPosition() + (mins + maxs) * 0.5f;
    const Vector delta = centre - View_CurrentOrigin();
    const Vector& forward = View_CurrentForward();
    return delta.x * forward.x + delta.y * forward.y + delta.z * forward.z;
}

// Nearest first. A leaf rarely holds more than a handful of translucent
// renderables, so a shell sort over gaps 4, 2, 1 beats anything that needs
// set-up, and it sorts in place without allocating.
void SortByDepth(RenderListEntry* entries, float* depths, int32_t count) {
    // The last gap of 1 is a plain insertion sort and guarantees the order; the wider gaps only
    // shorten its moves. Depths {30, 10, 20} become {20, 10, 30} at gap 2 and {10, 20, 30} at gap
    // 1. Entries of equal depth may change places.
    for (int32_t gap : {4, 2, 1}) {
        for (int32_t i = gap; i < count; ++i) {
            const RenderListEntry entry = entries[i];
            const float depth = depths[i];
            int32_t j = i;
            // Entries and depths move in step, because the next gap compares the depths again by
            // position.
            for (; j >= gap && depths[j - gap] > depth; j -= gap) {
                entries[j] = entries[j - gap];
                depths[j] = depths[j - gap];
            }
            entries[j] = entry;
            depths[j] = depth;
        }
    }
}

// Called right before each renderable that needs the frame texture, not once per view, so the
// update comes after everything farther away has been drawn. Without a current view it does
// nothing.
void RefreshRefractionForView() {
    const ViewSetup* current = view ? view->GetCurrentView() : nullptr;
    if (current) UpdateRefractTexture(current->x, current->y, current->width, current->height);
}

}  // namespace

// ---- Store -------------------------------------------------------------------------

ViewPassStore& CViewRender::PassStore() {
    // Made once, on the first pass: it is too large for the renderer itself
    // (tests build renderers on the stack) and no frame should pay for it.
    if (!m_pPassStore) m_pPassStore = new ViewPassStore;
    // The plain number arrays in the store start out unset, so a pass must write the entries it is
    // going to read and go by its own count.
    return *m_pPassStore;
}

// ---- Building the lists ----------------------------------------------------------------

void CViewRender::BuildWorldRenderLists(const ViewSetup* setup, WorldListInfo& worldList,
                                        int32_t worldListFlags, bool drawEntities, int32_t forcedLeaf) {
    PROFILE_SCOPE("BuildWorldRenderLists", BUDGETGROUP_WORLD_RENDERING);

    // Entities that wait to hear they came into view.
    CClientEntityList& entities = ClientEntityList();
    // The index is used again to step on after PVSNotifier_FoundVisible, so that call must leave
    // the entry's link to the next one usable.
    for (int32_t i = entities.FirstPVSNotifier(); i != CClientEntityList::InvalidPVSNotifier();
         i = entities.NextPVSNotifier(i)) {
        IClientRenderable* renderable = entities.GetPVSNotifierRenderable(i);
        if (renderable && ClientLeafSystem()->IsInVisibleLeaf(renderable))
            entities.PVSNotifier_FoundVisible(i);
    }

    ++m_nWorldListBuildCount;
    // Without the engine's view interface the list is emptied, so the loops over its leaves run
    // zero times instead of walking those of an earlier build.
    if (g_pRenderView)
        g_pRenderView->BuildWorldLists(worldList, worldListFlags, forcedLeaf,
                                       m_bForcedWorldListRect ? m_ForcedWorldListRect : nullptr);
    else
        worldList.leafCount = 0;
    // The forced rectangle and leaf hold for one build only. They are cleared before the early
    // return below, so a build without entities uses them up as well.
    m_bForcedWorldListRect = false;
    m_nForcedViewLeaf = -1;

    if (!drawEntities) return;
    ViewPassStore& store = PassStore();
    // The leaf numbers are scratch shared by the passes; BuildEntityDrawLists fills them again for
    // its own list rather than rely on what is left here.
    for (int32_t i = 0; i < worldList.leafCount; ++i) store.leafNumbers[i] = worldList.leafData[i].leafIndex;
    if (g_pClientShadowMgr)
        g_pClientShadowMgr->ComputeShadowTextures(setup ? *setup : m_CurrentView, worldList.leafCount,
                                                  store.leafNumbers);
    if (g_pStaticPropMgr) {
        float zoom = 1.0f;
        if (C_BasePlayer* player = C_BasePlayer::LocalPlayer()) zoom = player->GetFOVZoomRatio();
        // Tested after the player's ratio has been read, so the overview's -1 wins over any zoom.
        // Without a local player the ratio stays 1.
        if (cl_leveloverview.GetFloat() > 0.0f) zoom = -1.0f;
        g_pStaticPropMgr->ComputePropOpacity(View_CurrentOrigin(), zoom);
    }
    DetailObjectSystem()->BuildDetailObjectRenderLists();
}

void CViewRender::BuildEntityDrawLists(const ViewSetup* setup, const WorldListInfo& worldList,
                                       CRenderList& renderList) {
    CModelCacheLock lock;
    ViewPassStore& store = PassStore();
    // Raised before its first use: AssignTranslucentLeaves and the collection below must get the
    // same number for one build, and a different one from the build before.
    ++m_nRenderListBuildCount;
    const bool drawEntities = Enabled(m_pDrawEntities);
    for (int32_t i = 0; i < worldList.leafCount; ++i) store.leafNumbers[i] = worldList.leafData[i].leafIndex;
    if (drawEntities)
        ClientLeafSystem()->AssignTranslucentLeaves(worldList.leafCount, store.leafNumbers, 0,
                                                    m_nRenderListBuildCount);

    // Cleared before the return for switched-off entities, so the draw passes then find empty
    // groups and not the previous build's renderables.
    renderList.ClearCounts();
    LeafCollectInfo info{};
    info.renderList = &renderList;
    info.listStamp = m_nRenderListBuildCount;
    // The frame the detail-prop system marks its leaves with.
    info.detailFrame = m_nFrameCount;
    info.drawDetailProps = ViewClient().DrawsDetailObjects() && r_DrawDetailProps.GetInt() != 0 ? 1 : 0;
    // Without a setup the view origin and the distance limit keep the values that the empty
    // initializer gave them.
    if (setup) {
        const float maxDist = cl_maxrenderable_dist.GetFloat();
        info.viewOrigin = setup->origin;
        info.maxRenderDistSqr = maxDist * maxDist;
    }
    if (!drawEntities) return;

    RenderListEntry* translucent = renderList.entries[RENDER_GROUP_TRANSLUCENT_ENTITY];
    // This must stay a reference. CollectLeafRenderables adds entries through info.renderList, and
    // the growth of this count is what tells how many came from one leaf; a copy would leave added
    // at 0.
    int32_t& translucentCount = renderList.counts[RENDER_GROUP_TRANSLUCENT_ENTITY];
    for (int32_t i = 0; i < worldList.leafCount; ++i) {
        const int32_t first = translucentCount;
        // The leaf's place in the world list goes along with its number. DrawTranslucentEntities
        // later compares that place, as leafOrder, to fit renderables between the world leaves.
        ClientLeafSystem()->CollectLeafRenderables(worldList.leafData[i].leafIndex, i, info);
        const int32_t added = translucentCount - first;
        // Only the entries this leaf added are sorted. If the count goes from 5 to 8, entries 5 to
        // 7 take depths[0] to depths[2] and are ordered among themselves. The leaves keep their
        // list order, so the whole group can be drawn from its end backwards.
        if (added < 2) continue;
        for (int32_t j = 0; j < added; ++j)
            store.depths[j] = RenderableDepth(translucent[first + j].renderable);
        SortByDepth(translucent + first, store.depths, added);
    }
}

// ---- Opaque passes ----------------------------------------------------------------

void CViewRender::DrawWorld(const WorldListInfo& worldList, const CRenderList&, int32_t passFlags,
                            float clipOffset) {
    Profile_IncrementCounter("RenderWorld", 1);
    PROFILE_SCOPE("DrawWorld", BUDGETGROUP_WORLD_RENDERING);
    if (!r_drawopaqueworld.GetInt() || !g_pRenderView) return;
    // The pass's flags are added for the length of the world draw and then put back, so flags set
    // by an outer pass survive. The early return above comes before any change and has nothing to
    // restore.
    const int32_t saved = m_nCurrentDrawFlags;
    m_nCurrentDrawFlags |= passFlags;
    g_pRenderView->DrawWorldLists(worldList, WorldDrawFlags(passFlags, false), clipOffset);
    m_nCurrentDrawFlags = saved;
}

// Sets the tint but not the blend, so the caller must have set the blend to 1 beforehand, as
// DrawOpaqueEntities does.
void CViewRender::DrawOpaqueRenderable(IClientRenderable* renderable, bool twoPass) {
    float tint[3];
    renderable->GetTintFactors(tint);
    if (g_pRenderView) g_pRenderView->SetColorModulation(tint);
    // The plane can only become non-null where materials was checked, which is why the push and
    // the pop test the plane alone. Both use the same pointer, so they stay paired.
    const float* clip = nullptr;
    if (materials && !materials->GetFlashlightMode() && r_entityclips.GetInt())
        clip = renderable->GetClipPlane();
    if (clip) materials->PushCustomClipPlane(clip);
    renderable->DrawModel(twoPass ? kDrawOpaque | kDrawTwoPass : kDrawOpaque);
    if (clip) materials->PopCustomClipPlane();
}

void CViewRender::DrawTranslucentRenderable(IClientRenderable* renderable, bool twoPass) {
    // The blend byte is scaled to 0..1, so 128 gives about 0.5. A renderable at 0 is dropped
    // before any render state is touched.
    const float alpha = static_cast<float>(renderable->ReadFxBlend()) / 255.0f;
    if (alpha <= 0.0f) return;
    // The blend is left at this value on return. Callers set it back to 1 once their last
    // renderable is drawn.
    if (g_pRenderView) g_pRenderView->SetBlend(alpha);
    float tint[3];
    renderable->GetTintFactors(tint);
    if (g_pRenderView) g_pRenderView->SetColorModulation(tint);
    const float* clip = nullptr;
    if (materials && !materials->GetFlashlightMode() && r_entityclips.GetInt())
        clip = renderable->GetClipPlane();
    if (clip) materials->PushCustomClipPlane(clip);
    // The plain draw bit is kept next to the translucent one; a two-pass renderable adds 0x8 to
    // both.
    const uint32_t flags = kDrawTranslucent | kDrawOpaque | (twoPass ? kDrawTwoPass : 0);
    renderable->DrawModel(static_cast<int32_t>(flags));
    if (clip) materials->PopCustomClipPlane();
}

void CViewRender::DrawOpaqueEntities(const WorldListInfo&, const CRenderList& renderList) {
    if (!r_drawopaquerenderables.GetInt() || !Enabled(m_pDrawEntities)) return;
    if (g_pRenderView) g_pRenderView->SetBlend(1.0f);
    // The rope cache is emptied before the renderables and drawn after them, so what they put into
    // it while drawing comes out at the end of this pass. Both calls have to stay around the
    // loops.
    RopeManager()->ClearRenderCache();

    const RenderListEntry* brushes = renderList.entries[RENDER_GROUP_OPAQUE_BRUSH];
    for (int32_t i = 0; i < renderList.counts[RENDER_GROUP_OPAQUE_BRUSH]; ++i)
        DrawOpaqueRenderable(brushes[i].renderable, false);

    int32_t propCount = renderList.counts[RENDER_GROUP_OPAQUE_STATIC_PROP];
    // The clamp keeps the copy below within store.staticProps: of 600 props, the first 512 are
    // handed over.
    if (propCount > kMaxStaticPropsPerBatch) propCount = kMaxStaticPropsPerBatch;
    if (propCount > 0 && g_pStaticPropMgr) {
        ViewPassStore& store = PassStore();
        const RenderListEntry* props = renderList.entries[RENDER_GROUP_OPAQUE_STATIC_PROP];
        for (int32_t i = 0; i < propCount; ++i) store.staticProps[i] = props[i].renderable;
        g_pStaticPropMgr->DrawStaticProps(store.staticProps, propCount);
    }

    const RenderListEntry* opaque = renderList.entries[RENDER_GROUP_OPAQUE_ENTITY];
    for (int32_t i = 0; i < renderList.counts[RENDER_GROUP_OPAQUE_ENTITY]; ++i)
        DrawOpaqueRenderable(opaque[i].renderable, opaque[i].twoPass != 0);

    RopeManager()->DrawRenderCache();
}

// ---- Translucent passes --------------------------------------------------------------

void CViewRender::DrawCollectedDetailProps(int32_t& detailCount) {
    // The count is taken by reference and zeroed after the draw, so calling this again with
    // nothing new collected does nothing.
    if (detailCount <= 0) return;
    DetailObjectSystem()->RenderTranslucentDetailObjects(View_CurrentOrigin(), View_CurrentForward(),
                                                         detailCount, PassStore().detailLeaves);
    detailCount = 0;
}

// Draws places from down to to, both included, farthest first; if from is below to, nothing
// happens. Leaves whose detail props were collected but not yet drawn are still counted in
// detailCount on return, so the caller must draw them.
void CViewRender::DrawTranslucentWorldAndDetailPropsInLeaves(int32_t from, int32_t to,
                                                             const FilteredWorldList& list, int32_t flags,
                                                             int32_t& detailCount) {
    ViewPassStore& store = PassStore();
    for (int32_t i = from; i >= to; --i) {
        // The loop runs over the narrowed list, while the engine calls take the full list together
        // with the leaf's place in it. Passing i there would draw the wrong leaf whenever water
        // has filtered some out.
        const int32_t fullIndex = list.FullIndex(i);
        // Detail props gather over several leaves until a leaf with translucent surfaces forces
        // them out. If leaves 5, 4 and 3 all have props but only 3 has surfaces, the props of 5
        // and 4 are drawn, then the surfaces of 3, and the props of 3 wait.
        if (g_pRenderView && g_pRenderView->LeafContainsTranslucentSurfaces(*list.full, fullIndex, flags)) {
            // Detail props of the leaves behind this one go first.
            DrawCollectedDetailProps(detailCount);
            g_pRenderView->DrawTranslucentSurfaces(*list.full, fullIndex, flags);
        }
        const uint16_t leaf = list.list.leafData[i].leafIndex;
        if (ClientLeafSystem()->LeafHasDetailForFrame(leaf, m_nFrameCount))
            store.detailLeaves[detailCount++] = leaf;
    }
}

// Merges two back-to-front sequences, the world leaves and the renderables. With leaves 0 to 5 and
// renderables in leaves 4 and 2, it draws leaves 5 and 4, the renderables of 4, leaves 3 and 2,
// the renderables of 2, and then leaves 1 and 0.
void CViewRender::DrawTranslucentEntities(const FilteredWorldList& list, const CRenderList& renderList,
                                          int32_t passFlags, bool inSkybox) {
    const bool drawRenderables = Enabled(m_pDrawEntities) && r_drawtranslucentrenderables.GetInt() != 0;
    const RenderListEntry* entries = renderList.entries[RENDER_GROUP_TRANSLUCENT_ENTITY];
    const int32_t count = renderList.counts[RENDER_GROUP_TRANSLUCENT_ENTITY];

    // With the translucent world off there are no leaves to fit in between, so the renderables are
    // simply drawn from the last entry, the farthest, to the first.
    if (!r_drawtranslucentworld.GetInt()) {
        if (!drawRenderables) return;
        DrawParticleSingletons(inSkybox ? 1 : 0);
        for (int32_t i = count - 1; i >= 0; --i) {
            IClientRenderable* renderable = entries[i].renderable;
            if (renderable->NeedsFrameTexture()) RefreshRefractionForView();
            DrawTranslucentRenderable(renderable, entries[i].twoPass != 0);
        }
        if (g_pRenderView) g_pRenderView->SetBlend(1.0f);
        return;
    }

    const int32_t worldFlags = WorldDrawFlags(passFlags, true);
    IDetailObjectSystem* details = DetailObjectSystem();
    // Comes before the first per-leaf detail draw, since those calls work through one leaf in
    // several steps.
    details->ResetTranslucentLeafState();
    const bool waterPass = (passFlags & (DF_RENDER_REFRACTION | DF_RENDER_REFLECTION)) != 0;
    ViewPassStore& store = PassStore();
    int32_t detailCount = 0;
    // Position in the drawn list of the farthest leaf not handled yet.
    int32_t cursor = list.list.leafCount - 1;

    if (drawRenderables) {
        DrawParticleSingletons(inSkybox ? 1 : 0);
        int32_t i = count - 1;
        while (i >= 0) {
            // The comparison uses places in the full list, so it also works when water has removed
            // this renderable's own leaf. With full places {0, 2, 5} left and a leafOrder of 3,
            // leaf 5 is drawn first, then the renderable, then 2 and 0.
            const int32_t leafOrder = entries[i].leafOrder;
            // The world leaves behind this renderable's leaf, and its own.
            int32_t below = cursor;
            while (below >= 0 && list.FullIndex(below) >= leafOrder) --below;
            DrawTranslucentWorldAndDetailPropsInLeaves(cursor, below + 1, list, worldFlags, detailCount);
            cursor = below;

            // A place beyond the full list falls back to leaf 0 instead of reading past leafData.
            const uint16_t leaf =
                leafOrder < list.full->leafCount ? list.full->leafData[leafOrder].leafIndex : 0;
            const bool leafHasDetail = ClientLeafSystem()->LeafHasDetailForFrame(leaf, m_nFrameCount);
            if (leafHasDetail) {
                // Its own detail props are drawn renderable by renderable.
                for (int32_t d = 0; d < detailCount; ++d) {
                    if (store.detailLeaves[d] != leaf) continue;
                    // If this leaf was collected, it was normally the last one added, so the swap
                    // just drops the tail.
                    store.detailLeaves[d] = store.detailLeaves[--detailCount];
                    break;
                }
            }
            // What is still pending belongs to leaves behind this one and has to be on screen
            // before its renderables blend over it.
            DrawCollectedDetailProps(detailCount);

            // Shares i with the outer loop and takes every renderable of this leaf. The first
            // entry always matches, so the outer loop moves on even when a renderable is skipped.
            for (; i >= 0 && entries[i].leafOrder == leafOrder; --i) {
                IClientRenderable* renderable = entries[i].renderable;
                if (renderable->NeedsFrameTexture()) {
                    // A water view is drawn to make that very texture.
                    if (waterPass) continue;
                    RefreshRefractionForView();
                }
                if (leafHasDetail) {
                    CModelCacheLock lock;
                    const Vector point = renderable->GetRenderPosition();
                    // Each call passes the position of the renderable about to be drawn, so props
                    // and renderables of the leaf alternate. The call with a null point after the
                    // loop finishes the leaf.
                    details->RenderTranslucentDetailObjectsInLeaf(View_CurrentOrigin(), View_CurrentForward(),
                                                                  leaf, &point);
                    DrawTranslucentRenderable(renderable, entries[i].twoPass != 0);
                } else {
                    DrawTranslucentRenderable(renderable, entries[i].twoPass != 0);
                }
            }
            if (leafHasDetail)
                details->RenderTranslucentDetailObjectsInLeaf(View_CurrentOrigin(), View_CurrentForward(),
                                                              leaf, nullptr);
            detailCount = 0;
        }
    }

    // Draws the leaves nearer than the last renderable. If renderables are off, the cursor has not
    // moved and this covers the whole list; for an empty list it starts at -1 and draws nothing.
    DrawTranslucentWorldAndDetailPropsInLeaves(cursor, 0, list, worldFlags, detailCount);
    DrawCollectedDetailProps(detailCount);
    if (g_pRenderView) g_pRenderView->SetBlend(1.0f);
}

// The surfaces-only counterpart of the walk above: same inclusive, farthest-first range, but no
// detail props are collected or drawn.
void CViewRender::DrawTranslucentWorldInLeaves(int32_t from, int32_t to, const FilteredWorldList& list,
                                               int32_t flags) {
    PROFILE_SCOPE("CViewRender::DrawTranslucentWorldInLeaves", BUDGETGROUP_WORLD_RENDERING);
    if (!g_pRenderView) return;
    for (int32_t i = from; i >= to; --i) {
        const int32_t fullIndex = list.FullIndex(i);
        if (g_pRenderView->LeafContainsTranslucentSurfaces(*list.full, fullIndex, flags))
            g_pRenderView->DrawTranslucentSurfaces(*list.full, fullIndex, flags);
    }
}

// Asking for both sides of the water returns the list as it is, and asking for neither returns it
// empty. The result keeps a pointer to worldList, which must outlive it, and a narrowed one lies
// in the shared store, so the next narrowing overwrites it.
FilteredWorldList CViewRender::FilterWorldListByWater(const WorldListInfo& worldList, int32_t passFlags) {
    FilteredWorldList out;
    out.full = &worldList;
    out.list = worldList;
    const bool under = (passFlags & DF_RENDER_UNDERWATER) != 0;
    const bool above = (passFlags & DF_RENDER_ABOVEWATER) != 0;
    if (under && above) return out;
    out.list.leafCount = 0;
    if (!under && !above) return out;

    ViewPassStore& store = PassStore();
    out.list.leafData = store.filteredLeaves;
    out.list.capacity = kMaxWorldListLeaves;
    out.fullIndex = store.filteredFullIndex;
    for (int32_t i = 0; i < worldList.leafCount; ++i) {
        // A waterData of -1 marks a leaf above water. For the values {-1, 3, -1}, an above-water
        // pass keeps full places 0 and 2 and an underwater pass keeps place 1. The list order is
        // preserved, which the back-to-front walks depend on.
        const bool aboveWater = worldList.leafData[i].waterData == -1;
        if (aboveWater != above) continue;
        store.filteredLeaves[out.list.leafCount] = worldList.leafData[i];
        store.filteredFullIndex[out.list.leafCount] = static_cast<uint16_t>(i);
        ++out.list.leafCount;
    }
    return out;
}

// ---- View models --------------------------------------------------------------------

bool CViewRender::ShouldDrawViewModels(bool drawViewModel) {
    if (!drawViewModel || !r_drawviewmodel.GetInt()) return false;
    if (C_BasePlayer* player = C_BasePlayer::LocalPlayer(); player && player->DrawsLocalPlayerBody())
        return false;
    if (!Enabled(m_pDrawEntities)) return false;
    // A view from anything but a player (a camera, a monitor) shows no
    // first-person weapon.
    const int32_t maxClients = g_pGlobals ? g_pGlobals->maxClients : 0;
    // With maxClients at 32, view entity 33 is refused and 32 passes. Without globals the limit is
    // 0, so any positive index is refused.
    if (g_pRenderView && g_pRenderView->GetViewEntityIndex() > maxClients) return false;
    return true;
}

// All state changes come after the visibility test, so the early return leaves no matrix pushed
// and no depth range narrowed.
void CViewRender::DrawViewModelPass(const ViewSetup& setup, bool drawViewModel) {
    PROFILE_SCOPE("DrawViewModelPass", BUDGETGROUP_WORLD_RENDERING);
    if (!ShouldDrawViewModels(drawViewModel)) return;

    if (materials) {
        // The world's projection is saved because the view models get one of their own, with their
        // own field of view and clip distances.
        materials->MatrixMode(MATERIAL_PROJECTION);
        materials->PushMatrix();
    }
    if (g_pRenderView)
        g_pRenderView->SetViewModelProjection(setup.fovViewmodel, setup.zNearViewmodel, setup.zFarViewmodel);
    // The weapon sits in front of everything the world could push into it.
    if (materials) materials->DepthRange(0.0f, 0.1f);

    ViewPassStore& store = PassStore();
    store.opaqueViewModels.RemoveAll();
    store.translucentViewModels.RemoveAll();
    ClientLeafSystem()->CollectViewModels(store.opaqueViewModels, store.translucentViewModels);
    // The opaque list goes first so that the translucent view models are drawn over it.
    for (CUtlVector<IClientRenderable*>* list : {&store.opaqueViewModels, &store.translucentViewModels}) {
        for (IClientRenderable* renderable : *list) {
            if (!renderable->WantsToDraw()) continue;
            IClientUnknown* unknown = renderable->GetOwnerUnknown();
            // Drawing goes through the owning entity, not the renderable itself; one without an
            // owner or without a base entity is skipped.
            C_BaseEntity* entity = unknown ? unknown->GetEntityBase() : nullptr;
            if (entity) entity->DrawModel(kDrawOpaque);
        }
    }

    if (materials) {
        materials->DepthRange(0.0f, 1.0f);
        // The matrix mode is chosen again because drawing the models may have changed it, and the
        // pop must hit the projection stack.
        materials->MatrixMode(MATERIAL_PROJECTION);
        materials->PopMatrix();
    }
    // The lists keep their memory for the next frame.
    store.opaqueViewModels.RemoveAll();
    // Emptying them also means that no renderable pointer is carried over to a later frame.
    store.translucentViewModels.RemoveAll();
}
