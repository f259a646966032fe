// The avatar entity through the host's decoder: its table with the four
// 128-element channels, its names, the identifier cut to its buffer, and
// resolving a player's handle to it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "frame/networld.h"
#include "game/player/icon.h"

namespace qmtest {
namespace {

using host::ServerProp;

// An internal array arrives as a table of elements named by their index.
ServerProp Channel(const char* name, int32_t base) {
    // Element i holds base + i wrapped to a byte: with base 200, element 55 is 255 and element 56
    // is 0.
    std::vector<ServerProp> elements;
    for (int32_t i = 0; i < icon::kPixels; ++i) {
        char element[12];
        // Names are padded to three digits, so element 5 is "005". Twelve bytes fit even the
        // longest 32-bit integer with its terminator.
        std::snprintf(element, sizeof element, "%03d", static_cast<int>(i));
        elements.push_back(ServerProp::Int(element, (base + i) & 0xFF));
    }
    return ServerProp::Table(name, std::move(elements));
}

// An empty subclass gives these tests their own suite name while keeping the NetWorld fixture.
class IconWorld : public NetWorld {};

TEST_F(IconWorld, TheTableListsTheIdentifierAndFourChannelsOfNamedElements) {
    NetClassEntry* entry = m_net.FindClass("icon");
    ASSERT_NE(entry, nullptr);
    const NetReceiveTable* table = entry->m_pRecvTable;
    EXPECT_STREQ(table->GetName(), "DT_icon");
    const char* names[] = {"baseclass",   "m_tavri_id",  "m_r_channel",
                           "m_g_channel", "m_b_channel", "m_a_channel"};
    const NetPropType types[] = {DPT_DataTable, DPT_String,    DPT_DataTable,
                                 DPT_DataTable, DPT_DataTable, DPT_DataTable};
    // Asserted rather than expected, because the loop below indexes six properties and must not
    // run past a shorter table.
    ASSERT_EQ(table->GetNumProps(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(table->m_pProps[i].m_pVarName, names[i]);
        EXPECT_EQ(table->m_pProps[i].m_RecvType, types[i]);
    }
    EXPECT_STREQ(table->m_pProps[0].m_pDataTable->GetName(), "DT_BaseEntity");
    // Room for nineteen characters and a terminator.
    EXPECT_EQ(table->m_pProps[1].m_StringBufferSize, 20);
    for (int32_t i = 2; i < 6; ++i) {
        const NetReceiveTable* channel = table->m_pProps[i].m_pDataTable;
        SCOPED_TRACE(names[i]);
        ASSERT_EQ(channel->GetNumProps(), 128);
        EXPECT_STREQ(channel->m_pProps[0].m_pVarName, "000");
        EXPECT_STREQ(channel->m_pProps[127].m_pVarName, "127");
        // Offset 1 for element 1 and 127 for element 127 mean the elements are single bytes packed
        // without gaps, counted from the start of the channel.
        EXPECT_EQ(channel->m_pProps[1].m_Offset, 1);
        EXPECT_EQ(channel->m_pProps[127].m_Offset, 127);
        EXPECT_EQ(channel->m_pProps[5].m_RecvType, DPT_Int);
    }
}

TEST_F(IconWorld, EveryChannelFillsAllItsElementsAndTheIdentifierKeepsNineteen) {
    // The identifier sent has 25 letters, A to Y, so the cut at nineteen ends with S. Each channel
    // starts from a different base, so a channel written into another's place would show up at
    // once.
    IClientNetworkable* n = m_net.CreateEntity(
        "icon", 70, 2,
        {ServerProp::String("m_tavri_id", "ABCDEFGHIJKLMNOPQRSTUVWXY"), Channel("m_r_channel", 0),
         Channel("m_g_channel", 50), Channel("m_b_channel", 100), Channel("m_a_channel", 200)});
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(m_net.LastStats().unmatched, 0);
    EXPECT_EQ(m_net.LastStats().mismatched, 0);
    // The casts go through C_BaseEntity one level at a time and check nothing at run time; they
    // rely on the entity having been created as an icon.
    icon* avatar = static_cast<icon*>(static_cast<C_BaseEntity*>(n));
    EXPECT_STREQ(avatar->GetClassTypeName(), "c_icon");
    EXPECT_STREQ(avatar->GetTypeLabel(), "icon");
    EXPECT_EQ(std::string(avatar->m_tavri_id), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(avatar->m_tavri_id[19], '\0');
    // Values above 127 are included, such as 200 at the start of the last channel, so elements
    // read back as signed bytes would fail.
    for (int32_t i = 0; i < icon::kPixels; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(avatar->m_r_channel[i], i & 0xFF);
        EXPECT_EQ(avatar->m_g_channel[i], (50 + i) & 0xFF);
        EXPECT_EQ(avatar->m_b_channel[i], (100 + i) & 0xFF);
        EXPECT_EQ(avatar->m_a_channel[i], (200 + i) & 0xFF);
    }

    // A shorter identifier leaves nothing of the longer one behind it.
    ASSERT_TRUE(m_net.UpdateEntity(70, {ServerProp::String("m_tavri_id", "ab")}));
    // Compares the full twenty bytes, two letters and eighteen zeros. A plain string comparison
    // would stop at the first zero and miss letters left over from the longer identifier.
    EXPECT_EQ(std::string(avatar->m_tavri_id, sizeof avatar->m_tavri_id),
              std::string("ab") + std::string(18, '\0'));
}

TEST_F(IconWorld, APlayersHandleNamesAnAvatarOnlyWhileOneIsThere) {
    IClientNetworkable* n = m_net.CreateEntity("icon", 71, 3, {});
    ASSERT_NE(n, nullptr);
    icon* avatar = static_cast<icon*>(static_cast<C_BaseEntity*>(n));
    // No properties were sent, so these zeros are the entity's starting values.
    for (int32_t i = 0; i < icon::kPixels; ++i) ASSERT_EQ(avatar->m_a_channel[i], 0);
    EXPECT_EQ(avatar->m_tavri_id[0], '\0');

    EXPECT_EQ(icon::resolve(EHandle(71, 3)), avatar);
    // The same index and serial packed in network form must lead to the same entity.
    EXPECT_EQ(icon::resolve(EHandle::FromNetwork(host::NetworkHandle(71, 3))), avatar);
    // The index is occupied, so only the serial comparison can reject this handle.
    EXPECT_EQ(icon::resolve(EHandle(71, 4)), nullptr);  // another serial
    EXPECT_EQ(icon::resolve(EHandle()), nullptr);       // the player's -1
    EXPECT_EQ(icon::resolve(EHandle::FromInt(0xFFFFFFFFu)), nullptr);

    // A handle to an entity of another class is no avatar.
    ASSERT_NE(m_net.CreateEntity("CTeam", 72, 1, {}), nullptr);
    // This handle is live and its serial matches, so the null result has to come from the check on
    // the entity's class.
    EXPECT_EQ(icon::resolve(EHandle(72, 1)), nullptr);

    // The handle that resolved above must stop doing so once its entity is released, which is why
    // a handle has to be resolved afresh instead of keeping the pointer.
    ASSERT_TRUE(m_net.ReleaseEntity(71));
    EXPECT_EQ(icon::resolve(EHandle(71, 3)), nullptr);
}

}  // namespace
}  // namespace qmtest
