// An entity's settings from map key values: which keys the base knows (any
// letter case, the part before "#"), what each one changes, "angle" handed
// on as "angles" through the overridable operation, the formatted forms of
// vectors and floats, and reading every pair of a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "collisiontestenv.h"
#include "frame/mapentities.h"

using qmtest::ExpectVector;

namespace {

// Sees every key before the base does, as a subclass with keys of its own;
// a key listed in `refused` is answered false without reaching the base.
class KeyedEntity : public qmtest::CollisionEntity {
public:
    bool SetKeyValue(const char* key, const char* value) override {
        if (!key) return C_BaseEntity::SetKeyValue(key, value);
        seen.emplace_back(key, value);
        if (refused == key) return false;
        return C_BaseEntity::SetKeyValue(key, value);
    }
    std::vector<std::pair<std::string, std::string>> seen;
    std::string refused;
};

class MapKeysTest : public qmtest::CollisionWorld {
protected:
    KeyedEntity& Make() {
        auto entity = std::make_unique<KeyedEntity>();
        KeyedEntity& e = *entity;
        m_entities.push_back(std::move(entity));
        e.Enter(-1);
        return e;
    }
};

void ExpectColor(const C_BaseEntity& e, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    EXPECT_EQ(e.m_clrRender[0], r);
    EXPECT_EQ(e.m_clrRender[1], g);
    EXPECT_EQ(e.m_clrRender[2], b);
    EXPECT_EQ(e.m_clrRender[3], a);
}

TEST_F(MapKeysTest, RenderColorKeepsAlpha) {
    for (const char* key : {"rendercolor", "RenderColor", "RENDERCOLOR32", "renderColor#2"}) {
        KeyedEntity& e = Make();
        e.SetRenderTint(1, 2, 3, 128);
        EXPECT_TRUE(e.SetKeyValue(key, "255 0 0")) << key;
        ExpectColor(e, 255, 0, 0, 128);
        // A fourth number is read but the alpha stays.
        EXPECT_TRUE(e.SetKeyValue(key, "10 20 30 40")) << key;
        ExpectColor(e, 10, 20, 30, 128);
    }
    KeyedEntity& e = Make();
    e.SetRenderTint(1, 2, 3, 128);
    EXPECT_TRUE(e.SetKeyValue("RenderAmt", "77"));
    ExpectColor(e, 1, 2, 3, 77);
    EXPECT_TRUE(e.SetKeyFloat("renderamt", 200.0f));
    ExpectColor(e, 1, 2, 3, 200);
}

TEST_F(MapKeysTest, FlagKeysSetOnlyForNonZero) {
    struct Case {
        const char* key;
        bool effects;  // m_fEffects, else m_iEFlags
        int32_t bit;
    };
    const Case cases[] = {
        {"disableshadows", true, EF_NOSHADOW},
        {"DisableReceiveShadows", true, EF_NORECEIVESHADOW},
        {"nodamageforces", false, EFL_NO_DAMAGE_FORCES},
    };
    for (const Case& c : cases) {
        KeyedEntity& e = Make();
        const int32_t effects = e.m_fEffects;
        const int32_t eflags = e.GetEntityFlagWord();
        EXPECT_TRUE(e.SetKeyValue(c.key, "0")) << c.key;
        EXPECT_EQ(e.m_fEffects, effects) << c.key;
        EXPECT_EQ(e.GetEntityFlagWord(), eflags) << c.key;

        EXPECT_TRUE(e.SetKeyValue(c.key, "2")) << c.key;
        const int32_t changed = c.effects ? e.m_fEffects ^ effects : e.GetEntityFlagWord() ^ eflags;
        EXPECT_EQ(changed, c.bit) << c.key;
        // "0" afterwards does not clear it.
        EXPECT_TRUE(e.SetKeyValue(c.key, "0")) << c.key;
        EXPECT_EQ(c.effects ? e.m_fEffects & c.bit : e.GetEntityFlagWord() & c.bit, c.bit) << c.key;
    }
}

TEST_F(MapKeysTest, BoxCornersAndPlacement) {
    KeyedEntity& e = Make();
    e.Collision().SetCollisionBox(Vector(-1, -1, -1), Vector(1, 1, 1));
    EXPECT_TRUE(e.SetKeyValue("mins", "-8 -9 -10"));
    ExpectVector(e.Collision().GetBoxMins(), Vector(-8, -9, -10));
    ExpectVector(e.Collision().GetBoxMaxs(), Vector(1, 1, 1));
    EXPECT_TRUE(e.SetKeyValue("MAXS", "4 5 6"));
    ExpectVector(e.Collision().GetBoxMins(), Vector(-8, -9, -10));
    ExpectVector(e.Collision().GetBoxMaxs(), Vector(4, 5, 6));

    // The key is read up to "#" without being written to.
    char key[] = "origin#x";
    EXPECT_TRUE(e.SetKeyValue(key, "10 -20 30.5"));
    ExpectVector(e.GetWorldPosition(), Vector(10, -20, 30.5f));
    EXPECT_STREQ(key, "origin#x");

    EXPECT_TRUE(e.SetKeyValue("Angles", "10 20 30"));
    const QAngle& angles = e.GetWorldRotation();
    EXPECT_FLOAT_EQ(angles.x, 10.0f);
    EXPECT_FLOAT_EQ(angles.y, 20.0f);
    EXPECT_FLOAT_EQ(angles.z, 30.0f);

    EXPECT_TRUE(e.SetKeyVector("origin", 1.5f, -2.0f, 3.0f));
    ExpectVector(e.GetWorldPosition(), Vector(1.5f, -2.0f, 3.0f));
    EXPECT_EQ(e.seen.back().second, "1.500000 -2.000000 3.000000");
}

TEST_F(MapKeysTest, UnknownKeysAnswerFalseAndChangeNothing) {
    KeyedEntity& e = Make();
    e.SetRenderTint(1, 2, 3, 4);
    for (const char* key : {"targetname", "origin2", "#origin", "", "render color", "anglesx", "min"}) {
        EXPECT_FALSE(e.SetKeyValue(key, "5 6 7")) << '"' << key << '"';
    }
    ExpectColor(e, 1, 2, 3, 4);
    ExpectVector(e.GetWorldPosition(), Vector());
    EXPECT_FALSE(e.SetKeyValue(nullptr, "1"));
}

TEST_F(MapKeysTest, AngleBecomesAnglesThroughTheOverride) {
    struct Case {
        const char* value;
        const char* angles;  // the text the "angles" key receives
        float pitch;
        float yaw;
        float roll;
    };
    const Case cases[] = {
        {"-1", "-90 0 0", -90, 0, 0},
        {"-1.75", "-90 0 0", -90, 0, 0},
        {"-5", "90 0 0", 90, 0, 0},
        {"-0.5", "90 0 0", 90, 0, 0},
        {"-2", "90 0 0", 90, 0, 0},
        {"45", "10.000000 45.000000 20.000000", 10, 45, 20},
        {"0", "10.000000 0.000000 20.000000", 10, 0, 20},
    };
    for (const Case& c : cases) {
        KeyedEntity& e = Make();
        e.SetWorldRotation(QAngle(10, 99, 20));
        EXPECT_TRUE(e.SetKeyValue("ANGLE", c.value)) << c.value;
        ASSERT_EQ(e.seen.size(), 2u) << c.value;
        EXPECT_EQ(e.seen[1].first, "angles") << c.value;
        EXPECT_EQ(e.seen[1].second, c.angles) << c.value;
        const QAngle& angles = e.GetWorldRotation();
        EXPECT_FLOAT_EQ(angles.x, c.pitch) << c.value;
        EXPECT_FLOAT_EQ(angles.y, c.yaw) << c.value;
        EXPECT_FLOAT_EQ(angles.z, c.roll) << c.value;
    }

    // The answer is the one "angles" gets.
    KeyedEntity& refusing = Make();
    refusing.refused = "angles";
    EXPECT_FALSE(refusing.SetKeyValue("angle", "30"));
}

TEST_F(MapKeysTest, HugeValuesFormatWhole) {
    // Three floats near the top of their range print as about 140
    // characters; every one of them reaches the key.
    constexpr float kHuge = 3.4e38f;
    KeyedEntity& e = Make();
    e.SetWorldRotation(QAngle(-kHuge, 0, -kHuge));
    EXPECT_TRUE(e.SetKeyFloat("angle", kHuge));
    ASSERT_EQ(e.seen.size(), 2u);
    const std::string& angles = e.seen[1].second;
    EXPECT_GT(angles.size(), 64u);
    EXPECT_EQ(std::count(angles.begin(), angles.end(), ' '), 2);
    EXPECT_EQ(angles.substr(angles.size() - 7), ".000000");

    EXPECT_TRUE(e.SetKeyVector("mins", -kHuge, -kHuge, -kHuge));
    EXPECT_FLOAT_EQ(e.Collision().GetBoxMins().x, -kHuge);
}

TEST_F(MapKeysTest, ReadsEveryPairOfTheBlock) {
    const std::string text =
        "{\n\"classname\" \"prop_test\"\n\"origin   \" \"1 2 3\"\n\"rendercolor\" \"9 8 7\"\n"
        "\"origin#1\" \"4 5 6\"\n} {";
    KeyedEntity& e = Make();
    CEntityMapData data(text.c_str() + 1);
    MapToken key;
    MapToken value;
    ASSERT_TRUE(data.GetNextKey(key, value));  // reading starts over from the block's start

    EXPECT_FALSE(e.ReadMapKeys(&data));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"classname", "prop_test"}, {"origin", "1 2 3"}, {"rendercolor", "9 8 7"}, {"origin#1", "4 5 6"}};
    EXPECT_EQ(e.seen, expected);
    ExpectVector(e.GetWorldPosition(), Vector(4, 5, 6));
    ExpectColor(e, 9, 8, 7, 255);
    // The caller goes on from where the walk stopped.
    EXPECT_STREQ(data.CurrentPosition(), "\n} {");

    KeyedEntity& empty = Make();
    const std::string emptyBlock = "{ }";
    CEntityMapData none(emptyBlock.c_str() + 1);
    EXPECT_FALSE(empty.ReadMapKeys(&none));
    EXPECT_TRUE(empty.seen.empty());
    EXPECT_FALSE(empty.ReadMapKeys(nullptr));
}

}  // namespace
