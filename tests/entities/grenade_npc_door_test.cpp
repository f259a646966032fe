// The grenade, non-player character and door bases as the server sends
// them, the grenade's detonation trace, the character's speed-modifier think
// and ragdoll answers, and the lookup of predicted entities by identifier.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../frame/networld.h"
#include "entities/c_ai_basenpc.h"
#include "entities/c_basedoor.h"
#include "entities/c_basegrenade.h"
#include "entities/predictablelist.h"
#include "frame/classmap.h"
#include "frame/clientthinklist.h"
#include "frame/datachangedqueue.h"
#include "frame/datadesc.h"
#include "frame/engineinterfaces.h"

using host::ServerProp;

namespace {

// Keeps what the detonation handed the explosion.
class RecordingGrenade : public C_BaseGrenade {
public:
    // Replaces the real explosion, so none of its effects run. The trace is copied because the
    // pointer belongs to the caller and may not outlive the call.
    void Explode(TraceResult* trace, int32_t damageType) override {
        ++explosions;
        lastDamageType = damageType;
        if (trace) lastTrace = *trace;
    }
    int32_t explosions = 0;
    // The value -1 marks that no explosion has been recorded yet.
    int32_t lastDamageType = -1;
    TraceResult lastTrace;
};

class GrenadeNpcDoorTest : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // The base has to run first, because it makes the engine whose trace is bound here.
        g_pEngineTrace = &m_engine->trace;
    }
    void TearDown() override {
        // Cleared before the base takes the engine down, so the pointer never refers to a
        // destroyed trace.
        g_pEngineTrace = nullptr;
        NetWorld::TearDown();
    }
};

TEST_F(GrenadeNpcDoorTest, ANewGrenadeIsHarmlessUntilTheServerSaysOtherwise) {
    // Created without properties, so the checks below read the values the class itself starts
    // with.
    auto* grenade = static_cast<C_BaseGrenade*>(m_net.CreateEntity("CBaseGrenade", 20, 1, {}));
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(grenade->m_DmgRadius, 100.0f);
    EXPECT_FALSE(grenade->m_bIsLive);
    EXPECT_FALSE(grenade->m_hThrower.IsValid());
    EXPECT_EQ(grenade->m_flDamage, 0.0f);
    EXPECT_EQ(grenade->m_bSimulatedEveryTick, 1);
    EXPECT_STREQ(grenade->GetClassTypeName(), "CBaseGrenade");
    EXPECT_STREQ(grenade->GetTypeLabel(), "C_BaseGrenade");
    EXPECT_EQ(grenade->GetBleedColor(), -1);
    EXPECT_EQ(grenade->GetScreenShakeAmplitude(), 25.0f);
    EXPECT_EQ(grenade->GetScreenShakeRadius(), 750.0f);
    EXPECT_EQ(grenade->GetBlastImpulse(), Vector(0, 0, 0));

    // The thrower is sent as a handle to slot 21 with serial 7, so this door must exist with
    // exactly that pair for the handle to resolve. Any entity will do as thrower.
    ASSERT_NE(m_net.CreateEntity("CBaseDoor", 21, 7, {}), nullptr);
    ASSERT_TRUE(m_net.UpdateEntity(
        20, {ServerProp::Float("m_flDamage", 75.0f), ServerProp::Float("m_DmgRadius", 200.0f),
             ServerProp::Int("m_bIsLive", 1), ServerProp::Int("m_hThrower", host::NetworkHandle(21, 7)),
             ServerProp::Vec("m_vecVelocity", 1.0f, 2.0f, 3.0f), ServerProp::Int("m_fFlags", 0x20)}));
    // Every property sent found a receiver. A renamed one would be counted here instead of failing
    // silently.
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(grenade->GetBlastDamage(), 75.0f);
    EXPECT_EQ(grenade->GetBlastRadius(), 200.0f);
    EXPECT_TRUE(grenade->m_bIsLive);
    // The network form of the handle was turned into the client's own handle, equal to the one the
    // door holds for itself.
    EXPECT_EQ(grenade->m_hThrower, ClientEntityList().BaseEntityAtIndex(21)->GetOwnHandle());
    // The server's velocity lands in the velocity relative to the parent.
    EXPECT_EQ(grenade->GetParentRelativeVelocity(), Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(grenade->m_fFlags, 0x20);

    grenade->SetBlastDamage(10.0f);
    grenade->SetBlastRadius(5.0f);
    // The setters write the same fields that the server's updates fill, so whichever comes last
    // wins.
    EXPECT_EQ(grenade->m_flDamage, 10.0f);
    EXPECT_EQ(grenade->m_DmgRadius, 5.0f);

    // The map class makes the same entity.
    std::unique_ptr<C_BaseEntity> fromMap(Get_ClassMap()->CreateByMapName("grenade"));
    ASSERT_NE(fromMap, nullptr);
    EXPECT_STREQ(fromMap->GetTypeLabel(), "C_BaseGrenade");
}

TEST_F(GrenadeNpcDoorTest, DetonationTracesAroundTheOriginAndExplodesAsABlast) {
    std::unique_ptr<RecordingGrenade> grenade(new RecordingGrenade);
    grenade->SetWorldPosition(Vector(10.0f, 20.0f, 30.0f));
    // Any think would do. It is set only so that its removal by the detonation can be seen.
    grenade->ScheduleContextThink(static_cast<EntityThinkFn>(&C_BaseEntity::StepFrame));
    ASSERT_NE(grenade->m_ThinkFunc, nullptr);
    // Drops the rays recorded so far, so the list below holds only those of the detonation.
    m_engine->trace.Forget();

    grenade->DetonateNow();

    EXPECT_EQ(grenade->m_ThinkFunc, nullptr);
    ASSERT_EQ(m_engine->trace.TracedRays().size(), 1u);
    const auto& traced = m_engine->trace.TracedRays().front();
    EXPECT_EQ(traced.mask, 0x600400Bu);
    // The trace starts 8 units above the origin, 30 + 8 = 38, and runs 32 down to z 6. It
    // therefore finds ground up to 24 units below the grenade. The zero extents make it a line,
    // not a box.
    EXPECT_EQ(traced.ray.start, Vector(10.0f, 20.0f, 38.0f));
    EXPECT_EQ(traced.ray.delta, Vector(0.0f, 0.0f, -32.0f));
    EXPECT_EQ(traced.ray.extents, Vector(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(grenade->explosions, 1);
    EXPECT_EQ(grenade->lastDamageType, 64);
    // The explosion is given the result of that same trace, recognised by its start point.
    EXPECT_EQ(grenade->lastTrace.startpos, Vector(10.0f, 20.0f, 38.0f));
}

TEST_F(GrenadeNpcDoorTest, TheGrenadesPredictionFieldsChainToTheCharacters) {
    std::unique_ptr<C_BaseGrenade> grenade(new C_BaseGrenade);
    const datadesc_t* desc = grenade->GetPredictionFieldList();
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->m_pClassName, "CBaseGrenade");
    ASSERT_NE(desc->m_pBaseMap, nullptr);
    EXPECT_STREQ(desc->m_pBaseMap->m_pClassName, "C_BaseCombatCharacter");
    std::string names;
    for (int32_t i = 0; i < desc->m_nFields; ++i)
        if (desc->m_pFields[i].m_pName) names += std::string(desc->m_pFields[i].m_pName) + " ";
    EXPECT_EQ(names, "m_hThrower m_bIsLive m_DmgRadius m_flDamage m_vecVelocity m_flNextAttack ");
    // These indexes follow the order checked above: 4 is m_vecVelocity and 5 is m_flNextAttack.
    // Adding or moving a field in the table means changing both.
    EXPECT_EQ(desc->m_pFields[4].m_flTolerance, 0.5f);
    EXPECT_EQ(desc->m_pFields[5].m_flTolerance, 0.001f);
}

TEST_F(GrenadeNpcDoorTest, ACharacterThinksEveryFrameOnlyWhileItsSpeedModifierIsActive) {
    // Properties are matched by name, so m_bImportanRagdoll has to be spelled just as the class
    // receives it. Another spelling would show up as unmatched below.
    auto* npc = static_cast<C_AI_BaseNPC*>(m_net.CreateEntity(
        "CAI_BaseNPC", 30, 1,
        {ServerProp::Int("m_lifeState", 2), ServerProp::Int("m_bPerformAvoidance", 1),
         ServerProp::Int("m_bIsMoving", 1), ServerProp::Int("m_bFadeCorpse", 1),
         ServerProp::Int("m_iDeathPose", 4), ServerProp::Int("m_iDeathFrame", 3),
         ServerProp::Int("m_iSpeedModRadius", 64), ServerProp::Int("m_iSpeedModSpeed", 120),
         ServerProp::Int("m_bSpeedModActive", 0), ServerProp::Int("m_bImportanRagdoll", 1)}));
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(m_net.LastStats().mismatched, 0);
    // The character reacts to new data when the queue is delivered, so this must come before the
    // think list is read.
    DataChangedQueue_Deliver();
    EXPECT_EQ(npc->m_lifeState, 2);
    EXPECT_TRUE(npc->m_bPerformAvoidance && npc->m_bIsMoving && npc->MayFadeCorpse());
    EXPECT_EQ(npc->m_iDeathPose, 4);
    EXPECT_EQ(npc->m_iDeathFrame, 3);
    EXPECT_EQ(npc->m_iSpeedModRadius, 64);
    EXPECT_EQ(npc->m_iSpeedModSpeed, 120);
    EXPECT_TRUE(npc->IsAiCharacter());
    EXPECT_EQ(npc->GetSolidMask(), 0x202400Bu);
    // Inactive: nothing asked of the think list.
    EXPECT_EQ(ClientThinkList()->GetNextThinkTime(npc->GetThinkSlot()), CLIENT_THINK_NEVER);

    // Only the changed property is sent; the other values stay as they were. Delivery then moves
    // the character from never thinking to thinking every frame.
    ASSERT_TRUE(m_net.UpdateEntity(30, {ServerProp::Int("m_bSpeedModActive", 1)}));
    DataChangedQueue_Deliver();
    EXPECT_TRUE(npc->m_bSpeedModActive);
    EXPECT_EQ(ClientThinkList()->GetNextThinkTime(npc->GetThinkSlot()), CLIENT_THINK_ALWAYS);
}

TEST_F(GrenadeNpcDoorTest, OnlyACharacterWithTheFlagHasAnImportantRagdoll) {
    auto* important = static_cast<C_AI_BaseNPC*>(
        m_net.CreateEntity("CAI_BaseNPC", 30, 1, {ServerProp::Int("m_bImportanRagdoll", 1)}));
    auto* plain = static_cast<C_AI_BaseNPC*>(m_net.CreateEntity("CAI_BaseNPC", 31, 1, {}));
    C_BaseEntity* grenade = static_cast<C_BaseGrenade*>(m_net.CreateEntity("CBaseGrenade", 32, 1, {}));
    // Checked first because the function also answers false for null, which would let a failed
    // creation pass as a correct result.
    ASSERT_TRUE(important && plain && grenade);
    EXPECT_TRUE(C_AI_BaseNPC::HasImportantRagdoll(important));
    EXPECT_FALSE(C_AI_BaseNPC::HasImportantRagdoll(plain));
    // The question may be put to any entity. One that is not such a character gets false, and so
    // does null.
    EXPECT_FALSE(C_AI_BaseNPC::HasImportantRagdoll(grenade));
    EXPECT_FALSE(C_AI_BaseNPC::HasImportantRagdoll(nullptr));
}

TEST_F(GrenadeNpcDoorTest, ADoorReceivesOnlyItsWaveHeightBesideTheEntity) {
    // The two entries are the nested base class table and m_flWaveHeight.
    EXPECT_EQ(DT_BaseDoor::g_RecvTable.GetNumProps(), 2);
    auto* door = static_cast<C_BaseDoor*>(m_net.CreateEntity(
        "CBaseDoor", 40, 1,
        {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", 1.0f, 2.0f, 3.0f)}),
         ServerProp::Float("m_flWaveHeight", 4.5f)}));
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(door->m_flWaveHeight, 4.5f);
    // This class reports its C++ name here, while the network class has the server's name. The
    // grenade differs: its type name is the server's.
    EXPECT_STREQ(door->GetClassTypeName(), "C_BaseDoor");
    EXPECT_STREQ(door->GetNetClassEntry()->GetName(), "CBaseDoor");
    // An unknown property is not the door's.
    ASSERT_TRUE(m_net.UpdateEntity(40, {ServerProp::Float("m_flSpeed", 1.0f)}));
    EXPECT_EQ(m_net.LastStats().unmatched, 1);
}

TEST_F(GrenadeNpcDoorTest, FindPredictedEntityByIdAnswersTheFirstPredictedMatch) {
    C_BaseEntity* entities[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(m_net.CreateEntity("CBaseDoor", 50 + i, 1, {}), nullptr);
        entities[i] = ClientEntityList().BaseEntityAtIndex(50 + i);
        // All three share one identifier, so only the predicted flag and the list order can decide
        // between them.
        entities[i]->m_PredictableID.AssignWord(0x1234);
        entities[i]->m_bPredicted = 1;
        Predictables()->AddToPredictableList(entities[i]->GetOwnHandle());
    }
    // The first of the list is not predicted: it is passed over.
    entities[0]->m_bPredicted = 0;
    PredictableId wanted;
    wanted.AssignWord(0x1234);
    // Entities 1 and 2 both qualify, and the earlier one in the list wins.
    EXPECT_EQ(FindPredictedEntityById(wanted), entities[1]);
    PredictableId other;
    other.AssignWord(0x4321);
    EXPECT_EQ(FindPredictedEntityById(other), nullptr);
    // The list is shared by the whole program, so the handles must be taken out before the
    // entities go. The last check also shows that the lookup searches this list only: the doors
    // still exist with the same identifier.
    for (C_BaseEntity* e : entities) Predictables()->RemoveFromPredictableList(e->GetOwnHandle());
    EXPECT_EQ(FindPredictedEntityById(wanted), nullptr);
}

}  // namespace
