// Reading a registry string: which values count, where the terminator goes,
// and that nothing outside the caller's buffer is ever written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "os/registry.h"

namespace {

constexpr const char* kKey = "Software\\Maker\\Game";
constexpr const char* kValue = "InstallPath";

class RegistryRead : public ::testing::Test {
protected:
    void SetUp() override { os::UseRegistryLayer(&m_registry); }
    void TearDown() override { os::UseRegistryLayer(nullptr); }

    // Reads into the middle of a guarded block: `size` bytes for the text,
    // 8 guard bytes on each side that must come back untouched.
    bool Read(int32_t size, std::string& text) {
        std::memset(m_block, '#', sizeof m_block);
        char* buffer = m_block + kGuard;
        const bool ok = os::ReadRegistryString(os::kRegistryCurrentUser, kKey, kValue, buffer, size);
        for (int32_t i = 0; i < kGuard; ++i) {
            EXPECT_EQ(m_block[i], '#') << "before the buffer at " << i;
            EXPECT_EQ(buffer[size + i], '#') << "after the buffer at " << i;
        }
        text.assign(buffer, strnlen(buffer, static_cast<size_t>(size)));
        // Whatever happened, the text is terminated inside the buffer.
        EXPECT_NE(std::memchr(buffer, '\0', static_cast<size_t>(size)), nullptr);
        return ok;
    }

    static constexpr int32_t kGuard = 8;
    os::MemoryRegistryLayer m_registry;
    char m_block[2 * kGuard + 600];
};

TEST_F(RegistryRead, OnlyAStringThatFitsIsRead) {
    const std::string fits(15, 'a');          // 15 characters + terminator = 16 bytes
    const std::string unterminated(12, 'b');  // stored without its terminator
    const std::string tooLong(16, 'c');       // 17 bytes with the terminator
    const std::string exactUnterminated(16, 'd');
    const uint32_t dword = 7;
    struct Case {
        const char* what;
        uint32_t type;
        const void* bytes;
        uint32_t size;
        bool ok;
        std::string text;
    } const cases[] = {
        {"terminated string", os::kRegistryTypeString, fits.c_str(), 16, true, fits},
        {"terminator added", os::kRegistryTypeString, unterminated.data(), 12, true, unterminated},
        {"too long for the buffer", os::kRegistryTypeString, tooLong.c_str(), 17, false, ""},
        {"fills the buffer without a terminator", os::kRegistryTypeString, exactUnterminated.data(), 16,
         false, ""},
        {"a number", os::kRegistryTypeDword, &dword, 4, false, ""},
        {"an expandable string", os::kRegistryTypeExpandString, fits.c_str(), 16, false, ""},
        {"binary", os::kRegistryTypeBinary, fits.c_str(), 16, false, ""},
        {"empty string", os::kRegistryTypeString, "", 1, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_registry.SetValue(os::kRegistryCurrentUser, kKey, kValue, c.type, c.bytes, c.size);
        std::string text;
        EXPECT_EQ(Read(16, text), c.ok);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(RegistryRead, MissingKeysValuesAndRootsReadNothing) {
    m_registry.SetString(os::kRegistryCurrentUser, kKey, kValue, "C:\\Games");
    std::string text;
    ASSERT_TRUE(Read(64, text));
    EXPECT_EQ(text, "C:\\Games");
    // Names compare without case, as the system's do.
    char buffer[64];
    EXPECT_TRUE(
        os::ReadRegistryString(os::kRegistryCurrentUser, "software\\MAKER\\game", "installpath", buffer, 64));
    EXPECT_FALSE(os::ReadRegistryString(os::kRegistryLocalMachine, kKey, kValue, buffer, 64));
    EXPECT_STREQ(buffer, "");
    EXPECT_FALSE(os::ReadRegistryString(os::kRegistryCurrentUser, kKey, "Other", buffer, 64));
    m_registry.Remove(os::kRegistryCurrentUser, kKey, kValue);
    EXPECT_FALSE(Read(64, text));
    EXPECT_EQ(m_registry.Queries(), 5);
}

TEST(RegistryDefault, WithoutAChosenLayerNothingIsFoundOffWindows) {
#ifndef _WIN32
    os::UseRegistryLayer(nullptr);
    char buffer[16] = "unchanged";
    EXPECT_FALSE(os::ReadRegistryString(os::kRegistryCurrentUser, kKey, kValue, buffer, 16));
    EXPECT_STREQ(buffer, "");
#endif
}

}  // namespace
