// The projectile the client makes by itself: made by its map class name,
// named through its prediction description, and spawned invisible, solid,
// alive and in the projectile collision class.
#include <gtest/gtest.h>

#include <memory>

#include "entities/collisionproperty.h"
#include "frame/classmap.h"
#include "frame/datadesc.h"
#include "frame/networld.h"
#include "game/world/predicted_projectile.h"

namespace {

// Makes the projectile through the entity factory by its map class name, without a server entity
// behind it. The fixture owns the result.
class PredictedProjectile : public qmtest::NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        C_BaseEntity* made = C_BaseEntity::CreateEntityFromName("weapon_predicted_projectile");
        // The cast gives null if the name made nothing or made another type, and the assertion
        // then keeps the test body from running.
        m_projectile.reset(dynamic_cast<c_predicted_projectile*>(made));
        ASSERT_NE(m_projectile, nullptr);
    }
    void TearDown() override {
        // The fixture deletes the entity itself, before the world is torn down.
        m_projectile.reset();
        NetWorld::TearDown();
    }

    std::unique_ptr<c_predicted_projectile> m_projectile;
};

TEST_F(PredictedProjectile, TheMapClassMakesItAndItsDescriptionNamesIt) {
    EXPECT_STREQ(Get_ClassMap()->Lookup("predicted_projectile"), "weapon_predicted_projectile");
    // A size that differs would mean the map name is bound to some other class.
    EXPECT_EQ(Get_ClassMap()->GetObjectSize("weapon_predicted_projectile"),
              static_cast<int32_t>(sizeof(c_predicted_projectile)));
    EXPECT_STREQ(m_projectile->GetClassTypeName(), "predicted_projectile");

    datadesc_t* desc = m_projectile->GetPredictionFieldList();
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->m_pClassName, "predicted_projectile");
    // No fields of its own: the description serves to give the class name and to lead on to the
    // base's fields.
    EXPECT_EQ(desc->m_nFields, 0);
    // Made only to get at the base class's description for the comparison.
    C_BaseAnimating animating;
    EXPECT_EQ(desc->m_pBaseMap, animating.GetPredictionFieldList()) << "chained to the animated entity's";
    // The entity's map name comes back through the description.
    EXPECT_STREQ(m_projectile->GetEntityClassName(), "weapon_predicted_projectile");
}

TEST_F(PredictedProjectile, ASpawnedProjectileIsUndrawnSolidAliveAndAProjectile) {
    // What a fresh entity might carry that the spawn must change.
    m_projectile->CollisionProp()->SetSolidBits(SOLIDBIT_NOT_SOLID | SOLIDBIT_TRIGGER);
    m_projectile->m_lifeState = 2;
    m_projectile->m_fFlags = 0x1;
    m_projectile->m_fEffects = EF_NOINTERP;

    m_projectile->OnNetworkSpawn();

    EXPECT_NE(m_projectile->m_fEffects & EF_NODRAW, 0);
    EXPECT_FALSE(m_projectile->WantsToDraw()) << "never drawn";
    EXPECT_EQ(m_projectile->m_fEffects, EF_NOINTERP | EF_NODRAW | EF_NOSHADOW) << "other effects kept";

    const CCollisionProperty* collision = m_projectile->CollisionProp();
    EXPECT_EQ(collision->GetSolidKind(), SOLID_KIND_AXIS_BOX);
    EXPECT_EQ(collision->GetSolidBits(), SOLIDBIT_TRIGGER) << "only the not-solid bit is cleared";
    EXPECT_EQ(collision->GetBoxMins(), Vector(-1.0f, -1.0f, -1.0f));
    EXPECT_EQ(collision->GetBoxMaxs(), Vector(1.0f, 1.0f, 1.0f));

    EXPECT_EQ(m_projectile->m_MoveType, 4);
    EXPECT_EQ(m_projectile->m_MoveCollide, 0);
    EXPECT_EQ(m_projectile->m_nDamageMode, 2);
    EXPECT_EQ(m_projectile->m_iHealth, 25);
    EXPECT_EQ(m_projectile->m_lifeState, 0);
    EXPECT_TRUE(m_projectile->IsLiving());
    EXPECT_EQ(m_projectile->m_CollisionGroup, 13);
    // The result is 0x2000001; assigning the flag instead of adding it would lose the 0x1.
    EXPECT_EQ(m_projectile->m_fFlags, 0x1 | 0x2000000) << "the flag is added to what was there";
}

}  // namespace
