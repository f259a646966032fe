// The caste weapon family as the module registers it at load: every member
// and every base by map class name and by networked class, with its names,
// tables, description, identifier and creation flags; the termite rush that
// exists by name only; no identifier 1 and no wasp weapon; a member without
// a script still precaching with all its numbers 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "entities/physpropclientside.h"
#include "entities/weaponscript.h"
#include "frame/classmap.h"
#include "frame/clientutil.h"
#include "frame/datadesc.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/weapons/c_base_weapon_acid.h"
#include "game/weapons/c_base_weapon_jaw.h"
#include "game/weapons/weapon_info.h"
#include "plinth/dbg.h"
#include "tests/game/weapons/weapontestworld.h"

namespace {

using namespace weapontest;

// One expected registration per row. EveryMemberByMapClassNameAndByNetworkedClass takes each row,
// creates the weapon by `map`, compares what it answers with the other columns, then creates it
// again by `netClass` where the class has a record of its own. A new weapon needs a row here, and
// the identifier range and row count at the end of that test must move with it.
struct Member {
    // 0 is the weapon without an identifier of its own, weapon_physcannon. That value is kept out
    // of the identifier set, so it does not disturb the check for 2 to 49.
    int32_t id;
    const char* map;
    // Spelled with or without the underscore, and the spelling matters: the string is compared
    // exactly, is the key looked up in the class map, and is the source from which the test
    // derives the class's own networked name.
    const char* className;  // also the prediction description's name
    const char* typeName;
    const char* netClass;  // the record the class answers
    // The table expected as the data table of the first property, "baseclass". It is the direct
    // parent only: the termite queen's spawn names DT_WeaponAntQueenSpawn, not the
    // DT_base_combat_weapon above that.
    const char* baseTable;
};

// clang-format off
const Member kMembers[] = {
    {2, "weapon_ant_worker_jaw", "C_WeaponAntWorkerJaw", "C_WeaponAntWorkerJaw", "CWeaponAntWorkerJaw", "DT_BaseWeaponJaw"},
    {3, "weapon_ant_worker_repair", "C_WeaponAntWorkerRepair", "C_WeaponAntWorkerRepair", "CWeaponAntWorkerRepair", "DT_BaseWeaponJawParticle"},
    {4, "weapon_ant_worker_sensor", "CWeaponAntWorkerSensor", "C_WeaponAntWorkerSensor", "CWeaponAntWorkerSensor", "DT_base_combat_weapon"},
    {5, "weapon_ant_worker_poop", "CWeaponAntWorkerPoop", "C_WeaponAntWorkerPoop", "CWeaponAntWorkerPoop", "DT_base_combat_weapon"},
    {6, "weapon_ant_worker_physjaw", "C_WeaponAntWorkerPhysJaw", "C_WeaponAntWorkerPhysJaw", "CWeaponAntWorkerPhysJaw", "DT_WeaponPhysCannon"},
    {7, "weapon_ant_soldier_jaw", "C_WeaponAntSoldierJaw", "C_WeaponAntSoldierJaw", "CWeaponAntSoldierJaw", "DT_BaseWeaponJaw"},
    {8, "weapon_ant_soldier_acid", "C_WeaponAntSoldierAcid", "C_WeaponAntSoldierAcid", "CWeaponAntSoldierAcid", "DT_BaseWeaponAcid"},
    {9, "weapon_ant_soldier_acid2", "C_WeaponAntSoldierAcid2", "C_WeaponAntSoldierAcid2", "CWeaponAntSoldierAcid2", "DT_BaseWeaponAcid"},
    {10, "weapon_ant_soldier_leg", "C_WeaponAntSoldierLeg", "C_WeaponAntSoldierLeg", "CWeaponAntSoldierLeg", "DT_BaseWeaponJaw"},
    {11, "weapon_ant_soldier_physjaw", "C_WeaponAntSoldierPhysJaw", "C_WeaponAntSoldierPhysJaw", "CWeaponAntSoldierPhysJaw", "DT_WeaponPhysCannon"},
    {12, "weapon_ant_medic_jaw", "C_WeaponAntMedicJaw", "C_WeaponAntMedicJaw", "CWeaponAntMedicJaw", "DT_BaseWeaponJaw"},
    {13, "weapon_ant_medic_heal", "C_WeaponAntMedicHeal", "C_WeaponAntMedicHeal", "CWeaponAntMedicHeal", "DT_BaseWeaponJaw"},
    {14, "weapon_ant_medic_physjaw", "C_WeaponAntMedicPhysJaw", "C_WeaponAntMedicPhysJaw", "CWeaponAntMedicPhysJaw", "DT_WeaponPhysCannon"},
    {15, "weapon_ant_flying_soldier_jaw", "C_WeaponAntFlyingSoldierJaw", "C_WeaponAntFlyingSoldierJaw", "CWeaponAntFlyingSoldierJaw", "DT_BaseWeaponJaw"},
    {16, "weapon_ant_flying_soldier_physjaw", "C_WeaponAntFlyingSoldierPhysJaw", "C_WeaponAntFlyingSoldierPhysJaw", "CWeaponAntFlyingSoldierPhysJaw", "DT_WeaponPhysCannon"},
    {17, "weapon_ant_telepath_jaw", "C_WeaponAntTelepathJaw", "C_WeaponAntTelepathJaw", "CWeaponAntTelepathJaw", "DT_BaseWeaponJaw"},
    {18, "weapon_ant_telepath_physjaw", "C_WeaponAntTelepathPhysJaw", "C_WeaponAntTelepathPhysJaw", "CWeaponAntTelepathPhysJaw", "DT_WeaponPhysCannon"},
    {19, "weapon_ant_heavy_jaw", "C_WeaponAntHeavyJaw", "C_WeaponAntHeavyJaw", "CWeaponAntHeavyJaw", "DT_BaseWeaponJaw"},
    {20, "weapon_ant_heavy_rush", "CWeaponAntHeavyRush", "C_WeaponAntHeavyRush", "CWeaponAntHeavyRush", "DT_BaseWeaponJaw"},
    {21, "weapon_ant_heavy_bash", "C_WeaponAntHeavyBash", "C_WeaponAntHeavyBash", "CWeaponAntHeavyBash", "DT_BaseWeaponJaw"},
    {22, "weapon_ant_heavy_physjaw", "C_WeaponAntHeavyPhysJaw", "C_WeaponAntHeavyPhysJaw", "CWeaponAntHeavyPhysJaw", "DT_WeaponPhysCannon"},
    {23, "weapon_ant_queen_jaw", "C_WeaponAntQueenJaw", "C_WeaponAntQueenJaw", "CWeaponAntQueenJaw", "DT_BaseWeaponJaw"},
    {24, "weapon_ant_queen_spawn", "CWeaponAntQueenSpawn", "C_WeaponAntQueenSpawn", "CWeaponAntQueenSpawn", "DT_base_combat_weapon"},
    {25, "weapon_ant_queen_physjaw", "C_WeaponAntQueenPhysJaw", "C_WeaponAntQueenPhysJaw", "CWeaponAntQueenPhysJaw", "DT_WeaponPhysCannon"},
    {26, "weapon_termite_worker_jaw", "C_WeaponTermiteWorkerJaw", "C_WeaponTermiteWorkerJaw", "CWeaponTermiteWorkerJaw", "DT_BaseWeaponJaw"},
    {27, "weapon_termite_worker_repair", "C_WeaponTermiteWorkerRepair", "C_WeaponTermiteWorkerRepair", "CWeaponTermiteWorkerRepair", "DT_BaseWeaponJawParticle"},
    {28, "weapon_termite_worker_burrow", "CWeaponTermiteWorkerBurrow", "C_WeaponTermiteWorkerBurrow", "CWeaponTermiteWorkerBurrow", "DT_base_combat_weapon"},
    {29, "weapon_termite_worker_vomit", "CWeaponTermiteWorkerVomit", "C_WeaponTermiteWorkerVomit", "CWeaponTermiteWorkerVomit", "DT_base_combat_weapon"},
    {30, "weapon_termite_worker_physjaw", "C_WeaponTermiteWorkerPhysJaw", "C_WeaponTermiteWorkerPhysJaw", "CWeaponTermiteWorkerPhysJaw", "DT_WeaponPhysCannon"},
    {31, "weapon_termite_soldier_jaw", "C_WeaponTermiteSoldierJaw", "C_WeaponTermiteSoldierJaw", "CWeaponTermiteSoldierJaw", "DT_BaseWeaponJaw"},
    {32, "weapon_termite_soldier_acid", "C_WeaponTermiteSoldierAcid", "C_WeaponTermiteSoldierAcid", "CWeaponTermiteSoldierAcid", "DT_BaseWeaponAcid"},
    {33, "weapon_termite_soldier_secretion", "CWeaponTermiteSoldierSecretion", "C_WeaponTermiteSoldierSecretion", "CWeaponTermiteSoldierSecretion", "DT_base_combat_weapon"},
    {34, "weapon_termite_soldier_grab", "C_WeaponTermiteSoldierGrab", "C_WeaponTermiteSoldierGrab", "CWeaponTermiteSoldierGrab", "DT_BaseWeaponJaw"},
    {35, "weapon_termite_soldier_physjaw", "C_WeaponTermiteSoldierPhysJaw", "C_WeaponTermiteSoldierPhysJaw", "CWeaponTermiteSoldierPhysJaw", "DT_WeaponPhysCannon"},
    {36, "weapon_termite_medic_jaw", "C_WeaponTermiteMedicJaw", "C_WeaponTermiteMedicJaw", "CWeaponTermiteMedicJaw", "DT_BaseWeaponJaw"},
    {37, "weapon_termite_medic_heal", "C_WeaponTermiteMedicHeal", "C_WeaponTermiteMedicHeal", "CWeaponTermiteMedicHeal", "DT_BaseWeaponJaw"},
    {38, "weapon_termite_medic_physjaw", "C_WeaponTermiteMedicPhysJaw", "C_WeaponTermiteMedicPhysJaw", "CWeaponTermiteMedicPhysJaw", "DT_WeaponPhysCannon"},
    {39, "weapon_termite_flying_soldier_jaw", "C_WeaponTermiteFlyingSoldierJaw", "C_WeaponTermiteFlyingSoldierJaw", "CWeaponTermiteFlyingSoldierJaw", "DT_BaseWeaponJaw"},
    {40, "weapon_termite_flying_soldier_physjaw", "C_WeaponTermiteFlyingSoldierPhysJaw", "C_WeaponTermiteFlyingSoldierPhysJaw", "CWeaponTermiteFlyingSoldierPhysJaw", "DT_WeaponPhysCannon"},
    {41, "weapon_termite_berserker_jaw", "C_WeaponTermiteBerserkerJaw", "C_WeaponTermiteBerserkerJaw", "CWeaponTermiteBerserkerJaw", "DT_BaseWeaponJaw"},
    {42, "weapon_termite_berserker_physjaw", "C_WeaponTermiteBerserkerPhysJaw", "C_WeaponTermiteBerserkerPhysJaw", "CWeaponTermiteBerserkerPhysJaw", "DT_WeaponPhysCannon"},
    {43, "weapon_termite_heavy_jaw", "C_WeaponTermiteHeavyJaw", "C_WeaponTermiteHeavyJaw", "CWeaponTermiteHeavyJaw", "DT_BaseWeaponJaw"},
    // By name only: the termite rush answers the ant rush's record.
    {44, "weapon_termite_heavy_rush", "CWeaponTermiteHeavyRush", "C_WeaponAntHeavyRush", "CWeaponAntHeavyRush", "DT_BaseWeaponJaw"},
    {45, "weapon_termite_heavy_bash", "C_WeaponTermiteHeavyBash", "C_WeaponTermiteHeavyBash", "CWeaponTermiteHeavyBash", "DT_BaseWeaponJaw"},
    {46, "weapon_termite_heavy_physjaw", "C_WeaponTermiteHeavyPhysJaw", "C_WeaponTermiteHeavyPhysJaw", "CWeaponTermiteHeavyPhysJaw", "DT_WeaponPhysCannon"},
    {47, "weapon_termite_queen_jaw", "C_WeaponTermiteQueenJaw", "C_WeaponTermiteQueenJaw", "CWeaponTermiteQueenJaw", "DT_BaseWeaponJaw"},
    {48, "weapon_termite_queen_spawn", "CWeaponTermiteQueenSpawn", "C_WeaponTermiteQueenSpawn", "CWeaponTermiteQueenSpawn", "DT_WeaponAntQueenSpawn"},
    {49, "weapon_termite_queen_physjaw", "C_WeaponTermiteQueenPhysJaw", "C_WeaponTermiteQueenPhysJaw", "CWeaponTermiteQueenPhysJaw", "DT_WeaponPhysCannon"},
    // The physics jaws' base, by name too.
    {0, "weapon_physcannon", "CWeaponPhysCannon", "C_WeaponPhysCannon", "CWeaponPhysCannon", "DT_base_combat_weapon"},
};
// clang-format on

// The bases the engine creates by networked class only.
struct Base {
    // For a base this is also what GetClassTypeName answers, whereas a member answers its
    // className.
    const char* netClass;
    const char* typeName;
    // The prediction description's name, used as well as a class map key that must find nothing.
    const char* description;
    const char* table;
    const char* baseTable;  // null: the table has no "baseclass"
    // Null skips the parent description check, as for base_combat_weapon.
    const char* baseDescription;
};

// Table names are written out because TableNameOf drops the first letter, which would turn
// base_combat_weapon into DT_ase_combat_weapon.
const Base kBases[] = {
    {"base_combat_weapon", "c_base_combat_weapon", "base_combat_weapon", "DT_base_combat_weapon", nullptr,
     nullptr},
    {"CBaseWeaponJaw", "C_BaseWeaponJaw", "CBaseWeaponJaw", "DT_BaseWeaponJaw", "DT_base_combat_weapon",
     "base_combat_weapon"},
    {"CBaseWeaponJawParticle", "C_BaseWeaponJawParticle", "CBaseWeaponJawParticle",
     "DT_BaseWeaponJawParticle", "DT_BaseWeaponJaw", "CBaseWeaponJaw"},
    {"CBaseWeaponAcid", "C_BaseWeaponAcid", "CBaseWeaponAcid", "DT_BaseWeaponAcid", "DT_base_combat_weapon",
     "base_combat_weapon"},
};

// Walks the whole linked list of networked classes instead of stopping at the first match, so a
// class registered twice shows as 2 and a missing one as 0. Upper and lower case count as
// different.
int ClassesNamed(const char* name) {
    int count = 0;
    for (NetClassEntry* entry = ClientClassList_Head(); entry; entry = entry->m_pNext)
        if (std::strcmp(entry->GetName(), name) == 0) ++count;
    return count;
}

// Counts registrations that match in both name and callback. A precache entry of the same name
// with another function is not counted, so 1 means the weapon is precached exactly once through
// the general by-name route.
int PrecachesNamed(const char* name) {
    int count = 0;
    for (PrecacheRegistration* r = PrecacheRegistration::s_pHead; r; r = r->m_pNext)
        if (std::strcmp(r->m_pName, name) == 0 && r->m_pFunction == &UTIL_PrecacheOtherCallback) ++count;
    return count;
}

// The name of the table a table's "baseclass" names; null without one.
const char* BaseTableOf(const NetReceiveTable* table) {
    // GetProp(0) is read only once the table is known to have a property.
    if (!table || table->GetNumProps() == 0) return nullptr;
    const NetReceiveProp* first = table->GetProp(0);
    // The link to the parent table is looked for in the first property alone; a "baseclass"
    // further down would count as no base. The null answer suits EXPECT_STREQ, which takes two
    // nulls as equal and a null against a string as a failure.
    if (std::strcmp(first->m_pVarName, "baseclass") != 0 || !first->m_pDataTable) return nullptr;
    return first->m_pDataTable->GetName();
}

// Skips the leading C of the networked name: CWeaponAntWorkerJaw gives DT_WeaponAntWorkerJaw. The
// name must have at least one character.
std::string TableNameOf(const char* netClass) { return std::string("DT_") + (netClass + 1); }

// Creates weapons by the two routes under test, and each route has its own owner. Weapons from
// ByName are kept in m_byName and released in TearDown; weapons from ByClass belong to m_net, and
// the test gives their index back with ReleaseEntity before using that index again.
class WeaponFamily : public WeaponWorld {
protected:
    // The weapons made by name go first, while the world they were created in is still up. The
    // list needs no clearing, as gtest builds a new fixture object for each test.
    void TearDown() override {
        for (C_BaseEntity* entity : m_byName) entity->NetworkRelease();
        WeaponWorld::TearDown();
    }
    // Null when the map name is unknown or the entity is not a weapon. The entity is stored before
    // the cast, so one of the wrong type is still released in TearDown although the caller gets
    // null.
    c_base_combat_weapon* ByName(const char* map) {
        C_BaseEntity* entity = Get_ClassMap()->CreateByMapName(map);
        if (entity) m_byName.push_back(entity);
        return dynamic_cast<c_base_combat_weapon*>(entity);
    }
    // The empty list sends no property values, so what a test reads from the weapon was set by its
    // creation and not by received data. The result is null when nothing was created or the entity
    // is not a weapon.
    c_base_combat_weapon* ByClass(const char* netClass, int32_t index) {
        return dynamic_cast<c_base_combat_weapon*>(
            static_cast<C_BaseEntity*>(m_net->CreateEntity(netClass, index, 1, {})));
    }

    std::vector<C_BaseEntity*> m_byName;
};

TEST_F(WeaponFamily, EveryMemberByMapClassNameAndByNetworkedClass) {
    std::set<int32_t> ids;
    int32_t index = kFirstTargetIndex;
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.map);
        c_base_combat_weapon* named = ByName(m.map);
        // ASSERT, not EXPECT, because the next lines dereference the pointer. A failure ends the
        // whole test, so later rows go unchecked, and the trace tells which row it was.
        ASSERT_NE(named, nullptr);
        EXPECT_STREQ(named->GetClassTypeName(), m.className);
        EXPECT_STREQ(named->GetTypeLabel(), m.typeName);
        EXPECT_EQ(named->weapon_id(), m.id);
        if (m.id != 0) ids.insert(named->weapon_id());
        // The description names the class in the class map, which finds the
        // map class name (and so the script) again.
        const datadesc_t* desc = named->GetPredictionFieldList();
        ASSERT_NE(desc, nullptr);
        EXPECT_STREQ(desc->m_pClassName, m.className);
        // The member's own description adds no fields; the base map checked next must therefore be
        // there for the chain to lead on to the inherited ones.
        EXPECT_EQ(desc->m_nFields, 0);
        ASSERT_NE(desc->m_pBaseMap, nullptr);
        EXPECT_STREQ(Get_ClassMap()->Lookup(m.className), m.map);
        EXPECT_STREQ(named->GetEntityClassName(), m.map);
        EXPECT_GE(Get_ClassMap()->GetObjectSize(m.map), static_cast<int32_t>(sizeof(c_base_combat_weapon)));
        // Exactly one, so a second registration of the same weapon fails here as surely as a
        // missing one.
        EXPECT_EQ(PrecachesNamed(m.map), 1);

        NetClassEntry* record = named->GetNetClassEntry();
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->GetName(), m.netClass);
        ASSERT_NE(record->m_pRecvTable, nullptr);
        EXPECT_EQ(record->m_pRecvTable->GetName(), TableNameOf(m.netClass));
        EXPECT_STREQ(BaseTableOf(record->m_pRecvTable), m.baseTable);
        // Holds for the termite rush's row too: its netClass is the ant rush's, and a second
        // record under that name would make the count 2.
        EXPECT_EQ(ClassesNamed(m.netClass), 1);

        // The engine's way in gives the same class, unless the record is
        // another class's.
        const std::string ownNet =
            m.className[1] == '_' ? std::string("C") + (m.className + 2) : std::string(m.className);
        // The own networked name drops the underscore: C_WeaponAntWorkerJaw gives
        // CWeaponAntWorkerJaw, while CWeaponAntWorkerSensor stays as it is. Only the termite rush
        // differs from its netClass, CWeaponTermiteHeavyRush against CWeaponAntHeavyRush. It must
        // then have no record under its own name, and creation by class is left out, since it
        // would make the ant rush.
        if (ownNet != m.netClass) {
            EXPECT_EQ(ClassesNamed(ownNet.c_str()), 0);
            continue;
        }
        c_base_combat_weapon* received = ByClass(m.netClass, index);
        ASSERT_NE(received, nullptr);
        // typeid on the dereferenced pointers compares the actual classes, so a record that
        // created a mere base of the member would fail.
        EXPECT_EQ(typeid(*received), typeid(*named));
        EXPECT_EQ(received->GetEntityIndex(), index);
        // Gives back the index just used, then moves on to the next. The weapon made by name stays
        // alive until TearDown.
        m_net->ReleaseEntity(index++);
    }
    // Every identifier from 2 to 49, once.
    std::set<int32_t> expected;
    // The set hides duplicates, but together with the row count it does not: 48 different
    // identifiers plus one row with 0 fill all 49 rows, so no identifier can appear twice.
    for (int32_t id = 2; id <= 49; ++id) expected.insert(id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(std::size(kMembers), 48u + 1u);
}

TEST_F(WeaponFamily, TheBasesComeByNetworkedClassOnly) {
    int32_t index = kFirstTargetIndex;
    for (const Base& b : kBases) {
        SCOPED_TRACE(b.netClass);
        EXPECT_EQ(ClassesNamed(b.netClass), 1);
        c_base_combat_weapon* weapon = ByClass(b.netClass, index);
        ASSERT_NE(weapon, nullptr);
        EXPECT_STREQ(weapon->GetClassTypeName(), b.netClass);
        EXPECT_STREQ(weapon->GetTypeLabel(), b.typeName);
        // The bases share 0 with weapon_physcannon; identifiers belong to the members.
        EXPECT_EQ(weapon->weapon_id(), 0);
        const datadesc_t* desc = weapon->GetPredictionFieldList();
        EXPECT_STREQ(desc->m_pClassName, b.description);
        if (b.baseDescription) {
            ASSERT_NE(desc->m_pBaseMap, nullptr);
            EXPECT_STREQ(desc->m_pBaseMap->m_pClassName, b.baseDescription);
        }
        const NetReceiveTable* table = weapon->GetNetClassEntry()->m_pRecvTable;
        EXPECT_STREQ(table->GetName(), b.table);
        EXPECT_STREQ(BaseTableOf(table), b.baseTable);
        // Not in the class map, so not precached by name either.
        EXPECT_EQ(Get_ClassMap()->Lookup(b.description), nullptr);
        m_net->ReleaseEntity(index++);
    }
}

TEST_F(WeaponFamily, CreationFlagsAndWhatTheMembersAnswer) {
    struct Flags {
        const char* map;
        bool costsStamina;
        int32_t activity;  // attack and miss activity of the primary
    };
    // Both values of attack_activity's argument must give the same activity. Stamina does not
    // follow from the base table: the termite worker's vomit costs it and the ant worker's poop
    // does not, though both derive directly from DT_base_combat_weapon.
    const Flags cases[] = {
        {"weapon_ant_worker_sensor", false, qm::weapon::ACT_VM_BITE},
        {"weapon_ant_worker_poop", false, qm::weapon::ACT_VM_BITE},
        {"weapon_termite_worker_burrow", false, qm::weapon::ACT_VM_BITE},
        {"weapon_termite_worker_vomit", true, qm::weapon::ACT_VM_BITE},
        {"weapon_ant_worker_repair", true, qm::weapon::ACT_VM_REPAIR},
        {"weapon_termite_worker_repair", true, qm::weapon::ACT_VM_REPAIR},
        {"weapon_ant_heavy_rush", true, qm::weapon::ACT_VM_BITE2},
        {"weapon_termite_heavy_rush", true, qm::weapon::ACT_VM_BITE2},
    };
    for (const Flags& c : cases) {
        SCOPED_TRACE(c.map);
        c_base_combat_weapon* weapon = ByName(c.map);
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->m_costs_stamina, c.costsStamina);
        EXPECT_EQ(weapon->attack_activity(false), c.activity);
        EXPECT_EQ(weapon->attack_activity(true), c.activity);
    }
    // Repair weapons are jaws with impact effects turned off and one activity for attack and miss
    // alike. The plain soldier jaw further down shows the opposite setting of the flag.
    for (const char* repair : {"weapon_ant_worker_repair", "weapon_termite_worker_repair"}) {
        auto* jaw = dynamic_cast<C_BaseWeaponJaw*>(ByName(repair));
        ASSERT_NE(jaw, nullptr);
        EXPECT_FALSE(jaw->m_impact_effects);
        EXPECT_EQ(jaw->miss_activity(false), qm::weapon::ACT_VM_REPAIR);
        EXPECT_EQ(jaw->miss_activity(true), qm::weapon::ACT_VM_REPAIR);
    }
    // Grab mode by either way in; no other jaw has it.
    auto* grabByName = dynamic_cast<C_BaseWeaponJaw*>(ByName("weapon_termite_soldier_grab"));
    // Made with no received values, so a true m_grab_mode here shows that creation by networked
    // class sets it as well as creation by map name.
    auto* grabByClass =
        dynamic_cast<C_BaseWeaponJaw*>(ByClass("CWeaponTermiteSoldierGrab", kFirstTargetIndex));
    ASSERT_NE(grabByName, nullptr);
    ASSERT_NE(grabByClass, nullptr);
    EXPECT_TRUE(grabByName->m_grab_mode);
    EXPECT_TRUE(grabByClass->m_grab_mode);
    EXPECT_EQ(grabByName->attack_activity(false), qm::weapon::ACT_VM_GRAB);
    // Frees the index; grabByClass must not be used after this.
    m_net->ReleaseEntity(kFirstTargetIndex);
    auto* plain = dynamic_cast<C_BaseWeaponJaw*>(ByName("weapon_termite_soldier_jaw"));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->m_grab_mode);
    EXPECT_TRUE(plain->m_impact_effects);
    EXPECT_TRUE(plain->m_costs_stamina);

    struct Acid {
        const char* map;
        int32_t kind;
    };
    // The three weapons share one base class and table, so the kind is what tells them apart here.
    for (const Acid& a : {Acid{"weapon_ant_soldier_acid", 2}, Acid{"weapon_ant_soldier_acid2", 3},
                          Acid{"weapon_termite_soldier_acid", 4}}) {
        auto* acid = dynamic_cast<C_BaseWeaponAcid*>(ByName(a.map));
        ASSERT_NE(acid, nullptr) << a.map;
        EXPECT_EQ(acid->acid_kind(0), a.kind) << a.map;
    }
}

TEST_F(WeaponFamily, TheTermiteRushExistsByNameOnlyAndAnswersTheAntRush) {
    c_base_combat_weapon* rush = ByName("weapon_termite_heavy_rush");
    ASSERT_NE(rush, nullptr);
    c_base_combat_weapon* antRush = ByName("weapon_ant_heavy_rush");
    ASSERT_NE(antRush, nullptr);
    // Compares the pointers: both weapons hand out the very same record, not two records with
    // equal names.
    EXPECT_EQ(rush->GetNetClassEntry(), antRush->GetNetClassEntry());
    EXPECT_STREQ(rush->GetNetClassEntry()->GetName(), "CWeaponAntHeavyRush");
    EXPECT_EQ(m_net->FindClass("CWeaponTermiteHeavyRush"), nullptr);
    // With no record to find, creation by the networked name has to give null. The map name is the
    // one way in to identifier 44.
    EXPECT_EQ(m_net->CreateEntity("CWeaponTermiteHeavyRush", kFirstTargetIndex, 1, {}), nullptr);
}

TEST_F(WeaponFamily, NoClassAnswersIdentifierOneAndNoneIsAWasps) {
    // Every networked weapon class of the module, made once.
    int32_t weapons = 0;
    for (NetClassEntry* entry = ClientClassList_Head(); entry; entry = entry->m_pNext) {
        const NetReceiveTable* table = entry->m_pRecvTable;
        bool weaponTable = false;
        // Climbs the "baseclass" links until the weapon table turns up. For the termite queen's
        // spawn that takes three tables: its own, DT_WeaponAntQueenSpawn, then
        // DT_base_combat_weapon. The climb ends at a table without a base, and after eight tables
        // in any case, so a chain that loops cannot hang the test.
        for (int32_t depth = 0; table && depth < 8 && !weaponTable; ++depth) {
            weaponTable = std::strcmp(table->GetName(), "DT_base_combat_weapon") == 0;
            table = table->GetNumProps() > 0 && std::strcmp(table->GetProp(0)->m_pVarName, "baseclass") == 0
                        ? table->GetProp(0)->m_pDataTable
                        : nullptr;
        }
        if (!weaponTable) continue;
        // Must reach at least 52: the 49 rows, less the termite rush, plus the 4 bases. The check
        // is a lower bound, so further weapon classes do not break it.
        ++weapons;
        SCOPED_TRACE(entry->GetName());
        EXPECT_EQ(std::string(entry->GetName()).find("Wasp"), std::string::npos);
        c_base_combat_weapon* weapon = ByClass(entry->GetName(), kFirstTargetIndex);
        ASSERT_NE(weapon, nullptr);
        EXPECT_NE(weapon->weapon_id(), 1);
        // Released in every round, which is what lets all the classes use the same index.
        m_net->ReleaseEntity(kFirstTargetIndex);
    }
    // The members with a record of their own and the four bases, at least.
    EXPECT_GE(weapons,
              static_cast<int32_t>(std::size(kMembers)) - 1 + static_cast<int32_t>(std::size(kBases)));
    // The walk above sees only classes with a networked record. A weapon that exists by name only,
    // as the termite rush does, would escape it, so these map names are tried directly.
    for (const char* wasp : {"weapon_wasp_worker_jaw", "weapon_wasp_soldier_jaw", "weapon_wasp_soldier_acid"})
        EXPECT_EQ(Get_ClassMap()->CreateByMapName(wasp), nullptr) << wasp;
}

// Global because the spew hook is a plain function with no argument to carry a fixture. The
// contents outlast a test, so the user clears them first.
std::vector<std::string> g_Messages;
void KeepMessages(SpewType, int, const char* text) { g_Messages.emplace_back(text); }

TEST_F(WeaponFamily, AMemberWithoutAScriptStillPrecachesWithAllNumbersZero) {
    g_Messages.clear();
    SpewOutput_Set(KeepMessages);
    UTIL_PrecacheOther("weapon_termite_medic_heal");
    // The hook is taken out before the checks, so the list holds only what this one precache
    // printed.
    SpewOutput_Set(nullptr);
    // Matches a whole message, line end included. The missing script must be reported, while the
    // absence of the "NULL Ent" message below shows that the entity itself was still created.
    EXPECT_NE(std::find(g_Messages.begin(), g_Messages.end(),
                        "Error reading weapon data file for: weapon_termite_medic_heal\n"),
              g_Messages.end());
    EXPECT_EQ(std::find(g_Messages.begin(), g_Messages.end(), "NULL Ent in UTIL_PrecacheOther\n"),
              g_Messages.end());
    // The precache left the database's record of the name, all defaults.
    const auto* record = dynamic_cast<const qm::weapon::info*>(
        GetWeaponInfoByHandle(FindOrAddWeaponInfo("weapon_termite_medic_heal")));
    ASSERT_NE(record, nullptr);
    for (const qm::weapon::attack* attack : {&record->primary, &record->secondary}) {
        EXPECT_EQ(attack->cycle_time, 0.0f);
        EXPECT_EQ(attack->stamina, 0.0f);
        EXPECT_EQ(attack->stamina_per_second, 0.0f);
        EXPECT_EQ(attack->damage_player, 0.0f);
        EXPECT_EQ(attack->melee_radius_damage, 0.0f);
        // The exception among the defaults: without a script max_hit is 1, not 0.
        EXPECT_EQ(attack->max_hit, 1);
        // An absent sound is an empty string and not null, so it can be compared as text.
        EXPECT_STREQ(attack->sound(qm::weapon::sound_swing), "");
    }

    // With a script the same weapon reads its own numbers by its map name.
    WeaponScripts_Clear();
    // The clear comes first because the precache above left a record of defaults under this same
    // name. The script must also be in place before LoadAssets, after which the numbers are read.
    Script("weapon_termite_medic_heal", "\"primary_weapon\" { \"cycle_time\" \"0.75\" \"stamina\" \"3\" }\n");
    c_base_combat_weapon* heal = ByName("weapon_termite_medic_heal");
    ASSERT_NE(heal, nullptr);
    heal->LoadAssets();
    // 0.75 and 3 are exact in a float, so plain equality is enough.
    EXPECT_EQ(heal->script().primary.cycle_time, 0.75f);
    EXPECT_EQ(heal->script().primary.stamina, 3.0f);
}

}  // namespace
