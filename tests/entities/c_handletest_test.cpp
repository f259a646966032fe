// The handle test entity as the engine's network layer drives it: every
// delivered change prints the flag and the entity the handle resolves to.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "entities/c_handletest.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "host/netlayer.h"
#include "support/testsupport.h"

using host::ServerProp;

namespace {

std::string Line(int32_t flag, const void* entity) {
    char text[128];
    std::snprintf(text, sizeof text, "m_bSendHandle: %d, m_Handle.Get: 0x%p\n", flag, entity);
    return text;
}

TEST(HandleTest, PrintsOneLinePerDeliveredChangeWithTheResolvedEntity) {
    ClientEntityList().ReleaseAllEntities();
    host::ClientNetworkLayer net{ClientClassList_Head(), &ClientEntityList()};
    qmtest::SpewCapture spew;

    // The target first, with no handle of its own to show.
    ASSERT_NE(net.CreateEntity("CHandleTest", 4, 7, {}), nullptr);
    auto* target = static_cast<C_HandleTest*>(ClientEntityList().BaseEntityAtIndex(4));
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->m_Handle.IsValid());
    DataChangedQueue_Deliver();
    EXPECT_EQ(spew.Text(SpewType::Message), Line(0, nullptr));
    spew.Clear();

    ASSERT_NE(net.CreateEntity("CHandleTest", 3, 1,
                               {ServerProp::Int("m_Handle", static_cast<int32_t>(host::NetworkHandle(4, 7))),
                                ServerProp::Int("m_bSendHandle", 1)}),
              nullptr);
    auto* sender = static_cast<C_HandleTest*>(ClientEntityList().BaseEntityAtIndex(3));
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->m_Handle, EHandle(4, 7));
    // Two updates before the render start are one delivered change.
    ASSERT_TRUE(net.UpdateEntity(3, {ServerProp::Int("m_bSendHandle", 2)}));
    EXPECT_EQ(spew.Count(SpewType::Message), 0);
    DataChangedQueue_Deliver();
    EXPECT_EQ(spew.Text(SpewType::Message), Line(2, target));
    spew.Clear();

    // A stale serial and no handle at all both resolve to nothing.
    ASSERT_TRUE(
        net.UpdateEntity(3, {ServerProp::Int("m_Handle", static_cast<int32_t>(host::NetworkHandle(4, 8)))}));
    DataChangedQueue_Deliver();
    ASSERT_TRUE(
        net.UpdateEntity(3, {ServerProp::Int("m_Handle", static_cast<int32_t>(host::kNoNetworkHandle))}));
    DataChangedQueue_Deliver();
    EXPECT_EQ(spew.Text(SpewType::Message), Line(2, nullptr) + Line(2, nullptr));
    EXPECT_FALSE(sender->m_Handle.IsValid());

    ClientEntityList().ReleaseAllEntities();
}

}  // namespace
