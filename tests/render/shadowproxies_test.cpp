// The shadow materials' proxies: which variables they need, and what a bind
// writes from the shadow manager's atlas and the engine's shadow record.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "engine/enginerender.h"
#include "frame/interface.h"
#include "host/fakematerialsystem.h"
#include "render/shadowproxies.h"

namespace {

using host::FakeMaterial;
using host::FakeTexture;

// The shadow manager as the proxies see it: an atlas and a record per live
// handle.
class TestShadowSource final : public IShadowProxySource {
public:
    ITexture* GetShadowAtlasTexture() override { return m_atlas; }
    bool GetShadowInfo(ClientShadowHandle_t handle, ShadowInfo_t& info) override {
        // The count goes up before the lookup, so a query for an unknown handle is counted too.
        // The model shadow test relies on this when it expects 2 after one hit and one miss.
        ++m_infoCalls;
        auto it = m_records.find(handle);
        // On a miss the caller's record is left exactly as it was passed in.
        if (it == m_records.end()) return false;
        info = it->second;
        return true;
    }
    ITexture* m_atlas = nullptr;
    std::map<ClientShadowHandle_t, ShadowInfo_t> m_records;
    int32_t m_infoCalls = 0;
};

// The order is part of the test: Init's lookups are compared with this table index by index, so an
// entry may only move if the proxy's own lookup order moves with it.
const char* const kModelShadowVars[] = {"$basetexture",          "$basetextureoffset", "$basetexturescale",
                                        "$basetexturetransform", "$falloffoffset",     "$falloffdistance",
                                        "$falloffamount"};

class ShadowProxyTest : public ::testing::Test {
protected:
    // The constructor body runs after the members exist and the destructor body before they go, so
    // the proxies never hold a pointer to a dead m_source.
    ShadowProxyTest() { ShadowProxies_SetSource(&m_source); }
    ~ShadowProxyTest() override { ShadowProxies_SetSource(nullptr); }

    template <class Proxy>
    Proxy* Create(const char* name) {
        // The dynamic_cast checks the concrete class behind the interface name: a name that yields
        // some other proxy gives null here instead of a wrongly typed pointer.
        return dynamic_cast<Proxy*>(static_cast<IMaterialProxy*>(CreateInterface(name, nullptr)));
    }

    TestShadowSource m_source;
    FakeTexture m_atlas{host::RenderTargetParams{"_rt_Shadows"}};
    // Made with the same parameters as m_atlas, so only the pointer tells the two apart and a
    // proxy comparing names would miss the change.
    FakeTexture m_newAtlas{host::RenderTargetParams{"_rt_Shadows"}};
};

TEST_F(ShadowProxyTest, ShadowTextureIsSetOnlyWhenItIsNotTheAtlas) {
    FakeMaterial material("decals/rendershadow", false);
    host::FakeMaterialVar* base = material.AddVar("$basetexture");
    auto* proxy = Create<CShadowProxy>("Shadow_IMaterialProxy003");
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(proxy->Init(&material, nullptr));
    EXPECT_TRUE(material.Complaints().empty());

    m_source.m_atlas = &m_atlas;
    proxy->OnBind(nullptr);
    // The second bind finds the atlas already in the variable and must not write it again, which
    // is why the write count below stays at 1.
    proxy->OnBind(nullptr);
    EXPECT_EQ(base->TextureWrites(), 1);
    EXPECT_EQ(base->GetTextureValue(), &m_atlas);

    // The atlas re-created (render-to-texture off and on): the next bind
    // takes the new one.
    m_source.m_atlas = &m_newAtlas;
    proxy->OnBind(nullptr);
    EXPECT_EQ(base->TextureWrites(), 2);
    EXPECT_EQ(base->GetTextureValue(), &m_newAtlas);
    proxy->Release();

    FakeMaterial bare("decals/rendershadow", false);
    auto* missing = Create<CShadowProxy>("Shadow_IMaterialProxy003");
    EXPECT_FALSE(missing->Init(&bare, nullptr));
    EXPECT_TRUE(bare.Complaints().empty());  // looked up quietly
    missing->Release();
}

TEST_F(ShadowProxyTest, ModelShadowInitStopsAtTheFirstMissingVariable) {
    // Values 0 to 6 each leave out one variable. 7 matches no index, so that round has the full
    // set and is the only one where Init succeeds.
    for (int32_t absent = 0; absent <= 7; ++absent) {
        FakeMaterial material("decals/rendermodelshadow", false);
        for (int32_t i = 0; i < 7; ++i)
            if (i != absent) material.AddVar(kModelShadowVars[i]);
        auto* proxy = Create<CShadowModelProxy>("ShadowModel_IMaterialProxy003");
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->Init(&material, nullptr), absent == 7) << absent;
        // Looked up in order, up to and including the missing one.
        const size_t expectedLookups = absent == 7 ? 7u : static_cast<size_t>(absent + 1);
        // With absent == 2, two lookups succeed and the third fails, so 3 are expected. The check
        // is fatal because the loop below indexes the lookups up to that count.
        ASSERT_EQ(material.VarLookups().size(), expectedLookups) << absent;
        for (size_t i = 0; i < expectedLookups; ++i) EXPECT_EQ(material.VarLookups()[i], kModelShadowVars[i]);
        EXPECT_TRUE(material.Complaints().empty());
        proxy->Release();
    }
}

TEST_F(ShadowProxyTest, ModelShadowBindFeedsTheShadowsRecord) {
    FakeMaterial material("decals/rendermodelshadow", false);
    for (const char* name : kModelShadowVars) material.AddVar(name);
    auto* proxy = Create<CShadowModelProxy>("ShadowModel_IMaterialProxy003");
    ASSERT_TRUE(proxy->Init(&material, nullptr));

    ShadowInfo_t info;
    // Fills the matrix with 1 to 16, row by row. As no two elements are equal, a transposed or
    // shifted copy would fail the comparison after the bind.
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) info.m_WorldToShadow[r][c] = static_cast<float>(r * 4 + c + 1);
    info.m_FalloffOffset = 12.0f;
    info.m_MaxDist = 240.0f;
    info.m_FalloffAmount = 0.5f;
    info.m_TexOrigin[0] = 0.25f;
    info.m_TexOrigin[1] = 0.5f;
    info.m_TexSize[0] = 0.125f;
    info.m_TexSize[1] = 0.0625f;
    // Filed under 5, the number the bind below passes as its argument.
    m_source.m_records[5] = info;
    m_source.m_atlas = &m_atlas;

    // The bind argument is not an address here: the shadow handle itself travels in the pointer's
    // value, and the proxy turns it back into a handle.
    proxy->OnBind(reinterpret_cast<void*>(uintptr_t{5}));
    EXPECT_EQ(material.Var("$basetexture")->GetTextureValue(), &m_atlas);
    const Matrix4x4& m = material.Var("$basetexturetransform")->Matrix();
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m[r][c], static_cast<float>(r * 4 + c + 1));
    host::FakeMaterialVar* offset = material.Var("$basetextureoffset");
    host::FakeMaterialVar* scale = material.Var("$basetexturescale");
    // Offset and scale must be written as two-component vectors. The four source values all
    // differ, so swapped components or swapped variables would show.
    EXPECT_EQ(offset->VectorSize(), 2);
    EXPECT_FLOAT_EQ(offset->Component(0), 0.25f);
    EXPECT_FLOAT_EQ(offset->Component(1), 0.5f);
    EXPECT_EQ(scale->VectorSize(), 2);
    EXPECT_FLOAT_EQ(scale->Component(0), 0.125f);
    EXPECT_FLOAT_EQ(scale->Component(1), 0.0625f);
    EXPECT_FLOAT_EQ(material.Var("$falloffoffset")->GetFloatValue(), 12.0f);
    EXPECT_FLOAT_EQ(material.Var("$falloffdistance")->GetFloatValue(), 240.0f);
    EXPECT_FLOAT_EQ(material.Var("$falloffamount")->GetFloatValue(), 0.5f);

    // A handle the manager no longer knows gets the atlas and nothing else.
    const int32_t writesBefore = material.Var("$falloffamount")->Writes();
    proxy->OnBind(reinterpret_cast<void*>(uintptr_t{9}));
    // The first bind wrote this variable, so an unchanged count shows that the miss stops the
    // proxy before it writes the falloff values.
    EXPECT_EQ(material.Var("$falloffamount")->Writes(), writesBefore);
    // One query for handle 5, which was found, and one for handle 9, which was not: the proxy asks
    // once per bind.
    EXPECT_EQ(m_source.m_infoCalls, 2);
    proxy->Release();
}

TEST_F(ShadowProxyTest, WithoutAShadowManagerBindsChangeNothing) {
    // Takes back what the fixture's constructor installed. The proxies look for the source at bind
    // time, so Init must still succeed without one.
    ShadowProxies_SetSource(nullptr);
    FakeMaterial material("decals/rendermodelshadow", false);
    for (const char* name : kModelShadowVars) material.AddVar(name);
    auto* model = Create<CShadowModelProxy>("ShadowModel_IMaterialProxy003");
    auto* plain = Create<CShadowProxy>("Shadow_IMaterialProxy003");
    ASSERT_TRUE(model->Init(&material, nullptr));
    // Both proxies can share this material because the model shadow's variables include the
    // $basetexture the plain one needs.
    ASSERT_TRUE(plain->Init(&material, nullptr));
    model->OnBind(reinterpret_cast<void*>(uintptr_t{1}));
    plain->OnBind(nullptr);
    // Checks both binds at once: neither the atlas nor any record value may reach a variable.
    for (const char* name : kModelShadowVars) EXPECT_EQ(material.Var(name)->Writes(), 0) << name;
    model->Release();
    plain->Release();
}

}  // namespace
