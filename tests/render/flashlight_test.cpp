// Flashlights: the basis and world-to-texture matrix built from the state,
// creation, the frustum's debug lines, lighting the world, and which models
// receive the light with and without a target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "lattice/convar.h"
#include "render/flashlightshadow.h"
#include "shadowworld.h"

namespace qmtest {
namespace {

class ConVarOverride {
public:
    ConVarOverride(ConVar& var, int32_t value) : m_var(var) { m_var.SetIntValue(value); }
    ~ConVarOverride() { m_var.SetString(m_var.GetDefault()); }

private:
    ConVar& m_var;
};

void ExpectVector(const Vector& actual, const Vector& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(FlashlightBasis, SteepLightsTakeTheirBasisAcrossY) {
    struct Case {
        Vector direction, right, up;
    } const cases[] = {
        // Straight down: across (0, 1, 0).
        {{0.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        // Not steep enough: across (0, 0, 1).
        {{0.6f, 0.0f, -0.8f}, {0.0f, 1.0f, 0.0f}, {0.8f, 0.0f, 0.6f}},
        // Level, along +x.
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Vector right, up;
        Flashlight_BuildBasis(c.direction, right, up);
        ExpectVector(right, c.right, "right");
        ExpectVector(up, c.up, "up");
    }
}

TEST(FlashlightMatrix, LightsVolumeMapsOntoTheUnitCube) {
    FlashlightState_t state;
    state.direction = Vector(0.0f, 0.0f, -1.0f);
    state.position = Vector(100.0f, 200.0f, 300.0f);
    state.nearDistance = 10.0f;
    state.farDistance = 200.0f;
    state.fovDegrees = 90.0f;
    Matrix4x4 m;
    Flashlight_BuildWorldToTexture(state, m);
    struct Case {
        Vector world, texture;
    } const cases[] = {
        {{100.0f, 200.0f, 290.0f}, {0.5f, 0.5f, 0.0f}},  // on the axis at the near plane
        {{100.0f, 200.0f, 100.0f}, {0.5f, 0.5f, 1.0f}},  // ... at the far plane
        // The edges of a 90-degree cone at the far plane, 200 units out:
        // right is -x here, up is +y, and texture u and v run against them.
        {{-100.0f, 200.0f, 100.0f}, {0.0f, 0.5f, 1.0f}},
        {{100.0f, 400.0f, 100.0f}, {0.5f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Vector texture;
        Matrix4x4_TransformPointProjective(m, c.world, texture);
        ExpectVector(texture, c.texture, "texture");
    }
}

using FlashlightTest = ShadowWorldTest;

FlashlightState_t DownLight() {
    FlashlightState_t state;
    state.direction = Vector(0.0f, 0.0f, -1.0f);
    state.position = Vector(200.0f, 200.0f, 95.0f);
    state.nearDistance = 1.0f;
    state.farDistance = 90.0f;
    state.fovDegrees = 60.0f;
    return state;
}

TEST_F(FlashlightTest, CreationMakesAWorldLightingProjectedTexture) {
    const FlashlightState_t state = DownLight();
    const ShadowHandle handle = shadows->CreateFlashlightShadow(state);
    ASSERT_TRUE(shadows->IsShadowLive(handle));
    const ShadowRecord& record = shadows->Record(handle);
    EXPECT_EQ(record.flags, kShadowFlashlight);
    EXPECT_EQ(record.caster, 0xFFFFFFFFu);
    EXPECT_TRUE(record.flashlightLightsWorld);
    Matrix4x4 expected;
    Flashlight_BuildWorldToTexture(state, expected);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(record.worldToShadow[r][c], expected[r][c]);

    const host::FakeProjectedShadow& shadow = EngineShadow(handle);
    EXPECT_EQ(shadow.kind, 2);
    EXPECT_EQ(shadow.context, 0xFFFF);
    EXPECT_EQ(shadow.material, engine->materialSystem.Material("decals/simpleshadow"));
    EXPECT_EQ(shadow.modelMaterial, shadow.material);
    EXPECT_TRUE(shadow.hasFlashlightState);
    EXPECT_EQ(shadow.flashlightState.position.z, 95.0f);
    EXPECT_EQ(shadow.worldProjections, 1);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(shadow.flashlightMatrix[r][c], expected[r][c]);

    // A moved light gets a new matrix and state; a dead handle is ignored.
    FlashlightState_t moved = state;
    moved.position.x = 150.0f;
    shadows->SetFlashlightState(handle, moved);
    EXPECT_EQ(EngineShadow(handle).flashlightState.position.x, 150.0f);
    EXPECT_NE(shadows->Record(handle).worldToShadow[0][3], expected[0][3]);
    shadows->SetFlashlightState(static_cast<ShadowHandle>(handle + 100), moved);
    shadows->DestroyFlashlightShadow(handle);
    EXPECT_FALSE(shadows->IsShadowLive(handle));
}

TEST_F(FlashlightTest, FrustumIsDrawnAsTwelveRaisedRedLines) {
    const ShadowHandle handle = shadows->CreateFlashlightShadow(DownLight());
    EXPECT_TRUE(engine->debugOverlay.Lines().empty());
    ConVarOverride draw(r_flashlightdrawfrustum, 1);
    shadows->RefreshShadow(handle, true);
    const auto& lines = engine->debugOverlay.Lines();
    ASSERT_EQ(lines.size(), 12u);
    // Every end, lowered again and carried into the light's texture space,
    // is a corner of the unit cube; every edge joins corners one axis apart.
    const Matrix4x4& m = shadows->Record(handle).worldToShadow;
    auto corner = [&](Vector world) {
        world.z -= 1.0f;
        Vector t;
        Matrix4x4_TransformPointProjective(m, world, t);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(t[i], std::round(t[i]), 1e-3f);
            EXPECT_TRUE(std::round(t[i]) == 0.0f || std::round(t[i]) == 1.0f);
        }
        return (std::round(t.x) != 0.0f ? 1 : 0) | (std::round(t.y) != 0.0f ? 2 : 0) |
               (std::round(t.z) != 0.0f ? 4 : 0);
    };
    std::vector<int> edges;
    for (const auto& line : lines) {
        EXPECT_EQ(line.r, 255);
        EXPECT_EQ(line.g, 0);
        EXPECT_EQ(line.b, 0);
        EXPECT_FALSE(line.noDepthTest);
        EXPECT_EQ(line.duration, 0.0f);
        const int a = corner(line.start);
        const int b = corner(line.end);
        const int differ = a ^ b;
        EXPECT_TRUE(differ == 1 || differ == 2 || differ == 4);
        edges.push_back(std::min(a, b) * 8 + std::max(a, b));
    }
    std::sort(edges.begin(), edges.end());
    EXPECT_TRUE(std::adjacent_find(edges.begin(), edges.end()) == edges.end());
}

class FlashlightReceiverTest : public FlashlightTest {
protected:
    void SetUp() override {
        FlashlightTest::SetUp();
        // Under the light at (200, 200): the target, its two children and a
        // bystander; one model far outside the light's leaves.
        target = &MakeCaster({200.0f, 200.0f, 0.0f}, studio);
        studioChild = &MakeCaster({205.0f, 200.0f, 0.0f}, studio);
        brushChild = &MakeCaster({195.0f, 200.0f, 0.0f}, brush);
        bystander = &MakeCaster({210.0f, 210.0f, 0.0f}, studio);
        outside = &MakeCaster({30.0f, 30.0f, 0.0f}, studio);
        studioChild->SetMoveParentKeepPlace(target);
        brushChild->SetMoveParentKeepPlace(target);
        for (AtlasCaster* c : {target, studioChild, brushChild, bystander, outside}) Register(*c);
        light = shadows->CreateFlashlightShadow(DownLight());
    }

    // Refreshes the light on a fresh engine record of receivers.
    const host::FakeProjectedShadow& Project() {
        host::FakeProjectedShadow& shadow = EngineShadow(light);
        shadow.receivers.clear();
        shadow.modelInstances.clear();
        shadow.brushModels.clear();
        shadow.worldProjections = 0;
        shadows->RefreshShadow(light, true);
        return shadow;
    }
    static bool Has(const host::FakeProjectedShadow& shadow, IClientRenderable* r) {
        return std::find(shadow.receivers.begin(), shadow.receivers.end(), r) != shadow.receivers.end();
    }

    AtlasCaster* target = nullptr;
    AtlasCaster* studioChild = nullptr;
    AtlasCaster* brushChild = nullptr;
    AtlasCaster* bystander = nullptr;
    AtlasCaster* outside = nullptr;
    ShadowHandle light = SHADOW_HANDLE_INVALID;
};

TEST_F(FlashlightReceiverTest, WithoutATargetEveryAcceptingModelInTheFrustumsLeavesIsLit) {
    const host::FakeProjectedShadow& shadow = Project();
    EXPECT_EQ(shadow.worldProjections, 1);
    for (AtlasCaster* lit : {target, studioChild, brushChild, bystander}) EXPECT_TRUE(Has(shadow, lit));
    EXPECT_FALSE(Has(shadow, outside));
    EXPECT_EQ(shadow.brushModels, std::vector<const model_t*>{brush});
    EXPECT_EQ(shadow.modelInstances.size(), 3u);
}

TEST_F(FlashlightReceiverTest, TargetTakesTheLightWithItsChildrenOnly) {
    shadows->AssignFlashlightTarget(light, target->GetOwnHandle().ToInt());
    const host::FakeProjectedShadow& shadow = Project();
    EXPECT_EQ(shadow.worldProjections, 1);
    // Children first (the last linked leads), then the target; the
    // bystander beside it gets none.
    EXPECT_EQ(shadow.receivers, (std::vector<IClientRenderable*>{brushChild, studioChild, target}));
    EXPECT_FALSE(Has(shadow, bystander));
    EXPECT_EQ(shadow.brushModels, std::vector<const model_t*>{brush});
    EXPECT_EQ(shadow.modelInstances.size(), 2u);
}

TEST_F(FlashlightReceiverTest, StaleTargetBehavesAsNoTarget) {
    shadows->AssignFlashlightTarget(light, target->GetOwnHandle().ToInt());
    // The target goes (its children stay where they are).
    studioChild->SetMoveParentKeepPlace(nullptr);
    brushChild->SetMoveParentKeepPlace(nullptr);
    casters.erase(
        std::find_if(casters.begin(), casters.end(), [&](const auto& c) { return c.get() == target; }));
    target = nullptr;
    const host::FakeProjectedShadow& shadow = Project();
    for (AtlasCaster* lit : {studioChild, brushChild, bystander}) EXPECT_TRUE(Has(shadow, lit));
    EXPECT_FALSE(Has(shadow, outside));
}

TEST_F(FlashlightReceiverTest, ModelsSwitchedOffLeaveTheWorldLit) {
    ConVarOverride models(r_flashlightmodels, 0);
    const host::FakeProjectedShadow& shadow = Project();
    EXPECT_EQ(shadow.worldProjections, 1);
    EXPECT_TRUE(shadow.receivers.empty());
    EXPECT_TRUE(shadow.modelInstances.empty());

    // Told not to light the world, it is switched off and on instead.
    shadows->SetFlashlightWorldLit(light, false);
    const host::FakeProjectedShadow& unlit = Project();
    EXPECT_EQ(unlit.worldProjections, 0);
    EXPECT_TRUE(unlit.enabled);
}

}  // namespace
}  // namespace qmtest
