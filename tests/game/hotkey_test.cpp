// One system-wide hot key: its atom is named after the window, modifiers and
// key; registering again gives up the old registration first; a key held
// elsewhere fails but is kept; the destructor gives the key back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/ui/hotkey.h"
#include "plinth/osstandins.h"

namespace {

using Lines = std::vector<std::string>;

intptr_t OS_CALLBACK Ignore(os::WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

class HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Reset restarts the numbering as well, which is why each test can expect its first atom
        // to be 49152 (0xC000) and the first window to be 65552.
        os::standin::Reset();
        os::WindowClassDesc desc;
        desc.name = "keys";
        desc.procedure = &Ignore;
        os::standin::WindowHost().RegisterWindowClass(desc);
        m_window = os::standin::WindowHost().MakeWindow("keys", "", 0, 0, 0, 1, 1, "");
        m_other = os::standin::WindowHost().MakeWindow("keys", "", 0, 0, 0, 1, 1, "");
        // Taken last, so that LogLines(m_first) starts after whatever the two windows logged.
        m_first = os::standin::LogCount();
    }
    void TearDown() override { os::standin::Reset(); }

    os::WindowHandle m_window = nullptr;  // 65552
    os::WindowHandle m_other = nullptr;   // 65568
    int32_t m_first = 0;
};

TEST_F(HotKeyTest, SetNamesTheAtomAfterWindowModifiersAndKeyAndRegistersUnderIt) {
    qm::input::hotkey key;
    EXPECT_EQ(key.get_id(), 0);
    // The name joins the window, modifiers and key in decimal with nothing between them: 65552, 2
    // and 0xB3 (179) give 655522179.
    EXPECT_TRUE(key.set(m_window, 2, 0xB3));
    EXPECT_EQ(key.get_id(), 0xC000);  // the atom, zero-extended
    // Without a modifiers argument they count as 0, and the 0 still goes into the name: 65568, 0
    // and 178 give 655680178. The old key is given up before the new atom is added, as the order
    // of the log shows.
    EXPECT_TRUE(key.set(m_other, 0xB2));
    EXPECT_EQ(os::standin::LogLines(m_first),
              (Lines{"AddGlobalAtom qm_input_hotkey_655522179 = 49152", "RegisterHotKey 65552 49152 2 179",
                     "UnregisterHotKey 65552 49152", "AddGlobalAtom qm_input_hotkey_655680178 = 49153",
                     "RegisterHotKey 65568 49153 0 178"}));
    EXPECT_EQ(key.get_id(), 0xC001);
}

TEST_F(HotKeyTest, SettingTheSameKeyAgainGivesItUpFirstAndFindsTheSameAtom) {
    qm::input::hotkey key;
    ASSERT_TRUE(key.set(m_window, 0xAF));
    EXPECT_TRUE(key.set(m_window, 0xAF));
    EXPECT_EQ(key.get_id(), 0xC000);
    // A count of 2 would mean that the second set had registered before giving up the first.
    EXPECT_EQ(os::standin::HotKeyCount(), 1);
}

TEST_F(HotKeyTest, AKeyHeldElsewhereFailsButIsKeptSoItIsGivenUpLater) {
    // Modifiers 0 and key 0xAD must match the set below exactly, since that is the registration
    // meant to fail.
    os::standin::HoldKeyElsewhere(0, 0xAD);
    {
        // The inner scope ends the key's life before the log is read, so the last line is the
        // destructor's.
        qm::input::hotkey key;
        EXPECT_FALSE(key.set(m_window, 0xAD));
        EXPECT_EQ(key.get_id(), 0xC000);
    }
    EXPECT_EQ(os::standin::LogLines().back(), "UnregisterHotKey 65552 49152 -> failed");
}

TEST_F(HotKeyTest, UnregisterActsOnceAndTheDestructorGivesTheKeyBack) {
    auto key = std::make_unique<qm::input::hotkey>();
    key->unregister();  // nothing kept: no call
    EXPECT_EQ(os::standin::LogCount(), m_first);
    key->set(m_window, 0xB0);
    key->unregister();
    key->unregister();
    EXPECT_EQ(os::standin::HotKeyCount(), 0);
    key->set(m_window, 0xB0);
    key.reset();
    EXPECT_EQ(os::standin::HotKeyCount(), 0);
    // Three unregister calls and the destructor leave just two UnregisterHotKey lines, because a
    // call with nothing kept does not reach the system. The second set finds atom 49152 again, as
    // its name is unchanged.
    EXPECT_EQ(os::standin::LogLines(m_first),
              (Lines{"AddGlobalAtom qm_input_hotkey_655520176 = 49152", "RegisterHotKey 65552 49152 0 176",
                     "UnregisterHotKey 65552 49152", "AddGlobalAtom qm_input_hotkey_655520176 = 49152",
                     "RegisterHotKey 65552 49152 0 176", "UnregisterHotKey 65552 49152"}));
}

}  // namespace
