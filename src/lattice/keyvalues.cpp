/*
 * Keeps a tree of named, typed values that is loaded from brace-structured text, read and changed
 * through slash-separated paths, and saved back as text. ParseFile() and LoadFromText() both end
 * in LoadFromBuffer(), which draws tokens from ReadToken() and passes each braced section to
 * RecursiveLoadFromBuffer(). The typed readers and writers find their key with LookupPath();
 * readers only search, writers create what is missing. Nodes come from KeyValuesSystem(), hang
 * together through m_pSub (first child) and m_pPeer (next sibling), and are released by Destroy().
 * Loads share one static token buffer, so a token must be used before the next ReadToken().
 */
#include "lattice/keyvalues.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "engine/filesystem.h"
#include "lattice/keyvalues_text.h"
#include "lattice/strtools.h"
#include "lattice/utldatabuffer.h"
#include "plinth/dbg.h"
#include "trellis/keyvaluessystem.h"

static_assert(sizeof(KeyValues) <= KEYVALUES_NODE_MAX_SIZE, "nodes must fit the key-value system's slots");

namespace {

// Includes the terminator, so a token keeps at most 1023 characters.
constexpr int kTokenSize = 1024;
constexpr int kIncludePathSize = 512;
constexpr int kPathSegmentSize = 256;
// Whole-file reads larger than this are refused rather than sized past what
// a 32-bit count can hold.
constexpr uint32_t kMaxFileBytes = 0x7FFFFF00u;

// Each token overwrites the previous one; trees load on one thread only.
char s_tokenBuffer[kTokenSize];
// How many included files are being parsed at this moment; ParseIncludedKeys() raises it just
// before ParseFile() and lowers it just after.
int s_includeDepth = 0;

// Where a load is, for the error reports: two slots per open section (its
// name, and the key being read), the file name, the current slot and the
// highest slot filled since the load began.
class KeyValuesErrorTrail {
public:
    // At two slots per section this records 32 open sections; deeper ones are counted but not
    // named.
    static constexpr int kSlots = 64;

    KeyValuesErrorTrail() {
        for (int32_t& s : m_slots) s = KEYSYMBOL_NONE;
        m_fileName[0] = '\0';
    }

    // The current slot is left as it is. LoadFromBuffer() copies the whole trail before this call
    // and puts it back at its end.
    void BeginLoad(const char* fileName) {
        std::snprintf(m_fileName, sizeof m_fileName, "%s", fileName ? fileName : "NULL");
        m_highest = 0;
    }

    // Returns the slot index so the caller can rename it later with Reset(). The index keeps
    // growing past kSlots without storing anything, which keeps every Pop() matched to its Push().
    int Push(int32_t symbol) {
        if (m_current < kSlots) m_slots[m_current] = symbol;
        if (m_current > m_highest) m_highest = m_current;
        return m_current++;
    }

    void Pop() {
        if (m_current > 0) --m_current;
    }

    void Reset(int slot, int32_t symbol) {
        if (slot >= 0 && slot < kSlots) m_slots[slot] = symbol;
    }

    // Prints the message, then the recorded names from the outermost inwards.
    void Report(const char* message) const {
        DevMsg(1, "KeyValues Error: %s in file %s\n", message, m_fileName);
        // Names past the recorded slots were never stored.
        const int end = m_highest < kSlots ? m_highest : kSlots;
        for (int i = 0; i < end; ++i) {
            if (m_slots[i] == KEYSYMBOL_NONE) continue;
            const char* name = KeyValuesSystem()->NameForSymbol(m_slots[i]);
            // Slots below m_current belong to sections still open. Those from m_current on were
            // left earlier in this load and are printed in the starred form.
            if (i < m_current)
                DevMsg(1, "%s, ", name);
            else
                DevMsg(1, "(*%s*), ", name);
        }
        DevMsg(1, "\n");
    }

private:
    int32_t m_slots[kSlots];
    char m_fileName[512];
    int m_current = 0;
    int m_highest = 0;
};

KeyValuesErrorTrail s_errorTrail;

// Character classes of the token reader.
constexpr uint8_t kSpace = 0x1;    // skipped between tokens
constexpr uint8_t kWordEnd = 0x2;  // ends a bare word

// Filled at compile time. Quote marks and braces end a bare word but are not skipped, because each
// of them starts a token of its own.
struct CharClassTable {
    uint8_t bits[256] = {};
    constexpr CharClassTable() {
        for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) bits[c] = kSpace | kWordEnd;
        for (int c : {'"', '{', '}'}) bits[c] = kWordEnd;
    }
};
constexpr CharClassTable kCharClasses;

// The cast matters where char is signed: a byte such as 0xE9 would otherwise give a negative
// index.
inline uint8_t CharClass(char c) { return kCharClasses.bits[static_cast<unsigned char>(c)]; }

// The text must not be null. The copy belongs to the caller and needs delete[], which FreeValues()
// does once it is stored in a node.
char* CopyText(const char* text) {
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// The length counts char16_t units, so the byte count for memcpy is scaled by the unit size and
// takes the terminator along.
char16_t* CopyWide(const char16_t* text) {
    const size_t n = kvtext::WideLength(text);
    char16_t* copy = new char16_t[n + 1];
    std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
    return copy;
}

// IEEE conversion of out-of-range doubles, spelled out.
float ToFloat(double value) {
    if (value > FLT_MAX) return INFINITY;
    if (value < -FLT_MAX) return -INFINITY;
    return static_cast<float>(value);
}

// Stores the lowest byte first whatever the host's byte order: 0x0102 becomes 02 01 followed by
// six zero bytes. ReadUint64() is the inverse.
void WriteUint64(char* block, uint64_t value) {
    for (int i = 0; i < 8; ++i) block[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t ReadUint64(const char* block) {
    uint64_t v = 0;
    // Starts at the highest byte, so each shift makes room for the next lower one.
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(block[i]);
    return v;
}

// An include path comes from file text: it must stay inside the including
// file's folder. No absolute paths, no drive letters, no climbing out.
bool IncludePathIsSafe(const char* token) {
    if (token[0] == '/' || token[0] == '\\' || std::strchr(token, ':')) return false;
    // Counts folders below the starting one. "a/../b" goes 1, 0, 1 and passes; "a/../../b" goes 1,
    // 0, -1 and is refused at the second "..", even though a later segment would raise the count
    // again.
    int depth = 0;
    const char* segment = token;
    for (const char* p = token;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            const size_t n = static_cast<size_t>(p - segment);
            if (n == 2 && segment[0] == '.' && segment[1] == '.') {
                if (--depth < 0) return false;
            } else if (n != 0 && !(n == 1 && segment[0] == '.')) {
                // Empty segments and "." name no new folder, so they leave the depth alone;
                // otherwise "./.." would pass.
                ++depth;
            }
            if (!*p) break;
            segment = p + 1;
        }
    }
    return true;
}

// Output to a file, a buffer or both.
struct SaveTarget {
    IFileSystem* fileSystem;
    FsHandle file;
    CUtlDataBuffer* buffer;

    void Write(const char* text, int n) const {
        // WriteEscaped() passes an empty run when a text starts with a quote mark.
        if (n <= 0) return;
        if (fileSystem && file) fileSystem->Write(text, n, file);
        if (buffer) buffer->Put(text, n);
    }
    void Write(const char* text) const { Write(text, static_cast<int>(std::strlen(text))); }
    void Tabs(int depth) const {
        static const char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        // Goes out in pieces of at most 16 tabs: a depth of 20 writes 16 and then 4.
        while (depth > 0) {
            const int n = depth < 16 ? depth : 16;
            Write(kTabs, n);
            depth -= n;
        }
    }
    // Quote marks always get a backslash; backslashes double only with escapes.
    void WriteEscaped(const char* text, bool escapes) const {
        const char* run = text;
        for (const char* p = text; *p; ++p) {
            if (*p == '"' || (escapes && *p == '\\')) {
                Write(run, static_cast<int>(p - run));
                Write("\\", 1);
                // The next run starts at the escaped character itself, so it follows its
                // backslash: a"b is written as the runs a, then a backslash, then "b.
                run = p;
            }
        }
        Write(run);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction and lifetime

void* KeyValues::operator new(size_t size) {
    void* node = KeyValuesSystem()->AllocNode(size);
    // The constructor runs on whatever is returned here, so running out of nodes is reported
    // before that.
    if (!node) Error("KeyValues: out of node memory\n");
    return node;
}

void KeyValues::operator delete(void* node) { KeyValuesSystem()->FreeNode(node); }

// Each constructor calls this first: SetName() sets only the name, and the store methods release
// the old text pointers, which must be null by then.
void KeyValues::Init() {
    m_iKeyName = KEYSYMBOL_NONE;
    m_sValue = nullptr;
    m_wsValue = nullptr;
    m_pValue = nullptr;
    m_iDataType = TYPE_NONE;
    m_pPeer = nullptr;
    m_pSub = nullptr;
    m_pChain = nullptr;
    m_bEscapes = false;
}

KeyValues::KeyValues(const char* name) {
    Init();
    SetName(name);
}

// The key is a path as in StoreStringAt(): "a/b" creates both levels, and a null or empty key puts
// the value on this node itself.
KeyValues::KeyValues(const char* name, const char* key, const char* value) {
    Init();
    SetName(name);
    StoreStringAt(key, value);
}

KeyValues::KeyValues(const char* name, const char* key, const char16_t* value) {
    Init();
    SetName(name);
    StoreWideStringAt(key, value);
}

KeyValues::KeyValues(const char* name, const char* key, int value) {
    Init();
    SetName(name);
    StoreIntAt(key, value);
}

KeyValues::KeyValues(const char* name, const char* key, const char* value, const char* key2, const char* value2) {
    Init();
    SetName(name);
    StoreStringAt(key, value);
    StoreStringAt(key2, value2);
}

KeyValues::KeyValues(const char* name, const char* key, int value, const char* key2, int value2) {
    Init();
    SetName(name);
    StoreIntAt(key, value);
    StoreIntAt(key2, value2);
}

// Frees no text and no children. ReleaseContents() does that and has to run first, which is why
// Destroy() calls it before the destructor.
KeyValues::~KeyValues() = default;

// Nulls the pointers after freeing, so a second call does nothing. The type is left for the caller
// to set.
void KeyValues::FreeValues() {
    delete[] m_sValue;
    m_sValue = nullptr;
    delete[] m_wsValue;
    m_wsValue = nullptr;
}

namespace {

// Frees a list of nodes linked through their siblings, children included,
// without recursion: each node's children are spliced in front of the
// rest, so neither deep trees nor long lists touch the stack.
template <typename Node, typename FreeFn>
void DestroyList(Node* list, Node* Node::*peer, Node* Node::*sub, FreeFn freeNode) {
    // With A holding children B and C, followed by D, the first round takes A off, links C to D
    // and goes on from B. A is freed and B, C, D remain.
    while (list) {
        Node* node = list;
        list = node->*peer;
        if (Node* child = node->*sub) {
            Node* tail = child;
            while (tail->*peer) tail = tail->*peer;
            tail->*peer = list;
            list = child;
        }
        // The links were read above and are cleared before the node is handed over, so freeNode
        // sees a node with no relatives.
        node->*peer = nullptr;
        node->*sub = nullptr;
        freeNode(node);
    }
}

}  // namespace

// Empties this node without freeing it, and takes the siblings after it along with their subtrees.
// Siblings before it are not touched, so a node in the middle of a list must be unlinked first if
// it or its followers are to be handled alone. A tree in m_pChain is not released.
void KeyValues::ReleaseContents() {
    auto freeNode = [](KeyValues* node) {
        // The nodes are ended by hand in the same order as in Destroy(): text first, then the
        // destructor, then the slot goes back to the system.
        node->FreeValues();
        node->~KeyValues();
        KeyValuesSystem()->FreeNode(node);
    };
    KeyValues* children = m_pSub;
    m_pSub = nullptr;
    DestroyList(children, &KeyValues::m_pPeer, &KeyValues::m_pSub, freeNode);

    // The following siblings, up to the end of the list or back to this node.
    KeyValues* siblings = m_pPeer;
    // Cleared before the walk, so a list that leads back here ends at this node instead of
    // circling.
    m_pPeer = nullptr;
    for (KeyValues* p = siblings; p; p = p->m_pPeer) {
        // Cuts a ring just before this node. Without the cut DestroyList() would reach this node
        // and free it while its caller still uses it.
        if (p->m_pPeer == this) {
            p->m_pPeer = nullptr;
            break;
        }
    }
    // A node that is its own sibling has nothing else to free.
    if (siblings != this) DestroyList(siblings, &KeyValues::m_pPeer, &KeyValues::m_pSub, freeNode);

    FreeValues();
}

// Ends the node, its children and its following siblings; the pointer is dead afterwards. Meant
// for nodes made with new, since the memory goes back to KeyValuesSystem().
void KeyValues::Destroy() {
    ReleaseContents();
    this->~KeyValues();
    KeyValuesSystem()->FreeNode(this);
}

// Copies the name, the value and the whole subtree. The copy gets no siblings and no chain, and
// the caller owns it. Clone() and CopyChildrenTo() call each other, so stack use grows with the
// depth of the tree.
KeyValues* KeyValues::Clone() const {
    KeyValues* copy = new KeyValues(nullptr);
    copy->m_iKeyName = m_iKeyName;
    copy->m_iDataType = m_iDataType;
    switch (m_iDataType) {
        case TYPE_STRING:
            copy->m_sValue = CopyText(m_sValue ? m_sValue : "");
            break;
        case TYPE_WSTRING:
            copy->m_wsValue = CopyWide(m_wsValue ? m_wsValue : u"");
            break;
        case TYPE_UINT64:
            copy->m_sValue = new char[8];
            // The block is eight raw bytes without a terminator, so CopyText() would stop at the
            // first zero byte or run past the end.
            std::memcpy(copy->m_sValue, m_sValue, 8);
            break;
        default:
            // Copies the raw storage of the value. For TYPE_PTR this copies the address, so both
            // nodes point at the same object.
            std::memcpy(static_cast<void*>(&copy->m_pValue), &m_pValue, sizeof m_pValue);
            break;
    }
    CopyChildrenTo(copy);
    return copy;
}

void KeyValues::CopyChildrenTo(KeyValues* target) const {
    if (!target) return;
    // Appended after whatever the target already has, so nothing is lost.
    KeyValues* last = target->m_pSub;
    while (last && last->m_pPeer) last = last->m_pPeer;
    for (const KeyValues* child = m_pSub; child; child = child->m_pPeer) {
        KeyValues* copy = child->Clone();
        if (last)
            last->m_pPeer = copy;
        else
            target->m_pSub = copy;
        last = copy;
    }
}

// ---------------------------------------------------------------------------
// Navigation

const char* KeyValues::NameText() const { return KeyValuesSystem()->NameForSymbol(m_iKeyName); }

// Interns the name and keeps only its symbol, so later comparisons are between integers.
void KeyValues::SetName(const char* name) { m_iKeyName = KeyValuesSystem()->SymbolForName(name, true); }

// Searches direct children only, without the chain that LookupPath() falls back on, and returns
// the first of several with the same name.
KeyValues* KeyValues::FindKeyBySymbol(int32_t symbol) const {
    for (KeyValues* child = m_pSub; child; child = child->m_pPeer)
        if (child->m_iKeyName == symbol) return child;
    return nullptr;
}

// Walks one segment per round: "a/b" finds a among this node's children, then b among a's. A null
// or empty path is this node, which the store methods use to write to themselves. With create set,
// missing nodes are added at the end of the list; without it the first miss returns null. A
// trailing slash changes nothing, as the loop ends at the terminator.
KeyValues* KeyValues::LookupPath(const char* path, bool create) {
    if (!path || !*path) return this;
    KeyValues* node = this;
    const char* p = path;
    while (*p) {
        const char* slash = std::strchr(p, '/');
        const size_t length = slash ? static_cast<size_t>(slash - p) : std::strlen(p);
        // Segments fit a fixed buffer; longer ones get a heap copy rather
        // than being cut to a different name.
        char local[kPathSegmentSize];
        // Up to 255 characters leave room for the terminator in the local buffer; 256 or more use
        // the heap.
        char* segment = length < sizeof local ? local : new char[length + 1];
        std::memcpy(segment, p, length);
        segment[length] = '\0';

        // A name never interned cannot be any child's name.
        const int32_t symbol = KeyValuesSystem()->SymbolForName(segment, create);
        KeyValues* found = nullptr;
        KeyValues* last = nullptr;
        if (symbol != KEYSYMBOL_NONE) {
            for (KeyValues* child = node->m_pSub; child; child = child->m_pPeer) {
                last = child;
                if (child->m_iKeyName == symbol) {
                    found = child;
                    break;
                }
            }
        }
        // The chained tree is asked for this one segment and creates nothing. A hit there moves
        // the rest of the walk into that tree.
        if (!found && node->m_pChain) found = node->m_pChain->LookupPath(segment, false);
        if (!found && create) {
            found = new KeyValues(segment);
            // The search above leaves the final child in last when it ran through without a match.
            // It is null if the search was skipped or there are no children, so the end is looked
            // up here.
            if (!last)
                for (last = node->m_pSub; last && last->m_pPeer;) last = last->m_pPeer;
            if (last)
                last->m_pPeer = found;
            else
                node->m_pSub = found;
            // A node that gains a child becomes a section and no longer reports a value type.
            node->m_iDataType = TYPE_NONE;
        }
        // Freed before the miss below can return, so both ways out release a heap segment.
        if (segment != local) delete[] segment;
        if (!found) return nullptr;
        node = found;
        if (!slash) break;
        p = slash + 1;
    }
    return node;
}

// The node becomes part of this tree and is released with it. Its own m_pPeer is kept, so passing
// the head of a list appends the whole list. Each call walks to the end of the children.
void KeyValues::AppendChild(KeyValues* node) {
    if (!node) return;
    if (!m_pSub) {
        m_pSub = node;
    } else {
        KeyValues* last = m_pSub;
        while (last->m_pPeer) last = last->m_pPeer;
        last->m_pPeer = node;
    }
    m_iDataType = TYPE_NONE;
}

KeyValues* KeyValues::CreateChildFromToken(const char* text) {
    KeyValues* child = new KeyValues(text);
    // The escape setting is held per node, so a child has to inherit it explicitly.
    child->m_bEscapes = m_bEscapes;
    AppendChild(child);
    return child;
}

// ---------------------------------------------------------------------------
// Typed reads

namespace {

// Takes the first four bytes through memcpy, which avoids reading one type through a pointer to
// another.
int32_t Raw32(const void* number) {
    int32_t v;
    std::memcpy(&v, number, sizeof v);
    return v;
}

// Widening through int64_t keeps the sign: -1 becomes 0xFFFFFFFFFFFFFFFF, not 0x00000000FFFFFFFF.
uint64_t SignExtend(int32_t v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); }

}  // namespace

// The default is returned only when the key is missing. A key that exists is converted by its
// type, and a 64-bit value reads as 0.
int KeyValues::IntAt(const char* path, int defaultValue) {
    KeyValues* key = LookupPath(path, false);
    if (!key) return defaultValue;
    switch (key->m_iDataType) {
        case TYPE_STRING:
            return kvtext::AtoI(key->m_sValue);
        case TYPE_INT:
            return key->m_iValue;
        case TYPE_FLOAT:
            return kvtext::TruncateToInt(key->m_flValue);
        case TYPE_WSTRING:
            return kvtext::WideAtoI(key->m_wsValue);
        case TYPE_UINT64:
            return 0;
        default:
            return Raw32(&key->m_pValue);
    }
}

uint64_t KeyValues::Uint64At(const char* path, uint64_t defaultValue) {
    KeyValues* key = LookupPath(path, false);
    if (!key) return defaultValue;
    switch (key->m_iDataType) {
        case TYPE_STRING:
            return SignExtend(kvtext::AtoI(key->m_sValue));
        case TYPE_INT:
            return SignExtend(key->m_iValue);
        case TYPE_FLOAT:
            return SignExtend(kvtext::TruncateToInt(key->m_flValue));
        case TYPE_WSTRING:
            return SignExtend(kvtext::WideAtoI(key->m_wsValue));
        case TYPE_UINT64:
            return ReadUint64(key->m_sValue);
        default:
            return SignExtend(Raw32(&key->m_pValue));
    }
}

// A key that exists but has another type, wide text included, reads as 0 and not as the default.
float KeyValues::FloatAt(const char* path, float defaultValue) {
    KeyValues* key = LookupPath(path, false);
    if (!key) return defaultValue;
    switch (key->m_iDataType) {
        case TYPE_STRING:
            return ToFloat(kvtext::AtoF(key->m_sValue));
        case TYPE_INT:
            return static_cast<float>(key->m_iValue);
        case TYPE_FLOAT:
            return key->m_flValue;
        case TYPE_UINT64:
            // The stored bits are taken as signed, so a block of eight 0xFF bytes reads as -1.
            return static_cast<float>(static_cast<int64_t>(ReadUint64(key->m_sValue)));
        default:
            return 0.0f;
    }
}

// The default covers a missing key only; an existing key of another type gives null.
void* KeyValues::PointerAt(const char* path, void* defaultValue) {
    KeyValues* key = LookupPath(path, false);
    if (!key) return defaultValue;
    return key->m_iDataType == TYPE_PTR ? key->m_pValue : nullptr;
}

// A missing key gives all zeros. Single numbers fill the first channel only and keep their low
// byte, so 300 becomes 44.
Color KeyValues::ColorAt(const char* path) {
    Color color(0, 0, 0, 0);
    KeyValues* key = LookupPath(path, false);
    if (!key) return color;
    switch (key->m_iDataType) {
        case TYPE_COLOR:
            color.SetColor(key->m_Color[0], key->m_Color[1], key->m_Color[2], key->m_Color[3]);
            break;
        case TYPE_INT:
            color[0] = static_cast<uint8_t>(key->m_iValue & 0xFF);
            break;
        case TYPE_FLOAT:
            color[0] = static_cast<uint8_t>(kvtext::TruncateToInt(key->m_flValue) & 0xFF);
            break;
        case TYPE_STRING: {
            // Four numbers separated by blanks; missing ones stay 0.
            const char* p = key->m_sValue ? key->m_sValue : "";
            for (int i = 0; i < 4; ++i) {
                int used = 0;
                const double v = kvtext::ParseFloat(p, -1, &used);
                // Stops at the first piece that is not a number: "255 128 0" sets three channels
                // and leaves the fourth at 0.
                if (used == 0) break;
                color[i] = static_cast<uint8_t>(kvtext::TruncateToInt(v) & 0xFF);
                p += used;
            }
            break;
        }
        default:
            break;
    }
    return color;
}

// The text form of a number value, as both string readers convert it.
void KeyValues::FormatNumber(char* text, size_t size) const {
    switch (m_iDataType) {
        case TYPE_INT:
        case TYPE_PTR:
            std::snprintf(text, size, "%d", Raw32(&m_pValue));
            break;
        case TYPE_FLOAT:
            std::snprintf(text, size, "%f", static_cast<double>(m_flValue));
            break;
        case TYPE_UINT64:
            // Printed as signed, so a value with the top bit set comes out negative.
            std::snprintf(text, size, "%lld", static_cast<long long>(ReadUint64(m_sValue)));
            break;
        default:
            if (size) text[0] = '\0';
            break;
    }
}

// Reading a number or wide text as a string changes the node: the text is stored as its new value
// and the type becomes TYPE_STRING. This gives the returned pointer an owner. It stays good until
// the node's text is replaced or released. A float of 0.5 is from then on the string "0.500000".
const char* KeyValues::StringAt(const char* path, const char* defaultValue) {
    KeyValues* key = LookupPath(path, false);
    if (!key) return defaultValue;
    char text[64];
    switch (key->m_iDataType) {
        case TYPE_STRING:
            return key->m_sValue ? key->m_sValue : "";
        case TYPE_INT:
        case TYPE_PTR:
        case TYPE_FLOAT:
        case TYPE_UINT64:
            key->FormatNumber(text, sizeof text);
            break;
        case TYPE_WSTRING: {
            static char s_converted[512];
            // A failed conversion leaves the node's value and type as they were.
            if (!kvtext::Utf16ToUtf8(key->m_wsValue, s_converted, sizeof s_converted)) return defaultValue;
            key->StoreStringAt(nullptr, s_converted);
            return key->m_sValue;
        }
        default:
            return defaultValue;
    }
    // The local text ends with this call, so the node takes a copy and the pointer returned is the
    // node's own. The null path means the node itself.
    key->StoreStringAt(nullptr, text);
    return key->m_sValue;
}

// The counterpart of StringAt(): anything that is not already wide text is converted and stored
// back, which turns the node into TYPE_WSTRING.
const char16_t* KeyValues::WideStringAt(const char* path, const char16_t* defaultValue) {
    KeyValues* key = LookupPath(path, false);
    if (!key) return defaultValue;
    char text[64];
    switch (key->m_iDataType) {
        case TYPE_WSTRING:
            return key->m_wsValue ? key->m_wsValue : u"";
        case TYPE_INT:
        case TYPE_PTR:
        case TYPE_FLOAT:
        case TYPE_UINT64:
            key->FormatNumber(text, sizeof text);
            break;
        case TYPE_STRING: {
            static char16_t s_converted[512];
            if (!kvtext::Utf8ToUtf16(key->m_sValue, s_converted, 512)) return defaultValue;
            key->StoreWideStringAt(nullptr, s_converted);
            return key->m_wsValue;
        }
        default:
            return defaultValue;
    }
    char16_t wide[64];
    // FormatNumber() yields plain ASCII, so widening each character is enough and no UTF-8
    // decoding is needed.
    kvtext::WidenAscii(text, wide, 64);
    key->StoreWideStringAt(nullptr, wide);
    return key->m_wsValue;
}

// A section also has TYPE_NONE, so the children are checked to tell it from an empty key.
bool KeyValues::IsBlankAt(const char* path) {
    KeyValues* key = LookupPath(path, false);
    return !key || (key->m_iDataType == TYPE_NONE && !key->m_pSub);
}

KeyValues::types_t KeyValues::GetValueType(const char* path) {
    KeyValues* key = LookupPath(path, false);
    return key ? key->m_iDataType : TYPE_NONE;
}

// ---------------------------------------------------------------------------
// Typed writes

void KeyValues::StoreStringAt(const char* path, const char* text) {
    KeyValues* key = LookupPath(path, true);
    if (!key) return;
    // Copied before the old value goes: the text may be that value.
    char* copy = CopyText(text ? text : "");
    key->FreeValues();
    key->m_sValue = copy;
    key->m_iDataType = TYPE_STRING;
}

void KeyValues::StoreWideStringAt(const char* path, const char16_t* text) {
    KeyValues* key = LookupPath(path, true);
    if (!key) return;
    // Wide text is copied first for the same reason as in StoreStringAt().
    char16_t* copy = CopyWide(text ? text : u"");
    key->FreeValues();
    key->m_wsValue = copy;
    key->m_iDataType = TYPE_WSTRING;
}

// Leaves any text buffer from an earlier string value allocated; the next text store or the node's
// release frees it. Until then the type alone decides which field is read.
void KeyValues::StoreIntAt(const char* path, int value) {
    KeyValues* key = LookupPath(path, true);
    if (!key) return;
    key->m_iValue = value;
    key->m_iDataType = TYPE_INT;
}

void KeyValues::StoreFloatAt(const char* path, float value) {
    KeyValues* key = LookupPath(path, true);
    if (!key) return;
    key->m_flValue = value;
    key->m_iDataType = TYPE_FLOAT;
}

void KeyValues::StorePointerAt(const char* path, void* value) {
    KeyValues* key = LookupPath(path, true);
    if (!key) return;
    key->m_pValue = value;
    key->m_iDataType = TYPE_PTR;
}

void KeyValues::StoreColorAt(const char* path, Color value) {
    KeyValues* key = LookupPath(path, true);
    if (!key) return;
    for (int i = 0; i < 4; ++i) key->m_Color[i] = value[i];
    key->m_iDataType = TYPE_COLOR;
}

void KeyValues::StoreUint64At(const char* path, uint64_t value) {
    KeyValues* key = LookupPath(path, true);
    if (!key) return;
    // Kept in the m_sValue buffer as eight bytes with no terminator, so it must be read through
    // ReadUint64() and not as text.
    char* block = new char[8];
    WriteUint64(block, value);
    key->FreeValues();
    key->m_sValue = block;
    key->m_iDataType = TYPE_UINT64;
}

// ---------------------------------------------------------------------------
// Reading text

const char* KeyValues::ReadToken(CUtlDataBuffer& buffer, bool& wasQuoted) {
    wasQuoted = false;
    if (!buffer.IsValid()) return nullptr;

    // The rest of the text is scanned in place: blanks and comments are
    // skipped here, and only quoted text with escape characters goes
    // through the buffer's delimited reader. The results, the position and
    // the buffer's error bit are the same as reading it step by step.
    int available = buffer.MaxPut() - buffer.ReadPos();
    if (!buffer.ClampPeek(0, available)) {
        buffer.SkipWhitespace();  // at the end: sets the get bit
        return nullptr;
    }
    const char* text = static_cast<const char*>(buffer.PeekAt(available));
    if (!text) return nullptr;
    int skip = 0;
    for (;;) {
        while (skip < available && (CharClass(text[skip]) & kSpace)) ++skip;
        // Comments are recognised only where a token could start, so the bare word a//b stays
        // whole. After a comment the loop goes round again, since more blanks or another comment
        // may follow.
        if (skip + 1 < available && text[skip] == '/' && text[skip + 1] == '/') {
            const void* lf = std::memchr(text + skip, '\n', static_cast<size_t>(available - skip));
            // Continues after the line feed; a comment on the last line without one uses up the
            // rest.
            skip = lf ? static_cast<int>(static_cast<const char*>(lf) - text) + 1 : available;
            continue;
        }
        break;
    }
    if (skip >= available) {
        buffer.SetReadPos(CUtlDataBuffer::SEEK_FROM_CURRENT, skip);
        buffer.SkipWhitespace();
        return nullptr;
    }
    text += skip;
    available -= skip;

    if (*text == '"') {
        wasQuoted = true;
        CUtlCharConversion* conversion = m_bEscapes ? CharConversion_EscapedStrings() : CharConversion_PlainStrings();
        const char escape = conversion->EscapeChar();
        // Copied while scanning for the closing quote; an escape character
        // hands the whole token to the delimited reader instead.
        int i = 1;
        int kept = 0;
        while (i < available) {
            const char c = text[i];
            if (c == '"' || c == escape) break;
            // Characters past the limit are dropped, yet the scan goes on to the closing quote, so
            // the next token still starts in the right place.
            if (kept < kTokenSize - 1) s_tokenBuffer[kept++] = c;
            ++i;
        }
        if (i < available && text[i] == '"') {
            s_tokenBuffer[kept] = '\0';
            // i counts the opening quote and the added 1 covers the closing one. Two blanks and
            // "ab" give skip 2 and i 3, so the position moves by 6.
            buffer.SetReadPos(CUtlDataBuffer::SEEK_FROM_CURRENT, skip + i + 1);
            return s_tokenBuffer;
        }
        // Also reached when the closing quote is missing. The partial copy is dropped and the
        // position set to the opening quote, so the delimited reader sees the token from its
        // start.
        s_tokenBuffer[0] = '\0';
        buffer.SetReadPos(CUtlDataBuffer::SEEK_FROM_CURRENT, skip);
        buffer.ReadDelimited(conversion, s_tokenBuffer, kTokenSize);
        return s_tokenBuffer;
    }
    // A brace is a token by itself even with no blank after it, so {a reads as { and then a.
    if (*text == '{' || *text == '}') {
        s_tokenBuffer[0] = *text;
        s_tokenBuffer[1] = '\0';
        buffer.SetReadPos(CUtlDataBuffer::SEEK_FROM_CURRENT, skip + 1);
        return s_tokenBuffer;
    }

    // A bare word runs to whitespace, a quote mark, a brace or the end.
    int n = 0;
    int kept = 0;
    while (n < available && !(CharClass(text[n]) & kWordEnd)) {
        if (kept < kTokenSize - 1) s_tokenBuffer[kept++] = text[n];
        ++n;
    }
    s_tokenBuffer[kept] = '\0';
    // A bare word beyond 1023 characters is cut and reported, while the position still moves past
    // all of it.
    if (n > kept) s_errorTrail.Report(" ReadToken overflow");
    buffer.SetReadPos(CUtlDataBuffer::SEEK_FROM_CURRENT, skip + n);
    return s_tokenBuffer;
}

// Picks the narrowest type that uses up the whole token. "12" is used up by the integer scan and
// becomes an int; "1.5" gives 1 character to the integer scan and 3 to the float scan, so it
// becomes a float; "12abc" is used up by neither and stays a string. Quoted tokens are treated
// alike.
void KeyValues::SetValueFromToken(const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    if (length > 0) {
        int intUsed = 0;
        const int32_t asInt = kvtext::ParseInt(text, -1, 10, &intUsed);
        const int floatUsed = kvtext::DecimalFloatLength(text, -1);
        if (floatUsed > intUsed && floatUsed == length) {
            m_flValue = ToFloat(kvtext::ParseFloat(text, -1, nullptr));
            m_iDataType = TYPE_FLOAT;
            return;
        }
        if (intUsed == length) {
            m_iValue = asInt;
            m_iDataType = TYPE_INT;
            return;
        }
    }
    char* copy = CopyText(text);
    FreeValues();
    m_sValue = copy;
    m_iDataType = TYPE_STRING;
}

// The opening brace has been read by the caller, so the count starts at 1. For "a { b 1 } }" it
// goes 2, 1, 0 and stops after the last brace. Running out of text also ends it.
void KeyValues::SkipSection(CUtlDataBuffer& buffer) {
    // Counts braces without building anything, so any nesting is consumed
    // in constant stack.
    int64_t open = 1;
    bool quoted;
    while (open > 0) {
        const char* token = ReadToken(buffer, quoted);
        if (!token) return;
        if (quoted) continue;
        if (token[0] == '{' && !token[1]) ++open;
        if (token[0] == '}' && !token[1]) --open;
    }
}

// Reads key and value pairs up to the closing brace, which it consumes; the opening one was read
// by the caller. Problems are reported and end this section only, keeping the children read so
// far. A repeated key gets a second node, and LookupPath() finds the first.
void KeyValues::RecursiveLoadFromBuffer(CUtlDataBuffer& buffer, int depth) {
    s_errorTrail.Push(m_iKeyName);
    const int keySlot = s_errorTrail.Push(KEYSYMBOL_NONE);

    // The section may already have children from an earlier load; new ones go after them.
    KeyValues* last = m_pSub;
    while (last && last->m_pPeer) last = last->m_pPeer;

    for (;;) {
        bool quoted;
        const char* name = ReadToken(buffer, quoted);
        if (!name) {
            s_errorTrail.Report("RecursiveLoadFromBuffer:  got EOF instead of keyname");
            break;
        }
        if (!*name) {
            s_errorTrail.Report("RecursiveLoadFromBuffer:  got empty keyname");
            break;
        }
        // Only a bare brace closes the section; "}" in quotes is an ordinary key name.
        if (name[0] == '}' && !quoted) break;

        // Linked after the last child directly: a long section stays linear.
        KeyValues* child = new KeyValues(name);
        child->m_bEscapes = m_bEscapes;
        if (last)
            last->m_pPeer = child;
        else
            m_pSub = child;
        last = child;
        m_iDataType = TYPE_NONE;
        s_errorTrail.Reset(keySlot, child->m_iKeyName);

        const char* value = ReadToken(buffer, quoted);
        if (!value) {
            s_errorTrail.Report("RecursiveLoadFromBuffer:  got NULL key");
            break;
        }
        // The brace was consumed as this key's value, so it ends the section, and the key stays
        // behind without a value.
        if (value[0] == '}' && !quoted) {
            s_errorTrail.Report("RecursiveLoadFromBuffer:  got } in key");
            break;
        }
        if (value[0] == '{' && !quoted) {
            // The child pushes its own name when it loads, so leaving it in this slot would list
            // it twice.
            s_errorTrail.Reset(keySlot, KEYSYMBOL_NONE);
            // Limits the recursion. A section that is too deep keeps its node but no contents, and
            // skipping to its matching brace lets this section go on with its next key.
            if (depth + 1 >= kMaxLoadDepth) {
                s_errorTrail.Report("RecursiveLoadFromBuffer:  sections nested too deeply");
                child->SkipSection(buffer);
            } else {
                child->RecursiveLoadFromBuffer(buffer, depth + 1);
            }
        } else {
            child->SetValueFromToken(value);
        }
    }

    // Matches the two pushes at the top. Every way out of the loop is a break, so these always
    // run.
    s_errorTrail.Pop();
    s_errorTrail.Pop();
}

bool KeyValues_IsSafeIncludePath(const char* path) { return path && IncludePathIsSafe(path); }

// Loads a file named relative to the including one and returns its tree, owned by the caller, or
// null if it was refused or could not be read. The current node supplies only the escape setting.
KeyValues* KeyValues::ParseIncludedKeys(const char* includingFile, const char* token, IFileSystem* fileSystem,
                                        const char* pathId) {
    if (!IncludePathIsSafe(token)) {
        DevMsg("KeyValues::ParseIncludedKeys: refused included file path %s\n", token);
        return nullptr;
    }
    // Ends the chain when a file includes itself, directly or through others.
    if (s_includeDepth >= kMaxIncludeDepth) {
        DevMsg("KeyValues::ParseIncludedKeys: includes nested too deeply at %s\n", token);
        return nullptr;
    }
    // The including file's folder, then the token.
    size_t folder = 0;
    if (includingFile)
        for (size_t i = 0; includingFile[i]; ++i)
            if (includingFile[i] == '\\' || includingFile[i] == '/') folder = i + 1;
    const size_t tokenLength = std::strlen(token);
    // Equality is refused too, because the terminator needs the last byte.
    if (folder + tokenLength >= kIncludePathSize) {
        // Cutting the name would name a different file.
        DevMsg("KeyValues::ParseIncludedKeys: included file path too long: %s\n", token);
        return nullptr;
    }
    char path[kIncludePathSize];
    if (folder) std::memcpy(path, includingFile, folder);
    std::memcpy(path + folder, token, tokenLength + 1);

    // From here on only path is used: the token lies in the static buffer that the nested load
    // overwrites. The path is also the tree's name until its first section renames it.
    KeyValues* tree = new KeyValues(path);
    tree->m_bEscapes = m_bEscapes;
    ++s_includeDepth;
    const bool loaded = tree->ParseFile(fileSystem, path, pathId);
    --s_includeDepth;
    if (!loaded) {
        DevMsg("KeyValues::ParseIncludedKeys: Couldn't load included keyvalue file %s\n", path);
        tree->Destroy();
        return nullptr;
    }
    return tree;
}

// The first section loads into this node and renames it; further ones become its siblings in file
// order. Returns true even for malformed text, which shows up only in the developer messages.
bool KeyValues::LoadFromBuffer(const char* fileName, CUtlDataBuffer& buffer, IFileSystem* fileSystem,
                               const char* pathId) {
    // An included file's load must not leave its name on the including one's reports.
    const KeyValuesErrorTrail savedTrail = s_errorTrail;
    s_errorTrail.BeginLoad(fileName);

    KeyValues* included = nullptr;
    KeyValues* includedLast = nullptr;
    KeyValues* section = nullptr;
    for (;;) {
        bool quoted;
        const char* token = ReadToken(buffer, quoted);
        if (!token || !*token) break;

        // Checked only between sections; inside one, the same word is an ordinary key.
        if (V_CompareNoCase(token, "#include") == 0) {
            token = ReadToken(buffer, quoted);
            if (!token || !*token) {
                s_errorTrail.Report("#include is NULL ");
            } else if (fileSystem) {
                if (KeyValues* tree = ParseIncludedKeys(fileName, token, fileSystem, pathId)) {
                    if (includedLast)
                        includedLast->m_pPeer = tree;
                    else
                        included = tree;
                    // An included file may itself bring several sections, so the end of its list
                    // is found before the next include is attached.
                    includedLast = tree;
                    while (includedLast->m_pPeer) includedLast = includedLast->m_pPeer;
                }
            }
            continue;
        }

        if (!section) {
            section = this;
            SetName(token);
        } else {
            KeyValues* next = new KeyValues(token);
            next->m_bEscapes = m_bEscapes;
            // Inserted directly after the previous section, so siblings this node had before the
            // load end up behind the new ones.
            next->m_pPeer = section->m_pPeer;
            section->m_pPeer = next;
            section = next;
        }

        token = ReadToken(buffer, quoted);
        if (token && token[0] == '{' && !token[1] && !quoted)
            section->RecursiveLoadFromBuffer(buffer, 0);
        else
            s_errorTrail.Report("LoadFromBuffer: missing {");
    }

    // Included trees wait until the file is finished and go behind every sibling, so the file's
    // own sections come first in a search along the list.
    if (included) {
        KeyValues* last = this;
        while (last->m_pPeer) last = last->m_pPeer;
        last->m_pPeer = included;
    }
    s_errorTrail = savedTrail;
    return true;
}

// Null text counts as an empty load: it succeeds and changes nothing. The fileName serves error
// reports and gives the folder for includes.
bool KeyValues::LoadFromText(const char* fileName, const char* text, IFileSystem* fileSystem, const char* pathId) {
    if (!text) return true;
    CUtlDataBuffer buffer(text, static_cast<int>(std::strlen(text)),
                          CUtlDataBuffer::READ_ONLY | CUtlDataBuffer::TEXT_MODE);
    return LoadFromBuffer(fileName, buffer, fileSystem, pathId);
}

// Returns false when the file cannot be opened, is too large or no read buffer is available. After
// that the result is that of LoadFromBuffer().
bool KeyValues::ParseFile(IFileSystem* fileSystem, const char* fileName, const char* pathId) {
    if (!fileSystem) return false;
    FsHandle file = fileSystem->Open(fileName, "rb", pathId);
    if (!file) return false;
    const uint32_t size = fileSystem->Size(file);
    uint32_t alignment = 0;
    // One extra byte holds the terminator, and 64 bits keep the sum from wrapping. With size 1000
    // and alignment 512, 1001 is rounded up to 1024.
    uint64_t bufferSize = static_cast<uint64_t>(size) + 1;
    if (fileSystem->ReadSizeAlignment(file, &alignment) && alignment > 0)
        bufferSize = (bufferSize + alignment - 1) / alignment * alignment;
    if (bufferSize > kMaxFileBytes) {
        fileSystem->Close(file);
        return false;
    }
    char* memory = static_cast<char*>(fileSystem->AllocReadBuffer(file, static_cast<uint32_t>(bufferSize)));
    if (!memory) {
        fileSystem->Close(file);
        return false;
    }
    int32_t got = fileSystem->Read(memory, static_cast<int32_t>(size), file);
    // Keeps the terminator's index within the buffer: a failed read counts as 0 bytes and so loads
    // as empty text.
    if (got < 0) got = 0;
    if (static_cast<uint32_t>(got) > size) got = static_cast<int32_t>(size);
    memory[got] = '\0';
    // Closed before parsing, so nested includes do not hold a file open per level.
    fileSystem->Close(file);

    // strlen() ends the text at the first zero byte, which may come before the end of the file.
    CUtlDataBuffer buffer(memory, static_cast<int>(std::strlen(memory)),
                          CUtlDataBuffer::READ_ONLY | CUtlDataBuffer::TEXT_MODE);
    const bool result = LoadFromBuffer(fileName, buffer, fileSystem, pathId);
    // Freed only now, as the buffer reads straight from this memory. The nodes keep their own
    // copies of names and values.
    fileSystem->FreeReadBuffer(memory);
    return result;
}

// ---------------------------------------------------------------------------
// Writing text

bool KeyValues::SaveToFile(IFileSystem* fileSystem, const char* fileName, const char* pathId) {
    FsHandle file = fileSystem && fileName ? fileSystem->Open(fileName, "wb", pathId) : nullptr;
    if (!file) {
        DevMsg(1, "KeyValues::SaveToFile: couldn't open file \"%s\" in path \"%s\".\n", fileName ? fileName : "NULL",
               pathId ? pathId : "NULL");
        return false;
    }
    RecursiveSaveToFile(fileSystem, file, nullptr, 0);
    fileSystem->Close(file);
    return true;
}

// Writes the node as a quoted name and a braced block, indented by depth. Either target may be
// null, as SaveTarget skips it. Nested sections recurse with their own escape setting, while plain
// keys use that of the section holding them.
void KeyValues::RecursiveSaveToFile(IFileSystem* fileSystem, FsHandle file, CUtlDataBuffer* buffer, int depth) {
    const SaveTarget out{fileSystem, file, buffer};
    const bool escapes = m_bEscapes;

    out.Tabs(depth);
    out.Write("\"", 1);
    out.WriteEscaped(NameText(), escapes);
    out.Write("\"\n", 2);
    out.Tabs(depth);
    out.Write("{\n", 2);

    for (KeyValues* child = m_pSub; child; child = child->m_pPeer) {
        if (child->m_pSub) {
            child->RecursiveSaveToFile(fileSystem, file, buffer, depth + 1);
            continue;
        }
        char number[64];
        // The value is chosen before anything of the line is written, so a continue below drops
        // the key without leaving half a line.
        const char* plainValue = nullptr;  // written without escaping
        const char* escapedValue = nullptr;
        bool escapedName = false;
        switch (child->m_iDataType) {
            case TYPE_STRING:
                // Empty strings are left out, so such a key is missing after the text is loaded
                // again.
                if (!child->m_sValue || !*child->m_sValue) continue;
                escapedValue = child->m_sValue;
                escapedName = true;
                break;
            case TYPE_INT:
                std::snprintf(number, sizeof number, "%d", child->m_iValue);
                plainValue = number;
                break;
            case TYPE_FLOAT:
                std::snprintf(number, sizeof number, "%f", static_cast<double>(child->m_flValue));
                plainValue = number;
                break;
            case TYPE_UINT64:
                // Two hex digits per byte in stored order, lowest first: the value 1 is written as
                // 0100000000000000.
                for (int i = 0; i < 8; ++i)
                    std::snprintf(number + 2 * i, 3, "%02x", static_cast<unsigned char>(child->m_sValue[i]));
                plainValue = number;
                break;
            case TYPE_WSTRING: {
                static char s_converted[1024];
                // If the conversion fails, the key is left out of the output.
                if (!kvtext::Utf16ToUtf8(child->m_wsValue, s_converted, sizeof s_converted)) continue;
                escapedValue = s_converted;
                break;
            }
            case TYPE_COLOR:
                DevMsg(1, "KeyValues::RecursiveSaveToFile: TODO, missing code for TYPE_COLOR.\n");
                continue;
            // Pointers and keys without value or children produce no line.
            default:
                continue;
        }
        out.Tabs(depth + 1);
        out.Write("\"", 1);
        if (escapedName)
            out.WriteEscaped(child->NameText(), escapes);
        else
            out.Write(child->NameText());
        out.Write("\"\t\t\"", 4);
        if (escapedValue)
            out.WriteEscaped(escapedValue, escapes);
        else
            out.Write(plainValue);
        out.Write("\"\n", 2);
    }

    out.Tabs(depth);
    out.Write("}\n", 2);
}
