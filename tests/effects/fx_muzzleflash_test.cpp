// Muzzle flashes and smoke: the sprites of the world and attached flashes,
// the attached flash's tool record, the gunship and blue-spark flashes, the
// attachment reads, the networked "MuzzleFlash" and "Smoke" effects, smoke
// puffs with outside scales and counts, and a smoke stream that follows an
// entity and outlives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effects/clientsideeffects.h"
#include "effects/dispatcheffect.h"
#include "effects/effectslist.h"
#include "effects/fx_muzzleflash.h"
#include "effects/particleemitters.h"
#include "effects/tempents.h"
#include "entities/c_baseentity.h"
#include "entities/effectdata.h"
#include "frame/clienteffectprecache.h"
#include "frame/cliententitylist.h"
#include "frame/clienttools.h"
#include "frame/interface.h"
#include "frame/toolframework.h"
#include "host/toolframework.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "support/testsupport.h"
#include "tests/effects/particlefixture.h"

namespace {

using particletest::ParticleTest;

// NaN fails every ordered comparison, so tests that use it check the clamped results and skip sums
// built from the scale itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Far from the world origin: a new effect's bounds start around it, and a
// sort origin inside them would not move.
const Vector kMuzzle(500, 600, 700);
const QAngle kMuzzleAngles(0, 90, 0);  // along +y
// The gun stands and faces differently from its muzzle: yaw 180 against 90, and a position 45 or
// so units off. An effect placed by the entity's own pose instead of the attachment's therefore
// fails the position checks.
const Vector kGunAt(480, 560, 690);
const QAngle kGunAngles(0, 180, 0);

// A gun in the entity list with one attachment (1) at kMuzzle.
class Gun : public C_BaseEntity {
public:
    // Sets index before registering, so the entity already knows its slot when it enters the list.
    // The index must be free in the running test: the fixture's gun holds 3.
    explicit Gun(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
    const Vector& GetRenderPosition() override { return kGunAt; }
    const QAngle& GetRenderRotation() override { return kGunAngles; }
    // Attachment 1 exists and the rest are refused without writing to matrix. Whatever a test
    // finds in an output after a refusal was put there by the caller of this method, not by the
    // gun.
    bool GetAttachmentMatrix(int32_t attachment, Matrix3x4& matrix) override {
        if (attachment != 1) return false;
        QAngle_ToMatrix3x4WithOrigin(kMuzzleAngles, kMuzzle, matrix);
        return true;
    }
    // Answers the same pose as GetAttachmentMatrix, so code may read either form and must arrive
    // at the same muzzle. As there, a refusal leaves the outputs alone.
    bool GetAttachmentPose(int32_t attachment, Vector& origin, QAngle& angles) override {
        if (attachment != 1) return false;
        origin = kMuzzle;
        angles = kMuzzleAngles;
        return true;
    }
};

// Finds effects by exact name in the particle manager's list. The bindings are raw pointers into
// that list, so call this again after RemoveAllEffects instead of keeping an old result.
std::vector<CParticleEffectBinding*> Listed(const char* name) {
    std::vector<CParticleEffectBinding*> out;
    // The index has no upper bound of its own; the walk ends at the first null EffectAt returns.
    for (int32_t i = 0; CParticleEffectBinding* b = ParticleMgr()->EffectAt(i); ++i)
        if (std::string(b->GetEffect()->GetEffectName()) == name) out.push_back(b);
    return out;
}

// Copies out the effect's live particles. The static_cast is unchecked, so pass only bindings
// whose particles really are SimpleParticle, as the flashes and smoke puffs here are.
std::vector<SimpleParticle*> ParticlesOf(const CParticleEffectBinding* binding) {
    // Room for the whole particle budget, so a full effect is not cut short.
    Particle* out[kMaxTotalParticles];
    const int32_t n = binding->GetParticles(kMaxTotalParticles, out);
    std::vector<SimpleParticle*> particles;
    for (int32_t i = 0; i < n; ++i) particles.push_back(static_cast<SimpleParticle*>(out[i]));
    return particles;
}

// In the order they were made, for sprites whose rolls were queued rising.
std::vector<SimpleParticle*> ByRoll(std::vector<SimpleParticle*> particles) {
    // Sorts its own copy, so the caller's vector keeps its order. The rolls from QueueFlash are 0,
    // 40, up to 280, all different, which leaves no ties to blur the order.
    std::sort(particles.begin(), particles.end(),
              [](const SimpleParticle* a, const SimpleParticle* b) { return a->m_flRoll < b->m_flRoll; });
    return particles;
}

// Key names are symbols that ignore case: a key first seen with other
// capitals elsewhere in the module keeps that spelling.
const host::ToolMessageNode* Child(const host::ToolMessageNode* node, const std::string& key) {
    // Accepting null lets lookups be nested: if one step of a path is missing, the outer calls
    // pass the null along and the test needs a single check at the end.
    if (!node) return nullptr;
    // The sizes are compared first because std::equal is given the end of key alone and would
    // otherwise read past a shorter child name. The first match wins if a name occurs twice.
    for (const host::ToolMessageNode& child : node->children)
        if (child.name.size() == key.size() &&
            std::equal(key.begin(), key.end(), child.name.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return &child;
    return nullptr;
}
// Takes a null node as well, since Child does, so a missing parent shows up as a failed comparison
// and not as a crash.
std::string Value(const host::ToolMessageNode* node, const std::string& key) {
    const host::ToolMessageNode* child = Child(node, key);
    return child ? child->value : "";
}

// Fixture for all the tests here. It supplies a registered gun, a known clock and the materials,
// and lets a test script the random draws, use up the particle budget, switch tool recording on
// and move time forward. Each test starts from an empty effect list because TearDown clears both
// effect managers.
class MuzzleSmokeTest : public ParticleTest {
protected:
    static constexpr int32_t kGunIndex = 3;

    void SetUp() override {
        ParticleTest::SetUp();
        // A start other than zero tells absolute times from durations: a stream of 100 seconds
        // must end at 110, and the tool record must say 10.
        m_engine.globals.curtime = 10.0f;
        for (const char* name : {"effects/muzzleflash1", "effects/muzzleflash2", "effects/muzzleflash3",
                                 "effects/muzzleflash4", "effects/gunshipmuzzle", "effects/bluespark",
                                 "particle/particle_smokegrenade"})
            m_engine.materialSystem.AddMaterial(name);
        m_gun = std::make_unique<Gun>(kGunIndex);
    }
    void TearDown() override {
        // The order matters: recording stops first, so that clearing the effects is not recorded,
        // then the effects go before the gun they may follow, and the base fixture is torn down
        // last.
        BindTools(false);
        ParticleMgr()->RemoveAllEffects();
        ClientSideEffects().RemoveAllEffects();
        m_gun.reset();
        ParticleTest::TearDown();
    }
    // Reads the handle from the live gun, so take it before m_gun is reset. The copy can still be
    // compared or passed on after the gun is gone.
    EHandle GunHandle() { return m_gun->GetOwnHandle(); }
    // Connects the tool framework to the fake engine, or disconnects it when bind is false. The
    // factories must be kept before Init, which is what picks them up, and the posts are cleared
    // last so that a test sees just what its own effects record.
    void BindTools(bool bind) {
        // Left as constructed when unbinding, so the framework is initialised again without the
        // fake engine's factory.
        FactoryPair kept;
        if (bind) kept.appSystemFactory = host::FakeEngine::AppSystemFactory();
        FactoryList_Keep(kept);
        GetToolFrameworkClient()->Init();
        ClientTools()->EnableRecordingMode(bind);
        m_engine.tools.ClearPosts();
    }
    // Fills the budget but for `left` particles.
    void SpendBudget(int32_t left) {
        // The filler owns the particles that use up the budget, so resetting m_filler gives the
        // room back. Pass 0 or more: the loop adds particles until kMaxTotalParticles - left are
        // live.
        m_filler = std::make_unique<particletest::RecordingEffect>();
        while (ParticleMgr()->LiveParticleCount() < kMaxTotalParticles - left) m_filler->Add(0.0f, 0);
    }
    // Queues a flash's draws: the size factor, then per sprite its material
    // number, size draw and roll.
    void QueueFlash(float factor, float sizeDraw) {
        // The queued values must follow the order in which the flash draws them. Material and roll
        // are both integers, so swapping those two lines would hand a sprite a roll as its
        // material number.
        m_engine.random.QueueFloat(factor);
        for (int32_t i = 0; i < 8; ++i) {
            // Runs 1, 2, 3, 4 and then again, so the eight sprites cover all four muzzle flash
            // materials twice.
            m_engine.random.QueueInt(i % 4 + 1);
            m_engine.random.QueueFloat(sizeDraw);
            // Rising rolls double as creation numbers: sprite 5 gets roll 200, which is how ByRoll
            // can restore the order.
            m_engine.random.QueueInt(40 * i);
        }
    }
    void Step(float dt) {
        // The clock moves before the simulation, so effects that compare curtime with an end time
        // see the moment the step arrives at, not the one it left.
        m_engine.globals.curtime += dt;
        ParticleMgr()->Simulate(dt);
    }

    // Some tests reset this to see what an effect does without its entity; it is null from then on
    // unless the test makes a new one.
    std::unique_ptr<Gun> m_gun;
    // Holds the budget for as long as it lives; see SpendBudget.
    std::unique_ptr<particletest::RecordingEffect> m_filler;
};

// ---- Flashes --------------------------------------------------------------------

TEST_F(MuzzleSmokeTest, AWorldFlashPutsEightShrinkingSpritesAlongTheDirection) {
    struct Case {
        float scale;
        // The draw may land outside the usable range, and the limits of 0.5 and 8 apply to what
        // was drawn: -0.15 becomes 0.5 and 20.1 becomes 8.
        float drawnFactor;  // what the factor's draw answers
        float factor;       // what the sizes are made with
        // With 9 as the size draw, the size is n x factor with the fraction cut off: 11 x 0.5 =
        // 5.5 gives 5, 4 x 0.5 gives 2, and 11 x 8 gives 88.
        uint8_t nearestSize, farthestSize;
    };
    // Size = draw 9 x n/9 x factor for n = 11 nearest down to 4 farthest.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 11, 4},
        {0.1f, -0.15f, 0.5f, 5, 2},    // a small scale still sizes with 0.5
        {20.0f, 20.1f, 8.0f, 88, 32},  // a large one with 8, and places 40 apart
        {kNaN, kNaN, 0.5f, 5, 2},      // an unusable scale sizes with the least factor
    };
    const Vector origin(100, 200, 300);
    const QAngle angles(0, 90, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ParticleMgr()->RemoveAllEffects();
        QueueFlash(c.drawnFactor, 9.0f);
        FX_MuzzleEffect(origin, angles, c.scale, EHandle(), nullptr, false);
        const std::vector<CParticleEffectBinding*> flashes = Listed("MuzzleFlash");
        ASSERT_EQ(flashes.size(), 1u);
        // After sorting, index k is the k-th sprite made, and k = 0 is the one nearest the muzzle.
        const std::vector<SimpleParticle*> sprites = ByRoll(ParticlesOf(flashes[0]));
        ASSERT_EQ(sprites.size(), 8u);
        EXPECT_EQ(sprites.front()->m_uchStartSize, c.nearestSize);
        EXPECT_EQ(sprites.back()->m_uchStartSize, c.farthestSize);
        for (size_t k = 0; k < sprites.size(); ++k) {
            SCOPED_TRACE(k);
            const SimpleParticle* p = sprites[k];
            // A NaN scale gives no position to compare with, but the sizes, life, colour and
            // material are still checked for that case.
            if (!std::isnan(c.scale)) {
                // Places use the scale as given, not the limited factor. At 20 the sprites stand
                // 40, 80, up to 320 units out; at 0.1 they are 0.2 apart although the sizes use
                // 0.5.
                const float along = static_cast<float>(k + 1) * 2.0f * c.scale;
                EXPECT_NEAR(p->m_Pos.x, origin.x, 1e-3f);
                // Yaw 90 points along +y, so the whole offset falls on this axis. The tolerance
                // takes up the rounding of the sine and cosine.
                EXPECT_NEAR(p->m_Pos.y, origin.y + along, 1e-3f);
                EXPECT_NEAR(p->m_Pos.z, origin.z, 1e-3f);
            }
            if (k > 0) {
                // Equal neighbours are allowed because of the cut to whole numbers: at factor 0.5
                // the first two sprites are 5.5 and 5.0, and both become 5.
                EXPECT_LE(p->m_uchStartSize, sprites[k - 1]->m_uchStartSize);
            }
            EXPECT_EQ(p->m_uchEndSize, p->m_uchStartSize);
            EXPECT_FLOAT_EQ(p->m_flDieTime, 0.1f);
            EXPECT_EQ(p->m_flLifetime, 0.0f);
            EXPECT_EQ(p->m_vecVelocity, Vector());
            EXPECT_EQ(p->m_uchColor[0], 255);
            EXPECT_EQ(p->m_uchColor[2], 255);
            EXPECT_EQ(p->m_uchStartAlpha, 255);
            EXPECT_EQ(p->m_uchEndAlpha, 128);
            EXPECT_EQ(p->m_flRollDelta, 0.0f);
            // Material and roll as drawn for the sprite.
            char material[32];
            // Repeats the numbering of QueueFlash: k = 5 was queued material 2, so it must show
            // effects/muzzleflash2.
            std::snprintf(material, sizeof material, "effects/muzzleflash%d", static_cast<int>(k % 4 + 1));
            EXPECT_EQ(p->m_pSubTexture, ParticleMgr()->FindParticleMaterial(material));
            EXPECT_EQ(p->m_flRoll, 40.0f * static_cast<float>(k));
        }
    }

    // A tint colours every sprite.
    ParticleMgr()->RemoveAllEffects();
    const uint8_t tint[3] = {10, 20, 30};
    // No draws are queued for this flash, so sizes, materials and rolls are left out and just the
    // colour is compared.
    FX_MuzzleEffect(origin, angles, 1.0f, EHandle(), tint, false);
    for (const SimpleParticle* p : ParticlesOf(Listed("MuzzleFlash").at(0))) {
        EXPECT_EQ(p->m_uchColor[0], 10);
        EXPECT_EQ(p->m_uchColor[1], 20);
        EXPECT_EQ(p->m_uchColor[2], 30);
    }
}

TEST_F(MuzzleSmokeTest, AnAttachedFlashRidesTheAttachmentAndLastsAFrameWhenAsked) {
    for (const bool oneFrame : {true, false}) {
        SCOPED_TRACE(oneFrame);
        ParticleMgr()->RemoveAllEffects();
        // With a factor of 1.5 and a size draw of 6, the nearest and farthest sizes come out
        // whole, at 11 and 4.
        QueueFlash(1.5f, 6.0f);
        FX_MuzzleEffectAttached(1.5f, GunHandle(), 1, nullptr, oneFrame);
        const std::vector<CParticleEffectBinding*> flashes = Listed("MuzzleFlash");
        ASSERT_EQ(flashes.size(), 1u);
        // The cast is a check in itself: only a local-space emitter explains why the positions
        // below hold no trace of kMuzzle. The emitter keeps the entity and attachment.
        auto* emitter = dynamic_cast<CLocalSpaceEmitter*>(flashes[0]->GetEffect());
        ASSERT_NE(emitter, nullptr);
        EXPECT_EQ(emitter->Entity(), GunHandle());
        EXPECT_EQ(emitter->Attachment(), 1);
        const std::vector<SimpleParticle*> sprites = ByRoll(ParticlesOf(flashes[0]));
        ASSERT_EQ(sprites.size(), 8u);
        for (size_t k = 0; k < sprites.size(); ++k) {
            // In the attachment's space: 3 units apart along its x.
            EXPECT_EQ(sprites[k]->m_Pos, Vector(3.0f * static_cast<float>(k + 1), 0, 0));
            // A life of 0.0001 seconds is shorter than any ordinary frame step, so the first step
            // uses it up.
            EXPECT_FLOAT_EQ(sprites[k]->m_flDieTime, oneFrame ? 0.0001f : 0.1f);
        }
        // 6 x 11/9 x 1.5 nearest, 6 x 4/9 x 1.5 farthest.
        EXPECT_EQ(sprites.front()->m_uchStartSize, 11);
        EXPECT_EQ(sprites.back()->m_uchStartSize, 4);
    }
}

TEST_F(MuzzleSmokeTest, AnAttachedFlashTellsRecordingToolsHowToRebuildIt) {
    // Recording must be on before the flash is made, because the record is posted during the call.
    BindTools(true);
    // The drawn factor of 1.25 differs on purpose from the scale of 1.5 passed below, so the
    // record shows which of the two each value was built from.
    QueueFlash(1.25f, 6.0f);
    const uint8_t tint[3] = {200, 100, 50};
    // Read before the call: the flash takes the current id and moves the counter on by one.
    const int32_t firstId = ParticleMgr()->m_nCurrentParticleSystemId;
    FX_MuzzleEffectAttached(1.5f, GunHandle(), 1, tint, true);

    const host::ToolMessageNode* record = nullptr;
    // Other messages may be posted too, so the record is picked by name. The pointer leads into
    // the fake's own list and is good until the posts are cleared.
    for (const host::FakeClientEngineTools::Post& post : m_engine.tools.Posts())
        if (post.tree.name == "ParticleSystem_Create") record = &post.tree;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Value(record, "name"), "FX_MuzzleEffectAttached");
    EXPECT_EQ(Value(record, "id"), std::to_string(firstId));
    EXPECT_EQ(ParticleMgr()->m_nCurrentParticleSystemId, firstId + 1);
    EXPECT_EQ(Value(record, "time"), "10");
    const host::ToolMessageNode* sprites = Child(record, "DmeSpriteEmitter");
    ASSERT_NE(sprites, nullptr);
    EXPECT_EQ(Value(sprites, "count"), "9");
    EXPECT_EQ(Value(sprites, "duration"), "0");
    EXPECT_EQ(Value(sprites, "material"), "effects/muzzleflash2");
    EXPECT_EQ(Value(sprites, "active"), "1");
    const host::ToolMessageNode* init = Child(sprites, "initializers");
    ASSERT_NE(init, nullptr);
    std::vector<std::string> order;
    for (const host::ToolMessageNode& child : init->children) order.push_back(child.name);
    const std::vector<std::string> expectedOrder = {
        "DmeLinearAttachedPositionInitializer", "DmeRandomLifetimeInitializer",
        "DmeConstantVelocityInitializer",       "DmeRandomRollInitializer",
        "DmeRandomRollSpeedInitializer",        "DmeRandomInterpolatedColorInitializer",
        "DmeRandomAlphaInitializer",            "DmeMuzzleFlashSizeInitializer"};
    // Compares the whole list, so an added, missing or moved initializer fails. Unlike Child, this
    // comparison also minds the capitals.
    EXPECT_EQ(order, expectedOrder);

    const host::ToolMessageNode* position = Child(init, "DmeLinearAttachedPositionInitializer");
    const host::ToolMessageNode* entindex = Child(position, "entindex");
    ASSERT_NE(entindex, nullptr);
    // The index travels in a pointer field, so the value is the number 3 itself and must not be
    // dereferenced.
    EXPECT_TRUE(entindex->isPointer);
    EXPECT_EQ(entindex->pointer, static_cast<uintptr_t>(kGunIndex)) << "an index, not an address";
    EXPECT_EQ(Value(position, "attachmentIndex"), "1");
    // Built from the scale and not from the drawn factor: 2 x 1.5 = 3, where 1.25 would give 2.5.
    EXPECT_EQ(Value(position, "linearOffsetX"), "3");
    // The tools are told a longer life than the live sprites get: 1/24 of a second here, against
    // 0.0001 for a one-frame flash on screen.
    const host::ToolMessageNode* life = Child(init, "DmeRandomLifetimeInitializer");
    // One frame at 24 frames a second, as the tools count it.
    EXPECT_NEAR(std::stod(Value(life, "minLifetime")), 0.041666668, 1e-6);
    EXPECT_NEAR(std::stod(Value(life, "maxLifetime")), 0.041666668, 1e-6);
    EXPECT_EQ(Value(Child(init, "DmeConstantVelocityInitializer"), "velocityZ"), "0");
    EXPECT_EQ(Value(Child(init, "DmeRandomRollInitializer"), "maxRoll"), "360");
    EXPECT_EQ(Value(Child(init, "DmeRandomRollSpeedInitializer"), "maxRollSpeed"), "0");
    const host::ToolMessageNode* colour = Child(init, "DmeRandomInterpolatedColorInitializer");
    // Both ends of the colour range hold the same tint, so any blend between them gives that tint
    // again. The fourth number is the alpha.
    EXPECT_EQ(Value(colour, "color1"), "200 100 50 255");
    EXPECT_EQ(Value(colour, "color2"), "200 100 50 255");
    const host::ToolMessageNode* alpha = Child(init, "DmeRandomAlphaInitializer");
    EXPECT_EQ(Value(alpha, "minStartAlpha"), "255");
    EXPECT_EQ(Value(alpha, "maxStartAlpha"), "255");
    EXPECT_EQ(Value(alpha, "minEndAlpha"), "128");
    EXPECT_EQ(Value(alpha, "maxEndAlpha"), "128");
    const host::ToolMessageNode* size = Child(init, "DmeMuzzleFlashSizeInitializer");
    // The factor drawn (1.25) in ninths: four of them and one.
    EXPECT_NEAR(std::stod(Value(size, "indexedBase")), 0.5555556, 1e-5);
    EXPECT_NEAR(std::stod(Value(size, "indexedDelta")), 0.1388889, 1e-5);
    EXPECT_EQ(Value(size, "minRandomFactor"), "6");
    EXPECT_EQ(Value(size, "maxRandomFactor"), "9");
    // Its emitter carries the id, so that its end is recorded too.
    EXPECT_EQ(static_cast<CParticleEffect*>(Listed("MuzzleFlash").at(0)->GetEffect())->m_nToolParticleEffectId,
              firstId);
}

TEST_F(MuzzleSmokeTest, AnAttachedFlashRecordsOnlyWholeAndOnlyWhileRecording) {
    struct Case {
        const char* what;
        bool recording;
        bool gunGone;
        int32_t budgetLeft;  // -1: the whole budget
        int32_t posts;
        // Signed so that a case can say -1 for a missing entity. It goes unread in the cases that
        // expect no post.
        intptr_t entindex;
    };
    const Case cases[] = {
        {"recording", true, false, -1, 1, kGunIndex},
        {"not recording", false, false, -1, 0, 0},
        {"the budget refuses the sixth sprite", true, false, 5, 0, 0},
        {"the entity is gone", true, true, -1, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleMgr()->RemoveAllEffects();
        // Gives back the last case's share of the budget before this case starts; BindTools then
        // drops the old posts as well.
        m_filler.reset();
        BindTools(c.recording);
        // Taken while the gun exists, since GunHandle reads through m_gun, which the next line may
        // reset.
        const EHandle handle = GunHandle();
        if (c.gunGone) m_gun.reset();
        if (c.budgetLeft >= 0) SpendBudget(c.budgetLeft);
        FX_MuzzleEffectAttached(1.0f, handle, 1, nullptr, false);
        int32_t posts = 0;
        for (const host::FakeClientEngineTools::Post& post : m_engine.tools.Posts()) {
            if (post.tree.name != "ParticleSystem_Create") continue;
            ++posts;
            const host::ToolMessageNode* entindex = Child(
                Child(Child(Child(&post.tree, "DmeSpriteEmitter"), "initializers"),
                      "DmeLinearAttachedPositionInitializer"),
                "entindex");
            ASSERT_NE(entindex, nullptr);
            // The cast turns -1 into the largest uintptr_t, which is how a missing entity looks in
            // the pointer field.
            EXPECT_EQ(entindex->pointer, static_cast<uintptr_t>(c.entindex));
        }
        EXPECT_EQ(posts, c.posts);
        if (c.budgetLeft >= 0) {
            // The five sprites that fitted stay on screen even though the flash posts no record: a
            // partial flash is shown but not recorded.
            EXPECT_EQ(Listed("MuzzleFlash").at(0)->GetLiveParticleCount(), c.budgetLeft);
        }
        m_filler.reset();
        // The gun is built again at the same index, so the next case can take a handle from it.
        if (!m_gun) m_gun = std::make_unique<Gun>(kGunIndex);
    }
}

TEST_F(MuzzleSmokeTest, TheGunshipFlashIsOneLargeSpriteAndTheSparkLineFiveFasterStreaks) {
    const Vector at(100, 200, 300);
    // One float for the size and one integer for the roll. The size is cut to a whole number, 45.7
    // to 45.
    m_engine.random.QueueFloat(45.7f);
    m_engine.random.QueueInt(123);
    FX_GunshipMuzzleEffect(at, QAngle(30, 40, 0), 9.0f, EHandle(), nullptr);
    const std::vector<CParticleEffectBinding*> flashes = Listed("MuzzleFlash");
    ASSERT_EQ(flashes.size(), 1u);
    const std::vector<SimpleParticle*> sprite = ParticlesOf(flashes[0]);
    ASSERT_EQ(sprite.size(), 1u);
    const SimpleParticle* p = sprite[0];
    // The sprite sits exactly at the origin passed in; the angles do not push it forward as they
    // do in the world flash.
    EXPECT_EQ(p->m_Pos, at);
    EXPECT_EQ(p->m_pSubTexture, ParticleMgr()->FindParticleMaterial("effects/gunshipmuzzle"));
    EXPECT_FLOAT_EQ(p->m_flDieTime, 0.15f);
    EXPECT_EQ(p->m_uchStartSize, 45);
    EXPECT_EQ(p->m_uchEndSize, 45);
    EXPECT_EQ(p->m_flRoll, 123.0f);
    EXPECT_FLOAT_EQ(p->m_flRollDelta, 0.15f);
    EXPECT_EQ(p->m_uchStartAlpha, 255);
    EXPECT_EQ(p->m_uchEndAlpha, 255);

    const QAngle angles(0, 90, 0);
    FX_SparkLineMuzzleEffect(at, angles, 3.0f, EHandle(), nullptr);
    // The streaks go to the client-side effect list and not to the particle manager. The exact
    // count relies on that list being empty when the test begins.
    ASSERT_EQ(ClientSideEffects().Count(), 5);
    // Each streak is half as fast again as the one before: 100, 150, 225, 337.5 and 506.25.
    float speed = 100.0f;
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto* line = dynamic_cast<CFXDiscreetLine*>(ClientSideEffects().EffectAt(i));
        ASSERT_NE(line, nullptr);
        EXPECT_FLOAT_EQ(line->Speed(), speed);
        // The clip length is the distance covered in the 0.3 second life, 30 units for the slowest
        // streak and about 152 for the fastest.
        EXPECT_FLOAT_EQ(line->ClipLength(), speed * 0.3f);
        EXPECT_EQ(line->Length(), 32.0f);
        EXPECT_EQ(line->Width(), 5.0f);
        EXPECT_FLOAT_EQ(line->Remaining(), 0.3f);
        EXPECT_EQ(line->Start(), at);
        EXPECT_NEAR(line->Direction().y, 1.0f, 1e-6f);
        speed *= 1.5f;
    }
    // The loop multiplies once more after the last streak, so dividing by 1.5 gets back to the
    // fifth speed.
    EXPECT_FLOAT_EQ(speed / 1.5f, 506.25f);
}

TEST_F(MuzzleSmokeTest, TheMuzzleMaterialsAreHeldFromLevelStartToLevelEnd) {
    // Materials no other effect's list names: each is held once, by this one.
    std::vector<host::FakeMaterial*> own;
    // SetUp has already added the gunship material but kept no pointer to it, so it is asked for
    // again here to read its reference count.
    for (const char* name : {"effects/bluemuzzle", "sprites/physcannon_bluelight2", "effects/gunshipmuzzle"})
        own.push_back(m_engine.materialSystem.AddMaterial(name));
    qmtest::SpewCapture quiet;  // the other registrations' missing materials
    Get_ClientEffectPrecacheSystem()->LevelInitBeforeEntities();
    for (const host::FakeMaterial* m : own) EXPECT_EQ(m->References(), 1);
    // Level end has to give back exactly what level start took: a forgotten release would leave
    // the count at 1.
    Get_ClientEffectPrecacheSystem()->LevelShutdownAfterEntities();
    for (const host::FakeMaterial* m : own) EXPECT_EQ(m->References(), 0);
}

// ---- Attachment reads ------------------------------------------------------------

TEST_F(MuzzleSmokeTest, AttachmentReadsAnswerOnlyForAResolvableHandleAndAPositiveIndex) {
    EHandle stale;
    {
        // The inner block destroys this gun while its handle lives on. Index 9 keeps it clear of
        // the fixture's gun at 3.
        Gun gone(9);
        stale = gone.GetOwnHandle();
    }
    // Differs from both zero and kMuzzle, so a result can be told apart as answered, zeroed or
    // left alone.
    const Vector untouched(-1, -2, -3);
    struct Case {
        const char* what;
        EHandle handle;
        int32_t attachment;
        bool answer;
        bool zeroed;  // else untouched when false
    };
    // A refusal has two forms. An empty handle, or a live gun with an index below 1, zeroes the
    // outputs; a handle whose entity has gone leaves them as they were.
    const Case cases[] = {
        {"the muzzle", GunHandle(), 1, true, false},
        {"index 0 of a live gun", GunHandle(), 0, false, true},
        {"a negative index", GunHandle(), -4, false, true},
        {"no handle", EHandle(), 1, false, true},
        {"a handle whose entity is gone", stale, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector origin = untouched;
        QAngle angles(7, 8, 9);
        EXPECT_EQ(FX_ReadAttachment(c.handle, c.attachment, &origin, &angles), c.answer);
        if (c.answer) {
            EXPECT_EQ(origin, kMuzzle);
            EXPECT_EQ(angles.y, kMuzzleAngles.y);
        } else if (c.zeroed) {
            EXPECT_EQ(origin, Vector());
            EXPECT_EQ(angles.x, 0.0f);
            EXPECT_EQ(angles.z, 0.0f);
        } else {
            EXPECT_EQ(origin, untouched);
            EXPECT_EQ(angles.x, 7.0f);
        }
        // Either output may be left out.
        EXPECT_EQ(FX_ReadAttachment(c.handle, c.attachment, nullptr, nullptr), c.answer);

        // Filled with fives so that an identity result has to have been written by the call.
        Matrix3x4 m;
        for (auto& row : m.m)
            for (float& v : row) v = 5.0f;
        // The matrix read has one form of refusal: it writes the identity every time, even for the
        // stale handle that leaves the pose read's outputs untouched.
        EXPECT_EQ(FX_ReadAttachmentMatrix(c.handle, c.attachment, m), c.answer);
        Matrix3x4 expected;
        if (c.answer)
            QAngle_ToMatrix3x4WithOrigin(kMuzzleAngles, kMuzzle, expected);
        else
            Matrix3x4_SetIdentity(expected);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.m[r][k], expected.m[r][k], 1e-5f) << r << "," << k;
    }
}

// ---- Effects by name ---------------------------------------------------------------

TEST_F(MuzzleSmokeTest, ANetworkedMuzzleFlashTakesItsKindAndViewFromTheFlags) {
    // 0x100 marks the first-person view; the rest is the kind (5, the
    // strider's). Drawn in first person it is a flash the manual pass
    // draws; in third person the strider's own.
    struct Case {
        int32_t flags;
        EHandle handle;
        const char* effect;
        bool byHand;
    };
    const Case cases[] = {
        {0x105, GunHandle(), "MuzzleFlash", true},
        {0x005, GunHandle(), "MuzzleFlash_Strider", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ParticleMgr()->RemoveAllEffects();
        // A new CEffectData for each case, so no field set for one view carries over into the
        // other.
        CEffectData data;
        data.m_fFlags = c.flags;
        data.m_hEntity = c.handle;
        data.m_nAttachmentIndex = 1;
        DispatchEffect("MuzzleFlash", data);
        const std::vector<CParticleEffectBinding*> made = Listed(c.effect);
        ASSERT_EQ(made.size(), 1u);
        // Along with the lookup by name, this shows that one dispatch makes one effect: the
        // strider's flash does not come with a plain one as well.
        EXPECT_EQ(ParticleMgr()->EffectCount(), 1);
        EXPECT_EQ(made[0]->HasFlag(FLAGS_DRAW_MANUALLY), c.byHand);
    }
}

TEST_F(MuzzleSmokeTest, ANetworkedSmokeStartsAGreyStreamAtTheAttachment) {
    CEffectData data;
    // Unlike kMuzzle on purpose: the puffs below must start at the attachment, which takes the
    // place of this origin.
    data.m_vOrigin = Vector(100, 100, 100);
    // These angles face +x while the attachment faces +y. The stream takes its place from the
    // attachment but its direction from here.
    data.m_vAngles = QAngle(0, 0, 0);
    data.m_hEntity = GunHandle();
    data.m_nAttachmentIndex = 1;
    DispatchEffect("Smoke", data);
    const std::vector<CParticleEffectBinding*> streams = Listed("FX_Smoke");
    ASSERT_EQ(streams.size(), 1u);
    auto* stream = dynamic_cast<CSmokeEmitter*>(streams[0]->GetEffect());
    ASSERT_NE(stream, nullptr);
    // The clock stands at 10, so the stream is given 100 seconds.
    EXPECT_FLOAT_EQ(stream->m_flEndTime, 110.0f);
    EXPECT_FLOAT_EQ(stream->m_flSpawnInterval, 0.03f);
    EXPECT_EQ(stream->m_flAlpha, 255.0f);
    EXPECT_EQ(stream->m_hEntity, GunHandle());
    EXPECT_NEAR(stream->m_vDirection.x, 1.0f, 1e-6f);
    // No step has run yet, so these puffs were made during the dispatch itself.
    const std::vector<SimpleParticle*> puffs = ParticlesOf(streams[0]);
    ASSERT_GE(puffs.size(), 1u);
    ASSERT_LE(puffs.size(), 2u);
    for (const SimpleParticle* p : puffs) {
        // Puffed at the attachment, along the angles' forward (+x).
        EXPECT_EQ(p->m_Pos, kMuzzle);
        const float speed = std::sqrt(p->m_vecVelocity.x * p->m_vecVelocity.x +
                                      p->m_vecVelocity.y * p->m_vecVelocity.y +
                                      p->m_vecVelocity.z * p->m_vecVelocity.z);
        EXPECT_GE(speed, 160.0f - 1e-2f);
        EXPECT_LE(speed, 640.0f + 1e-2f);
        // Keeps each puff within about 26 degrees of +x, since the cosine of that angle is 0.9.
        EXPECT_GT(p->m_vecVelocity.x, 0.9f * speed);
        // Just the top is worth checking: 50 + 64 = 114, while 50 - 64 falls below zero, the least
        // a byte can hold.
        for (int32_t c = 0; c < 3; ++c) EXPECT_LE(p->m_uchColor[c], 114) << "grey 50, give or take 64";
        EXPECT_EQ(p->m_uchStartAlpha, 255);
        EXPECT_EQ(p->m_uchEndAlpha, 0);
        EXPECT_GE(p->m_uchStartSize, 50);
        EXPECT_LE(p->m_uchStartSize, 60);
        // Three times the largest start size is 180, which still fits in a byte, so the product
        // can be compared without a limit.
        EXPECT_EQ(p->m_uchEndSize, 3 * p->m_uchStartSize);
        EXPECT_GE(p->m_flDieTime, 0.5f);
        EXPECT_LE(p->m_flDieTime, 1.0f);
    }
}

// ---- Smoke ----------------------------------------------------------------------------

TEST_F(MuzzleSmokeTest, SmokeMakesOneEmitterPerPuffGrowingToTwiceItsSize) {
    const Vector at(100, 200, 300);
    // Pitch 270 is the same as -90, which is straight up. The null colour and the alpha of -1 ask
    // for random values.
    FX_Smoke(at, QAngle(270, 0, 0), 2.0f, 4, nullptr, -1);
    const std::vector<CParticleEffectBinding*> puffs = Listed("FX_Smoke");
    ASSERT_EQ(puffs.size(), 4u);
    EXPECT_EQ(ParticleMgr()->EffectCount(), 4);
    for (CParticleEffectBinding* b : puffs) {
        const std::vector<SimpleParticle*> particle = ParticlesOf(b);
        ASSERT_EQ(particle.size(), 1u);
        const SimpleParticle* p = particle[0];
        EXPECT_EQ(p->m_Pos, at);
        EXPECT_EQ(p->m_pSubTexture, ParticleMgr()->FindParticleMaterial("particle/particle_smokegrenade"));
        EXPECT_EQ(p->m_uchEndSize, 2 * p->m_uchStartSize);
        // The size is a whole draw from 4 to 8 times the scale of 2, so it is even and lies
        // between 8 and 16.
        EXPECT_EQ(p->m_uchStartSize % 2, 0);
        EXPECT_GE(p->m_uchStartSize, 8);
        EXPECT_LE(p->m_uchStartSize, 16);
        // No colour: one random grey; alpha -1: a faint random one.
        EXPECT_EQ(p->m_uchColor[0], p->m_uchColor[1]);
        EXPECT_EQ(p->m_uchColor[0], p->m_uchColor[2]);
        EXPECT_GE(p->m_uchColor[0], 64);
        EXPECT_LE(p->m_uchColor[0], 164);
        EXPECT_GE(p->m_uchStartAlpha, 10);
        EXPECT_LE(p->m_uchStartAlpha, 25);
        EXPECT_EQ(p->m_uchEndAlpha, 0);
        // Up, with a wide scatter, at 16..32 plus a 4..16 lift.
        EXPECT_GT(p->m_vecVelocity.z, 4.0f);
        EXPECT_GE(p->m_flDieTime, 0.5f);
        EXPECT_LE(p->m_flDieTime, 1.0f);
        EXPECT_GE(p->m_flRollDelta, -4.0f);
        EXPECT_LE(p->m_flRollDelta, 4.0f);
    }

    // A colour and an alpha are taken as given.
    ParticleMgr()->RemoveAllEffects();
    const uint8_t tint[3] = {1, 2, 3};
    FX_Smoke(at, QAngle(), 1.0f, 1, tint, 77);
    const SimpleParticle* p = ParticlesOf(Listed("FX_Smoke").at(0))[0];
    EXPECT_EQ(p->m_uchColor[2], 3);
    EXPECT_EQ(p->m_uchStartAlpha, 77);
}

TEST_F(MuzzleSmokeTest, OutsideScalesAndCountsStayWithinTheBytesAndTheBudget) {
    struct Case {
        const char* what;
        float scale;
        int32_t count;
        int32_t sizeDraw;  // RandomInt(4, 8)
        int32_t alpha;
        int32_t emitters;
        // Worked from the draw: 8 x 40 = 320 is held at 255. 8 x 20 = 160 fits, but its doubled
        // end size of 320 is held. 4 x -3 is below zero and becomes 0, as does NaN.
        uint8_t startSize, endSize, startAlpha;
    };
    const Case cases[] = {
        {"a size past a byte holds at its top", 40.0f, 1, 8, 255, 1, 255, 255, 255},
        {"an end size past a byte holds too", 20.0f, 1, 8, 255, 1, 160, 255, 255},
        {"not a number", kNaN, 1, 4, 255, 1, 0, 0, 255},
        {"infinite", kInf, 1, 4, 255, 1, 255, 255, 255},
        {"negative", -3.0f, 1, 4, 255, 1, 0, 0, 255},
        {"alpha past a byte", 1.0f, 1, 4, 300, 1, 4, 8, 255},
        {"alpha below zero", 1.0f, 1, 4, -7, 1, 4, 8, 0},
        {"no count", 1.0f, 0, 4, 255, 0, 0, 0, 0},
        {"a negative count", 1.0f, -5, 4, 255, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleMgr()->RemoveAllEffects();
        // Cases that make no puff leave their size draw unused, and without this the next case
        // would take it in place of its own.
        m_engine.random.ClearQueue();
        m_engine.random.QueueInt(c.sizeDraw);
        const uint8_t tint[3] = {9, 9, 9};  // no grey to draw ahead of the size
        FX_Smoke(Vector(100, 200, 300), QAngle(), c.scale, c.count, tint, c.alpha);
        const std::vector<CParticleEffectBinding*> puffs = Listed("FX_Smoke");
        ASSERT_EQ(static_cast<int32_t>(puffs.size()), c.emitters);
        if (puffs.empty()) continue;
        const SimpleParticle* p = ParticlesOf(puffs[0])[0];
        EXPECT_EQ(p->m_uchStartSize, c.startSize);
        EXPECT_EQ(p->m_uchEndSize, c.endSize);
        EXPECT_EQ(p->m_uchStartAlpha, c.startAlpha);
    }

    // A count of billions ends at the budget, without a word.
    ParticleMgr()->RemoveAllEffects();
    m_engine.random.ClearQueue();
    SpendBudget(10);
    // The loop over the count has to stop at the first refusal; going through all two billion
    // would hang the test.
    FX_Smoke(Vector(100, 200, 300), QAngle(), 1.0f, std::numeric_limits<int32_t>::max(), nullptr, -1);
    // Each puff has an emitter of its own, made before its particle is asked for, so the eleventh
    // emitter is listed although the budget gave it nothing.
    EXPECT_EQ(static_cast<int32_t>(Listed("FX_Smoke").size()), 10 + 1) << "ten puffs and the one refused";
    EXPECT_EQ(ParticleMgr()->LiveParticleCount(), kMaxTotalParticles);
}

TEST_F(MuzzleSmokeTest, SmokeParticlesHandTheCallerAReferenceOrNothing) {
    const uint8_t grey[3] = {90, 90, 90};
    // A size of 6.9 is cut to 6 first and doubled afterwards, giving an end size of 12; doubling
    // first would give 13.
    CSmartPtr<CSimpleEmitter> made =
        FX_SmokeParticles(Vector(100, 200, 300), Vector(0, 0, 5), 6.9f, 3, 0.75f, grey, 40, "particle/particle_smokegrenade",
                          12.0f, -1.0f);
    ASSERT_TRUE(made);
    // The caller's pointer holds the one counted reference; being listed in the manager does not
    // add to it.
    EXPECT_EQ(made->GetRefCount(), 1);
    const std::vector<SimpleParticle*> particles = ParticlesOf(&made->GetBinding());
    ASSERT_EQ(particles.size(), 3u);
    for (const SimpleParticle* p : particles) {
        EXPECT_EQ(p->m_uchStartSize, 6);
        EXPECT_EQ(p->m_uchEndSize, 12);
        EXPECT_EQ(p->m_vecVelocity, Vector(0, 0, 5));
        EXPECT_FLOAT_EQ(p->m_flDieTime, 0.75f);
        EXPECT_EQ(p->m_flRoll, 12.0f);
        EXPECT_EQ(p->m_flRollDelta, -1.0f);
        EXPECT_EQ(p->m_uchStartAlpha, 40);
    }
    made = nullptr;

    // Three particles are asked for with room for two. The result is then null and not an emitter
    // with two puffs, so a caller has to test the pointer before using it.
    SpendBudget(2);
    EXPECT_FALSE(FX_SmokeParticles(Vector(100, 200, 300), Vector(), 6.0f, 3, 0.75f, grey, 40,
                                   "particle/particle_smokegrenade", 0.0f, 0.0f));
}

TEST_F(MuzzleSmokeTest, AStreamPuffsWhileItLastsAndOutlivesItsEntityWhereItLastSawIt) {
    // The fourth value is the alpha, which the puffs take as their start alpha of 128.
    const float white[4] = {255, 255, 255, 128};
    // Half a second from a clock of 10 puts the end of the stream at 10.5.
    FX_SmokeStream(Vector(100, 100, 100), QAngle(0, 0, 0), GunHandle(), 1, 0.5f, white);
    const std::vector<CParticleEffectBinding*> streams = Listed("FX_Smoke");
    ASSERT_EQ(streams.size(), 1u);
    CParticleEffectBinding* binding = streams[0];
    const int32_t first = binding->GetLiveParticleCount();
    ASSERT_GE(first, 1);
    for (const SimpleParticle* p : ParticlesOf(binding)) EXPECT_EQ(p->m_uchStartAlpha, 128);

    // The first pass only sets the effect going; then one puff step per
    // pass while the interval has run.
    Step(0.05f);
    // Each step of 0.05 is longer than the 0.03 interval seen on the networked stream, so at least
    // one puff is due and at most two.
    Step(0.05f);
    const int32_t second = binding->GetLiveParticleCount();
    EXPECT_GT(second, first);
    EXPECT_LE(second, first + 2);

    // The gun goes: the puffs come from where the attachment last was.
    m_gun.reset();
    // The clock reaches 10.15 here, well before the end, so a stream that stopped now would have
    // stopped for want of its entity.
    Step(0.05f);
    EXPECT_GT(binding->GetLiveParticleCount(), second);
    for (const SimpleParticle* p : ParticlesOf(binding))
        if (p->m_flLifetime == 0.0f) {
            // A lifetime of zero marks a puff made in this very step. Older puffs have drifted
            // away and say nothing about the starting point.
            EXPECT_EQ(p->m_Pos, kMuzzle);
        }

    // Past the end time nothing more is puffed, and the stream goes once its
    // last puff has.
    while (m_engine.globals.curtime < 10.5f) Step(0.05f);
    const int32_t atEnd = binding->GetLiveParticleCount();
    Step(0.05f);
    // Old puffs may die during this step, so the count can fall; it must not rise.
    EXPECT_LE(binding->GetLiveParticleCount(), atEnd);
    // Forty steps are 2 seconds, against a longest puff life of 1 second on the networked stream.
    // The limit also keeps the test from running forever if the stream stayed.
    for (int32_t i = 0; i < 40 && !Listed("FX_Smoke").empty(); ++i) Step(0.05f);
    EXPECT_TRUE(Listed("FX_Smoke").empty());

    // Puffs carry a stream: one with none never starts, however long it has.
    CSmartPtr<CSmokeEmitter> idle = CSmokeEmitter::Create(EHandle(), 0, "idle");
    // The end lies far ahead and the interval is short, so neither one can be the reason that no
    // puff appears.
    idle->m_flEndTime = m_engine.globals.curtime + 100.0f;
    idle->m_flSpawnInterval = 0.03f;
    for (int32_t i = 0; i < 5; ++i) Step(0.05f);
    EXPECT_EQ(idle->GetBinding().GetLiveParticleCount(), 0);
}

TEST_F(MuzzleSmokeTest, AStreamWithoutAnEntityPuffsFromItsOrigin) {
    const float grey[4] = {50, 50, 50, 255};
    // A colour with nothing usable in it still makes defined puffs.
    const float strange[4] = {kNaN, -kInf, 1e20f, kNaN};
    // The list holds pointers to the two arrays, so each pass hands the same function a different
    // colour.
    for (const float* colour : {grey, strange}) {
        ParticleMgr()->RemoveAllEffects();
        FX_SmokeStream(Vector(100, 100, 100), QAngle(-90, 0, 0), EHandle(), 0, 1.0f, colour);
        const std::vector<SimpleParticle*> puffs = ParticlesOf(Listed("FX_Smoke").at(0));
        ASSERT_FALSE(puffs.empty());
        for (const SimpleParticle* p : puffs) {
            EXPECT_EQ(p->m_Pos, Vector(100, 100, 100));
            EXPECT_GT(p->m_vecVelocity.z, 0.0f) << "pitch -90 is up";
            // Compares addresses, not values. Comparing the numbers would not work here, as NaN is
            // not equal to itself.
            if (colour == strange) {
                // Red is NaN and counts as 0, so the scatter of 64 can lift it to 64 at most.
                // Blue, at 1e20, is held at 255 and can drop to 191. The NaN alpha becomes 0.
                EXPECT_LE(p->m_uchColor[0], 64);
                EXPECT_GE(p->m_uchColor[2], 191);
                EXPECT_EQ(p->m_uchStartAlpha, 0);
            }
        }
    }
}

}  // namespace
