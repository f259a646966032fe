// The shared render targets: looked up once by name in "RenderTargets",
// held until the material system releases its render resources, and looked
// up again afterwards.
#include <gtest/gtest.h>

#include <string>

#include "frame/rendertargets.h"
#include "host/fakematerialsystem.h"
#include "lattice/libconnect.h"

namespace {

// The release callback is installed once for the module's life, so every
// test here shares one material system. It is never destroyed: the module's
// references are only dropped at program exit.
host::FakeMaterialSystem& SharedMaterials() {
    static host::FakeMaterialSystem* s_materials = [] {
        auto* m = new host::FakeMaterialSystem;
        for (const char* name :
             {"_rt_PowerOfTwoFB", "_rt_FullFrameFB", "_rt_FullFrameFB1", "_rt_FullFrameFB2",
              "_rt_FullFrameFB3", "_rt_WaterReflection", "_rt_WaterRefraction"})
            m->AddTexture(name);
        return m;
    }();
    return *s_materials;
}

class RenderTargetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Targets an earlier test's material system handed out are let go,
        // as that system's holder should have done.
        RenderTargets_Release();
        materials = &SharedMaterials();
        // Starts every test with empty references.
        SharedMaterials().FireRelease();
    }
    void TearDown() override {
        SharedMaterials().FireRelease();
        materials = nullptr;
    }

    size_t Lookups() const { return SharedMaterials().TextureLookups().size(); }
};

struct Target {
    const char* name;
    ITexture* (*request)();
};

const Target kTargets[] = {
    {"_rt_PowerOfTwoFB", &RenderTarget_PowerOfTwoFrame},
    {"_rt_FullFrameFB", [] { return RenderTarget_FullFrame(0); }},
    {"_rt_FullFrameFB1", [] { return RenderTarget_FullFrame(1); }},
    {"_rt_FullFrameFB2", [] { return RenderTarget_FullFrame(2); }},
    {"_rt_FullFrameFB3", [] { return RenderTarget_FullFrame(3); }},
    {"_rt_WaterReflection", &RenderTarget_WaterReflection},
    {"_rt_WaterRefraction", &RenderTarget_WaterRefraction},
};

TEST_F(RenderTargetsTest, EachTargetIsLookedUpOnceByNameAndHeld) {
    host::FakeMaterialSystem& m = SharedMaterials();
    for (const Target& t : kTargets) {
        host::FakeTexture* texture = m.AddTexture(t.name);  // the one already there
        const size_t before = Lookups();
        EXPECT_EQ(t.request(), texture) << t.name;
        EXPECT_EQ(t.request(), texture) << t.name;
        ASSERT_EQ(Lookups(), before + 1) << t.name;
        const auto& lookup = m.TextureLookups().back();
        EXPECT_EQ(lookup.name, t.name);
        EXPECT_EQ(lookup.group, "RenderTargets");
        EXPECT_TRUE(lookup.complain);
        EXPECT_EQ(texture->References(), 1) << t.name;
    }
    EXPECT_EQ(m.Complaints(), 0);
}

TEST_F(RenderTargetsTest, AReleasedTargetIsLookedUpAgain) {
    host::FakeMaterialSystem& m = SharedMaterials();
    for (const Target& t : kTargets) t.request();
    const size_t before = Lookups();

    m.FireRelease();
    for (const Target& t : kTargets) EXPECT_EQ(m.AddTexture(t.name)->References(), 0) << t.name;

    for (const Target& t : kTargets) EXPECT_EQ(t.request(), m.AddTexture(t.name)) << t.name;
    EXPECT_EQ(Lookups(), before + std::size(kTargets));
    // However many lookups and releases, the callback went in once.
    EXPECT_EQ(m.ReleaseFuncCount(), 1);
}

TEST_F(RenderTargetsTest, FullFrameIndexesOutsideZeroToThreeAnswerNull) {
    const size_t before = Lookups();
    for (int32_t index : {-1, 4, 100, INT32_MIN}) EXPECT_EQ(RenderTarget_FullFrame(index), nullptr) << index;
    EXPECT_EQ(Lookups(), before);
}

}  // namespace
