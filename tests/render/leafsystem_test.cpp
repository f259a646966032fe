// The leaf system's filing: registration, refiling at pre-render, leaves and
// areas, shadows and their receivers, and the checks on handles and leaves
// that come from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/interface.h"
#include "leaftestenv.h"
#include "math/matrix4x4.h"
#include "render/membershipindex.h"
#include "render/packedmembershipindex.h"
#include "plinth/memalloc.h"
#include "support/testsupport.h"

using qmtest::LeafSystemTest;
using qmtest::TestRenderable;
using Op = CClientShadowMgr::Op;

namespace {

// ---- Membership index ----------------------------------------------------------

struct PlainHeads {
    uint16_t* buckets;
    uint16_t* elements;
    uint16_t& BucketHead(int32_t b) { return buckets[b]; }
    uint16_t& ElementHead(uint16_t e) { return elements[e]; }
};

std::vector<int32_t> ElementsIn(MembershipIndex<int32_t, PlainHeads>& index, int32_t bucket) {
    std::vector<int32_t> out;
    for (uint16_t l = index.FirstInBucket(bucket); l != 0xFFFF; l = index.NextInBucket(l))
        out.push_back(index.ElementOf(l));
    return out;
}

std::vector<int32_t> BucketsOf(MembershipIndex<int32_t, PlainHeads>& index, uint16_t element) {
    std::vector<int32_t> out;
    for (uint16_t l = index.FirstOfElement(element); l != 0xFFFF; l = index.NextOfElement(l))
        out.push_back(index.BucketOf(l));
    return out;
}

TEST(MembershipIndexTest, ChainsRunNewestFirstAndEitherSideEmptiesBoth) {
    uint16_t buckets[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t elements[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    MembershipIndex<int32_t, PlainHeads> index(PlainHeads{buckets, elements});
    index.Add(0, 1);
    index.Add(1, 1);
    index.Add(0, 2);
    index.Add(2, 2);
    index.Add(1, 0);
    EXPECT_EQ(ElementsIn(index, 0), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(ElementsIn(index, 1), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(BucketsOf(index, 2), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(index.Count(), 5);

    // Element 1 leaves both its buckets; the heads move on where it was first.
    index.RemoveElement(1);
    EXPECT_EQ(ElementsIn(index, 0), (std::vector<int32_t>{2}));
    EXPECT_EQ(ElementsIn(index, 1), (std::vector<int32_t>{0}));
    EXPECT_EQ(elements[1], 0xFFFF);

    // Bucket 0 empties: element 2 keeps only bucket 2.
    index.RemoveBucket(0);
    EXPECT_EQ(buckets[0], 0xFFFF);
    EXPECT_EQ(BucketsOf(index, 2), (std::vector<int32_t>{2}));
    EXPECT_EQ(index.Count(), 2);

    // Freed links are reused: filling again does not grow the pools past
    // the five links ever used.
    index.Add(0, 1);
    index.Add(0, 0);
    index.Add(1, 2);
    EXPECT_EQ(index.Count(), 5);
    EXPECT_TRUE(index.IsLinkOfElement(index.FirstOfElement(2), 2));
    EXPECT_FALSE(index.IsLinkOfElement(index.FirstOfElement(2), 0));
    EXPECT_FALSE(index.IsLinkOfElement(0xFFFE, 2));
}

// ---- Packed membership index ---------------------------------------------------

struct ElementHeads {
    uint16_t* elements;
    uint16_t& ElementHead(uint16_t e) { return elements[e]; }
};
using PackedIndex = PackedMembershipIndex<ElementHeads>;

// A bucket's elements newest first, as the leaf system walks them.
std::vector<int32_t> NewestFirst(const PackedIndex& index, int32_t bucket) {
    const PackedIndex::NewestFirst run = index.NewestFirstInBucket(bucket);
    std::vector<int32_t> out;
    for (const uint16_t element : run) out.push_back(element);
    EXPECT_EQ(static_cast<int32_t>(out.size()), run.Count());
    return out;
}

std::vector<int32_t> BucketsOf(PackedIndex& index, uint16_t element) {
    std::vector<int32_t> out;
    for (uint16_t l = index.FirstOfElement(element); l != 0xFFFF; l = index.NextOfElement(l))
        out.push_back(index.BucketOf(l));
    return out;
}

TEST(PackedMembershipIndexTest, RunsWalkNewestFirstAndKeepTheirOrderWhenOneLeaves) {
    uint16_t elements[8];
    std::fill(std::begin(elements), std::end(elements), 0xFFFF);
    PackedIndex index(ElementHeads{elements});
    index.AddBuckets(3);
    // Bucket 0 outgrows its first room (4) while the others hold elements,
    // so its run moves.
    for (uint16_t e : {1, 2, 3}) index.Add(0, e);
    index.Add(1, 1);
    for (uint16_t e : {4, 5, 6, 7}) index.Add(0, e);
    index.Add(2, 5);
    EXPECT_EQ(NewestFirst(index, 0), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(NewestFirst(index, 1), (std::vector<int32_t>{1}));
    EXPECT_EQ(BucketsOf(index, 5), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(index.Count(), 9);

    index.RemoveElement(5);
    index.RemoveElement(1);
    EXPECT_EQ(NewestFirst(index, 0), (std::vector<int32_t>{7, 6, 4, 3, 2}));
    EXPECT_TRUE(NewestFirst(index, 1).empty());
    EXPECT_TRUE(NewestFirst(index, 2).empty());
    EXPECT_EQ(elements[5], 0xFFFF);
    EXPECT_EQ(index.Count(), 5);

    // Back in, it is the newest again.
    index.Add(0, 1);
    EXPECT_EQ(NewestFirst(index, 0), (std::vector<int32_t>{1, 7, 6, 4, 3, 2}));

    // A link handed back is trusted only while it is one of the element's.
    const uint16_t link = index.FirstOfElement(1);
    EXPECT_TRUE(index.IsLinkOfElement(link, 1));
    EXPECT_FALSE(index.IsLinkOfElement(link, 2));
    EXPECT_FALSE(index.IsLinkOfElement(0xFFFE, 1));
    EXPECT_FALSE(index.IsLinkOfElement(0xFFFF, 1));
    index.RemoveElement(1);
    EXPECT_FALSE(index.IsLinkOfElement(link, 1));
}

// Random filings against a plain model: every run and every element's
// chain must match it after runs have moved and the arrays were repacked
// and grown, and once the memberships stop growing, nothing allocates.
TEST(PackedMembershipIndexTest, MatchesAPlainModelThroughMovesRepacksAndGrowth) {
    constexpr int32_t kBuckets = 48;
    constexpr int32_t kElements = 300;
    std::vector<uint16_t> heads(kElements, 0xFFFF);
    PackedIndex index(ElementHeads{heads.data()});
    index.Reserve(16);
    index.AddBuckets(kBuckets);
    const int32_t firstSlots = index.SlotCount();

    std::vector<std::vector<int32_t>> model(kBuckets);        // oldest first
    std::vector<std::vector<int32_t>> modelOf(kElements);     // oldest first
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    // Each filing puts an element in 1 to 4 buckets near one another, the
    // way a box touches neighbouring leaves; a bucket may be named twice.
    for (auto& run : model) run.reserve(kElements * 4);
    for (auto& buckets : modelOf) buckets.reserve(4);
    // `keep`: as many buckets as before, so the memberships held stay as
    // many as the index has held before.
    auto refile = [&](uint16_t e, uint32_t spread, bool keep) {
        const int32_t count = keep && !modelOf[e].empty() ? static_cast<int32_t>(modelOf[e].size())
                                                          : 1 + static_cast<int32_t>(next(4));
        index.RemoveElement(e);
        for (int32_t b : modelOf[e]) {
            std::vector<int32_t>& run = model[static_cast<size_t>(b)];
            run.erase(std::find(run.begin(), run.end(), e));
        }
        modelOf[e].clear();
        const int32_t first = static_cast<int32_t>(next(spread));
        for (int32_t k = 0; k < count; ++k) {
            const int32_t b = (first + static_cast<int32_t>(next(3))) % kBuckets;
            index.Add(b, e);
            model[static_cast<size_t>(b)].push_back(e);
            modelOf[e].push_back(b);
        }
    };
    auto check = [&](int32_t step) {
        int32_t links = 0;
        for (int32_t b = 0; b < kBuckets; ++b) {
            std::vector<int32_t> expected(model[static_cast<size_t>(b)].rbegin(),
                                          model[static_cast<size_t>(b)].rend());
            ASSERT_EQ(NewestFirst(index, b), expected) << "bucket " << b << " at step " << step;
            links += static_cast<int32_t>(expected.size());
        }
        for (uint16_t e = 0; e < kElements; ++e) {
            std::vector<int32_t> expected(modelOf[e].rbegin(), modelOf[e].rend());
            ASSERT_EQ(BucketsOf(index, e), expected) << "element " << e << " at step " << step;
        }
        ASSERT_EQ(index.Count(), links);
        ASSERT_LE(index.RoomInUse(), index.SlotCount());
    };

    // Everyone crowds into a few buckets first, so runs outgrow their rooms
    // many times over and the arrays must grow, then spreads out.
    for (int32_t step = 0; step < 4000; ++step) {
        refile(static_cast<uint16_t>(next(kElements)), step < 1500 ? 6 : kBuckets, false);
        if (step % 250 == 0) check(step);
    }
    check(4000);
    EXPECT_GT(index.SlotCount(), firstSlots);

    // The same churn with as many memberships as before: once the rooms
    // have grown to it, it allocates nothing.
    for (int32_t step = 0; step < 2000; ++step) refile(static_cast<uint16_t>(next(kElements)), kBuckets, true);
    const int64_t before = g_pMemAlloc->GetTotalStats().totalAllocs;
    for (int32_t step = 0; step < 2000; ++step) refile(static_cast<uint16_t>(next(kElements)), kBuckets, true);
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs - before, 0);
    check(8000);

    index.Purge();
    EXPECT_EQ(index.Count(), 0);
    EXPECT_EQ(index.BucketCount(), 0);
    EXPECT_EQ(index.SlotCount(), 0);
}

// ---- Registration ----------------------------------------------------------------

TEST_F(LeafSystemTest, RegisteredRenderableIsInNoLeafUntilPreRenderThenInExactlyItsBoxLeaves) {
    // Straddles the corner of four leaves, all in area 1.
    TestRenderable& r = Make(Vector(200.0f, 200.0f, 50.0f), 20.0f, studio);
    system->RegisterRenderable(&r, RENDER_GROUP_TWOPASS);
    const RenderHandle h = r.Handle();
    ASSERT_TRUE(system->IsValidRenderHandle(h));

    const RenderableRecord& record = system->Renderable(h);
    EXPECT_EQ(record.group, RENDER_GROUP_TRANSLUCENT_ENTITY);
    EXPECT_EQ(record.flags, RENDER_FLAGS_TWOPASS | RENDER_FLAGS_HASCHANGED | RENDER_FLAGS_STUDIO_MODEL);
    int32_t leaves[IClientLeafSystem::kMaxCopiedRenderableLeaves];
    EXPECT_EQ(system->CopyRenderableLeaves(h, leaves), -1);
    EXPECT_FALSE(system->IsInVisibleLeaf(&r));
    EXPECT_EQ(record.area, 0);
    EXPECT_EQ(system->DirtyCount(), 1);

    system->PreRender();
    EXPECT_EQ(LeavesOf(h), (std::set<int32_t>{Leaf(1, 1), Leaf(1, 2), Leaf(2, 1), Leaf(2, 2)}));
    EXPECT_EQ(system->Renderable(h).area, 1);
    EXPECT_EQ(system->Renderable(h).flags & RENDER_FLAGS_HASCHANGED, 0);
    EXPECT_EQ(system->DirtyCount(), 0);
    EXPECT_TRUE(system->IsInVisibleLeaf(&r));

    // Only the view's visible leaves count.
    engine->leafWorld.SetVisibleLeaves({Leaf(0, 0), Leaf(7, 7)});
    EXPECT_FALSE(system->IsInVisibleLeaf(&r));
    engine->leafWorld.SetVisibleLeaves({Leaf(2, 2)});
    EXPECT_TRUE(system->IsInVisibleLeaf(&r));
}

TEST_F(LeafSystemTest, AreaIsTheEngineAnswerForTheLeavesAndMinusOneAcrossAreas) {
    TestRenderable& west = Make(CellCentre(1, 1), 10.0f, studio);
    TestRenderable& across = Make(Vector(400.0f, 150.0f, 50.0f), 10.0f, studio);  // leaves x 3 and 4
    TestRenderable& east = Make(CellCentre(6, 6), 10.0f, studio);
    for (TestRenderable* r : {&west, &across, &east})
        system->RegisterRenderable(r, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    EXPECT_EQ(system->Renderable(west.Handle()).area, 1);
    EXPECT_EQ(system->Renderable(across.Handle()).area, -1);
    EXPECT_EQ(system->Renderable(east.Handle()).area, 2);
}

TEST_F(LeafSystemTest, EngineRegistrationChoosesGroupAndFlagsAndFilesNothing) {
    struct Case {
        bool transparent;
        const model_t* const* model;
        bool staticProp;
        RenderGroup_t group;
        uint8_t flags;
    } cases[] = {
        {false, &studio, true, RENDER_GROUP_OPAQUE_STATIC_PROP,
         RENDER_FLAGS_STATIC_PROP | RENDER_FLAGS_STUDIO_MODEL},
        {false, &studio, false, RENDER_GROUP_OPAQUE_ENTITY, RENDER_FLAGS_STUDIO_MODEL},
        {true, &twoPassStudio, true, RENDER_GROUP_TRANSLUCENT_ENTITY,
         RENDER_FLAGS_STATIC_PROP | RENDER_FLAGS_TWOPASS | RENDER_FLAGS_STUDIO_MODEL},
        {true, &studio, false, RENDER_GROUP_TRANSLUCENT_ENTITY, RENDER_FLAGS_STUDIO_MODEL},
        // Two passes are asked of translucent models only.
        {false, &twoPassStudio, false, RENDER_GROUP_OPAQUE_ENTITY, RENDER_FLAGS_STUDIO_MODEL},
        {false, &brush, false, RENDER_GROUP_OPAQUE_ENTITY, RENDER_FLAGS_BRUSH_MODEL},
        {true, &sprite, false, RENDER_GROUP_TRANSLUCENT_ENTITY, 0},
    };
    for (const Case& c : cases) {
        TestRenderable& r = Make(CellCentre(3, 3), 10.0f, *c.model);
        r.SetTransparent(c.transparent);
        const RenderHandle h = system->RegisterEngineRenderable(&r, c.staticProp);
        ASSERT_TRUE(system->IsValidRenderHandle(h));
        EXPECT_EQ(system->Renderable(h).group, c.group);
        EXPECT_EQ(system->Renderable(h).flags, c.flags);
        // The engine keeps the handle: none is written into the renderable.
        EXPECT_EQ(r.Handle(), INVALID_RENDER_HANDLE);
    }
    EXPECT_EQ(system->DirtyCount(), 0);
    system->PreRender();
    EXPECT_EQ(system->RenderableLeafLinks(), 0);
    EXPECT_EQ(engine->leafWorld.BoxQueries(), 0);
}

TEST_F(LeafSystemTest, FileInLeavesFilesTheGivenLeavesAndSkipsLeavesOutsideTheWorld) {
    TestRenderable& r = Make(CellCentre(0, 0), 10.0f, studio);
    const RenderHandle h = system->RegisterEngineRenderable(&r, true);
    const std::vector<uint16_t> leaves = {static_cast<uint16_t>(Leaf(5, 0)), 64, 0xFFFF,
                                          static_cast<uint16_t>(Leaf(6, 0))};
    system->FileInLeaves(h, static_cast<int32_t>(leaves.size()), leaves.data());
    EXPECT_EQ(LeavesOf(h), (std::set<int32_t>{Leaf(5, 0), Leaf(6, 0)}));
    EXPECT_EQ(system->Renderable(h).area, 2);
}

TEST_F(LeafSystemTest, MovedRenderableIsRefiledOnceAtTheNextPreRender) {
    TestRenderable& r = Make(CellCentre(0, 0), 10.0f, studio);
    const RenderHandle h = system->RegisterEngineRenderable(&r, false);
    for (int i = 0; i < 5; ++i) system->MarkRenderableMoved(h);
    EXPECT_EQ(system->DirtyCount(), 1);
    r.SetOrigin(CellCentre(5, 5));
    system->PreRender();
    EXPECT_EQ(engine->leafWorld.BoxQueries(), 1);
    EXPECT_EQ(LeavesOf(h), (std::set<int32_t>{Leaf(5, 5)}));

    r.SetOrigin(CellCentre(6, 5));
    system->MarkRenderableMoved(h);
    system->PreRender();
    EXPECT_EQ(LeavesOf(h), (std::set<int32_t>{Leaf(6, 5)}));
    EXPECT_EQ(system->RenderableLeafLinks(), 1);
}

// A move that keeps a renderable in the same leaves keeps its links and
// its place among the leaf's renderables; the shadows it receives are still
// dropped and offered again, since a move inside its leaves can change them.
TEST_F(LeafSystemTest, AMoveWithinTheSameLeavesKeepsTheLinksAndRedoesTheShadows) {
    TestRenderable& door = Make(CellCentre(1, 1), 10.0f, brush);
    TestRenderable& worker = Make(CellCentre(1, 1), 10.0f, studio);
    worker.SetAcceptsShadows(false);
    system->RegisterRenderable(&door, RENDER_GROUP_OPAQUE_ENTITY);
    system->RegisterRenderable(&worker, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    const LeafShadowHandle shadow = system->CreateShadowEntry(21, 0x02);
    system->FileShadowAlongSweep(shadow, CellCentre(1, 1), Vector(0.0f, 0.0f, -1.0f), Vector2D(4.0f, 4.0f),
                                 10.0f);
    ASSERT_EQ(system->ShadowReceiverLinks(), 1);
    Build({Leaf(1, 1)});
    const std::vector<RenderListEntry> before = Group(RENDER_GROUP_OPAQUE_ENTITY);
    ASSERT_EQ(before.size(), 2u);
    shadows->ClearRecordedCalls();

    // Both move a little inside their leaf; the one filed first is refiled
    // last (the dirty list runs backwards).
    door.SetOrigin(CellCentre(1, 1) + Vector(5.0f, 5.0f, 0.0f));
    worker.SetOrigin(CellCentre(1, 1) - Vector(5.0f, 5.0f, 0.0f));
    system->MarkRenderableMoved(worker.Handle());
    system->MarkRenderableMoved(door.Handle());
    system->PreRender();
    EXPECT_EQ(LeavesOf(door.Handle()), (std::set<int32_t>{Leaf(1, 1)}));
    EXPECT_EQ(system->RenderableLeafLinks(), 2);
    Build({Leaf(1, 1)});
    const std::vector<RenderListEntry> after = Group(RENDER_GROUP_OPAQUE_ENTITY);
    ASSERT_EQ(after.size(), 2u);
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].handle, before[i].handle) << i;
    EXPECT_EQ(system->Renderable(door.Handle()).area, 1);

    // Each was detached and the door took the shadow again.
    EXPECT_EQ(Calls(Op::DetachAll), 2);
    ASSERT_EQ(Calls(Op::Attach), 1);
    EXPECT_EQ(Recorded(Op::Attach)[0].renderable, &door);
    EXPECT_EQ(system->ShadowReceiverLinks(), 1);

    // Into the next leaf: its links follow.
    worker.SetOrigin(CellCentre(2, 1));
    system->MarkRenderableMoved(worker.Handle());
    system->PreRender();
    EXPECT_EQ(LeavesOf(worker.Handle()), (std::set<int32_t>{Leaf(2, 1)}));
    EXPECT_EQ(system->RenderableLeafLinks(), 2);
}

TEST_F(LeafSystemTest, UnregisteringADirtyRenderableTakesItOutOfTheDirtyList) {
    TestRenderable& a = Make(CellCentre(1, 1), 10.0f, studio);
    TestRenderable& b = Make(CellCentre(2, 2), 10.0f, studio);
    system->RegisterRenderable(&a, RENDER_GROUP_OPAQUE_ENTITY);
    system->RegisterRenderable(&b, RENDER_GROUP_OPAQUE_ENTITY);
    const RenderHandle ha = a.Handle();
    system->UnregisterRenderable(ha);
    EXPECT_EQ(a.Handle(), INVALID_RENDER_HANDLE);
    EXPECT_FALSE(system->IsValidRenderHandle(ha));
    EXPECT_EQ(system->DirtyCount(), 1);
    system->PreRender();
    EXPECT_EQ(engine->leafWorld.BoxQueries(), 1);
    EXPECT_EQ(LeavesOf(b.Handle()), (std::set<int32_t>{Leaf(2, 2)}));
}

TEST_F(LeafSystemTest, CopyReportsAtMost128LeavesWhileTheWalkVisitsAll) {
    // 16 x 16 leaves for this one.
    engine->leafWorld.BuildGrid(Vector(0.0f, 0.0f, 0.0f), Vector(50.0f, 50.0f, 100.0f), 16, 16, 1);
    system->LevelShutdownAfterEntities();
    system->LevelInitBeforeEntities();
    ASSERT_EQ(system->LeafCount(), 256);
    TestRenderable& r = Make(Vector(400.0f, 400.0f, 50.0f), 390.0f, studio);
    system->RegisterRenderable(&r, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();

    int32_t leaves[IClientLeafSystem::kMaxCopiedRenderableLeaves + 8];
    std::memset(leaves, 0x55, sizeof leaves);
    EXPECT_EQ(system->CopyRenderableLeaves(r.Handle(), leaves), 128);
    EXPECT_EQ(leaves[128], 0x55555555);

    int32_t walked = 0, leaf = -1;
    uint16_t cursor = 0xFFFF;
    std::set<int32_t> seen;
    for (bool more = system->NextRenderableLeaf(r.Handle(), &leaf, nullptr, &cursor); more;
         more = system->NextRenderableLeaf(r.Handle(), &leaf, &cursor, &cursor)) {
        ++walked;
        seen.insert(leaf);
    }
    EXPECT_EQ(walked, 256);
    EXPECT_EQ(seen.size(), 256u);
}

TEST_F(LeafSystemTest, HandleSlotsIgnoreHandlesBeyondTheRecordsAndFreedOnes) {
    TestRenderable& kept = Make(CellCentre(1, 1), 10.0f, studio);
    TestRenderable& gone = Make(CellCentre(2, 2), 10.0f, studio);
    system->RegisterRenderable(&kept, RENDER_GROUP_OPAQUE_ENTITY);
    system->RegisterRenderable(&gone, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    const RenderHandle freed = gone.Handle();
    system->UnregisterRenderable(freed);

    int32_t leaves[IClientLeafSystem::kMaxCopiedRenderableLeaves];
    int32_t leaf = -7;
    uint16_t cursor = 0x1234;
    for (RenderHandle bad :
         {freed, static_cast<RenderHandle>(2), static_cast<RenderHandle>(999), INVALID_RENDER_HANDLE}) {
        system->UnregisterRenderable(bad);
        system->MarkRenderableMoved(bad);
        EXPECT_EQ(system->CopyRenderableLeaves(bad, leaves), -1);
        EXPECT_FALSE(system->NextRenderableLeaf(bad, &leaf, nullptr, &cursor));
    }
    EXPECT_EQ(leaf, -7);
    EXPECT_EQ(cursor, 0x1234);
    EXPECT_EQ(system->DirtyCount(), 0);
    EXPECT_TRUE(system->IsValidRenderHandle(kept.Handle()));

    // A null leaf output, the end cursor, and a cursor that is another
    // renderable's link answer false.
    EXPECT_FALSE(system->NextRenderableLeaf(kept.Handle(), nullptr, nullptr, &cursor));
    const uint16_t end = 0xFFFF;
    EXPECT_FALSE(system->NextRenderableLeaf(kept.Handle(), &leaf, &end, &cursor));
    TestRenderable& other = Make(CellCentre(3, 3), 10.0f, studio);
    system->RegisterRenderable(&other, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    uint16_t otherCursor = 0xFFFF;
    ASSERT_TRUE(system->NextRenderableLeaf(other.Handle(), &leaf, nullptr, &otherCursor));
    EXPECT_FALSE(system->NextRenderableLeaf(kept.Handle(), &leaf, &otherCursor, &cursor));
}

TEST_F(LeafSystemTest, LeavesTheEngineReportsOutsideTheWorldAreIgnored) {
    engine->leafWorld.SetBogusLeaf(5000);
    TestRenderable& r = Make(CellCentre(1, 1), 10.0f, studio);
    system->RegisterRenderable(&r, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    EXPECT_EQ(LeavesOf(r.Handle()), (std::set<int32_t>{Leaf(1, 1)}));

    const LeafShadowHandle shadow = system->CreateShadowEntry(7, 0x02);
    system->FileShadowAlongSweep(shadow, CellCentre(1, 1), Vector(0.0f, 0.0f, -1.0f), Vector2D(10.0f, 10.0f),
                                 20.0f);
    EXPECT_EQ(system->ShadowLeafLinks(), 1);

    // Slots taking leaf numbers skip the ones outside the world.
    const std::vector<uint16_t> bogus = {64, 5000, 0xFFFF};
    system->AssignTranslucentLeaves(3, bogus.data(), 0, 99);
    const LeafCollectInfo info{list.get(), 99, 0, 1};
    for (uint16_t leaf : bogus) system->CollectLeafRenderables(leaf, 0, info);
    system->CollectLeafRenderables(-1, 0, info);
    for (int32_t count : list->counts) EXPECT_EQ(count, 0);
    system->SetLeafDetailRange(64, 1, 2);
    uint16_t first = 9, count = 9;
    system->GetLeafDetailRange(-3, first, count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(system->LeafHasDetailForFrame(64, -1));
}

TEST_F(LeafSystemTest, AWorldWithMoreLeavesThanSixteenBitNumbersCanNameIsCapped) {
    qmtest::SpewCapture spew;
    engine->leafWorld.BuildGrid(Vector(0.0f, 0.0f, 0.0f), Vector(1.0f, 1.0f, 1.0f), 300, 300, 1);
    system->LevelShutdownAfterEntities();
    system->LevelInitBeforeEntities();
    EXPECT_EQ(system->LeafCount(), CClientLeafSystem::kMaxWorldLeaves);
    EXPECT_NE(spew.Text(SpewType::Warning).find("90000 leaves"), std::string::npos);
}

TEST_F(LeafSystemTest, GroupsOutsideTheNineAreRefused) {
    qmtest::SpewCapture spew;
    TestRenderable& r = Make(CellCentre(1, 1), 10.0f, studio);
    system->RegisterRenderable(&r, RENDER_GROUP_COUNT);
    EXPECT_EQ(r.Handle(), INVALID_RENDER_HANDLE);
    system->RegisterRenderable(&r, RENDER_GROUP_OPAQUE_BRUSH);
    system->SetGroupDirect(r.Handle(), 200);
    system->ChangeGroup(r.Handle(), 9);
    EXPECT_EQ(system->Renderable(r.Handle()).group, RENDER_GROUP_OPAQUE_BRUSH);
    EXPECT_EQ(spew.Count(SpewType::Warning), 3);
}

// ---- Lists outside data fills ----------------------------------------------------

TEST_F(LeafSystemTest, RegistrationsPastTheLastHandleAreRefusedWithOneWarningALevel) {
    const std::string warning = "CClientLeafSystem: 65535 renderables already; no more are drawn this level\n";
    ASSERT_EQ(CClientLeafSystem::kMaxRenderables, 65535);
    TestRenderable& shown = Make(CellCentre(5, 5), 10.0f, studio);
    system->RegisterRenderable(&shown, RENDER_GROUP_OPAQUE_ENTITY);
    for (int32_t i = 1; i < CClientLeafSystem::kMaxRenderables; ++i)
        system->RegisterRenderable(&Make(CellCentre(0, 0), 10.0f, studio), RENDER_GROUP_OPAQUE_ENTITY);
    ASSERT_TRUE(system->IsValidRenderHandle(renderables.back()->Handle()));

    qmtest::SpewCapture spew;
    TestRenderable& refused = Make(CellCentre(5, 5), 10.0f, studio);
    system->RegisterRenderable(&refused, RENDER_GROUP_OPAQUE_ENTITY);
    EXPECT_EQ(refused.Handle(), INVALID_RENDER_HANDLE);
    EXPECT_EQ(system->RegisterEngineRenderable(&Make(CellCentre(5, 5), 10.0f, studio), true),
              INVALID_RENDER_HANDLE);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);
    // What its owner does with the handle it was given changes nothing.
    system->MarkRenderableMoved(refused.Handle());
    system->ChangeGroup(refused.Handle(), RENDER_GROUP_TRANSLUCENT_ENTITY);
    EXPECT_FALSE(system->IsInVisibleLeaf(&refused));
    system->UnregisterRenderable(refused.Handle());

    // The next frame files and draws the renderables that were taken.
    system->PreRender();
    EXPECT_EQ(system->DirtyCount(), 0);
    EXPECT_EQ(LeavesOf(shown.Handle()), (std::set<int32_t>{Leaf(5, 5)}));
    Build({Leaf(5, 5)});
    const std::vector<RenderListEntry> drawn = Group(RENDER_GROUP_OPAQUE_ENTITY);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].renderable, &shown);

    // A handle given back is taken again without a second warning.
    system->UnregisterRenderable(renderables[1]->Handle());
    system->RegisterRenderable(&refused, RENDER_GROUP_OPAQUE_ENTITY);
    EXPECT_TRUE(system->IsValidRenderHandle(refused.Handle()));
    system->RegisterRenderable(&Make(CellCentre(5, 5), 10.0f, studio), RENDER_GROUP_OPAQUE_ENTITY);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);

    // The next level warns again.
    system->LevelShutdownAfterEntities();
    system->LevelInitBeforeEntities();
    spew.Clear();
    for (int32_t i = 0; i <= CClientLeafSystem::kMaxRenderables; ++i)
        system->RegisterRenderable(renderables[static_cast<size_t>(i)].get(), RENDER_GROUP_OPAQUE_ENTITY);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);
}

TEST_F(LeafSystemTest, ServerSizedBoundsFillTheLeafLinksWithOneWarningAndTheRestStillDraw) {
    // Each box covers all 64 leaves of the world, as a beam between far
    // points of a large map covers thousands: 1100 of them ask for 70,400
    // links.
    const std::string warning =
        "CClientLeafSystem: 65535 renderable leaf links already; renderables are left out of further leaves "
        "this level\n";
    for (int32_t i = 0; i < 1100; ++i)
        system->RegisterRenderable(&Make(CellCentre(4, 4), 1.0e6f, studio), RENDER_GROUP_OPAQUE_ENTITY);
    // Filed first (the newest dirty renderable is refiled first), so it has
    // its leaf whatever the others leave.
    TestRenderable& small = Make(CellCentre(2, 2), 10.0f, studio);
    system->RegisterRenderable(&small, RENDER_GROUP_OPAQUE_ENTITY);

    qmtest::SpewCapture spew;
    system->PreRender();
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);
    EXPECT_EQ(system->RenderableLeafLinks(), 65535);
    EXPECT_EQ(LeavesOf(small.Handle()), (std::set<int32_t>{Leaf(2, 2)}));
    // The first huge box (refiled last) is in no leaf; the rest draw.
    EXPECT_EQ(LeavesOf(renderables.front()->Handle()), std::set<int32_t>());
    Build({Leaf(2, 2)});
    const std::vector<RenderListEntry> drawn = Group(RENDER_GROUP_OPAQUE_ENTITY);
    ASSERT_FALSE(drawn.empty());
    // The first into its leaf: the last of a walk that goes newest first.
    EXPECT_EQ(drawn.back().renderable, &small);

    // Links given back are used again: once the last boxes filed go, the
    // first one, moved, is filed in all its leaves.
    for (size_t i = 1060; i < 1100; ++i) system->UnregisterRenderable(renderables[i]->Handle());
    system->MarkRenderableMoved(renderables.front()->Handle());
    system->PreRender();
    EXPECT_EQ(LeavesOf(renderables.front()->Handle()).size(), 64u);
    EXPECT_EQ(spew.Text(SpewType::Warning), warning);
}

TEST_F(LeafSystemTest, DetailRangesAndFramesPerLeaf) {
    uint16_t first = 0, count = 0;
    system->GetLeafDetailRange(Leaf(2, 3), first, count);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(system->LeafHasDetailForFrame(Leaf(2, 3), -1));

    system->SetLeafDetailRange(Leaf(2, 3), 40, 5);
    EXPECT_FALSE(system->LeafHasDetailForFrame(Leaf(2, 3), 12));
    system->MarkLeafDetailFrame(Leaf(2, 3), 12, first, count);
    EXPECT_EQ(first, 40);
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(system->LeafHasDetailForFrame(Leaf(2, 3), 12));
    EXPECT_FALSE(system->LeafHasDetailForFrame(Leaf(2, 3), 13));
    system->SetLeafDetailRange(Leaf(2, 3), 40, 0);
    EXPECT_FALSE(system->LeafHasDetailForFrame(Leaf(2, 3), 12));
}

TEST_F(LeafSystemTest, LevelEndFreesEveryRecordAndLink) {
    TestRenderable& r = Make(CellCentre(1, 1), 60.0f, studio);
    system->RegisterRenderable(&r, RENDER_GROUP_VIEW_MODEL_OPAQUE);
    system->PreRender();
    const LeafShadowHandle shadow = system->CreateShadowEntry(3, 0x02);
    system->FileShadowAlongSweep(shadow, CellCentre(1, 1), Vector(0.0f, 0.0f, -1.0f), Vector2D(10.0f, 10.0f),
                                 20.0f);
    ASSERT_GT(system->ShadowReceiverLinks(), 0);
    system->LevelShutdownAfterEntities();
    EXPECT_EQ(system->LeafCount(), 0);
    EXPECT_EQ(system->RenderableLeafLinks(), 0);
    EXPECT_EQ(system->ShadowLeafLinks(), 0);
    EXPECT_EQ(system->ShadowReceiverLinks(), 0);
    EXPECT_EQ(system->ViewModelCount(), 0);
    EXPECT_FALSE(system->IsValidRenderHandle(0));
}

TEST_F(LeafSystemTest, ExposedToTheEngineUnderItsName) {
    int32_t code = -1;
    void* object = CreateInterface(CLIENTLEAFSYSTEM_INTERFACE_VERSION, &code);
    EXPECT_EQ(code, IFACE_OK);
    EXPECT_EQ(object, static_cast<IClientLeafSystem*>(system));
    EXPECT_STREQ(system->Name(), "CClientLeafSystem");
    EXPECT_TRUE(system->RunsPerFrame());
}

// ---- Shadows -----------------------------------------------------------------

TEST_F(LeafSystemTest, AShadowOverThreeLeavesOfOneStudioModelIsOfferedOnce) {
    // The model spans leaves x 1..3 of row 1; the shadow sweeps along the row.
    TestRenderable& r = Make(CellCentre(2, 1), 120.0f, studio);
    r.SetLocalBounds(Vector(-120.0f, -20.0f, -10.0f), Vector(120.0f, 20.0f, 10.0f));
    system->RegisterRenderable(&r, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    ASSERT_EQ(LeavesOf(r.Handle()), (std::set<int32_t>{Leaf(1, 1), Leaf(2, 1), Leaf(3, 1)}));

    const LeafShadowHandle shadow = system->CreateShadowEntry(42, 0x06);
    system->FileShadowAlongSweep(shadow, CellCentre(1, 1), Vector(1.0f, 0.0f, 0.0f), Vector2D(10.0f, 20.0f),
                                 200.0f);
    EXPECT_EQ(engine->leafWorld.RayQueries(), 1);
    EXPECT_EQ(system->ShadowLeafLinks(), 3);
    EXPECT_EQ(system->ShadowReceiverLinks(), 1);
    const auto attach = Recorded(Op::Attach);
    ASSERT_EQ(attach.size(), 1u);
    EXPECT_EQ(attach[0].handle, 42);
    EXPECT_EQ(attach[0].renderable, &r);
    EXPECT_EQ(attach[0].value, SHADOW_RECEIVER_STUDIO_MODEL);

    // Refiling the shadow starts over: the old receiver link goes, one new.
    system->FileShadowAlongSweep(shadow, CellCentre(1, 1), Vector(1.0f, 0.0f, 0.0f), Vector2D(10.0f, 20.0f),
                                 200.0f);
    EXPECT_EQ(system->ShadowReceiverLinks(), 1);
    EXPECT_EQ(Calls(Op::Attach), 2);

    system->DestroyShadowEntry(shadow);
    EXPECT_EQ(system->ShadowLeafLinks(), 0);
    EXPECT_EQ(system->ShadowReceiverLinks(), 0);
}

TEST_F(LeafSystemTest, ReceiversAreOnlyModelsThatAcceptTheShadowsFlags) {
    TestRenderable& noModel = Make(CellCentre(1, 1), 10.0f, nullptr);
    TestRenderable& refuses = Make(CellCentre(1, 1), 10.0f, studio);
    refuses.SetAcceptsShadows(false);
    TestRenderable& spriteOne = Make(CellCentre(1, 1), 10.0f, sprite);
    for (TestRenderable* r : {&noModel, &refuses, &spriteOne})
        system->RegisterRenderable(r, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    const LeafShadowHandle shadow = system->CreateShadowEntry(1, 0x02);
    system->FileShadowAlongSweep(shadow, CellCentre(1, 1), Vector(0.0f, 0.0f, -1.0f), Vector2D(5.0f, 5.0f),
                                 10.0f);
    EXPECT_EQ(system->ShadowLeafLinks(), 1);
    EXPECT_EQ(system->ShadowReceiverLinks(), 0);
    EXPECT_EQ(Calls(Op::Attach), 0);
}

TEST_F(LeafSystemTest, AMovedBrushLosesItsShadowsAndGainsThoseOfItsNewLeaves) {
    TestRenderable& door = Make(CellCentre(1, 1), 10.0f, brush);
    system->RegisterRenderable(&door, RENDER_GROUP_OPAQUE_BRUSH);
    system->PreRender();
    // Its first filing detached it too, from nothing.
    ASSERT_EQ(Calls(Op::DetachAll), 1);
    shadows->ClearRecordedCalls();
    // One shadow over the door's first leaf, one over the leaf it moves to.
    const LeafShadowHandle first = system->CreateShadowEntry(11, 0x02);
    const LeafShadowHandle second = system->CreateShadowEntry(12, 0x02);
    system->FileShadowAlongSweep(first, CellCentre(1, 1), Vector(0.0f, 0.0f, -1.0f), Vector2D(4.0f, 4.0f),
                                 10.0f);
    system->FileShadowAlongSweep(second, CellCentre(5, 1), Vector(0.0f, 0.0f, -1.0f), Vector2D(4.0f, 4.0f),
                                 10.0f);
    ASSERT_EQ(Calls(Op::Attach), 1);
    EXPECT_EQ(Recorded(Op::Attach)[0].value, SHADOW_RECEIVER_BRUSH_MODEL);
    EXPECT_EQ(Calls(Op::DetachAll), 0);

    door.SetOrigin(CellCentre(5, 1));
    system->MarkRenderableMoved(door.Handle());
    EXPECT_EQ(Calls(Op::DetachAll), 0);  // nothing happens before the pre-render
    system->PreRender();

    const auto detach = Recorded(Op::DetachAll);
    ASSERT_EQ(detach.size(), 1u);
    EXPECT_EQ(detach[0].renderable, &door);
    EXPECT_EQ(detach[0].value, SHADOW_RECEIVER_BRUSH_MODEL);
    const auto attach = Recorded(Op::Attach);
    ASSERT_EQ(attach.size(), 2u);
    EXPECT_EQ(attach[1].handle, 12);
    EXPECT_EQ(attach[1].value, SHADOW_RECEIVER_BRUSH_MODEL);
    EXPECT_EQ(system->ShadowReceiverLinks(), 1);
    // The detach came before the new attach.
    EXPECT_EQ(shadows->RecordedCallAt(shadows->RecordedCallCount() - 1).op, Op::Attach);
    EXPECT_EQ(shadows->RecordedCallAt(shadows->RecordedCallCount() - 2).op, Op::DetachAll);

    // A studio model is detached with its own kind when it leaves.
    TestRenderable& worker = Make(CellCentre(5, 1), 10.0f, studio);
    system->RegisterRenderable(&worker, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    system->UnregisterRenderable(worker.Handle());
    EXPECT_EQ(Recorded(Op::DetachAll).back().value, SHADOW_RECEIVER_STUDIO_MODEL);
}

TEST_F(LeafSystemTest, StaticPropsReceiveShadowsButAreNeverToldToDropThem) {
    TestRenderable& prop = Make(CellCentre(2, 2), 10.0f, studio);
    const RenderHandle h = system->RegisterEngineRenderable(&prop, true);
    const uint16_t leaf = static_cast<uint16_t>(Leaf(2, 2));
    system->FileInLeaves(h, 1, &leaf);
    const LeafShadowHandle shadow = system->CreateShadowEntry(5, 0x02);
    system->FileShadowAlongSweep(shadow, CellCentre(2, 2), Vector(0.0f, 0.0f, -1.0f), Vector2D(4.0f, 4.0f),
                                 10.0f);
    ASSERT_EQ(Calls(Op::Attach), 1);
    EXPECT_EQ(Recorded(Op::Attach)[0].value, SHADOW_RECEIVER_STATIC_PROP);

    system->MarkRenderableMoved(h);
    system->PreRender();
    system->UnregisterRenderable(h);
    EXPECT_EQ(Calls(Op::DetachAll), 0);
    EXPECT_EQ(system->ShadowReceiverLinks(), 0);
}

TEST_F(LeafSystemTest, AFilingRenderableIsOfferedTheShadowsAlreadyInItsLeavesOnce) {
    const LeafShadowHandle shadow = system->CreateShadowEntry(8, 0x02);
    system->FileShadowAlongSweep(shadow, CellCentre(1, 1), Vector(1.0f, 0.0f, 0.0f), Vector2D(4.0f, 4.0f),
                                 100.0f);
    ASSERT_EQ(system->ShadowLeafLinks(), 2);  // leaves x 1 and 2 of row 1
    TestRenderable& r = Make(Vector(200.0f, 150.0f, 50.0f), 30.0f, studio);
    system->RegisterRenderable(&r, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    EXPECT_EQ(Calls(Op::Attach), 1);
    EXPECT_EQ(system->ShadowReceiverLinks(), 1);
}

// Filing a renderable asks once whether it is a receiver at all, however
// many of its leaves hold shadows, and once per flags value of the shadows
// it meets; what it receives is as before.
TEST_F(LeafSystemTest, AFilingRenderableIsAskedOncePerFilingAndPerShadowFlags) {
    // Three shadows of one kind and one of another across the leaves of row 1.
    for (uint16_t owner : {1, 2, 3})
        system->FileShadowAlongSweep(system->CreateShadowEntry(owner, 0x02), CellCentre(1, 1),
                                     Vector(1.0f, 0.0f, 0.0f), Vector2D(4.0f, 4.0f), 200.0f);
    system->FileShadowAlongSweep(system->CreateShadowEntry(4, 0x06), CellCentre(1, 1),
                                 Vector(1.0f, 0.0f, 0.0f), Vector2D(4.0f, 4.0f), 200.0f);
    // Over the leaves x 1 to 3 of rows 0 and 1: six leaves, three of them
    // with shadows.
    TestRenderable& wide = Make(Vector(250.0f, 100.0f, 50.0f), 90.0f, studio);
    system->RegisterRenderable(&wide, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    ASSERT_EQ(LeavesOf(wide.Handle()).size(), 6u);
    // Once by the filing, once by the shadow manager detaching it first.
    EXPECT_EQ(wide.acceptQueries[3], 2);
    EXPECT_EQ(wide.acceptQueries[0x02] + wide.acceptQueries[0x06], 2);
    EXPECT_EQ(Calls(Op::Attach), 4);
    EXPECT_EQ(system->ShadowReceiverLinks(), 4);
}

// Inside the shadow manager's filing pass each renderable is asked once per
// shadow flags value, and a leaf whose renderables take no shadow of those
// flags is filed without offering; the memberships and the shadow manager's
// calls are those of filings outside a pass.
TEST_F(LeafSystemTest, AShadowFilingPassAsksEachReceiverOnceAndGivesTheSameReceivers) {
    std::vector<TestRenderable*> takers, refusers;
    for (int i = 0; i < 3; ++i) takers.push_back(&Make(CellCentre(1, 1), 10.0f, studio));
    for (int i = 0; i < 2; ++i) {
        refusers.push_back(&Make(CellCentre(5, 5), 10.0f, studio));
        refusers.back()->SetAcceptsShadows(false);
    }
    for (TestRenderable* r : takers) system->RegisterRenderable(r, RENDER_GROUP_OPAQUE_ENTITY);
    for (TestRenderable* r : refusers) system->RegisterRenderable(r, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();

    std::vector<LeafShadowHandle> overTakers, overRefusers;
    for (uint16_t owner = 0; owner < 4; ++owner) {
        overTakers.push_back(system->CreateShadowEntry(owner, 0x02));
        overRefusers.push_back(system->CreateShadowEntry(static_cast<uint16_t>(10 + owner), 0x02));
    }
    auto fileAll = [&] {
        for (LeafShadowHandle s : overTakers)
            system->FileShadowAlongSweep(s, CellCentre(1, 1), Vector(0.0f, 0.0f, -1.0f), Vector2D(4.0f, 4.0f),
                                         10.0f);
        for (LeafShadowHandle s : overRefusers)
            system->FileShadowAlongSweep(s, CellCentre(5, 5), Vector(0.0f, 0.0f, -1.0f), Vector2D(4.0f, 4.0f),
                                         10.0f);
    };
    auto clearQueries = [&] {
        for (auto& r : renderables) r->acceptQueries.clear();
    };

    // Outside a pass every offer asks.
    clearQueries();
    shadows->ClearRecordedCalls();
    fileAll();
    for (TestRenderable* r : takers) EXPECT_EQ(r->acceptQueries[0x02], 4);
    for (TestRenderable* r : refusers) EXPECT_EQ(r->acceptQueries[0x02], 4);
    const auto attachedOutside = Recorded(Op::Attach);
    ASSERT_EQ(attachedOutside.size(), 12u);
    EXPECT_EQ(system->ShadowReceiverLinks(), 12);
    EXPECT_EQ(system->ShadowLeafLinks(), 8);

    // The same filings in a pass: asked once each, the same attachments in
    // the same order.
    clearQueries();
    shadows->ClearRecordedCalls();
    system->BeginShadowFilingPass();
    fileAll();
    system->EndShadowFilingPass();
    for (TestRenderable* r : takers) EXPECT_EQ(r->acceptQueries[0x02], 1);
    for (TestRenderable* r : refusers) EXPECT_EQ(r->acceptQueries[0x02], 1);
    const auto attachedInside = Recorded(Op::Attach);
    ASSERT_EQ(attachedInside.size(), attachedOutside.size());
    for (size_t i = 0; i < attachedInside.size(); ++i) {
        EXPECT_EQ(attachedInside[i].handle, attachedOutside[i].handle) << i;
        EXPECT_EQ(attachedInside[i].renderable, attachedOutside[i].renderable) << i;
    }
    EXPECT_EQ(system->ShadowReceiverLinks(), 12);
    EXPECT_EQ(system->ShadowLeafLinks(), 8);

    // A renderable that changes its mind between passes is asked again.
    takers[0]->SetAcceptsShadows(false);
    shadows->ClearRecordedCalls();
    system->BeginShadowFilingPass();
    fileAll();
    system->EndShadowFilingPass();
    EXPECT_EQ(Calls(Op::Attach), 8);
    EXPECT_EQ(system->ShadowReceiverLinks(), 8);
}

// A shadow filed again into the same leaves keeps its links and its place
// among the leaf's shadows, and its receivers are found again.
TEST_F(LeafSystemTest, AShadowRefiledIntoTheSameLeavesKeepsItsLinksAndFindsItsReceiversAgain) {
    TestRenderable& door = Make(CellCentre(2, 2), 10.0f, brush);
    system->RegisterRenderable(&door, RENDER_GROUP_OPAQUE_BRUSH);
    system->PreRender();
    const LeafShadowHandle first = system->CreateShadowEntry(41, 0x02);
    const LeafShadowHandle second = system->CreateShadowEntry(42, 0x02);
    auto file = [&](LeafShadowHandle shadow, float dx) {
        system->FileShadowAlongSweep(shadow, CellCentre(2, 2) + Vector(dx, 0.0f, 0.0f),
                                     Vector(0.0f, 0.0f, -1.0f), Vector2D(4.0f, 4.0f), 10.0f);
    };
    file(first, 0.0f);
    file(second, 0.0f);
    struct Visitor : IClientLeafShadowEnum {
        std::vector<uint16_t> owners;
        void EnumShadow(uint16_t owner) override { owners.push_back(owner); }
    } visitor;
    const uint16_t leaf = static_cast<uint16_t>(Leaf(2, 2));
    system->VisitShadowsInLeaves(1, &leaf, &visitor);
    ASSERT_EQ(visitor.owners, (std::vector<uint16_t>{42, 41}));
    shadows->ClearRecordedCalls();

    // A little further along inside the same leaf.
    file(first, 10.0f);
    visitor.owners.clear();
    system->VisitShadowsInLeaves(1, &leaf, &visitor);
    EXPECT_EQ(visitor.owners, (std::vector<uint16_t>{42, 41}));
    EXPECT_EQ(system->ShadowLeafLinks(), 2);
    const auto attach = Recorded(Op::Attach);
    ASSERT_EQ(attach.size(), 1u);
    EXPECT_EQ(attach[0].handle, 41);
    EXPECT_EQ(attach[0].renderable, &door);
    EXPECT_EQ(system->ShadowReceiverLinks(), 2);

    // Into the next leaf: its links follow, and the door no longer has it.
    system->FileShadowAlongSweep(first, CellCentre(5, 2), Vector(0.0f, 0.0f, -1.0f), Vector2D(4.0f, 4.0f),
                                 10.0f);
    visitor.owners.clear();
    system->VisitShadowsInLeaves(1, &leaf, &visitor);
    EXPECT_EQ(visitor.owners, (std::vector<uint16_t>{42}));
    EXPECT_EQ(system->ShadowLeafLinks(), 2);
    EXPECT_EQ(system->ShadowReceiverLinks(), 1);
}

// Inside a pass a shadow filed into a leaf goes only to the renderables
// there that take it: the others are not visited, and their stamps stay.
TEST_F(LeafSystemTest, AShadowFilingPassOffersAShadowOnlyToTheRenderablesThatTakeIt) {
    TestRenderable& door = Make(CellCentre(3, 3), 10.0f, brush);
    system->RegisterRenderable(&door, RENDER_GROUP_OPAQUE_BRUSH);
    std::vector<TestRenderable*> refusers;
    for (int i = 0; i < 3; ++i) {
        refusers.push_back(&Make(CellCentre(3, 3), 10.0f, studio));
        refusers.back()->SetAcceptsShadows(false);
        system->RegisterRenderable(refusers.back(), RENDER_GROUP_OPAQUE_ENTITY);
    }
    system->PreRender();
    std::vector<uint32_t> stamps;
    for (TestRenderable* r : refusers) stamps.push_back(system->Renderable(r->Handle()).shadowStamp);

    system->BeginShadowFilingPass();
    for (uint16_t owner : {31, 32}) {
        system->FileShadowAlongSweep(system->CreateShadowEntry(owner, 0x02), CellCentre(3, 3),
                                     Vector(0.0f, 0.0f, -1.0f), Vector2D(4.0f, 4.0f), 10.0f);
        EXPECT_EQ(system->Renderable(door.Handle()).shadowStamp, system->EnumerationStamp());
    }
    system->EndShadowFilingPass();
    for (size_t i = 0; i < refusers.size(); ++i) {
        EXPECT_EQ(system->Renderable(refusers[i]->Handle()).shadowStamp, stamps[i]) << i;
        EXPECT_EQ(refusers[i]->acceptQueries[0x02], 1) << i;
    }
    const auto attach = Recorded(Op::Attach);
    ASSERT_EQ(attach.size(), 2u);
    EXPECT_EQ(attach[0].handle, 31);
    EXPECT_EQ(attach[1].handle, 32);
    EXPECT_EQ(attach[1].renderable, &door);
    EXPECT_EQ(system->ShadowReceiverLinks(), 2);
}

TEST_F(LeafSystemTest, AFrustumShadowIsFiledInTheLeavesOfItsBox) {
    // A world-to-shadow matrix that maps the box (100..300, 100..200, 0..100)
    // onto the unit cube.
    Matrix4x4 scale, translate, worldToShadow;
    Matrix4x4_BuildScale(scale, Vector(1.0f / 200.0f, 1.0f / 100.0f, 1.0f / 100.0f));
    Matrix4x4_BuildTranslation(translate, Vector(-100.0f, -100.0f, 0.0f));
    Matrix4x4_Multiply(scale, translate, worldToShadow);
    const LeafShadowHandle shadow = system->CreateShadowEntry(21, 0x10);
    system->FileShadowInFrustum(shadow, worldToShadow);
    EXPECT_EQ(engine->leafWorld.BoxQueries(), 1);

    struct Visitor : IClientLeafShadowEnum {
        std::vector<uint16_t> owners;
        void EnumShadow(uint16_t owner) override { owners.push_back(owner); }
    } visitor;
    const std::vector<uint16_t> inside =
        Leaves16({Leaf(1, 1), Leaf(2, 1), Leaf(3, 1), Leaf(1, 2), Leaf(3, 2)});
    system->VisitShadowsInLeaves(static_cast<int32_t>(inside.size()), inside.data(), &visitor);
    EXPECT_EQ(visitor.owners, (std::vector<uint16_t>{21}));
    visitor.owners.clear();
    const std::vector<uint16_t> outside = Leaves16({Leaf(5, 5), Leaf(0, 4)});
    system->VisitShadowsInLeaves(static_cast<int32_t>(outside.size()), outside.data(), &visitor);
    EXPECT_TRUE(visitor.owners.empty());
}

TEST_F(LeafSystemTest, VisitingNoLeavesCallsNothingAndKeepsTheStamp) {
    const LeafShadowHandle shadow = system->CreateShadowEntry(3, 0x02);
    system->FileShadowAlongSweep(shadow, CellCentre(1, 1), Vector(0.0f, 0.0f, -1.0f), Vector2D(4.0f, 4.0f),
                                 10.0f);
    struct Visitor : IClientLeafShadowEnum {
        int calls = 0;
        void EnumShadow(uint16_t) override { ++calls; }
    } visitor;
    const uint32_t stamp = system->EnumerationStamp();
    const uint16_t leaf = static_cast<uint16_t>(Leaf(1, 1));
    system->VisitShadowsInLeaves(0, &leaf, &visitor);
    EXPECT_EQ(visitor.calls, 0);
    EXPECT_EQ(system->EnumerationStamp(), stamp);
    system->VisitShadowsInLeaves(1, &leaf, &visitor);
    EXPECT_EQ(visitor.calls, 1);
    EXPECT_EQ(system->EnumerationStamp(), stamp + 1);
}

}  // namespace
