// The toolkit's start-up: which factory's answer each of the eight service
// pointers takes, when the toolkit core hears of the factories, and what the
// result says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/filesystem.h"
#include "host/guipanels.h"
#include "host/guitoolkit.h"
#include "tessel/toolkit.h"

namespace {

// The eight names in the order the accessors are listed.
const char* const kVersions[] = {
    TESSEL_TOOLKIT_INTERFACE_VERSION,  TESSEL_PANEL_INTERFACE_VERSION,  TESSEL_SURFACE_INTERFACE_VERSION,
    TESSEL_SCHEME_INTERFACE_VERSION,   TESSEL_SYSTEM_INTERFACE_VERSION, TESSEL_INPUT_INTERFACE_VERSION,
    TESSEL_LOCALIZE_INTERFACE_VERSION, FILESYSTEM_INTERFACE_VERSION,
};
constexpr int kServices = 8;

// One engine's worth of services behind a factory. Only the toolkit core is
// ever called during start-up; the others are told apart by address.
struct Provider {
    host::HostPanelService panels;
    host::GuiClock clock;
    host::HostToolkitService toolkit{panels, clock};
    char others[kServices] = {};
    // Bit i set: answers kVersions[i].
    uint32_t answers = 0xFF;

    void* Answer(const char* version) {
        for (int i = 0; i < kServices; ++i) {
            if (std::strcmp(version, kVersions[i]) != 0) continue;
            if (!(answers & (1u << i))) return nullptr;
            return i == 0 ? static_cast<void*>(static_cast<tessel::IToolkitService*>(&toolkit)) : &others[i];
        }
        return nullptr;
    }
    void* Expected(int i) {
        return i == 0 ? static_cast<void*>(static_cast<tessel::IToolkitService*>(&toolkit)) : &others[i];
    }
};

Provider* g_first = nullptr;
Provider* g_second = nullptr;
void* FirstFactory(const char* name, int32_t* rc) {
    if (rc) *rc = 0;
    return g_first->Answer(name);
}
void* SecondFactory(const char* name, int32_t* rc) {
    if (rc) *rc = 0;
    return g_second->Answer(name);
}

void* Stored(int i) {
    switch (i) {
        case 0:
            return static_cast<void*>(tessel::GetToolkitService());
        case 1:
            return static_cast<void*>(tessel::GetPanelService());
        case 2:
            return static_cast<void*>(tessel::GetSurfaceService());
        case 3:
            return static_cast<void*>(tessel::GetSchemeService());
        case 4:
            return static_cast<void*>(tessel::GetSystemService());
        case 5:
            return static_cast<void*>(tessel::GetInputService());
        case 6:
            return static_cast<void*>(tessel::GetLocalizeService());
        default:
            return static_cast<void*>(tessel::GetFileService());
    }
}

class ToolkitStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_first = &m_first;
        g_second = &m_second;
    }
    void TearDown() override {
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
        g_first = g_second = nullptr;
    }
    bool Connect(int count = 2) {
        CreateInterfaceFn factories[] = {&FirstFactory, &SecondFactory};
        return tessel::ConnectInterfaces("CLIENT", factories, count);
    }
    Provider m_first;
    Provider m_second;
};

TEST_F(ToolkitStartupTest, EachServiceTakesTheFirstFactoryThatAnswersIt) {
    // The first answers every other name; the second answers all.
    m_first.answers = 0x55;
    ASSERT_TRUE(Connect());
    for (int i = 0; i < kServices; ++i) {
        Provider& winner = (m_first.answers & (1u << i)) ? m_first : m_second;
        EXPECT_EQ(Stored(i), winner.Expected(i)) << kVersions[i];
    }
    // The factories went to the toolkit core that was found, once.
    EXPECT_EQ(m_first.toolkit.Connects(), 1);
    EXPECT_EQ(m_first.toolkit.LastFactoryCount(), 2);
    EXPECT_EQ(m_second.toolkit.Connects(), 0);
}

TEST_F(ToolkitStartupTest, WithoutTheToolkitCoreTheResultIsFalseAndNothingIsConnected) {
    m_first.answers = 0xFE;
    m_second.answers = 0xFE;
    EXPECT_FALSE(Connect());
    EXPECT_EQ(m_first.toolkit.Connects() + m_second.toolkit.Connects(), 0);
    EXPECT_EQ(tessel::GetToolkitService(), nullptr);
    // The services found before the failure stay set.
    for (int i = 1; i < kServices; ++i) EXPECT_EQ(Stored(i), m_first.Expected(i)) << kVersions[i];
}

TEST_F(ToolkitStartupTest, AnyOtherMissingServiceConnectsTheCoreAndStillFails) {
    for (int missing = 1; missing < kServices; ++missing) {
        SCOPED_TRACE(kVersions[missing]);
        Provider only;
        only.answers = 0xFFu & ~(1u << missing);
        g_first = &only;
        EXPECT_FALSE(Connect(1));
        EXPECT_EQ(only.toolkit.Connects(), 1);
        EXPECT_EQ(only.toolkit.LastFactoryCount(), 1);
        EXPECT_EQ(Stored(missing), nullptr);
    }
}

TEST_F(ToolkitStartupTest, TheModuleNameIsKeptCutTo255Characters) {
    const std::string longName(300, 'm');
    CreateInterfaceFn factories[] = {&FirstFactory};
    ASSERT_TRUE(tessel::ConnectInterfaces(longName.c_str(), factories, 1));
    EXPECT_EQ(std::string(tessel::GetOwnModuleName()), longName.substr(0, 255));
    ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
    EXPECT_STREQ(tessel::GetOwnModuleName(), "CLIENT");
}

}  // namespace
