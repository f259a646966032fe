// The entity, player, clock and texture-frame material proxies and the
// water-LOD and world-size proxies, bound through the host's material fake:
// every registered name initialises on a material set up for it, each
// proxy's value on its main path and at its edges, the binds that must
// leave the material alone, and the references the logo proxy holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../entities/enginebinding.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/c_world.h"
#include "frame/interface.h"
#include "host/fakeengine.h"
#include "host/fakematerialsystem.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "math/matrix4x4.h"
#include "render/entityproxies.h"
#include "render/materialproxybase.h"
#include "render/viewproxies.h"
#include "render/viewrender.h"
#include "support/testsupport.h"

// Runs material proxies against a fake engine and checks what they write into a fake material's
// variables. The fixture binds the engine interfaces, then fills one material with variables that
// the key blocks name. A test creates a proxy by its registered name, lets Init resolve those
// names, calls OnBind with the subject as an untyped pointer and reads the variables back. The
// engine globals, the local player, the current view and the material are shared between steps, so
// tests reset a variable before a bind whose effect they must tell apart. Proxies live in test
// scope and are released before TearDown unbinds the engine.
extern ConCommand r_cheapwaterstart;

namespace {

using host::FakeMaterial;
using host::FakeMaterialVar;

// KeyValues blocks are given back through Destroy(), so the default deleter of unique_ptr, which
// would call delete, must not be used for them.
struct KeyValuesDeleter {
    void operator()(KeyValues* kv) const { kv->Destroy(); }
};
using KeyValuesPtr = std::unique_ptr<KeyValues, KeyValuesDeleter>;

// Release() ends a proxy's life and gives back the textures it holds; the logo test reads
// reference counts after this has run.
struct ProxyDeleter {
    void operator()(IMaterialProxy* proxy) const { proxy->Release(); }
};
using ProxyPtr = std::unique_ptr<IMaterialProxy, ProxyDeleter>;

using Keys = std::vector<std::pair<const char*, const char*>>;

// An empty list still yields a real block with no keys, so Init gets a non-null pointer even for
// proxies that take no parameters.
KeyValuesPtr Block(const Keys& keys) {
    KeyValuesPtr kv(new KeyValues("proxy"));
    for (const auto& [k, v] : keys) kv->SetString(k, v);
    return kv;
}

// The factory knows a proxy by its name with the interface version appended, so the bare name
// alone would not match. The cast from the untyped result relies on the factory having returned an
// IMaterialProxy pointer.
ProxyPtr CreateProxy(const std::string& name) {
    const std::string full = name + IMATERIAL_PROXY_INTERFACE_VERSION;
    return ProxyPtr(static_cast<IMaterialProxy*>(CreateInterface(full.c_str(), nullptr)));
}

// An entity whose centre, health and axes the test sets.
class ProxyEntity : public C_BaseEntity {
public:
    const Vector& GetWorldCenter() override { return centre; }
    int32_t GetHealthAmount() const override { return health; }
    int32_t GetMaxHealthAmount() const override { return maxHealth; }
    // The bind pointer loses its type, so the conversion to IClientRenderable must come first.
    // With several base classes that part may sit at another address than the entity itself, and a
    // plain void pointer to the entity could then be misread.
    void* Bound() { return static_cast<IClientRenderable*>(this); }

    Vector centre;
    int32_t health = 0;
    // One rather than zero, because a maximum of zero has a meaning of its own: it counts as full
    // health.
    int32_t maxHealth = 1;
};

// Stands in as the local player; overriding the centre lets a test place it without a model or
// bounds.
class ProxyPlayer : public C_BasePlayer {
public:
    const Vector& GetWorldCenter() override { return centre; }
    Vector centre;
};

// Holds the engine, texture and material that the proxies work on, and the helpers that make a
// proxy and read its result.
class EntityProxiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmtest::BindEngineInterfaces(m_engine);
        materials = &m_engine.materialSystem;
        // Sets the upper bound for player indices: the logo test counts on 8 being the last valid
        // one and 9 being out of range.
        m_engine.globals.maxClients = 8;
        m_texture.SetAnimationFrames(4);
        Fill();
    }
    // Tests set the local player to an object on their own stack, which is gone by now. Without
    // the reset the next test would start with a dangling player.
    void TearDown() override {
        C_BasePlayer::SetLocalPlayer(nullptr);
        materials = nullptr;
        qmtest::UnbindEngineInterfaces();
    }

    // Output variables start at -1 to show whether a bind wrote to them. This is kept apart from
    // SetUp because one test replaces the material for each row and has to fill it again.
    void Fill() {
        m_material.AddVar("$result")->SetFloatValue(-1.0f);
        const float v3[3] = {-1.0f, -1.0f, -1.0f};
        m_material.AddVar("$vresult")->SetVecValue(v3, 3);
        // The type held here matters as well as the name: TextureScroll writes a whole matrix to
        // this variable but plain offsets to the vector one.
        m_material.AddVar("$matrix")->SetMatrixValue(Matrix4x4{});
        m_material.AddVar("$tex")->SetTextureValue(&m_texture);
        m_material.AddVar("$frame")->SetIntValue(-1);
        m_material.AddVar("$lighting")->SetFloatValue(0.5f);
        m_material.AddVar("$two")->SetFloatValue(2.0f);
        m_material.AddVar("$basetexture")->SetStringValue("decals/logo");
        // Centre, scale, rotation and translation are the inputs of the worked sum in the
        // TextureTransform test; changing one of them changes the expected point there.
        const float centre[2] = {0.25f, 0.75f};
        m_material.AddVar("$center")->SetVecValue(centre, 2);
        const float scale[2] = {2.0f, 4.0f};
        m_material.AddVar("$scale")->SetVecValue(scale, 2);
        m_material.AddVar("$rotate")->SetFloatValue(90.0f);
        const float offset[2] = {0.5f, -1.0f};
        m_material.AddVar("$translate")->SetVecValue(offset, 2);
        const float zero[3] = {0.0f, 0.0f, 0.0f};
        // An axis of no length cannot be normalised, which drives MatrixRotate to its fallback
        // axis.
        m_material.AddVar("$zeroaxis")->SetVecValue(zero, 3);
        const float xAxis[3] = {3.0f, 0.0f, 0.0f};
        m_material.AddVar("$xaxis")->SetVecValue(xAxis, 3);
        m_material.AddVar("$CHEAPWATERSTARTDISTANCE")->SetFloatValue(-1.0f);
        m_material.AddVar("$CHEAPWATERENDDISTANCE")->SetFloatValue(-1.0f);
        // Stand for bounds read from a material file. They differ from the world's bounds in the
        // WorldDims test, so a write can be told from no write.
        const float mins[3] = {-7.0f, -7.0f, -7.0f}, maxs[3] = {7.0f, 7.0f, 7.0f};
        m_material.AddVar("$world_mins")->SetVecValue(mins, 3);
        m_material.AddVar("$world_maxs")->SetVecValue(maxs, 3);
    }

    // The key block is freed when this returns, before the caller's first OnBind, so a proxy has
    // to take what it needs from the block during Init.
    ProxyPtr Make(const char* name, const Keys& keys) {
        KeyValuesPtr kv = Block(keys);
        ProxyPtr proxy = CreateProxy(name);
        // The fatal ASSERT macros need a void function, and this one returns a value, hence EXPECT
        // followed by a null check.
        EXPECT_NE(proxy, nullptr) << name;
        if (proxy) {
            EXPECT_TRUE(proxy->Init(&m_material, kv.get())) << name;
        }
        return proxy;
    }

    FakeMaterialVar* Var(const char* name) { return m_material.Var(name); }
    float Result() { return Var("$result")->GetFloatValue(); }

    // Members are destroyed in reverse order: the material goes before the texture it points to,
    // and the engine goes last.
    host::FakeEngine m_engine;
    host::FakeTexture m_texture{host::RenderTargetParams{"flipbook"}, 0};
    FakeMaterial m_material{"test/entityproxies", false};
};

// ---- every registered name ----

TEST_F(EntityProxiesTest, EveryRegisteredNameInitialisesOnAMaterialSetUpForIt) {
    // PlayerLogo's Init looks this texture up and fails when it gets the error texture, so it must
    // be added before the loop.
    m_engine.materialSystem.AddTexture("decals/YBlood1");
    FakeMaterial& m = m_material;
    // This and the six variables below are named by no key block in the table, and no other test
    // needs them, so they stay out of Fill.
    m.AddVar("$alpha")->SetFloatValue(1.0f);
    for (const char* name :
         {"$basetextureoffset", "$basetexturescale", "$basetexturetransform", "$falloffoffset", "$falloffdistance",
          "$falloffamount"})
        m.AddVar(name)->SetFloatValue(0.0f);
    const Keys result = {{"resultVar", "$result"}};
    // Init alone runs here, so the operands' values play no part; the variables just have to
    // exist.
    const Keys function = {{"resultVar", "$result"}, {"srcVar1", "$two"}, {"srcVar2", "$two"}};
    const Keys animated = {{"animatedTextureVar", "$tex"}, {"animatedTextureFrameNumVar", "$frame"}};
    struct Case {
        const char* name;
        Keys keys;
    } cases[] = {
        {"Alpha", {}},
        {"AnimatedEntityTexture", animated},
        {"AnimatedOffsetTexture", animated},
        {"AnimatedTexture", animated},
        {"BreakableSurface", {}},
        {"ConveyorScroll", {{"textureScrollVar", "$vresult"}}},
        {"MaterialModify", {}},
        {"MaterialModifyAnimated", animated},
        {"Shadow", {}},
        {"ShadowModel", {}},
        {"Dummy", {}},
        {"lampbeam", {}},
        {"lamphalo", {}},
        {"Add", function},
        {"Subtract", function},
        {"Multiply", function},
        {"Divide", function},
        {"Clamp", {{"resultVar", "$result"}, {"srcVar1", "$two"}}},
        {"Sine", result},
        {"Equals", {{"resultVar", "$result"}, {"srcVar1", "$two"}}},
        {"Frac", {{"resultVar", "$result"}, {"srcVar1", "$two"}}},
        {"LinearRamp", result},
        {"UniformNoise", result},
        {"GaussianNoise", result},
        {"Exponential", {{"resultVar", "$result"}, {"srcVar1", "$two"}}},
        {"Abs", {{"resultVar", "$result"}, {"srcVar1", "$two"}}},
        {"Empty", {}},
        {"LessOrEqual",
         {{"lessEqualVar", "$two"}, {"greaterVar", "$two"}, {"resultVar", "$result"}, {"srcVar1", "$two"},
          {"srcVar2", "$two"}}},
        {"TextureTransform", result},
        {"MatrixRotate", {{"resultVar", "$matrix"}}},
        {"Health", result},
        {"PlayerProximity", result},
        {"PlayerView", result},
        {"PlayerSpeed", result},
        {"PlayerPosition", {{"resultVar", "$vresult"}}},
        {"EntitySpeed", result},
        {"EntityRandom", result},
        {"PlayerLogo", {}},
        {"Pupil", {{"TextureVar", "$tex"}, {"TextureFrameNumVar", "$frame"}}},
        {"TextureScroll", {{"textureScrollVar", "$vresult"}}},
        {"CurrentTime", result},
        {"ToggleTexture", {{"toggleTextureVar", "$tex"}, {"toggleTextureFrameNumVar", "$frame"}}},
        {"WaterLOD", {}},
        {"WorldDims", {}},
        // Lights particle spheres; needs none of the material's variables.
        {"ParticleSphereProxy", {}},
    };
    // Guards against a row lost by accident. It counts table rows, so a newly registered name
    // needs both its own row and a new total here.
    ASSERT_EQ(sizeof(cases) / sizeof(cases[0]), 45u);
    for (const Case& c : cases) {
        KeyValuesPtr kv = Block(c.keys);
        ProxyPtr proxy = CreateProxy(c.name);
        // Fatal, because the next line calls through the pointer.
        ASSERT_NE(proxy, nullptr) << c.name;
        EXPECT_TRUE(proxy->Init(&m, kv.get())) << c.name;
    }
}

TEST_F(EntityProxiesTest, InitFailsWithoutWhatEachProxyNeeds) {
    // The rows fail for one of three reasons: a required key is left out, as with TextureScroll
    // and no keys; a key names a variable the material lacks, "$gone", even for an optional key
    // such as "scale"; or the texture needed is absent. Indexing with "$gone[1]" does not hide
    // that the variable is missing.
    struct Case {
        const char* name;
        Keys keys;
    } cases[] = {
        {"Health", {{"resultVar", "$gone"}}},
        {"Health", {{"resultVar", "$result"}, {"scale", "$gone"}}},
        {"EntityRandom", {{"resultVar", "$result"}, {"scale", "$gone[1]"}}},
        {"PlayerProximity", {}},
        {"CurrentTime", {{"resultVar", "$gone"}}},
        {"TextureTransform", {{"centerVar", "$center"}}},
        {"MatrixRotate", {{"resultVar", "$matrix"}, {"angle", "$gone"}}},
        {"TextureScroll", {}},
        {"TextureScroll", {{"textureScrollVar", "$vresult"}, {"textureScrollRate", "$gone"}}},
        {"ToggleTexture", {{"toggleTextureVar", "$tex"}}},
        {"ToggleTexture", {{"toggleTextureFrameNumVar", "$frame"}}},
        {"Pupil", {{"TextureVar", "$tex"}}},
        {"Pupil", {{"TextureVar", "$tex"}, {"TextureFrameNumVar", "$frame"}, {"PupilOpenRate", "$gone"}}},
        // No "decals/YBlood1" in the material system: the error texture.
        {"PlayerLogo", {}},
    };
    for (const Case& c : cases) {
        KeyValuesPtr kv = Block(c.keys);
        ProxyPtr proxy = CreateProxy(c.name);
        ASSERT_NE(proxy, nullptr) << c.name;
        // The number of keys helps to tell rows of one name apart, such as Health with one key and
        // with two.
        EXPECT_FALSE(proxy->Init(&m_material, kv.get())) << c.name << " " << c.keys.size();
    }

    // Has no variables at all, for the proxies that look theirs up by fixed names instead of
    // through keys.
    FakeMaterial bare("test/bare", false);
    KeyValuesPtr kv = Block({});
    for (const char* name : {"WaterLOD", "PlayerLogo"}) {
        ProxyPtr proxy = CreateProxy(name);
        EXPECT_FALSE(proxy->Init(&bare, kv.get())) << name;
    }
    // Only the start distance: still no.
    bare.AddVar("$CHEAPWATERSTARTDISTANCE");
    ProxyPtr water = CreateProxy("WaterLOD");
    EXPECT_FALSE(water->Init(&bare, kv.get()));
    // The world size needs nothing of the material.
    ProxyPtr dims = CreateProxy("WorldDims");
    EXPECT_TRUE(dims->Init(&bare, kv.get()));
}

// ---- entity values ----

TEST_F(EntityProxiesTest, HealthIsTheFractionTimesTheScale) {
    // The fraction is held to 0..1 before the scale is applied: 500/10 gives 1 and -5/10 gives 0.
    // The scaled value itself is not held, since 7/0 counts as 1 and a scale of 3 makes it 3. The
    // scale may be a number or a variable's name, so "2" and "$two" agree.
    struct Case {
        int32_t health, maxHealth;
        const char* scale;  // null: the default
        float expected;
    } cases[] = {
        {50, 100, nullptr, 0.5f},
        {50, 100, "2", 1.0f},
        {50, 100, "$two", 1.0f},
        {7, 0, "3", 3.0f},   // no maximum counts as full health
        {-5, 10, nullptr, 0.0f},
        {500, 10, nullptr, 1.0f},
    };
    for (const Case& c : cases) {
        Keys keys = {{"resultVar", "$result"}};
        if (c.scale) keys.push_back({"scale", c.scale});
        ProxyPtr proxy = Make("Health", keys);
        ProxyEntity entity;
        entity.health = c.health;
        entity.maxHealth = c.maxHealth;
        proxy->OnBind(entity.Bound());
        EXPECT_FLOAT_EQ(Result(), c.expected) << c.health << "/" << c.maxHealth;
    }
}

TEST_F(EntityProxiesTest, EntitySpeedRandomAndTime) {
    ProxyEntity entity;
    // A 3-4-5 triangle: the speed is the length of the velocity, sqrt(9 + 16) = 5.
    entity.SetWorldVelocity(Vector(3.0f, 4.0f, 0.0f));
    // Fixed here so that the result is exact: 0.25 times the scale in "$two" is 0.5.
    entity.m_flProxyRandomValue = 0.25f;
    m_engine.globals.curtime = 12.5f;

    ProxyPtr speed = Make("EntitySpeed", {{"resultVar", "$result"}});
    speed->OnBind(entity.Bound());
    EXPECT_FLOAT_EQ(Result(), 5.0f);

    ProxyPtr random = Make("EntityRandom", {{"resultVar", "$result"}, {"scale", "$two"}});
    random->OnBind(entity.Bound());
    EXPECT_FLOAT_EQ(Result(), 0.5f);

    // The clock needs no entity: world surfaces bind with none.
    ProxyPtr time = Make("CurrentTime", {{"resultVar", "$vresult"}});
    time->OnBind(nullptr);
    // A single value bound to a vector variable is written to all three components.
    for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(Var("$vresult")->Component(i), 12.5f);
}

TEST_F(EntityProxiesTest, EntityAndPlayerProxiesLeaveTheMaterialAloneWithoutTheirSubject) {
    ProxyPlayer player;
    ProxyEntity entity;
    // A subject is missing in one of two ways: no bound entity or no local player. PlayerSpeed
    // measures the player alone, yet it still leaves the material as it is when no entity is
    // bound.
    struct Case {
        const char* name;
        bool withPlayer;
        void* bound;
    } cases[] = {
        {"Health", true, nullptr},
        {"EntitySpeed", true, nullptr},
        {"EntityRandom", true, nullptr},
        {"PlayerProximity", true, nullptr},
        {"PlayerProximity", false, entity.Bound()},
        {"PlayerView", false, entity.Bound()},
        {"PlayerSpeed", true, nullptr},
        {"PlayerSpeed", false, entity.Bound()},
        {"PlayerPosition", false, entity.Bound()},
    };
    for (const Case& c : cases) {
        // The previous row's proxy was released at the end of its iteration, so nothing still
        // refers to the variables thrown away here. Replacing them must come before Make, which
        // resolves names against the new set.
        m_material = FakeMaterial("test/entityproxies", false);
        Fill();
        C_BasePlayer::SetLocalPlayer(c.withPlayer ? &player : nullptr);
        // PlayerPosition writes a vector, the others a single number. The name is wrapped in a
        // string because comparing two char pointers would compare addresses.
        const char* var = std::string(c.name) == "PlayerPosition" ? "$vresult" : "$result";
        ProxyPtr proxy = Make(c.name, {{"resultVar", var}});
        // Fill has already written once, so the count is taken after Init and compared after the
        // bind. Counting also catches a write of an unchanged value, which comparing values would
        // miss.
        const int32_t writes = Var(var)->Writes();
        proxy->OnBind(c.bound);
        EXPECT_EQ(Var(var)->Writes(), writes) << c.name << " player " << c.withPlayer;
    }
}

// ---- local player ----

TEST_F(EntityProxiesTest, PlayerProxiesMeasureFromTheLocalPlayer) {
    ProxyPlayer player;
    // The entity stands 200 units along +y from here, which is where a yaw of 90 degrees faces.
    player.centre = Vector(100.0f, 0.0f, 0.0f);
    player.SetWorldRotation(QAngle(0.0f, 90.0f, 0.0f));  // facing +y
    player.SetWorldVelocity(Vector(0.0f, 30.0f, 40.0f));
    C_BasePlayer::SetLocalPlayer(&player);
    ProxyEntity entity;
    entity.centre = Vector(100.0f, 200.0f, 0.0f);

    // Proximity is the distance times the scale, 200 x 0.002 = 0.4 by default. View is the cosine
    // between the facing and the direction to the entity, 1 here, with a default scale of 2. Speed
    // is sqrt(900 + 1600) = 50 times 0.005 = 0.25. The view row expecting -1 follows one that left
    // 2 in "$result", so it cannot pass on Fill's starting value.
    struct Case {
        const char* name;
        const char* scale;  // null: the default
        float expected;
    } cases[] = {
        {"PlayerProximity", nullptr, 200.0f * 0.002f},
        {"PlayerProximity", "0.5", 100.0f},
        {"PlayerView", nullptr, 2.0f},  // looking straight at it
        {"PlayerView", "-1", -1.0f},
        {"PlayerSpeed", nullptr, 50.0f * 0.005f},
        {"PlayerSpeed", "1", 50.0f},
    };
    for (const Case& c : cases) {
        Keys keys = {{"resultVar", "$result"}};
        if (c.scale) keys.push_back({"scale", c.scale});
        ProxyPtr proxy = Make(c.name, keys);
        proxy->OnBind(entity.Bound());
        EXPECT_NEAR(Result(), c.expected, 1e-4f) << c.name << " " << (c.scale ? c.scale : "default");
    }

    // Sideways: the facing is at right angles to the entity.
    player.SetWorldRotation(QAngle(0.0f, 0.0f, 0.0f));
    // A yaw of 0 faces +x while the entity lies along +y, so the dot product is (1, 0, 0) . (0, 1,
    // 0) = 0.
    ProxyPtr view = Make("PlayerView", {{"resultVar", "$result"}});
    view->OnBind(entity.Bound());
    EXPECT_NEAR(Result(), 0.0f, 1e-5f);

    // Half the player's centre (100, 0, 0). The entity's centre would have given 100 in y, so the
    // zero there shows whose position is used.
    ProxyPtr position = Make("PlayerPosition", {{"resultVar", "$vresult"}, {"scale", "0.5"}});
    position->OnBind(entity.Bound());
    EXPECT_FLOAT_EQ(Var("$vresult")->Component(0), 50.0f);
    EXPECT_FLOAT_EQ(Var("$vresult")->Component(1), 0.0f);
    EXPECT_FLOAT_EQ(Var("$vresult")->Component(2), 0.0f);
}

// ---- texture scroll ----

float CircularGap(float a, float b) {
    // Expects both values in 0..1. For 0.99999 and 0 the plain gap is 0.99999, but the way round
    // the circle is 0.00001, and the smaller one counts.
    const float gap = std::fabs(a - b);
    return std::fmin(gap, 1.0f - gap);
}

TEST_F(EntityProxiesTest, TextureScrollKeepsOffsetsInTheUnitRange) {
    // The distance is time x rate, split into s by the cosine of the angle and t by its sine, then
    // wrapped. With 1 x 0.3 at 270 degrees the sine is -1, so t is -0.3, which wraps to 0.7.
    struct Case {
        float time, rate, angle;
        float s, t;
    } cases[] = {
        {10.0f, 0.25f, 0.0f, 0.5f, 0.0f},
        {10.0f, 0.25f, 180.0f, 0.5f, 0.0f},  // -2.5 comes round to 0.5
        {10.0f, 0.25f, 90.0f, 0.0f, 0.5f},
        {4.0f, -0.75f, 0.0f, 0.0f, 0.0f},    // -3: a whole number of widths
        {1.0f, 0.3f, 270.0f, 0.0f, 0.7f},    // -0.3
    };
    for (const Case& c : cases) {
        char rate[32], angle[32];
        // Key values are text, so the numbers are printed into strings before they go into the
        // block.
        std::snprintf(rate, sizeof rate, "%g", static_cast<double>(c.rate));
        std::snprintf(angle, sizeof angle, "%g", static_cast<double>(c.angle));
        ProxyPtr proxy =
            Make("TextureScroll", {{"textureScrollVar", "$vresult"}, {"textureScrollRate", rate}, {"textureScrollAngle", angle}});
        // Set after Init on purpose: the offset comes from the clock as it stands at the bind.
        m_engine.globals.curtime = c.time;
        proxy->OnBind(nullptr);
        SCOPED_TRACE(angle);
        // Offsets are compared round the unit circle: a hair below 0 comes
        // back as a hair below 1.
        EXPECT_NEAR(CircularGap(Var("$vresult")->Component(0), c.s), 0.0f, 1e-5f);
        EXPECT_NEAR(CircularGap(Var("$vresult")->Component(1), c.t), 0.0f, 1e-5f);
        EXPECT_FLOAT_EQ(Var("$vresult")->Component(2), 0.0f);
        // The circular comparison alone would accept 1.0 where 0 is expected, since the gap of 1
        // comes round to 0. These two checks keep the range half open.
        EXPECT_GE(Var("$vresult")->Component(0), 0.0f);
        EXPECT_LT(Var("$vresult")->Component(0), 1.0f);
    }

    // A matrix variable gets the scale on the diagonal and the offsets in
    // the last column.
    ProxyPtr proxy = Make("TextureScroll", {{"textureScrollVar", "$matrix"},
                                            {"textureScrollRate", "0.25"},
                                            {"textureScale", "3"}});
    m_engine.globals.curtime = 10.0f;
    proxy->OnBind(nullptr);
    const Matrix4x4& m = Var("$matrix")->Matrix();
    // No angle is given, so the whole scroll of 10 x 0.25 = 2.5 goes into s as 0.5 and t stays 0.
    // The scale reaches the first two diagonal entries but not the third.
    const float expected[4][4] = {{3, 0, 0, 0.5f}, {0, 3, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t col = 0; col < 4; ++col) EXPECT_NEAR(m[r][col], expected[r][col], 1e-6f) << r << col;
}

TEST(EntityProxyWrap, OffsetsComeIntoTheUnitRange) {
    // Each result equals the input less its floor: -0.25 - (-1) = 0.75 and 2.75 - 2 = 0.75. Whole
    // numbers of either sign give 0, so 1 itself is outside the range.
    const float cases[][2] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 0.0f},   {2.75f, 0.75f},
                              {-0.25f, 0.75f}, {-2.5f, 0.5f}, {-1.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(EntityProxy_WrapOffset(c[0]), c[1]) << c[0];
}

// ---- texture frames ----

TEST_F(EntityProxiesTest, ToggleTextureWrapsOrHoldsTheLastFrame) {
    // Wrapping takes the remainder, 6 mod 4 = 2; holding stops at the last frame, 4 - 1 = 3. A
    // frame inside the range comes through unchanged either way. A count of zero or less must be
    // caught before the division.
    struct Case {
        int32_t frames;
        uint8_t entityFrame;
        const char* wrap;  // null: the default (wrap)
        int32_t expected;  // -1: the frame variable is not written
    } cases[] = {
        {4, 6, nullptr, 2}, {4, 6, "1", 2}, {4, 6, "0", 3}, {4, 2, "0", 2},
        {4, 3, nullptr, 3}, {1, 200, nullptr, 0},
        // No frames to choose from: nothing is set.
        {0, 6, nullptr, -1}, {0, 6, "0", -1}, {-3, 6, nullptr, -1},
    };
    for (const Case& c : cases) {
        m_texture.SetAnimationFrames(c.frames);
        // The variable keeps its value from row to row, so it goes back to -1, the mark of a frame
        // not written.
        Var("$frame")->SetIntValue(-1);
        Keys keys = {{"toggleTextureVar", "$tex"}, {"toggleTextureFrameNumVar", "$frame"}};
        if (c.wrap) keys.push_back({"toggleShouldWrap", c.wrap});
        ProxyPtr proxy = Make("ToggleTexture", keys);
        ProxyEntity entity;
        entity.m_iTextureFrameIndex = c.entityFrame;
        proxy->OnBind(entity.Bound());
        EXPECT_EQ(Var("$frame")->GetIntValue(), c.expected) << c.frames << " " << int(c.entityFrame);
        proxy->OnBind(nullptr);  // no entity: untouched
        EXPECT_EQ(Var("$frame")->GetIntValue(), c.expected);
    }

    // A variable that holds no texture picks nothing.
    Var("$frame")->SetIntValue(-1);
    // Init succeeds because both variables exist; that "$two" holds a number and no texture shows
    // up at the bind.
    ProxyPtr proxy = Make("ToggleTexture", {{"toggleTextureVar", "$two"}, {"toggleTextureFrameNumVar", "$frame"}});
    ProxyEntity entity;
    proxy->OnBind(entity.Bound());
    EXPECT_EQ(Var("$frame")->GetIntValue(), -1);
}

TEST_F(EntityProxiesTest, PupilWithoutLightingWarnsAndFails) {
    FakeMaterial bare("test/eye", false);
    bare.AddVar("$tex")->SetTextureValue(&m_texture);
    bare.AddVar("$frame");
    KeyValuesPtr kv = Block({{"TextureVar", "$tex"}, {"TextureFrameNumVar", "$frame"}});
    ProxyPtr proxy = CreateProxy("Pupil");
    // Must be in place before Init, which is where the warning is printed.
    qmtest::SpewCapture spew;
    EXPECT_FALSE(proxy->Init(&bare, kv.get()));
    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(spew.Lines().size(), 1u);
    EXPECT_EQ(spew.Lines()[0].type, SpewType::Warning);
    EXPECT_EQ(spew.Lines()[0].text,
              "Materials using the pupil proxy must have a field called $lighting which has a value of 0.5!\n");
}

TEST_F(EntityProxiesTest, PupilFollowsTheLightAtLimitedRates) {
    m_texture.SetAnimationFrames(20);
    m_engine.globals.frametime = 0.05f;  // 20 frames a second
    ProxyPtr proxy = Make("Pupil", {{"TextureVar", "$tex"}, {"TextureFrameNumVar", "$frame"}});
    ProxyEntity entity;

    // The frame is the new level times the 20 frames, cut to a whole number: 0.505 x 20 = 10.1
    // gives 10 and 0.4985 x 20 = 9.97 gives 9. A level of 1 would give 20, so it is held to 19. A
    // light of 1.004 asks for 0.502, a rise of 0.002 that fits within the limit of 0.005.
    struct Case {
        float light;     // grey level of the light at the eye
        float lastLevel; // "$lighting" before the bind
        float level;
        int32_t frame;
    } cases[] = {
        // Bright light: (0.299 + 0.587 + 0.114) x 2 x 0.5 = 1, held to a
        // rise of 0.1 x 0.05.
        {2.0f, 0.5f, 0.505f, 10},
        // Dark: falls by at most 0.03 x 0.05.
        {0.0f, 0.5f, 0.4985f, 9},
        // Within reach: the level itself.
        {1.004f, 0.5f, 0.502f, 10},
        {0.999f, 0.5f, 0.4995f, 9},
        // The top level picks the last frame, not one past it.
        {2.0f, 1.0f, 1.0f, 19},
    };
    for (const Case& c : cases) {
        m_engine.engineClient.pointLight = Vector(c.light, c.light, c.light);
        // The proxy keeps its last level in this variable: it reads the old level at a bind and
        // writes the new one back. Without this line a row would carry on from the row before.
        Var("$lighting")->SetFloatValue(c.lastLevel);
        proxy->OnBind(entity.Bound());
        EXPECT_NEAR(Var("$lighting")->GetFloatValue(), c.level, 1e-5f) << c.light;
        EXPECT_EQ(Var("$frame")->GetIntValue(), c.frame) << c.light;
    }

    // No frames: neither the frame nor the level moves.
    m_texture.SetAnimationFrames(0);
    // The proxy was initialised while the texture had 20 frames, so this part also shows that the
    // count is read again at the bind.
    Var("$frame")->SetIntValue(-1);
    Var("$lighting")->SetFloatValue(0.5f);
    proxy->OnBind(entity.Bound());
    EXPECT_EQ(Var("$frame")->GetIntValue(), -1);
    EXPECT_FLOAT_EQ(Var("$lighting")->GetFloatValue(), 0.5f);
}

// ---- matrices ----

Vector Apply(const Matrix4x4& m, float x, float y) {
    // Treats the point as a column vector with z = 0 and w = 1: the first two columns turn and
    // scale it, and the last column moves it.
    return Vector(m[0][0] * x + m[0][1] * y + m[0][3], m[1][0] * x + m[1][1] * y + m[1][3], 0.0f);
}

TEST_F(EntityProxiesTest, TextureTransformScalesRotatesAndMovesAboutTheCentre) {
    // Nothing but the result: the identity about (0.5, 0.5).
    ProxyPtr plain = Make("TextureTransform", {{"resultVar", "$matrix"}});
    plain->OnBind(nullptr);
    // A point away from the centre, so a centre taken off but not put back would show: 0.3 - 0.5 =
    // -0.2, then + 0.5 = 0.3.
    Vector p = Apply(Var("$matrix")->Matrix(), 0.3f, 0.9f);
    EXPECT_NEAR(p.x, 0.3f, 1e-6f);
    EXPECT_NEAR(p.y, 0.9f, 1e-6f);

    // Centre (0.25, 0.75), scale (2, 4), 90 degrees, then (0.5, -1):
    // (1, 1) - c = (0.75, 0.25); scaled (1.5, 1); turned (-1, 1.5);
    // + c = (-0.75, 2.25); moved (-0.25, 1.25).
    ProxyPtr full = Make("TextureTransform", {{"resultVar", "$matrix"},
                                              {"centerVar", "$center"},
                                              {"scaleVar", "$scale"},
                                              {"rotateVar", "$rotate"},
                                              {"translateVar", "$translate"}});
    // The unequal scales pin down the order of steps. Turning before scaling would take (0.75,
    // 0.25) to (-0.25, 0.75), then (-0.5, 3), and end at (0.25, 2.75) instead of (-0.25, 1.25).
    full->OnBind(nullptr);
    p = Apply(Var("$matrix")->Matrix(), 1.0f, 1.0f);
    EXPECT_NEAR(p.x, -0.25f, 1e-5f);
    EXPECT_NEAR(p.y, 1.25f, 1e-5f);
    // The centre stays where it is under scale and rotation alone.
    ProxyPtr pivot = Make("TextureTransform", {{"resultVar", "$matrix"},
                                               {"centerVar", "$center"},
                                               {"scaleVar", "$scale"},
                                               {"rotateVar", "$rotate"}});
    // The centre less itself is (0, 0), which scaling and turning cannot move, so adding the
    // centre back returns the same point.
    pivot->OnBind(nullptr);
    p = Apply(Var("$matrix")->Matrix(), 0.25f, 0.75f);
    EXPECT_NEAR(p.x, 0.25f, 1e-6f);
    EXPECT_NEAR(p.y, 0.75f, 1e-6f);
}

TEST_F(EntityProxiesTest, MatrixRotateTurnsAboutTheAxisOrZ) {
    // A quarter turn about z takes x to y, and one about x takes y to z, so the output tells which
    // axis was used. A missing axis variable falls back to z, unlike a missing "angle" variable,
    // which makes Init fail.
    struct Case {
        const char* axis;  // null: no axis variable
        Vector in, out;
    } cases[] = {
        {nullptr, Vector(1, 0, 0), Vector(0, 1, 0)},
        {"$zeroaxis", Vector(1, 0, 0), Vector(0, 1, 0)},  // too short: z
        {"$xaxis", Vector(0, 1, 0), Vector(0, 0, 1)},     // normalised from length 3
        {"$gone", Vector(1, 0, 0), Vector(0, 1, 0)},      // missing: z
    };
    for (const Case& c : cases) {
        Keys keys = {{"resultVar", "$matrix"}, {"angle", "90"}};
        // Leaving the key out and naming a variable that does not exist are separate cases, and
        // both are covered.
        if (c.axis) keys.push_back({"axisVar", c.axis});
        ProxyPtr proxy = Make("MatrixRotate", keys);
        proxy->OnBind(nullptr);
        Vector out;
        Matrix4x4_RotateVector(Var("$matrix")->Matrix(), c.in, out);
        EXPECT_NEAR(out.x, c.out.x, 1e-5f) << (c.axis ? c.axis : "none");
        EXPECT_NEAR(out.y, c.out.y, 1e-5f) << (c.axis ? c.axis : "none");
        EXPECT_NEAR(out.z, c.out.z, 1e-5f) << (c.axis ? c.axis : "none");
    }
}

// ---- player logo ----

void SetLogo(host::FakeEngine& engine, int32_t player, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    // The four checksum bytes make up the texture's name as two lower-case hex digits apiece, in
    // order: 0x0a, 0x1b, 0x2c, 0x3d becomes "temp/0a1b2c3d". Leading zeros are kept.
    PlayerInfo info;
    info.hasCustomFile = true;
    info.customFileChecksum[0] = a;
    info.customFileChecksum[1] = b;
    info.customFileChecksum[2] = c;
    info.customFileChecksum[3] = d;
    engine.engineClient.SetPlayerInfo(player, info);
}

// PlayerLogo is bound with a player's index carried in the pointer itself, not with an entity's
// address. Such a pointer must not be dereferenced, and index 0 is the null pointer.
void* PlayerIndex(intptr_t index) { return reinterpret_cast<void*>(index); }

TEST_F(EntityProxiesTest, PlayerLogoShowsEachPlayersLogoOrTheDefault) {
    // Added before Make, since Init looks the default logo up.
    host::FakeTexture* fallback = m_engine.materialSystem.AddTexture("decals/YBlood1");
    host::FakeTexture* logo = m_engine.materialSystem.AddTexture("temp/0a1b2c3d");
    SetLogo(m_engine, 1, 0x0a, 0x1b, 0x2c, 0x3d);
    SetLogo(m_engine, 2, 0xde, 0xad, 0x00, 0x01);  // uploaded, but not here
    SetLogo(m_engine, 3, 0, 0, 0, 0);               // checksum 0
    {
        // The inner scope ends the proxy's life before the reference counts are read at the
        // bottom.
        ProxyPtr proxy = Make("PlayerLogo", {});
        auto* logos = static_cast<CPlayerLogoProxy*>(proxy.get());
        // Init alone takes a reference on the default logo, before anything is bound.
        EXPECT_EQ(fallback->References(), 1);
        FakeMaterialVar* base = Var("$basetexture");

        proxy->OnBind(PlayerIndex(1));
        EXPECT_EQ(base->GetTextureValue(), logo);
        EXPECT_EQ(logo->References(), 1);
        proxy->OnBind(PlayerIndex(2));
        EXPECT_EQ(base->GetTextureValue(), fallback);
        // Player 2's checksum takes a place in the cache although its texture was not found; that
        // entry is what saves a second lookup.
        EXPECT_EQ(logos->CachedLogos(), 2);

        // Each checksum is looked up once, found or not.
        const size_t lookups = m_engine.materialSystem.TextureLookups().size();
        proxy->OnBind(PlayerIndex(1));
        proxy->OnBind(PlayerIndex(2));
        EXPECT_EQ(m_engine.materialSystem.TextureLookups().size(), lookups);
        EXPECT_EQ(logo->References(), 1);
        // The last lookup before the repeated binds was player 2's, so it sits at the end of the
        // list.
        const auto& missing = m_engine.materialSystem.TextureLookups()[lookups - 1];
        EXPECT_EQ(missing.name, "temp/dead0001");
        EXPECT_EQ(missing.group, "Decal textures");

        // Out of range, no player information and checksum 0 set nothing.
        const int32_t writes = base->TextureWrites();
        // With 8 clients, 0 and -1 lie below the range and 9 above it. Player 3 has a checksum of
        // 0, and player 4 is in range but has no information set.
        for (intptr_t index : {intptr_t{0}, intptr_t{-1}, intptr_t{9}, intptr_t{3}, intptr_t{4}})
            proxy->OnBind(PlayerIndex(index));
        EXPECT_EQ(base->TextureWrites(), writes);
        EXPECT_EQ(logos->CachedLogos(), 2);
    }
    // Release let go of every reference it took.
    EXPECT_EQ(fallback->References(), 0);
    // Back to zero although player 1 was bound twice: the second bind came from the cache and took
    // no further reference.
    EXPECT_EQ(logo->References(), 0);
}

// ---- view and world ----

class ViewProxiesTest : public EntityProxiesTest {
protected:
    // The base set-up comes first because it binds the engine this builds on. The command has to
    // be registered with the console before a test can execute it by name.
    void SetUp() override {
        EntityProxiesTest::SetUp();
        m_savedView = view;
        view = &m_renderer;
        m_engine.engineClient.AttachConsole(&m_engine.console);
        m_engine.console.RegisterConCommandBase(&r_cheapwaterstart);
    }
    // Undoes the set-up in reverse: the world entity goes and the old view returns while the
    // engine is still bound. The view must not be left pointing at m_renderer, which dies with the
    // fixture.
    void TearDown() override {
        DestroyClientWorldEntity();
        view = m_savedView;
        EntityProxiesTest::TearDown();
    }

    // A new renderer for each test, so the cheap-water range starts from its defaults.
    CViewRender m_renderer;
    IViewRender* m_savedView = nullptr;
};

TEST_F(ViewProxiesTest, WaterLODHandsOnTheCheapWaterRange) {
    ProxyPtr proxy = Make("WaterLOD", {});
    proxy->OnBind(nullptr);
    // The range of a renderer that nothing has changed yet: start 0, end 0.1.
    EXPECT_FLOAT_EQ(Var("$CHEAPWATERSTARTDISTANCE")->GetFloatValue(), 0.0f);
    EXPECT_FLOAT_EQ(Var("$CHEAPWATERENDDISTANCE")->GetFloatValue(), 0.1f);

    // The command reaches the renderer through the global view, so it needs the pointer set in
    // SetUp. It moves the start distance and leaves the end at 0.1.
    ASSERT_TRUE(m_engine.console.Execute("r_cheapwaterstart 500"));
    proxy->OnBind(nullptr);
    EXPECT_FLOAT_EQ(Var("$CHEAPWATERSTARTDISTANCE")->GetFloatValue(), 500.0f);
    EXPECT_FLOAT_EQ(Var("$CHEAPWATERENDDISTANCE")->GetFloatValue(), 0.1f);

    // No renderer: the values stay.
    view = nullptr;
    // Changed on the renderer directly, as there is no view to go through. If the proxy had kept
    // the renderer from an earlier bind, 20 would show up in place of 500.
    m_renderer.SetCheapWaterStart(20.0f);
    proxy->OnBind(nullptr);
    EXPECT_FLOAT_EQ(Var("$CHEAPWATERSTARTDISTANCE")->GetFloatValue(), 500.0f);
}

TEST_F(ViewProxiesTest, WorldDimsKeepsTheFileValuesUntilTheWorldExists) {
    ProxyPtr proxy = Make("WorldDims", {});
    proxy->OnBind(nullptr);
    EXPECT_FLOAT_EQ(Var("$world_mins")->Component(0), -7.0f);
    EXPECT_FLOAT_EQ(Var("$world_maxs")->Component(2), 7.0f);
    // Fill made the one write, so neither Init nor the bind without a world has touched the
    // variable.
    EXPECT_EQ(Var("$world_mins")->Writes(), 1);  // only the file's

    // The proxy is not initialised again, so the next bind has to find the new world by itself.
    // TearDown destroys the entity.
    C_World* world = CreateClientWorldEntity();
    ASSERT_NE(world, nullptr);
    world->m_WorldMins = Vector(-100.0f, -200.0f, -300.0f);
    world->m_WorldMaxs = Vector(100.0f, 200.0f, 300.0f);
    proxy->OnBind(nullptr);
    for (int32_t i = 0; i < 3; ++i) {
        // Component i is 100 x (i + 1) in size, so 1 gives -200 and 200; three different values
        // would expose swapped components.
        EXPECT_FLOAT_EQ(Var("$world_mins")->Component(i), -100.0f * (i + 1));
        EXPECT_FLOAT_EQ(Var("$world_maxs")->Component(i), 100.0f * (i + 1));
    }
    EXPECT_EQ(Var("$world_mins")->VectorSize(), 3);
}

}  // namespace
