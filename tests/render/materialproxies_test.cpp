// The registered material proxies bound through the host's material fake:
// flip-book frames and their wraps, the entity alpha and lamp proxies, the
// arithmetic proxies on their float, vector and integer paths, time and
// noise, the trace proxy's messages, Init's failures, and binds that
// allocate nothing.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "entities/c_baseentity.h"
#include "frame/engineinterfaces.h"
#include "frame/gaussianstream.h"
#include "frame/interface.h"
#include "host/fakematerialsystem.h"
#include "host/fakerandom.h"
#include "lattice/keyvalues.h"
#include "plinth/dbg.h"
#include "plinth/memalloc.h"
#include "render/materialproxybase.h"
#include "render/viewrender.h"
#include "support/testsupport.h"

namespace {

using host::FakeMaterial;
using host::FakeMaterialVar;

// Lets unique_ptr give a block back through Destroy() instead of delete.
struct KeyValuesDeleter {
    void operator()(KeyValues* kv) const { kv->Destroy(); }
};
using KeyValuesPtr = std::unique_ptr<KeyValues, KeyValuesDeleter>;

// Ends a proxy through Release(). The Dummy test relies on this running the proxy's destructor as
// soon as its pointer is reset.
struct ProxyDeleter {
    void operator()(IMaterialProxy* proxy) const { proxy->Release(); }
};
using ProxyPtr = std::unique_ptr<IMaterialProxy, ProxyDeleter>;

// What the factory answers for a registered name.
ProxyPtr CreateProxy(const std::string& name) {
    // The factory knows a proxy by its short name with the interface version appended, so tests
    // pass just the short name. No return-code pointer is given; callers look at the returned
    // pointer for null instead.
    const std::string full = name + IMATERIAL_PROXY_INTERFACE_VERSION;
    return ProxyPtr(static_cast<IMaterialProxy*>(CreateInterface(full.c_str(), nullptr)));
}

// An entity whose position, animated-texture start and wrap notices the
// test controls and reads.
class ProxyEntity : public C_BaseEntity {
public:
    const Vector& GetWorldPosition() override { return position; }
    float GetNetworkSpawnTime() const override { return startTime; }
    // Counting the notices, rather than setting a flag, lets a test tell one wrap from a repeated
    // one.
    void OnTextureAnimationLooped() override { ++wraps; }

    // A void pointer carries no type, so the cast to IClientRenderable must happen here, before
    // the conversion. That base may lie at another address than the entity itself, and passing
    // plain `this` could then hand the proxy a pointer it reads as the wrong object.
    void* Bound() { return static_cast<IClientRenderable*>(this); }

    Vector position;
    float startTime = 0.0f;
    int32_t wraps = 0;
};

// The ends of the int32_t range, used where integer arithmetic has to wrap, saturate or get round
// an overflowing division.
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Gives each test its own clock, a ten-frame texture and a material whose variables cover the
// float, integer, vector, texture and undefined kinds. A test makes a proxy on that material,
// binds it and reads the result variable back.
class MaterialProxiesTest : public ::testing::Test {
protected:
    MaterialProxiesTest() : m_material("test/proxies", false) {
        // The proxies take the time from g_pGlobals, so the fixture puts its own clock there and
        // keeps the old pointer for the destructor.
        m_savedGlobals = g_pGlobals;
        g_pGlobals = &m_globals;
        m_texture.SetAnimationFrames(10);
        Fill();
    }
    // The view is global as well. The lamp test moves its origin, so it goes back to zero here,
    // whichever test ran.
    ~MaterialProxiesTest() override {
        g_pGlobals = m_savedGlobals;
        View_SetupCurrentView(Vector(), QAngle(), 0);
    }

    // Sets up the variables the proxies read and write. $frame and $alpha start at -1, a value
    // none of the tests expects a proxy to write, so an untouched variable shows. $undef is added
    // without a value and stays undefined until a proxy writes it. Tests that replace m_material
    // must call this again, since the new material starts without these variables.
    void Fill() {
        // The variable is given the address of m_texture. That member is declared before
        // m_material and is therefore destroyed after it.
        m_material.AddVar("$tex")->SetTextureValue(&m_texture);
        m_material.AddVar("$frame")->SetIntValue(-1);
        m_material.AddVar("$alpha")->SetFloatValue(-1.0f);
        m_material.AddVar("$result")->SetFloatValue(0.0f);
        m_material.AddVar("$undef");
        m_material.AddVar("$a")->SetFloatValue(6.0f);
        m_material.AddVar("$b")->SetFloatValue(1.5f);
        m_material.AddVar("$zero")->SetFloatValue(0.0f);
        m_material.AddVar("$neg")->SetFloatValue(-1.25f);
        m_material.AddVar("$nan")->SetFloatValue(std::nanf(""));
        m_material.AddVar("$ia")->SetIntValue(7);
        m_material.AddVar("$ib")->SetIntValue(-2);
        m_material.AddVar("$izero")->SetIntValue(0);
        m_material.AddVar("$imin")->SetIntValue(kIntMin);
        m_material.AddVar("$imax")->SetIntValue(kIntMax);
        m_material.AddVar("$ione")->SetIntValue(1);
        m_material.AddVar("$iminus")->SetIntValue(-1);
        m_material.AddVar("$iresult")->SetIntValue(0);
        const float va[4] = {1.0f, -2.5f, 3.0f, 8.0f};
        m_material.AddVar("$va")->SetVecValue(va, 4);
        const float vb[4] = {2.0f, 0.5f, -1.0f, 4.0f};
        m_material.AddVar("$vb")->SetVecValue(vb, 4);
        const float v3[3] = {0.0f, 0.0f, 0.0f};
        m_material.AddVar("$v3")->SetVecValue(v3, 3);
        const float vresult[4] = {};
        m_material.AddVar("$vresult")->SetVecValue(vresult, 4);
    }

    // Stores each value as a string, so numbers reach the proxy as text: {"min", "5"} becomes the
    // string 5, and {"min", "$b"} names a variable.
    static KeyValuesPtr Block(std::initializer_list<std::pair<const char*, const char*>> keys) {
        KeyValuesPtr kv(new KeyValues("proxy"));
        for (const auto& [k, v] : keys) kv->SetString(k, v);
        return kv;
    }

    // A proxy made by the factory and initialised; fails the test when Init
    // answers false.
    ProxyPtr Make(const char* name, KeyValues* kv) {
        ProxyPtr proxy = CreateProxy(name);
        EXPECT_NE(proxy, nullptr) << name;
        // The fatal ASSERT macros need a function returning void, so a missing proxy is recorded
        // by EXPECT and handed back as null before Init could be called on it.
        if (!proxy) return proxy;
        EXPECT_TRUE(proxy->Init(&m_material, kv)) << name;
        return proxy;
    }

    void SetTime(float curtime, float frametime) {
        m_globals.curtime = curtime;
        m_globals.frametime = frametime;
    }

    // Tests look a variable up at each use instead of keeping the pointer, because replacing
    // m_material would leave an old pointer behind.
    FakeMaterialVar* Var(const char* name) { return m_material.Var(name); }

    EngineGlobals m_globals{};
    EngineGlobals* m_savedGlobals = nullptr;
    host::FakeTexture m_texture{host::RenderTargetParams{"flipbook"}, 0};
    FakeMaterial m_material;
};

// ---- animated textures ----

KeyValuesPtr AnimatedBlock(float rate, int32_t noWrap) {
    KeyValuesPtr kv(new KeyValues("proxy"));
    kv->SetString("animatedTextureVar", "$tex");
    kv->SetString("animatedTextureFrameNumVar", "$frame");
    // The rate and the no-wrap switch are stored as typed numbers here, where Block would store
    // text.
    kv->SetFloat("animatedTextureFrameRate", rate);
    kv->SetInt("animationNoWrap", noWrap);
    return kv;
}

TEST_F(MaterialProxiesTest, AnimatedEntityTextureFramesAndWraps) {
    // 10 frames. Times are chosen so that delta x rate and previous x rate
    // sit well inside their frames.
    struct Case {
        const char* name;
        float curtime, frametime, startTime, rate;
        int32_t noWrap;
        // The expected frame is elapsed time x rate, cut to a whole number, modulo 10. At 0.25 s
        // and 30 fps that is 7.5, frame 7. At 0.68 s and 15 fps it is 10.2, frame 0, while the
        // previous frame time gives 0.6333 x 15 = 9.5: the end was passed in between, so one wrap
        // is due. Without wrapping, the same step shows frame 9. Just after a start, 0.01 x 15 =
        // 0.15 gives frame 0, and the previous time lies before the start, which counts as no
        // wrap.
        int32_t frame, wraps;
    } cases[] = {
        {"frame 5 at one second", 1.0f, 0.01f, 0.0f, 15.0f, 0, 5, 0},
        {"rate from the key", 0.25f, 0.01f, 0.0f, 30.0f, 0, 7, 0},
        {"passes the end, wraps", 0.68f, 0.0466667f, 0.0f, 15.0f, 0, 0, 1},
        {"second pass wraps again", 1.3466667f, 0.0466667f, 0.0f, 15.0f, 0, 0, 1},
        {"no wrap: last frame on the pass", 0.68f, 0.0466667f, 0.0f, 15.0f, 1, 9, 1},
        {"no wrap: later pass is no news", 1.3466667f, 0.0466667f, 0.0f, 15.0f, 1, 9, 0},
        {"no wrap: after the pass, round again", 0.75f, 0.01f, 0.0f, 15.0f, 1, 1, 0},
        {"start in the future shows frame 0", 1.0f, 0.01f, 5.0f, 15.0f, 0, 0, 0},
        {"start time offsets the clock", 3.0f, 0.01f, 2.0f, 15.0f, 0, 5, 0},
        {"first frame after the start", 2.01f, 0.02f, 2.0f, 15.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Proxy and entity are new for each case, so nothing can be remembered from an earlier
        // pass. That the later no-wrap pass at 1.3466667 s gives no notice must therefore follow
        // from the clock and the start time alone: 20.2 frames have gone by, not 10.2.
        KeyValuesPtr kv = AnimatedBlock(c.rate, c.noWrap);
        ProxyPtr proxy = Make("AnimatedEntityTexture", kv.get());
        ProxyEntity entity;
        entity.startTime = c.startTime;
        SetTime(c.curtime, c.frametime);
        // Without this reset, a case expecting frame 0 could succeed on the value left by the case
        // before it.
        Var("$frame")->SetIntValue(-1);
        proxy->OnBind(entity.Bound());
        EXPECT_EQ(Var("$frame")->GetType(), MATERIAL_VAR_TYPE_INT);
        EXPECT_EQ(Var("$frame")->GetIntValue(), c.frame);
        EXPECT_EQ(entity.wraps, c.wraps);
    }
}

TEST_F(MaterialProxiesTest, AnimatedTextureStartsAtZeroAndOffsetKeepsTheLastEntity) {
    // All three proxies are made from one block and write the same $frame, so each check has to
    // come straight after its own bind.
    KeyValuesPtr kv = AnimatedBlock(15.0f, 0);
    ProxyPtr plain = Make("AnimatedTexture", kv.get());
    ProxyPtr offset = Make("AnimatedOffsetTexture", kv.get());
    ProxyPtr entityProxy = Make("AnimatedEntityTexture", kv.get());
    ProxyEntity entity;
    // With the clock at 1.0 s this start leaves 0.5 s, and 0.5 x 15 = 7.5 gives frame 7. A start
    // of zero gives 15, which is frame 5, so the two ways of timing can't be confused.
    entity.startTime = 0.5f;
    SetTime(1.0f, 0.01f);

    // The plain proxy ignores the entity: 1.0 s at 15 fps.
    plain->OnBind(entity.Bound());
    EXPECT_EQ(Var("$frame")->GetIntValue(), 5);
    // The entity proxy without an entity starts at 0 too.
    entityProxy->OnBind(nullptr);
    EXPECT_EQ(Var("$frame")->GetIntValue(), 5);

    // 0.5 s after the entity's start: frame 7.
    offset->OnBind(entity.Bound());
    EXPECT_EQ(Var("$frame")->GetIntValue(), 7);
    // World drawing keeps the offset taken from the entity.
    Var("$frame")->SetIntValue(-1);
    offset->OnBind(nullptr);
    EXPECT_EQ(Var("$frame")->GetIntValue(), 7);
    // No bind here crosses the end of the animation. From 0.99 s to 1.0 s the count goes from
    // 14.85 to 15, and with the entity's offset from 7.35 to 7.5.
    EXPECT_EQ(entity.wraps, 0);
}

TEST_F(MaterialProxiesTest, AnimatedTextureWithoutFramesOrTextureWritesNothing) {
    KeyValuesPtr kv = AnimatedBlock(15.0f, 0);
    ProxyPtr proxy = Make("AnimatedTexture", kv.get());
    SetTime(1.0f, 0.01f);
    // Writes are counted because the value alone could not show that a proxy had written the same
    // number again.
    const int32_t writes = Var("$frame")->Writes();
    // A frame count of zero would make the modulo divide by zero, and a negative one names no
    // valid frame.
    for (int32_t frames : {0, -3}) {
        m_texture.SetAnimationFrames(frames);
        proxy->OnBind(nullptr);
    }
    // The frame count is made valid again so that the next two binds can be turned away only
    // because of what $tex holds.
    m_texture.SetAnimationFrames(10);
    Var("$tex")->SetTextureValue(nullptr);  // a texture variable holding none
    proxy->OnBind(nullptr);
    Var("$tex")->SetFloatValue(1.0f);  // not a texture at all
    proxy->OnBind(nullptr);
    EXPECT_EQ(Var("$frame")->Writes(), writes);
}

TEST_F(MaterialProxiesTest, AnimatedTextureFramesStayOnTheTextureForAnyTime) {
    // Times and rates from a file or a broken clock: the frame written is
    // always one the texture has.
    struct Case {
        // Each row spoils one input: a rate that runs backwards, a time where 1e30 x 15 is far
        // beyond int32_t, a clock that is not a number, an infinite rate, and a frame time that is
        // not a number. Converting an out-of-range or NaN float to an integer is undefined in C++,
        // so the proxy has to deal with these before the conversion.
        float curtime, frametime, rate;
    } cases[] = {
        {1.0f, 0.01f, -15.0f},         {1e30f, 0.01f, 15.0f},
        {std::nanf(""), 0.01f, 15.0f}, {1.0f, 0.01f, std::numeric_limits<float>::infinity()},
        {1.0f, std::nanf(""), 15.0f},
    };
    for (const Case& c : cases) {
        KeyValuesPtr kv = AnimatedBlock(c.rate, 0);
        ProxyPtr proxy = Make("AnimatedTexture", kv.get());
        SetTime(c.curtime, c.frametime);
        Var("$frame")->SetIntValue(-1);
        proxy->OnBind(nullptr);
        // $frame was set to -1 above, so the lower bound also shows that a frame was written at
        // all.
        EXPECT_GE(Var("$frame")->GetIntValue(), 0) << c.curtime << " " << c.rate;
        EXPECT_LT(Var("$frame")->GetIntValue(), 10) << c.curtime << " " << c.rate;
    }
}

// ---- entity alpha and lamps ----

TEST_F(MaterialProxiesTest, AlphaIsTheRenderAlphaByte) {
    KeyValuesPtr kv = Block({});
    ProxyPtr proxy = Make("Alpha", kv.get());
    ProxyEntity entity;
    // Component 3 is the alpha byte. It is expected to come out as 200, on the scale of 0 to 255,
    // and not divided down to a fraction.
    entity.m_clrRender[3] = 200;
    proxy->OnBind(entity.Bound());
    EXPECT_FLOAT_EQ(Var("$alpha")->GetFloatValue(), 200.0f);
    // World drawing leaves it alone.
    Var("$alpha")->SetFloatValue(-1.0f);
    proxy->OnBind(nullptr);
    EXPECT_FLOAT_EQ(Var("$alpha")->GetFloatValue(), -1.0f);
}

// Decals bind with a player's index where other draws bind a renderable:
// an entity proxy on such a material finds no entity and writes nothing.
TEST_F(MaterialProxiesTest, APlayerIndexBoundInPlaceOfARenderableIsNoEntity) {
    ProxyEntity entity;
    EXPECT_EQ(MaterialProxy_EntityOfBoundObject(nullptr), nullptr);
    // Small integers stand in for pointers here. They must be recognised by value, since reading
    // through such an address would crash.
    for (intptr_t index : {1, 3, 255})
        EXPECT_EQ(MaterialProxy_EntityOfBoundObject(reinterpret_cast<void*>(index)), nullptr) << index;
    // The way back from a real binding must undo the cast made in Bound() and arrive at the
    // entity's own address.
    EXPECT_EQ(MaterialProxy_EntityOfBoundObject(entity.Bound()), &entity);

    KeyValuesPtr kv = Block({});
    ProxyPtr proxy = Make("Alpha", kv.get());
    Var("$alpha")->SetFloatValue(-1.0f);
    // The same rule seen through a whole proxy: index 4 leaves $alpha at the -1 set just before.
    proxy->OnBind(reinterpret_cast<void*>(static_cast<intptr_t>(4)));
    EXPECT_FLOAT_EQ(Var("$alpha")->GetFloatValue(), -1.0f);
}

TEST_F(MaterialProxiesTest, LampAlphaFollowsTheAngleToTheVertical) {
    struct Case {
        const char* name;
        Vector lamp;
        // Let c be the size of the vertical part of the unit direction between view and lamp. The
        // expected beam is 1 - c, and the halo is (c - 0.25) x 1.35 held to 0 to 1. Half way up,
        // the offset is (0, 173.2, 100) with length 200, so c = 0.5, the beam is 0.5 and the halo
        // 0.3375. Straight above, 0.75 x 1.35 = 1.0125 is held to 1. Below a quarter the halo is
        // 0. The case below the view shows that the sign of c doesn't matter.
        float beam, halo;
    } cases[] = {
        {"straight above", Vector(10, 20, 130), 0.0f, 1.0f},
        {"straight below", Vector(10, 20, -70), 0.0f, 1.0f},
        {"level", Vector(110, 20, 30), 1.0f, 0.0f},
        {"half way up", Vector(10, 20 + 100 * std::sqrt(3.0f), 130), 0.5f, 0.25f * 1.35f},
        {"just below a quarter", Vector(10, 20 + 100 * std::sqrt(15.0f) * 1.01f, 130), 0.752f, 0.0f},
    };
    // The lamp positions in the table are chosen around this origin: (10, 20, 130) is exactly 100
    // units above it. Moving it means working the table out again.
    View_SetupCurrentView(Vector(10, 20, 30), QAngle(), 0);
    KeyValuesPtr kv = Block({});
    ProxyPtr beam = Make("lampbeam", kv.get());
    ProxyPtr halo = Make("lamphalo", kv.get());
    // Both proxies write $alpha, so the beam's value is read before the halo is bound over it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyEntity entity;
        entity.position = c.lamp;
        beam->OnBind(entity.Bound());
        // The beam's tolerance is wider because the last row is rounded: c is about 0.2477 there,
        // which gives 0.7523 against the 0.752 in the table.
        EXPECT_NEAR(Var("$alpha")->GetFloatValue(), c.beam, 1e-3f);
        halo->OnBind(entity.Bound());
        EXPECT_NEAR(Var("$alpha")->GetFloatValue(), c.halo, 1e-5f);
    }
}

// ---- arithmetic ----

struct ArithmeticCase {
    const char* name;
    const char* proxy;
    std::vector<std::pair<const char*, const char*>> keys;
    // This is the bare variable name, even where the resultVar key names a component. A key of
    // $vresult[2] is read back through $vresult, so that the other components can be checked for
    // being left at 0.
    const char* resultVar;  // the variable read back
    // The kind after the bind, which may differ from the kind before it. $iresult starts as an
    // integer, and an integer Add leaves it a float.
    MaterialVarType_t kind;
    // Held as double because a float can't represent each int32_t. The largest, 2147483647, would
    // round up to 2147483648 as a float and no longer fit when the check converts it back to an
    // integer.
    std::vector<double> values;  // one for floats and integers, n for vectors
};

TEST_F(MaterialProxiesTest, ArithmeticPaths) {
    // Expected when a nonzero component is divided by 0. The divisor in that case, $v3, has three
    // components and the result four; the infinite fourth value shows that the absent component
    // counts as 0.
    const double inf = std::numeric_limits<double>::infinity();
    // Some values worked out. Clamping 6 with min 5 and max 1 puts the bounds in order and gives
    // 5. The fraction of -1.25 keeps its sign, -0.25, where rounding down would give 0.75. The
    // exponential is scale x exp(source + offset), so 2 x exp(0 + 1), and exp(6) is held to 3. For
    // integers, 7 / -2 is cut to -3, 7 clamped to 3.9 is written as 3, and a bound of 1e30 ends at
    // the largest integer. The lowest integer has no positive counterpart, so dividing it by -1 is
    // expected to return it unchanged.
    const ArithmeticCase cases[] = {
        // float paths
        {"add",
         "Add",
         {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"srcVar2", "$b"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {7.5f}},
        {"subtract",
         "Subtract",
         {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"srcVar2", "$b"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {4.5f}},
        {"multiply",
         "Multiply",
         {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"srcVar2", "$b"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {9.0f}},
        {"divide",
         "Divide",
         {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"srcVar2", "$b"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {4.0f}},
        {"divide by 0 gives srcVar1",
         "Divide",
         {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"srcVar2", "$zero"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {6.0f}},
        {"clamp, bounds swapped",
         "Clamp",
         {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"min", "5"}, {"max", "1"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {5.0f}},
        {"clamp from below, swapped",
         "Clamp",
         {{"resultVar", "$result"}, {"srcVar1", "$b"}, {"min", "5"}, {"max", "1"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {1.5f}},
        {"clamp default [0, 1]",
         "Clamp",
         {{"resultVar", "$result"}, {"srcVar1", "$a"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {1.0f}},
        {"frac of -1.25",
         "Frac",
         {{"resultVar", "$result"}, {"srcVar1", "$neg"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {-0.25f}},
        {"equals",
         "Equals",
         {{"resultVar", "$result"}, {"srcVar1", "$neg"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {-1.25f}},
        {"abs",
         "Abs",
         {{"resultVar", "$result"}, {"srcVar1", "$neg"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {1.25f}},
        {"abs into one component",
         "Abs",
         {{"resultVar", "$vresult[2]"}, {"srcVar1", "$neg"}},
         "$vresult",
         MATERIAL_VAR_TYPE_VECTOR,
         {0.0f, 0.0f, 1.25f, 0.0f}},
        {"exponential",
         "Exponential",
         {{"resultVar", "$result"}, {"srcVar1", "$zero"}, {"scale", "2"}, {"offset", "1"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {2.0f * std::exp(1.0f)}},
        {"exponential held, bounds swapped",
         "Exponential",
         {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"minVal", "3"}, {"maxVal", "-3"}},
         "$result",
         MATERIAL_VAR_TYPE_FLOAT,
         {3.0f}},
        {"float into one component",
         "Add",
         {{"resultVar", "$vresult[1]"}, {"srcVar1", "$a"}, {"srcVar2", "$b"}},
         "$vresult",
         MATERIAL_VAR_TYPE_VECTOR,
         {0.0f, 7.5f, 0.0f, 0.0f}},

        // vector paths: the fourth component is computed like the rest
        {"vector add",
         "Add",
         {{"resultVar", "$vresult"}, {"srcVar1", "$va"}, {"srcVar2", "$vb"}},
         "$vresult",
         MATERIAL_VAR_TYPE_VECTOR,
         {3.0f, -2.0f, 2.0f, 12.0f}},
        {"vector subtract",
         "Subtract",
         {{"resultVar", "$vresult"}, {"srcVar1", "$va"}, {"srcVar2", "$vb"}},
         "$vresult",
         MATERIAL_VAR_TYPE_VECTOR,
         {-1.0f, -3.0f, 4.0f, 4.0f}},
        {"vector multiply",
         "Multiply",
         {{"resultVar", "$vresult"}, {"srcVar1", "$va"}, {"srcVar2", "$vb"}},
         "$vresult",
         MATERIAL_VAR_TYPE_VECTOR,
         {2.0f, -1.25f, -3.0f, 32.0f}},
        {"vector divide has no zero test",
         "Divide",
         {{"resultVar", "$vresult"}, {"srcVar1", "$va"}, {"srcVar2", "$v3"}},
         "$vresult",
         MATERIAL_VAR_TYPE_VECTOR,
         {inf, -inf, inf, inf}},
        {"vector clamp",
         "Clamp",
         {{"resultVar", "$vresult"}, {"srcVar1", "$va"}, {"min", "-1"}, {"max", "2"}},
         "$vresult",
         MATERIAL_VAR_TYPE_VECTOR,
         {1.0f, -1.0f, 2.0f, 2.0f}},
        {"vector frac",
         "Frac",
         {{"resultVar", "$vresult"}, {"srcVar1", "$vb"}},
         "$vresult",
         MATERIAL_VAR_TYPE_VECTOR,
         {0.0f, 0.5f, 0.0f, 0.0f}},
        {"undefined result follows the operand's vector",
         "Equals",
         {{"resultVar", "$undef"}, {"srcVar1", "$va"}},
         "$undef",
         MATERIAL_VAR_TYPE_VECTOR,
         {1.0f, -2.5f, 3.0f, 8.0f}},
        {"result's size rules",
         "Add",
         {{"resultVar", "$v3"}, {"srcVar1", "$va"}, {"srcVar2", "$vb"}},
         "$v3",
         MATERIAL_VAR_TYPE_VECTOR,
         {3.0f, -2.0f, 2.0f}},

        // integer paths: Add .. Divide write a float, the others an integer
        {"int add",
         "Add",
         {{"resultVar", "$iresult"}, {"srcVar1", "$ia"}, {"srcVar2", "$ib"}},
         "$iresult",
         MATERIAL_VAR_TYPE_FLOAT,
         {5.0f}},
        {"int add wraps",
         "Add",
         {{"resultVar", "$iresult"}, {"srcVar1", "$imax"}, {"srcVar2", "$ione"}},
         "$iresult",
         MATERIAL_VAR_TYPE_FLOAT,
         {static_cast<float>(kIntMin)}},
        {"int subtract wraps",
         "Subtract",
         {{"resultVar", "$iresult"}, {"srcVar1", "$imin"}, {"srcVar2", "$ione"}},
         "$iresult",
         MATERIAL_VAR_TYPE_FLOAT,
         {static_cast<float>(kIntMax)}},
        {"int multiply wraps",
         "Multiply",
         {{"resultVar", "$iresult"}, {"srcVar1", "$imin"}, {"srcVar2", "$iminus"}},
         "$iresult",
         MATERIAL_VAR_TYPE_FLOAT,
         {static_cast<float>(kIntMin)}},
        {"int divide truncates",
         "Divide",
         {{"resultVar", "$iresult"}, {"srcVar1", "$ia"}, {"srcVar2", "$ib"}},
         "$iresult",
         MATERIAL_VAR_TYPE_FLOAT,
         {-3.0f}},
        {"int divide by 0 gives srcVar1",
         "Divide",
         {{"resultVar", "$iresult"}, {"srcVar1", "$ia"}, {"srcVar2", "$izero"}},
         "$iresult",
         MATERIAL_VAR_TYPE_FLOAT,
         {7.0f}},
        {"lowest over -1 is the lowest",
         "Divide",
         {{"resultVar", "$iresult"}, {"srcVar1", "$imin"}, {"srcVar2", "$iminus"}},
         "$iresult",
         MATERIAL_VAR_TYPE_FLOAT,
         {static_cast<float>(kIntMin)}},
        {"int clamp writes the bound truncated",
         "Clamp",
         {{"resultVar", "$iresult"}, {"srcVar1", "$ia"}, {"min", "1.5"}, {"max", "3.9"}},
         "$iresult",
         MATERIAL_VAR_TYPE_INT,
         {3.0f}},
        {"int clamp below",
         "Clamp",
         {{"resultVar", "$iresult"}, {"srcVar1", "$ib"}, {"min", "-1.5"}, {"max", "9"}},
         "$iresult",
         MATERIAL_VAR_TYPE_INT,
         {-1.0f}},
        {"int clamp to a huge bound",
         "Clamp",
         {{"resultVar", "$iresult"}, {"srcVar1", "$imin"}, {"min", "1e30"}, {"max", "2e30"}},
         "$iresult",
         MATERIAL_VAR_TYPE_INT,
         {static_cast<double>(kIntMax)}},
        {"int equals",
         "Equals",
         {{"resultVar", "$iresult"}, {"srcVar1", "$ib"}},
         "$iresult",
         MATERIAL_VAR_TYPE_INT,
         {-2.0f}},
        {"int frac copies",
         "Frac",
         {{"resultVar", "$iresult"}, {"srcVar1", "$ia"}},
         "$iresult",
         MATERIAL_VAR_TYPE_INT,
         {7.0f}},
    };
    for (const ArithmeticCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases change variables for good, for example $iresult from integer to float, and
        // the kind of a result can decide which path a proxy takes. Each case therefore starts
        // from a new, refilled material.
        m_material = FakeMaterial("test/proxies", false);
        Fill();
        KeyValuesPtr kv(new KeyValues("proxy"));
        for (const auto& [k, v] : c.keys) kv->SetString(k, v);
        ProxyPtr proxy = Make(c.proxy, kv.get());
        ASSERT_NE(proxy, nullptr);
        proxy->OnBind(nullptr);
        FakeMaterialVar* result = Var(c.resultVar);
        // The kind is checked first and fatally, since it decides which of the reads below is
        // meaningful.
        ASSERT_EQ(result->GetType(), c.kind);
        if (c.kind == MATERIAL_VAR_TYPE_VECTOR) {
            // This is fatal so that the loop below never asks for a component the vector doesn't
            // have.
            ASSERT_EQ(result->VectorSize(), static_cast<int32_t>(c.values.size()));
            for (size_t i = 0; i < c.values.size(); ++i)
                EXPECT_FLOAT_EQ(result->Component(static_cast<int32_t>(i)), static_cast<float>(c.values[i]))
                    << i;
        } else if (c.kind == MATERIAL_VAR_TYPE_INT) {
            // Integers are compared exactly; the float comparison would accept neighbours a few
            // steps away, which matters near the ends of the range.
            EXPECT_EQ(result->GetIntValue(), static_cast<int32_t>(c.values[0]));
        } else {
            EXPECT_FLOAT_EQ(result->GetFloatValue(), static_cast<float>(c.values[0]));
        }
    }
}

TEST_F(MaterialProxiesTest, ArithmeticLeavesOtherKindsAlone) {
    // A texture result, and an undefined result whose operands are undefined
    // too: nothing is written.
    KeyValuesPtr texture = Block({{"resultVar", "$tex"}, {"srcVar1", "$a"}, {"srcVar2", "$b"}});
    // Result and operand are the same undefined variable, so neither side offers a kind to follow.
    // These proxies need no second source, which is why srcVar2 is left out.
    KeyValuesPtr undefined = Block({{"resultVar", "$undef"}, {"srcVar1", "$undef"}});
    // Clamp can share this block because its bounds have defaults and it ignores srcVar2.
    for (const char* name : {"Add", "Subtract", "Multiply", "Divide", "Clamp"}) {
        ProxyPtr proxy = Make(name, texture.get());
        proxy->OnBind(nullptr);
    }
    for (const char* name : {"Clamp", "Equals", "Frac"}) {
        ProxyPtr proxy = Make(name, undefined.get());
        proxy->OnBind(nullptr);
    }
    EXPECT_EQ(Var("$tex")->GetTextureValue(), &m_texture);
    // Fill adds $undef without setting it, so its write count is still 0 if no proxy has touched
    // it. A count also catches a write that would leave the kind undefined.
    EXPECT_EQ(Var("$undef")->Writes(), 0);
}

TEST_F(MaterialProxiesTest, LessOrEqualCopiesByItsOwnKindRule) {
    struct Case {
        const char* name;
        const char* src1;
        const char* src2;
        const char* result;
        // The variable copied when srcVar1 <= srcVar2; greaterVar is copied otherwise. With $b on
        // both sides 1.5 <= 1.5 holds and $a, 6, is copied. A comparison with a NaN is false, so
        // that case falls to greaterVar. Where a case copies $va into $v3, the three-component
        // result keeps its size and drops the 8.
        const char* lessEqual;
        const char* greater;
        MaterialVarType_t kind;
        std::vector<float> values;
    } cases[] = {
        {"equal operands take lessEqualVar",
         "$b",
         "$b",
         "$result",
         "$a",
         "$neg",
         MATERIAL_VAR_TYPE_FLOAT,
         {6.0f}},
        {"greater takes greaterVar", "$a", "$b", "$result", "$a", "$neg", MATERIAL_VAR_TYPE_FLOAT, {-1.25f}},
        {"not a number takes greaterVar",
         "$nan",
         "$b",
         "$result",
         "$a",
         "$neg",
         MATERIAL_VAR_TYPE_FLOAT,
         {-1.25f}},
        // An undefined result follows the copied vector, not the float
        // operands.
        {"undefined result, vector copied",
         "$b",
         "$a",
         "$undef",
         "$va",
         "$neg",
         MATERIAL_VAR_TYPE_VECTOR,
         {1.0f, -2.5f, 3.0f, 8.0f}},
        {"vector result keeps its size",
         "$b",
         "$a",
         "$v3",
         "$va",
         "$neg",
         MATERIAL_VAR_TYPE_VECTOR,
         {1.0f, -2.5f, 3.0f}},
        {"one component of a vector",
         "$b",
         "$a",
         "$vresult[3]",
         "$neg",
         "$a",
         MATERIAL_VAR_TYPE_VECTOR,
         {0.0f, 0.0f, 0.0f, -1.25f}},
        // The integer path writes the copied integer as a float.
        {"integer result", "$b", "$a", "$iresult", "$ib", "$a", MATERIAL_VAR_TYPE_FLOAT, {-2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case with $undef turns it into a vector, so the material is rebuilt for each row.
        m_material = FakeMaterial("test/proxies", false);
        Fill();
        KeyValuesPtr kv = Block({{"lessEqualVar", c.lessEqual},
                                 {"greaterVar", c.greater},
                                 {"resultVar", c.result},
                                 {"srcVar1", c.src1},
                                 {"srcVar2", c.src2}});
        ProxyPtr proxy = Make("LessOrEqual", kv.get());
        proxy->OnBind(nullptr);
        char name[kMaterialProxyNameChars];
        // The table holds the name as the key gives it, perhaps with a component such as
        // $vresult[3]. The split leaves the bare $vresult in the buffer, which is the name the
        // material knows.
        MaterialProxy_SplitComponent(c.result, name);
        FakeMaterialVar* result = Var(name);
        ASSERT_EQ(result->GetType(), c.kind);
        if (c.kind == MATERIAL_VAR_TYPE_VECTOR) {
            ASSERT_EQ(result->VectorSize(), static_cast<int32_t>(c.values.size()));
            for (size_t i = 0; i < c.values.size(); ++i)
                EXPECT_FLOAT_EQ(result->Component(static_cast<int32_t>(i)), c.values[i]) << i;
        } else {
            EXPECT_FLOAT_EQ(result->GetFloatValue(), c.values[0]);
        }
    }
}

// ---- time and noise ----

TEST_F(MaterialProxiesTest, SineAndLinearRampFollowTheClock) {
    struct Case {
        const char* name;
        const char* proxy;
        std::vector<std::pair<const char*, const char*>> keys;
        float curtime;
        // The sine runs from min to max around their midpoint: min + (max - min) x (sin(2 pi x
        // (time - offset) / period) + 1) / 2. At the offset the sine is 0, so bounds 2 and 4 give
        // 3, and a quarter period later it is 1 and gives 4. With $b and $a as bounds the midpoint
        // is (1.5 + 6) / 2 = 3.75. The ramp is initialValue + rate x time, 1 + 3 x 2 = 7.
        float expected;
    } cases[] = {
        {"period 0 acts as 1: midpoint at the offset",
         "Sine",
         {{"sinePeriod", "0"}, {"sineMin", "2"}, {"sineMax", "4"}, {"timeOffset", "3.5"}},
         3.5f,
         3.0f},
        {"period 0 acts as 1: top a quarter later",
         "Sine",
         {{"sinePeriod", "0"}, {"sineMin", "2"}, {"sineMax", "4"}, {"timeOffset", "3.5"}},
         3.75f,
         4.0f},
        {"defaults: period 1 between 0 and 1", "Sine", {}, 0.75f, 0.0f},
        {"period 4: top at one second", "Sine", {{"sinePeriod", "4"}}, 1.0f, 1.0f},
        {"operands from variables", "Sine", {{"sineMax", "$a"}, {"sineMin", "$b"}}, 0.0f, 3.75f},
        {"ramp", "LinearRamp", {{"rate", "3"}, {"initialValue", "1"}}, 2.0f, 7.0f},
        {"ramp defaults", "LinearRamp", {}, 2.5f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row writes to $result, so the table lists just the keys that differ. A row with no
        // keys tests the defaults.
        KeyValuesPtr kv = Block({{"resultVar", "$result"}});
        for (const auto& [k, v] : c.keys) kv->SetString(k, v);
        ProxyPtr proxy = Make(c.proxy, kv.get());
        SetTime(c.curtime, 0.01f);
        proxy->OnBind(nullptr);
        // A tolerance is needed because pi isn't exact in floating point, so the sine at a quarter
        // period may miss 1 slightly.
        EXPECT_NEAR(Var("$result")->GetFloatValue(), c.expected, 1e-5f);
    }
}

TEST_F(MaterialProxiesTest, NoiseDrawsFromTheEngineStream) {
    host::FakeEngineRandom random;
    // Both globals are saved because the uniform proxy and the Gaussian stream reach the random
    // source by separate routes. Replacing just one would leave the other on the old source.
    IUniformRandomStream* savedRandom = g_pEngineRandom;
    IUniformRandomStream* savedGaussian = g_GaussianRandomStream.AttachedStream();
    g_pEngineRandom = &random;
    g_GaussianRandomStream.AttachToStream(&random);

    KeyValuesPtr uniformKv = Block({{"resultVar", "$result"}, {"minVal", "2"}, {"maxVal", "3"}});
    ProxyPtr uniform = Make("UniformNoise", uniformKv.get());
    // A queued number is what the next draw returns, so the expected result is known exactly.
    random.QueueFloat(2.25f);
    uniform->OnBind(nullptr);
    EXPECT_FLOAT_EQ(Var("$result")->GetFloatValue(), 2.25f);
    // The queue is empty now, so these draws come from the fake's own sequence and can only be
    // checked against the range.
    for (int32_t i = 0; i < 20; ++i) {
        uniform->OnBind(nullptr);
        EXPECT_GE(Var("$result")->GetFloatValue(), 2.0f);
        EXPECT_LE(Var("$result")->GetFloatValue(), 3.0f);
    }

    // A point (0.5, 0.5) of the polar method: both values are
    // 0.5 x sqrt(-2 ln 0.5 / 0.5) = 1.17741 deviations.
    const float deviation = 0.5f * std::sqrt(-2.0f * std::log(0.5f) / 0.5f);
    KeyValuesPtr gaussKv = Block({{"resultVar", "$result"}, {"mean", "10"}, {"halfwidth", "2"}});
    ProxyPtr gauss = Make("GaussianNoise", gaussKv.get());
    random.QueueFloat(0.5f);
    random.QueueFloat(0.5f);
    gauss->OnBind(nullptr);
    EXPECT_NEAR(Var("$result")->GetFloatValue(), 10.0f + 2.0f * deviation, 1e-4f);
    // The polar method yields two values for each pair of draws. The count is taken after the
    // first value, so the next bind must return the second one without asking the source again.
    const int32_t draws = random.FloatDraws();
    gauss->OnBind(nullptr);  // the pair's second value, no draw
    EXPECT_NEAR(Var("$result")->GetFloatValue(), 10.0f + 2.0f * deviation, 1e-4f);
    EXPECT_EQ(random.FloatDraws(), draws);

    // Held to [minVal, maxVal], given the wrong way round.
    KeyValuesPtr heldKv = Block(
        {{"resultVar", "$result"}, {"mean", "10"}, {"halfwidth", "2"}, {"minVal", "11"}, {"maxVal", "9.5"}});
    ProxyPtr held = Make("GaussianNoise", heldKv.get());
    // Both values of the earlier pair are used up by now, so this bind has to draw a new pair and
    // takes these two. The result before clamping is again about 11.665, above the upper bound of
    // 11 once the bounds are put in order.
    random.QueueFloat(0.5f);
    random.QueueFloat(0.5f);
    held->OnBind(nullptr);
    EXPECT_FLOAT_EQ(Var("$result")->GetFloatValue(), 11.0f);

    // `random` is a local object, so both globals have to let go of it before the test returns.
    g_GaussianRandomStream.AttachToStream(savedGaussian);
    g_pEngineRandom = savedRandom;
}

// ---- trace and empty proxies ----

TEST_F(MaterialProxiesTest, DummyTracesEveryCallAtDeveloperLevelOne) {
    // The capture has to be in place before the proxy exists, because the first expected line
    // comes from the constructor.
    qmtest::SpewCapture spew;
    KeyValuesPtr kv = Block({});
    ProxyPtr proxy = CreateProxy("Dummy");
    ASSERT_NE(proxy, nullptr);
    EXPECT_TRUE(proxy->Init(&m_material, kv.get()));
    proxy->OnBind(nullptr);
    // Destroys the proxy now, so that the destructor's line is among those checked below.
    proxy.reset();
    char bind[64];
    // The text that %p gives for a null pointer differs between C libraries, so the expected line
    // is formatted on the spot instead of being written out.
    std::snprintf(bind, sizeof(bind), "CDummyMaterialProxy::OnBind( %p )\n", static_cast<void*>(nullptr));
    const char* expected[] = {
        "CDummyMaterialProxy::CDummyMaterialProxy()\n",
        "CDummyMaterialProxy::Init( material = \"test/proxies\" )\n",
        bind,
        "CDummyMaterialProxy::~CDummyMaterialProxy()\n",
    };
    // The size check is fatal because the loop indexes four lines without looking again.
    ASSERT_EQ(spew.Lines().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // A developer message at level 1 is a different thing from an ordinary message with the
        // same words, so type and level are checked beside the text.
        EXPECT_EQ(spew.Lines()[i].type, SpewType::DevMessage) << i;
        EXPECT_EQ(spew.Lines()[i].level, 1) << i;
        EXPECT_EQ(spew.Lines()[i].text, expected[i]) << i;
    }
}

// ---- Init ----

TEST_F(MaterialProxiesTest, InitFailsWhenARequiredVariableIsMissing) {
    struct Case {
        const char* proxy;
        std::vector<std::pair<const char*, const char*>> keys;
        bool ok;
        // Failing and complaining are separate. The animated proxies fail without a complaint even
        // when the named variable doesn't exist. Add without a srcVar2 key fails quietly too,
        // while Multiply with srcVar2 naming $gone fails with one complaint. LessOrEqual does
        // both: a missing lessEqualVar key is reported, a missing srcVar2 key is not.
        int32_t complaints;  // lookups the material system was asked to report
    } cases[] = {
        {"AnimatedTexture",
         {{"animatedTextureVar", "$tex"}, {"animatedTextureFrameNumVar", "$frame"}},
         true,
         0},
        {"AnimatedTexture", {{"animatedTextureVar", "$tex"}}, false, 0},
        {"AnimatedEntityTexture",
         {{"animatedTextureVar", "$gone"}, {"animatedTextureFrameNumVar", "$frame"}},
         false,
         0},
        {"AnimatedOffsetTexture",
         {{"animatedTextureVar", "$tex"}, {"animatedTextureFrameNumVar", "$gone"}},
         false,
         0},
        {"Add", {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"srcVar2", "$b"}}, true, 0},
        {"Add", {{"resultVar", "$result"}, {"srcVar1", "$a"}}, false, 0},
        {"Subtract", {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"srcVar2", ""}}, false, 0},
        {"Multiply", {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"srcVar2", "$gone"}}, false, 1},
        {"Divide", {{"resultVar", "$gone"}, {"srcVar1", "$a"}, {"srcVar2", "$b"}}, false, 1},
        {"Clamp", {{"resultVar", "$result"}, {"srcVar1", "$a"}}, true, 0},
        {"Clamp", {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"max", "$gone[1]"}}, false, 1},
        {"Equals", {{"resultVar", "$result"}}, false, 1},
        {"Frac", {{"resultVar", "$result"}, {"srcVar1", "$gone"}}, false, 1},
        {"Abs", {{"resultVar", "$result"}, {"srcVar1", "$a"}}, true, 0},
        {"Exponential", {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"scale", "$gone"}}, false, 1},
        {"Sine", {{"sineMax", "2"}}, false, 1},
        {"Sine", {{"resultVar", "$result"}, {"sinePeriod", "$gone"}}, false, 1},
        {"LinearRamp", {{"resultVar", "$result"}, {"rate", "$a"}}, true, 0},
        {"UniformNoise", {{"resultVar", "$result"}, {"minVal", "$gone"}}, false, 1},
        {"GaussianNoise", {{"resultVar", "$result"}, {"halfwidth", "$gone"}}, false, 1},
        {"LessOrEqual",
         {{"lessEqualVar", "$a"},
          {"greaterVar", "$b"},
          {"resultVar", "$result"},
          {"srcVar1", "$a"},
          {"srcVar2", "$b"}},
         true,
         0},
        {"LessOrEqual",
         {{"greaterVar", "$b"}, {"resultVar", "$result"}, {"srcVar1", "$a"}, {"srcVar2", "$b"}},
         false,
         1},
        {"LessOrEqual",
         {{"lessEqualVar", "$a"}, {"greaterVar", "$b"}, {"resultVar", "$result"}, {"srcVar1", "$a"}},
         false,
         0},
        {"Empty", {}, true, 0},
        {"Dummy", {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proxy);
        // A new material also starts with an empty list of complaints, so the count below belongs
        // to this case alone.
        m_material = FakeMaterial("test/proxies", false);
        Fill();
        KeyValuesPtr kv(new KeyValues("proxy"));
        for (const auto& [k, v] : c.keys) kv->SetString(k, v);
        // CreateProxy is used here because Make would record a failure whenever Init answers
        // false, which many of these cases expect.
        ProxyPtr proxy = CreateProxy(c.proxy);
        ASSERT_NE(proxy, nullptr);
        // The trace names just the proxy, and several proxies have more than one row. The number
        // of keys in the message helps to find the right one.
        EXPECT_EQ(proxy->Init(&m_material, kv.get()), c.ok) << c.keys.size();
        EXPECT_EQ(static_cast<int32_t>(m_material.Complaints().size()), c.complaints) << c.keys.size();
    }
}

TEST_F(MaterialProxiesTest, EntityProxiesNeedAlpha) {
    // This material has no variables at all, so the lookup of $alpha must fail on it.
    FakeMaterial bare("test/bare", false);
    KeyValuesPtr kv = Block({});
    for (const char* name : {"Alpha", "lampbeam", "lamphalo"}) {
        ProxyPtr proxy = CreateProxy(name);
        ASSERT_NE(proxy, nullptr);
        EXPECT_FALSE(proxy->Init(&bare, kv.get())) << name;
        // The same proxy object is initialised again on a material that has $alpha, which shows
        // that a failed Init doesn't spoil it for a later one.
        EXPECT_TRUE(proxy->Init(&m_material, kv.get())) << name;
    }
    // Only the lamps ask for a complaint.
    EXPECT_EQ(bare.Complaints().size(), 2u);
}

// ---- binding allocates nothing ----

TEST_F(MaterialProxiesTest, NoProxyAllocatesWhileBinding) {
    host::FakeEngineRandom random;
    IUniformRandomStream* savedRandom = g_pEngineRandom;
    IUniformRandomStream* savedGaussian = g_GaussianRandomStream.AttachedStream();
    g_pEngineRandom = &random;
    g_GaussianRandomStream.AttachToStream(&random);

    // One row for each proxy name, with keys picked to reach different paths: Add works on
    // vectors, Subtract on integers, Divide writes one component and divides by zero, Clamp takes
    // its bounds from a variable and a component, and Equals writes an undefined result.
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> proxies = {
        {"Alpha", {}},
        {"lampbeam", {}},
        {"lamphalo", {}},
        {"AnimatedTexture", {{"animatedTextureVar", "$tex"}, {"animatedTextureFrameNumVar", "$frame"}}},
        {"AnimatedEntityTexture", {{"animatedTextureVar", "$tex"}, {"animatedTextureFrameNumVar", "$frame"}}},
        {"AnimatedOffsetTexture",
         {{"animatedTextureVar", "$tex"},
          {"animatedTextureFrameNumVar", "$frame"},
          {"animationNoWrap", "1"}}},
        {"Dummy", {}},
        {"Empty", {}},
        {"Add", {{"resultVar", "$vresult"}, {"srcVar1", "$va"}, {"srcVar2", "$vb"}}},
        {"Subtract", {{"resultVar", "$iresult"}, {"srcVar1", "$ia"}, {"srcVar2", "$ib"}}},
        {"Multiply", {{"resultVar", "$result"}, {"srcVar1", "$a"}, {"srcVar2", "$b"}}},
        {"Divide", {{"resultVar", "$vresult[1]"}, {"srcVar1", "$a"}, {"srcVar2", "$zero"}}},
        {"Clamp", {{"resultVar", "$vresult"}, {"srcVar1", "$va"}, {"min", "$b"}, {"max", "$vb[3]"}}},
        {"Sine", {{"resultVar", "$result"}, {"sinePeriod", "$a"}}},
        {"Equals", {{"resultVar", "$undef"}, {"srcVar1", "$va"}}},
        {"Frac", {{"resultVar", "$vresult"}, {"srcVar1", "$vb"}}},
        {"LinearRamp", {{"resultVar", "$result"}}},
        {"UniformNoise", {{"resultVar", "$result"}}},
        {"GaussianNoise", {{"resultVar", "$vresult[0]"}}},
        {"Exponential", {{"resultVar", "$result"}, {"srcVar1", "$b"}}},
        {"Abs", {{"resultVar", "$result"}, {"srcVar1", "$neg"}}},
        {"LessOrEqual",
         {{"lessEqualVar", "$va"},
          {"greaterVar", "$ib"},
          {"resultVar", "$v3"},
          {"srcVar1", "$a"},
          {"srcVar2", "$b"}}},
    };
    // Fixes the size of the table, so a row lost or added by accident is noticed. Adding a proxy
    // means raising this number too.
    ASSERT_EQ(proxies.size(), 22u);
    ProxyEntity entity;
    entity.position = Vector(0, 0, 100);
    SetTime(0.5f, 0.05f);
    for (const auto& [name, keys] : proxies) {
        KeyValuesPtr kv(new KeyValues("proxy"));
        for (const auto& [k, v] : keys) kv->SetString(k, v);
        ProxyPtr proxy = Make(name, kv.get());
        ASSERT_NE(proxy, nullptr);
        proxy->OnBind(entity.Bound());  // the fake's first write may grow it
        // The counter is a running total, so only its growth across the loop counts. It is read
        // after Init and the first bind, whose allocations are allowed. The loop must not allocate
        // by itself either: a trace or a string built inside it would be charged to the proxy.
        const int64_t before = g_pMemAlloc->GetTotalStats().totalAllocs;
        for (int32_t i = 0; i < 50; ++i) {
            // The clock moves so that time-driven proxies do real work on each bind. Each proxy
            // sees 50 x 0.05 = 2.5 s, and the clock isn't set back for the next one.
            m_globals.curtime += 0.05f;
            // Odd turns bind the entity and even ones nothing, which gives 25 binds for each path.
            proxy->OnBind(i % 2 ? entity.Bound() : nullptr);
        }
        EXPECT_EQ(g_pMemAlloc->GetTotalStats().totalAllocs - before, 0) << name;
    }

    // As in the noise test, the globals must be off the local source before it is destroyed.
    g_GaussianRandomStream.AttachToStream(savedGaussian);
    g_pEngineRandom = savedRandom;
}

}  // namespace
