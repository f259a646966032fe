// Render lists: what each visible leaf adds, the translucent render leaf,
// two-pass entries, the view's culling tests, detail props, the overflow of
// a group, group changes and the view models.
#include <gtest/gtest.h>

#include <cstring>

#include "lattice/convar.h"
#include "leaftestenv.h"
#include "render/detailobjectsystem.h"
#include "host/detaillumps.h"

using qmtest::LeafSystemTest;
using qmtest::TestRenderable;

namespace {

// Walks the linked list of registered console items and returns the first variable whose name
// matches exactly, case included. Commands share that list, so IsCommandKind is checked before the
// downcast; without it a command of the same name would be cast to ConVar. Returns null when
// nothing matches, so callers assert before using the pointer.
ConVar* FindConVar(const char* name) {
    for (ConCommandBase* base = ConCommandBase::ListHead(); base; base = base->GetNext())
        if (!base->IsCommandKind() && std::strcmp(base->NameText(), name) == 0)
            return static_cast<ConVar*>(base);
    return nullptr;
}

TEST(RenderListConVarsTest, RegisteredWithTheirDefaultsFlagsAndHelp) {
    struct Case {
        const char* name;
        const char* value;
        const char* help;
    } cases[] = {
        {"r_PortalTestEnts", "1", "Clip entities against portal frustums."},
        {"r_portalsopenall", "1", "Open all portals"},
        {"cl_drawleaf", "-1", ""},
    };
    // The default string is compared rather than the current value, so a test that changed a
    // variable earlier cannot disturb this one. A null help string counts as empty, and the flags
    // must equal 0x4000 exactly, so one extra flag fails as well.
    for (const Case& c : cases) {
        ConVar* var = FindConVar(c.name);
        // Asserted rather than expected, because the next lines dereference the pointer.
        ASSERT_NE(var, nullptr) << c.name;
        EXPECT_STREQ(var->GetDefault(), c.value);
        EXPECT_STREQ(var->HelpString() ? var->HelpString() : "", c.help);
        EXPECT_EQ(var->Flags(), 0x4000);
    }
}

TEST_F(LeafSystemTest, TwoPassEntriesDependOnTheBlend) {
    struct Case {
        uint8_t blend;
        int32_t translucent;
        int32_t opaque;
        // A two-pass renderable enters both lists, with twoPass set, only at full blend. At 200 a
        // single translucent entry remains and its flag is 0, since there is no opaque pass to
        // pair with. At 0 it enters neither list.
        uint16_t twoPass;
    } cases[] = {{255, 1, 1, 1}, {200, 1, 0, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        TestRenderable& r = Make(CellCentre(1, 1), 10.0f, twoPassStudio);
        r.SetTransparent(true);
        r.SetBlend(c.blend);
        system->RegisterRenderable(&r, RENDER_GROUP_TWOPASS);
        system->PreRender();
        // The empty leaf (0, 0) goes first, so the renderable's leaf has order 1 and a leafOrder
        // left at zero would be noticed.
        Build({Leaf(0, 0), Leaf(1, 1)});
        EXPECT_EQ(list->counts[RENDER_GROUP_TRANSLUCENT_ENTITY], c.translucent);
        EXPECT_EQ(list->counts[RENDER_GROUP_OPAQUE_ENTITY], c.opaque);
        for (RenderGroup_t group : {RENDER_GROUP_TRANSLUCENT_ENTITY, RENDER_GROUP_OPAQUE_ENTITY}) {
            for (const RenderListEntry& e : Group(group)) {
                EXPECT_EQ(e.renderable, &r);
                EXPECT_EQ(e.twoPass, c.twoPass);
                EXPECT_EQ(e.handle, r.Handle());
                EXPECT_EQ(e.leafOrder, 1);
            }
        }
        // Each case makes its own renderable in the same cell, so the old one has to go or the
        // next case would count both.
        system->UnregisterRenderable(r.Handle());
    }
}

TEST_F(LeafSystemTest, ATranslucentRenderableIsCollectedInItsFirstVisibleLeafOrItsLast) {
    // Filed in leaves A = (1, 1) and B = (2, 1); the view meets B first.
    TestRenderable& r = Make(Vector(200.0f, 150.0f, 50.0f), 20.0f, studio);
    // Its centre at x = 200 lies on the border between cells 1 and 2, while y = 150 is the middle
    // of row 1, so exactly two leaves hold it.
    r.SetTransparent(true);
    system->RegisterRenderable(&r, RENDER_GROUP_TRANSLUCENT_ENTITY);
    system->PreRender();
    const int32_t a = Leaf(1, 1), b = Leaf(2, 1);
    ASSERT_EQ(LeavesOf(r.Handle()), (std::set<int32_t>{a, b}));

    struct Case {
        bool sortInLast;
        int32_t renderLeaf;
        uint16_t leafOrder;
    } cases[] = {{false, b, 1}, {true, a, 2}};
    for (const Case& c : cases) {
        system->SetSortInLastLeaf(r.Handle(), c.sortInLast);
        // The same renderable serves both cases, so the counter is cleared to measure this build
        // alone.
        r.ClearBlendUpdates();
        Build({Leaf(7, 7), b, a, Leaf(6, 6)});
        EXPECT_EQ(system->Renderable(r.Handle()).renderLeaf, c.renderLeaf);
        const auto entries = Group(RENDER_GROUP_TRANSLUCENT_ENTITY);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].leafOrder, c.leafOrder);
        // The blend is refreshed once per build, however many leaves hold it.
        EXPECT_EQ(r.BlendUpdates(), 1);
    }
}

TEST_F(LeafSystemTest, OpaqueRenderablesInManyLeavesAreTestedOncePerBuild) {
    // The point (200, 200) is the corner shared by four cells, so the renderable is filed in all
    // of the leaves listed below.
    TestRenderable& r = Make(Vector(200.0f, 200.0f, 50.0f), 30.0f, studio);
    system->RegisterRenderable(&r, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    const std::vector<int32_t> leaves = {Leaf(1, 1), Leaf(2, 1), Leaf(1, 2), Leaf(2, 2)};
    Build(leaves);
    const auto entries = Group(RENDER_GROUP_OPAQUE_ENTITY);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].leafOrder, 0);
    // Counting blend reads shows that the three later leaves skip the renderable before evaluating
    // it, which the single entry alone would not prove.
    EXPECT_EQ(r.blendReads, 1);

    // At blend 0 nothing enters, and its other leaves do not try again.
    r.SetBlend(0);
    // Reads accumulate across builds, so the count restarts here. A rejected renderable must be
    // marked as handled just like an accepted one; otherwise each of the four leaves would read
    // the blend again and the count would be 4.
    r.blendReads = 0;
    Build(leaves);
    EXPECT_EQ(list->counts[RENDER_GROUP_OPAQUE_ENTITY], 0);
    EXPECT_EQ(r.blendReads, 1);

    // A new build (new stamp) finds it again.
    r.SetBlend(255);
    Build(leaves);
    EXPECT_EQ(list->counts[RENDER_GROUP_OPAQUE_ENTITY], 1);
}

TEST_F(LeafSystemTest, EntriesFollowTheLeafOrderThenNewestFiledFirst) {
    TestRenderable& older = Make(CellCentre(3, 3), 10.0f, studio);
    TestRenderable& newer = Make(CellCentre(3, 3), 10.0f, studio);
    TestRenderable& elsewhere = Make(CellCentre(4, 4), 10.0f, brush);
    system->RegisterRenderable(&older, RENDER_GROUP_OPAQUE_ENTITY);
    // Filing the older renderable before the newer one is even registered fixes the order in which
    // the two enter leaf (3, 3).
    system->PreRender();
    system->RegisterRenderable(&newer, RENDER_GROUP_OPAQUE_ENTITY);
    system->RegisterRenderable(&elsewhere, RENDER_GROUP_OPAQUE_BRUSH);
    system->PreRender();
    // Leaf order counts leaves of the view, not entries within a group: the brush in (4, 4) gets 0
    // and both studio models in (3, 3) get 1, although they are the first in their own group.
    Build({Leaf(4, 4), Leaf(3, 3)});
    const auto opaque = Group(RENDER_GROUP_OPAQUE_ENTITY);
    ASSERT_EQ(opaque.size(), 2u);
    EXPECT_EQ(opaque[0].renderable, &newer);
    EXPECT_EQ(opaque[1].renderable, &older);
    EXPECT_EQ(opaque[0].leafOrder, 1);
    const auto brushes = Group(RENDER_GROUP_OPAQUE_BRUSH);
    ASSERT_EQ(brushes.size(), 1u);
    EXPECT_EQ(brushes[0].leafOrder, 0);
    EXPECT_EQ(brushes[0].twoPass, 0);
}

TEST_F(LeafSystemTest, TheViewsFrustumAndOccludersCullAndOnlyStudioModelsAreOccluded) {
    TestRenderable& outside = Make(CellCentre(6, 1), 10.0f, studio);
    TestRenderable& hiddenStudio = Make(CellCentre(1, 1), 10.0f, studio);
    TestRenderable& hiddenBrush = Make(CellCentre(1, 1), 10.0f, brush);
    TestRenderable& open = Make(CellCentre(2, 1), 10.0f, studio);
    for (TestRenderable* r : {&outside, &hiddenStudio, &hiddenBrush, &open})
        system->RegisterRenderable(r, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    // The view box ends at x = 500, so the renderable in cell (6, 1) falls outside it. The
    // occluder covers cell (1, 1) completely and hides the studio model there, but the brush model
    // in the same place is still drawn.
    engine->leafWorld.SetViewBox(Vector(0.0f, 0.0f, 0.0f), Vector(500.0f, 800.0f, 100.0f));
    engine->leafWorld.AddOccluder(Vector(100.0f, 100.0f, 0.0f), Vector(200.0f, 200.0f, 100.0f));
    // Leaf (6, 1) is listed on purpose: the renderable in it must be rejected by its own bounds,
    // not because its leaf was absent.
    Build({Leaf(1, 1), Leaf(2, 1), Leaf(6, 1)});
    // A set is used because only membership matters here, not the order of the entries.
    std::set<IClientRenderable*> drawn;
    for (const RenderListEntry& e : Group(RENDER_GROUP_OPAQUE_ENTITY)) drawn.insert(e.renderable);
    EXPECT_EQ(drawn, (std::set<IClientRenderable*>{&hiddenBrush, &open}));
}

TEST_F(LeafSystemTest, TheAreaTestReplacesTheFrustumOnlyWhenPortalsAreTestedAndNotAllOpen) {
    ConVar* testEnts = FindConVar("r_PortalTestEnts");
    ConVar* openAll = FindConVar("r_portalsopenall");
    ASSERT_TRUE(testEnts && openAll);
    // West half (area 1) is seen through a portal that covers row 0 only.
    engine->leafWorld.SetAreaPortal(1, Vector(0.0f, 0.0f, 0.0f), Vector(400.0f, 100.0f, 100.0f));
    engine->leafWorld.SetViewBox(Vector(0.0f, 0.0f, 0.0f), Vector(800.0f, 800.0f, 100.0f));
    // At y = 350 it is inside the view box but beyond the portal box, which ends at y = 100. The
    // frustum test accepts it and the area test rejects it.
    TestRenderable& behindPortal = Make(CellCentre(1, 3), 10.0f, studio);              // area 1
    // Centred on x = 400, the edge of area 1, it touches two areas and so has no single area whose
    // portal could be tested.
    TestRenderable& acrossAreas = Make(Vector(400.0f, 350.0f, 50.0f), 10.0f, studio);  // area -1
    for (TestRenderable* r : {&behindPortal, &acrossAreas})
        system->RegisterRenderable(r, RENDER_GROUP_OPAQUE_ENTITY);
    system->PreRender();
    ASSERT_EQ(system->Renderable(acrossAreas.Handle()).area, -1);
    const std::vector<int32_t> leaves = {Leaf(1, 3), Leaf(3, 3), Leaf(4, 3)};

    struct Case {
        int testEnts;
        int openAll;
        int32_t expected;
    } cases[] = {{1, 1, 2}, {0, 0, 2}, {1, 0, 1}};
    for (const Case& c : cases) {
        testEnts->SetIntValue(c.testEnts);
        openAll->SetIntValue(c.openAll);
        Build(leaves);
        EXPECT_EQ(list->counts[RENDER_GROUP_OPAQUE_ENTITY], c.expected) << c.testEnts << " " << c.openAll;
    }
    // With the area test on, the one across two areas fell back to the frustum.
    EXPECT_EQ(Group(RENDER_GROUP_OPAQUE_ENTITY)[0].renderable, &acrossAreas);
    // Console variables outlive the fixture, so changed values would carry over into later tests.
    testEnts->ResetToDefault();
    openAll->ResetToDefault();
}

TEST_F(LeafSystemTest, StaticPropsSwitchedOffAreSkippedWhateverTheirGroup) {
    TestRenderable& opaqueProp = Make(CellCentre(2, 2), 10.0f, studio);
    TestRenderable& glassProp = Make(CellCentre(2, 2), 10.0f, studio);
    glassProp.SetTransparent(true);
    TestRenderable& entity = Make(CellCentre(2, 2), 10.0f, studio);
    const uint16_t leaf = static_cast<uint16_t>(Leaf(2, 2));
    // The second argument of RegisterEngineRenderable marks a static prop. These renderables are
    // filed by hand into a given leaf, which is why no PreRender call is needed before building.
    for (TestRenderable* prop : {&opaqueProp, &glassProp})
        system->FileInLeaves(system->RegisterEngineRenderable(prop, true), 1, &leaf);
    system->FileInLeaves(system->RegisterEngineRenderable(&entity, false), 1, &leaf);

    Build({Leaf(2, 2)});
    EXPECT_EQ(list->counts[RENDER_GROUP_OPAQUE_STATIC_PROP], 1);
    EXPECT_EQ(list->counts[RENDER_GROUP_TRANSLUCENT_ENTITY], 1);
    EXPECT_EQ(list->counts[RENDER_GROUP_OPAQUE_ENTITY], 1);

    system->SetStaticPropsDrawn(false);
    Build({Leaf(2, 2)});
    EXPECT_EQ(list->counts[RENDER_GROUP_OPAQUE_STATIC_PROP], 0);
    // The glass prop sits in the translucent group it shares with entities, so the switch must
    // look at the static prop mark and not at the group.
    EXPECT_EQ(list->counts[RENDER_GROUP_TRANSLUCENT_ENTITY], 0);
    EXPECT_EQ(list->counts[RENDER_GROUP_OPAQUE_ENTITY], 1);
}

TEST_F(LeafSystemTest, AFullGroupDropsFurtherEntriesWithAWarningWhileOtherGroupsGoOn) {
    const uint16_t leaf = static_cast<uint16_t>(Leaf(0, 0));
    // Two more than the group can hold, so exactly two entries are dropped.
    for (int32_t i = 0; i < CRenderList::kMaxGroupEntries + 2; ++i) {
        TestRenderable& r = Make(CellCentre(0, 0), 10.0f, nullptr);
        system->FileInLeaves(system->RegisterEngineRenderable(&r, false), 1, &leaf);
    }
    TestRenderable& glass = Make(CellCentre(0, 0), 10.0f, nullptr);
    glass.SetTransparent(true);
    system->FileInLeaves(system->RegisterEngineRenderable(&glass, false), 1, &leaf);
    // Discards earlier messages so that the lines counted below come from this build only.
    engine->engineClient.ClearNotifyLines();

    Build({Leaf(0, 0)});
    EXPECT_EQ(list->counts[RENDER_GROUP_OPAQUE_ENTITY], CRenderList::kMaxGroupEntries);
    EXPECT_EQ(list->counts[RENDER_GROUP_TRANSLUCENT_ENTITY], 1);
    const auto& lines = engine->engineClient.NotifyLines();
    // One warning appears per dropped entry, not one per build or per group.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_EQ(line.line, 10);
        EXPECT_EQ(line.text, "Warning: overflowed CRenderList group 0");
    }
}

TEST_F(LeafSystemTest, DetailPropsOfAMarkedLeafEnterWithTheDetailHandle) {
    // Object 0 lies in another leaf; leaf (1, 1) holds a model, a model faded
    // out, a sprite (no renderable) and a model half faded.
    host::DetailLumpWriter writer;
    writer.models = {"models/pebble.mdl"};
    writer.sprites.resize(1);
    // Kind 1 at index 3 is the sprite; the others are models.
    const uint8_t kinds[] = {0, 0, 0, 1, 0};
    for (int32_t i = 0; i < 5; ++i) {
        host::DetailObjectRecord o;
        o.origin = CellCentre(1, 1);
        o.leaf = static_cast<uint16_t>(i == 0 ? Leaf(0, 0) : Leaf(1, 1));
        o.kind = kinds[i];
        writer.objects.push_back(o);
    }
    // The lump has to be in place before the level init call, which creates the objects from it.
    engine->engineClient.SetGameLump(GAMELUMP_DETAIL_PROPS, 4, writer.PropsLump());
    CDetailObjectSystem* details = DetailObjectSystem();
    details->LevelInitBeforeEntities();
    ASSERT_EQ(details->ObjectCount(), 5);
    details->Object(2).SetAlpha(0);
    details->Object(4).SetAlpha(100);
    uint16_t first = 0, count = 0;
    // Stamps the leaf with frame 30 and returns its range of objects. Object 0 belongs to another
    // leaf, so the range starts at 1 and covers objects 1 to 4, including the sprite and the faded
    // model that never reach the lists.
    system->MarkLeafDetailFrame(Leaf(1, 1), 30, first, count);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(count, 4);

    struct Case {
        bool draw;
        int32_t frame;
        int32_t opaque;
        int32_t translucent;
    } cases[] = {{true, 30, 1, 1}, {false, 30, 0, 0}, {true, 31, 0, 0}};
    for (const Case& c : cases) {
        Build({Leaf(0, 0), Leaf(1, 1)}, c.draw, c.frame);
        EXPECT_EQ(list->counts[RENDER_GROUP_OPAQUE_ENTITY], c.opaque);
        EXPECT_EQ(list->counts[RENDER_GROUP_TRANSLUCENT_ENTITY], c.translucent);
    }
    // The last case left both groups empty, so the lists are rebuilt before their first entries
    // are indexed.
    Build({Leaf(0, 0), Leaf(1, 1)}, true, 30);
    const RenderListEntry glass = Group(RENDER_GROUP_TRANSLUCENT_ENTITY)[0];
    EXPECT_EQ(glass.renderable, details->GetDetailModel(4));
    // Detail props are not registered with the leaf system, so they carry this one shared handle
    // instead of a handle of their own.
    EXPECT_EQ(glass.handle, DETAIL_PROP_RENDER_HANDLE);
    EXPECT_EQ(glass.leafOrder, 1);
    EXPECT_EQ(glass.twoPass, 0);
    EXPECT_EQ(Group(RENDER_GROUP_OPAQUE_ENTITY)[0].renderable, details->GetDetailModel(1));
    details->LevelShutdownBeforeEntities();
}

TEST_F(LeafSystemTest, ChangeGroupKeepsTheViewModelListAndTheTwoPassFlag) {
    TestRenderable& r = Make(CellCentre(1, 1), 10.0f, studio);
    system->RegisterRenderable(&r, RENDER_GROUP_VIEW_MODEL_OPAQUE);
    const RenderHandle h = r.Handle();
    EXPECT_EQ(system->ViewModelCount(), 1);

    // Moving between the two view model groups keeps the existing listing: still one item, with
    // the same handle.
    system->ChangeGroup(h, RENDER_GROUP_VIEW_MODEL_TRANSLUCENT);
    EXPECT_EQ(system->ViewModelCount(), 1);
    EXPECT_EQ(system->ViewModelAt(0), h);
    system->ChangeGroup(h, RENDER_GROUP_OPAQUE_ENTITY);
    EXPECT_EQ(system->ViewModelCount(), 0);
    system->ChangeGroup(h, RENDER_GROUP_OPAQUE_ENTITY);
    EXPECT_EQ(system->ViewModelCount(), 0);

    // ChangeGroup never stores the two-pass group itself; it splits it into the translucent group
    // plus a flag. Changing to another group must clear that flag again, as checked below.
    system->ChangeGroup(h, RENDER_GROUP_TWOPASS);
    EXPECT_EQ(system->Renderable(h).group, RENDER_GROUP_TRANSLUCENT_ENTITY);
    EXPECT_TRUE(system->Renderable(h).flags & RENDER_FLAGS_TWOPASS);
    system->ChangeGroup(h, RENDER_GROUP_VIEW_MODEL_OPAQUE);
    EXPECT_FALSE(system->Renderable(h).flags & RENDER_FLAGS_TWOPASS);
    EXPECT_EQ(system->ViewModelCount(), 1);

    // Only the direct setter stores group 2 itself, and it leaves the list
    // alone.
    system->SetGroupDirect(h, RENDER_GROUP_TWOPASS);
    EXPECT_EQ(system->Renderable(h).group, RENDER_GROUP_TWOPASS);
    EXPECT_EQ(system->ViewModelCount(), 1);

    // A view model moved out behind the list's back and changed back in is
    // listed once, and leaves the list when it unregisters.
    system->SetGroupDirect(h, RENDER_GROUP_OPAQUE_ENTITY);
    // The stored group is now opaque, so this looks like a fresh entry into the view models
    // although the handle is still listed. Adding it without looking for it first would give a
    // count of 2.
    system->ChangeGroup(h, RENDER_GROUP_VIEW_MODEL_OPAQUE);
    EXPECT_EQ(system->ViewModelCount(), 1);
    system->SetGroupDirect(h, RENDER_GROUP_OPAQUE_ENTITY);
    // The handle is still listed while its group says opaque, so removal cannot depend on the
    // current group.
    system->UnregisterRenderable(h);
    EXPECT_EQ(system->ViewModelCount(), 0);
}

TEST_F(LeafSystemTest, ViewModelsAreCollectedNewestFirstByGroup) {
    TestRenderable& hands = Make(CellCentre(0, 0), 5.0f, studio);
    TestRenderable& screen = Make(CellCentre(0, 0), 5.0f, studio);
    TestRenderable& stale = Make(CellCentre(0, 0), 5.0f, studio);
    system->RegisterRenderable(&hands, RENDER_GROUP_VIEW_MODEL_OPAQUE);
    system->RegisterRenderable(&screen, RENDER_GROUP_VIEW_MODEL_TRANSLUCENT);
    system->RegisterRenderable(&stale, RENDER_GROUP_VIEW_MODEL_OPAQUE);
    // Changed behind the list's back: still listed, now in group 0.
    system->SetGroupDirect(stale.Handle(), RENDER_GROUP_OPAQUE_ENTITY);

    CUtlVector<IClientRenderable*> opaque, translucent;
    // Walks the view model list from its newest item, so stale, registered last, comes before
    // hands. Whatever is not in the translucent view model group lands in the opaque vector, which
    // is how stale gets there with group 0.
    system->CollectViewModels(opaque, translucent);
    ASSERT_EQ(opaque.Count(), 2);
    EXPECT_EQ(opaque[0], &stale);
    EXPECT_EQ(opaque[1], &hands);
    ASSERT_EQ(translucent.Count(), 1);
    EXPECT_EQ(translucent[0], &screen);
    // Collecting also refreshes each blend once; no list build takes part in this test.
    for (TestRenderable* r : {&hands, &screen, &stale}) EXPECT_EQ(r->BlendUpdates(), 1);
}

}  // namespace
