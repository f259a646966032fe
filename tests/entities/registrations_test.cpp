// What the entity model registers at load beyond its console and its class
// list (those are checked against the loaded module in the host's tests):
// prediction descriptions, map class names, the link pools, the particle
// entity's factory and the classes that stand in for entities still to come.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../frame/networld.h"
#include "effects/c_baseparticleentity.h"
#include "effects/c_dynamiclight.h"
#include "effects/c_func_dust.h"
#include "effects/c_funcsmokevolume.h"
#include "effects/particlemgr.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_basegrenade.h"
#include "entities/c_baseplayer.h"
#include "entities/c_baseviewmodel.h"
#include "effects/c_ropekeyframe.h"
#include "entities/dataobjects.h"
#include "frame/classmap.h"
#include "frame/datadesc.h"
#include "frame/netclasses.h"
#include "lattice/mempool.h"

namespace {

// The description named `className` in the chain that starts at `desc`,
// looking into embedded descriptions too; null when there is none.
const datadesc_t* FindDescription(const datadesc_t* desc, const char* className) {
    for (; desc; desc = desc->m_pBaseMap) {
        if (desc->m_pClassName && !std::strcmp(desc->m_pClassName, className)) return desc;
        for (int32_t i = 0; i < desc->m_nFields; ++i) {
            const fielddesc_t& field = desc->m_pFields[i];
            if (field.m_Type != FIELD_EMBEDDED) continue;
            if (const datadesc_t* found = FindDescription(field.m_pEmbedded, className)) return found;
        }
    }
    return nullptr;
}

TEST(EntityModelPrediction, EachDescriptionHasItsClassNameAndFieldCount) {
    std::unique_ptr<C_BaseEntity> weapon(new C_BaseCombatWeapon);
    std::unique_ptr<C_BaseEntity> grenade(new C_BaseGrenade);
    std::unique_ptr<C_BaseEntity> viewModel(new C_BaseViewModel);
    std::unique_ptr<C_BaseEntity> player(new C_BasePlayer);
    struct Case {
        C_BaseEntity* entity;
        const char* className;
        int32_t fields;
    };
    const Case cases[] = {
        // The weapon's thirteen networked and sixteen predicted fields.
        {weapon.get(), "CBaseCombatWeapon", 29}, {grenade.get(), "CBaseGrenade", 6},
        {viewModel.get(), "CBaseViewModel", 14}, {player.get(), "C_BaseCombatCharacter", 4},
        {player.get(), "C_BaseEntity", 28},      {player.get(), "CPlayerState", 1},
        {player.get(), "CPlayerLocalData", 18},  {player.get(), "C_BasePlayer", 25},
    };
    for (const Case& c : cases) {
        const datadesc_t* desc = FindDescription(c.entity->GetPredictionFieldList(), c.className);
        ASSERT_NE(desc, nullptr) << c.className;
        EXPECT_EQ(desc->m_nFields, c.fields) << c.className;
    }
    // The collision part's own description.
    const datadesc_t* collision = player->m_Collision.GetPredictionFields();
    ASSERT_NE(collision, nullptr);
    EXPECT_STREQ(collision->m_pClassName, "CCollisionProperty");
    EXPECT_EQ(collision->m_nFields, 5);
}

TEST(EntityModelMapClasses, EachMapNameMakesItsClass) {
    struct Case {
        const char* mapName;
        const char* dllName;
        const char* typeLabel;  // of the entity made
        int32_t size;
    };
    const Case cases[] = {
        {"game_weapon_manager", "CGameWeaponManager", "CGameWeaponManager",
         static_cast<int32_t>(sizeof(CGameWeaponManager))},
        {"grenade", "CBaseGrenade", "C_BaseGrenade", static_cast<int32_t>(sizeof(C_BaseGrenade))},
        {"viewmodel", "CBaseViewModel", "C_BaseViewModel", static_cast<int32_t>(sizeof(C_BaseViewModel))},
        {"player", "C_BasePlayer", "C_BasePlayer", static_cast<int32_t>(sizeof(C_BasePlayer))},
    };
    IClassMap* map = Get_ClassMap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapName);
        EXPECT_STREQ(map->Lookup(c.dllName), c.mapName);
        EXPECT_EQ(map->GetObjectSize(c.mapName), c.size);
        std::unique_ptr<C_BaseEntity> made(map->CreateByMapName(c.mapName));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetTypeLabel(), c.typeLabel);
    }
}

TEST(EntityModelPools, TheLinkPoolsHoldTheirBlocksAndNeverGrow) {
    struct Case {
        CMemPool* pool;
        const char* name;
        int32_t blocks;
        int32_t blockSize;
    };
    const Case cases[] = {
        {&C_BaseEntity::TouchLinkPool(), "g_EdictTouchLinks", 1024,
         static_cast<int32_t>(sizeof(touchlink_t))},
        {&C_BaseEntity::GroundLinkPool(), "g_EntityGroundLinks", 2048,
         static_cast<int32_t>(sizeof(groundlink_t))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.pool->OwnerName(), c.name);
        EXPECT_EQ(c.pool->BlockSize(), c.blockSize);
        const int32_t inUse = c.pool->Count();
        std::vector<void*> taken;
        // A few past the end: a pool that grew would keep answering.
        for (int32_t i = 0; i < c.blocks + 8; ++i) {
            void* block = c.pool->Alloc();
            if (!block) break;
            taken.push_back(block);
        }
        EXPECT_EQ(static_cast<int32_t>(taken.size()) + inUse, c.blocks);
        EXPECT_EQ(c.pool->BlobCount(), 1);
        for (void* block : taken) c.pool->Free(block);
        EXPECT_EQ(c.pool->Count(), inUse);
        // The freed blocks are there again.
        void* again = c.pool->Alloc();
        EXPECT_NE(again, nullptr);
        c.pool->Free(again);
    }
}

TEST(EntityModelParticles, TheParticleEntityIsMadeByItsTypeName) {
    EXPECT_EQ(ParticleMgr()->FactoryCount("C_BaseParticleEntity"), 1);
}

// Classes whose own code is still to come: the server's entities of these
// classes are created and decoded, and carry their own class records.
class WaitingClasses : public qmtest::NetWorld {};

TEST_F(WaitingClasses, EachIsCreatedByItsNetworkNameWithItsOwnRecord) {
    struct Case {
        const char* networkName;
        const char* clientName;
        std::function<bool(IClientNetworkable*)> isKind;
    };
    const Case cases[] = {
        {"CBaseParticleEntity", "C_BaseParticleEntity",
         [](IClientNetworkable* n) { return dynamic_cast<C_BaseParticleEntity*>(n) != nullptr; }},
        {"CDynamicLight", "C_DynamicLight",
         [](IClientNetworkable* n) { return dynamic_cast<C_DynamicLight*>(n) != nullptr; }},
        {"CSpotlightEnd", "C_SpotlightEnd",
         [](IClientNetworkable* n) { return dynamic_cast<C_SpotlightEnd*>(n) != nullptr; }},
        {"CFunc_Dust", "C_Func_Dust",
         [](IClientNetworkable* n) { return dynamic_cast<C_Func_Dust*>(n) != nullptr; }},
        {"CFuncSmokeVolume", "C_FuncSmokeVolume",
         [](IClientNetworkable* n) { return dynamic_cast<C_FuncSmokeVolume*>(n) != nullptr; }},
        {"CRopeKeyframe", "C_RopeKeyframe",
         [](IClientNetworkable* n) { return dynamic_cast<C_RopeKeyframe*>(n) != nullptr; }},
    };
    int32_t index = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.networkName);
        IClientNetworkable* made = m_net.CreateEntity(c.networkName, index, 1, {});
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(c.isKind(made));
        EXPECT_STREQ(made->GetNetClassEntry()->GetName(), c.networkName);
        auto* entity = dynamic_cast<C_BaseEntity*>(made);
        ASSERT_NE(entity, nullptr);
        EXPECT_STREQ(entity->GetTypeLabel(), c.clientName);
        EXPECT_EQ(entity->GetEntityIndex(), index);
        EXPECT_TRUE(m_net.ReleaseEntity(index));
        ++index;
    }
    // A smoke volume decodes the particle entity's table as its base, then
    // its eleven own properties.
    const NetReceiveTable& smoke = DT_FuncSmokeVolume::g_RecvTable;
    ASSERT_EQ(smoke.GetNumProps(), 12);
    EXPECT_EQ(smoke.GetProp(0)->m_pDataTable, &DT_BaseParticleEntity::g_RecvTable);
}

TEST(WaitingTempEntities, EveryDustEventIsReceivedByTheOneStaticObject) {
    const NetClassEntry* entry = nullptr;
    for (const NetClassEntry* e = ClientClassList_Head(); e; e = e->m_pNext)
        if (!std::strcmp(e->GetName(), "CTEDust")) entry = e;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_pCreateFn, nullptr);
    ASSERT_NE(entry->m_pCreateEventFn, nullptr);
    IClientNetworkable* first = entry->m_pCreateEventFn();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(entry->m_pCreateEventFn(), first);
    EXPECT_EQ(first->GetNetClassEntry(), entry);
    // Releasing an event leaves the object for the next one.
    first->NetworkRelease();
    EXPECT_EQ(entry->m_pCreateEventFn(), first);
}

}  // namespace
