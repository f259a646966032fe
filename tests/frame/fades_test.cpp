// Distance and screen-size fades: the falloff between the two distances,
// the swapped and missing bounds, and how the render fade combines its own
// distance fade with the engine's two screen-size fades.
#include <gtest/gtest.h>

#include <memory>

#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/fades.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "render/viewrender.h"

namespace {

// An entity whose centre, bounds and origin the test places directly, so
// each fade input can be told apart in what the engine was asked.
class PlacedEntity : public C_BaseEntity {
public:
    const Vector& GetWorldCenter() override { return center; }
    const Vector& GetRenderPosition() override { return renderOrigin; }
    const model_t* GetModelObject() const override { return model; }
    void GetDrawBounds(Vector& mins, Vector& maxs) override {
        mins = localMins;
        maxs = localMaxs;
    }
    void GetDrawBoundsInWorld(Vector& mins, Vector& maxs) override {
        mins = worldMins;
        maxs = worldMaxs;
    }

    Vector center;
    Vector renderOrigin;
    const model_t* model = nullptr;
    Vector localMins, localMaxs;
    Vector worldMins, worldMaxs;
};

class FadesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine = std::make_unique<host::FakeEngine>();
        g_pModelInfo = &m_engine->modelInfo;
        g_pEngineClient = &m_engine->engineClient;
        C_BasePlayer::SetLocalPlayer(nullptr);
        // The view stands away from the origin, so a distance measured from
        // the wrong point shows.
        View_SetupCurrentView(kView, QAngle(), 0);
    }
    void TearDown() override {
        View_SetupCurrentView(Vector(), QAngle(), 0);
        g_bMakingDevShots = false;
        cl_leveloverview.SetFloatValue(0.0f);
        g_pModelInfo = nullptr;
        g_pEngineClient = nullptr;
    }

    // Puts the entity's centre `distance` units from the view along y.
    void PlaceAt(float distance) { m_entity.center = kView + Vector(0.0f, distance, 0.0f); }

    static constexpr Vector kView{100.0f, -50.0f, 20.0f};
    std::unique_ptr<host::FakeEngine> m_engine;
    PlacedEntity m_entity;
};

TEST_F(FadesTest, DistanceFadeFollowsTheSquaredDistanceFalloff) {
    struct Case {
        float minDistance, maxDistance, distance;
        int expected;
    };
    const Case cases[] = {
        // No minimum: the fade starts 400 units before the maximum.
        {-1.0f, 1000.0f, 599.0f, 255},
        {-1.0f, 1000.0f, 600.0f, 255},
        {-1.0f, 1000.0f, 700.0f, 203},  // 255 * (1e6 - 490000) / 640000 = 203.2
        {-1.0f, 1000.0f, 800.0f, 143},  // 143.4
        {-1.0f, 1000.0f, 999.0f, 0},    // 0.8, truncated
        {-1.0f, 1000.0f, 1000.0f, 0},
        // ... but not below 0.
        {-1.0f, 300.0f, 0.0f, 255},
        {-1.0f, 300.0f, 1.0f, 254},    // 254.99
        {-1.0f, 300.0f, 150.0f, 191},  // 191.25
        {-1.0f, 300.0f, 299.0f, 1},    // 1.7
        {-1.0f, 300.0f, 300.0f, 0},
        // Bounds given the wrong way round are swapped.
        {200.0f, 800.0f, 500.0f, 165},  // 165.75
        {800.0f, 200.0f, 500.0f, 165},
        {800.0f, 200.0f, 200.0f, 255},
        {800.0f, 200.0f, 800.0f, 0},
        // Both at most 0: no distance fade at all.
        {0.0f, 0.0f, 5000.0f, 255},
        {-1.0f, -1.0f, 5000.0f, 255},
        {-1.0f, 0.0f, 5000.0f, 255},
        // Equal bounds: a hard cut, no division by the empty span.
        {500.0f, 500.0f, 499.0f, 255},
        {500.0f, 500.0f, 501.0f, 0},
    };
    for (const Case& c : cases) {
        PlaceAt(c.distance);
        EXPECT_EQ(Compute_DistanceFadeAlpha(&m_entity, c.minDistance, c.maxDistance), c.expected)
            << "min " << c.minDistance << " max " << c.maxDistance << " at " << c.distance;
    }
}

TEST_F(FadesTest, SwappedBoundsFadeExactlyAsOrderedOnes) {
    for (float distance = 150.0f; distance <= 850.0f; distance += 25.0f) {
        PlaceAt(distance);
        EXPECT_EQ(Compute_DistanceFadeAlpha(&m_entity, 800.0f, 200.0f),
                  Compute_DistanceFadeAlpha(&m_entity, 200.0f, 800.0f))
            << "at " << distance;
    }
}

TEST_F(FadesTest, RenderFadeIsTheWeakestOfDistanceLevelAndViewFades) {
    struct Case {
        uint8_t level, view;
        bool suppressView;
        int expected;
    };
    // The distance fade alone gives 203 (-1/1000 at 700 units).
    const Case cases[] = {
        {255, 255, false, 203}, {100, 255, false, 100}, {255, 40, false, 40},
        {30, 40, false, 30},    {100, 10, true, 100},   {255, 0, true, 203},
    };
    for (const Case& c : cases) {
        m_engine->modelInfo.SetScreenFades(c.level, c.view);
        m_engine->engineClient.SetSuppressesViewScreenFade(c.suppressView);
        const int viewCallsBefore = m_engine->modelInfo.ViewFadeQuery().calls;
        PlaceAt(700.0f);
        EXPECT_EQ(Compute_RenderFadeAlpha(&m_entity, -1.0f, 1000.0f, 1.0f), c.expected)
            << "level " << int(c.level) << " view " << int(c.view) << " suppressed " << c.suppressView;
        // A suppressed view fade is not even asked for.
        EXPECT_EQ(m_engine->modelInfo.ViewFadeQuery().calls - viewCallsBefore, c.suppressView ? 0 : 1);
    }
}

TEST_F(FadesTest, DevShotsAndTheLevelOverviewDrawEverythingUnfaded) {
    m_engine->modelInfo.SetScreenFades(0, 0);
    PlaceAt(5000.0f);
    ASSERT_EQ(Compute_RenderFadeAlpha(&m_entity, 100.0f, 200.0f, 1.0f), 0);

    g_bMakingDevShots = true;
    EXPECT_EQ(Compute_RenderFadeAlpha(&m_entity, 100.0f, 200.0f, 1.0f), 255);
    g_bMakingDevShots = false;

    cl_leveloverview.SetFloatValue(0.5f);
    EXPECT_EQ(Compute_RenderFadeAlpha(&m_entity, 100.0f, 200.0f, 1.0f), 255);
    cl_leveloverview.SetFloatValue(0.0f);
    EXPECT_EQ(Compute_RenderFadeAlpha(&m_entity, 100.0f, 200.0f, 1.0f), 0);
}

TEST_F(FadesTest, ScreenFadesAreAskedAboutTheBrushBoundsCentreOrTheRenderOrigin) {
    host::ModelTable& table = m_engine->modelInfo;
    const model_t* brush = table.GetModel(table.AddBrushSubmodel(Vector(-10, -10, -10), Vector(10, 10, 10)));
    const model_t* studio =
        table.GetModel(table.AddStudio("models/ant.mdl", Vector(-1, -1, -1), Vector(1, 1, 1)));

    // Local bounds with a diagonal of 2 * (3, 4, 12) = length 26.
    m_entity.localMins = Vector(-3.0f, -4.0f, -12.0f);
    m_entity.localMaxs = Vector(3.0f, 4.0f, 12.0f);
    m_entity.worldMins = Vector(1000.0f, 2000.0f, 0.0f);
    m_entity.worldMaxs = Vector(1100.0f, 2400.0f, 64.0f);
    m_entity.renderOrigin = Vector(7.0f, 8.0f, 9.0f);

    struct Case {
        const model_t* model;
        Vector expectedCenter;
    };
    const Case cases[] = {
        {brush, Vector(1050.0f, 2200.0f, 32.0f)},
        {studio, Vector(7.0f, 8.0f, 9.0f)},
        {nullptr, Vector(7.0f, 8.0f, 9.0f)},
    };
    for (const Case& c : cases) {
        m_entity.model = c.model;
        Compute_RenderFadeAlpha(&m_entity, 0.0f, 0.0f, 2.5f);
        for (const auto* query : {&table.LevelFadeQuery(), &table.ViewFadeQuery()}) {
            EXPECT_EQ(query->center, c.expectedCenter);
            EXPECT_FLOAT_EQ(query->radius, 13.0f);
            EXPECT_FLOAT_EQ(query->fadeScale, 2.5f);
        }
    }
}

}  // namespace
