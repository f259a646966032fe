// The per-view render list the leaf system fills from the visible leaves:
// one fixed array of entries per render group. The view renderer owns it,
// clears the counts before each build and draws from it.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "math/vector.h"

class IClientRenderable;

struct RenderListEntry {
    IClientRenderable* renderable;  // a detail prop's model renderable for detail props
    uint16_t leafOrder;             // position of the adding leaf in the view's leaf list
    uint16_t twoPass;               // 1: a two-pass renderable drawn fully opaque this frame
    RenderHandle handle;            // DETAIL_PROP_RENDER_HANDLE for detail props
};

struct CRenderList {
    // Entries a group holds in one build; further entries of a full group are
    // dropped with a warning. Fixed so that a build never allocates.
    static constexpr int32_t kMaxGroupEntries = 4096;

    void ClearCounts() {
        for (int32_t& count : counts) count = 0;
    }

    RenderListEntry entries[RENDER_GROUP_COUNT][kMaxGroupEntries];
    int32_t counts[RENDER_GROUP_COUNT];
};

// What the view renderer hands over with each leaf it collects. The leaf
// system reads these fields only.
struct LeafCollectInfo {
    CRenderList* renderList;
    // Changes with every build: a renderable met again under the same stamp
    // counts as already added.
    int32_t listStamp;
    // The frame the detail-prop system marked the visible leaves with.
    int32_t detailFrame;
    uint8_t drawDetailProps;
    // The view renderer's own: where the view is and the square of the
    // farthest distance it draws renderables at (0 without a view).
    Vector viewOrigin{};
    float maxRenderDistSqr = 0.0f;
};
