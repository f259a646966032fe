// What the world-and-entities passes build their lists in. One store serves
// every pass of every frame (the passes of a frame run one after another),
// so a steady frame allocates nothing.
#pragma once
#include <cstdint>

#include "engine/enginerender.h"
#include "lattice/utlvector.h"
#include "render/renderlist.h"

class IClientRenderable;

// Leaf numbers are 16-bit: no view sees more leaves than this.
constexpr int32_t kMaxWorldListLeaves = 0x10000;
// Static props the engine draws in one batch; later ones are not drawn.
constexpr int32_t kMaxStaticPropsPerBatch = 512;
// View models are gathered into lists that grow by this many entries.
constexpr int32_t kViewModelListGrowth = 32;

struct ViewPassStore {
    WorldListLeafData worldLeaves[kMaxWorldListLeaves];
    // The world list narrowed by water, with each leaf's place in the full list.
    WorldListLeafData filteredLeaves[kMaxWorldListLeaves];
    uint16_t filteredFullIndex[kMaxWorldListLeaves];
    // Leaf numbers of the world list, as the leaf system and shadows take them.
    uint16_t leafNumbers[kMaxWorldListLeaves];
    // Leaves whose translucent detail props wait to be drawn.
    uint16_t detailLeaves[kMaxWorldListLeaves];
    // Depth of each translucent entry of the leaf being sorted.
    float depths[CRenderList::kMaxGroupEntries];
    IClientRenderable* staticProps[kMaxStaticPropsPerBatch];
    CRenderList renderList;
    CUtlVector<IClientRenderable*> opaqueViewModels{kViewModelListGrowth};
    CUtlVector<IClientRenderable*> translucentViewModels{kViewModelListGrowth};

    // The passes of a view share one world list: a pass that does not build
    // its lists draws those of the pass before it.
    WorldListInfo worldList{-1, 0, kMaxWorldListLeaves, worldLeaves};
};
