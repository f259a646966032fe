// Capture points through the host's decoder: the table, the data
// description, the ordered map with its renumbering of taken order indexes,
// leaving the map by the entry the point joined, and the lent sprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../frame/networld.h"
#include "entities/iclientnetworkable.h"
#include "frame/datachangedqueue.h"
#include "frame/engineinterfaces.h"
#include "game/world/capture_point.h"
#include "lattice/libconnect.h"

namespace qmtest {
namespace {

using host::ServerProp;

// Creates, updates and releases capture points as a server would and checks the global ordered map
// they join. Point sends the properties and then delivers the queued data-changed notices; that
// delivery puts the point into g_capture_points under its order index, or under the next value of
// g_capture_point_renumber if the index is taken. Releasing the entity takes its entry out again.
// Walk lists the map in key order for comparison. The map and the counter are globals shared
// between cases, so the expectations need an empty map at the start and count from the counter's
// value at SetUp.
class CapturePointWorld : public NetWorld {
protected:
    void SetUp() override {
        NetWorld::SetUp();
        // Both globals name the same fake material system, so a lookup through either one is
        // recorded in the same place.
        materials = g_pMaterialSystem = &m_engine->materialSystem;
        // The counter is not reset between cases, so expected keys are worked out from this value
        // and do not depend on the order in which the cases run.
        m_counterAtStart = g_capture_point_renumber;
    }
    void TearDown() override {
        // The base goes down first, while the material system is still set, so that anything
        // destroyed there can still give its material back.
        NetWorld::TearDown();
        materials = g_pMaterialSystem = nullptr;
    }

    // The team and the capture team get different values, so a mix-up of the two properties would
    // show. The result is null if the created entity is not a queen's point, which is why callers
    // assert it.
    capture_point_queen* Point(int32_t index, int32_t order, const std::string& material = "") {
        IClientNetworkable* n = m_net.CreateEntity(
            "capture_point_queen", index, 1,
            {ServerProp::Int("m_iTeamNum", 3), ServerProp::Int("m_capture_team", 2),
             ServerProp::Int("m_order_index", order), ServerProp::Float("m_percentage", 0.5f),
             ServerProp::Float("m_radius", 128.0f),
             ServerProp::String("m_capture_point_material", material)});
        DataChangedQueue_Deliver();
        return dynamic_cast<capture_point_queen*>(static_cast<C_BaseEntity*>(n));
    }

    // (key, point) in key order.
    static std::vector<std::pair<int32_t, capture_point_queen*>> Walk() {
        std::vector<std::pair<int32_t, capture_point_queen*>> out;
        // The walk ends at the first index the map calls invalid, which must hold both after the
        // last node and for the leftmost node of an empty map.
        for (uint16_t i = g_capture_points.LeftmostNode(); g_capture_points.IsValidIndex(i);
             i = g_capture_points.SuccessorOf(i))
            out.emplace_back(g_capture_points.Key(i), g_capture_points[i]);
        return out;
    }

    int32_t m_counterAtStart = 0;
};

TEST_F(CapturePointWorld, TheTablesNamesAndDataDescriptionAreTheGames) {
    NetClassEntry* entry = m_net.FindClass("capture_point_queen");
    ASSERT_NE(entry, nullptr);
    const NetReceiveTable* table = entry->m_pRecvTable;
    EXPECT_STREQ(table->GetName(), "DT_capture_point_queen");
    const char* names[] = {"baseclass",    "m_iTeamNum", "m_capture_team",          "m_order_index",
                           "m_percentage", "m_radius",   "m_capture_point_material"};
    const NetPropType types[] = {DPT_DataTable, DPT_Int, DPT_Int, DPT_Int, DPT_Float, DPT_Float, DPT_String};
    // The count is asserted before the loop, which indexes seven properties without a check of its
    // own.
    ASSERT_EQ(table->GetNumProps(), 7);
    for (int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(table->m_pProps[i].m_pVarName, names[i]);
        EXPECT_EQ(table->m_pProps[i].m_RecvType, types[i]);
    }
    EXPECT_STREQ(table->m_pProps[0].m_pDataTable->GetName(), "DT_BaseAnimating");
    EXPECT_EQ(table->m_pProps[6].m_StringBufferSize, 256);

    NetClassEntry* bare = m_net.FindClass("capture_point");
    ASSERT_NE(bare, nullptr);
    EXPECT_STREQ(bare->m_pRecvTable->GetName(), "DT_capture_point");
    // The bare class adds no property of its own to those of its base table.
    ASSERT_EQ(bare->m_pRecvTable->GetNumProps(), 1);
    EXPECT_STREQ(bare->m_pRecvTable->m_pProps[0].m_pVarName, "baseclass");
    EXPECT_STREQ(bare->m_pRecvTable->m_pProps[0].m_pDataTable->GetName(), "DT_BaseAnimating");
    auto* model = static_cast<C_BaseEntity*>(m_net.CreateEntity("capture_point", 40, 1, {}));
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->GetClassTypeName(), "c_capture_point");
    EXPECT_STREQ(model->GetTypeLabel(), "c_capture_point");
    EXPECT_EQ(g_capture_points.Count(), 0);

    capture_point_queen* point = Point(41, 7);
    ASSERT_NE(point, nullptr);
    // Zero unmatched means that each property sent by Point found a receiver in the table.
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_STREQ(point->GetClassTypeName(), "c_capture_point_queen");
    EXPECT_STREQ(point->GetTypeLabel(), "capture_point_queen");
    EXPECT_EQ(point->GetTeamIndex(), 3);
    EXPECT_EQ(point->m_capture_team, 2);
    EXPECT_FLOAT_EQ(point->m_percentage, 0.5f);
    EXPECT_FLOAT_EQ(point->m_radius, 128.0f);

    const datadesc_t* desc = point->GetSaveFieldList();
    ASSERT_NE(desc, nullptr);
    ASSERT_EQ(desc->m_nFields, 1);
    EXPECT_STREQ(desc->m_pFields[0].m_pName, "m_order_index");
    EXPECT_STREQ(desc->m_pFields[0].m_pExternalName, "OrderIndex");
    EXPECT_EQ(desc->m_pFields[0].m_Type, FIELD_INTEGER);
    // The field offset counts from the C_BaseEntity part of the object, so the pointer is
    // converted to that type before it becomes a raw address.
    const auto* base = reinterpret_cast<const char*>(static_cast<C_BaseEntity*>(point));
    EXPECT_EQ(reinterpret_cast<const int32_t*>(base + desc->m_pFields[0].m_Offset[FIELD_OFFSET_OBJECT]),
              &point->m_order_index);
}

// The first point keeps 0. The second and third find 0 taken and get the next two counter values,
// which are written back to their m_order_index. The fourth asks for 5, which is free, and keeps
// it without using up a counter value.
TEST_F(CapturePointWorld, TakenOrderIndexesAreRenumberedAndTheMapWalksInKeyOrder) {
    capture_point_queen* a = Point(1, 0);
    capture_point_queen* b = Point(2, 0);
    capture_point_queen* c = Point(3, 0);
    capture_point_queen* d = Point(4, 5);
    ASSERT_TRUE(a && b && c && d);
    // The counter is raised before it is used, so the first number given out is one above the
    // starting value.
    const int32_t first = m_counterAtStart + 1;
    EXPECT_EQ(a->m_order_index, 0);
    EXPECT_EQ(b->m_order_index, first);
    EXPECT_EQ(c->m_order_index, first + 1);
    using Entries = std::vector<std::pair<int32_t, capture_point_queen*>>;
    // This order holds while the counter starts at 5 or more, because b's new key has to sort
    // after d's key of 5.
    EXPECT_EQ(Walk(), (Entries{{0, a}, {5, d}, {first, b}, {first + 1, c}}));
    EXPECT_EQ(g_capture_point_renumber, first + 1);

    // Later updates enter nothing again.
    ASSERT_TRUE(m_net.UpdateEntity(4, {ServerProp::Float("m_percentage", 1.0f)}));
    DataChangedQueue_Deliver();
    EXPECT_EQ(g_capture_points.Count(), 4);

    ASSERT_TRUE(m_net.ReleaseEntity(2));
    // Only the released point's entry goes; the others keep their keys and are not renumbered to
    // close the gap.
    EXPECT_EQ(Walk(), (Entries{{0, a}, {5, d}, {first + 1, c}}));
}

// A point remembers the key it joined under, and removal goes by that key. Going by m_order_index
// would make the first point, changed from 3 to 9, take out the second one's entry and leave its
// own behind.
TEST_F(CapturePointWorld, APointLeavesItsOwnEntryWhateverItsOrderIndexBecame) {
    capture_point_queen* a = Point(1, 3);
    capture_point_queen* b = Point(2, 9);
    ASSERT_TRUE(a && b);
    // The server moves the first point onto the second's key, then to a
    // key nobody has.
    ASSERT_TRUE(m_net.UpdateEntity(1, {ServerProp::Int("m_order_index", 9)}));
    DataChangedQueue_Deliver();
    // The update changed m_order_index to 9, but the entry was not moved, so the remembered key is
    // still 3.
    EXPECT_EQ(a->map_key(), 3);
    ASSERT_TRUE(m_net.ReleaseEntity(1));
    using Entries = std::vector<std::pair<int32_t, capture_point_queen*>>;
    EXPECT_EQ(Walk(), (Entries{{9, b}}));

    // Nobody holds key 77, so a removal by the current index would find nothing and leave a
    // pointer to a released point in the map.
    ASSERT_TRUE(m_net.UpdateEntity(2, {ServerProp::Int("m_order_index", 77)}));
    DataChangedQueue_Deliver();
    ASSERT_TRUE(m_net.ReleaseEntity(2));
    EXPECT_EQ(g_capture_points.Count(), 0);
}

TEST_F(CapturePointWorld, RemovingAPointNotInTheMapChangesNothing) {
    capture_point_queen* a = Point(1, 4);
    capture_point_queen* b = Point(2, 6);
    ASSERT_TRUE(a && b);
    // The hook is called directly, so the point leaves the map while the entity itself lives on.
    a->CleanUpOnRemoval();
    EXPECT_FALSE(a->is_in_map());
    using Entries = std::vector<std::pair<int32_t, capture_point_queen*>>;
    EXPECT_EQ(Walk(), (Entries{{6, b}}));
    // A second call finds the point already out and must not touch b's entry.
    a->CleanUpOnRemoval();
    EXPECT_EQ(Walk(), (Entries{{6, b}}));
    // A point destroyed without its removal hook still leaves.
    ASSERT_TRUE(m_net.ReleaseEntity(1));
    // This point never goes through the network layer. Its OnDataChanged is called by hand as for
    // a creation, which is enough to enter it in the map next to b.
    auto* loose = new capture_point_queen;
    loose->m_order_index = 8;
    loose->OnDataChanged(DATA_UPDATE_CREATED);
    EXPECT_EQ(g_capture_points.Count(), 2);
    // No removal hook runs before this, so the destructor has to take the entry out; otherwise the
    // map would keep a dangling pointer.
    delete loose;
    EXPECT_EQ(Walk(), (Entries{{6, b}}));
}

TEST_F(CapturePointWorld, TheSpriteTakesTheCaptureMaterialOnceAndOnlyASafeName) {
    host::FakeMaterial* icon = m_engine->materialSystem.AddMaterial("hud/capture_ant");

    capture_point_queen* none = Point(1, 1, "");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->get_sprite(), nullptr);

    capture_point_queen* point = Point(2, 2, "hud/capture_ant");
    ASSERT_NE(point, nullptr);
    qm::control::sprite* sprite = point->get_sprite();
    // The pointer returned is the point's own member, so it is valid only as long as the point and
    // the caller must not delete it.
    ASSERT_EQ(sprite, &point->m_sprite);
    EXPECT_EQ(sprite->get_material(), icon);
    EXPECT_EQ(sprite->get_alpha(), 224);
    EXPECT_EQ(m_engine->materialSystem.LookupGroups().back(), "TESSEL textures");
    EXPECT_EQ(icon->References(), 1);
    // The number of lookups is noted here so that the second call can be shown to reuse the
    // material without asking for it again.
    const size_t lookups = m_engine->materialSystem.LookupGroups().size();
    EXPECT_EQ(point->get_sprite(), sprite);
    EXPECT_EQ(m_engine->materialSystem.LookupGroups().size(), lookups);

    // Names that would leave the game's folders never reach the material
    // system.
    int32_t index = 3;
    // The names cover a leading parent step, a drive letter, an absolute path, a parent step in
    // the middle and a backslash share.
    for (const char* unsafe :
         {"../cfg/autoexec", "C:/secret", "/etc/passwd", "hud/../../x", "\\\\share\\m"}) {
        SCOPED_TRACE(unsafe);
        // The entity index doubles as the order index, so each point gets a free key and no
        // renumbering takes place.
        capture_point_queen* bad = Point(index, index, unsafe);
        ++index;
        ASSERT_NE(bad, nullptr);
        EXPECT_EQ(bad->get_sprite(), nullptr);
        EXPECT_EQ(bad->m_sprite.get_material(), nullptr);
        // An unchanged lookup count shows that the name was refused before any request was made,
        // not that a lookup failed.
        EXPECT_EQ(m_engine->materialSystem.LookupGroups().size(), lookups);
    }

    // Destruction gives the material back.
    ASSERT_TRUE(m_net.ReleaseEntity(2));
    // The sprite held one reference however often it was asked for, so releasing the point brings
    // the count back to zero.
    EXPECT_EQ(icon->References(), 0);
}

}  // namespace
}  // namespace qmtest
