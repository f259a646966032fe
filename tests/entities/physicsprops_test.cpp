// The physics box, the physics prop and the magnet, and their multiplayer
// forms: networked fields, shadows, and the prop's cached static lighting
// as the host's model renderer sees it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/c_multiplayerphysics.h"
#include "entities/c_physbox.h"
#include "entities/c_physicsprop.h"
#include "entities/c_physmagnet.h"
#include "entities/imultiplayerphysics.h"
#include "lattice/convar.h"
#include "tests/entities/proptestenv.h"

// Registered with the animated entities' drawing.
extern ConVar vcollide_wireframe;

namespace qmtest {
namespace {

using host::ServerProp;

constexpr int32_t kStaticLightingFlag = 0x10;

class PhysicsPropDraw : public PropWorld {
protected:
    void TearDown() override {
        r_PhysPropStaticLighting.SetIntValue(1);
        r_visualizeproplightcaching.SetIntValue(0);
        PropWorld::TearDown();
    }
    int32_t Relights() const { return engine.modelRender.StaticLightingRecomputes(); }
    int32_t Draws() const { return static_cast<int32_t>(engine.modelRender.Draws().size()); }
    int32_t LastFlags() const { return engine.modelRender.Draws().back().record.flags; }
};

TEST_F(PhysicsPropDraw, ArrivingAsleepRelightsOnTheFirstDrawOnlyAndDrawsWithCachedLighting) {
    auto* prop = Spawn<C_PhysicsProp>(Vector(10, 20, 30));
    ASSERT_EQ(prop->m_bAwake, 0);
    ASSERT_EQ(prop->m_bAwakeLastTime, 1);

    EXPECT_EQ(prop->DrawStudioModel(1), 1);
    EXPECT_EQ(Relights(), 1);
    ASSERT_EQ(Draws(), 1);
    const ModelRenderRecord& drawn = engine.modelRender.Draws().back().record;
    EXPECT_EQ(drawn.flags, 1 | kStaticLightingFlag);
    EXPECT_EQ(drawn.instance, prop->GetModelInstanceSlot());
    EXPECT_NE(drawn.instance, 0xFFFF);
    EXPECT_EQ(drawn.origin.x, 10.0f);
    EXPECT_EQ(engine.modelRender.Calls().back(), "drawflags " + std::to_string(prop->index));

    EXPECT_EQ(prop->DrawStudioModel(1), 1);
    EXPECT_EQ(Relights(), 1) << "asleep and unchanged: nothing to recompute";
    EXPECT_EQ(LastFlags(), 1 | kStaticLightingFlag);

    // Waking drops the cached lighting without a recomputation.
    prop->m_bAwake = 1;
    prop->DrawStudioModel(1);
    EXPECT_EQ(Relights(), 1);
    EXPECT_EQ(LastFlags(), 1);
}

TEST_F(PhysicsPropDraw, AFailedRelightHidesThePropForThatDrawAndIsRetried) {
    auto* prop = Spawn<C_PhysicsProp>();
    engine.modelRender.FailStaticLighting(1);
    EXPECT_EQ(prop->DrawStudioModel(1), 0);
    EXPECT_EQ(Draws(), 0);
    EXPECT_EQ(prop->m_bAwakeLastTime, 1) << "the change stays unnoted";

    EXPECT_EQ(prop->DrawStudioModel(1), 1);
    EXPECT_EQ(Relights(), 2);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(prop->m_bAwakeLastTime, 0);
}

TEST_F(PhysicsPropDraw, StateChangesWithoutStaticLightingAreNotedButRelightNothing) {
    // A prop that stays awake never asks.
    auto* awake = Spawn<C_PhysicsProp>();
    awake->m_bAwake = 1;
    awake->DrawStudioModel(1);
    awake->DrawStudioModel(1);
    EXPECT_EQ(Relights(), 0);

    r_PhysPropStaticLighting.SetIntValue(0);
    auto* prop = Spawn<C_PhysicsProp>();
    prop->DrawStudioModel(1);
    EXPECT_EQ(Relights(), 0);
    EXPECT_EQ(LastFlags(), 1) << "no cached lighting while the variable is off";
    EXPECT_EQ(prop->m_bAwakeLastTime, 0);
    // Turned on later, the sleep was already noted: nothing is recomputed.
    r_PhysPropStaticLighting.SetIntValue(1);
    prop->DrawStudioModel(1);
    EXPECT_EQ(Relights(), 0);
    EXPECT_EQ(LastFlags(), 1 | kStaticLightingFlag);
}

TEST_F(PhysicsPropDraw, VisualisedCachingTintsGreenOnSleepAndRedOnWaking) {
    r_visualizeproplightcaching.SetIntValue(1);
    auto* prop = Spawn<C_PhysicsProp>();
    prop->DrawStudioModel(1);
    const float* tint = engine.renderView.ColorModulation();
    EXPECT_EQ(tint[0], 0.0f);
    EXPECT_EQ(tint[1], 1.0f);
    EXPECT_EQ(tint[2], 0.0f);
    prop->m_bAwake = 1;
    prop->DrawStudioModel(1);
    EXPECT_EQ(tint[0], 1.0f);
    EXPECT_EQ(tint[1], 0.0f);
}

TEST_F(PhysicsPropDraw, BlinkingItemsAddTheirFlagAndAPropWithoutBonesDrawsNothing) {
    auto* prop = Spawn<C_PhysicsProp>();
    prop->m_bAwake = 1;
    prop->m_bAwakeLastTime = 1;
    prop->m_fEffects |= 0x100;
    prop->DrawStudioModel(1);
    EXPECT_EQ(LastFlags(), 1 | 0x40);

    prop->m_nSequence = -1;  // bones cannot be set up
    EXPECT_EQ(prop->DrawStudioModel(1), 0);
    EXPECT_EQ(Draws(), 1);

    C_PhysicsProp bare;
    EXPECT_EQ(bare.DrawStudioModel(1), 0);
}

TEST_F(PhysicsPropDraw, CollisionWireframeOfASingleSolidModelAtTheRenderPlace) {
    auto* prop = Spawn<C_PhysicsProp>(Vector(10, 20, 30), QAngle(0, 90, 0));
    prop->DrawStudioModel(1);
    EXPECT_TRUE(engine.engineClient.CollideDraws().empty()) << "off by default";

    vcollide_wireframe.SetIntValue(1);
    prop->DrawStudioModel(1);
    vcollide_wireframe.SetIntValue(0);
    ASSERT_EQ(engine.engineClient.CollideDraws().size(), 1u);
    const auto& draw = engine.engineClient.CollideDraws()[0];
    EXPECT_EQ(draw.collide, &m_crateBox);
    EXPECT_EQ(draw.material, nullptr);
    EXPECT_EQ(draw.r, 0);
    EXPECT_EQ(draw.g, 255);
    EXPECT_EQ(draw.b, 255);
    EXPECT_EQ(draw.a, 0);
    EXPECT_EQ(draw.transform[0][3], 10.0f);
    EXPECT_EQ(draw.transform[2][3], 30.0f);
    EXPECT_NEAR(draw.transform[1][0], 1.0f, 1e-6f) << "forward turned to +y";
}

TEST_F(PropWorld, PhysicsBoxShadowFollowsItsEffectBits) {
    const struct {
        int32_t effects;
        ShadowType_t kind;
    } cases[] = {{0, 2}, {0x10, 0}, {0x20, 0}, {0x30, 0}, {0x1 | 0x40, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effects);
        C_PhysBox box;
        box.m_fEffects = c.effects;
        EXPECT_EQ(box.GetShadowKind(), c.kind);
    }
}

TEST_F(PropWorld, MagnetShadowFallsStraightDownWhateverItsDirectionEntity) {
    auto* magnet = Spawn<C_PhysMagnet>(Vector(), QAngle(30, 45, 0));
    Vector heading(1, 1, 1);
    EXPECT_TRUE(magnet->GetShadowHeading(&heading, 2));
    EXPECT_EQ(heading.x, 0.0f);
    EXPECT_EQ(heading.y, 0.0f);
    EXPECT_EQ(heading.z, -1.0f);
    EXPECT_TRUE(magnet->GetShadowHeading(nullptr, 3));
}

TEST_F(PropWorld, NetworkedClassesReceiveTheirFields) {
    auto* box =
        dynamic_cast<C_PhysBox*>(net.CreateEntity("CPhysBox", 1, 1, {ServerProp::Float("m_mass", 35.5f)}));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->m_mass, 35.5f);
    EXPECT_STREQ(box->GetClassTypeName(), "C_PhysBox");

    auto* prop = dynamic_cast<C_PhysicsProp*>(
        net.CreateEntity("CPhysicsProp", 2, 1, {ServerProp::Int("m_bAwake", 1)}));
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->m_bAwake, 1);
    EXPECT_EQ(prop->m_nDamageMode, 2) << "still a breakable prop";
    EXPECT_STREQ(prop->GetNetClassEntry()->m_pRecvTable->m_pNetTableName, "DT_PhysicsProp");

    ASSERT_NE(net.CreateEntity("CPhysMagnet", 3, 1, {}), nullptr);
    EXPECT_NE(dynamic_cast<C_PhysMagnet*>(ClientEntityList().BaseEntityAtIndex(3)), nullptr);
    DataChangedQueue_Deliver();
}

// Player push-away asks every prop through the one interface.
TEST_F(PropWorld, MultiplayerPhysicsAnswersModeMassAndSleepPerClass) {
    const struct {
        const char* serverClass;
        int32_t awake;
        bool asleep;
    } cases[] = {
        {"CPhysBoxMultiplayer", 1, true},  // a box always counts as asleep
        {"CPhysicsPropMultiplayer", 1, false},
        {"CPhysicsPropMultiplayer", 0, true},
    };
    int32_t index = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.serverClass) + " awake " + std::to_string(c.awake));
        IClientNetworkable* made =
            net.CreateEntity(c.serverClass, index, 1,
                             {ServerProp::Int("m_iPhysicsMode", 1),
                              ServerProp::Float("m_fMass", 80.0f + static_cast<float>(index)),
                              InBase(1, {ServerProp::Int("m_bAwake", c.awake)})});
        auto* physics = dynamic_cast<IMultiplayerPhysics*>(ClientEntityList().BaseEntityAtIndex(index));
        ASSERT_NE(made, nullptr);
        ASSERT_NE(physics, nullptr);
        EXPECT_EQ(physics->GetPhysicsMode(), 1);
        EXPECT_EQ(physics->GetBodyMass(), 80.0f + static_cast<float>(index));
        EXPECT_EQ(physics->IsPhysicsAsleep(), c.asleep);
        ++index;
    }
    DataChangedQueue_Deliver();
}

TEST_F(PropWorld, MultiplayerPropWorldBoundsTurnItsNetworkedBox) {
    auto* prop = Spawn<CPhysicsPropMultiplayer>(Vector(100, 0, 0), QAngle(0, 90, 0));
    prop->m_collisionMins = Vector(-4, -1, 0);
    prop->m_collisionMaxs = Vector(4, 1, 2);
    Vector mins, maxs;
    prop->GetWorldBounds(&mins, &maxs);
    EXPECT_NEAR(mins.x, 99.0f, 1e-4f);
    EXPECT_NEAR(mins.y, -4.0f, 1e-4f);
    EXPECT_NEAR(maxs.x, 101.0f, 1e-4f);
    EXPECT_NEAR(maxs.y, 4.0f, 1e-4f);
    EXPECT_NEAR(maxs.z, 2.0f, 1e-4f);

    Vector untouched(7, 7, 7);
    prop->GetWorldBounds(&untouched, nullptr);
    EXPECT_EQ(untouched.x, 7.0f);
}

}  // namespace
}  // namespace qmtest
