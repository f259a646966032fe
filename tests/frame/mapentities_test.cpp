// The map entity text reader: tokens (blanks read as signed bytes, comments,
// quoted tokens, break characters, the 2047-character cut), skipping a block,
// looking a key up, and the block cursor with its warnings. Every text is
// read from a heap copy of exactly its length, so a read past the terminator
// shows under the address sanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/mapentities.h"
#include "support/testsupport.h"

namespace {

// The text on the heap with nothing after its terminator.
class ExactText {
public:
    explicit ExactText(const std::string& text) : m_bytes(text.begin(), text.end()) {
        m_bytes.push_back('\0');
    }
    const char* c_str() const { return m_bytes.data(); }
    const char* end() const { return m_bytes.data() + m_bytes.size() - 1; }

private:
    std::vector<char> m_bytes;
};

std::vector<std::string> Tokens(const std::string& source) {
    const ExactText text(source);
    std::vector<std::string> tokens;
    MapToken token;
    const char* p = text.c_str();
    while ((p = MapEntity_NextToken(p, token)) != nullptr) {
        tokens.emplace_back(token);
        if (tokens.size() > 64) break;  // a reader that stops advancing
    }
    EXPECT_STREQ(token, "") << "a reader that finds nothing leaves the token empty";
    return tokens;
}

struct TokenCase {
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

TEST(MapEntityTokens, SplitsTextAsTheMapFormatReadsIt) {
    const TokenCase cases[] = {
        {"pair", "{ \"classname\" \"prop\" }", {"{", "classname", "prop", "}"}},
        {"break characters inside a word", "abc(def", {"abc", "(", "def"}},
        {"every break character alone", "a{b}c)d'e", {"a", "{", "b", "}", "c", ")", "d", "'", "e"}},
        {"comment to end of line", "// a { comment\nkey // more\r\nvalue", {"key", "value"}},
        {"comment at the end", "key // no newline", {"key"}},
        {"single slash is ordinary", "a/b / c", {"a/b", "/", "c"}},
        {"comment marker inside quotes", "\"http://x // y\" z", {"http://x // y", "z"}},
        {"quotes keep blanks and breaks", "\"a b{c}\"d", {"a b{c}", "d"}},
        {"empty quoted token", "\"\" x", {"", "x"}},
        {"no escapes in quotes", "\"a\\\"b\"", {"a\\", "b\""}},
        {"bytes above 127 split words",
         "ab\xC3\xA9"
         "cd\x80"
         "ef",
         {"ab", "cd", "ef"}},
        {"control characters split words",
         "a\x01"
         "b\x7f",
         {"a", "b\x7f"}},
        {"blanks only", " \t\r\n ", {}},
        {"empty", "", {}},
    };
    for (const TokenCase& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.name;
}

TEST(MapEntityTokens, NullAndUnterminatedTexts) {
    MapToken token = "stale";
    EXPECT_EQ(MapEntity_NextToken(nullptr, token), nullptr);
    EXPECT_STREQ(token, "");

    // A quoted token that runs into the end returns the terminator, where
    // the next read finds nothing.
    const ExactText text("key \"open value");
    const char* p = MapEntity_NextToken(text.c_str(), token);
    p = MapEntity_NextToken(p, token);
    EXPECT_STREQ(token, "open value");
    EXPECT_EQ(p, text.end());
    EXPECT_EQ(MapEntity_NextToken(p, token), nullptr);
}

TEST(MapEntityTokens, LongTokensKeepTheirFirst2047Characters) {
    const std::string word(3000, 'w');
    const std::string quoted = std::string(2047, 'q') + "{ }" + std::string(900, 'r');
    const std::string kept(kMapTokenBytes - 1, 'w');
    for (const std::string& source :
         {word + " next", word + "(next", "\"" + quoted + "\" next", "\"" + quoted + "\"next"}) {
        const std::vector<std::string> tokens = Tokens(source);
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens[0].size(), static_cast<size_t>(kMapTokenBytes - 1));
        EXPECT_EQ(tokens[0][0], source[0] == '"' ? 'q' : 'w');
        EXPECT_EQ(tokens.back(), "next") << "the rest of the long token is skipped";
    }
    // Exactly at the limit nothing is lost.
    EXPECT_EQ(Tokens(kept), std::vector<std::string>{kept});
    // A long quoted token that never closes ends the text.
    EXPECT_EQ(Tokens("\"" + word).size(), 1u);
}

TEST(MapEntitySkip, EndsAfterTheBlocksOwnClosingBrace) {
    MapToken token;
    const ExactText nested("\"a\" \"b\" { \"c\" { } } \"d\" \"e\" } rest");
    const char* p = MapEntity_SkipToEndOfEntity(nested.c_str(), token);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, " rest");

    const ExactText open("\"a\" \"b\" { \"c\" }");
    EXPECT_EQ(MapEntity_SkipToEndOfEntity(open.c_str(), token), nullptr);
    EXPECT_EQ(MapEntity_SkipToEndOfEntity(nullptr, token), nullptr);
}

TEST(MapEntityValueOfKey, FirstExactMatchWithinTheBlock) {
    const ExactText text(
        "\"ClassName\" \"upper\" \"classname\" \"first\" \"classname\" \"second\" } "
        "{ \"model\" \"next block\" }");
    MapToken value = "untouched";
    EXPECT_TRUE(MapEntity_ValueOfKey(text.c_str(), "classname", value));
    EXPECT_STREQ(value, "first");
    EXPECT_TRUE(MapEntity_ValueOfKey(text.c_str(), "ClassName", value));
    EXPECT_STREQ(value, "upper");

    // Values are never taken for keys, and the search stops at the "}".
    std::strcpy(value, "untouched");
    EXPECT_FALSE(MapEntity_ValueOfKey(text.c_str(), "first", value));
    EXPECT_FALSE(MapEntity_ValueOfKey(text.c_str(), "model", value));
    EXPECT_STREQ(value, "untouched");

    const ExactText unclosed("\"a\" \"b\" \"c\"");
    EXPECT_FALSE(MapEntity_ValueOfKey(unclosed.c_str(), "x", value));
    EXPECT_FALSE(MapEntity_ValueOfKey(nullptr, "x", value));
}

TEST(EntityMapData, WalksPairsAndStopsBeforeTheClosingBrace) {
    const ExactText text("{ \"classname\" \"prop\"\n\"origin   \" \"1 2 3\"\nlight 200 } {");
    const char* blockStart = text.c_str() + 1;
    CEntityMapData data(blockStart);
    qmtest::SpewCapture spew;
    MapToken key;
    MapToken value;

    ASSERT_TRUE(data.RewindAndGetKey(key, value));
    EXPECT_STREQ(key, "classname");
    EXPECT_STREQ(value, "prop");
    ASSERT_TRUE(data.GetNextKey(key, value));
    EXPECT_STREQ(key, "origin") << "trailing spaces are trimmed from keys";
    EXPECT_STREQ(value, "1 2 3");
    ASSERT_TRUE(data.GetNextKey(key, value));
    EXPECT_STREQ(key, "light");
    EXPECT_STREQ(value, "200");

    // At the end the "}" is left for the caller, and reading again still
    // stops there.
    const char* beforeBrace = data.CurrentPosition();
    EXPECT_STREQ(beforeBrace, " } {");
    EXPECT_FALSE(data.GetNextKey(key, value));
    EXPECT_FALSE(data.GetNextKey(key, value));
    EXPECT_EQ(data.CurrentPosition(), beforeBrace);

    // Looking a key up does not move the cursor; rewinding starts over.
    EXPECT_TRUE(data.ValueOfKey("light", value));
    EXPECT_STREQ(value, "200");
    EXPECT_EQ(data.CurrentPosition(), beforeBrace);
    ASSERT_TRUE(data.RewindAndGetKey(key, value));
    EXPECT_STREQ(key, "classname");

    MapToken token;
    EXPECT_STREQ(MapEntity_SkipToEndOfEntity(beforeBrace, token), " {");
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);
}

TEST(EntityMapData, EmptyBlockYieldsNoPair) {
    const ExactText text("{ \n}");
    CEntityMapData data(text.c_str() + 1);
    qmtest::SpewCapture spew;
    MapToken key;
    MapToken value;
    EXPECT_FALSE(data.RewindAndGetKey(key, value));
    EXPECT_EQ(data.CurrentPosition(), text.c_str() + 1);
    EXPECT_EQ(spew.Count(SpewType::Warning), 0);
}

TEST(EntityMapData, MalformedBlocksWarnAndStop) {
    struct Case {
        const char* name;
        std::string block;  // the text after the "{"
        const char* warning;
        bool endsText;  // the position is gone once the text ended
    };
    const Case cases[] = {
        {"key then brace", " \"a\" \"1\" \"lonely\" } x",
         "CEntityMapData::GetNextKey: closing brace without data\n", false},
        {"no closing brace", " \"a\" \"1\" ", "CEntityMapData::GetNextKey: EOF without closing brace\n",
         true},
        {"key at the end", " \"a\" \"1\" \"b\"", "CEntityMapData::GetNextKey: EOF without closing brace\n",
         true},
        {"unterminated value", " \"a\" \"1\" \"b\" \"open",
         "CEntityMapData::GetNextKey: EOF without closing brace\n", true},
    };
    for (const Case& c : cases) {
        const ExactText text(c.block);
        CEntityMapData data(text.c_str());
        qmtest::SpewCapture spew;
        MapToken key;
        MapToken value;
        ASSERT_TRUE(data.RewindAndGetKey(key, value)) << c.name;
        bool more = true;
        for (int32_t i = 0; i < 4 && more; ++i) more = data.GetNextKey(key, value);
        EXPECT_FALSE(more) << c.name;
        EXPECT_EQ(spew.Text(SpewType::Warning), c.warning) << c.name;
        if (c.endsText) {
            // The walk stays stopped, and skipping the rest finds no end.
            EXPECT_FALSE(data.GetNextKey(key, value)) << c.name;
            MapToken token;
            EXPECT_EQ(MapEntity_SkipToEndOfEntity(data.CurrentPosition(), token), nullptr) << c.name;
        } else {
            EXPECT_STREQ(data.CurrentPosition(), " x") << c.name << ": the position stays after the brace";
        }
    }
}

}  // namespace
