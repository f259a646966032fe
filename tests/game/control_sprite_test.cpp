// The game's textured-quad control as the capture points use it: the
// material it holds a reference to, its alpha range and its ready state.
#include <gtest/gtest.h>

#include "game/ui/sprite.h"
#include "host/fakematerialsystem.h"
#include "lattice/libconnect.h"

namespace {

class ControlSprite : public ::testing::Test {
protected:
    void SetUp() override { materials = &m_materials; }
    void TearDown() override { materials = nullptr; }
    host::FakeMaterialSystem m_materials;
};

TEST_F(ControlSprite, HoldsOneReferenceToItsMaterialUntilReleasedOrDestroyed) {
    host::FakeMaterial* first = m_materials.AddMaterial("hud/point_a");
    host::FakeMaterial* second = m_materials.AddMaterial("hud/point_b");
    {
        qm::control::sprite sprite;
        EXPECT_EQ(sprite.material(), nullptr);
        EXPECT_FALSE(sprite.initialise());
        sprite.set_material("hud/point_a", "TESSEL textures");
        EXPECT_EQ(sprite.material(), first);
        EXPECT_EQ(first->References(), 1);
        EXPECT_EQ(m_materials.LookupGroups().back(), "TESSEL textures");
        EXPECT_TRUE(sprite.initialise());
        EXPECT_TRUE(sprite.is_initialised());

        // A new material lets the old one go.
        sprite.set_material("hud/point_b", "TESSEL textures");
        EXPECT_EQ(first->References(), 0);
        EXPECT_EQ(second->References(), 1);
        EXPECT_FALSE(sprite.is_initialised());

        sprite.release();
        EXPECT_EQ(sprite.material(), nullptr);
        EXPECT_EQ(second->References(), 0);
        sprite.release();
        EXPECT_EQ(second->References(), 0);

        sprite.set_material("hud/point_a", "TESSEL textures");
    }
    EXPECT_EQ(first->References(), 0);

    // No name, or no material system, gives no material.
    qm::control::sprite sprite;
    sprite.set_material("", "TESSEL textures");
    EXPECT_EQ(sprite.material(), nullptr);
    materials = nullptr;
    sprite.set_material("hud/point_a", "TESSEL textures");
    EXPECT_EQ(sprite.material(), nullptr);
}

TEST_F(ControlSprite, AlphaIsHeldToAByte) {
    qm::control::sprite sprite;
    EXPECT_EQ(sprite.alpha(), 255);
    const int32_t cases[][2] = {{224, 224}, {0, 0}, {255, 255}, {-5, 0}, {300, 255}};
    for (const auto& c : cases) {
        sprite.set_alpha(c[0]);
        EXPECT_EQ(sprite.alpha(), c[1]) << c[0];
    }
}

}  // namespace
