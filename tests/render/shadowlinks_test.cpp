// What the map's shadow control can make of the shadows' links: its
// maximum distance reaches every shadow, and each shadow is filed in every
// leaf its sweep touches. A huge distance is held within the world, and
// links past what the leaf system's index holds are refused with one
// warning per level while the shadows go on being drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "entities/c_shadowcontrol.h"
#include "entities/iclientnetworkable.h"
#include "shadowworld.h"
#include "support/testsupport.h"

namespace qmtest {
namespace {

constexpr int32_t kLinkedShadowFlags = 0x06;  // ordinary, render to texture
constexpr float kWorldDiagonal = 56756.0f;

class ShadowLinksTest : public ShadowWorldTest {
protected:
    // A column of thin leaves under the casters, deep enough that one
    // shadow swept to the world's end touches thousands of them.
    static constexpr int32_t kColumnLeaves = 6000;
    static constexpr float kLeafDepth = 10.0f;
    static constexpr int32_t kCasters = 12;

    void SetUp() override {
        ShadowWorldTest::SetUp();
        leaves->LevelShutdownAfterEntities();
        engine->leafWorld.BuildGrid(Vector(0.0f, 0.0f, -kColumnLeaves * kLeafDepth),
                                    Vector(100.0f, 100.0f, kLeafDepth), 1, 1, kColumnLeaves);
        leaves->LevelInitBeforeEntities();
        MakeCasters();
        control = std::make_unique<C_ShadowControl>();
        control->m_shadowDirection = Vector(0.0f, 0.0f, -1.0f);
    }
    void TearDown() override {
        control.reset();
        ShadowWorldTest::TearDown();
    }
    void MakeCasters() {
        for (ShadowHandle& slot : slots) slot = MakeCaster(Vector(50.0f, 50.0f, -1.0f), studio, kLinkedShadowFlags).slot;
    }
    // The shadow control's update, as the server's values arrive.
    void Control(float maxDistance) {
        control->m_flShadowMaxDist = maxDistance;
        control->OnDataChanged(DATA_UPDATE_DATATABLE_CHANGED);
    }
    // The level ends and the next begins, with the same casters' shadows.
    void NextLevel() {
        shadows->LevelShutdownAfterEntities();
        leaves->LevelShutdownAfterEntities();
        leaves->LevelInitBeforeEntities();
        shadows->LevelInitBeforeEntities();
        MakeCasters();
    }

    std::unique_ptr<C_ShadowControl> control;
    ShadowHandle slots[kCasters] = {};
};

TEST_F(ShadowLinksTest, AHugeMaximumDistanceIsHeldWithinTheWorld) {
    Control(50.0f);
    const float reach = EngineShadow(slots[0]).maxDist - 50.0f;
    const struct {
        float sent;
        float swept;
    } cases[] = {
        {1e30f, kWorldDiagonal},
        {std::numeric_limits<float>::infinity(), kWorldDiagonal},
        {-std::numeric_limits<float>::infinity(), -kWorldDiagonal},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {200.0f, 200.0f},
    };
    for (const auto& c : cases) {
        Control(c.sent);
        EXPECT_FLOAT_EQ(EngineShadow(slots[0]).maxDist, c.swept + reach) << c.sent;
    }
}

TEST_F(ShadowLinksTest, LinksPastTheIndexAreRefusedWithOneWarningAndShadowsGoOn) {
    SpewCapture spew;
    Control(1e30f);
    EXPECT_EQ(leaves->ShadowLeafLinks(), 0xFFFF);
    EXPECT_EQ(spew.Text(SpewType::Warning),
              "Shadow links: 65535 links already; further shadows are left off leaves and receivers until the "
              "level ends\n");
    // Every shadow is still projected and drawn.
    for (ShadowHandle slot : slots) EXPECT_TRUE(shadows->IsShadowLive(slot));
    ComputeTextures();
    Control(1e30f);
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);

    // A sensible distance frees the links again.
    Control(100.0f);
    EXPECT_LT(leaves->ShadowLeafLinks(), kCasters * 20);
    EXPECT_GT(leaves->ShadowLeafLinks(), 0);

    // The next level warns again.
    NextLevel();
    spew.Clear();
    Control(1e30f);
    EXPECT_EQ(leaves->ShadowLeafLinks(), 0xFFFF);
    EXPECT_EQ(spew.Count(SpewType::Warning), 1);
}

}  // namespace
}  // namespace qmtest
