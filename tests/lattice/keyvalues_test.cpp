/*
 * Tests the key-value tree from its symbol table up: building and path lookup, typed reads and
 * conversions, copying and release, the text reader with its error reports, the writer, and
 * loading through a fake file system with includes. Text goes through LoadFromText or ParseFile
 * into a tree whose further top-level sections hang on the root as siblings, and Saved turns one
 * section back into text. Trees own their nodes for a test's length, and the fixture compares the
 * live node count before and after. Many reads convert the node they read, so a type has to be
 * checked before its text is asked for.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/enginefactory.h"
#include "lattice/keyvalues.h"
#include "lattice/utldatabuffer.h"
#include "support/testsupport.h"
#include "trellis/keyvaluessystem.h"

namespace fs = std::filesystem;

namespace {

// QM_TEST_DATA replaces the default folder, which is relative to the working directory.
std::string DataDir() {
    const char* root = std::getenv("QM_TEST_DATA");
    return std::string(root ? root : "tests/data") + "/kv";
}

// The reader and writer report problems as developer messages, so the tests look at this level and
// an empty string means that nothing was reported.
std::string DevText(const qmtest::SpewCapture& spew) { return spew.Text(SpewType::DevMessage); }

// Steps on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Trees are equal when names, types, values and children match in order.
bool TreesEqual(KeyValues* a, KeyValues* b, std::string& why, const std::string& where = "") {
    // Builds a path such as "/root/a/b" on the way down, so a failure names the node where the
    // trees part.
    const std::string here = where + "/" + a->NameText();
    if (std::strcmp(a->NameText(), b->NameText()) != 0) {
        why = here + ": name " + b->NameText();
        return false;
    }
    if (a->GetValueType() != b->GetValueType()) {
        why = here + ": type";
        return false;
    }
    switch (a->GetValueType()) {
        case KeyValues::TYPE_STRING:
        case KeyValues::TYPE_INT:
        case KeyValues::TYPE_FLOAT:
            // StringAt turns a number node into text, which is why the types are compared first.
            // Afterwards the number nodes of both trees are strings, so a caller that still needs
            // their types must read them before this call.
            if (std::string(a->StringAt()) != b->StringAt()) {
                why = here + ": value " + a->StringAt() + " vs " + b->StringAt();
                return false;
            }
            break;
        // Wide text, colours, pointers and uint64 values are compared by type alone; a test that
        // cares about their contents reads them itself.
        default:
            break;
    }
    // Descends into children but does not look at the siblings of the two top nodes, so callers
    // with several top-level sections loop over them.
    KeyValues* x = a->GetFirstChild();
    KeyValues* y = b->GetFirstChild();
    for (; x && y; x = x->GetNextSibling(), y = y->GetNextSibling())
        if (!TreesEqual(x, y, why, here)) return false;
    // The loop stops at the shorter list, so a node left on either side means that the counts
    // differ.
    if (x || y) {
        why = here + ": child count";
        return false;
    }
    return true;
}

// With no file system or file handle the writer's text goes into the buffer, starting at indent
// level 0. Siblings of kv are not written.
std::string Saved(KeyValues* kv) {
    CUtlDataBuffer out(0, 0, CUtlDataBuffer::TEXT_MODE);
    kv->RecursiveSaveToFile(nullptr, nullptr, &out, 0);
    return std::string(out.Base(), static_cast<size_t>(out.MaxPut()));
}

// Owns a tree for the length of a test.
struct Tree {
    // Destroy releases the node, its children and the siblings after it. A node given to
    // AppendChild belongs to its parent from then on and must not get a Tree of its own.
    explicit Tree(const char* name) : kv(new KeyValues(name)) {}
    explicit Tree(KeyValues* k) : kv(k) {}
    ~Tree() {
        if (kv) kv->Destroy();
    }
    KeyValues* operator->() const { return kv; }
    KeyValues* kv;
};

class KeyValuesTest : public ::testing::Test {
protected:
    // The key-value system is shared by the whole process, so the check works on the difference
    // from this count, not on zero.
    void SetUp() override { m_liveAtStart = KeyValuesSystem()->LiveNodeCount(); }
    // Runs after the test body has returned, when the Tree objects declared there have already
    // destroyed their nodes.
    void TearDown() override {
        // Every node a test made went back to the key-value system.
        EXPECT_EQ(KeyValuesSystem()->LiveNodeCount(), m_liveAtStart);
    }
    int32_t m_liveAtStart = 0;
};

// ---------------------------------------------------------------------------
// The symbol system

TEST_F(KeyValuesTest, SymbolsIgnoreCaseAndKeepTheFirstSpelling) {
    IKeyValuesSystem* sys = KeyValuesSystem();
    const int32_t first = sys->SymbolForName("SymbolTest_MixedCase");
    EXPECT_NE(first, KEYSYMBOL_NONE);
    EXPECT_EQ(sys->SymbolForName("symboltest_mixedcase"), first);
    // With false as second argument the call looks up without adding. A known name gives its
    // symbol and an unseen one gives KEYSYMBOL_NONE.
    EXPECT_EQ(sys->SymbolForName("SYMBOLTEST_MIXEDCASE", false), first);
    EXPECT_STREQ(sys->NameForSymbol(first), "SymbolTest_MixedCase");
    EXPECT_EQ(sys->SymbolForName("SymbolTest_NeverSeenBefore", false), KEYSYMBOL_NONE);
    EXPECT_EQ(sys->SymbolForName(nullptr), KEYSYMBOL_NONE);
    EXPECT_STREQ(sys->NameForSymbol(KEYSYMBOL_NONE), "");
    // A number that was never handed out gives an empty string, not null.
    EXPECT_STREQ(sys->NameForSymbol(0x7FFFFFF0), "");
    // Many names: earlier texts stay where they were.
    const char* text = sys->NameForSymbol(first);
    for (int i = 0; i < 20000; ++i) sys->SymbolForName(("SymbolTest_bulk_" + std::to_string(i)).c_str());
    // Compares addresses, not contents: 20000 more names must not move a text that callers may
    // still hold.
    EXPECT_EQ(sys->NameForSymbol(first), text);
    EXPECT_EQ(sys->SymbolForName("symboltest_BULK_19999"), sys->SymbolForName("SymbolTest_bulk_19999"));
    const std::string longName(100000, 'L');
    const int32_t longSymbol = sys->SymbolForName(longName.c_str());
    EXPECT_EQ(std::string(sys->NameForSymbol(longSymbol)), longName);

    // Node names share the symbols.
    Tree kv("SYMBOLTEST_mixedcase");
    EXPECT_EQ(kv->NameSymbol(), first);
    // The node was made with another spelling, but its name comes from the symbol, so the first
    // spelling seen in the process is what it shows.
    EXPECT_STREQ(kv->NameText(), "SymbolTest_MixedCase");
}

// ---------------------------------------------------------------------------
// Building and querying

TEST_F(KeyValuesTest, ConstructorsMakeNamedChildren) {
    Tree a(new KeyValues("msg", "text", "hello"));
    EXPECT_STREQ(a->StringAt("text"), "hello");
    Tree b(new KeyValues("msg", "state", 3));
    EXPECT_EQ(b->IntAt("state"), 3);
    Tree c(new KeyValues("msg", "wide", u"w\u00e9"));
    EXPECT_EQ(std::u16string(c->WideStringAt("wide")), u"w\u00e9");
    Tree d(new KeyValues("msg", "k1", "v1", "k2", "v2"));
    EXPECT_STREQ(d->StringAt("k2"), "v2");
    EXPECT_STREQ(d->GetFirstChild()->NameText(), "k1");
    Tree e(new KeyValues("msg", "x", 1, "y", 2));
    EXPECT_EQ(e->IntAt("y"), 2);
    // A node that was given just children has no value of its own.
    EXPECT_EQ(e->GetValueType(), KeyValues::TYPE_NONE);
}

TEST_F(KeyValuesTest, LookupPathWalksCreatesAndFollowsTheChain) {
    Tree root("root");
    // A null or empty path has no segments, so the walk ends where it began and returns the node
    // itself.
    EXPECT_EQ(root->LookupPath(nullptr), root.kv);
    EXPECT_EQ(root->LookupPath(""), root.kv);
    EXPECT_EQ(root->LookupPath("a/b"), nullptr);
    // Creates both missing levels, a and then b, and returns the last one.
    KeyValues* b = root->LookupPath("a/b", true);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->NameText(), "b");
    KeyValues* a = root->LookupPath("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetFirstChild(), b);
    EXPECT_EQ(root->LookupPath("a/B"), b);
    // Nothing follows the trailing slash, so the result is the node reached before it.
    EXPECT_EQ(root->LookupPath("a/"), a);

    // A value turned section keeps its value but becomes TYPE_NONE.
    root->StoreIntAt("n", 5);
    root->LookupPath("n/child", true);
    // Adding a child turns the key into a section, and its type no longer says integer.
    EXPECT_EQ(root->GetValueType("n"), KeyValues::TYPE_NONE);

    // Missing names go to the chained node; found keys are used, never created there.
    Tree fallback("fallback");
    fallback->StoreStringAt("only/deep", "from chain");
    root->SetChain(fallback.kv);
    // The root has no "only", so the chained tree is asked for the path.
    EXPECT_STREQ(root->StringAt("only/deep"), "from chain");
    EXPECT_EQ(root->LookupPath("nowhere"), nullptr);
    // The failed lookup on root must not have left a "nowhere" in the chained tree either.
    EXPECT_EQ(fallback->LookupPath("nowhere"), nullptr);

    // Segments past 255 characters still name exactly their key.
    const std::string longName(400, 'k');
    root->StoreIntAt(("a/" + longName).c_str(), 9);
    EXPECT_EQ(root->IntAt(("a/" + longName).c_str()), 9);
    // The stored name has 400 characters. Were names cut at 255, this shorter path would find the
    // same key and give 9; the default -1 shows that they stay apart.
    EXPECT_EQ(root->IntAt(("a/" + longName.substr(0, 255)).c_str(), -1), -1);
}

TEST_F(KeyValuesTest, DuplicateNamesResolveToTheFirst) {
    Tree root("root");
    // AppendChild does not merge equal names. Both sections stay in the list, and a lookup by path
    // or symbol gives the first; the second is reached by walking siblings.
    root->AppendChild(new KeyValues("dup", "v", 1));
    root->AppendChild(new KeyValues("dup", "v", 2));
    EXPECT_EQ(root->IntAt("dup/v"), 1);
    EXPECT_EQ(root->FindKeyBySymbol(KeyValuesSystem()->SymbolForName("DUP"))->IntAt("v"), 1);
}

// One key of each type, read every way.
struct TypedRead {
    const char* label;
    // Stores a value under the key "v". A lambda without captures converts to this plain function
    // pointer.
    void (*store)(KeyValues*);
    int asInt;
    uint64_t asUint64;
    float asFloat;
    Color asColor;
};

// Fits in 32 bits, so reading it as an int gives the whole value on 64-bit platforms too.
void* const kPointer = reinterpret_cast<void*>(static_cast<uintptr_t>(0x12345678));

// A colour read from a number puts its low byte into the first channel: -42 gives 256 - 42 = 214,
// -7 gives 249, and 258.75 is truncated to 258 and gives 2. A stored colour read as an int has its
// first channel lowest, so 1, 2, 3, 4 becomes 0x04030201. The largest uint64 reads as -1 when
// asked for as a float, because it is converted as a signed number, while IntAt gives 0 for both
// uint64 rows.
const TypedRead kTypedReads[] = {
    {"string", [](KeyValues* k) { k->StoreStringAt("v", "-42.9xyz"); }, -42, static_cast<uint64_t>(-42), -42.9f,
     Color(214, 0, 0, 0)},
    {"int", [](KeyValues* k) { k->StoreIntAt("v", -7); }, -7, static_cast<uint64_t>(-7), -7.0f, Color(249, 0, 0, 0)},
    {"float", [](KeyValues* k) { k->StoreFloatAt("v", 258.75f); }, 258, 258, 258.75f, Color(2, 0, 0, 0)},
    {"negative float", [](KeyValues* k) { k->StoreFloatAt("v", -1.5f); }, -1, static_cast<uint64_t>(-1), -1.5f,
     Color(255, 0, 0, 0)},
    {"pointer", [](KeyValues* k) { k->StorePointerAt("v", kPointer); }, 0x12345678, 0x12345678, 0.0f,
     Color(0, 0, 0, 0)},
    {"wide", [](KeyValues* k) { k->StoreWideStringAt("v", u"  31 apples"); }, 31, 31, 0.0f, Color(0, 0, 0, 0)},
    {"colour", [](KeyValues* k) { k->StoreColorAt("v", Color(1, 2, 3, 4)); }, 0x04030201, 0x04030201, 0.0f,
     Color(1, 2, 3, 4)},
    {"uint64", [](KeyValues* k) { k->StoreUint64At("v", ~0ull); }, 0, ~0ull, -1.0f, Color(0, 0, 0, 0)},
    {"big uint64", [](KeyValues* k) { k->StoreUint64At("v", 1ull << 40); }, 0, 1ull << 40, 1099511627776.0f,
     Color(0, 0, 0, 0)},
    {"section", [](KeyValues* k) { k->LookupPath("v/child", true); }, 0, 0, 0.0f, Color(0, 0, 0, 0)},
};

TEST_F(KeyValuesTest, TypedReadsConvertEachType) {
    for (const TypedRead& c : kTypedReads) {
        // A fresh tree for each row, so a conversion made by one row cannot affect the next.
        Tree kv("typed");
        c.store(kv.kv);
        // The default 99 is not an expected value in the table, so getting it back would show that
        // the key was missed. The section row expects 0: the key exists, so the default does not
        // apply.
        EXPECT_EQ(kv->IntAt("v", 99), c.asInt) << c.label;
        EXPECT_EQ(kv->Uint64At("v", 99), c.asUint64) << c.label;
        EXPECT_FLOAT_EQ(kv->FloatAt("v", 99.0f), c.asFloat) << c.label;
        EXPECT_EQ(kv->ColorAt("v"), c.asColor) << c.label;
        // An existing key of another type gives null, even though the default passed in is
        // kPointer; the default is for missing keys.
        EXPECT_EQ(kv->PointerAt("v", kPointer), kv->GetValueType("v") == KeyValues::TYPE_PTR ? kPointer : nullptr)
            << c.label;
        // Missing keys give the defaults.
        EXPECT_EQ(kv->IntAt("missing", 99), 99);
        EXPECT_EQ(kv->Uint64At("missing", 99), 99u);
        EXPECT_EQ(kv->FloatAt("missing", 2.5f), 2.5f);
        EXPECT_EQ(kv->PointerAt("missing", kPointer), kPointer);
        EXPECT_STREQ(kv->StringAt("missing", "dflt"), "dflt");
        EXPECT_EQ(kv->ColorAt("missing"), Color(0, 0, 0, 0));
    }
}

// This read changes the node: the number is replaced by its text, so the key is a string
// afterwards. The pointer 0x12345678 is written in decimal as 305419896, and the largest uint64 as
// "-1" because it is printed as signed.
TEST_F(KeyValuesTest, StringAtRewritesNumbersAsText) {
    struct Case {
        void (*store)(KeyValues*);
        const char* text;  // null: the default comes back, the key unchanged
        KeyValues::types_t after;
    } cases[] = {
        {[](KeyValues* k) { k->StoreIntAt("v", 5); }, "5", KeyValues::TYPE_STRING},
        {[](KeyValues* k) { k->StoreFloatAt("v", 1.5f); }, "1.500000", KeyValues::TYPE_STRING},
        {[](KeyValues* k) { k->StorePointerAt("v", kPointer); }, "305419896", KeyValues::TYPE_STRING},
        {[](KeyValues* k) { k->StoreUint64At("v", ~0ull); }, "-1", KeyValues::TYPE_STRING},
        {[](KeyValues* k) { k->StoreWideStringAt("v", u"caf\u00e9 \U0001F41C"); }, "caf\xc3\xa9 \xf0\x9f\x90\x9c",
         KeyValues::TYPE_STRING},
        {[](KeyValues* k) { k->StoreColorAt("v", Color(1, 2, 3, 4)); }, nullptr, KeyValues::TYPE_COLOR},
        {[](KeyValues* k) { k->LookupPath("v/x", true); }, nullptr, KeyValues::TYPE_NONE},
        // A lone surrogate cannot become UTF-8: the default, and no rewrite.
        {[](KeyValues* k) {
             // 0xD800 is the first half of a surrogate pair, and the terminator follows where the
             // second half belongs.
             const char16_t bad[] = {u'a', 0xD800, 0};
             k->StoreWideStringAt("v", bad);
         },
         nullptr, KeyValues::TYPE_WSTRING},
    };
    for (const Case& c : cases) {
        Tree kv("s");
        c.store(kv.kv);
        // The default differs from the texts in the table, so a comparison with it shows that no
        // conversion took place.
        const char* got = kv->StringAt("v", "dflt");
        EXPECT_STREQ(got, c.text ? c.text : "dflt");
        EXPECT_EQ(kv->GetValueType("v"), c.after);
    }
}

TEST_F(KeyValuesTest, WideStringAtRewritesTextAsWide) {
    Tree kv("w");
    kv->StoreStringAt("s", "h\xc3\xa9llo");
    // Two UTF-8 bytes become the single unit U+00E9, and the node is then a wide string. Numbers
    // take the same route as in StringAt, with six decimals for a float.
    EXPECT_EQ(std::u16string(kv->WideStringAt("s")), u"h\u00e9llo");
    EXPECT_EQ(kv->GetValueType("s"), KeyValues::TYPE_WSTRING);
    kv->StoreIntAt("i", -12);
    EXPECT_EQ(std::u16string(kv->WideStringAt("i")), u"-12");
    kv->StoreFloatAt("f", 0.25f);
    EXPECT_EQ(std::u16string(kv->WideStringAt("f")), u"0.250000");
    kv->StoreUint64At("u", 1234567890123ull);
    EXPECT_EQ(std::u16string(kv->WideStringAt("u")), u"1234567890123");
    kv->StoreStringAt("bad", "\xff\xfe");
    EXPECT_EQ(std::u16string(kv->WideStringAt("bad", u"dflt")), u"dflt");
    // 0xFF cannot begin a UTF-8 character, so the conversion fails, the default is returned and
    // the node keeps its narrow text.
    EXPECT_EQ(kv->GetValueType("bad"), KeyValues::TYPE_STRING);
    // Too long for the conversion buffer: the default.
    kv->StoreStringAt("long", std::string(600, 'x').c_str());
    EXPECT_EQ(std::u16string(kv->WideStringAt("long", u"dflt")), u"dflt");
}

TEST_F(KeyValuesTest, ColourFromText) {
    struct {
        const char* text;
        Color expected;
    } cases[] = {
        {"255 128 0 64", Color(255, 128, 0, 64)},
        {"10.9 -1 256 300", Color(10, 255, 0, 44)},
        {"1 2", Color(1, 2, 0, 0)},
        {"7 x 9 9", Color(7, 0, 0, 0)},
        {"", Color(0, 0, 0, 0)},
        {"0x10 1 1 1", Color(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        Tree kv("c");
        kv->StoreStringAt("v", c.text);
        // Numbers are truncated and then cut to a byte: in "10.9 -1 256 300" they become 10, 255,
        // 0 and 300 - 256 = 44. Reading stops at the first word that is no number, and the
        // remaining channels are 0. "0x10" reads as 0 and stops at the x, so the ones after it are
        // not reached.
        EXPECT_EQ(kv->ColorAt("v"), c.expected) << c.text;
    }
}

TEST_F(KeyValuesTest, SettersKeepChildrenAndStoringOwnTextIsSafe) {
    Tree kv("k");
    kv->StoreStringAt("a/b", "x");
    // The node a already has the child b; storing a value on it must leave that child reachable.
    kv->StoreIntAt("a", 3);
    EXPECT_EQ(kv->IntAt("a"), 3);
    EXPECT_STREQ(kv->StringAt("a/b"), "x");
    kv->StoreStringAt("s", "same text");
    // The argument is the text held by the very node being written, so the setter has to copy it
    // before releasing the old value.
    kv->StoreStringAt("s", kv->StringAt("s"));
    EXPECT_STREQ(kv->StringAt("s"), "same text");
    kv->StoreStringAt("null", nullptr);
    // A null is stored as empty text. The key exists, so the default "d" is not used.
    EXPECT_STREQ(kv->StringAt("null", "d"), "");
    kv->StoreWideStringAt("wnull", nullptr);
    EXPECT_EQ(std::u16string(kv->WideStringAt("wnull", u"d")), u"");
    EXPECT_TRUE(kv->IsBlankAt("missing"));
    kv->LookupPath("empty", true);
    // Blank covers a missing key as well as one that has neither a value nor children.
    EXPECT_TRUE(kv->IsBlankAt("empty"));
    EXPECT_FALSE(kv->IsBlankAt("a"));
    EXPECT_FALSE(kv->IsBlankAt("s"));
    // A missing key gives the same answer as a section, so this type alone does not prove that a
    // key exists.
    EXPECT_EQ(kv->GetValueType("missing"), KeyValues::TYPE_NONE);
}

// ---------------------------------------------------------------------------
// Copies and lifetime

TEST_F(KeyValuesTest, CloneIsDeepAndIndependent) {
    Tree src("src");
    // Set on the source so that the check on the copy can show that Clone does not carry the flag
    // over.
    src->SetEscapes(true);
    src->StoreStringAt("a/s", "text");
    src->StoreWideStringAt("a/w", u"wide");
    src->StoreUint64At("a/u", 0x0102030405060708ull);
    src->StoreFloatAt("f", 2.5f);
    src->StoreColorAt("c", Color(9, 8, 7, 6));
    src->StorePointerAt("p", kPointer);
    Tree sibling("sibling");
    src->SetChain(sibling.kv);

    Tree copy(src->Clone());
    std::string why;
    // Compares wide text, colours and pointers by type alone, so their values are read from the
    // copy one by one below.
    EXPECT_TRUE(TreesEqual(src.kv, copy.kv, why)) << why;
    EXPECT_FALSE(copy->Escapes());
    EXPECT_EQ(copy->GetNextSibling(), nullptr);
    EXPECT_EQ(copy->Uint64At("a/u"), 0x0102030405060708ull);
    EXPECT_EQ(std::u16string(copy->WideStringAt("a/w")), u"wide");
    EXPECT_EQ(copy->ColorAt("c"), Color(9, 8, 7, 6));
    EXPECT_EQ(copy->PointerAt("p"), kPointer);
    EXPECT_EQ(copy->LookupPath("sibling"), nullptr);  // the chain was not copied

    // Changed after copying: the clone must still hold "text", which proves that the two do not
    // share string storage.
    src->StoreStringAt("a/s", "changed");
    EXPECT_STREQ(copy->StringAt("a/s"), "text");

    Tree target("target");
    target->StoreIntAt("existing", 1);
    // Adds copies beside what the target already has. The key "existing" stays, and the source
    // keeps its own children.
    src->CopyChildrenTo(target.kv);
    EXPECT_EQ(target->IntAt("existing"), 1);
    EXPECT_STREQ(target->StringAt("a/s"), "changed");
}

TEST_F(KeyValuesTest, DestroyReleasesFollowingSiblingsToo) {
    const int32_t before = KeyValuesSystem()->LiveNodeCount();
    KeyValues* first = new KeyValues("x");
    // Renames the node to a and hangs b and c on it as siblings. The nodes are a, k, b, k, c, k
    // and deeper, which makes the 7 counted below.
    first->LoadFromText("two.txt", "a { k 1 } b { k 2 } c { k { deeper 3 } }");
    ASSERT_NE(first->GetNextSibling(), nullptr);
    EXPECT_EQ(KeyValuesSystem()->LiveNodeCount(), before + 7);
    first->Destroy();
    EXPECT_EQ(KeyValuesSystem()->LiveNodeCount(), before);

    // A child carrying siblings of its own is released with them.
    KeyValues* parent = new KeyValues("parent");
    KeyValues* carried = new KeyValues("c1");
    carried->LoadFromText("c.txt", "c1 { } c2 { } c3 { }");
    // carried already heads the chain c1, c2, c3. Appending keeps the chain whole, so all three
    // become children and go with the parent.
    parent->AppendChild(carried);
    EXPECT_STREQ(parent->GetFirstChild()->GetNextSibling()->GetNextSibling()->NameText(), "c3");
    parent->Destroy();
    EXPECT_EQ(KeyValuesSystem()->LiveNodeCount(), before);
}

TEST_F(KeyValuesTest, VeryDeepAndVeryLongTreesReleaseWithoutRecursion) {
    KeyValues* root = new KeyValues("deep");
    KeyValues* node = root;
    // A release that called itself for each level would need 300000 stack frames. Appending to the
    // newest node keeps each step short, since that node has no children yet.
    for (int i = 0; i < 300000; ++i) {
        KeyValues* child = new KeyValues("d");
        node->AppendChild(child);
        node = child;
    }
    root->Destroy();

    std::string text = "wide {";
    // The other shape: 200000 keys in one section, then 100000 sections as siblings of the root.
    // Following either chain by recursion would also run out of stack.
    for (int i = 0; i < 200000; ++i) text += " k 1";
    text += " }";
    for (int i = 0; i < 100000; ++i) text += " s { }";
    KeyValues* wide = new KeyValues("x");
    wide->LoadFromText("wide.txt", text.c_str());
    int children = 0;
    for (KeyValues* c = wide->GetFirstChild(); c; c = c->GetNextSibling()) ++children;
    EXPECT_EQ(children, 200000);
    wide->Destroy();
}

#if defined(__SANITIZE_ADDRESS__)
// Released nodes go back to a pool; under AddressSanitizer its free slots are
// poisoned, so touching a released node is still caught.
TEST(KeyValuesPoolDeathTest, ReleasedNodesArePoisoned) {
    // This style starts the test program again for the death test instead of just forking, which
    // is the dependable choice when threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in a child process, which ends at the bad read. The volatile variable
    // keeps the compiler from dropping a read whose result is not used.
    EXPECT_DEATH(
        {
            KeyValues* kv = new KeyValues("released");
            kv->Destroy();
            volatile int32_t symbol = kv->NameSymbol();
            (void)symbol;
        },
        "use-after-poison");
}
#endif

// ---------------------------------------------------------------------------
// Reading text

TEST_F(KeyValuesTest, ValuesAreTypedByTheirText) {
    Tree kv("x");
    kv->LoadFromText("typed.txt", "\"a\" { \"b\" \"1\" \"c\" \"1.5\" \"d\" \"x\" \"e\" \"\" }");
    EXPECT_STREQ(kv->NameText(), "a");
    EXPECT_EQ(kv->GetValueType("b"), KeyValues::TYPE_INT);
    EXPECT_EQ(kv->IntAt("b"), 1);
    EXPECT_EQ(kv->GetValueType("c"), KeyValues::TYPE_FLOAT);
    EXPECT_FLOAT_EQ(kv->FloatAt("c"), 1.5f);
    EXPECT_EQ(kv->GetValueType("d"), KeyValues::TYPE_STRING);
    EXPECT_EQ(kv->GetValueType("e"), KeyValues::TYPE_STRING);
    // The key is present with an empty value, so the default is not returned.
    EXPECT_STREQ(kv->StringAt("e", "dflt"), "");
    // The writer leaves out the empty string e. The float comes back with six decimals, and so
    // does not keep the spelling it was read with.
    EXPECT_EQ(Saved(kv.kv), "\"a\"\n{\n\t\"b\"\t\t\"1\"\n\t\"c\"\t\t\"1.500000\"\n\t\"d\"\t\t\"x\"\n}\n");
}

// The whole token has to read as a number. Leading space is accepted, but "12 ", "0x10" and "1e"
// leave something over and stay text. A decimal point or an exponent makes a float. Integers out
// of range stop at the limit, so 99999999999 gives 2147483647, while 1e60 is beyond a float and
// becomes infinity.
TEST_F(KeyValuesTest, TypingTable) {
    struct {
        const char* text;
        KeyValues::types_t type;
        const char* asText;
    } cases[] = {
        {"12", KeyValues::TYPE_INT, "12"},         {"-3", KeyValues::TYPE_INT, "-3"},
        {"+4", KeyValues::TYPE_INT, "4"},          {" 7", KeyValues::TYPE_INT, "7"},
        {"1.5", KeyValues::TYPE_FLOAT, "1.500000"}, {"1e5", KeyValues::TYPE_FLOAT, "100000.000000"},
        {"5.", KeyValues::TYPE_FLOAT, "5.000000"}, {".5", KeyValues::TYPE_FLOAT, "0.500000"},
        {"-2.5e-1", KeyValues::TYPE_FLOAT, "-0.250000"},
        {"12 ", KeyValues::TYPE_STRING, "12 "},    {"0x10", KeyValues::TYPE_STRING, "0x10"},
        {"1e", KeyValues::TYPE_STRING, "1e"},      {"inf", KeyValues::TYPE_STRING, "inf"},
        {"nan", KeyValues::TYPE_STRING, "nan"},    {"-", KeyValues::TYPE_STRING, "-"},
        {"1.2.3", KeyValues::TYPE_STRING, "1.2.3"}, {"99999999999", KeyValues::TYPE_INT, "2147483647"},
        {"-99999999999", KeyValues::TYPE_INT, "-2147483648"},
        {"1e60", KeyValues::TYPE_FLOAT, "inf"},
    };
    for (const auto& c : cases) {
        Tree kv("x");
        // The value is put in quotes so that its leading or trailing space reaches the reader.
        const std::string text = std::string("t { v \"") + c.text + "\" }";
        kv->LoadFromText("typing.txt", text.c_str());
        // Checked before the text, because StringAt would turn the number into a string.
        EXPECT_EQ(kv->GetValueType("v"), c.type) << c.text;
        EXPECT_STREQ(kv->StringAt("v"), c.asText) << c.text;
    }
}

TEST_F(KeyValuesTest, GrammarCommentsBareWordsAndSections) {
    qmtest::SpewCapture spew;
    Tree kv("old name");
    // A brace ends a bare word, so "first{key" is three tokens, while braces inside quotes are
    // plain text. A comment starts where a token could start, which leaves "a//b" a single word.
    kv->LoadFromText("grammar.txt",
                     "// leading comment\n"
                     "first{key value // comment\n"
                     "  \"quoted key\" \"quoted { } value\"\n"
                     "  sub { inner 1 } dup 1 dup 2\n"
                     "  slashes a//b\n"
                     "}\n"
                     "\"second\" { k v }  third { }\n");
    EXPECT_EQ(DevText(spew), "");
    EXPECT_STREQ(kv->NameText(), "first");
    EXPECT_STREQ(kv->StringAt("key"), "value");
    EXPECT_STREQ(kv->StringAt("quoted key"), "quoted { } value");
    EXPECT_EQ(kv->IntAt("sub/inner"), 1);
    EXPECT_STREQ(kv->StringAt("slashes"), "a//b");
    int dups = 0;
    // A path lookup would give the first "dup" alone, so the children are walked. The values must
    // be 1 and 2 in file order.
    for (KeyValues* c = kv->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (!std::strcmp(c->NameText(), "dup")) {
            EXPECT_EQ(c->IntAt(), ++dups);
        }
    }
    EXPECT_EQ(dups, 2);
    // Further top-level sections are linked as siblings of the node that was loaded.
    KeyValues* second = kv->GetNextSibling();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->NameText(), "second");
    EXPECT_STREQ(second->StringAt("k"), "v");
    ASSERT_NE(second->GetNextSibling(), nullptr);
    EXPECT_STREQ(second->GetNextSibling()->NameText(), "third");
    EXPECT_EQ(second->GetNextSibling()->GetNextSibling(), nullptr);
}

TEST_F(KeyValuesTest, EscapesFollowTheRootsFlag) {
    const char* text = "r { a \"x\\ty\" b \"q\\\"uote\" c \"back\\\\slash\" }";
    {
        Tree kv("r");
        // Has to be set before loading, because the reader takes the setting from the root while
        // it reads.
        kv->SetEscapes(true);
        kv->LoadFromText("esc.txt", text);
        EXPECT_STREQ(kv->StringAt("a"), "x\ty");
        EXPECT_STREQ(kv->StringAt("b"), "q\"uote");
        EXPECT_STREQ(kv->StringAt("c"), "back\\slash");
        // Keys made by the reader take over the root's setting, so they are later written in the
        // same way.
        EXPECT_TRUE(kv->LookupPath("a")->Escapes());
        // Written back with the escapes the reader understands.
        EXPECT_NE(Saved(kv.kv).find("\"q\\\"uote\""), std::string::npos);
        EXPECT_NE(Saved(kv.kv).find("\"back\\\\slash\""), std::string::npos);
    }
    {
        qmtest::SpewCapture spew;
        Tree kv("r");
        kv->LoadFromText("plain.txt", text);
        // Without escapes the backslash and the t stay two separate characters.
        EXPECT_STREQ(kv->StringAt("a"), "x\\ty");
        // Without escapes the quote mark ends the value; the rest is read as more tokens.
        EXPECT_STREQ(kv->StringAt("b"), "q\\");
        EXPECT_FALSE(kv->LookupPath("a")->Escapes());
    }
}

TEST_F(KeyValuesTest, QuoteInValueWithoutEscapesKeepsTheBackslashOnReload) {
    Tree kv("r");
    kv->StoreStringAt("v", "say \"hi\"");
    const std::string text = Saved(kv.kv);
    // The writer puts a backslash before a quote mark even though this tree has no escapes set.
    EXPECT_EQ(text, "\"r\"\n{\n\t\"v\"\t\t\"say \\\"hi\\\"\"\n}\n");
    qmtest::SpewCapture spew;
    Tree back("x");
    back->LoadFromText("reload.txt", text.c_str());
    // The reader without escapes takes the backslash as text and ends the value at the quote mark
    // after it.
    EXPECT_STREQ(back->StringAt("v"), "say \\");
}

TEST_F(KeyValuesTest, ErrorMessagesAndTheirTrail) {
    struct Case {
        const char* label;
        const char* text;
        std::vector<std::string> expected;  // each appears in the developer output
        // How many error reports the text gives in all. One mistake can lead to more, because the
        // reader goes on from where it stopped.
        size_t reports;
    } cases[] = {
        // After the missing brace, "{" and then "v" are read as further section names.
        {"missing brace", "a b { k v }", {"KeyValues Error: LoadFromBuffer: missing { in file err.txt\n"}, 3},
        {"missing brace at end", "a", {"KeyValues Error: LoadFromBuffer: missing { in file err.txt\n\n"}, 1},
        {"eof instead of keyname", "a { k v",
         {"KeyValues Error: RecursiveLoadFromBuffer:  got EOF instead of keyname in file err.txt\n"}, 1},
        // The section is left at the empty name; "v" and "}" then read as a section without a brace.
        {"empty keyname", "a { \"\" v }",
         {"KeyValues Error: RecursiveLoadFromBuffer:  got empty keyname in file err.txt\na, \n"}, 2},
        {"null key", "a { k", {"KeyValues Error: RecursiveLoadFromBuffer:  got NULL key in file err.txt\n"}, 1},
        {"brace in key", "a { b { c } }",
         {"KeyValues Error: RecursiveLoadFromBuffer:  got } in key in file err.txt\na, b, \n"}, 1},
        {"include is null", "#include \"\" a { }", {"KeyValues Error: #include is NULL  in file err.txt\n"}, 1},
        {"include at end", "a { } #include", {"KeyValues Error: #include is NULL  in file err.txt\n"}, 1},
    };
    for (const Case& c : cases) {
        qmtest::SpewCapture spew;
        Tree kv("x");
        // Mistakes in the text do not make the load fail: the result is still true, and the
        // developer output is where they show.
        EXPECT_TRUE(kv->LoadFromText("err.txt", c.text)) << c.label;
        const std::string out = DevText(spew);
        // Expected texts that go past the first line include the trail of open names, outermost
        // first: "a, b, " means that the reader was at b inside a.
        for (const std::string& e : c.expected) EXPECT_NE(out.find(e), std::string::npos) << c.label << "\n" << out;
        EXPECT_EQ(Occurrences(out, "KeyValues Error"), c.reports) << c.label << "\n" << out;
    }
}

TEST_F(KeyValuesTest, TrailMarksLevelsAlreadyLeft) {
    qmtest::SpewCapture spew;
    Tree kv("x");
    kv->LoadFromText("trail.txt", "top { sect { k v } other }");
    // "other" has no value: the section "sect" and its key are from a level already left.
    EXPECT_EQ(DevText(spew),
              "KeyValues Error: RecursiveLoadFromBuffer:  got } in key in file trail.txt\n"
              "top, other, (*sect*), \n");
}

TEST_F(KeyValuesTest, MissingBraceLeavesTheSectionEmptyAndGoesOn) {
    qmtest::SpewCapture spew;
    Tree kv("x");
    // The reader wants a brace after a and finds b, which is used up by that check. It then goes
    // on with c, so b leaves no section behind.
    kv->LoadFromText("brace.txt", "a b c { k 1 }");
    EXPECT_STREQ(kv->NameText(), "a");
    EXPECT_EQ(kv->GetFirstChild(), nullptr);
    ASSERT_NE(kv->GetNextSibling(), nullptr);
    EXPECT_STREQ(kv->GetNextSibling()->NameText(), "c");
    EXPECT_EQ(kv->GetNextSibling()->IntAt("k"), 1);
}

TEST_F(KeyValuesTest, BraceWhereAValueBelongsLeavesTheKeyUntyped) {
    qmtest::SpewCapture spew;
    Tree kv("x");
    // The brace stands where the value of k2 belongs. It still closes section a, so b is read as
    // the next top-level section.
    kv->LoadFromText("key.txt", "a { k1 1 k2 } b { k3 3 }");
    EXPECT_NE(DevText(spew).find("got } in key"), std::string::npos);
    EXPECT_EQ(kv->GetValueType("k2"), KeyValues::TYPE_NONE);
    // GetValueType gives TYPE_NONE for a missing key too, so this proves that k2 itself was kept.
    ASSERT_NE(kv->LookupPath("k2"), nullptr);
    ASSERT_NE(kv->GetNextSibling(), nullptr);
    EXPECT_EQ(kv->GetNextSibling()->IntAt("k3"), 3);
}

TEST_F(KeyValuesTest, UnfinishedNestingReportsOncePerOpenLevel) {
    qmtest::SpewCapture spew;
    Tree kv("x");
    kv->LoadFromText("open.txt", "a { b { c { d 1");
    // The text ends with a, b and c open. Each of these levels runs into the end and reports it,
    // while d has already received its value.
    EXPECT_EQ(Occurrences(DevText(spew), "got EOF instead of keyname"), 3u);
    EXPECT_EQ(kv->IntAt("b/c/d"), 1);
}

TEST_F(KeyValuesTest, OverlongTokensAreCut) {
    // Longer than the 1023 characters that a token keeps.
    const std::string word(1500, 'w');
    {
        qmtest::SpewCapture spew;
        Tree kv("x");
        kv->LoadFromText("long.txt", ("a { k " + word + " next 1 }").c_str());
        EXPECT_EQ(std::string(kv->StringAt("k")), word.substr(0, 1023));
        // The remaining 477 characters are dropped with their token; if they were read as another
        // one, "next" would no longer be a key.
        EXPECT_EQ(kv->IntAt("next"), 1);
        EXPECT_EQ(Occurrences(DevText(spew), " ReadToken overflow"), 1u);
    }
    {
        qmtest::SpewCapture spew;
        Tree kv("x");
        // Name and value are both too long here, so the cut is checked in both places.
        kv->LoadFromText("long.txt", ("a { \"" + word + "\" \"" + word + "\" next 1 }").c_str());
        KeyValues* child = kv->GetFirstChild();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(std::string(child->NameText()), word.substr(0, 1023));
        EXPECT_EQ(std::string(child->StringAt()), word.substr(0, 1023));
        EXPECT_EQ(kv->IntAt("next"), 1);
        EXPECT_EQ(DevText(spew), "");  // quoted text is cut silently
    }
    {
        // Exactly 1023 fits without a report.
        qmtest::SpewCapture spew;
        Tree kv("x");
        // The boundary itself: one character more would bring the overflow report.
        kv->LoadFromText("long.txt", ("a { k " + word.substr(0, 1023) + " }").c_str());
        EXPECT_EQ(std::string(kv->StringAt("k")).size(), 1023u);
        EXPECT_EQ(DevText(spew), "");
    }
}

TEST_F(KeyValuesTest, NullAndEmptyTextLoadNothing) {
    Tree kv("keep");
    EXPECT_TRUE(kv->LoadFromText("n.txt", nullptr));
    EXPECT_TRUE(kv->LoadFromText("n.txt", ""));
    EXPECT_TRUE(kv->LoadFromText("n.txt", "   // only a comment"));
    // The node gets its name from the first token. These texts have none, so the old name stays.
    EXPECT_STREQ(kv->NameText(), "keep");
    EXPECT_EQ(kv->GetFirstChild(), nullptr);
}

// ---------------------------------------------------------------------------
// Malformed text: clean failure, never a crash or hang

TEST_F(KeyValuesTest, MalformedTextFailsCleanly) {
    std::string garbage;
    // Gives bytes from 1 to 255 in a fixed, repeatable mix. Zero is kept out because it would end
    // the C string early.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 255 + 1);
    const std::string cases[] = {
        "}}}}}{{{{",
        "a { } } } b { c { d } } }",
        "\"unterminated { a b",
        "a { \"k\" \"v",
        "a { k \"v\" \" }",
        "{ { { } }",
        "a { // comment without end",
        "#include",
        "#include #include #include",
        "a { b { c { d { e { f { g { h { i { j { k { l { m { n { o { p { q { r { s { t { u { v { w { x { y { z",
        "\\\\\\\"\\\"\"\"\"",
        garbage,
    };
    for (const std::string& text : cases) {
        qmtest::SpewCapture spew;
        Tree kv("x");
        EXPECT_TRUE(kv->LoadFromText("bad.txt", text.c_str()));
        // The same text is loaded again into the tree that the first pass built, this time with
        // escapes, which changes where quoted tokens end.
        kv->SetEscapes(true);
        EXPECT_TRUE(kv->LoadFromText("bad.txt", text.c_str()));
        // The text is not looked at; the writer just has to get through whatever tree the reader
        // built.
        Saved(kv.kv);
    }
}

TEST_F(KeyValuesTest, TenMegabytesOfNestingStaysOffTheStack) {
    const size_t size = 10 * 1024 * 1024;
    struct Case {
        const char* label;
        std::string text;
    } cases[] = {
        {"braces only", std::string(size, '{')},
        {"key and brace", [&] {
             // Opens a section with a named key and then nests further ones until the text is 10
             // MiB long, with no brace closed.
             std::string t = "root {";
             t.reserve(size);
             while (t.size() < size) t += " k {";
             return t;
         }()},
        {"balanced", [&] {
             std::string t = "root {";
             const size_t half = size / 2;
             while (t.size() < half) t += "k{";
             // "root {" is 6 characters and each "k{" is 2, so this is the number of nested
             // sections opened. That many closing braces, and one more for root, bring the reader
             // back to the top level before "after".
             const size_t opened = (t.size() - 6) / 2;
             t += " x 1 ";
             t.append(opened, '}');
             t += "} after { ok 1 }";
             return t;
         }()},
    };
    for (const Case& c : cases) {
        qmtest::SpewCapture spew;
        Tree kv("x");
        EXPECT_TRUE(kv->LoadFromText("nest.txt", c.text.c_str())) << c.label;
        // Reports stay bounded by the depth the reader builds.
        EXPECT_LE(spew.Count(SpewType::DevMessage), 80 * (KeyValues::kMaxLoadDepth + 2)) << c.label;
        int depth = 0;
        // Follows the first child at each level, where the nesting lies, and so measures the depth
        // that was built.
        for (KeyValues* n = kv->GetFirstChild(); n; n = n->GetFirstChild()) ++depth;
        EXPECT_LE(depth, KeyValues::kMaxLoadDepth) << c.label;
    }
    // The balanced text reads on after the skipped part.
    qmtest::SpewCapture spew;
    Tree kv("x");
    kv->LoadFromText("nest.txt", cases[2].text.c_str());
    // The part beyond the limit is reported once as a whole, not once for each section in it.
    EXPECT_EQ(Occurrences(DevText(spew), "sections nested too deeply"), 1u);
    // Found as a sibling of root, which shows that braces are still counted in the skipped part.
    ASSERT_NE(kv->GetNextSibling(), nullptr);
    EXPECT_EQ(kv->GetNextSibling()->IntAt("ok"), 1);
}

// ---------------------------------------------------------------------------
// Writing and round trips

TEST_F(KeyValuesTest, WriterFormatsEachType) {
    qmtest::SpewCapture spew;
    Tree kv("root");
    kv->StoreStringAt("str", "text");
    kv->StoreStringAt("empty", "");
    kv->StoreIntAt("int", -5);
    kv->StoreFloatAt("float", 0.5f);
    kv->StoreUint64At("u64", 0x0102030405060708ull);
    kv->StoreWideStringAt("wide", u"w\u00e9");
    kv->StoreColorAt("color", Color(1, 2, 3, 4));
    kv->StorePointerAt("ptr", kPointer);
    kv->LookupPath("blank", true);
    kv->StoreIntAt("sec/inner", 1);
    kv->StoreStringAt("na\"me", "v\"al");
    // The empty string, the colour, the pointer and the blank section are missing from the output.
    // The uint64 is written as hexadecimal bytes, lowest first, so 0x0102030405060708 becomes
    // "0807060504030201". Quote marks get a backslash in names as well as in values.
    EXPECT_EQ(Saved(kv.kv),
              "\"root\"\n{\n"
              "\t\"str\"\t\t\"text\"\n"
              "\t\"int\"\t\t\"-5\"\n"
              "\t\"float\"\t\t\"0.500000\"\n"
              "\t\"u64\"\t\t\"0807060504030201\"\n"
              "\t\"wide\"\t\t\"w\xc3\xa9\"\n"
              "\t\"sec\"\n\t{\n\t\t\"inner\"\t\t\"1\"\n\t}\n"
              "\t\"na\\\"me\"\t\t\"v\\\"al\"\n"
              "}\n");
    EXPECT_NE(DevText(spew).find("KeyValues::RecursiveSaveToFile: TODO, missing code for TYPE_COLOR.\n"),
              std::string::npos);
}

TEST_F(KeyValuesTest, RoundTripsGiveEqualTrees) {
    const char* texts[] = {
        "a { b 1 c 1.5 d x s { t \"two words\" u { deep \"-7\" } } e \"tab\there\" }",
        "\"with space\" { \"k/slash\" \"v\" \"k2\" \"line\nbreak\" }",
        "one { x 1 } two { y 2 } three { z { w 3 } }",
    };
    // These texts hold real tabs and line breaks but no backslashes, so both settings must give
    // the same tree back.
    for (bool escapes : {false, true}) {
        for (const char* text : texts) {
            Tree first("x");
            first->SetEscapes(escapes);
            first->LoadFromText("rt.txt", text);
            std::string written;
            // Saved writes a single section, so each top-level one is added in turn to rebuild the
            // whole file.
            for (KeyValues* n = first.kv; n; n = n->GetNextSibling()) written += Saved(n);
            Tree second("y");
            second->SetEscapes(escapes);
            second->LoadFromText("rt2.txt", written.c_str());
            KeyValues* a = first.kv;
            KeyValues* b = second.kv;
            for (; a && b; a = a->GetNextSibling(), b = b->GetNextSibling()) {
                std::string why;
                EXPECT_TRUE(TreesEqual(a, b, why)) << why << "\n" << written;
            }
            // Both chains have to end together; a node left over would be a section lost or gained
            // on the way.
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(b, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// Files through the engine file system

class KeyValuesFileTest : public KeyValuesTest {
protected:
    void SetUp() override {
        // The base class takes the node count first, before the file tests do work of their own.
        KeyValuesTest::SetUp();
        m_files.SetRoot(DataDir());
        std::random_device random;
        // Two random numbers in the name keep test runs going on at the same time out of each
        // other's folder.
        m_scratch = fs::temp_directory_path() / ("kvtest_" + std::to_string(random()) + std::to_string(random()));
        // Makes the scratch folder and, inside it, the "saved" folder that the save test writes
        // into.
        fs::create_directories(m_scratch / "saved");
    }
    void TearDown() override {
        // Files and read buffers must both be given back, including on the paths where a load
        // fails.
        EXPECT_EQ(m_files.OpenFiles(), 0);
        EXPECT_EQ(m_files.LiveReadBuffers(), 0);
        std::error_code ec;
        // The form with an error code does not throw, so a folder that cannot be removed does not
        // fail the test.
        fs::remove_all(m_scratch, ec);
        KeyValuesTest::TearDown();
    }
    host::FakeFileSystem m_files;
    fs::path m_scratch;
};

TEST_F(KeyValuesFileTest, ParsesAResourceLayout) {
    qmtest::SpewCapture spew;
    Tree kv("layout");
    ASSERT_TRUE(kv->ParseFile(&m_files, "layout.res", "GAME"));
    EXPECT_EQ(DevText(spew), "");
    // The name "layout" gives way to the first name in the file. Slashes inside a name are
    // ordinary characters here and separate levels just in lookup paths.
    EXPECT_STREQ(kv->NameText(), "Resource/UI/TeamMenu.res");
    EXPECT_EQ(kv->IntAt("TeamMenu/wide"), 640);
    EXPECT_FLOAT_EQ(kv->FloatAt("TeamMenu/scale"), 1.25f);
    EXPECT_STREQ(kv->StringAt("joinAnts/command"), "jointeam 2");
    EXPECT_EQ(kv->IntAt("JOINANTS/XPOS"), 76);
    EXPECT_STREQ(kv->StringAt("joinWasps/ControlName"), "Button");
    // Loads the same file a second time, into a tree that is already filled.
    EXPECT_TRUE(kv->LoadFromFile(&m_files, "layout.res"));
}

TEST_F(KeyValuesFileTest, ReadBuffersFollowTheFileSystemsAlignment) {
    const auto size = static_cast<uint32_t>(fs::file_size(DataDir() + "/layout.res"));
    Tree a("a");
    ASSERT_TRUE(a->ParseFile(&m_files, "layout.res"));
    // One byte more than the file, which leaves room for a terminator after the text.
    EXPECT_EQ(m_files.LastReadBufferSize(), size + 1);
    m_files.SetReadAlignment(512);
    Tree b("b");
    ASSERT_TRUE(b->ParseFile(&m_files, "layout.res"));
    // Rounds the needed size up to a whole multiple of 512: a file of 1000 bytes needs 1001 and
    // gets 1024.
    EXPECT_EQ(m_files.LastReadBufferSize(), (size + 1 + 511) / 512 * 512);
    std::string why;
    // The bytes added by the alignment must not be read as text, so both trees have to be equal.
    EXPECT_TRUE(TreesEqual(a.kv, b.kv, why)) << why;
}

TEST_F(KeyValuesFileTest, MissingFilesFail) {
    Tree kv("m");
    EXPECT_FALSE(kv->ParseFile(&m_files, "no_such_file.txt"));
    // A null file system is a plain failure, just like a missing file.
    EXPECT_FALSE(kv->ParseFile(nullptr, "layout.res"));
    EXPECT_FALSE(kv->ParseFile(&m_files, "inc"));  // a folder
}

TEST_F(KeyValuesFileTest, SaveAndLoadAgain) {
    // Moves the root to the scratch folder, so that saving does not write among the test data.
    m_files.SetRoot(m_scratch.string());
    Tree kv("saved");
    kv->StoreStringAt("a/b", "x y");
    kv->StoreIntAt("a/n", 3);
    kv->StoreFloatAt("f", 2.5f);
    ASSERT_TRUE(kv->SaveToFile(&m_files, "saved\\tree.txt", "MOD"));
    // Opened as binary, since text mode on Windows would turn "\r\n" into "\n" and hide what the
    // check below looks for.
    std::ifstream in(m_scratch / "saved" / "tree.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Saving to a file and saving to a buffer must give the same bytes.
    EXPECT_EQ(text.str(), Saved(kv.kv));
    EXPECT_EQ(text.str().find('\r'), std::string::npos);  // line ends are "\n"

    Tree back("back");
    // Saved with a backslash and read back with a slash; both have to name the same file.
    ASSERT_TRUE(back->ParseFile(&m_files, "saved/tree.txt", "MOD"));
    std::string why;
    EXPECT_TRUE(TreesEqual(kv.kv, back.kv, why)) << why;
}

TEST_F(KeyValuesFileTest, SaveFailureIsReported) {
    m_files.SetRoot(m_scratch.string());
    qmtest::SpewCapture spew;
    Tree kv("x");
    // Saving does not create missing folders. A null path or file name is printed as "NULL" in the
    // report.
    EXPECT_FALSE(kv->SaveToFile(&m_files, "missing_folder/x.txt", nullptr));
    EXPECT_NE(DevText(spew).find("KeyValues::SaveToFile: couldn't open file \"missing_folder/x.txt\" in path \"NULL\".\n"),
              std::string::npos);
    spew.Clear();
    EXPECT_FALSE(kv->SaveToFile(&m_files, nullptr, "GAME"));
    EXPECT_NE(DevText(spew).find("couldn't open file \"NULL\" in path \"GAME\""), std::string::npos);
    EXPECT_FALSE(kv->SaveToFile(&m_files, "../escape.txt", "GAME"));
    // Looked for through the host's own file system, because the fake one would refuse the path
    // again.
    EXPECT_FALSE(fs::exists(m_scratch.parent_path() / "escape.txt"));
}

TEST_F(KeyValuesFileTest, IncludesLoadBesideTheIncludingFileAndAppendInOrder) {
    qmtest::SpewCapture spew;
    Tree kv("root");
    ASSERT_TRUE(kv->ParseFile(&m_files, "inc/main.txt"));
    std::vector<std::string> names;
    for (KeyValues* n = kv.kv; n; n = n->GetNextSibling()) names.emplace_back(n->NameText());
    // The file's own sections come first. Those of the included files follow as siblings, in the
    // order in which they were included.
    EXPECT_EQ(names, (std::vector<std::string>{"main", "second", "part", "part2", "deeper"}));
    EXPECT_EQ(kv->IntAt("a"), 1);
    EXPECT_STREQ(kv->GetNextSibling()->GetNextSibling()->StringAt("p"), "x");
    // A missing include is reported by name, but the including file still loads and returns true.
    EXPECT_NE(DevText(spew).find("KeyValues::ParseIncludedKeys: Couldn't load included keyvalue file inc/missing.txt\n"),
              std::string::npos);
    // Without a file system includes are skipped silently.
    spew.Clear();
    Tree noFs("root");
    // The include is read and passed over; main still loads, and no section is added after it.
    noFs->LoadFromText("inc/main.txt", "#include \"part.txt\" main { a 1 }");
    EXPECT_EQ(noFs->GetNextSibling(), nullptr);
    EXPECT_EQ(DevText(spew), "");
}

TEST_F(KeyValuesFileTest, IncludePathsMayNotLeaveTheIncludingFolder) {
    qmtest::SpewCapture spew;
    Tree kv("root");
    ASSERT_TRUE(kv->ParseFile(&m_files, "inc/escape.txt"));
    std::vector<std::string> names;
    for (KeyValues* n = kv.kv; n; n = n->GetNextSibling()) names.emplace_back(n->NameText());
    // Only "sub/../part.txt" stays inside inc/.
    EXPECT_EQ(names, (std::vector<std::string>{"escape", "part", "part2"}));
    const std::string out = DevText(spew);
    // Each refused path gives one report, and the sections of the including file are kept.
    EXPECT_EQ(Occurrences(out, "refused included file path"), 6u) << out;
    EXPECT_EQ(out.find("secret"), std::string::npos);
    for (KeyValues* n = kv.kv; n; n = n->GetNextSibling()) EXPECT_EQ(n->LookupPath("secret"), nullptr);
}

TEST_F(KeyValuesFileTest, SelfIncludeStopsAtTheIncludeDepth) {
    qmtest::SpewCapture spew;
    Tree kv("root");
    ASSERT_TRUE(kv->ParseFile(&m_files, "inc/self.txt"));
    int count = 0;
    for (KeyValues* n = kv.kv; n; n = n->GetNextSibling()) ++count;
    // Each pass adds one section. The outer file gives the first and the allowed levels of
    // includes one more each, hence the extra 1.
    EXPECT_EQ(count, KeyValues::kMaxIncludeDepth + 1);
    EXPECT_NE(DevText(spew).find("includes nested too deeply"), std::string::npos);
}

TEST_F(KeyValuesFileTest, ErrorsInsideIncludesNameTheirOwnFile) {
    m_files.SetRoot(m_scratch.string());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is loaded.
    std::ofstream(m_scratch / "bad.txt") << "b { k ";
    qmtest::SpewCapture spew;
    Tree kv("x");
    // The text has no file of its own; the name passed in gives the folder for includes and
    // appears in the reports for the outer part.
    kv->LoadFromText("outer.txt", "#include bad.txt a { k }", &m_files);
    const std::string out = DevText(spew);
    EXPECT_NE(out.find("got NULL key in file bad.txt"), std::string::npos) << out;
    // After an error inside an include the reader has to go back to the outer name, or this report
    // would blame bad.txt.
    EXPECT_NE(out.find("got } in key in file outer.txt"), std::string::npos) << out;
}

TEST(FakeFileSystem, SandboxRefusesEscapesAndTakesBothSeparators) {
    host::FakeFileSystem files;
    files.SetRoot("/sandbox");
    std::string path;
    EXPECT_TRUE(files.Resolve("a\\b/c.txt", path));
    EXPECT_EQ(path, "/sandbox/a/b/c.txt");
    // The a is cancelled by "..", and the empty and "." parts are dropped, which leaves b/c.
    EXPECT_TRUE(files.Resolve("a/../b//./c", path));
    EXPECT_EQ(path, "/sandbox/b/c");
    // Absolute paths, drive letters and paths that climb above the root are refused. So are "",
    // "." and "a/..", which end at the root itself and name no file.
    for (const char* bad : {"/etc/passwd", "\\abs", "C:\\x", "c:x", "..", "../x", "a/../../x", "a\\..\\..\\x", "",
                            ".", "a/.."})
        EXPECT_FALSE(files.Resolve(bad, path)) << bad;
    EXPECT_EQ(files.Open("a.txt", "rz"), nullptr);
    // The factory gives an untyped pointer to the interface. The cast is needed because a base
    // class may lie at another address than the whole object. A null return code pointer is
    // accepted.
    EXPECT_EQ(host::EngineFactory("VFileSystem017", nullptr), static_cast<IFileSystem*>(&host::EngineFileSystem()));
    int32_t code = 0;
    // The name must match to the last digit; another one gives null and sets the code to 1.
    EXPECT_EQ(host::EngineFactory("VFileSystem016", &code), nullptr);
    EXPECT_EQ(code, 1);
}

}  // namespace
