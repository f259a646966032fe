// The smallest engine the leaf system needs: an 8 x 8 grid of 100-unit box
// leaves in two areas (west half 1, east half 2), a model table with one
// model of each kind, and the view's side of a render-list build.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "host/fakeengine.h"
#include "host/hostrenderable.h"
#include "render/clientleafsystem.h"
#include "render/clientshadowmgr.h"
#include "render/renderlist.h"

namespace qmtest {

// Counts how often the leaf system reads its blend and asks whether it
// takes projected textures (by the flags asked about).
class TestRenderable : public host::HostRenderable {
public:
    using host::HostRenderable::HostRenderable;
    uint8_t ReadFxBlend() override {
        ++blendReads;
        return host::HostRenderable::ReadFxBlend();
    }
    bool AcceptsProjectedTextures(uint32_t flags) override {
        ++acceptQueries[flags];
        return host::HostRenderable::AcceptsProjectedTextures(flags);
    }
    int blendReads = 0;
    std::map<uint32_t, int> acceptQueries;
};

class LeafSystemTest : public ::testing::Test {
protected:
    static constexpr int32_t kGrid = 8;
    static constexpr float kLeafSize = 100.0f;

    void SetUp() override;
    void TearDown() override;

    int32_t Leaf(int32_t x, int32_t y) const { return engine->leafWorld.LeafIndex(x, y, 0); }
    // A point in the middle of a leaf's cell, at mid height.
    static Vector CellCentre(float x, float y) {
        return Vector((x + 0.5f) * kLeafSize, (y + 0.5f) * kLeafSize, 50.0f);
    }
    // A renderable the test owns, with a box of half size `half` round
    // `origin` (z from 40 to 60).
    TestRenderable& Make(const Vector& origin, float half, const model_t* model);

    std::set<int32_t> LeavesOf(RenderHandle handle);
    std::set<int32_t> LeavesTouching(IClientRenderable& renderable);
    static std::vector<uint16_t> Leaves16(const std::vector<int32_t>& leaves);

    // One build as the view renderer makes it: counts cleared, translucent
    // leaves assigned with a new key, each leaf collected in order with a new
    // stamp.
    CRenderList& Build(const std::vector<int32_t>& leaves, bool drawDetail = false, int32_t detailFrame = 0);
    // Entries of one group, in order.
    std::vector<RenderListEntry> Group(RenderGroup_t group) const;

    // Shadow-manager calls of one kind since the test began.
    int32_t Calls(CClientShadowMgr::Op op) const { return shadows->TotalCalls(op); }
    // The recorded calls of one kind, oldest first.
    std::vector<CClientShadowMgr::RecordedCall> Recorded(CClientShadowMgr::Op op) const;

    std::unique_ptr<host::FakeEngine> engine;
    CClientLeafSystem* system = ClientLeafSystem();
    CClientShadowMgr* shadows = ClientShadowMgr();
    const model_t* studio = nullptr;
    const model_t* brush = nullptr;
    const model_t* twoPassStudio = nullptr;
    const model_t* sprite = nullptr;
    std::vector<std::unique_ptr<TestRenderable>> renderables;
    std::unique_ptr<CRenderList> list = std::make_unique<CRenderList>();
    int32_t key = 0;
};

}  // namespace qmtest
