// Shell ejection by name: each effect throws its own casing type from the
// record's origin along its angles, turned as the weapon is drawn, and
// nothing when the record's entity is gone.
#include <gtest/gtest.h>

#include "effects/dispatcheffect.h"
#include "entities/c_baseentity.h"
#include "entities/effectdata.h"
#include "frame/cliententitylist.h"
#include "tests/effects/tefixture.h"
#include "tests/effects/tespies.h"

namespace {

// Stays in the entity list only as long as the object lives. The index is set before registering,
// and the second test relies on handles no longer resolving once the weapon is destroyed.
class Weapon : public C_BaseEntity {
public:
    explicit Weapon(int32_t entityIndex) {
        index = entityIndex;
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

class ShellEjectTest : public tetest::TempEntityWorld {
protected:
    tetest::SpyTempEnts m_tempEnts;
};

TEST_F(ShellEjectTest, EachNameThrowsItsCasingTypeTurnedAsTheWeaponIsDrawn) {
    Weapon weapon(6);
    weapon.SetWorldRotation(QAngle(0, 45, 10));
    struct Case {
        const char* name;
        float type;
    };
    const Case cases[] = {{"ShellEject", 0}, {"RifleShellEject", 1}, {"ShotgunShellEject", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_tempEnts.log.calls.clear();
        CEffectData data;
        data.m_vOrigin = Vector(1, 2, 3);
        data.m_vAngles = QAngle(-10, 90, 0);
        data.m_hEntity = weapon.GetOwnHandle();
        DispatchEffect(c.name, data);
        ASSERT_EQ(m_tempEnts.log.CountOf("EjectShell"), 1);
        const tetest::SpyCall* call = m_tempEnts.log.Last("EjectShell");
        // The angles are logged as vectors, with pitch, yaw and roll in x, y and z. The origin and
        // the throw angles come from the record, the last entry from the weapon's world rotation.
        EXPECT_EQ(call->vectors,
                  (std::vector<Vector>{Vector(1, 2, 3), Vector(-10, 90, 0), Vector(0, 45, 10)}));
        EXPECT_EQ(call->numbers, (std::vector<float>{c.type}));
    }
}

TEST_F(ShellEjectTest, ARecordWhoseEntityIsGoneEjectsNothing) {
    EHandle stale;
    {
        // The inner scope ends this weapon's life, so stale is a handle that once named a real
        // entity, unlike the default handle tried beside it.
        Weapon gone(7);
        stale = gone.GetOwnHandle();
    }
    for (const EHandle& handle : {EHandle(), stale}) {
        CEffectData data;
        data.m_hEntity = handle;
        for (const char* name : {"ShellEject", "RifleShellEject", "ShotgunShellEject"})
            DispatchEffect(name, data);
    }
    // Checked once after all six dispatches, so a logged call of any kind, not just EjectShell,
    // fails the test.
    EXPECT_TRUE(m_tempEnts.log.calls.empty());
}

}  // namespace
