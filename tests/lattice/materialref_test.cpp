/*
 * Checks that the material and texture holders take and drop references correctly, using a fake
 * material system that exposes its reference counts. The fixture points the global material system
 * at the fake, and the holders look names up and create render targets through that global. Each
 * test then follows the counts as holders are initialised, copied, reassigned, released or
 * destroyed.
 */
#include "lattice/materialref.h"

#include <gtest/gtest.h>

#include "host/fakematerialsystem.h"
#include "lattice/libconnect.h"
#include "support/testsupport.h"

namespace {

// Owns the fake system and swaps it in for the length of one test. The material pointers are
// borrowed from the fake.
class MaterialRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_pMaterialSystem;
        g_pMaterialSystem = &m_system;
        m_fade = m_system.AddMaterial("engine/modulatesinglecolor");
        m_other = m_system.AddMaterial("debug/debugtranslucentsinglecolor");
    }
    // Runs before the members are destroyed, so the global never points at a dead fake.
    void TearDown() override { g_pMaterialSystem = m_saved; }

    IMaterialSystem* m_saved = nullptr;
    host::FakeMaterialSystem m_system;
    host::FakeMaterial* m_fade = nullptr;
    host::FakeMaterial* m_other = nullptr;
};

}  // namespace

TEST_F(MaterialRefTest, InitHoldsOneReferenceAndSwitches) {
    {
        CMaterialRef ref("engine/modulatesinglecolor", "Other textures");
        EXPECT_EQ(ref.Get(), m_fade);
        EXPECT_EQ(m_fade->References(), 1);
        EXPECT_EQ(m_system.LookupGroups().back(), "Other textures");

        // Differs from the registered name in case and slash direction, yet finds the same
        // material. The count must end at 1, neither leaking a reference nor losing one.
        ref.Init("Engine\\ModulateSingleColor", "Other textures");  // the same material again
        EXPECT_EQ(m_fade->References(), 1);

        ref.Init("debug/debugtranslucentsinglecolor", "Other textures");
        EXPECT_EQ(m_fade->References(), 0);
        EXPECT_EQ(m_other->References(), 1);

        CMaterialRef copy;
        copy.CopyFrom(ref);
        EXPECT_EQ(m_other->References(), 2);
        // Assigning null gives up the copy's reference, 2 down to 1, and leaves the original
        // holder untouched.
        copy.Assign(nullptr);
        EXPECT_EQ(m_other->References(), 1);
        EXPECT_FALSE(copy.IsValid());
    }
    // Going out of scope drops the reference.
    EXPECT_EQ(m_other->References(), 0);
}

TEST_F(MaterialRefTest, UnknownNameHoldsTheErrorMaterial) {
    qmtest::SpewCapture spew;
    CMaterialRef quiet;
    // The last argument decides whether a failed lookup is complained about. The error material is
    // held and counted either way.
    quiet.Init("no/such", "Decal textures", false);
    EXPECT_EQ(quiet.Get(), m_system.ErrorMaterial());
    EXPECT_EQ(m_system.ErrorMaterial()->References(), 1);
    EXPECT_EQ(m_system.Complaints(), 0);
    CMaterialRef loud("no/such", "Decal textures", true);
    EXPECT_EQ(m_system.Complaints(), 1);
    // Both holders share the one error material, so its count is the number of live holders.
    EXPECT_EQ(m_system.ErrorMaterial()->References(), 2);
    quiet.Release();
    quiet.Release();  // a second release does nothing
    EXPECT_EQ(m_system.ErrorMaterial()->References(), 1);
}

TEST_F(MaterialRefTest, NoMaterialSystemHoldsNothing) {
    // TearDown puts the saved pointer back, so the test may leave the global null.
    g_pMaterialSystem = nullptr;
    CMaterialRef ref("engine/modulatesinglecolor");
    EXPECT_FALSE(ref.IsValid());
    CTextureRef tex;
    tex.InitRenderTarget(64, 64, 0, 11, 2, false);
    EXPECT_FALSE(tex.IsValid());
}

TEST_F(MaterialRefTest, TextureRefsCopyAndRenderTargets) {
    CTextureRef target;
    target.InitRenderTarget(1024, 1024, 0, 11, 2, false);
    ASSERT_EQ(m_system.RenderTargets().size(), 1u);
    // The fake keeps its own ownership of the texture, which is why the count can still be read
    // after the last holder lets go.
    host::FakeTexture* atlas = m_system.RenderTargets()[0].get();
    EXPECT_EQ(target.Get(), atlas);
    EXPECT_EQ(atlas->References(), 1);  // the creator's reference, now the holder's
    const host::RenderTargetParams& p = atlas->Params();
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.width, 1024);
    EXPECT_EQ(p.height, 1024);
    EXPECT_EQ(p.sizeMode, 0);
    EXPECT_EQ(p.imageFormat, 11);
    EXPECT_EQ(p.depthMode, 2);
    EXPECT_EQ(p.textureFlags, 0xCu);
    EXPECT_EQ(p.renderTargetFlags, 0u);

    {
        CTextureRef copy(target);
        EXPECT_EQ(copy.Get(), atlas);
        EXPECT_EQ(atlas->References(), 2);
        CTextureRef assigned;
        // Assignment into an empty holder adds a reference: one each for target, copy and assigned
        // makes 3.
        assigned = copy;
        EXPECT_EQ(atlas->References(), 3);
        assigned = copy;  // already held: no change
        EXPECT_EQ(atlas->References(), 3);
    }
    EXPECT_EQ(atlas->References(), 1);

    // Remaking the target releases the old one first.
    target.InitRenderTarget(512, 512, 4, 11, 3, true);
    EXPECT_EQ(atlas->References(), 0);
    ASSERT_EQ(m_system.RenderTargets().size(), 2u);
    const host::RenderTargetParams& q = m_system.RenderTargets()[1]->Params();
    // With the last argument now true, bit 0 is set here and in the render target flags; the first
    // target had 0xC and 0.
    EXPECT_EQ(q.textureFlags, 0xDu);
    EXPECT_EQ(q.renderTargetFlags, 1u);
    EXPECT_EQ(q.depthMode, 3);
    target.Release();
    EXPECT_EQ(m_system.RenderTargets()[1]->References(), 0);
    CTextureRef empty;
    // Copying an empty holder has no texture to add a reference to and must simply yield another
    // empty one.
    CTextureRef emptyCopy(empty);
    EXPECT_FALSE(emptyCopy.IsValid());
}
