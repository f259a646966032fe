// Detail props: loading the map's lumps, the fade pass, the controller, the
// objects as renderables and their lighting, and the sprites drawn back to
// front in batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "../entities/enginebinding.h"
#include "animation/studio_packed.h"
#include "host/detaillumps.h"
#include "host/enginecvars.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "plinth/memalloc.h"
#include "render/c_envdetailcontroller.h"
#include "render/clientleafsystem.h"
#include "render/detailobjectsystem.h"
#include "render/viewdebug.h"
#include "render/viewvectors.h"
#include "support/testsupport.h"

namespace {

using host::DetailLightStyleRecord;
using host::DetailLumpWriter;
using host::DetailObjectRecord;

// 8 x 8 leaves of 400 units round the origin, one layer from z -200 to 200;
// the view stands at the origin.
constexpr int32_t kGrid = 8;
// The grid runs from -1600 to 1600 on x and y, so leaf borders fall on multiples of 400: x 100 to
// 160 share one leaf, 420 to 719 the next one out, and 800 to 1199 a third. Tests that pick an x
// by hand depend on this.
constexpr float kLeaf = 400.0f;

// Gives each test its own fake engine and a fresh grid, while the console variables, the global
// interface pointers and the detail system are reached through globals that outlive a test. SetUp
// must therefore point everything at the new engine and set known values, and TearDown must undo
// both. Tests fill a lump writer, hand it to Load, run the fade pass or a render call, then read
// the result back from the system or from the draws the fake mesh recorded.
class DetailProps : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<host::FakeEngine>();
        qmtest::BindEngineInterfaces(*engine);
        host::RegisterEngineCvars(engine->console);
        g_pCVar = &engine->console;
        materials = &engine->materialSystem;
        g_pMaterialSystem = &engine->materialSystem;
        g_pMaterialSystemHardwareConfig = &engine->hardwareConfig;
        engine->materialSystem.AddMaterial("detail/detailsprites");
        engine->materialSystem.AddMaterial("debug/debugspritewireframe");
        // The lowest corner is (-1600, -1600, -200) and each cell is 400 on a side, so the 64
        // leaves are numbered 0 to 63 and an object may stand up to z 200 without leaving its
        // leaf.
        engine->leafWorld.BuildGrid(Vector(-kGrid / 2 * kLeaf, -kGrid / 2 * kLeaf, -200.0f),
                                    Vector(kLeaf, kLeaf, kLeaf), kGrid, kGrid, 1);
        ClientLeafSystem()->LevelInitBeforeEntities();
        View_ResetRecords();
        View_SetupCurrentView(Vector(0.0f, 0.0f, 0.0f), QAngle(), 0);
        // With distance 1200 and fade 400 an object is opaque up to 800 units and gone at 1200.
        // The expected alphas below are worked out from these two values.
        cl_detaildist.SetFloatValue(1200.0f);
        cl_detailfade.SetFloatValue(400.0f);
        r_DrawDetailProps.SetIntValue(1);
        system->Init();
    }
    // The level is shut down while the engine and its interfaces are still bound. The globals are
    // cleared last because the engine member is destroyed only after TearDown returns, and they
    // would otherwise point into freed memory.
    void TearDown() override {
        system->LevelShutdownBeforeEntities();
        system->LevelShutdownAfterEntities();
        ClientLeafSystem()->LevelShutdownAfterEntities();
        // Tests change these three variables and leave them changed, so they are put back here.
        // Other variables, such as mat_fullbright and mat_wireframe, are not, and a test that sets
        // one has to reset it itself.
        r_DrawDetailProps.SetIntValue(1);
        cl_detaildist.SetFloatValue(1200.0f);
        cl_detailfade.SetFloatValue(400.0f);
        View_ResetRecords();
        g_pMaterialSystemHardwareConfig = nullptr;
        materials = nullptr;
        g_pMaterialSystem = nullptr;
        g_pCVar = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    int32_t LeafAt(const Vector& p) const { return engine->leafWorld.LeafAt(p); }
    // A sprite of sprite 0 at `x` units along +x, in the leaf it stands in.
    DetailObjectRecord SpriteAt(float x, uint8_t kind = DETAIL_PROP_TYPE_SPRITE) const {
        DetailObjectRecord o;
        o.origin = Vector(x, 0.0f, 0.0f);
        // The leaf follows from the origin at this moment. A test that moves the origin into
        // another leaf, or wants objects gathered in one leaf, must set the field again.
        o.leaf = static_cast<uint16_t>(LeafAt(o.origin));
        o.kind = kind;
        return o;
    }
    // Runs just the first half of a level start; the controller is applied by
    // LevelInitAfterEntities, which the test calls itself. Empty `lighting` writes no lighting
    // lump at all, which is not the same as a lump with zero entries. Tests that load more than
    // once shut the level down between loads.
    void Load(const DetailLumpWriter& writer, int32_t version = 4,
              const std::vector<DetailLightStyleRecord>& lighting = {}) {
        engine->engineClient.SetGameLump(GAMELUMP_DETAIL_PROPS, version, writer.PropsLump(version));
        if (!lighting.empty())
            engine->engineClient.SetGameLump(GAMELUMP_DETAIL_PROP_LIGHTING, 0,
                                             DetailLumpWriter::LightingLump(lighting));
        system->LevelInitBeforeEntities();
    }
    // One sprite dictionary entry and the given objects.
    static DetailLumpWriter Sprites(const std::vector<DetailObjectRecord>& objects) {
        DetailLumpWriter writer;
        writer.sprites.resize(1);
        writer.objects = objects;
        return writer;
    }
    host::FakeMesh& Mesh() { return engine->materialSystem.Mesh(); }
    // Quads of each draw since the last clear.
    std::vector<int32_t> BatchQuads() {
        // A quad is two triangles, thus six indexes. A draw that reserved room but emitted nothing
        // counts as 0 and still takes a place in the result, which the shape case of the batch
        // test relies on.
        std::vector<int32_t> quads;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            quads.push_back(static_cast<int32_t>(Mesh().DrawAt(i).indexes.size() / 6));
        return quads;
    }
    // The x of each quad's first corner, in draw order: the sprites stand on
    // the x axis, so this tells them apart.
    std::vector<float> DrawnSpriteXs() {
        std::vector<float> xs;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i) {
            const host::FakeMeshDraw& draw = Mesh().DrawAt(i);
            // Steps over whole quads of four vertices from the draw's own first vertex; a
            // remainder of fewer than four is left out. The corner's x equals the sprite's origin
            // x because an unturned sprite spreads along y and z only.
            for (size_t v = draw.firstVertex; v + 3 < draw.vertices.size(); v += 4)
                xs.push_back(draw.vertices[v].position[0]);
        }
        return xs;
    }
    void RenderLeaves(const std::vector<uint16_t>& leaves) {
        // The view stands at the origin and looks along +x, so the distance of a sprite on the
        // axis is simply its x. An empty list passes a count of 0, and the pointer is then not to
        // be read.
        system->RenderTranslucentDetailObjects(Vector(), Vector(1.0f, 0.0f, 0.0f),
                                               static_cast<int32_t>(leaves.size()), leaves.data());
    }

    std::unique_ptr<host::FakeEngine> engine;
    // A borrowed pointer: the fixture never deletes the system, it only starts it in SetUp and
    // shuts its level down in TearDown.
    CDetailObjectSystem* system = DetailObjectSystem();
};

// ---- Fading and the controller ------------------------------------------------

TEST_F(DetailProps, FadePassSetsAlphaByDistanceAndFadeWidth) {
    Load(Sprites(
        {SpriteAt(700.0f), SpriteAt(1000.0f), SpriteAt(1199.0f), SpriteAt(1200.0f), SpriteAt(1300.0f)}));
    ASSERT_EQ(system->ObjectCount(), 5);
    // Alpha falls with the squared distance, from 800 squared = 640000 to 1200 squared = 1440000.
    // A fade as wide as the distance or wider does not fade at all: the objects stay at 255 right
    // up to 1199 and drop to 0 at 1200.
    struct Case {
        float fade;
        uint8_t alpha[5];
    } cases[] = {
        // 1000 units: trunc((1440000 - 1000000) x 255 / (1440000 - 640000)) = 140.
        {400.0f, {255, 140, 0, 0, 0}},
        {1200.0f, {255, 255, 255, 0, 0}},
        {5000.0f, {255, 255, 255, 0, 0}},
    };
    for (const Case& c : cases) {
        cl_detailfade.SetFloatValue(c.fade);
        system->BuildDetailObjectRenderLists();
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(system->Object(i).Alpha(), c.alpha[i]) << "fade " << c.fade << " object " << i;
    }
    // 1199 units with fade 400: (1440000 - 1437601) x 255 / 800000 truncates to 0.
    EXPECT_EQ(engine->leafWorld.SphereQueries(), 3);
}

TEST_F(DetailProps, FadePassTurnsObjectsToTheViewByOrientation) {
    DetailObjectRecord fixed = SpriteAt(500.0f);
    fixed.angles = QAngle(10.0f, 20.0f, 30.0f);
    DetailObjectRecord facing = fixed;
    facing.orientation = DETAIL_PROP_ORIENT_SCREEN_ALIGNED;
    DetailObjectRecord upright = fixed;
    upright.orientation = DETAIL_PROP_ORIENT_Z_AXIS;
    // The height makes the pitch towards the view differ from 0, without which the screen-aligned
    // and the upright case would give the same angles. At z 100 the objects are still in the
    // single layer, so the leaf set by SpriteAt stays right.
    for (DetailObjectRecord* o : {&fixed, &facing, &upright}) o->origin.z = 100.0f;
    Load(Sprites({fixed, facing, upright}));
    system->BuildDetailObjectRenderLists();
    QAngle toView, flatToView;
    // The direction runs from the object at (500, 0, 100) to the view at the origin. The upright
    // object uses the same direction with z dropped, so it turns round the vertical axis and keeps
    // a pitch of 0.
    Vector_ToAngles(Vector(-500.0f, 0.0f, -100.0f), toView);
    Vector_ToAngles(Vector(-500.0f, 0.0f, 0.0f), flatToView);
    EXPECT_EQ(system->Object(0).Angles(), QAngle(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(system->Object(1).Angles(), toView);
    EXPECT_EQ(system->Object(2).Angles(), flatToView);
    // Guards the test itself: were this pitch 0, the two turned objects could not be told apart.
    EXPECT_NE(toView.x, 0.0f);
}

TEST_F(DetailProps, FadePassWaitsForPermissionAndObjects) {
    Load(Sprites({SpriteAt(1300.0f)}));
    r_DrawDetailProps.SetIntValue(0);
    system->BuildDetailObjectRenderLists();
    // At 1300 units a pass would have set alpha to 0, so the 255 from loading shows that none ran.
    // The missing sphere query shows that the pass stopped before it asked the leaf world
    // anything.
    EXPECT_EQ(system->Object(0).Alpha(), 255);
    EXPECT_EQ(engine->leafWorld.SphereQueries(), 0);
}

TEST_F(DetailProps, ControllerLimitsTheDistancesAndItsAbsenceRestoresThem) {
    // The smaller of the controller's value and the default wins: 300 against 400 gives 300, while
    // 2000 against 400 gives 400. The second case also shows that the defaults are the base each
    // time, since comparing with the 300 and 900 left by the first would have kept those.
    struct Case {
        bool controller;
        float start, end;
        float fade, dist;
    } cases[] = {
        {true, 300.0f, 900.0f, 300.0f, 900.0f},
        {true, 2000.0f, 3000.0f, 400.0f, 1200.0f},
        {false, 0.0f, 0.0f, 400.0f, 1200.0f},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that the controller is gone before the next case starts; the
        // last case depends on finding none. It has to exist before LevelInitAfterEntities, where
        // the limits are applied.
        std::unique_ptr<C_EnvDetailController> controller;
        if (c.controller) {
            controller.reset(new C_EnvDetailController);
            controller->m_flFadeStartDist = c.start;
            controller->m_flFadeEndDist = c.end;
        }
        system->LevelInitAfterEntities();
        EXPECT_FLOAT_EQ(cl_detailfade.GetFloat(), c.fade);
        EXPECT_FLOAT_EQ(cl_detaildist.GetFloat(), c.dist);
    }
}

// ---- Loading --------------------------------------------------------------------

TEST_F(DetailProps, OldFormatIsIgnoredWithItsWarningAndNoLighting) {
    DetailLumpWriter writer = Sprites({SpriteAt(100.0f)});
    writer.models = {"models/grass.mdl"};
    qmtest::SpewCapture spew;
    // The lighting lump is well formed here, so a style count of 0 shows that an old props lump
    // stops the lighting from being read too.
    Load(writer, 3, {DetailLightStyleRecord{1, 2, 3, 0, 1}});
    EXPECT_EQ(spew.Text(SpewType::Warning), "Map uses old detail prop file format.. ignoring detail props\n");
    EXPECT_EQ(system->ObjectCount(), 0);
    EXPECT_EQ(system->ModelCount(), 0);
    EXPECT_EQ(system->LightStyleCount(), 0);
}

TEST_F(DetailProps, NewerFormatLoadsTheModelDictionaryOnly) {
    DetailLumpWriter writer = Sprites({SpriteAt(100.0f)});
    writer.models = {"models/grass.mdl"};
    // Version 5 still yields the model dictionary and the lighting entry, but the object that is
    // in the lump does not come through.
    Load(writer, 5, {DetailLightStyleRecord{1, 2, 3, 0, 1}});
    EXPECT_EQ(system->ModelCount(), 1);
    EXPECT_EQ(system->ObjectCount(), 0);
    EXPECT_EQ(system->LightStyleCount(), 1);
}

TEST_F(DetailProps, VertexLitModelWarnsAndLoadsTheErrorModel) {
    // The model is registered and flagged before Load, because the check for vertex-lit materials
    // happens while the dictionary is read.
    const int32_t index = engine->modelInfo.AddStudio("models/shrub.mdl", Vector(), Vector());
    engine->modelInfo.Edit(index)->vertexLit = true;
    DetailLumpWriter writer;
    writer.models = {"models/shrub.mdl", "models/grass.mdl"};
    qmtest::SpewCapture spew;
    Load(writer);
    EXPECT_EQ(
        spew.Text(SpewType::Warning),
        "Detail prop model models/shrub.mdl is using vertex-lit materials!\nIt must use unlit materials!\n");
    // The refused model keeps its place in the dictionary and the error model stands in for it.
    // Dropping the entry would shift grass to 0 and break the dictionary index of every object
    // after it.
    ASSERT_EQ(system->ModelCount(), 2);
    EXPECT_STREQ(engine->modelInfo.GetModelName(system->ModelAt(0)), "models/error.mdl");
    EXPECT_STREQ(engine->modelInfo.GetModelName(system->ModelAt(1)), "models/grass.mdl");
}

TEST_F(DetailProps, ModelNamesThatAreNoGamePathsLoadTheErrorModel) {
    DetailLumpWriter writer;
    // In turn: an absolute path, a drive letter, a path that climbs out with two dots, and 128
    // characters, which fill the 128-byte name field and leave no room for its terminator. Each
    // keeps its slot, so the valid name is still found at 4.
    writer.models = {"/etc/passwd", "c:/models/x.mdl", "models/../../cfg.mdl", std::string(128, 'a'),
                     "models/ok.mdl"};
    Load(writer);
    ASSERT_EQ(system->ModelCount(), 5);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(engine->modelInfo.GetModelName(system->ModelAt(i)), "models/error.mdl") << i;
    EXPECT_STREQ(engine->modelInfo.GetModelName(system->ModelAt(4)), "models/ok.mdl");
}

TEST_F(DetailProps, CountsBeyondTheLumpLoadNothing) {
    struct Case {
        // The lump really holds one model, one sprite and one object. The large counts also test
        // the arithmetic: 100000000 sprites of 32 bytes are 3200000000, beyond a signed 32-bit
        // value, and 0x7FFFFFFF objects of 52 bytes are far beyond 32 bits, so a narrow product
        // could wrap round and seem to fit.
        const char* what;
        int32_t models, sprites, objects;
    } cases[] = {
        {"negative model count", -1, 1, 1},  {"models past the end", 1000, 1, 1},
        {"negative sprite count", 1, -5, 1}, {"sprites past the end", 1, 100000000, 1},
        {"objects past the end", 1, 1, 2},   {"huge object count", 1, 1, 0x7FFFFFFF},
        {"negative object count", 1, 1, -2},
    };
    for (const Case& c : cases) {
        DetailLumpWriter writer = Sprites({SpriteAt(100.0f)});
        writer.models = {"models/grass.mdl"};
        // Makes the writer store the counts given here in place of the real ones, while the
        // records themselves stay as they are.
        writer.overrideCounts = true;
        writer.modelCount = c.models;
        writer.spriteCount = c.sprites;
        writer.objectCount = c.objects;
        qmtest::SpewCapture spew;
        Load(writer);
        EXPECT_EQ(system->ObjectCount(), 0) << c.what;
        EXPECT_NE(spew.Text(SpewType::Warning).find("fit the lump"), std::string::npos) << c.what;
        system->LevelShutdownBeforeEntities();
    }
}

TEST_F(DetailProps, RecordsWithAnIndexOutsideTheirTablesAreRefused) {
    DetailObjectRecord badSprite = SpriteAt(100.0f);
    badSprite.dictIndex = 1;  // one sprite in the dictionary
    DetailObjectRecord badModel = SpriteAt(100.0f, DETAIL_PROP_TYPE_MODEL);
    badModel.dictIndex = 1;  // one model
    DetailObjectRecord badLeaf = SpriteAt(100.0f);
    // 64 leaves are numbered 0 to 63, so this is the first index outside the table.
    badLeaf.leaf = kGrid * kGrid;
    DetailLumpWriter writer = Sprites({badSprite, SpriteAt(200.0f), badModel, badLeaf, SpriteAt(300.0f)});
    writer.models = {"models/grass.mdl"};
    qmtest::SpewCapture spew;
    Load(writer);
    ASSERT_EQ(system->ObjectCount(), 2);
    // The kept objects close up: records 1 and 4 of the lump become objects 0 and 1. An object's
    // index is therefore not its record number once something has been refused.
    EXPECT_FLOAT_EQ(system->Object(0).Origin().x, 200.0f);
    EXPECT_FLOAT_EQ(system->Object(1).Origin().x, 300.0f);
    EXPECT_NE(spew.Text(SpewType::Warning).find("3 objects refused"), std::string::npos);
}

// Only kinds 0 to 3 exist. Read as its two low bits, kind 4 would come back
// a model and hand the sprite's index and scale to the engine as a model.
TEST_F(DetailProps, RecordsOfAnUnknownKindAreSkippedWithOneWarningPerLevel) {
    // The low two bits of 4, 8 and 12 are 0 and those of 255 are 3, so masking would turn each of
    // them into a kind that exists. The kept records stand between them, at 110, 130 and 160.
    std::vector<DetailObjectRecord> objects = {SpriteAt(100.0f, 4),
                                               SpriteAt(110.0f),
                                               SpriteAt(120.0f, 8),
                                               SpriteAt(130.0f, DETAIL_PROP_TYPE_MODEL),
                                               SpriteAt(140.0f, 12),
                                               SpriteAt(150.0f, 255),
                                               SpriteAt(160.0f, DETAIL_PROP_TYPE_SHAPE_TRI)};
    for (DetailObjectRecord& o : objects) o.scale = 3.0f;  // bits no model pointer may be made of
    DetailLumpWriter writer = Sprites(objects);
    writer.models = {"models/pebble.mdl"};
    // The second round loads the same lump again and must give the same single line with a count
    // of 4, so the count starts anew with each level and does not add up to 8.
    for (int32_t level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        qmtest::SpewCapture spew;
        Load(writer);
        ASSERT_EQ(system->ObjectCount(), 3);
        EXPECT_FLOAT_EQ(system->Object(0).Origin().x, 110.0f);
        EXPECT_FLOAT_EQ(system->Object(1).Origin().x, 130.0f);
        EXPECT_FLOAT_EQ(system->Object(2).Origin().x, 160.0f);
        EXPECT_EQ(system->Object(2).Kind(), DETAIL_PROP_TYPE_SHAPE_TRI);
        // Only the model at 130 answers as a renderable; the sprite and the triangle shape give
        // null although they were loaded.
        EXPECT_EQ(system->GetDetailModel(0), nullptr);
        EXPECT_EQ(system->GetDetailModel(1), static_cast<IClientRenderable*>(&system->Object(1)));
        EXPECT_EQ(system->GetDetailModel(2), nullptr);
        EXPECT_EQ(spew.Text(SpewType::Warning), "Detail prop lump: 4 objects of an unknown kind skipped\n");
        // The run of the one leaf holds the three kept objects.
        uint16_t first = 0, count = 0;
        ClientLeafSystem()->GetLeafDetailRange(LeafAt(Vector(100.0f, 0.0f, 0.0f)), first, count);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(count, 3);
        system->LevelShutdownBeforeEntities();
    }
}

TEST_F(DetailProps, LightStyleOverflowIsFatal) {
    struct Case {
        uint32_t first;
        uint8_t count;
    } cases[] = {{1u << 24, 1}, {0, 100}};
    for (const Case& c : cases) {
        DetailObjectRecord o = SpriteAt(100.0f);
        o.firstLightStyle = c.first;
        o.lightStyleCount = c.count;
        EXPECT_FATAL_ERROR(Load(Sprites({o})), "Light style overflow\n");
        // Clears what the interrupted load left, so that the next case, and the link count after
        // the loop, start from nothing.
        system->LevelShutdownBeforeEntities();
    }
    EXPECT_EQ(system->LightStyleLinkCount(), 0);
}

TEST_F(DetailProps, SpritesAlternateMirroringAndKeepTheirSettings) {
    std::vector<DetailObjectRecord> objects;
    for (int32_t i = 0; i < 6; ++i) objects.push_back(SpriteAt(100.0f + 10.0f * static_cast<float>(i)));
    // The shape sits among the sprites to show that mirroring goes by position and not by kind:
    // object 3 is not mirrored, and object 4 after it is.
    objects[3].kind = DETAIL_PROP_TYPE_SHAPE_CROSS;
    objects[4].scale = 1.0e6f;
    Load(Sprites(objects));
    ASSERT_EQ(system->ObjectCount(), 6);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(system->Object(i).IsMirrored(), i % 2 == 0) << i;
    EXPECT_EQ(system->Object(3).Kind(), DETAIL_PROP_TYPE_SHAPE_CROSS);
    // 0x7BFF is 65504, the largest finite half float; the scale of a million is clamped to it
    // instead of becoming infinity.
    EXPECT_EQ(system->Object(4).SpriteScaleHalf(), 0x7BFF);
    EXPECT_EQ(system->Object(0).Alpha(), 255);
}

TEST_F(DetailProps, EachLeafRunReachesTheLeafSystem) {
    const int32_t a = LeafAt(Vector(100.0f, 0.0f, 0.0f));
    const int32_t b = LeafAt(Vector(500.0f, 0.0f, 0.0f));
    std::vector<DetailObjectRecord> objects = {SpriteAt(100.0f), SpriteAt(110.0f), SpriteAt(500.0f),
                                               SpriteAt(510.0f), SpriteAt(520.0f), SpriteAt(500.0f)};
    objects[5].leaf = static_cast<uint16_t>(a);  // a leaf met again opens a new run
    Load(Sprites(objects));
    uint16_t first = 0, count = 0;
    ClientLeafSystem()->GetLeafDetailRange(b, first, count);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(count, 3);
    // The leaf's first run was objects 0 and 1. The later run replaces it, so the range is now
    // object 5 alone: the leaf system holds one range per leaf, and only objects that follow each
    // other in the lump share it.
    ClientLeafSystem()->GetLeafDetailRange(a, first, count);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(count, 1);
}

TEST_F(DetailProps, HdrLightingReadsItsOwnLump) {
    // Set once, with two entries against one in the ordinary lump, so the count tells which was
    // read. In the second case both lumps are present and only the hardware setting decides.
    engine->engineClient.SetGameLump(GAMELUMP_DETAIL_PROP_LIGHTING_HDR, 0,
                                     DetailLumpWriter::LightingLump({{1, 2, 3, 0, 4}, {5, 6, 7, 0, 8}}));
    struct Case {
        bool hdr;
        int32_t entries;
    } cases[] = {{true, 2}, {false, 1}};
    for (const Case& c : cases) {
        engine->hardwareConfig.hdrEnabled = c.hdr;
        Load(Sprites({SpriteAt(100.0f)}), 4, {DetailLightStyleRecord{9, 9, 9, 0, 1}});
        EXPECT_EQ(system->LightStyleCount(), c.entries);
        system->LevelShutdownBeforeEntities();
    }
}

// ---- Objects as renderables ---------------------------------------------------

TEST_F(DetailProps, ModelObjectsAnswerAsRenderablesAndSpritesNever) {
    DetailObjectRecord model = SpriteAt(100.0f, DETAIL_PROP_TYPE_MODEL);
    model.angles = QAngle(0.0f, 90.0f, 0.0f);
    DetailLumpWriter writer = Sprites({model, SpriteAt(120.0f), SpriteAt(1300.0f, DETAIL_PROP_TYPE_MODEL)});
    writer.models = {"models/pebble.mdl"};
    Load(writer);
    ASSERT_EQ(system->ObjectCount(), 3);
    EXPECT_EQ(system->GetDetailModel(0), static_cast<IClientRenderable*>(&system->Object(0)));
    EXPECT_EQ(system->GetDetailModel(1), nullptr);
    // One past the last object and one below the first give null, like a sprite does, so a caller
    // needs no range check of its own.
    EXPECT_EQ(system->GetDetailModel(3), nullptr);
    EXPECT_EQ(system->GetDetailModel(-1), nullptr);

    system->BuildDetailObjectRenderLists();  // the far model fades to 0
    // An object faded to alpha 0 returns 0 and never reaches the model renderer, which the empty
    // draw list confirms.
    EXPECT_EQ(system->GetDetailModel(2)->DrawModel(0), 0);
    EXPECT_TRUE(engine->modelRender.Draws().empty());
    IClientRenderable* near = system->GetDetailModel(0);
    near->DrawModel(1);
    ASSERT_EQ(engine->modelRender.Draws().size(), 1u);
    const ModelRenderRecord& drawn = engine->modelRender.Draws()[0].record;
    // The flags arrive just as DrawModel was given them, and the record names the object itself as
    // its renderable.
    EXPECT_EQ(drawn.flags, 1);
    EXPECT_EQ(drawn.entityIndex, -1);
    EXPECT_EQ(drawn.instance, 0xFFFF);
    EXPECT_EQ(drawn.renderable, near);
    EXPECT_EQ(drawn.angles, QAngle(0.0f, 90.0f, 0.0f));
    EXPECT_FALSE(near->IsSeeThrough());
    EXPECT_TRUE(system->GetDetailModel(2)->IsSeeThrough());
    // The way through the object's owner interface leads back to the same renderable, so code
    // holding either one ends at the same object.
    EXPECT_EQ(near->GetOwnerUnknown()->GetRenderPart(), near);
}

TEST_F(DetailProps, LightingAddsStaticLightAndStylesThenConverts) {
    DetailObjectRecord o = SpriteAt(100.0f);
    o.lighting[0] = 255;  // red 1.0 at exponent 0
    o.lighting[1] = 0;
    o.lighting[2] = 0;
    o.lighting[3] = 0;
    o.firstLightStyle = 1;
    o.lightStyleCount = 3;  // entries 1, 2 and 3: the third is past the table
    // Entry 0 lies before the object's first style and must not count. Entry 1 has exponent 1, so
    // its green of 255 becomes 2.0; entry 2 belongs to style 3, whose value is 0.
    Load(Sprites({o}), 4,
         {DetailLightStyleRecord{9, 9, 9, 0, 7}, DetailLightStyleRecord{0, 255, 0, 1, 2},
          DetailLightStyleRecord{0, 0, 255, -1, 3}});
    host::FakeEngineClient& client = engine->engineClient;
    client.pointLight = Vector(0.1f, 0.2f, 0.3f);
    // Style 0 scales the object's own lighting: 0.5 x red 1.0 gives 0.5. For red that makes (0.1 +
    // 0.5) x 2 = 1.2.
    client.lightStyles[0] = 0.5f;
    client.lightStyles[2] = 0.25f;  // style 3 stays 0 and adds nothing
    client.renderColorScale = 2.0f;

    Vector colour;
    system->Object(0).GetColorModulation(colour);
    // ((0.1, 0.2, 0.3) + 0.5 x (1, 0, 0) + 0.25 x (0, 2, 0)) x 2
    EXPECT_FLOAT_EQ(colour.x, 1.2f);
    EXPECT_FLOAT_EQ(colour.y, 1.4f);
    EXPECT_FLOAT_EQ(colour.z, 0.6f);

    mat_fullbright.SetIntValue(1);
    system->Object(0).GetColorModulation(colour);
    // Full brightness gives plain white; the colour scale of 2 is not applied to it.
    EXPECT_EQ(colour, Vector(1.0f, 1.0f, 1.0f));
    mat_fullbright.SetIntValue(0);
}

TEST_F(DetailProps, LevelEndDropsObjectsAndTheirLightStyleLinks) {
    DetailObjectRecord o = SpriteAt(100.0f);
    o.lightStyleCount = 2;
    Load(Sprites({o, o, SpriteAt(100.0f)}));
    // One link for each object that has styles, not one per style: two objects with two styles
    // each make 2, and the third object has none.
    EXPECT_EQ(system->LightStyleLinkCount(), 2);
    system->LevelShutdownBeforeEntities();
    EXPECT_EQ(system->ObjectCount(), 0);
    EXPECT_EQ(system->LightStyleLinkCount(), 0);
}

// ---- Half floats ---------------------------------------------------------------

TEST(DetailPropHalf, ConversionIsBitExactAndDecodes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Values out of range clamp to the largest half with their sign, those below the smallest
    // normal half become a signed zero, and NaN becomes plain zero. For the cut bits: 1 + 3/2048
    // is one and a half steps above 1, which rounding to nearest would take to 0x3C02, while
    // cutting gives 0x3C01.
    struct Case {
        float in;
        uint16_t half;
        float decoded;
    } cases[] = {
        {1.0f, 0x3C00, 1.0f},
        {-2.0f, 0xC000, -2.0f},
        {0.5f, 0x3800, 0.5f},
        {65504.0f, 0x7BFF, 65504.0f},
        {1.0e6f, 0x7BFF, 65504.0f},
        {-1.0e6f, 0xFBFF, -65504.0f},
        {inf, 0x7BFF, 65504.0f},
        {1.0f + 3.0f / 2048.0f, 0x3C01, 1.0f + 1.0f / 1024.0f},  // extra bits cut, not rounded
        {65519.0f, 0x7BFF, 65504.0f},
        {6.103515625e-05f, 0x0400, 6.103515625e-05f},  // smallest normal half
        {6.0e-05f, 0x0000, 0.0f},
        {-1.0e-6f, 0x8000, -0.0f},
        {nan, 0x0000, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetailProp_FloatToHalf(c.in), c.half) << c.in;
        EXPECT_EQ(Studio_DecodePackedFloat16(c.half), c.decoded) << c.in;
    }
    // The comparison in the loop takes -0 and 0 as equal, so the sign of the zero needs a check of
    // its own.
    EXPECT_TRUE(std::signbit(Studio_DecodePackedFloat16(DetailProp_FloatToHalf(-1.0e-6f))));
}

// ---- Sprites -------------------------------------------------------------------

TEST(DetailSpriteSort, OrdersFarthestFirstLikeAFullSort) {
    // Sizes round the insertion-sort cut-over and well past it; many equal
    // distances, and runs already in order or reversed.
    uint32_t seed = 7;
    for (int32_t count : {0, 1, 2, 12, 13, 100, 4096}) {
        for (int32_t pattern = 0; pattern < 4; ++pattern) {
            std::vector<DetailSortEntry> entries;
            for (int32_t i = 0; i < count; ++i) {
                // Unsigned arithmetic wraps by definition, and the seed is fixed, so each run
                // sorts the same numbers.
                seed = seed * 1664525u + 1013904223u;
                // The shift leaves 24 bits, which a float holds exactly, so the distances can be
                // compared for equality below.
                float d = static_cast<float>(seed >> 8);
                // Pattern 1 has just five different distances, pattern 2 climbs and so is the
                // reverse of the wanted order, and pattern 3 is already in it.
                if (pattern == 1) d = static_cast<float>((seed >> 8) % 5);
                if (pattern == 2) d = static_cast<float>(i);
                if (pattern == 3) d = static_cast<float>(count - i);
                entries.push_back(DetailSortEntry{i, d});
            }
            std::vector<DetailSortEntry> sorted = entries;
            DetailSprites_Sort(sorted.data(), count);
            // Only the distances are compared with the full sort, because entries at the same
            // distance may come out in either order.
            std::vector<float> expected;
            for (const DetailSortEntry& e : entries) expected.push_back(e.distanceSqr);
            std::sort(expected.begin(), expected.end(), [](float a, float b) { return a > b; });
            // Counts how often each index comes out. An entry lost while another of the same
            // distance was doubled would pass the comparison of distances, but not this one.
            std::vector<int32_t> seen(static_cast<size_t>(count), 0);
            for (int32_t i = 0; i < count; ++i) {
                ASSERT_EQ(sorted[static_cast<size_t>(i)].distanceSqr, expected[static_cast<size_t>(i)])
                    << count << " entries, pattern " << pattern << ", place " << i;
                ++seen[static_cast<size_t>(sorted[static_cast<size_t>(i)].index)];
            }
            for (int32_t n : seen) EXPECT_EQ(n, 1);
        }
    }
}

TEST_F(DetailProps, LeafSpritesDrawFarthestFirst) {
    const float xs[] = {250.0f, 900.0f, 50.0f};
    std::vector<DetailObjectRecord> objects;
    for (float x : xs) {
        DetailObjectRecord o = SpriteAt(x);
        // All three are listed in the origin's leaf, although x 900 stands in another. The leaf
        // only decides which objects are drawn together; their order comes from their own
        // distances.
        o.leaf = static_cast<uint16_t>(LeafAt(Vector()));
        objects.push_back(o);
    }
    Load(Sprites(objects));
    RenderLeaves({static_cast<uint16_t>(LeafAt(Vector()))});
    EXPECT_EQ(DrawnSpriteXs(), (std::vector<float>{900.0f, 250.0f, 50.0f}));
    EXPECT_EQ(BatchQuads(), (std::vector<int32_t>{3}));
    EXPECT_EQ(Mesh().DrawAt(0).kind, MATERIAL_TRIANGLES);
}

TEST_F(DetailProps, LeafPiecesDrawWhatLiesBeyondEachPointOnce) {
    const uint16_t leaf = static_cast<uint16_t>(LeafAt(Vector()));
    std::vector<DetailObjectRecord> objects;
    for (float x : {300.0f, 800.0f, 100.0f}) {
        DetailObjectRecord o = SpriteAt(x);
        o.leaf = leaf;
        objects.push_back(o);
    }
    Load(Sprites(objects));
    // How far a leaf has been drawn is remembered between calls until this reset. That is why the
    // second step below gives only 300 and 100, and the third nothing.
    system->ResetTranslucentLeafState();
    const Vector p(500.0f, 0.0f, 0.0f);
    struct Step {
        const Vector* closest;
        std::vector<float> drawn;
    } steps[] = {{&p, {800.0f}}, {nullptr, {300.0f, 100.0f}}, {nullptr, {}}};
    // The point at 500 splits the leaf: just the sprite at 800 lies beyond it. A null point means
    // draw all that is left.
    for (const Step& s : steps) {
        Mesh().ClearDraws();
        system->RenderTranslucentDetailObjectsInLeaf(Vector(), Vector(1.0f, 0.0f, 0.0f), leaf, s.closest);
        EXPECT_EQ(DrawnSpriteXs(), s.drawn);
    }
    // A reset starts the leaf afresh.
    system->ResetTranslucentLeafState();
    Mesh().ClearDraws();
    system->RenderTranslucentDetailObjectsInLeaf(Vector(), Vector(1.0f, 0.0f, 0.0f), leaf, nullptr);
    EXPECT_EQ(DrawnSpriteXs(), (std::vector<float>{800.0f, 300.0f, 100.0f}));
}

TEST_F(DetailProps, BatchesRespectTheMeshLimitAndShapesTakeRoom) {
    const uint16_t leaf = static_cast<uint16_t>(LeafAt(Vector()));
    // Puts objects of the wanted kind in one leaf so that a single render call sees them all; kind
    // 0 is a model and kind 1 a sprite.
    auto inLeaf = [&](float x, uint8_t kind) {
        DetailObjectRecord o = SpriteAt(x, kind);
        o.leaf = leaf;
        return o;
    };
    struct Case {
        const char* what;
        int32_t limitQuads;
        std::vector<DetailObjectRecord> objects;
        std::vector<int32_t> batches;
    } cases[] = {
        {"five sprites, two a batch",
         2,
         {inLeaf(10, 1), inLeaf(20, 1), inLeaf(30, 1), inLeaf(40, 1), inLeaf(50, 1)},
         {2, 2, 1}},
        // Farthest first: 90 (sprite), 80 (shape of 4 quads: ends the first
        // batch after one quad and fills the second), 70, 60 (sprites).
        {"a shape ends a batch early",
         4,
         {inLeaf(60, 1), inLeaf(70, 1), inLeaf(80, 2), inLeaf(90, 1)},
         {1, 0, 1, 1}},
        {"models take no room", 2, {inLeaf(10, 0), inLeaf(20, 1), inLeaf(30, 0), inLeaf(40, 1)}, {2}},
    };
    for (const Case& c : cases) {
        DetailLumpWriter writer = Sprites(c.objects);
        writer.models = {"models/pebble.mdl"};
        Load(writer);
        // Four vertices and six indexes to a quad, so both limits run out at the same number of
        // sprites.
        Mesh().SetBatchLimits(4 * c.limitQuads, 6 * c.limitQuads);
        Mesh().ClearDraws();
        RenderLeaves({leaf});
        EXPECT_EQ(BatchQuads(), c.batches) << c.what;
        system->LevelShutdownBeforeEntities();
    }
}

TEST_F(DetailProps, SpriteQuadCarriesColourCornersAndMirroring) {
    DetailLumpWriter writer;
    host::DetailSpriteRecord sprite;
    sprite.upperLeft[0] = -8.0f;
    sprite.upperLeft[1] = 16.0f;
    sprite.lowerRight[0] = 8.0f;
    sprite.lowerRight[1] = 0.0f;
    sprite.texUpperLeft[0] = 0.25f;
    sprite.texUpperLeft[1] = 0.5f;
    sprite.texLowerRight[0] = 0.75f;
    sprite.texLowerRight[1] = 1.0f;
    writer.sprites = {sprite};
    DetailObjectRecord mirrored = SpriteAt(1000.0f);  // position 0; alpha 140 after the fade
    mirrored.scale = 2.0f;
    DetailObjectRecord plain = mirrored;  // position 1
    plain.origin.z = 50.0f;
    writer.objects = {mirrored, plain};
    Load(writer);
    // Turns the lighting off so that the vertex colour is known to be white; the check below masks
    // out the top byte, which is alpha.
    mat_fullbright.SetIntValue(1);
    RenderLeaves({static_cast<uint16_t>(LeafAt(Vector(1000.0f, 0.0f, 0.0f)))});
    mat_fullbright.SetIntValue(0);

    ASSERT_EQ(BatchQuads(), (std::vector<int32_t>{2}));
    const host::FakeMeshDraw& draw = Mesh().DrawAt(0);
    // Angles 0: right is -y, up is +z. Corner = origin + right x (-16) + up x 32.
    struct Corner {
        float y, z, u, v;
    } mirroredCorners[] = {
        {16, 32, 0.75f, 0.5f}, {16, 0, 0.75f, 1.0f}, {-16, 0, 0.25f, 1.0f}, {-16, 32, 0.25f, 0.5f}};
    for (int32_t quad = 0; quad < 2; ++quad) {
        // The nearer (plain) sprite is farther by its height: it is drawn first.
        const bool isMirrored = quad == 1;
        const float baseZ = isMirrored ? 0.0f : 50.0f;
        for (int32_t k = 0; k < 4; ++k) {
            const host::FakeMeshVertex& v =
                draw.vertices[static_cast<size_t>(draw.firstVertex + 4 * quad + k)];
            const Corner& c = mirroredCorners[k];
            EXPECT_FLOAT_EQ(v.position[0], 1000.0f);
            EXPECT_NEAR(v.position[1], c.y, 1e-4f);
            EXPECT_NEAR(v.position[2], baseZ + c.z, 1e-4f);
            // Mirroring swaps left and right in the texture only, not the corners. The two u
            // values, 0.25 and 0.75, lie evenly round 0.5, so 1 - u turns one into the other.
            EXPECT_FLOAT_EQ(v.texCoord[0][0], isMirrored ? c.u : 1.0f - c.u) << quad << " " << k;
            EXPECT_FLOAT_EQ(v.texCoord[0][1], c.v);
            EXPECT_EQ(v.color & 0x00FFFFFFu, 0x00FFFFFFu);
        }
    }
    // The second quad is the sprite at exactly 1000 units. The test never ran the fade pass, so
    // the 140 was worked out while rendering.
    EXPECT_EQ(draw.vertices[draw.firstVertex + 4].Alpha(), 140);
    EXPECT_EQ(draw.material->GetName(), std::string("detail/detailsprites"));
}

TEST_F(DetailProps, WireframeSwitchesSelectTheWireframeMaterial) {
    Load(Sprites({SpriteAt(100.0f)}));
    const uint16_t leaf = static_cast<uint16_t>(LeafAt(Vector(100.0f, 0.0f, 0.0f)));
    // Either switch is enough by itself: a value of 2 in the detail variable, or the general
    // wireframe variable.
    struct Case {
        int32_t drawDetail, matWireframe;
        const char* material;
    } cases[] = {{1, 0, "detail/detailsprites"},
                 {2, 0, "debug/debugspritewireframe"},
                 {1, 1, "debug/debugspritewireframe"}};
    for (const Case& c : cases) {
        r_DrawDetailProps.SetIntValue(c.drawDetail);
        mat_wireframe.SetIntValue(c.matWireframe);
        Mesh().ClearDraws();
        RenderLeaves({leaf});
        ASSERT_EQ(Mesh().DrawCount(), 1);
        EXPECT_EQ(Mesh().DrawAt(0).material->GetName(), std::string(c.material));
    }
    // TearDown does not reset this variable, so it must not stay at 1 for the tests that follow.
    mat_wireframe.SetIntValue(0);
}

TEST_F(DetailProps, NothingToDrawTouchesNoRenderState) {
    Load(Sprites({SpriteAt(100.0f)}));
    std::vector<std::string> frameLog;
    // Attached after Load so that only the render calls are recorded. The log is a local vector,
    // so it has to be detached again before the test ends.
    engine->materialSystem.AttachFrameLog(&frameLog);
    const uint16_t empty = static_cast<uint16_t>(LeafAt(Vector(-1000.0f, 0.0f, 0.0f)));
    RenderLeaves({});
    RenderLeaves({empty});
    system->RenderTranslucentDetailObjectsInLeaf(Vector(), Vector(1.0f, 0.0f, 0.0f), empty, nullptr);
    EXPECT_TRUE(frameLog.empty());
    EXPECT_EQ(engine->materialSystem.DynamicMeshFetches(), 0);
    EXPECT_EQ(Mesh().DrawCount(), 0);
    engine->materialSystem.AttachFrameLog(nullptr);
}

TEST_F(DetailProps, CrowdedLeafSortsAtMostTheBufferInPieces) {
    const uint16_t leaf = static_cast<uint16_t>(LeafAt(Vector()));
    std::vector<DetailObjectRecord> objects;
    for (int32_t i = 0; i < 5000; ++i) {
        // x runs from 0 to 189 and y, by whole division, from 0 to 26, so no two sprites share a
        // spot and all lie well inside the fade distance.
        DetailObjectRecord o = SpriteAt(static_cast<float>(i % 190));
        o.origin.y = static_cast<float>(i / 190);
        o.leaf = leaf;
        objects.push_back(o);
    }
    Load(Sprites(objects));
    system->RenderTranslucentDetailObjectsInLeaf(Vector(), Vector(1.0f, 0.0f, 0.0f), leaf, nullptr);
    int32_t quads = 0;
    for (int32_t q : BatchQuads()) quads += q;
    // Drawing a leaf in pieces stops at the size of its sort buffer, so the sprites above that
    // number are not drawn. Drawing by leaf list has no such cap and gives all 5000.
    EXPECT_EQ(quads, CDetailObjectSystem::kMaxLeafSortEntries);
    Mesh().ClearDraws();
    RenderLeaves({leaf});
    quads = 0;
    for (int32_t q : BatchQuads()) quads += q;
    EXPECT_EQ(quads, 5000);
}

TEST_F(DetailProps, SteadyFramesAllocateNothing) {
    // Two crowded leaves, the larger second, so the sort scratch must have
    // grown to it in the first frame and is reused after.
    std::vector<DetailObjectRecord> objects;
    const uint16_t leaves[] = {static_cast<uint16_t>(LeafAt(Vector(100.0f, 0.0f, 0.0f))),
                               static_cast<uint16_t>(LeafAt(Vector(500.0f, 0.0f, 0.0f)))};
    for (int32_t i = 0; i < 300; ++i) {
        // The first 100 sprites stand at 100 to 199 and the other 200 at 520 to 719. All are
        // nearer than 800 units, so none fades out and each frame draws the same set.
        DetailObjectRecord o = SpriteAt(i < 100 ? 100.0f + i : 420.0f + static_cast<float>(i % 300));
        o.leaf = leaves[i < 100 ? 0 : 1];
        // Cycles through the three orientations so that the fade pass also does its turning work
        // in the measured frame.
        o.orientation = static_cast<uint8_t>(i % 3);
        objects.push_back(o);
    }
    Load(Sprites(objects));
    auto frame = [&] {
        Mesh().ClearDraws();
        system->BuildDetailObjectRenderLists();
        system->ResetTranslucentLeafState();
        RenderLeaves({leaves[0], leaves[1]});
        system->RenderTranslucentDetailObjectsInLeaf(Vector(), Vector(1.0f, 0.0f, 0.0f), leaves[1], nullptr);
    };
    // Warms up: whatever grows to its working size, the fake mesh's own storage included, does so
    // here and not in the measured frame.
    frame();
    const int32_t draws = Mesh().DrawCount();
    // A running total of allocations, not of memory in use, so even a block that is taken and
    // freed within the frame would show.
    const int64_t before = g_pMemAlloc->GetTotalStats().totalAllocs;
    frame();
    EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs, before);
    EXPECT_EQ(Mesh().DrawCount(), draws);
    // The leaf list gives one batch of 100 + 200 = 300 quads, and the second leaf drawn by itself
    // adds one of 200. This shows that the frame without allocations did the full work.
    EXPECT_EQ(BatchQuads(), (std::vector<int32_t>{300, 200}));
}

// ---- The lump writer ------------------------------------------------------------

TEST(DetailLumpWriter, WritesLittleEndianRecordsOfTheirSizes) {
    DetailLumpWriter writer;
    writer.models = {"m"};
    writer.sprites.resize(1);
    DetailObjectRecord o;
    o.origin = Vector(1.0f, 0.0f, 0.0f);
    o.dictIndex = 0x0102;
    o.leaf = 0x0304;
    o.firstLightStyle = 0x05060708;
    o.lightStyleCount = 9;
    o.orientation = 2;
    o.kind = 3;
    writer.objects = {o};
    const std::vector<uint8_t> lump = writer.PropsLump();
    // A count before each of the three tables, a 128-byte model name, a 32-byte sprite and a
    // 52-byte object. The object record therefore starts at byte 172.
    ASSERT_EQ(lump.size(), 4u + 128u + 4u + 32u + 4u + 52u);
    const uint8_t* rec = lump.data() + 4 + 128 + 4 + 32 + 4;
    // The first four bytes are 1.0 as a float, for origin x. The rest starts at byte 24 of the
    // record: dictionary index 0x0102 as 02 01, leaf 0x0304 as 04 03, and so on to the default
    // scale of 1.0 in the last four.
    const uint8_t expected[] = {0x00, 0x00, 0x80, 0x3F, 0x02, 0x01, 0x04, 0x03, 0xFF, 0xFF, 0xFF,
                                0x00, 0x08, 0x07, 0x06, 0x05, 0x09, 0x00, 0x00, 0x00, 0x02, 0x00,
                                0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F};
    // Compared in two parts because the array leaves out bytes 4 to 23 of the record, which lie
    // between origin x and the dictionary index.
    EXPECT_EQ(std::memcmp(rec, expected, 4), 0);
    EXPECT_EQ(std::memcmp(rec + 24, expected + 4, sizeof expected - 4), 0);
    EXPECT_EQ(lump[0], 1);
    EXPECT_EQ(lump[4], 'm');
    // A four-byte count, then five bytes per entry: the colour, the exponent as a signed byte, so
    // that -1 is 0xFF, and the style.
    EXPECT_EQ(DetailLumpWriter::LightingLump({{1, 2, 3, -1, 4}}),
              (std::vector<uint8_t>{1, 0, 0, 0, 1, 2, 3, 0xFF, 4}));
}

}  // namespace
