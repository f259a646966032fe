// Ladder entities as the server sends them and as the map names them: their
// properties, spawn, mount-position ordering, class records and the data
// description.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "entities/c_funcladder.h"
#include "frame/classmap.h"
#include "frame/saverestore.h"
#include "networld.h"

namespace qmtest {
namespace {

using host::ServerProp;

class FuncLadderTest : public NetWorld {
protected:
    // The base SetUp comes first because the lines after it already use m_engine. The brush is
    // added after the world is set, and its index is what SendLadder sends as m_nModelIndex.
    void SetUp() override {
        NetWorld::SetUp();
        m_engine->modelInfo.SetWorld("qm_anthill", Vector(-512, -512, -512), Vector(512, 512, 512));
        m_brush = m_engine->modelInfo.AddBrushSubmodel(Vector(-16, -4, 0), Vector(16, 4, 128));
    }

    // Sends every ladder property plus two of the base table's, but not m_bDisabled, which
    // therefore keeps its initial value. The caller must check the result: the expectations here
    // don't stop the test, and a null passes through the cast as null.
    C_FuncLadder* SendLadder(int32_t index, const Vector& top, const Vector& bottom) {
        IClientNetworkable* n = m_net.CreateEntity(
            "CFuncLadder", index, 1,
            {ServerProp::Table("baseclass", {ServerProp::Int("m_nModelIndex", m_brush),
                                             ServerProp::Vec("m_vecOrigin", 64, 0, 0)}),
             ServerProp::Vec("m_vecPlayerMountPositionTop", top.x, top.y, top.z),
             ServerProp::Vec("m_vecPlayerMountPositionBottom", bottom.x, bottom.y, bottom.z),
             ServerProp::Vec("m_vecLadderDir", 0, 0, 1), ServerProp::Int("m_bFakeLadder", 1)});
        // Zero for both counts means each property sent found a receiver of a fitting type.
        // Without this, a renamed property would show up only as a wrong value later.
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        EXPECT_EQ(m_net.LastStats().mismatched, 0);
        return static_cast<C_FuncLadder*>(n);
    }

    int32_t m_brush = 0;
};

TEST_F(FuncLadderTest, AReceivedLadderTakesEveryPropertyAndNeitherDrawsNorCollides) {
    C_FuncLadder* ladder = SendLadder(30, Vector(64, 0, 128), Vector(64, 0, 0));
    ASSERT_NE(ladder, nullptr);
    EXPECT_EQ(ladder->m_vecPlayerMountPositionTop, Vector(64, 0, 128));
    EXPECT_EQ(ladder->m_vecPlayerMountPositionBottom, Vector(64, 0, 0));
    EXPECT_EQ(ladder->m_vecLadderDir, Vector(0, 0, 1));
    EXPECT_TRUE(ladder->m_bFakeLadder);
    // The server did not send this flag, so it shows that receiving the others left it alone.
    EXPECT_FALSE(ladder->m_bDisabled);
    EXPECT_EQ(ladder->m_Dismounts.Count(), 0);

    // It names a model the engine knows, and still is neither drawn nor solid.
    EXPECT_NE(ladder->GetModel(), nullptr);
    EXPECT_TRUE(ladder->m_fEffects & EF_NODRAW);
    EXPECT_FALSE(ladder->WantsToDraw());
    EXPECT_EQ(ladder->CollisionProp()->GetSolidKind(), SOLID_KIND_NONE);
    EXPECT_FALSE(ladder->IsSolidNow());
    EXPECT_EQ(ladder->m_MoveType, MOVETYPE_NONE);
    // Only this bit is compared, so other bits in the field may hold anything.
    EXPECT_EQ(ladder->m_iEFlags & 0x80, 0x80);
    EXPECT_EQ(ladder->GetModelFileName(), nullptr);
}

// The entity base spawns a networked entity as it is created, before the
// first properties are written; the spawn's ordering reaches the received
// positions when the spawn runs again.
TEST_F(FuncLadderTest, ALadderReceivedUpsideDownHasItsPositionsSwappedAfterSpawn) {
    C_FuncLadder* ladder = SendLadder(31, Vector(0, 0, 8), Vector(0, 0, 200));
    ASSERT_NE(ladder, nullptr);
    // Still as sent, with the lower position on top: receiving does not reorder by itself.
    EXPECT_EQ(ladder->m_vecPlayerMountPositionTop, Vector(0, 0, 8));
    ladder->OnNetworkSpawn();
    EXPECT_EQ(ladder->m_vecPlayerMountPositionTop, Vector(0, 0, 200));
    EXPECT_EQ(ladder->m_vecPlayerMountPositionBottom, Vector(0, 0, 8));
}

TEST_F(FuncLadderTest, SpawnClearsWhatAMapLadderBroughtAndOrdersItsMounts) {
    std::unique_ptr<C_BaseEntity> made(Get_ClassMap()->CreateByMapName("func_useableladder"));
    ASSERT_NE(made, nullptr);
    // This must hold before the cast below, which does not check the type. It is an assertion, so
    // a wrong class ends the test here.
    ASSERT_STREQ(made->GetClassTypeName(), "C_FuncLadder");
    auto* ladder = static_cast<C_FuncLadder*>(made.get());
    // Construction only: nothing of the spawn yet.
    EXPECT_EQ(ladder->m_fEffects & EF_NODRAW, 0);
    // An entity made by its map name has not been given a network index.
    EXPECT_EQ(ladder->GetEntityIndex(), -1);

    // Each value set here differs from the one spawn must leave, so no check below can pass merely
    // because the field was already right.
    ladder->SetCollisionClass(5);
    ladder->CollisionProp()->SetSolidKind(SOLID_KIND_AXIS_BOX);
    ladder->SetMovementKind(4, 1);
    ladder->m_ModelName = "models/ladder.mdl";
    ladder->m_vecPlayerMountPositionTop = Vector(1, 2, -40);
    ladder->m_vecPlayerMountPositionBottom = Vector(3, 4, 96);
    ladder->OnNetworkSpawn();

    EXPECT_EQ(ladder->m_CollisionGroup, 0);
    EXPECT_EQ(ladder->CollisionProp()->GetSolidKind(), SOLID_KIND_NONE);
    EXPECT_EQ(ladder->m_MoveType, MOVETYPE_NONE);
    EXPECT_EQ(ladder->m_MoveCollide, 0);
    EXPECT_EQ(ladder->GetModelFileName(), nullptr);
    EXPECT_TRUE(ladder->m_fEffects & EF_NODRAW);
    EXPECT_EQ(ladder->m_iEFlags & 0x80, 0x80);
    // Whole positions change places, not just heights: x and y travel with z, so the bottom (3, 4,
    // 96) becomes the top and (1, 2, -40) the bottom.
    EXPECT_EQ(ladder->m_vecPlayerMountPositionTop, Vector(3, 4, 96));
    EXPECT_EQ(ladder->m_vecPlayerMountPositionBottom, Vector(1, 2, -40));
}

TEST_F(FuncLadderTest, MountPositionsKeepTheHigherOneOnTop) {
    struct Row {
        const char* name;
        Vector top, bottom;
        Vector wantTop, wantBottom;
    };
    // The upside-down row gives its two ends different x and y, which would reveal a swap of
    // heights alone. The last row differs by 0.001, so the comparison allows no tolerance.
    const Row rows[] = {
        {"in order", {0, 0, 100}, {0, 0, 0}, {0, 0, 100}, {0, 0, 0}},
        {"upside down", {5, 6, 0}, {7, 8, 100}, {7, 8, 100}, {5, 6, 0}},
        // Only height decides: equal heights keep the order given.
        {"level", {9, 0, 50}, {-9, 0, 50}, {9, 0, 50}, {-9, 0, 50}},
        {"just below", {0, 0, 10}, {0, 0, 10.001f}, {0, 0, 10.001f}, {0, 0, 10}},
    };
    // Entities expect the zero-filled memory of their own allocator.
    std::unique_ptr<C_FuncLadder> owned(new C_FuncLadder);
    C_FuncLadder& ladder = *owned;
    // One ladder serves every row, so each call must overwrite both positions; anything left from
    // the row before would fail the next one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ladder.SetMountPositions(row.top, row.bottom);
        EXPECT_EQ(ladder.m_vecPlayerMountPositionTop, row.wantTop);
        EXPECT_EQ(ladder.m_vecPlayerMountPositionBottom, row.wantBottom);
    }
    // Setting the stored positions again changes nothing.
    ladder.SetMountPositions(ladder.m_vecPlayerMountPositionTop, ladder.m_vecPlayerMountPositionBottom);
    // The expected value is the last row's, where 10.001 had already been moved to the top. A
    // second call must not swap it back.
    EXPECT_EQ(ladder.m_vecPlayerMountPositionTop, Vector(0, 0, 10.001f));
}

TEST_F(FuncLadderTest, BothClassesAnswerTheirNamesAndRecords) {
    struct Row {
        const char* client;
        const char* networked;
        const char* table;
        const char* map;
        int32_t size;
    };
    // The sizes come from sizeof, so adding a member to either class does not break this table.
    // The class map must report the same size.
    const Row rows[] = {
        {"C_FuncLadder", "CFuncLadder", "DT_FuncLadder", "func_useableladder",
         static_cast<int32_t>(sizeof(C_FuncLadder))},
        {"C_InfoLadderDismount", "CInfoLadderDismount", "DT_InfoLadderDismount", "info_ladder_dismount",
         static_cast<int32_t>(sizeof(C_InfoLadderDismount))},
    };
    int32_t index = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.client);
        NetClassEntry* entry = m_net.FindClass(row.networked);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->m_pRecvTable, nullptr);
        EXPECT_STREQ(entry->m_pRecvTable->m_pNetTableName, row.table);
        // Each table opens with its base: the entity's own table.
        ASSERT_GE(entry->m_pRecvTable->m_nProps, 1);
        EXPECT_STREQ(entry->m_pRecvTable->m_pProps[0].m_pVarName, "baseclass");
        // The pointers are compared, not the contents: the base property must refer to the
        // entity's own table and not to a copy of it.
        EXPECT_EQ(entry->m_pRecvTable->m_pProps[0].m_pDataTable, &DT_BaseEntity::g_RecvTable);

        IClientNetworkable* n =
            m_net.CreateEntity(row.networked, index, 2,
                               {ServerProp::Table("baseclass", {ServerProp::Vec("m_vecOrigin", 1, 2, 3)})});
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(m_net.LastStats().unmatched, 0);
        auto* entity = static_cast<C_BaseEntity*>(n);
        EXPECT_EQ(entity->GetEntityIndex(), index);
        EXPECT_EQ(entity->GetNetClassEntry(), entry);
        EXPECT_STREQ(entity->GetClassTypeName(), row.client);
        EXPECT_STREQ(entity->GetTypeLabel(), row.client);
        EXPECT_STREQ(entity->GetNetClassEntry()->GetName(), row.networked);
        EXPECT_EQ(entity->GetReceivedPosition(), Vector(1, 2, 3));

        // The class map is asked in both directions: the client class name gives the map name, and
        // the map name gives the size and a new object.
        EXPECT_STREQ(Get_ClassMap()->Lookup(row.client), row.map);
        EXPECT_EQ(Get_ClassMap()->GetObjectSize(row.map), row.size);
        std::unique_ptr<C_BaseEntity> made(Get_ClassMap()->CreateByMapName(row.map));
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->GetClassTypeName(), row.client);
        // An entity made locally answers with the same class entry as the one received from the
        // server, although it never came through the network.
        EXPECT_EQ(made->GetNetClassEntry(), entry);
        // The second class gets index 41, so it does not land on the slot the first entity still
        // holds.
        ++index;
    }
}

TEST_F(FuncLadderTest, TheLadderTableListsItsPropertiesInOrder) {
    const NetReceiveTable* table = m_net.FindClass("CFuncLadder")->m_pRecvTable;
    const char* names[] = {"baseclass", "m_vecPlayerMountPositionTop", "m_vecPlayerMountPositionBottom",
                           "m_vecLadderDir", "m_bFakeLadder"};
    // Asserted before the loop, which reads five properties without checking the bounds again.
    ASSERT_EQ(table->m_nProps, 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_STREQ(table->m_pProps[i].m_pVarName, names[i]);
    // The flag travels as an integer although the ladder stores a bool. The conversion is covered
    // by TheFakeLadderFlagStoresOnlyTrueOrFalse.
    EXPECT_EQ(table->m_pProps[4].m_RecvType, DPT_Int);
    EXPECT_EQ(table->m_pProps[4].m_RecvType, DPT_Int);
}

// Any byte the server sends for the flag leaves a valid bool behind.
TEST_F(FuncLadderTest, TheFakeLadderFlagStoresOnlyTrueOrFalse) {
    // SendLadder sends the flag as 1, so the first value in the loop, 0, is a real change and not
    // a repeat.
    C_FuncLadder* ladder = SendLadder(32, Vector(0, 0, 64), Vector());
    ASSERT_NE(ladder, nullptr);
    // 0x100 is the telling value: its low byte is 0, so keeping only that byte would store false,
    // while the test expects 1. 2 and 0xFE would leave an invalid bool if copied as they are.
    for (int32_t sent : {0, 1, 2, 0xFE, 0x100, -1}) {
        SCOPED_TRACE(sent);
        ASSERT_TRUE(m_net.UpdateEntity(32, {ServerProp::Int("m_bFakeLadder", sent)}));
        // The byte is copied out because reading a bool that holds something other than 0 or 1 is
        // undefined. The 0xAA start is neither, so it can't pass for a result.
        unsigned char stored = 0xAA;
        std::memcpy(&stored, &ladder->m_bFakeLadder, 1);
        EXPECT_EQ(stored, sent != 0 ? 1 : 0);
        // The neighbouring flag is never touched.
        EXPECT_FALSE(ladder->m_bDisabled);
    }
}

TEST_F(FuncLadderTest, TheDataDescriptionSavesFiveFieldsWithTheirKeys) {
    std::unique_ptr<C_FuncLadder> owned(new C_FuncLadder);
    C_FuncLadder& ladder = *owned;
    datadesc_t* desc = ladder.GetSaveFieldList();
    ASSERT_NE(desc, nullptr);
    EXPECT_STREQ(desc->m_pClassName, "C_FuncLadder");
    ASSERT_NE(desc->m_pBaseMap, nullptr);
    EXPECT_STREQ(desc->m_pBaseMap->m_pClassName, "C_BaseEntity");

    struct Row {
        const char* name;
        int32_t type;
        const char* key;
        const void* member;
    };
    const Row rows[] = {
        {"m_vecPlayerMountPositionTop", FIELD_VECTOR, "point0", &ladder.m_vecPlayerMountPositionTop},
        {"m_vecPlayerMountPositionBottom", FIELD_VECTOR, "point1", &ladder.m_vecPlayerMountPositionBottom},
        {"m_vecLadderDir", FIELD_VECTOR, nullptr, &ladder.m_vecLadderDir},
        {"m_bFakeLadder", FIELD_BOOLEAN, nullptr, &ladder.m_bFakeLadder},
        {"m_bDisabled", FIELD_BOOLEAN, "StartDisabled", &ladder.m_bDisabled},
    };
    // The count is asserted first because the loop uses the same index for the fields and for the
    // five expected rows.
    ASSERT_EQ(desc->m_nFields, 5);
    // Offsets are measured from the C_BaseEntity part, so the cast comes before the
    // reinterpretation as bytes. In a class with several bases, that part need not begin at the
    // object's own address.
    const char* base = reinterpret_cast<const char*>(static_cast<C_BaseEntity*>(&ladder));
    for (int32_t i = 0; i < 5; ++i) {
        const fielddesc_t& f = desc->m_pFields[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(f.m_pName, rows[i].name);
        EXPECT_EQ(f.m_Type, rows[i].type);
        EXPECT_EQ(f.m_nCount, 1);
        EXPECT_EQ(f.m_Flags, FIELDDESC_SAVE);
        // Base plus offset must land on the actual member, which catches a description that names
        // one field and points at another.
        EXPECT_EQ(base + f.m_Offset[FIELD_OFFSET_OBJECT], rows[i].member);
        // A null key in the row means the field can't be set from the map, as with m_vecLadderDir,
        // so its external name must be null too.
        if (rows[i].key)
            EXPECT_STREQ(f.m_pExternalName, rows[i].key);
        else
            EXPECT_EQ(f.m_pExternalName, nullptr);
    }
}

// The description's fields go through a saved game and come back.
TEST_F(FuncLadderTest, ASavedLadderIsRestoredWithItsFields) {
    CSaveRestoreBuffer* buffer = SaveRestoreBuffer_Create(4096);
    ASSERT_NE(buffer, nullptr);
    {
        // The inner block ends the ladders and the save and restore objects before the buffer they
        // use is freed.
        std::unique_ptr<C_FuncLadder> owned(new C_FuncLadder);
        C_FuncLadder& saved = *owned;
        // The values are unlike those of a new, zero-filled ladder, and both flags are true, so a
        // field that was not restored would show.
        saved.m_vecPlayerMountPositionTop = Vector(1, 2, 300);
        saved.m_vecPlayerMountPositionBottom = Vector(4, 5, -6);
        saved.m_vecLadderDir = Vector(0, 0.5f, 1);
        saved.m_bFakeLadder = true;
        saved.m_bDisabled = true;
        CSave save(buffer);
        saved.WriteSaveState(save);
        EXPECT_FALSE(buffer->HasFailed());

        std::unique_ptr<C_FuncLadder> restoredOwned(new C_FuncLadder);
        C_FuncLadder& restored = *restoredOwned;
        CRestore restore(buffer);
        // The restore reads the same buffer the save has just written, so it has to start from the
        // beginning.
        restore.SetReadPos(0);
        EXPECT_EQ(restored.ReadSaveState(restore), 1);
        EXPECT_EQ(restored.m_vecPlayerMountPositionTop, saved.m_vecPlayerMountPositionTop);
        EXPECT_EQ(restored.m_vecPlayerMountPositionBottom, saved.m_vecPlayerMountPositionBottom);
        EXPECT_EQ(restored.m_vecLadderDir, saved.m_vecLadderDir);
        EXPECT_TRUE(restored.m_bFakeLadder);
        EXPECT_TRUE(restored.m_bDisabled);
    }
    // The token table is reached through the buffer, so it is freed first; after the next line its
    // pointer could no longer be read.
    m_engine->engineClient.SaveFreeMemory(buffer->m_pTokens);
    m_engine->engineClient.SaveFreeMemory(buffer);
}

}  // namespace
}  // namespace qmtest
