// Particles hung on models: the entity trail streaming from a parent's hit
// boxes or collision box (within a constraint entity when one is named), the
// particle script whose animation events glue sprites to attachments, and
// the quad both draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "animation/c_baseanimating.h"
#include "effects/c_entityparticletrail.h"
#include "effects/c_envparticlescript.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "frame/stringtablehooks.h"
#include "host/fakemesh.h"
#include "host/netlayer.h"
#include "host/stringtables.h"
#include "host/traceworld.h"
#include "render/meshwriter.h"
#include "support/effectparticles.h"
#include "tests/effects/particlefixture.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/studiobuilder.h"

namespace {

using host::ServerProp;
using namespace studiotest;

// ---------------------------------------------------------------------------
// The quad

TEST(DrawParticleQuadColorSize, WritesFourCornersAroundTheCentreWithRoundedBytesAndSkipsFaintQuads) {
    host::FakeMesh mesh;
    CMeshWriter writer;
    // Room for two quads, so the faint one is skipped for its alpha and not because the mesh is
    // full.
    writer.Begin(&mesh, MATERIAL_QUADS, 2);
    CParticleSubTexture sub;
    // The four texture limits are all different, so a swapped corner or a mix-up of the two axes
    // shows in the comparison.
    sub.m_tCoordMins[0] = 0.25f;
    sub.m_tCoordMins[1] = 0.5f;
    sub.m_tCoordMaxs[0] = 0.75f;
    sub.m_tCoordMaxs[1] = 1.0f;
    ParticleDrawContext context;
    context.m_pMeshWriter = &writer;
    context.m_pSubTexture = &sub;

    DrawParticleQuadColorSize(context, Vector(10, 20, -30), Vector(1.0f, 0.5f, 0.0f), 0.0009f, 2.0f);
    EXPECT_EQ(writer.CurrentVertex(), 0) << "alpha below 0.001 draws nothing";
    DrawParticleQuadColorSize(context, Vector(10, 20, -30), Vector(1.0f, 0.5f, 0.0f), 1.0f, 2.0f);
    writer.End(false, true);
    ASSERT_EQ(mesh.DrawCount(), 1);
    const std::vector<host::FakeMeshVertex>& v = mesh.DrawAt(0).vertices;
    ASSERT_EQ(v.size(), 4u);
    // Each row is x, y, u, v. The size is a half-width: 10 - 2 = 8 to 10 + 2 = 12, and 18 to 22.
    // The v coordinate runs against y, so the lower edge at 18 carries the larger v of 1.0.
    const float expected[4][4] = {{8, 18, 0.25f, 1.0f}, {8, 22, 0.25f, 0.5f}, {12, 22, 0.75f, 0.5f},
                                  {12, 18, 0.75f, 1.0f}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[i].position[0], expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].position[1], expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].position[2], -30.0f);
        EXPECT_FLOAT_EQ(v[i].texCoord[0][0], expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].texCoord[0][1], expected[i][3]);
        // x 254.9, rounded.
        EXPECT_EQ(v[i].Red(), 255);
        // 0.5 x 254.9 = 127.45 rounds to 127. A factor of 255 would give 127.5 and could round to
        // 128, so this checks the factor as well as the rounding.
        EXPECT_EQ(v[i].Green(), 127);
        EXPECT_EQ(v[i].Blue(), 0);
        EXPECT_EQ(v[i].color >> 24, 255u);
    }
    ParticleDrawContext none;
    DrawParticleQuadColorSize(none, Vector(), Vector(1, 1, 1), 1.0f, 1.0f);  // no writer: nothing, no crash
}

// ---------------------------------------------------------------------------
// A world with the ten-bone model

class ModelParticleTest : public particletest::ParticleTest {
protected:
    // The base fixture goes first, as the engine and particle manager used below belong to it.
    // TearDown runs the other way round and calls the base last.
    void SetUp() override {
        ParticleTest::SetUp();
        Studio_ForgetModelChecks();
        qmtest::BindEngineInterfaces(m_engine);
        g_pEngineTrace = &m_engine.trace;
        g_pStringTableMaterials = &m_materialNames;
        for (const char* name : {"effects/spark", "sprites/glow01", "sprites/sized"})
            m_engine.materialSystem.AddMaterial(name);
        // This material alone carries its own sprite size. The script test compares it with a
        // material lacking the variable, which falls back to 100.
        m_engine.materialSystem.Material("sprites/sized")->AddVar("$spritesize")->SetFloatValue(24.0f);
        // The first name added to a fresh table gets index 0, which is the material index the
        // trails below are created with.
        m_materialNames.AddString("effects/spark");
        m_engine.globals.curtime = 5.0f;
        m_engine.globals.frametime = 0.1f;
        m_engine.random.SetSeed(3);
        C_BaseAnimating::SetBoneAccess(true, false);
        C_BaseAnimating::BumpBoneSetupCounter();

        BuiltModel built = BonesTenModel().Build();
        m_model = m_engine.modelInfo.Studio().Register("bones10.mdl", std::move(built.bytes), std::move(built.blocks));
        // A model with one bone and an empty hit box set: it has a set to look up but no box to
        // choose, so a trail has to fall back on the collision box.
        StudioModelBuilder bare("nohitboxes.mdl");
        bare.AddBone(MakeBone("root", -1, Vector()));
        bare.AddHitboxSet(HitboxSetDesc{});
        BuiltModel bareBuilt = bare.Build();
        m_bareModel =
            m_engine.modelInfo.Studio().Register("nohitboxes.mdl", std::move(bareBuilt.bytes), std::move(bareBuilt.blocks));
    }
    void TearDown() override {
        // Entities are released and the changes delivered while the engine pointers and the string
        // table are still set, because cleanup may use them. Only indices 1 to 7 are covered.
        for (int32_t i = 1; i < 8; ++i) net.ReleaseEntity(i);
        DataChangedQueue_Deliver();
        ParticleMgr()->RemoveAllEffects();
        C_BaseAnimating::SetBoneAccess(false, false);
        g_pStringTableMaterials = nullptr;
        g_pEngineTrace = nullptr;
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
        ParticleTest::TearDown();
    }
    C_BaseAnimating* Animated(int32_t index, int32_t model, const Vector& at) {
        auto* e = dynamic_cast<C_BaseAnimating*>(net.CreateEntity(
            "CBaseAnimating", index, 1,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", model),
                                             ServerProp::Vec("m_vecOrigin", at.x, at.y, at.z)})}));
        DataChangedQueue_Deliver();
        return e;
    }
    // Creates the trail with a life of 2 s and a size growing from 4 to 8, values the tests below
    // calculate with. The parent is attached only after the first update has been delivered.
    C_EntityParticleTrail* Trail(int32_t index, int32_t material, C_BaseEntity* parent) {
        auto* t = dynamic_cast<C_EntityParticleTrail*>(net.CreateEntity(
            "CEntityParticleTrail", index, 1,
            {ServerProp::Int("m_iMaterialName", material),
             ServerProp::Table("m_Info", {ServerProp::Float("m_flLifetime", 2.0f),
                                          ServerProp::Float("m_flStartSize", 4.0f),
                                          ServerProp::Float("m_flEndSize", 8.0f)})}));
        DataChangedQueue_Deliver();
        if (t && parent) t->SetNetworkMoveParent(parent);
        return t;
    }
    // Particles are looked up by the entity's own binding, so two effects alive at once do not
    // mix. The cast relies on the trail making only SimpleParticles.
    static std::vector<SimpleParticle*> Particles(C_BaseParticleEntity* e) {
        std::vector<SimpleParticle*> out;
        for (Particle* p : effecttest::ParticlesOf(&e->GetBinding())) out.push_back(static_cast<SimpleParticle*>(p));
        return out;
    }

    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    host::FakeNetworkStringTable m_materialNames{1, "Materials", 256};
    int32_t m_model = -1;
    int32_t m_bareModel = -1;
};

TEST_F(ModelParticleTest, ATrailStreamsAHundredAndFiftyASecondFromInsideTheParentsHitBoxes) {
    C_BaseAnimating* body = Animated(1, m_model, Vector(100, 0, 0));
    ASSERT_NE(body, nullptr);
    C_EntityParticleTrail* trail = Trail(2, 0, body);
    ASSERT_NE(trail, nullptr);
    EXPECT_FLOAT_EQ(trail->SpawnInterval(), 1.0f / 150.0f);
    EXPECT_NE(trail->Material(), nullptr);
    EXPECT_FLOAT_EQ(trail->m_Info.m_flLifetime, 2.0f);

    int32_t made = 0;
    // Ten steps of 0.1 s at 150 a second make 150 particles. One more is allowed for a particle
    // due right at the start or for rounding in the carried-over time.
    for (int32_t frame = 0; frame < 10; ++frame) trail->Update(0.1f);
    const std::vector<SimpleParticle*> all = Particles(trail);
    made = static_cast<int32_t>(all.size());
    EXPECT_GE(made, 150);
    EXPECT_LE(made, 151);
    std::set<int32_t> boxes;
    for (const SimpleParticle* p : all) {
        // Hit boxes of +-1 on bones 3 (x 106) and 7 (x 114).
        const bool onBone3 = std::fabs(p->m_Pos.x - 106.0f) <= 1.001f;
        const bool onBone7 = std::fabs(p->m_Pos.x - 114.0f) <= 1.001f;
        EXPECT_TRUE(onBone3 || onBone7) << p->m_Pos.x;
        boxes.insert(onBone3 ? 3 : 7);
        EXPECT_LE(std::fabs(p->m_Pos.y), 1.001f);
        EXPECT_EQ(p->m_uchColor[0], 64);
        EXPECT_EQ(p->m_uchColor[1], 140);
        EXPECT_EQ(p->m_uchColor[2], 225);
        EXPECT_EQ(p->m_uchStartAlpha, 64);
        EXPECT_EQ(p->m_uchStartSize, 4);
        EXPECT_EQ(p->m_uchEndSize, 8);
        EXPECT_FLOAT_EQ(p->m_flDieTime, 2.0f);
        // Update only creates particles here, and the manager's simulation has not run. Even those
        // from the first frame therefore still have the 0.1 s they were given at creation.
        EXPECT_FLOAT_EQ(p->m_flLifetime, 0.1f) << "aged by the update's time";
    }
    EXPECT_EQ(boxes.size(), 2u) << "both hit boxes are picked";

    // Detached: no more particles; the existing ones die out.
    trail->SetNetworkMoveParent(nullptr);
    trail->Update(0.1f);
    EXPECT_EQ(static_cast<int32_t>(Particles(trail).size()), made);
    // 25 steps are 2.5 s, more than the 2 s life even if one step does not count.
    for (int32_t i = 0; i < 25; ++i) ParticleMgr()->Simulate(0.1f);
    EXPECT_TRUE(Particles(trail).empty());
}

TEST_F(ModelParticleTest, AParentWithoutHitBoxesGivesPointsInItsCollisionBox) {
    // Two ways of having no hit boxes: an animated model whose set is empty, and an entity that is
    // not animated at all.
    for (const bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        C_BaseEntity* body = animated ? static_cast<C_BaseEntity*>(Animated(1, m_bareModel, Vector(0, 0, 0)))
                                      : dynamic_cast<C_BaseEntity*>(net.CreateEntity("CBaseParticleEntity", 1, 1, {}));
        DataChangedQueue_Deliver();
        ASSERT_NE(body, nullptr);
        body->SetWorldPosition(Vector(0, 50, 0));
        // The three half sizes differ and the entity is moved along y, so swapped axes or a
        // forgotten origin would put points outside the limits checked below.
        body->CollisionProp()->SetCollisionBox(Vector(-2, -3, -4), Vector(2, 3, 4));
        C_EntityParticleTrail* trail = Trail(2, 0, body);
        ASSERT_NE(trail, nullptr);
        trail->Update(0.1f);
        const std::vector<SimpleParticle*> all = Particles(trail);
        // 0.1 s at 150 a second is 15 particles.
        EXPECT_GE(all.size(), 15u);
        for (const SimpleParticle* p : all) {
            EXPECT_LE(std::fabs(p->m_Pos.x), 2.001f);
            EXPECT_LE(std::fabs(p->m_Pos.y - 50.0f), 3.001f);
            EXPECT_LE(std::fabs(p->m_Pos.z), 4.001f);
        }
        // The second round reuses indices 1 and 2, so both entities have to be gone before it
        // starts.
        net.ReleaseEntity(2);
        net.ReleaseEntity(1);
        DataChangedQueue_Deliver();
    }
}

TEST_F(ModelParticleTest, TheInvalidMaterialIndexOrAnUnsafeNameMakesNoTrailParticles) {
    // Index 0 is taken by SetUp, so this name becomes index 1.
    m_materialNames.AddString("../outside");
    C_BaseAnimating* body = Animated(1, m_model, Vector(100, 0, 0));
    ASSERT_NE(body, nullptr);
    // 255: the table's invalid index (capacity minus one); 1: a path outside the game.
    int32_t index = 2;
    for (const int32_t material : {255, 1, -7}) {
        SCOPED_TRACE(material);
        // Each trail gets its own index, 2 to 4, and stays until TearDown releases it.
        C_EntityParticleTrail* trail = Trail(index++, material, body);
        ASSERT_NE(trail, nullptr);
        // A negative interval stands for no spawning. The full second of Update that follows would
        // otherwise make 150 particles.
        EXPECT_FLOAT_EQ(trail->SpawnInterval(), -1.0f);
        trail->Update(1.0f);
        EXPECT_TRUE(Particles(trail).empty());
    }
}

TEST_F(ModelParticleTest, APointOutsideTheConstraintEntityIsSkippedNotRetried) {
    C_BaseAnimating* body = Animated(1, m_model, Vector(100, 0, 0));
    ASSERT_NE(body, nullptr);
    auto* constraint = dynamic_cast<C_BaseEntity*>(net.CreateEntity("CBaseParticleEntity", 3, 1, {}));
    ASSERT_NE(constraint, nullptr);
    // Holds bone 3's hit box, not bone 7's.
    m_engine.trace.AddEntityBox(constraint, Vector(100, -50, -50), Vector(110, 50, 50), 1);
    C_EntityParticleTrail* trail = Trail(2, 0, body);
    ASSERT_NE(trail, nullptr);
    trail->m_hConstraintEntity = constraint->GetOwnHandle();
    for (int32_t frame = 0; frame < 10; ++frame) trail->Update(0.1f);
    const std::vector<SimpleParticle*> all = Particles(trail);
    // About half of the 150 tries land on bone 3, so some 75 are expected. The limits are wide
    // because the box is picked at random, yet retrying each refused point would give 150 and
    // fail.
    EXPECT_GT(all.size(), 30u);
    EXPECT_LT(all.size(), 120u) << "the skipped half is not made up for";
    for (const SimpleParticle* p : all) EXPECT_LE(p->m_Pos.x, 110.0f);
}

TEST_F(ModelParticleTest, TrailParticlesAgeGrowFadeAndDrawAsQuads) {
    C_BaseAnimating* body = Animated(1, m_model, Vector(100, 0, 0));
    C_EntityParticleTrail* trail = Trail(2, 0, body);
    ASSERT_NE(trail, nullptr);
    // The particle is created with 1.0 s of its 2 s life already spent, which makes the half-way
    // values below exact without simulating first.
    ASSERT_TRUE(trail->AddTrailParticle(1.0f, Vector(0, 0, 0), Vector(0, 0, 0), body->GetWorldTransform()));
    // Without a parent the trail adds no further particles, so the one made by hand is the only
    // one drawn and counted.
    trail->SetNetworkMoveParent(nullptr);
    Mesh().ClearDraws();
    NextDrawSorts(false);
    trail->GetBinding().DrawModel(1);
    ASSERT_EQ(Mesh().DrawCount(), 1);
    const std::vector<host::FakeMeshVertex>& v = Mesh().DrawAt(0).vertices;
    ASSERT_EQ(v.size(), 4u);
    // Half-way through a 2 s life: size 4 + (8 - 4) / 2 = 6, alpha 64/255 / 2.
    EXPECT_FLOAT_EQ(v[2].position[0] - v[0].position[0], 12.0f);
    // 32 / 255 x 254.9 is about 31.99 and rounds to 32. The colour is not faded along with it: red
    // stays at 64.
    EXPECT_EQ(v[0].color >> 24, static_cast<uint32_t>(std::lround(32.0f / 255.0f * 254.9f)));
    EXPECT_EQ(v[0].Red(), static_cast<uint8_t>(std::lround(64.0f / 255.0f * 254.9f)));
    ParticleMgr()->Simulate(0.1f);  // the first step is skipped
    ParticleMgr()->Simulate(0.1f);
    EXPECT_NEAR(Particles(trail)[0]->m_flLifetime, 1.1f, 1e-5f);
    // Ten more steps bring the age to about 2.1 s, past the 2 s life, and the particle is removed.
    for (int32_t i = 0; i < 10; ++i) ParticleMgr()->Simulate(0.1f);
    EXPECT_TRUE(Particles(trail).empty());
}

// ---------------------------------------------------------------------------
// The particle script

class ParticleScriptTest : public ModelParticleTest {
protected:
    // The model index and origin sit two base class levels down, since the script derives from the
    // animating class. The sequence scale is its own field and is sent at the top level.
    C_EnvParticleScript* Script(float scale = 1.0f) {
        auto* s = dynamic_cast<C_EnvParticleScript*>(net.CreateEntity(
            "CEnvParticleScript", 4, 1,
            {ServerProp::Table("baseclass",
                               {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", m_model),
                                                                ServerProp::Vec("m_vecOrigin", 100.0f, 0.0f, 0.0f)})}),
             ServerProp::Float("m_flSequenceScale", scale)}));
        DataChangedQueue_Deliver();
        return s;
    }
    // The script glues its own particle type to attachments, hence a different cast from the
    // trail's. Call it again after each simulation, because particles may have been removed and
    // old pointers would dangle.
    static std::vector<ScriptParticle*> Sprites(C_EnvParticleScript* s) {
        std::vector<ScriptParticle*> out;
        for (Particle* p : effecttest::ParticlesOf(&s->GetBinding())) out.push_back(static_cast<ScriptParticle*>(p));
        return out;
    }
};

TEST_F(ParticleScriptTest, EventsCreateSpritesOnNamedAttachmentsAndOnlyWithBothWords) {
    C_EnvParticleScript* script = Script();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->GetBinding().GetMgr(), ParticleMgr());
    const int32_t eyes = script->FindAttachment("eyes");
    // Attachment numbers count from 1, so anything lower means the name was not found.
    ASSERT_GE(eyes, 1);
    Vector eyesAt;
    QAngle eyesAngles;
    ASSERT_TRUE(script->GetAttachmentPose(eyes, eyesAt, eyesAngles));

    struct Case {
        const char* options;
        size_t sprites;  // after the event
    };
    // The counts add up, because all cases run on the same script: the fifth event makes the first
    // sprite and the sixth the second. The last row also shows that repeated spaces are skipped
    // and a third word is ignored.
    const Case cases[] = {
        {"eyes", 0},                        // one word creates nothing
        {"", 0},                            // nor none
        {"nose sprites/glow01", 0},         // no such attachment
        {"eyes ../../cfg/autoexec", 0},     // not a relative game path
        {"eyes sprites/glow01", 1},         // no "$spritesize": 100
        {"eyes   sprites/sized  extra", 2},  // the material's own size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        script->HandleAnimEvent(Vector(), QAngle(), C_EnvParticleScript::kEventCreateParticle, c.options);
        EXPECT_EQ(Sprites(script).size(), c.sprites);
    }
    // Missing options must be treated like empty ones: the two sprites from the table remain and
    // nothing is added.
    script->HandleAnimEvent(Vector(), QAngle(), C_EnvParticleScript::kEventCreateParticle, nullptr);
    std::vector<ScriptParticle*> sprites = Sprites(script);
    ASSERT_EQ(sprites.size(), 2u);
    // The order in which the binding lists its particles is not relied on, so the larger and the
    // smaller size are compared instead of the first and second.
    float sizes[2] = {sprites[0]->m_flSize, sprites[1]->m_flSize};
    EXPECT_FLOAT_EQ(std::max(sizes[0], sizes[1]), 100.0f);
    EXPECT_FLOAT_EQ(std::min(sizes[0], sizes[1]), 24.0f);
    // The script keeps the largest size it has made: 100 from the first sprite, not lowered by the
    // later one of 24.
    EXPECT_FLOAT_EQ(script->MaxParticleSize(), 100.0f);
    for (const ScriptParticle* p : sprites) {
        EXPECT_EQ(p->m_nAttachment, eyes);
        EXPECT_EQ(p->m_Pos, eyesAt);
    }
    EXPECT_LE(ParticleMgr()->LiveParticleCount(), kMaxTotalParticles);
}

TEST_F(ParticleScriptTest, OptionsLongerThanTheBuffersAreCutNotOverrun) {
    C_EnvParticleScript* script = Script();
    ASSERT_NE(script, nullptr);
    // Each word has 1000 letters. Cut to the buffer's length it still matches no attachment, so
    // neither the create nor the destroy event may have an effect.
    const std::string longWord(1000, 'a');
    script->HandleAnimEvent(Vector(), QAngle(), C_EnvParticleScript::kEventCreateParticle,
                            (longWord + " " + longWord).c_str());
    script->HandleAnimEvent(Vector(), QAngle(), C_EnvParticleScript::kEventDestroyParticles, longWord.c_str());
    EXPECT_TRUE(Sprites(script).empty());
}

TEST_F(ParticleScriptTest, DestroyEventsAndSequenceChangesRemoveSpritesAtTheNextSimulation) {
    C_EnvParticleScript* script = Script();
    ASSERT_NE(script, nullptr);
    for (int32_t i = 0; i < 3; ++i)
        script->HandleAnimEvent(Vector(), QAngle(), C_EnvParticleScript::kEventCreateParticle, "eyes sprites/glow01");
    ParticleMgr()->Simulate(0.1f);
    script->HandleAnimEvent(Vector(), QAngle(), C_EnvParticleScript::kEventDestroyParticles, "nose");
    ParticleMgr()->Simulate(0.1f);
    EXPECT_EQ(Sprites(script).size(), 3u) << "another attachment's name leaves them";
    script->HandleAnimEvent(Vector(), QAngle(), C_EnvParticleScript::kEventDestroyParticles, "eyes");
    // Destroying takes two steps: the event only sets the sprite's attachment to -1, and the next
    // simulation removes what is marked. Until then the sprites still count.
    EXPECT_EQ(Sprites(script).size(), 3u) << "marked only";
    for (const ScriptParticle* p : Sprites(script)) EXPECT_EQ(p->m_nAttachment, -1);
    ParticleMgr()->Simulate(0.1f);
    EXPECT_TRUE(Sprites(script).empty());

    for (int32_t i = 0; i < 2; ++i)
        script->HandleAnimEvent(Vector(), QAngle(), C_EnvParticleScript::kEventCreateParticle, "eyes sprites/glow01");
    // A new sequence arriving from the server marks every sprite, whatever attachment it hangs on,
    // in the same way as a destroy event. Sprites of the old sequence therefore do not live on in
    // the new one.
    net.UpdateEntity(4, {ServerProp::Table("baseclass", {ServerProp::Int("m_nSequence", 1)})});
    DataChangedQueue_Deliver();
    ASSERT_EQ(script->GetSequence(), 1);
    for (const ScriptParticle* p : Sprites(script)) EXPECT_EQ(p->m_nAttachment, -1);
    ParticleMgr()->Simulate(0.1f);
    EXPECT_TRUE(Sprites(script).empty());
}

TEST_F(ParticleScriptTest, ASequenceScaleSpreadsTheSpritesAboutTheOrigin) {
    C_EnvParticleScript* script = Script(2.0f);
    ASSERT_NE(script, nullptr);
    Vector eyesAt;
    QAngle angles;
    ASSERT_TRUE(script->GetAttachmentPose(script->FindAttachment("eyes"), eyesAt, angles));
    script->HandleAnimEvent(Vector(), QAngle(), C_EnvParticleScript::kEventCreateParticle, "eyes sprites/glow01");
    const std::vector<ScriptParticle*> sprites = Sprites(script);
    ASSERT_EQ(sprites.size(), 1u);
    const Vector origin = script->GetWorldPosition();
    // The scale stretches the distance from the entity's origin to the attachment, not the
    // position itself. With 2.0 the sprite sits twice as far from the origin as the eyes do.
    const Vector expected = origin + (eyesAt - origin) * 2.0f;
    EXPECT_NEAR(sprites[0]->m_Pos.x, expected.x, 1e-3f);
    EXPECT_NEAR(sprites[0]->m_Pos.z, expected.z, 1e-3f);
    // Simulating must place the sprite from the attachment again and scale once. Scaling the
    // already scaled position would move it outwards on each step.
    ParticleMgr()->Simulate(0.1f);
    ParticleMgr()->Simulate(0.1f);
    EXPECT_NEAR(Sprites(script)[0]->m_Pos.x, expected.x, 1e-3f);
}

TEST_F(ParticleScriptTest, TheManagerCanMakeAScriptEffectByItsClassName) {
    // The class is expected to have registered itself under this name before the test runs; no
    // script entity is created here.
    EXPECT_GE(ParticleMgr()->FactoryCount("C_EnvParticleScript"), 1);
}

}  // namespace
