// The level's "CWorld" lands on the world entity made at start-up, and
// leaving the level keeps that entity for the next one.
#include <gtest/gtest.h>

#include <cstring>

#include "entities/c_world.h"
#include "frame/cliententitylist.h"
#include "frame/netclasses.h"

namespace {

NetClassEntry* FindWorldClass() {
    for (NetClassEntry* entry = ClientClassList_Head(); entry; entry = entry->m_pNext) {
        if (std::strcmp(entry->GetName(), "CWorld") == 0) return entry;
    }
    return nullptr;
}

TEST(WorldClass, CreateInitialisesTheStartUpEntityAndReleaseKeepsIt) {
    NetClassEntry* worldClass = FindWorldClass();
    ASSERT_NE(worldClass, nullptr);

    // No world entity yet: nothing to initialise, and nothing is made.
    ASSERT_EQ(GetClientWorldEntity(), nullptr);
    EXPECT_EQ(worldClass->m_pCreateFn(0, 3), nullptr);
    EXPECT_EQ(GetClientWorldEntity(), nullptr);

    C_World* world = CreateClientWorldEntity();
    ASSERT_NE(world, nullptr);
    for (int32_t level = 0; level < 2; ++level) {
        SCOPED_TRACE(level);
        const int32_t serial = 3 + level;
        IClientNetworkable* networkable = worldClass->m_pCreateFn(0, serial);
        ASSERT_EQ(networkable, static_cast<IClientNetworkable*>(world));
        EXPECT_EQ(world->index, 0);
        EXPECT_EQ(ClientEntityList().GetClientNetworkable(0), networkable);
        EXPECT_EQ(world->GetOwnHandle().GetSerialNumber(), serial);
        EXPECT_EQ(networkable->GetNetClassEntry(), worldClass);

        networkable->NetworkRelease();
        EXPECT_EQ(GetClientWorldEntity(), world);
        EXPECT_EQ(ClientEntityList().GetClientNetworkable(0), nullptr);
    }

    // A slot the list refuses leaves the world out of it.
    C_BaseEntity squatter;
    ASSERT_TRUE(squatter.InitNetworked(0, 1));
    EXPECT_EQ(worldClass->m_pCreateFn(0, 2), nullptr);
    EXPECT_EQ(ClientEntityList().GetClientNetworkable(0), static_cast<IClientNetworkable*>(&squatter));

    DestroyClientWorldEntity();
    EXPECT_EQ(GetClientWorldEntity(), nullptr);
}

}  // namespace
