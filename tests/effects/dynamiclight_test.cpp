// Dynamic lights and spotlight ends: when they start shining, the main and
// spot-end lights with their keys, flags, colours and the beam's falloff,
// switching either off, the spotlight end's light and its lingering, and
// the host's pools handing out and dropping records.
#include <gtest/gtest.h>

#include "../frame/networld.h"
#include "effects/c_dynamiclight.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"

namespace {

using host::ServerProp;

// The base table's colour arrives with r in the low byte.
int32_t BaseColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<int32_t>(uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24));
}

class DynamicLightTest : public qmtest::NetWorld {
protected:
    static constexpr int32_t kIndex = 6;
    static constexpr float kStart = 10.0f;

    void SetUp() override {
        NetWorld::SetUp();
        g_pEngineEffects = &m_engine->engineEffects;
        g_pEngineTrace = &m_engine->trace;
        m_engine->globals.curtime = kStart;
    }
    void TearDown() override {
        NetWorld::TearDown();
        g_pEngineEffects = nullptr;
        g_pEngineTrace = nullptr;
    }

    // A light at the origin pointing along +x.
    C_DynamicLight* Light(int32_t flags, float outerAngle, float radius = 400.0f) {
        auto* light = dynamic_cast<C_DynamicLight*>(m_net.CreateEntity(
            "CDynamicLight", kIndex, 1,
            {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", 0, 0, 0),
                                             ServerProp::Vec("m_angRotation", 0, 0, 0),
                                             ServerProp::Int("m_clrRender", BaseColor(255, 128, 32, 255))}),
             ServerProp::Int("m_Flags", flags), ServerProp::Int("m_LightStyle", 4),
             ServerProp::Float("m_Radius", radius), ServerProp::Int("m_Exponent", 0x102),
             ServerProp::Float("m_InnerAngle", 10.0f), ServerProp::Float("m_OuterAngle", outerAngle),
             ServerProp::Float("m_SpotRadius", 64.0f)}));
        DataChangedQueue_Deliver();
        return light;
    }
    void ThinkAt(float time) {
        m_engine->globals.curtime = time;
        ClientThinkList()->PerformThinks();
    }
    const dlight_t* Main() const { return m_engine->engineEffects.Find(kIndex); }
    const dlight_t* SpotEnd() const { return m_engine->engineEffects.Find(-kIndex); }
    // A wall across the beam, its face at x.
    host::TraceWorld::BoxId WallAt(float x) {
        return m_engine->trace.AddWorldBox(Vector(x, -100, -100), Vector(x + 10, 100, 100), 1);
    }
};

TEST_F(DynamicLightTest, TheMainLightShinesFromTheFirstThinkOnward) {
    ASSERT_NE(Light(0, 0.0f), nullptr);
    ThinkAt(kStart + 0.04f);
    EXPECT_EQ(Main(), nullptr);
    ThinkAt(kStart + 0.05f);
    const dlight_t* light = Main();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->key, kIndex);
    EXPECT_EQ(light->flags, 0);  // exactly the entity's flags
    EXPECT_EQ(light->style, 4);
    EXPECT_FLOAT_EQ(light->radius, 400.0f);
    EXPECT_EQ(light->r, 255);
    EXPECT_EQ(light->g, 128);
    EXPECT_EQ(light->b, 32);
    EXPECT_EQ(light->exponent, 2);  // the low byte
    EXPECT_FLOAT_EQ(light->direction.x, 1.0f);
    EXPECT_FLOAT_EQ(light->innerAngle, 10.0f);
    EXPECT_FLOAT_EQ(light->die, kStart + 0.05f + 1000000.0f);
    // A point light makes no spot end.
    EXPECT_EQ(SpotEnd(), nullptr);

    // Refreshed each frame; the same record.
    ThinkAt(kStart + 1.0f);
    EXPECT_EQ(Main(), light);
    EXPECT_FLOAT_EQ(light->die, kStart + 1.0f + 1000000.0f);
}

TEST_F(DynamicLightTest, TheSpotEndFadesWithTheSquareOfTheBeamLeft) {
    struct Case {
        float wall;  // 0: none
        bool lit;
        uint8_t r, g, b;
    } const cases[] = {
        {0.0f, false, 0, 0, 0},
        {300.0f, true, 15, 8, 2},     // 75 %: 1/16 of the colour, truncated
        {100.0f, true, 143, 72, 18},  // 25 %: 9/16
    };
    for (const Case& c : cases) {
        const host::TraceWorld::BoxId wall = c.wall > 0.0f ? WallAt(c.wall) : host::TraceWorld::kNoBox;
        m_engine->globals.curtime = kStart;
        ASSERT_NE(Light(0, 30.0f), nullptr);
        m_engine->renderView.ClearTouchedLights();
        ThinkAt(kStart + 0.05f);
        // The main light is a spot now: it leaves the world to the spot end.
        ASSERT_NE(Main(), nullptr);
        EXPECT_EQ(Main()->flags, DLIGHT_NO_WORLD_ILLUMINATION);
        const dlight_t* end = SpotEnd();
        if (!c.lit) {
            // Asked for, then put out at once.
            ASSERT_NE(end, nullptr);
            EXPECT_FLOAT_EQ(end->die, kStart + 0.05f);
            EXPECT_TRUE(m_engine->renderView.TouchedLights().empty());
        } else {
            ASSERT_NE(end, nullptr) << c.wall;
            EXPECT_EQ(end->key, -kIndex);
            EXPECT_NEAR(end->origin.x, c.wall, 0.1f);
            EXPECT_EQ(end->r, c.r) << c.wall;
            EXPECT_EQ(end->g, c.g) << c.wall;
            EXPECT_EQ(end->b, c.b) << c.wall;
            EXPECT_EQ(end->flags, DLIGHT_NO_MODEL_ILLUMINATION);
            EXPECT_FLOAT_EQ(end->radius, 64.0f);
            ASSERT_EQ(m_engine->renderView.TouchedLights().size(), 1u);
            EXPECT_EQ(m_engine->renderView.TouchedLights()[0].key, -kIndex);
        }
        m_net.ReleaseEntity(kIndex);
        m_engine->engineEffects.Forget();
        ClientThinkList()->PerformThinks();
        if (wall != host::TraceWorld::kNoBox) m_engine->trace.RemoveBox(wall);
    }
}

TEST_F(DynamicLightTest, EachFlagSwitchesOffOneLightAndKeepsTheOther) {
    WallAt(200.0f);
    // Flags 2 (and 8, which the spot end keeps): no main light.
    C_DynamicLight* light = Light(0xA, 30.0f);
    ThinkAt(kStart + 0.05f);
    EXPECT_EQ(light->m_pDynamicLight, nullptr);
    EXPECT_EQ(Main(), nullptr);
    ASSERT_NE(SpotEnd(), nullptr);
    EXPECT_EQ(SpotEnd()->flags, 0x8 | DLIGHT_NO_MODEL_ILLUMINATION);

    // Flags 1: the main light back, the spot end out.
    ASSERT_TRUE(m_net.UpdateEntity(kIndex, {ServerProp::Int("m_Flags", 1)}));
    DataChangedQueue_Deliver();
    ThinkAt(kStart + 1.0f);
    ASSERT_NE(Main(), nullptr);
    EXPECT_EQ(Main()->flags, 1);
    EXPECT_FLOAT_EQ(SpotEnd()->die, kStart + 1.0f);
    EXPECT_EQ(light->m_pSpotlightEnd, nullptr);

    // Flags 2 again: the main light goes out now.
    ASSERT_TRUE(m_net.UpdateEntity(kIndex, {ServerProp::Int("m_Flags", 2)}));
    DataChangedQueue_Deliver();
    ThinkAt(kStart + 2.0f);
    EXPECT_FLOAT_EQ(Main()->die, kStart + 2.0f);
    m_engine->engineEffects.DropExpired(kStart + 2.1f);
    EXPECT_EQ(Main(), nullptr);
}

TEST_F(DynamicLightTest, ALightTakenOverByAnotherKeyIsAskedForAgain) {
    C_DynamicLight* light = Light(0, 0.0f);
    ThinkAt(kStart + 0.05f);
    ASSERT_NE(light->m_pDynamicLight, nullptr);
    light->m_pDynamicLight->key = 99;  // the engine reused the record
    ThinkAt(kStart + 0.1f);
    ASSERT_NE(Main(), nullptr);
    EXPECT_EQ(light->m_pDynamicLight, Main());
    EXPECT_EQ(m_engine->engineEffects.Allocations().size(), 2u);
}

TEST_F(DynamicLightTest, TheSpotlightEndLightsJustAboveItAndLingersBriefly) {
    auto* end = dynamic_cast<C_SpotlightEnd*>(m_net.CreateEntity(
        "CSpotlightEnd", kIndex, 1,
        {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", 5, 6, 7),
                                         ServerProp::Int("m_clrRender", BaseColor(255, 100, 3, 128))}),
         ServerProp::Float("m_flLightScale", 20.0f), ServerProp::Float("m_Radius", 999.0f)}));
    ASSERT_NE(end, nullptr);
    DataChangedQueue_Deliver();
    ThinkAt(kStart);
    const dlight_t* light = Main();
    ASSERT_NE(light, nullptr);
    EXPECT_FLOAT_EQ(light->radius, 60.0f);
    EXPECT_FLOAT_EQ(light->origin.z, 12.0f);
    EXPECT_FLOAT_EQ(light->die, kStart + 0.05f);
    EXPECT_EQ(light->exponent, 0);
    // channel x alpha / 255, truncated.
    EXPECT_EQ(light->r, 128);
    EXPECT_EQ(light->g, 50);
    EXPECT_EQ(light->b, 1);

    // Every frame while the scale is above 0; at 0 it is left to die.
    ThinkAt(kStart + 0.016f);
    EXPECT_FLOAT_EQ(light->die, kStart + 0.066f);
    ASSERT_TRUE(m_net.UpdateEntity(kIndex, {ServerProp::Float("m_flLightScale", 0.0f)}));
    DataChangedQueue_Deliver();
    ThinkAt(kStart + 0.032f);
    EXPECT_FLOAT_EQ(light->die, kStart + 0.066f);
    m_engine->engineEffects.DropExpired(kStart + 0.07f);
    EXPECT_EQ(Main(), nullptr);
}

TEST_F(DynamicLightTest, TheHostsPoolsKeepTheirKeysApartAndDropExpiredRecords) {
    host::FakeEngineEffects& effects = m_engine->engineEffects;
    dlight_t* world = effects.CL_AllocDlight(5);
    dlight_t* entity = effects.CL_AllocElight(5);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(entity, nullptr);
    EXPECT_NE(world, entity);
    EXPECT_EQ(effects.FindElight(5), entity);
    world->die = 2.0f;
    entity->die = 1.0f;
    effects.DropExpired(1.5f);
    EXPECT_EQ(effects.FindElight(5), nullptr);
    EXPECT_EQ(effects.Find(5), world);
    EXPECT_EQ(effects.LiveElights(), 0);
    // A full pool refuses a new key until something expires.
    for (int32_t key = 100; key < 100 + host::FakeEngineEffects::kMaxDlights; ++key) {
        dlight_t* light = effects.CL_AllocElight(key);
        ASSERT_NE(light, nullptr);
        light->die = key == 100 ? 1.0f : 9.0f;
    }
    EXPECT_EQ(effects.CL_AllocElight(7), nullptr);
    effects.DropExpired(1.5f);
    EXPECT_NE(effects.CL_AllocElight(7), nullptr);
    EXPECT_NE(effects.FindElight(101), nullptr);
}

}  // namespace
