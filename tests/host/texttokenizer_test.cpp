// The host's text tokenizer: what separates tokens, quoted text, comments,
// and that a token never runs past the buffer it is given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/texttokenizer.h"

namespace {

// Feeds each returned pointer back in until it is null. The end is told by the pointer, not by an
// empty token, since a quoted empty string is a token too. The guard keeps a parser that never
// advances from hanging the test.
std::vector<std::string> Tokens(const char* text, int32_t size = 1024) {
    std::vector<std::string> out;
    // Filled with a letter, so the check for an empty token at the end passes only if the parser
    // wrote the terminator.
    std::vector<char> token(static_cast<size_t>(size) + 8, 'x');
    const char* p = text;
    for (int guard = 0; guard < 1000; ++guard) {
        p = host::ParseTextToken(p, token.data(), size);
        if (!p) {
            EXPECT_EQ(token[0], '\0');
            break;
        }
        out.emplace_back(token.data());
    }
    return out;
}

TEST(TextTokenizer, SplitsOnBlanksBracesQuotesAndSkipsComments) {
    const struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {"   \t\r\n  ", {}},
        {"actor \"Worker Ant\"\n{\n}", {"actor", "Worker Ant", "{", "}"}},
        {"a{b}c", {"a", "{", "b", "}", "c"}},
        {"time 0.5 1.5 // start and end\nparam x", {"time", "0.5", "1.5", "param", "x"}},
        {"// only a comment", {}},
        {"\"\" next", {"", "next"}},
        {"\"open quote runs on", {"open quote runs on"}},
        {"a/b c", {"a/b", "c"}},
        {"x\"y z\"", {"x", "y z"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

// A size of 8 leaves room for 7 characters and the terminator. Getting "b" right after the cut
// token shows that the other 33 letters were skipped, not returned as further tokens.
TEST(TextTokenizer, LongTokensAreCutToTheBufferAndConsumedWhole) {
    std::string text = std::string(40, 'a') + " b \"" + std::string(40, 'q') + "\" c";
    const std::vector<std::string> expected = {std::string(7, 'a'), "b", std::string(7, 'q'), "c"};
    EXPECT_EQ(Tokens(text.c_str(), 8), expected);

    // Nothing is written at or past the size given.
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Size 4 holds "abc" with its terminator at index 3, so index 4 must still have the fill
    // character.
    host::ParseTextToken("abcdefgh", buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], '#');
    // A buffer of no size takes nothing, yet reading goes on past the token.
    std::memset(buffer, '#', sizeof buffer);
    const char* text2 = "abc def";
    // The result points at the blank after "abc", three characters on.
    EXPECT_EQ(host::ParseTextToken(text2, buffer, 0), text2 + 3);
    EXPECT_EQ(buffer[0], '#');
}

TEST(TextTokenizer, TheEngineClientServesTheSameTokenizer) {
    host::FakeEngineClient client;
    // Calls go through the interface, as a client would make them.
    IVEngineClient& engine = client;
    char token[16];
    const char* text = "{ \"a b\" }";
    const char* p = engine.ParseText(text, token, sizeof token);
    EXPECT_STREQ(token, "{");
    p = engine.ParseText(p, token, sizeof token);
    EXPECT_STREQ(token, "a b");
    p = engine.ParseText(p, token, sizeof token);
    EXPECT_STREQ(token, "}");
    EXPECT_EQ(engine.ParseText(p, token, sizeof token), nullptr);
    EXPECT_STREQ(token, "");
    // Null input acts like the end of the text, so a caller may pass the last result back in
    // without checking it.
    EXPECT_EQ(engine.ParseText(nullptr, token, sizeof token), nullptr);
    EXPECT_STREQ(token, "");
}

}  // namespace
