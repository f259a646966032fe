// Damage records and the gathering of one burst's hits on a single target.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "entities/ammodef.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/takedamageinfo.h"
#include "game/ammodef_game.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"

namespace {

// Checks how a damage record is filled, how AddMultiDamage merges successive hits into the global
// g_MultiDamage, which fields the data descriptions expose, and how ComputeBulletForce turns a
// direction into a push. Tests read the merged result straight from the global. That record and
// the captured console lines outlive a single test, so the fixture clears both before one starts.
// The ammo table and phys_pushscale are shared too, and the force test resets them itself.
class DamageTarget : public C_BaseEntity {
public:
    explicit DamageTarget(int32_t entityIndex) {
        index = entityIndex;
        // Damage records refer to entities by handle, so the entity has to be listed for
        // GetTarget() to lead back to it.
        ClientEntityList().AddNetworkableEntity(this, entityIndex);
    }
};

std::vector<std::string> g_Lines;
void Capture(SpewType, int, const char* text) { g_Lines.emplace_back(text); }

class MultiDamageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMultiDamage();
        g_Lines.clear();
        m_previous = SpewOutput_Set(&Capture);
    }
    void TearDown() override {
        SpewOutput_Set(m_previous);
        // Fixture members are destroyed only after TearDown returns, so the global record is
        // emptied while its target still exists.
        ResetMultiDamage();
    }
    // The reference stays valid as more entities are made: growing the vector moves the owning
    // pointers, not the entities.
    DamageTarget& Make(int32_t index) {
        m_entities.push_back(std::make_unique<DamageTarget>(index));
        return *m_entities.back();
    }
    static CTakeDamageInfo Hit(C_BaseEntity* attacker, float damage, int32_t bits, const Vector& force,
                               const Vector& position) {
        CTakeDamageInfo info(attacker, attacker, damage, bits);
        info.m_vecDamageForce = force;
        info.m_vecDamagePosition = position;
        info.m_vecReportedPosition = position;
        return info;
    }

    SpewOutputFunc m_previous = nullptr;
    std::vector<std::unique_ptr<DamageTarget>> m_entities;
};

TEST_F(MultiDamageTest, HitsOnOneTargetGatherAndKeepTheLargest) {
    DamageTarget& shooter = Make(1);
    DamageTarget& target = Make(5);
    CTakeDamageInfo first = Hit(&shooter, 10.0f, 0x2, Vector(1, 0, 0), Vector(5, 5, 5));
    first.m_iAmmoType = 3;
    first.SetText("first");
    CTakeDamageInfo second = Hit(&shooter, 25.0f, 0x4, Vector(0, 2, 0), Vector(7, 7, 7));
    second.m_iAmmoType = 4;
    second.SetText("second");

    AddMultiDamage(first, &target);
    AddMultiDamage(second, &target);

    EXPECT_EQ(g_MultiDamage.GetTarget(), &target);
    EXPECT_EQ(g_MultiDamage.GetAttacker(), &shooter);
    EXPECT_EQ(g_MultiDamage.GetInflictor(), &shooter);
    // Damage adds up, 10 + 25 = 35, while the maximum keeps the larger single hit, 25. Damage bits
    // are joined, 0x2 | 0x4 = 0x6, and forces are summed, (1,0,0) + (0,2,0) = (1,2,0).
    EXPECT_FLOAT_EQ(g_MultiDamage.m_flDamage, 35.0f);
    EXPECT_FLOAT_EQ(g_MultiDamage.m_flMaxDamage, 25.0f);
    EXPECT_EQ(g_MultiDamage.m_bitsDamageType, 0x6);
    EXPECT_EQ(g_MultiDamage.m_vecDamageForce, Vector(1, 2, 0));
    // Positions, ammo type and text are taken whole from the second hit instead of being combined
    // with the first.
    EXPECT_EQ(g_MultiDamage.m_vecDamagePosition, Vector(7, 7, 7));
    EXPECT_EQ(g_MultiDamage.m_vecReportedPosition, Vector(7, 7, 7));
    EXPECT_EQ(g_MultiDamage.m_iAmmoType, 4);
    EXPECT_STREQ(g_MultiDamage.GetText(), "second");
    EXPECT_TRUE(g_Lines.empty());

    // Applying the gathered damage on the client only clears it.
    FlushMultiDamage();
    EXPECT_EQ(g_MultiDamage.GetTarget(), nullptr);
    EXPECT_EQ(g_MultiDamage.m_flDamage, 0.0f);
    // A cleared record is not all zeros: base damage returns to its unset marker and ammo type to
    // -1.
    EXPECT_EQ(g_MultiDamage.m_flBaseDamage, kDamageBaseUnset);
    EXPECT_EQ(g_MultiDamage.m_iAmmoType, -1);
}

TEST_F(MultiDamageTest, ANewTargetClearsTheOldOnesDamage) {
    DamageTarget& a = Make(5);
    DamageTarget& b = Make(6);
    AddMultiDamage(Hit(nullptr, 10.0f, 0x2, Vector(1, 0, 0), Vector(1, 1, 1)), &a);
    // The change of target drops the earlier hit before this one is counted: damage reads 4, not
    // 14, and the bits 0x4, not 0x6.
    AddMultiDamage(Hit(nullptr, 4.0f, 0x4, Vector(0, 0, 3), Vector(2, 2, 2)), &b);
    EXPECT_EQ(g_MultiDamage.GetTarget(), &b);
    EXPECT_FLOAT_EQ(g_MultiDamage.m_flDamage, 4.0f);
    EXPECT_FLOAT_EQ(g_MultiDamage.m_flMaxDamage, 4.0f);
    EXPECT_EQ(g_MultiDamage.m_bitsDamageType, 0x4);
    EXPECT_EQ(g_MultiDamage.m_vecDamageForce, Vector(0, 0, 3));

    // A null entity changes nothing.
    AddMultiDamage(Hit(nullptr, 50.0f, 0x8, Vector(), Vector()), nullptr);
    EXPECT_FLOAT_EQ(g_MultiDamage.m_flDamage, 4.0f);
}

// Runs as one test: the warning count lives as long as the module.
TEST_F(MultiDamageTest, ZeroVectorWarningsOnlyForForcefulKindsAndAtMostNine) {
    DamageTarget& target = Make(5);
    // Kinds sharing a bit with the no-force set, and no kinds at all, never warn.
    for (int32_t bits : {0x1, 0x8, 0x20, 0x800, 0x1000000, 0x1BFC829, 0x0}) {
        // Bits gather across hits on one target, so without this reset the final 0x0 would still
        // carry the bits of the kinds before it.
        ResetMultiDamage();
        AddMultiDamage(Hit(nullptr, 1.0f, bits, Vector(), Vector()), &target);
    }
    EXPECT_TRUE(g_Lines.empty());

    // First event: force and position both zero, two lines.
    ResetMultiDamage();
    // 0x2 shares no bit with 0x1BFC829, which contains each of the five single bits tried above,
    // so this hit is expected to carry a force.
    AddMultiDamage(Hit(nullptr, 1.0f, 0x2, Vector(), Vector()), &target);
    ASSERT_EQ(g_Lines.size(), 2u);
    EXPECT_EQ(g_Lines[0], "AddMultiDamage:  g_MultiDamage.GetDamageForce() == vec3_origin\n");
    EXPECT_EQ(g_Lines[1], "AddMultiDamage:  g_MultiDamage.GetDamagePosition() == vec3_origin\n");

    // Eleven more events with only the force zero: eight more lines, then silence.
    for (int i = 0; i < 11; ++i) {
        ResetMultiDamage();
        AddMultiDamage(Hit(nullptr, 1.0f, 0x2, Vector(), Vector(1, 1, 1)), &target);
    }
    // The limit counts events, not lines: the first event gave two lines and the next eight one
    // each, 2 + 8 = 10, leaving the last three silent.
    EXPECT_EQ(g_Lines.size(), 10u);
    for (size_t i = 2; i < g_Lines.size(); ++i)
        EXPECT_EQ(g_Lines[i], "AddMultiDamage:  g_MultiDamage.GetDamageForce() == vec3_origin\n");
}

TEST(TakeDamageInfo, ConstructionAndSetFillEveryMember) {
    const CTakeDamageInfo empty;
    EXPECT_FALSE(empty.m_hInflictor.IsValid());
    EXPECT_FALSE(empty.m_hAttacker.IsValid());
    EXPECT_EQ(empty.m_flDamage, 0.0f);
    EXPECT_EQ(empty.m_flBaseDamage, 3.4028235e38f);
    EXPECT_EQ(empty.m_iAmmoType, -1);
    EXPECT_STREQ(empty.GetClassTypeName(), "CTakeDamageInfo");

    DamageTarget inflictor(7);
    CTakeDamageInfo info;
    // A leftover value that Set() must overwrite: it takes no ammo type, yet resets the member to
    // -1.
    info.m_iAmmoType = 9;
    // No attacker: the inflictor is credited.
    info.Set(&inflictor, nullptr, Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9), 12.0f, 0x40, 2);
    EXPECT_EQ(info.m_hInflictor, inflictor.GetOwnHandle());
    EXPECT_EQ(info.m_hAttacker, inflictor.GetOwnHandle());
    EXPECT_EQ(info.m_flDamage, 12.0f);
    EXPECT_EQ(info.m_flMaxDamage, 12.0f);
    EXPECT_EQ(info.m_bitsDamageType, 0x40);
    EXPECT_EQ(info.m_iCustomKillType, 2);
    EXPECT_EQ(info.m_vecDamageForce, Vector(1, 2, 3));
    EXPECT_EQ(info.m_vecDamagePosition, Vector(4, 5, 6));
    EXPECT_EQ(info.m_vecReportedPosition, Vector(7, 8, 9));
    EXPECT_EQ(info.m_iAmmoType, -1);

    // An overlong text is cut, terminated.
    info.SetText(std::string(400, 'x').c_str());
    EXPECT_EQ(std::strlen(info.GetText()), static_cast<size_t>(kDamageTextBytes - 1));
}

TEST(TakeDamageInfo, DataDescriptionsNameTheSavedFields) {
    struct Expected {
        const char* name;
        int32_t type;
    };
    // Listed in the description's own order, since the loop below compares entry by entry.
    const Expected fields[] = {
        {"m_vecDamageForce", FIELD_VECTOR},
        {"m_vecDamagePosition", FIELD_POSITION_VECTOR},
        {"m_vecReportedPosition", FIELD_POSITION_VECTOR},
        {"m_hInflictor", FIELD_EHANDLE},
        {"m_hAttacker", FIELD_EHANDLE},
        {"m_flDamage", FIELD_FLOAT},
        {"m_flMaxDamage", FIELD_FLOAT},
        {"m_flBaseDamage", FIELD_FLOAT},
        {"m_bitsDamageType", FIELD_INTEGER},
        {"m_iCustomKillType", FIELD_INTEGER},
        {"m_iAmmoType", FIELD_INTEGER},
    };
    const datadesc_t* desc = CTakeDamageInfo::GetDataDesc();
    EXPECT_STREQ(desc->m_pClassName, "CTakeDamageInfo");
    EXPECT_EQ(desc->m_pBaseMap, nullptr);
    ASSERT_EQ(desc->m_nFields, 11);
    // Each field's offset reaches the member of its name.
    CTakeDamageInfo info;
    info.m_flMaxDamage = 42.0f;
    info.m_iAmmoType = 77;
    for (int32_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(fields[i].name);
        EXPECT_STREQ(desc->m_pFields[i].m_pName, fields[i].name);
        EXPECT_EQ(desc->m_pFields[i].m_Type, fields[i].type);
        EXPECT_NE(desc->m_pFields[i].m_Flags & FIELDDESC_SAVE, 0);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    float maxDamage;
    // Reaches the member through its described offset alone: entry 6 is m_flMaxDamage, so the
    // bytes there must give back 42.
    std::memcpy(&maxDamage, bytes + desc->m_pFields[6].m_Offset[FIELD_OFFSET_OBJECT], sizeof maxDamage);
    EXPECT_EQ(maxDamage, 42.0f);
    int32_t ammo;
    std::memcpy(&ammo, bytes + desc->m_pFields[10].m_Offset[FIELD_OFFSET_OBJECT], sizeof ammo);
    EXPECT_EQ(ammo, 77);

    const datadesc_t* multi = CMultiDamage::GetDataDesc();
    EXPECT_STREQ(multi->m_pClassName, "CMultiDamage");
    // Compares addresses, so GetDataDesc() must hand out the same description on each call.
    // Inherited fields are reached through this link and not listed again.
    EXPECT_EQ(multi->m_pBaseMap, desc);
    ASSERT_EQ(multi->m_nFields, 1);
    EXPECT_STREQ(multi->m_pFields[0].m_pName, "m_hTarget");
    EXPECT_EQ(multi->m_pFields[0].m_Type, FIELD_EHANDLE);
}

// Fills the game's own table through the protected members; the pointer to
// member is formed in the derived class, which may name them.
struct AmmoTableAccess : CAmmoDef {
    static int32_t Add(CAmmoDef* table, float force) {
        // A reference into the table, so the increment on return makes the new entry count; the
        // value returned is its index.
        int32_t& count = table->*(&AmmoTableAccess::m_nAmmoIndex);
        AmmoTypeEntry* entries = table->*(&AmmoTableAccess::m_AmmoType);
        entries[count] = AmmoTypeEntry{};
        entries[count].flDamageForce = force;
        return count++;
    }
    // Undoes just the latest Add() by lowering the count; the entry's contents stay until Add()
    // blanks the slot again.
    static void RemoveLast(CAmmoDef* table) {
        int32_t& count = table->*(&AmmoTableAccess::m_nAmmoIndex);
        --count;
    }
};

TEST(TakeDamageInfo, BulletForceScalesTheNormalisedDirection) {
    CAmmoDef* table = Get_AmmoDef();
    const int32_t ammo = AmmoTableAccess::Add(table, 2.0f);
    phys_pushscale.SetFloatValue(3.0f);

    CTakeDamageInfo info;
    // The direction's length of 10 must not matter: it becomes (0,0,1) before scaling, otherwise z
    // would be 30 instead of 3.
    ComputeBulletForce(&info, ammo, Vector(0, 0, 10), Vector(4, 5, 6), 0.5f);
    EXPECT_EQ(info.m_vecDamagePosition, Vector(4, 5, 6));
    EXPECT_FLOAT_EQ(info.m_vecDamageForce.x, 0.0f);
    EXPECT_FLOAT_EQ(info.m_vecDamageForce.z, 3.0f);  // 1 * 2 * 3 * 0.5

    // An unknown ammunition type pushes with nothing.
    ComputeBulletForce(&info, -1, Vector(1, 0, 0), Vector(), 1.0f);
    // The record still held z = 3 from the call above, so the force is overwritten with zero, not
    // left alone.
    EXPECT_EQ(info.m_vecDamageForce, Vector(0, 0, 0));

    // Failed EXPECT checks do not end the test, so this cleanup still runs and later tests see a
    // scale of 1 and no extra ammo entry.
    phys_pushscale.SetFloatValue(1.0f);
    AmmoTableAccess::RemoveLast(table);
}

}  // namespace
