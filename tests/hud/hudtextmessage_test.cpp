// "#" tokens made readable: through the engine's client text messages, and
// through the localisation service when a message names a token. Every
// buffer sits between guard bytes, so a write past the size given shows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "hud/hudtextmessage.h"
#include "tessel/toolkit.h"

namespace {

// The value is neither zero nor a character used in the test texts, so a stray terminator or a
// copied letter landing in the guard area always changes it.
constexpr char kGuard = 0x7F;
constexpr int32_t kGuardBytes = 8;

class HudTextMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_engine.MakeCurrent();
        CreateInterfaceFn factories[] = {host::FakeEngine::AppSystemFactory()};
        // A fatal failure here makes gtest skip the test body, so no test runs against interfaces
        // that were not connected.
        ASSERT_TRUE(tessel::ConnectInterfaces("CLIENT", factories, 1));
        g_pEngineClient = &m_engine.engineClient;
        host::TextMessageStore& messages = m_engine.textMessages;
        // The third argument is the message's effect. It is 0 except for "Dest", whose -3 comes
        // back from LookupString as destination 3.
        messages.Add("Hello", "title", 0, "Hello there");
        // The text is itself a token, so expanding "#Loc" takes two look-ups: the message first,
        // then the localisation of "Greeting". "LocMissing" goes the same way, but its second
        // look-up finds nothing.
        messages.Add("Loc", "title", 0, "#Greeting");
        messages.Add("LocMissing", "title", 0, "#NoSuch");
        messages.Add("Blank", "title", 0, "");
        messages.Add("Dest", "title", -3, "to the centre");
        m_engine.localize.AddToken("Greeting", u"Bonjour");
        m_engine.localize.AddToken("Other", u"Hola");
        m_engine.localize.AddToken("EmptyTok", u"");
    }
    void TearDown() override {
        // The pointer leads into m_engine, which dies with the fixture, so it must not outlast the
        // test.
        g_pEngineClient = nullptr;
        // Panels made by later tests must not reach this test's engine.
        CreateInterfaceFn none[] = {nullptr};
        tessel::ConnectInterfaces("CLIENT", none, 1);
    }

    // Localises into exactly `size` bytes between guards; checks the guards.
    std::string Localise(const char* text, int32_t size) {
        // A negative size counts as no room at all, so the two guards then touch and the storage
        // is 16 bytes.
        const int32_t inside = size > 0 ? size : 0;
        std::vector<char> storage(static_cast<size_t>(inside + 2 * kGuardBytes), kGuard);
        char* buffer = storage.data() + kGuardBytes;
        char* result = hudtextmessage->LocaliseTextString(text, buffer, size);
        EXPECT_EQ(result, buffer);
        for (int32_t i = 0; i < kGuardBytes; ++i) {
            // Offsets in the failure text are relative to the buffer: -8 to -1 lie before it, and
            // `size` is the first byte past its end.
            EXPECT_EQ(storage[static_cast<size_t>(i)], kGuard) << "byte " << i - kGuardBytes;
            EXPECT_EQ(storage[static_cast<size_t>(kGuardBytes + inside + i)], kGuard)
                << "byte " << inside + i;
        }
        // With no room there is no terminator to stop at, so the whole storage is returned, guards
        // included, for the caller to compare.
        if (size <= 0) return std::string(storage.data(), storage.size());
        EXPECT_NE(std::memchr(buffer, '\0', static_cast<size_t>(size)), nullptr) << "unterminated";
        return std::string(buffer);
    }

    host::FakeEngine m_engine;
};

TEST_F(HudTextMessageTest, LocalisesTokensWithinTheBufferSize) {
    struct Case {
        const char* name;
        const char* text;
        int32_t size;
        const char* expected;
    };
    // Names run over the character range 'A' (65) to 'z' (122), which also holds '[', ']' and '_'.
    // So "#Hello_" looks up "Hello_", finds no message and stays as it is, while '1', '!' and ')'
    // end a name. Cuts leave room for the terminator: "ab#Hello" in 6 bytes keeps "ab", then
    // "Hel".
    const Case cases[] = {
        {"text without # unchanged", "plain text", 64, "plain text"},
        {"cut at size - 1", "abcdefgh", 5, "abcd"},
        {"one byte holds only the terminator", "abc", 1, ""},
        {"null text is empty", nullptr, 8, ""},
        {"unknown token unchanged", "#NoSuchToken here", 64, "#NoSuchToken here"},
        {"unknown token cut like text", "#NoSuchToken", 6, "#NoSu"},
        {"message text replaces its name", "say #Hello!", 64, "say Hello there!"},
        {"a token ends at the first character outside A..z", "#Hello1", 64, "Hello there1"},
        {"'_' lies within A..z and extends the name", "#Hello_", 64, "#Hello_"},
        {"message naming a token takes the translation", "(#Loc)", 64, "(Bonjour)"},
        {"']' lies within A..z too", "[#Hello]", 64, "[#Hello]"},
        {"translation missing: the message text", "#LocMissing", 64, "#NoSuch"},
        {"message text cut to the buffer", "ab#Hello", 6, "abHel"},
        {"translation cut to the buffer", "#Loc", 4, "Bon"},
        {"a lone # stays", "50# off", 64, "50# off"},
        // One step per token however many bytes it makes: four empty
        // expansions use up a size of 4 before the last character.
        {"each token is one step", "#Blank#Blank#Blank#Blank1", 4, ""},
        {"a fifth step reaches the character", "#Blank#Blank#Blank#Blank1", 5, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Localise(c.text, c.size), c.expected);
    }
}

TEST_F(HudTextMessageTest, ASizeOfZeroOrLessWritesNothing) {
    for (int32_t size : {0, -1, -1024}) {
        SCOPED_TRACE(size);
        const std::string untouched(2 * kGuardBytes, kGuard);
        EXPECT_EQ(Localise("#Hello", size), untouched);
    }
    // A null buffer is returned as null even though the size is positive.
    EXPECT_EQ(hudtextmessage->LocaliseTextString("x", nullptr, 16), nullptr);
}

TEST_F(HudTextMessageTest, TheOwnBufferIsSharedBetweenCalls) {
    char* first = hudtextmessage->ExpandMessageNames("#Hello");
    EXPECT_STREQ(first, "Hello there");
    char* second = hudtextmessage->ExpandMessageNames("#Loc");
    // This compares addresses: the second call has overwritten the first result, so a caller must
    // copy the text to keep it.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Bonjour");

    // Longer than the buffer: cut to 1023 characters.
    const std::string longText(3000, 'x');
    EXPECT_EQ(std::strlen(hudtextmessage->ExpandMessageNames(longText.c_str())),
              static_cast<size_t>(CHudTextMessage::kBufferBytes - 1));
}

TEST_F(HudTextMessageTest, LookupGoesThroughMessagesThenTheLocalisation) {
    EXPECT_STREQ(hudtextmessage->LookupString(nullptr), "");
    const char* plain = "plain";
    // Text without '#' comes back as the caller's own pointer, so it lives only as long as the
    // argument does.
    EXPECT_EQ(hudtextmessage->LookupString(plain), plain);

    // A message's own text, with a negative effect as the destination.
    int32_t destination = 1;
    EXPECT_EQ(hudtextmessage->LookupString("#Hello", &destination),
              m_engine.textMessages.Find("Hello")->text);
    // An effect of 0 leaves the destination alone, so the 1 set beforehand survives.
    EXPECT_EQ(destination, 1);
    EXPECT_STREQ(hudtextmessage->LookupString("#Dest", &destination), "to the centre");
    EXPECT_EQ(destination, 3);
    EXPECT_STREQ(hudtextmessage->LookupString("#Dest"), "to the centre");

    // Not a message: the translation, in one module buffer.
    const char* greeting = hudtextmessage->LookupString("#Greeting");
    EXPECT_STREQ(greeting, "Bonjour");
    const char* other = hudtextmessage->LookupString("#Other");
    // The earlier translation is overwritten in place, which is why `greeting` now reads "Hola".
    EXPECT_EQ(other, greeting);
    EXPECT_STREQ(greeting, "Hola");

    // Neither, or an empty translation: the text itself.
    const char* unknown = "#Nothing";
    EXPECT_EQ(hudtextmessage->LookupString(unknown), unknown);
    const char* empty = "#EmptyTok";
    EXPECT_EQ(hudtextmessage->LookupString(empty), empty);
}

}  // namespace
