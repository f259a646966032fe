/*
 * Checks how Text_ParseTokenDefault and Text_ParseToken cut text into words, single break
 * characters and quoted strings. A helper loop feeds each returned pointer back in until null
 * comes back, then joins the tokens into one string, so a table row can hold a text and its tokens
 * side by side. The later tests call the functions directly to pin the returned position, the cut
 * to the buffer size, and the effect of a caller-built or absent break set.
 */
#include "lattice/tokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Token {
    std::string text;
    bool quoted;
};

std::vector<Token> AllTokens(const char* text, int32_t size = 64) {
    std::vector<Token> out;
    std::vector<char> buf(static_cast<size_t>(size));
    // Starts true so that the check after the loop shows the last, null-returning call wrote
    // false, even for a text without tokens.
    bool quoted = true;
    while ((text = Text_ParseTokenDefault(text, buf.data(), size, &quoted)) != nullptr)
        out.push_back({buf.data(), quoted});
    EXPECT_FALSE(quoted);  // cleared by the final call too
    return out;
}

std::string Join(const std::vector<Token>& tokens) {
    std::string s;
    // Quoted tokens get their marks back and a bar ends every token, so an empty quoted string
    // shows as ""| while no token at all gives an empty result.
    for (const Token& t : tokens) s += (t.quoted ? "\"" + t.text + "\"" : t.text) + "|";
    return s;
}

}  // namespace

TEST(Tokenizer, TokensOfTexts) {
    struct Case {
        const char* text;
        const char* tokens;
    };
    const Case cases[] = {
        {"a:b", "a|:|b|"},
        {"// only a comment", ""},
        {"/* block */", ""},
        {"", ""},
        {"  \t\r\n ", ""},
        {"event Open { Animate x \"to here\" 0.5 }", "event|Open|{|Animate|x|\"to here\"|0.5|}|"},
        {"a // rest of line\nb", "a|b|"},
        {"a /* x\ny */ b /* open", "a|b|"},
        {"x/y 1/2", "x/y|1/2|"},
        {"f(a,b)'c'", "f|(|a,b|)|'|c|'|"},
        {"\"two\nlines\"z", "\"two\nlines\"|z|"},
        {"\"unterminated", "\"unterminated\"|"},
        {"\"\"", "\"\"|"},
        {"\xC3\xA9t\xC3\xA9", "t|"},  // bytes from 0x80 up count as blanks
    };
    for (const Case& c : cases) EXPECT_EQ(Join(AllTokens(c.text)), c.tokens) << c.text;
}

TEST(Tokenizer, ReturnedPositions) {
    char tok[16];
    bool quoted = false;
    const char* text = "word{ \"q\" rest";
    const char* p = Text_ParseTokenDefault(text, tok, sizeof tok, &quoted);
    EXPECT_EQ(p, text + 4);  // the break character is not consumed by a word
    p = Text_ParseTokenDefault(p, tok, sizeof tok, &quoted);
    EXPECT_EQ(p, text + 5);
    p = Text_ParseTokenDefault(p, tok, sizeof tok, &quoted);
    EXPECT_EQ(p, text + 9);  // after the closing quote mark
    EXPECT_TRUE(quoted);
    const char* open = "\"abc";
    // Offset 4 is the terminator itself, not the byte after it, so the pointer can be handed back
    // for a further call.
    EXPECT_EQ(Text_ParseTokenDefault(open, tok, sizeof tok, nullptr), open + 4);  // end of text
    EXPECT_EQ(Text_ParseTokenDefault(nullptr, tok, sizeof tok, &quoted), nullptr);
    EXPECT_FALSE(quoted);
    EXPECT_STREQ(tok, "");
}

TEST(Tokenizer, LongTokensAreCutToTheBuffer) {
    char tok[5];
    std::memset(tok, 'Z', sizeof tok);
    const char* text = "abcdefgh next";
    const char* p = Text_ParseTokenDefault(text, tok, sizeof tok, nullptr);
    EXPECT_STREQ(tok, "abcd");
    EXPECT_EQ(p, text + 8);  // the whole word is consumed
    p = Text_ParseTokenDefault("\"quoted text\" x", tok, sizeof tok, nullptr);
    EXPECT_STREQ(tok, "quot");
    EXPECT_STREQ(p, " x");
    // No room at all: nothing written, the token is still skipped.
    char one = 'Q';
    p = Text_ParseTokenDefault(text, &one, 0, nullptr);
    EXPECT_EQ(one, 'Q');
    EXPECT_EQ(p, text + 8);
}

TEST(Tokenizer, CustomAndMissingBreakSets) {
    characterset_t set;
    CharSet_Build(&set, ",=");
    char tok[16];
    const char* p = Text_ParseToken("k=v,w", tok, sizeof tok, nullptr, &set);
    EXPECT_STREQ(tok, "k");
    p = Text_ParseToken(p, tok, sizeof tok, nullptr, &set);
    EXPECT_STREQ(tok, "=");
    // With a null set no character breaks a word, so a:b{c stays whole; the default set would
    // split it at the colon and the brace.
    p = Text_ParseToken("a:b{c", tok, sizeof tok, nullptr, nullptr);
    EXPECT_STREQ(tok, "a:b{c");
    EXPECT_EQ(*p, '\0');
}
