// Lit smoke: the light sums, the colour normalisation, the pixel-shader
// switch, the emitter's ageing and drawing, and the proxy that hands the
// directional light to the material.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/litsmokeemitter.h"
#include "effects/particlefixture.h"
#include "effects/particlesphereproxy.h"
#include "frame/engineinterfaces.h"
#include "frame/interfacereg.h"
#include "support/effectparticles.h"

namespace {

using particletest::ParticleTest;

// The squared distance from the light divides its intensity, and the quotient scales the colour:
// at 10 units, 400 / 100 = 4, so (1, 0.5, 0) adds (4, 2, 0). At distance 0 there is nothing to
// divide by, and the scale is 1000 flat, whatever the intensity: 5 still adds (1000, 500, 0). A
// negative intensity is not clamped and takes light away.
TEST(SmokeLightingTest, ALightAddsItsColourOverTheSquaredDistanceAndItsOwnPointCountsAsAThousand) {
    struct Case {
        const char* what;
        Vector point;
        float intensity;
        Vector added;
    } cases[] = {
        {"intensity 0", Vector(0, 0, 0), 0.0f, Vector(0, 0, 0)},
        {"on the light", Vector(10, 0, 0), 5.0f, Vector(1000, 500, 0)},
        {"10 units away", Vector(0, 0, 0), 400.0f, Vector(4, 2, 0)},
        {"negative intensity", Vector(0, 0, 0), -100.0f, Vector(-1, -0.5f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts above zero so that a sum which overwrote the accumulator instead of adding to it
        // would fail.
        Vector accum(0.25f, 0.25f, 0.25f);
        SmokeLightingInfo::AddLightContribution(c.point, Vector(10, 0, 0), Vector(1, 0.5f, 0), c.intensity, accum);
        EXPECT_FLOAT_EQ(accum.x, 0.25f + c.added.x);
        EXPECT_FLOAT_EQ(accum.y, 0.25f + c.added.y);
        EXPECT_FLOAT_EQ(accum.z, 0.25f + c.added.z);
    }
}

// A colour with a component above 1 is scaled by 255 over its largest component, which keeps the
// hue: for (0.1, 4, 2) the factor is 255 / 4 = 63.75, giving (6.375, 255, 127.5). Other colours
// are scaled by 255 and stay as dim as they were. At exactly 1 both rules give 255.
TEST(SmokeLightingTest, NormalisingScalesOverbrightColoursTogetherAndOthersBy255) {
    struct Case {
        Vector in, out;
    } cases[] = {
        {Vector(2, 1, 0.5f), Vector(255, 127.5f, 63.75f)},
        {Vector(0.5f, 0.25f, 0), Vector(127.5f, 63.75f, 0)},
        {Vector(1, 1, 1), Vector(255, 255, 255)},
        {Vector(0.1f, 4, 2), Vector(6.375f, 255, 127.5f)},
    };
    for (const Case& c : cases) {
        Vector v = c.in;
        SmokeLightingInfo::NormaliseLitColour(v);
        EXPECT_FLOAT_EQ(v.x, c.out.x);
        EXPECT_FLOAT_EQ(v.y, c.out.y);
        EXPECT_FLOAT_EQ(v.z, c.out.z);
    }
}

// Shared set-up for the emitter and proxy tests: one material, an identity view and at most one
// held emitter.
class LitSmokeTest : public ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        m_material = m_engine.materialSystem.AddMaterial("particle/litsmoke");
        // With an identity view the particles placed at z = -100 keep their world coordinates when
        // drawn, so the tests can check vertex positions directly.
        Matrix4x4 identity;
        Matrix4x4_SetIdentity(identity);
        m_engine.materialSystem.MatrixMode(MATERIAL_VIEW);
        m_engine.materialSystem.LoadMatrix(identity);
    }
    void TearDown() override {
        // Lets go of the emitter first, so that the fixture no longer holds it when the base class
        // takes its own state down.
        m_emitter = nullptr;
        ParticleTest::TearDown();
    }
    // The returned reference lives as long as m_emitter holds the emitter; a second call replaces
    // the first one.
    CLitSmokeEmitter& MakeEmitter() {
        m_emitter = CLitSmokeEmitter::Create("litsmoke");
        m_emitter->Init("particle/litsmoke", Vector(0, 0, -100));
        return *m_emitter;
    }
    // Draws the emitter's binding once and returns the vertices of all its meshes in draw order.
    // Clearing first keeps earlier draws out of the result.
    std::vector<host::FakeMeshVertex> Draw(CLitSmokeEmitter& e) {
        Mesh().ClearDraws();
        NextDrawSorts(false);
        e.GetBinding().DrawModel(1);
        std::vector<host::FakeMeshVertex> out;
        for (int32_t i = 0; i < Mesh().DrawCount(); ++i)
            out.insert(out.end(), Mesh().DrawAt(i).vertices.begin(), Mesh().DrawAt(i).vertices.end());
        return out;
    }

    host::FakeMaterial* m_material = nullptr;
    CSmartPtr<CLitSmokeEmitter> m_emitter;
};

TEST_F(LitSmokeTest, ClearedAndInitialisedLighting) {
    // Each field gets a value other than its cleared one, so a field that ClearLighting forgot
    // would show.
    SmokeLightingInfo info;
    info.m_nStamp = 7;
    info.m_pMgr = ParticleMgr();
    info.m_bUsesPixelShader = true;
    info.m_DirLight.m_flIntensity = 3.0f;
    info.ClearLighting();
    EXPECT_EQ(info.m_nStamp, -1);
    EXPECT_EQ(info.m_pMgr, nullptr);
    EXPECT_FALSE(info.m_bUsesPixelShader);
    EXPECT_EQ(info.m_DirLight.m_flIntensity, 0.0f);

    struct Case {
        const char* what;
        bool declare;
        int32_t value;
        bool flag;
    } cases[] = {{"absent", false, 0, false}, {"zero", true, 0, false}, {"set", true, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A material of its own for each case keeps a variable declared in one from turning up in
        // the next.
        host::FakeMaterial* m = m_engine.materialSystem.AddMaterial(std::string("particle/flag_") + c.what);
        if (c.declare) m->AddVar("$USINGPIXELSHADER")->SetIntValue(c.value);
        info.InitLighting(ParticleMgr(), m);
        EXPECT_EQ(info.m_pMgr, ParticleMgr());
        EXPECT_EQ(info.m_bUsesPixelShader, c.flag);
        // The lookup never complains about a material without the variable.
        EXPECT_TRUE(m->Complaints().empty());
    }
}

TEST_F(LitSmokeTest, ADrawPassHandsTheDirectionalLightToTheManagerAndStampsTheTick) {
    CLitSmokeEmitter& e = MakeEmitter();
    EXPECT_TRUE(e.IsInitialised());
    EXPECT_EQ(e.Lighting().m_pMgr, ParticleMgr());
    EXPECT_STREQ(e.GetClassName(), "CSimpleEmitter");
    // No two numbers are alike, so a mixed-up field, or the ambient light handed over in place of
    // the directional one, would be caught below.
    e.SetDirLight(Vector(1, 2, 3), Vector(4, 5, 6), 7.0f);
    e.SetAmbientLight(Vector(8, 9, 10), Vector(11, 12, 13), 14.0f);
    EXPECT_EQ(e.Lighting().m_AmbientLight.m_vColor, Vector(11, 12, 13));
    m_engine.globals.tickcount = 42;
    // The matrix plays no part in the hand-over: the manager receives the light's position as it
    // was set.
    e.PrepareDrawPass(Matrix4x4());
    ParticleLightInfo handed;
    ParticleMgr()->GetDirectionalLight(handed);
    EXPECT_EQ(handed.m_vPos, Vector(1, 2, 3));
    EXPECT_EQ(handed.m_vColor, Vector(4, 5, 6));
    EXPECT_EQ(handed.m_flIntensity, 7.0f);
    EXPECT_EQ(e.Lighting().m_nStamp, 42);
}

TEST_F(LitSmokeTest, ParticlesMoveAgeAndDieAtTheirDieTime) {
    CLitSmokeEmitter& e = MakeEmitter();
    LitSmokeParticle* p = e.AddLitSmokeParticle(Vector(0, 0, -100));
    ASSERT_NE(p, nullptr);
    p->m_vVelocity = Vector(10, 0, 0);
    p->m_flDieTime = 1.0f;
    // Half a second at 10 units a second moves the particle from x = 0 to 5.
    e.GetBinding().SimulateParticles(0.5f);
    EXPECT_FLOAT_EQ(p->m_Pos.x, 5.0f);
    EXPECT_FLOAT_EQ(p->m_flLifetime, 0.5f);
    // 0.5 + 0.5 is exactly 1.0, so reaching the die time is enough to die; it need not be passed.
    // The particle is gone after this step, so p must not be read again.
    e.GetBinding().SimulateParticles(0.5f);
    EXPECT_EQ(e.GetBinding().GetLiveParticleCount(), 0);
}

TEST_F(LitSmokeTest, DrawingLightsTheParticleAndSkipsTheDirectionalLightForAPixelShaderMaterial) {
    for (bool pixelShader : {false, true}) {
        SCOPED_TRACE(pixelShader);
        // Has to come before MakeEmitter, because the emitter takes the switch from the material
        // when its lighting is initialised.
        m_material->AddVar("$USINGPIXELSHADER")->SetIntValue(pixelShader ? 1 : 0);
        CLitSmokeEmitter& e = MakeEmitter();
        LitSmokeParticle* p = e.AddLitSmokeParticle(Vector(0, 0, -100));
        ASSERT_NE(p, nullptr);
        p->m_flLifetime = 0.5f;  // t = 0.5: full alpha, half the size range
        p->m_flDieTime = 1.0f;
        p->m_uchAlpha = 200;
        p->m_uchStartSize = 10;
        p->m_uchEndSize = 20;
        // At distance 0 the light adds 1000 times blue, which the normalisation brings down to
        // 255.
        e.SetDirLight(Vector(0, 0, -100), Vector(0, 0, 1), 1.0f);  // blue, on the particle
        const std::vector<host::FakeMeshVertex> vs = Draw(e);
        ASSERT_EQ(vs.size(), 4u);
        EXPECT_EQ(vs[0].Alpha(), 200);
        // Halfway between 10 and 20 the size is 15, and it reaches that far to either side of the
        // centre, so opposite corners lie 30 apart.
        EXPECT_NEAR(std::fabs(vs[2].position[0] - vs[0].position[0]), 30.0f, 1e-3f);
        // With the pixel shader on, the emitter leaves the directional light out of the vertex
        // colour, and no ambient light was set, so blue stays 0.
        EXPECT_EQ(vs[0].Blue(), pixelShader ? 0 : 255);
        // Drops the emitter and its effect so that the second pass starts with an empty manager.
        m_emitter = nullptr;
        ParticleMgr()->RemoveAllEffects();
    }
}

// ---------------------------------------------------------------------------
// The proxy

class ParticleSphereProxyTest : public LitSmokeTest {
protected:
    // Gets the proxy by its interface name rather than by its class. Each caller ends with
    // Release.
    IMaterialProxy* Create() {
        return static_cast<IMaterialProxy*>(
            CreateInterface("ParticleSphereProxy_IMaterialProxy003", nullptr));
    }
    // Reads a material variable back as a vector. Use it only for a variable the test has added,
    // since found is not looked at.
    static Vector VecOf(host::FakeMaterial* m, const char* name) {
        float v[3] = {};
        bool found = false;
        m->FindVar(name, &found, false)->GetVecValue(v, 3);
        return Vector(v[0], v[1], v[2]);
    }
};

TEST_F(ParticleSphereProxyTest, BindingWithTheManagerSetsTheViewSpaceLightAndItsScaledColour) {
    host::FakeMaterial* m = m_engine.materialSystem.AddMaterial("particle/sphere");
    m->AddVar("$light_position");
    m->AddVar("$light_color");
    IMaterialProxy* proxy = Create();
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(proxy->Init(m, nullptr));

    ParticleLightInfo light;
    light.m_vPos = Vector(1, 2, 3);
    light.m_vColor = Vector(0.5f, 0.25f, 1);
    light.m_flIntensity = 4.0f;
    ParticleMgr()->SetDirectionalLight(light);
    // A reference into the manager, so the edits below change the matrix the proxy will use.
    Matrix4x4& mv = ParticleMgr()->ModelView();
    Matrix4x4_SetIdentity(mv);
    mv.m[0][3] = 10.0f;  // a view 10 units along -x
    mv.m[2][2] = -1.0f;

    proxy->OnBind(ParticleMgr());
    // The translation is added to x and z changes sign: (1 + 10, 2, -3).
    EXPECT_EQ(VecOf(m, "$light_position"), Vector(11, 2, -3));
    // The colour is multiplied by the intensity of 4 and not clamped to 1.
    EXPECT_EQ(VecOf(m, "$light_color"), Vector(2, 1, 4));

    // No proxy data, or data that is not the manager: nothing changes.
    light.m_vPos = Vector(100, 100, 100);
    // The light has moved, so a bind that wrongly went through would change the position checked
    // below.
    ParticleMgr()->SetDirectionalLight(light);
    int32_t other = 0;
    proxy->OnBind(nullptr);
    // The proxy has to tell this pointer from the manager's by its value, because an int holds
    // nothing it could use.
    proxy->OnBind(&other);
    EXPECT_EQ(VecOf(m, "$light_position"), Vector(11, 2, -3));
    proxy->Release();
}

TEST_F(ParticleSphereProxyTest, AMaterialWithoutTheColourStillGetsThePositionWithoutComplaint) {
    host::FakeMaterial* m = m_engine.materialSystem.AddMaterial("particle/sphere_nocolour");
    m->AddVar("$light_position");
    IMaterialProxy* proxy = Create();
    ASSERT_TRUE(proxy->Init(m, nullptr));
    ParticleLightInfo light;
    light.m_vPos = Vector(5, 6, 7);
    light.m_flIntensity = 1.0f;
    ParticleMgr()->SetDirectionalLight(light);
    // Leaves the light's position unchanged by the view transform.
    Matrix4x4_SetIdentity(ParticleMgr()->ModelView());
    proxy->OnBind(ParticleMgr());
    EXPECT_EQ(VecOf(m, "$light_position"), Vector(5, 6, 7));
    EXPECT_TRUE(m->Complaints().empty());
    proxy->Release();

    // A material with neither variable, or none at all, is bound safely.
    IMaterialProxy* bare = Create();
    // Init succeeds even without a material, and the bind that follows has no variable to write.
    EXPECT_TRUE(bare->Init(nullptr, nullptr));
    bare->OnBind(ParticleMgr());
    bare->Release();
}

TEST_F(ParticleSphereProxyTest, TheBindingBindsParticleMaterialsWithTheManagerAsProxyData) {
    CLitSmokeEmitter& e = MakeEmitter();
    LitSmokeParticle* p = e.AddLitSmokeParticle(Vector(0, 0, -100));
    ASSERT_NE(p, nullptr);
    p->m_flDieTime = 1.0f;
    Draw(e);
    // The proxy acts only when its data is the manager, so binding with anything else would leave
    // the material's light stale.
    EXPECT_EQ(m_engine.materialSystem.BoundProxyData(), static_cast<void*>(ParticleMgr()));
}

}  // namespace
