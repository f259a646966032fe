/*
 * Keeps a table of UTF-16 texts under case-insensitive token names and fills it from token files.
 * A file's bytes are brought to UTF-8, parsed as KeyValues, and each child of "Tokens" is widened
 * and stored through AddString and AddToken. The entries hold the texts, while a map from
 * lower-cased name to position serves the lookups, so both must change together. Lookups go from
 * name to index to text, and ConstructString builds on the index to fill named variables into a
 * text. The two converters at the top serve loading and lookups alike and keep every output
 * terminated.
 */
#include "host/guilocalize.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "engine/filesystem.h"
#include "lattice/keyvalues.h"

namespace host {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point of UTF-8 text; malformed and overlong sequences, and
// encoded surrogates, read as one replacement character per bad byte.
char32_t NextUtf8(const unsigned char*& p) {
    const unsigned char c = *p++;
    if (c < 0x80) return c;
    int extra = 0;
    char32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    // Only the lead byte has been consumed so far; q reads ahead, and p moves on only once the
    // whole sequence proves good. For E2 41 the E2 gives one replacement and the 41 is then read
    // as "A".
    const unsigned char* q = p;
    for (int i = 0; i < extra; ++i) {
        if ((q[i] & 0xC0) != 0x80) return kReplacement;  // also stops at the terminator
        cp = cp << 6 | (q[i] & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below 0x80, so C0 and then the stray
    // 80 each become a replacement.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    p = q + extra;
    return cp;
}

// The next code point of UTF-16 text; a lone surrogate is a replacement
// character.
char32_t NextWide(const char16_t*& p) {
    const char16_t c = *p++;
    if (c >= 0xD800 && c <= 0xDBFF) {
        // Looking at the next unit stays inside the text, since a high surrogate at the very end
        // is followed by the terminator, which fails this test. A unit that is no low surrogate is
        // left for the next call.
        if (*p >= 0xDC00 && *p <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (*p - 0xDC00);
            ++p;
            return cp;
        }
        return kReplacement;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return kReplacement;
    return c;
}

}  // namespace

// The size is in bytes and the result in units without the terminator: 8 bytes hold three units
// and the terminator. With no room for even a terminator nothing is written.
int32_t GuiLocalize::Utf8ToWide(const char* text, char16_t* wide, int32_t wideBytes) {
    const int32_t capacity = wideBytes / static_cast<int32_t>(sizeof(char16_t));
    if (!wide || capacity <= 0) return 0;
    int32_t n = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        const unsigned char* before = p;
        const char32_t cp = NextUtf8(p);
        const int32_t units = cp >= 0x10000 ? 2 : 1;
        // A pair that does not fit is left out whole.
        if (n + units > capacity - 1) {
            p = before;
            break;
        }
        if (units == 2) {
            wide[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            wide[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            wide[n++] = static_cast<char16_t>(cp);
        }
    }
    wide[n] = 0;
    return n;
}

// Returns the bytes written without the terminator. A null source gives an empty string; a buffer
// of no size is left untouched.
int32_t GuiLocalize::WideToUtf8(const char16_t* wide, char* text, int32_t bytes) {
    if (!text || bytes <= 0) return 0;
    int32_t n = 0;
    const char16_t* p = wide ? wide : u"";
    while (*p) {
        const char32_t cp = NextWide(p);
        char out[4];
        int32_t len = 0;
        if (cp < 0x80) {
            out[len++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            out[len++] = static_cast<char>(0xC0 | cp >> 6);
            out[len++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // U+20AC becomes E2 82 AC: the top four bits, then two groups of six.
            out[len++] = static_cast<char>(0xE0 | cp >> 12);
            out[len++] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out[len++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out[len++] = static_cast<char>(0xF0 | cp >> 18);
            out[len++] = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out[len++] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out[len++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        // Never half a character: the cut falls before one that does not fit.
        if (n + len > bytes - 1) break;
        for (int32_t i = 0; i < len; ++i) text[n++] = out[i];
    }
    text[n] = '\0';
    return n;
}

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 0x7F are where char is signed.
std::string GuiLocalize::Key(const char* token) {
    std::string key = token ? token : "";
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void GuiLocalize::Clear() {
    m_entries.clear();
    m_index.clear();
}

void GuiLocalize::AddToken(const std::string& token, const std::u16string& text) {
    const std::string key = Key(token.c_str());
    auto it = m_index.find(key);
    // A known token keeps its index and the spelling it was first added with; only its text
    // changes. Because this comes before the size check, a full table still accepts new texts for
    // old tokens.
    if (it != m_index.end()) {
        m_entries[static_cast<size_t>(it->second)].text = text;
        return;
    }
    if (static_cast<int32_t>(m_entries.size()) >= kMaxTokens) {
        std::fprintf(stderr, "localize: token table full; \"%s\" dropped\n", token.c_str());
        return;
    }
    m_entries.push_back({token, text, {}});
    m_index.emplace(key, static_cast<int32_t>(m_entries.size() - 1));
}

// Strips one leading '#', which FindIndex does not do. A miss travels as index -1 and comes back
// as null.
const char16_t* GuiLocalize::Find(const char* token) {
    ++m_findCalls;
    if (!token) return nullptr;
    if (token[0] == '#') ++token;
    return GetValueByIndex(FindIndex(token));
}

int32_t GuiLocalize::FindIndex(const char* token) {
    if (!token) return -1;
    // HUD elements look their tokens up every frame: a token that fits is
    // lower-cased on the stack, so a steady frame allocates nothing here.
    char lowered[128];
    size_t length = 0;
    for (; token[length] && length < sizeof lowered; ++length)
        lowered[length] = static_cast<char>(std::tolower(static_cast<unsigned char>(token[length])));
    // A character left at token[length] means the token is longer than 128 bytes and takes the
    // allocating path. One of exactly 128 fills the array with no terminator, hence the explicit
    // length. Both paths must fold case alike, or long tokens would not match their stored keys.
    const auto it =
        token[length] ? m_index.find(Key(token)) : m_index.find(std::string_view(lowered, length));
    return it == m_index.end() ? -1 : it->second;
}

const char16_t* GuiLocalize::GetValueByIndex(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_entries.size())) return nullptr;
    // The pointer leads into the entry's own string, so it must not be kept across a call that
    // adds tokens or clears the table.
    return m_entries[static_cast<size_t>(index)].text.c_str();
}

const char* GuiLocalize::GetNameByIndex(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_entries.size())) return nullptr;
    return m_entries[static_cast<size_t>(index)].name.c_str();
}

int32_t GuiLocalize::ConvertNarrowToWide(const char* text, char16_t* wide, int32_t wideBytes) {
    return Utf8ToWide(text, wide, wideBytes);
}

int32_t GuiLocalize::ConvertWideToNarrow(const char16_t* wide, char* text, int32_t bytes) {
    return WideToUtf8(wide, text, bytes);
}

void GuiLocalize::AddString(const char* token, const char16_t* value, const char* fileName) {
    if (!token || !*token || !value) return;
    // Stored without the '#', so that Find, which strips it too, arrives at the same key.
    if (token[0] == '#') ++token;
    AddToken(token, value);
    // A full table dropped the token.
    const int32_t index = FindIndex(token);
    if (index >= 0) m_entries[static_cast<size_t>(index)].file = fileName ? fileName : "";
}

// Copies the token's text with each %name% replaced by that variable: "%count% left" with count
// "3" gives "3 left". An unknown index gives an empty string, and null variables insert nothing.
void GuiLocalize::ConstructString(char16_t* buffer, int32_t bytes, int32_t tokenIndex, KeyValues* variables) {
    const int32_t capacity = bytes / static_cast<int32_t>(sizeof(char16_t));
    if (!buffer || capacity <= 0) return;
    int32_t n = 0;
    auto put = [&](char16_t c) {
        // Characters past the end are dropped while the scan runs on; the last unit stays reserved
        // for the terminator.
        if (n < capacity - 1) buffer[n++] = c;
    };
    const char16_t* format = GetValueByIndex(tokenIndex);
    for (const char16_t* p = format ? format : u""; *p; ++p) {
        if (*p != u'%') {
            put(*p);
            continue;
        }
        // A name is letters, digits and '_' up to a closing '%'; anything
        // else leaves the '%' as plain text ("100%", "%%").
        const char16_t* end = p + 1;
        while ((*end >= u'a' && *end <= u'z') || (*end >= u'A' && *end <= u'Z') ||
               (*end >= u'0' && *end <= u'9') || *end == u'_')
            ++end;
        char name[64];
        const int32_t nameLength = static_cast<int32_t>(end - (p + 1));
        if (*end != u'%' || nameLength == 0 || nameLength >= static_cast<int32_t>(sizeof(name))) {
            put(*p);
            // Takes the second '%' of "%%" along, so it cannot open a name: "%%count%" comes out
            // unchanged instead of having count filled in.
            if (*end == u'%' && nameLength == 0) put(*++p);
            continue;
        }
        std::u16string wideName(p + 1, end);
        // The name holds only ASCII here, so it narrows to one byte per unit and the length check
        // above guarantees that it fits.
        WideToUtf8(wideName.c_str(), name, static_cast<int32_t>(sizeof(name)));
        const char16_t* value = variables ? variables->WideStringAt(name, u"") : u"";
        for (const char16_t* v = value ? value : u""; *v; ++v) put(*v);
        // Resumes after the closing '%'. The inserted value is not scanned again, so a '%' inside
        // it stays plain text.
        p = end;
    }
    // A surrogate pair cut in half by the buffer's end is dropped whole.
    if (n > 0 && buffer[n - 1] >= 0xD800 && buffer[n - 1] <= 0xDBFF) --n;
    buffer[n] = 0;
}

// Returns the number of children walked under "Tokens", including those AddString turned away, 0
// when there is no such key, or -1 when the text does not parse.
int32_t GuiLocalize::AddText(const char* fileName, const std::string& text) {
    KeyValues* root = new KeyValues("lang");
    if (!root->LoadFromText(fileName ? fileName : "", text.c_str())) {
        root->Destroy();
        std::fprintf(stderr, "localize: \"%s\" is not token text\n", fileName ? fileName : "");
        return -1;
    }
    int32_t added = 0;
    KeyValues* tokens = root->FindKey("Tokens");
    for (KeyValues* t = tokens ? tokens->GetFirstChild() : nullptr; t; t = t->GetNextSibling()) {
        const char* value = t->StringAt(nullptr, "");
        // UTF-8 never yields more units than it has bytes (four bytes make two units, a bad byte
        // makes one), so this size always holds the whole value.
        std::vector<char16_t> wide(std::char_traits<char>::length(value) + 1);
        Utf8ToWide(value, wide.data(), static_cast<int32_t>(wide.size() * sizeof(char16_t)));
        AddString(t->NameText(), wide.data(), fileName ? fileName : "");
        ++added;
    }
    // The children belong to the root, so it can go only after the walk.
    root->Destroy();
    return added;
}

// Loads the files again in the order they were first named, so later files override earlier ones
// as before. The table is not cleared: indexes stay valid, and tokens gone from a file keep their
// old text. One failure does not stop the rest.
bool GuiLocalize::ReloadLocalizationFiles(IFileSystem* files) {
    ++m_reloads;
    bool all = true;
    const std::vector<std::string> names = m_files;
    for (const std::string& name : names)
        if (AddFile(files, name.c_str()) < 0) all = false;
    return all;
}

int32_t GuiLocalize::AddFile(IFileSystem* files, const char* fileName) {
    if (!files || !fileName) return -1;
    // Noted before the file is opened, and only once, so a file that is missing now is tried again
    // on reload.
    if (std::find(m_files.begin(), m_files.end(), fileName) == m_files.end()) m_files.emplace_back(fileName);
    FsHandle file = files->Open(fileName, "rb", nullptr);
    if (!file) {
        std::fprintf(stderr, "localize: no token file \"%s\"\n", fileName);
        return -1;
    }
    const uint32_t size = files->Size(file);
    if (size > kMaxFileBytes) {
        files->Close(file);
        std::fprintf(stderr, "localize: token file \"%s\" too large\n", fileName);
        return -1;
    }
    std::string bytes(size, '\0');
    const int32_t read = size ? files->Read(bytes.data(), static_cast<int32_t>(size), file) : 0;
    files->Close(file);
    if (read != static_cast<int32_t>(size)) return -1;
    // UTF-16 files (little-endian, with their mark) are brought to UTF-8.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string wide;
        // A trailing odd byte is ignored. The low byte comes first: 41 00 is "A".
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 static_cast<unsigned char>(bytes[i + 1]) << 8));
        // Three bytes per unit is the worst case, as a surrogate pair needs four for its two
        // units; the extra byte is for the terminator.
        std::string narrow(wide.size() * 3 + 1, '\0');
        const int32_t n = WideToUtf8(wide.c_str(), narrow.data(), static_cast<int32_t>(narrow.size()));
        narrow.resize(static_cast<size_t>(n));
        return AddText(fileName, narrow);
    }
    // The UTF-8 mark is removed so that the parser does not take it for part of the first word.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    return AddText(fileName, bytes);
}

bool GuiLocalize::AddFile(IFileSystem* files, const char* fileName, const char* pathId) {
    if (!fileName) return false;
    // Logs the name as it was given, placeholder included, even when the load then fails.
    m_addFileLog.push_back(std::string(fileName) + " " + (pathId ? pathId : "-"));
    std::string name = fileName;
    static const std::string kLanguage = "%language%";
    // "ui_%language%.txt" becomes "ui_english.txt". The loop ends because the replacement does not
    // contain the placeholder.
    for (std::string::size_type at = name.find(kLanguage); at != std::string::npos; at = name.find(kLanguage))
        name.replace(at, kLanguage.size(), "english");
    // A file not found here never reaches the reload list, unlike one passed straight to the other
    // overload.
    if (!files || !files->FileExists(name.c_str(), pathId)) return false;
    // A file that parses but holds no tokens still counts as loaded.
    return AddFile(files, name.c_str()) >= 0;
}

}  // namespace host
