// The material-proxy framework: float inputs, the result and function
// proxies' keys and writes, the entity found from a bound object, and the
// registered proxies sitting on it.
#include <gtest/gtest.h>

#include <memory>

#include "effects/particlemgr.h"
#include "entities/c_baseentity.h"
#include "frame/interface.h"
#include "host/fakematerialsystem.h"
#include "host/hostrenderable.h"
#include "lattice/keyvalues.h"
#include "render/materialproxybase.h"

namespace {

using host::FakeMaterial;
using host::FakeMaterialVar;

// KeyValues blocks are given back through Destroy(), so a plain unique_ptr, which would call
// delete, won't do. With this deleter a block is freed even when an ASSERT leaves the test early.
struct KeyValuesDeleter {
    void operator()(KeyValues* kv) const { kv->Destroy(); }
};
using KeyValuesPtr = std::unique_ptr<KeyValues, KeyValuesDeleter>;

// A material with a float, a 2-, 3- and 4-vector, an integer, a texture and
// an undefined variable.
void FillMaterial(FakeMaterial& material, ITexture* texture) {
    material.AddVar("$f")->SetFloatValue(2.5f);
    const float two[2] = {1.0f, 2.0f};
    material.AddVar("$v2")->SetVecValue(two, 2);
    const float three[3] = {10.0f, 20.0f, 30.0f};
    material.AddVar("$v3")->SetVecValue(three, 3);
    const float four[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    material.AddVar("$v4")->SetVecValue(four, 4);
    material.AddVar("$i")->SetIntValue(7);
    material.AddVar("$tex")->SetTextureValue(texture);
    // Added with no value set, so its type stays undefined; the result-kind tests need that to
    // make the operands decide.
    material.AddVar("$undef");
}

// Each TEST_F builds its own fixture, so the complaint and lookup records start out empty and
// writes to the variables don't reach the next test.
class MaterialProxyTest : public ::testing::Test {
protected:
    MaterialProxyTest() : m_material("test/proxied", false) { FillMaterial(m_material, &m_texture); }

    // A proxy block with string keys.
    static KeyValuesPtr Block(std::initializer_list<std::pair<const char*, const char*>> keys) {
        KeyValuesPtr kv(new KeyValues("proxy"));
        for (const auto& [k, v] : keys) kv->SetString(k, v);
        return kv;
    }

    FakeMaterialVar* Var(const char* name) { return m_material.Var(name); }

    // Declared before the material because $tex holds this texture's address: members are
    // destroyed in reverse order, so the material goes first.
    host::FakeTexture m_texture{host::RenderTargetParams{"tex"}, 0};
    FakeMaterial m_material;
};

// Writes a fixed value through the result proxy at each bind.
class ConstantResultProxy : public CResultProxy {
public:
    // The bound object is ignored, which is why the tests can bind nullptr. m_value is read at
    // each bind, so it may be set after Init.
    void OnBind(void*) override { SetFloatResult(m_value); }
    float m_value = 0.0f;
};

// Opens up parts of CFunctionProxy to the tests: the using-declaration makes ComputeResultKind
// callable and Src2() shows whether a second operand was found. Binding does nothing, so only Init
// and the kind computation are exercised.
class ProbeFunctionProxy : public CFunctionProxy {
public:
    void OnBind(void*) override {}
    using CFunctionProxy::ComputeResultKind;
    IMaterialVar* Src2() const { return m_pSrc2; }
};

// ---- float input ----

TEST_F(MaterialProxyTest, FloatInputReadsConstantsVariablesAndComponents) {
    // Each row is one text for the "in" key and the float it must give with the values of
    // FillMaterial. An index that doesn't start with a digit counts as 0, and one at or past the
    // vector's size reads as 0 rather than failing Init.
    struct Case {
        const char* text;
        float expected;
    } cases[] = {
        {"3.25", 3.25f},                // a number is a constant
        {"-1", -1.0f},                  //
        {"$f", 2.5f},                   // a whole variable
        {"$i", 7.0f},                   // an integer read as a float
        {"$v3[1]", 20.0f},              // one component
        {"$v3[2]", 30.0f},              //
        {"$v3[0", 10.0f},               // no closing bracket needed
        {"$v4[3]", 4.0f},               // the last of four
        {"$v2[7]", 0.0f},               // past the vector
        {"$v2[2]", 0.0f},               // just past it
        {"$v3[-1]", 10.0f},             // digits only: a sign is no digit, so component 0
        {"$v3[]", 10.0f},               // no digits: component 0
        {"$v3[99999999999999]", 0.0f},  // a huge index stays out of range
    };
    for (const Case& c : cases) {
        KeyValuesPtr kv = Block({{"in", c.text}});
        CMaterialFloatInput input;
        // The default of 99 is no row's expected value, so an input that fell back to it would
        // fail the comparison below.
        ASSERT_TRUE(input.Init(&m_material, kv.get(), "in", 99.0f)) << c.text;
        EXPECT_FLOAT_EQ(input.GetFloat(), c.expected) << c.text;
    }
    // Out-of-range components must read as 0 silently, and the bracket has to be cut off before
    // the lookup: asking the material for "$v3[1]" whole would leave a complaint here.
    EXPECT_TRUE(m_material.Complaints().empty());
}

TEST_F(MaterialProxyTest, FloatInputNumberNeverTouchesAVariable) {
    // "$f" itself would scan as no number; "1.5" must not even be looked up.
    KeyValuesPtr kv = Block({{"in", "1.5"}});
    CMaterialFloatInput input;
    ASSERT_TRUE(input.Init(&m_material, kv.get(), "in"));
    EXPECT_FLOAT_EQ(input.GetFloat(), 1.5f);
    // The value alone can't show this: a failed lookup followed by a fall back to the number would
    // also give 1.5, so the material's record of lookups is checked.
    EXPECT_TRUE(m_material.VarLookups().empty());
    EXPECT_EQ(Var("$f")->Reads(), 0);
}

TEST_F(MaterialProxyTest, FloatInputDefaultsTypedKeysAndMissingVariables) {
    KeyValuesPtr kv = Block({{"other", "$f"}, {"bad", "$nothere"}, {"badc", "$nothere[1]"}});
    kv->SetFloat("typed", 4.5f);
    kv->SetInt("count", 3);

    // One input is initialised again and again, so each successful Init must replace the earlier
    // source: 0.75, then 4.5, 3.0 and 2.0.
    CMaterialFloatInput input;
    ASSERT_TRUE(input.Init(&m_material, kv.get(), "absent", 0.75f));
    EXPECT_FLOAT_EQ(input.GetFloat(), 0.75f);
    ASSERT_TRUE(input.Init(&m_material, kv.get(), "typed"));
    EXPECT_FLOAT_EQ(input.GetFloat(), 4.5f);
    ASSERT_TRUE(input.Init(&m_material, kv.get(), "count"));
    EXPECT_FLOAT_EQ(input.GetFloat(), 3.0f);
    // A null block behaves as one without the key.
    ASSERT_TRUE(input.Init(&m_material, nullptr, "absent", 2.0f));
    EXPECT_FLOAT_EQ(input.GetFloat(), 2.0f);

    // A name that isn't found fails Init, with or without an index, unlike an absent key, which
    // falls back to the default.
    EXPECT_FALSE(input.Init(&m_material, kv.get(), "bad"));
    EXPECT_FALSE(input.Init(&m_material, kv.get(), "badc"));
    // The lookups ask the material system to complain, with the bare name.
    ASSERT_EQ(m_material.Complaints().size(), 2u);
    EXPECT_EQ(m_material.Complaints()[0], "$nothere");
    EXPECT_EQ(m_material.Complaints()[1], "$nothere");
}

TEST_F(MaterialProxyTest, FloatInputNameLongerThanItsBufferIsCut) {
    // A 300-character name with an index: the copy keeps 255 characters and
    // loses the "[", so the cut name is looked up whole, and fails.
    std::string longName(300, 'a');
    longName += "[1]";
    KeyValuesPtr kv = Block({{"in", longName.c_str()}});
    CMaterialFloatInput input;
    EXPECT_FALSE(input.Init(&m_material, kv.get(), "in"));
    ASSERT_EQ(m_material.VarLookups().size(), 1u);
    // The constant counts the terminator too, hence one character fewer: 300 letters shrink to
    // 255.
    EXPECT_EQ(m_material.VarLookups()[0], std::string(kMaterialProxyNameChars - 1, 'a'));
}

TEST_F(MaterialProxyTest, FloatInputComponentOfAnOversizedVectorStaysInTheBuffer) {
    // A material system reporting nine components is held to four.
    Var("$v4")->ForceReportedSize(9);
    KeyValuesPtr kv = Block({{"in3", "$v4[3]"}, {"in5", "$v4[5]"}});
    CMaterialFloatInput in3, in5;
    ASSERT_TRUE(in3.Init(&m_material, kv.get(), "in3"));
    ASSERT_TRUE(in5.Init(&m_material, kv.get(), "in5"));
    EXPECT_FLOAT_EQ(in3.GetFloat(), 4.0f);
    // Index 5 is below the reported nine, so a check against that size alone would let it through;
    // the cap of four is what turns it into 0.
    EXPECT_FLOAT_EQ(in5.GetFloat(), 0.0f);
}

// ---- result proxy ----

TEST_F(MaterialProxyTest, ResultWritesTheNamedComponentOrTheWholeVector) {
    // expected lists four slots whatever the size; those past the vector's end are 0. With 5
    // written, $v3[2] turns 10, 20, 30 into 10, 20, 5, while $v3 turns it into 5, 5, 5.
    struct Case {
        const char* resultVar;
        const char* var;
        float expected[4];
        int32_t size;
    } cases[] = {
        {"$v3[2]", "$v3", {10.0f, 20.0f, 5.0f, 0.0f}, 3},  // only the third
        {"$v3", "$v3", {5.0f, 5.0f, 5.0f, 0.0f}, 3},       // all three
        {"$v4[0]", "$v4", {5.0f, 2.0f, 3.0f, 4.0f}, 4},
        {"$v2[3]", "$v2", {1.0f, 2.0f, 0.0f, 0.0f}, 2},  // past the vector: ignored
        {"$v4[9]", "$v4", {1.0f, 2.0f, 3.0f, 4.0f}, 4},  // beyond four: ignored
    };
    for (const Case& c : cases) {
        FakeMaterial material("test/proxied", false);  // every case starts afresh
        FillMaterial(material, &m_texture);
        KeyValuesPtr kv = Block({{"resultVar", c.resultVar}});
        ConstantResultProxy proxy;
        ASSERT_TRUE(proxy.Init(&material, kv.get())) << c.resultVar;
        proxy.m_value = 5.0f;
        proxy.OnBind(nullptr);
        FakeMaterialVar* var = material.Var(c.var);
        // A component write must leave the variable a vector of its old size; storing the float
        // over the whole variable would change its type.
        EXPECT_EQ(var->GetType(), MATERIAL_VAR_TYPE_VECTOR) << c.resultVar;
        EXPECT_EQ(var->VectorSize(), c.size) << c.resultVar;
        for (int32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(var->Component(i), c.expected[i]) << c.resultVar << " " << i;
    }
}

// Only a vector is filled by component. Here the write replaces the type as well: $i goes from the
// integer 7 to the float -3.5, and $undef gets a type for the first time.
TEST_F(MaterialProxyTest, ResultOfOtherKindsGetsTheFloat) {
    for (const char* name : {"$f", "$i", "$undef"}) {
        KeyValuesPtr kv = Block({{"resultVar", name}});
        ConstantResultProxy proxy;
        ASSERT_TRUE(proxy.Init(&m_material, kv.get())) << name;
        proxy.m_value = -3.5f;
        proxy.OnBind(nullptr);
        EXPECT_EQ(Var(name)->GetType(), MATERIAL_VAR_TYPE_FLOAT) << name;
        EXPECT_FLOAT_EQ(Var(name)->GetFloatValue(), -3.5f) << name;
    }
}

TEST_F(MaterialProxyTest, ResultWriteIntoAnOversizedVectorStaysInTheBuffer) {
    Var("$v4")->ForceReportedSize(64);
    KeyValuesPtr kv = Block({{"resultVar", "$v4"}});
    ConstantResultProxy proxy;
    ASSERT_TRUE(proxy.Init(&m_material, kv.get()));
    proxy.m_value = 8.0f;
    proxy.OnBind(nullptr);
    // The reported 64 must not set how many floats are written: four is the limit, and all four
    // still receive the 8.
    for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Var("$v4")->Component(i), 8.0f);
}

TEST_F(MaterialProxyTest, ResultMissingOrAbsentFailsWithComplaint) {
    ConstantResultProxy missing, absent;
    KeyValuesPtr kv = Block({{"resultVar", "$gone[1]"}});
    EXPECT_FALSE(missing.Init(&m_material, kv.get()));
    KeyValuesPtr empty = Block({});
    EXPECT_FALSE(absent.Init(&m_material, empty.get()));
    ASSERT_EQ(m_material.Complaints().size(), 2u);
    EXPECT_EQ(m_material.Complaints()[0], "$gone");
    EXPECT_EQ(m_material.Complaints()[1], "");
}

// ---- function proxy ----

TEST_F(MaterialProxyTest, FunctionOperandsAndTheirFailures) {
    // resultVar and srcVar1 are required. srcVar2 may be left out, but once it names a variable
    // that variable must exist, so "$gone" there fails Init instead of giving a proxy with one
    // operand.
    struct Case {
        std::initializer_list<std::pair<const char*, const char*>> keys;
        bool ok;
        bool hasSecond;
    } cases[] = {
        {{{"resultVar", "$f"}, {"srcVar1", "$v2"}, {"srcVar2", "$i"}}, true, true},
        {{{"resultVar", "$f"}, {"srcVar1", "$v2"}}, true, false},
        {{{"resultVar", "$f"}, {"srcVar1", "$v2"}, {"srcVar2", ""}}, true, false},  // empty = absent
        {{{"resultVar", "$f"}, {"srcVar1", "$v2"}, {"srcVar2", "$gone"}}, false, false},
        {{{"resultVar", "$f"}, {"srcVar1", "$gone"}, {"srcVar2", "$i"}}, false, false},
        {{{"resultVar", "$f"}}, false, false},
        {{{"resultVar", "$gone"}, {"srcVar1", "$v2"}}, false, false},
    };
    int32_t index = 0;
    for (const Case& c : cases) {
        KeyValuesPtr kv = Block(c.keys);
        ProbeFunctionProxy proxy;
        EXPECT_EQ(proxy.Init(&m_material, kv.get()), c.ok) << index;
        if (c.ok) {
            EXPECT_EQ(proxy.Src2() != nullptr, c.hasSecond) << index;
        }
        ++index;
    }
}

TEST_F(MaterialProxyTest, FunctionResultKind) {
    // The result variable's own type decides first. If it's undefined, srcVar1 is asked, then
    // srcVar2: "$undef", "$i", "$v4" gives INT because $i already answers, while "$undef",
    // "$undef", "$v4" reaches the 4-vector. With no type anywhere the kind is undefined.
    struct Case {
        const char* result;
        const char* src1;
        const char* src2;  // null: none
        MaterialVarType_t kind;
        int32_t size;  // -5 when left as it was
    } cases[] = {
        {"$f", "$v3", nullptr, MATERIAL_VAR_TYPE_FLOAT, -5},
        {"$i", "$v3", nullptr, MATERIAL_VAR_TYPE_INT, -5},
        {"$v3", "$f", nullptr, MATERIAL_VAR_TYPE_VECTOR, 3},
        {"$v3[1]", "$f", nullptr, MATERIAL_VAR_TYPE_FLOAT, 3},    // a component is a float
        {"$undef", "$v2", nullptr, MATERIAL_VAR_TYPE_VECTOR, 2},  // the operand's vector
        {"$undef", "$i", "$v4", MATERIAL_VAR_TYPE_INT, -5},
        {"$undef", "$undef", "$v4", MATERIAL_VAR_TYPE_VECTOR, 4},
        {"$undef", "$undef", "$f", MATERIAL_VAR_TYPE_FLOAT, -5},
        {"$undef", "$undef", nullptr, MATERIAL_VAR_TYPE_UNDEFINED, -5},
        {"$tex", "$f", nullptr, MATERIAL_VAR_TYPE_TEXTURE, -5},
    };
    for (const Case& c : cases) {
        KeyValuesPtr kv = c.src2 ? Block({{"resultVar", c.result}, {"srcVar1", c.src1}, {"srcVar2", c.src2}})
                                 : Block({{"resultVar", c.result}, {"srcVar1", c.src1}});
        ProbeFunctionProxy proxy;
        ASSERT_TRUE(proxy.Init(&m_material, kv.get())) << c.result << " " << c.src1;
        // A kind no row expects and a size no vector has, so it shows which outputs were written.
        // Size isn't tied to a vector kind: $v3[1] gives FLOAT yet sets size to 3.
        MaterialVarType_t kind = MATERIAL_VAR_TYPE_STRING;
        int32_t size = -5;
        proxy.ComputeResultKind(kind, size);
        EXPECT_EQ(kind, c.kind) << c.result << " " << c.src1;
        EXPECT_EQ(size, c.size) << c.result << " " << c.src1;
    }
}

TEST_F(MaterialProxyTest, FunctionResultKindCapsVectorSizes) {
    // The result is undefined, so the size comes from srcVar1, and its reported 40 must come out
    // as the component limit.
    Var("$v4")->ForceReportedSize(40);
    KeyValuesPtr kv = Block({{"resultVar", "$undef"}, {"srcVar1", "$v4"}});
    ProbeFunctionProxy proxy;
    ASSERT_TRUE(proxy.Init(&m_material, kv.get()));
    MaterialVarType_t kind = MATERIAL_VAR_TYPE_FLOAT;
    int32_t size = 0;
    proxy.ComputeResultKind(kind, size);
    EXPECT_EQ(size, kMaterialProxyMaxComponents);
}

// ---- entity of the bound object ----

class CountingEntityProxy : public CEntityMaterialProxy {
public:
    bool Init(IMaterial*, KeyValues*) override { return true; }
    using CEntityMaterialProxy::OnBind;
    // Reached from the base's OnBind(void*) with the entity it found. Declaring this overload
    // would hide that one, hence the using-declaration above.
    void OnBind(C_BaseEntity* entity) override {
        ++m_binds;
        m_last = entity;
    }
    int32_t m_binds = 0;
    C_BaseEntity* m_last = nullptr;
};

TEST(EntityMaterialProxyTest, BindsOnlyWhenAnEntityIsFound) {
    std::unique_ptr<C_BaseEntity> entity(new C_BaseEntity);
    host::HostRenderable ownerless;  // a renderable with no owner
    auto* proxy = new CountingEntityProxy;
    IMaterialProxy* asInterface = proxy;

    asInterface->OnBind(nullptr);
    // The bound object travels as void*, which forgets its type, so the cast to IClientRenderable*
    // must come first: an entity's address and that of its renderable base may differ.
    asInterface->OnBind(static_cast<IClientRenderable*>(&ownerless));
    EXPECT_EQ(proxy->m_binds, 0);

    asInterface->OnBind(static_cast<IClientRenderable*>(entity.get()));
    EXPECT_EQ(proxy->m_binds, 1);
    EXPECT_EQ(proxy->m_last, entity.get());

    EXPECT_EQ(MaterialProxy_EntityOfBoundObject(static_cast<IClientRenderable*>(entity.get())), entity.get());
    EXPECT_EQ(MaterialProxy_EntityOfBoundObject(nullptr), nullptr);
    // Particle materials bind with the particle manager, which has no entity.
    EXPECT_EQ(MaterialProxy_EntityOfBoundObject(ParticleMgr()), nullptr);
    asInterface->Release();
}

}  // namespace

namespace {

// ---- the registered proxies ----

TEST(RegisteredMaterialProxyTest, EachSitsOnItsBase) {
    // The flags are the outcome of the three dynamic_casts below. In the rows where function is
    // set, result is set too, and entity goes with neither.
    struct Case {
        const char* name;
        bool function, result, entity;
    } cases[] = {
        {"Add", true, true, false},
        {"Clamp", true, true, false},
        {"LessOrEqual", true, true, false},
        {"Sine", false, true, false},
        {"Health", false, true, false},
        {"CurrentTime", false, true, false},
        {"Alpha", false, false, true},
        {"lamphalo", false, false, true},
        {"BreakableSurface", false, false, true},
        {"Pupil", false, false, true},

        {"Empty", false, false, false},
        {"AnimatedTexture", false, false, false},
        {"ToggleTexture", false, false, false},
        {"ParticleSphereProxy", false, false, false},
    };
    for (const Case& c : cases) {
        // The factory name is the proxy's name with the interface version appended directly, with
        // no separator added here.
        const std::string name = std::string(c.name) + IMATERIAL_PROXY_INTERFACE_VERSION;
        auto* proxy = static_cast<IMaterialProxy*>(CreateInterface(name.c_str(), nullptr));
        ASSERT_NE(proxy, nullptr) << name;
        EXPECT_EQ(dynamic_cast<CFunctionProxy*>(proxy) != nullptr, c.function) << name;
        EXPECT_EQ(dynamic_cast<CResultProxy*>(proxy) != nullptr, c.result) << name;
        EXPECT_EQ(dynamic_cast<CEntityMaterialProxy*>(proxy) != nullptr, c.entity) << name;
        proxy->Release();
    }
}

}  // namespace
