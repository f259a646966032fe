/*
 * Turns text made of named brace blocks, each holding key and value pairs, into filled physics
 * structs. The constructor splits the whole text into blocks at once, and the parse methods then
 * walk that list through one shared cursor. A parse call consumes the current block whatever its
 * name is, so the caller has to look at the current name first and pick the matching method.
 * Malformed text sets a flag and leaves the blocks completed before the fault usable.
 */
#include "host/fakephysicstext.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/samename.h"

namespace host {

namespace {

enum class TokenKind { Word, Open, Close, End, Fault };

// Keeps a bare pointer into the caller's text, which must outlive the tokenizer.
class Tokenizer {
public:
    explicit Tokenizer(const char* text) : m_p(text ? text : "") {}

    // The word argument is written only on the way to Word or Fault; braces and the end leave its
    // old contents in place.
    TokenKind Next(std::string& word) {
        SkipSpaceAndComments();
        const char c = *m_p;
        if (c == 0) return TokenKind::End;
        if (c == '{') {
            ++m_p;
            return TokenKind::Open;
        }
        if (c == '}') {
            ++m_p;
            return TokenKind::Close;
        }
        // Clearing before the quote test lets an empty quoted string come back as a Word of length
        // zero.
        word.clear();
        if (c == '"') {
            ++m_p;
            while (*m_p != '"') {
                // A quoted string has to close on its own line, so a forgotten quote faults there
                // instead of swallowing the following lines.
                if (*m_p == 0 || *m_p == '\n' || *m_p == '\r') return TokenKind::Fault;
                if (!Append(word, *m_p++)) return TokenKind::Fault;
            }
            ++m_p;
            return TokenKind::Word;
        }
        while (*m_p != 0 && !IsSpace(*m_p) && *m_p != '{' && *m_p != '}' && *m_p != '"') {
            // A comment may touch a bare word: abc//x yields abc, while the single slash in a/b
            // stays part of the word.
            if (m_p[0] == '/' && m_p[1] == '/') break;
            if (!Append(word, *m_p++)) return TokenKind::Fault;
        }
        return TokenKind::Word;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool Append(std::string& word, char c) {
        // A word of exactly the limit is accepted; one byte more becomes a Fault.
        if (word.size() >= kMaxPhysTextTokenBytes) return false;
        word.push_back(c);
        return true;
    }
    void SkipSpaceAndComments() {
        for (;;) {
            while (IsSpace(*m_p)) ++m_p;
            // The second character is read only when the first is a slash, so the test never goes
            // past the terminator. Looping handles several comment lines in a row.
            if (m_p[0] != '/' || m_p[1] != '/') return;
            while (*m_p != 0 && *m_p != '\n') ++m_p;
        }
    }

    const char* m_p;
};

// Copies into a fixed field, cut to fit and always terminated.
template <size_t N>
void CopyField(char (&field)[N], const std::string& value) {
    // One byte is held back for the terminator: a field of 4 given "steel" keeps "ste".
    const size_t n = value.size() < N - 1 ? value.size() : N - 1;
    std::memcpy(field, value.data(), n);
    field[n] = 0;
}

bool Is(const std::string& key, const char* name) { return SameName(key, name); }

PhysObjectParams ModuleDefaultParams() {
    PhysObjectParams params{};
    params.mass = 1.0f;
    params.inertia = 1.0f;
    params.damping = 0.1f;
    params.rotDamping = 0.1f;
    params.rotInertiaLimit = 0.05f;
    params.name = "DEFAULT";
    params.dragCoefficient = 1.0f;
    params.enableCollisions = true;
    return params;
}

// Three numbers separated by white space; missing ones read as 0.
Vector PhysTextVector(const std::string& value) {
    Vector out;
    const char* p = value.c_str();
    for (int i = 0; i < 3; ++i) {
        while (*p == ' ' || *p == '\t') ++p;
        // Once the text has run out, start equals p and the empty string converts to 0, so "1 2"
        // gives 1, 2, 0. Anything after the third number is ignored.
        const char* start = p;
        while (*p != 0 && *p != ' ' && *p != '\t') ++p;
        out[i] = PhysTextFloat(std::string(start, p));
    }
    return out;
}

}  // namespace

// Appends to the vector without clearing it. The result is true only if the text ends between
// blocks; on failure the block being read is dropped.
bool ReadPhysTextBlocks(const char* text, std::vector<PhysTextBlock>& blocks) {
    Tokenizer tokens(text);
    std::string word;
    for (;;) {
        TokenKind kind = tokens.Next(word);
        if (kind == TokenKind::End) return true;
        if (kind != TokenKind::Word) return false;
        PhysTextBlock block;
        block.name = word;
        if (tokens.Next(word) != TokenKind::Open) return false;
        for (;;) {
            kind = tokens.Next(word);
            if (kind == TokenKind::Close) break;
            if (kind != TokenKind::Word) return false;
            // Copied because the next call overwrites word with the value.
            std::string key = word;
            // A brace in the value position fails here, so blocks cannot nest.
            if (tokens.Next(word) != TokenKind::Word) return false;
            block.keys.emplace_back(std::move(key), word);
        }
        blocks.push_back(std::move(block));
    }
}

// Goes through double so that range can be checked before the cast, which is undefined for values
// that don't fit. "3.9" gives 3, "1e12" gives INT32_MAX, and text without a number gives 0.
int32_t PhysTextInt(const std::string& value) {
    const double d = std::strtod(value.c_str(), nullptr);
    // strtod accepts "nan", and NaN would slip through both comparisons below.
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

float PhysTextFloat(const std::string& value) {
    const double d = std::strtod(value.c_str(), nullptr);
    if (std::isnan(d)) return 0.0f;
    // Also catches infinity, so "1e50" and "inf" both become FLT_MAX.
    if (d > FLT_MAX) return FLT_MAX;
    if (d < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(d);
}

FakeKeyParser::FakeKeyParser(const char* text) : keyValues(text ? text : "") {
    truncated = !ReadPhysTextBlocks(keyValues.c_str(), m_blocks);
}

// The empty result marks the end, but a block whose name is an empty quoted string looks the same.
const char* FakeKeyParser::GetCurrentBlockName() {
    return Finished() ? "" : m_blocks[m_current].name.c_str();
}

// Moves the cursor before the caller looks at the block, so a parse that returns early has still
// consumed it.
const PhysTextBlock* FakeKeyParser::Take() {
    if (Finished()) return nullptr;
    return &m_blocks[m_current++];
}

void FakeKeyParser::ParseSolid(PhysSolid* solid, IDravixKeyHandler* handler) {
    const PhysTextBlock* block = Take();
    if (!block) return;
    ++parses;
    if (!solid) return;
    // Defaults come either from the handler or from the built-in values, not both.
    if (handler) {
        handler->SetDefaults(solid);
    } else {
        *solid = PhysSolid{};
        solid->params = ModuleDefaultParams();
    }
    // Pairs run in text order, so a repeated key ends with its last value.
    for (const auto& [key, value] : block->keys) {
        if (Is(key, "index"))
            solid->index = PhysTextInt(value);
        else if (Is(key, "name"))
            CopyField(solid->name, value);
        else if (Is(key, "parent"))
            CopyField(solid->parent, value);
        else if (Is(key, "surfaceprop"))
            CopyField(solid->surfaceprop, value);
        else if (Is(key, "mass"))
            solid->params.mass = PhysTextFloat(value);
        else if (Is(key, "inertia"))
            solid->params.inertia = PhysTextFloat(value);
        else if (Is(key, "damping"))
            solid->params.damping = PhysTextFloat(value);
        else if (Is(key, "rotdamping"))
            solid->params.rotDamping = PhysTextFloat(value);
        else if (Is(key, "drag"))
            solid->params.dragCoefficient = PhysTextFloat(value);
        else if (Is(key, "volume"))
            solid->params.volume = PhysTextFloat(value);
        // The handler sees every pair, recognised or not, after the field is stored, so it can
        // override the result.
        if (handler) handler->ReadKey(solid, key.c_str(), value.c_str());
    }
}

void FakeKeyParser::ParseFluid(PhysFluid* fluid, IDravixKeyHandler* handler) {
    const PhysTextBlock* block = Take();
    if (!block) return;
    ++parses;
    if (!fluid) return;
    if (handler)
        handler->SetDefaults(fluid);
    else
        *fluid = PhysFluid{};
    for (const auto& [key, value] : block->keys) {
        if (Is(key, "index"))
            fluid->index = PhysTextInt(value);
        else if (Is(key, "surfaceprop"))
            CopyField(fluid->surfaceprop, value);
        else if (Is(key, "normal"))
            fluid->params.surfaceNormal = PhysTextVector(value);
        else if (Is(key, "distance"))
            fluid->params.surfaceDistance = PhysTextFloat(value);
        if (handler) handler->ReadKey(fluid, key.c_str(), value.c_str());
    }
}

void FakeKeyParser::ParseRagdollConstraint(PhysRagdollConstraint* constraint, IDravixKeyHandler* handler) {
    const PhysTextBlock* block = Take();
    if (!block) return;
    ++parses;
    if (!constraint) return;
    if (handler)
        handler->SetDefaults(constraint);
    else
        *constraint = PhysRagdollConstraint{};
    // Position in this array is the axis index: "yfriction" sets the torque of axes[1].
    static const char* const kFriction[3] = {"xfriction", "yfriction", "zfriction"};
    for (const auto& [key, value] : block->keys) {
        if (Is(key, "parent"))
            constraint->parentIndex = PhysTextInt(value);
        else if (Is(key, "child"))
            constraint->childIndex = PhysTextInt(value);
        for (int axis = 0; axis < 3; ++axis) {
            if (Is(key, kFriction[axis])) constraint->axes[axis].frictionTorque = PhysTextFloat(value);
        }
        if (handler) handler->ReadKey(constraint, key.c_str(), value.c_str());
    }
}

void FakeKeyParser::ParseCustom(void* data, IDravixKeyHandler* handler) {
    const PhysTextBlock* block = Take();
    if (!block) return;
    ++parses;
    // The data type is unknown here, so without a handler the block is only consumed and counted.
    if (!handler) return;
    handler->SetDefaults(data);
    for (const auto& [key, value] : block->keys) handler->ReadKey(data, key.c_str(), value.c_str());
}

// Keys are numeric slots and the table needs room for 128 bytes. Slots the block doesn't mention
// keep their contents.
void FakeKeyParser::ParseMaterialTable(uint8_t* table) {
    const PhysTextBlock* block = Take();
    if (!block) return;
    ++parses;
    if (!table) return;
    for (const auto& [key, value] : block->keys) {
        const int32_t index = PhysTextInt(key);
        if (index < 0 || index >= 128) continue;
        const int32_t surface = PhysTextInt(value);
        // Clamped before narrowing so large values don't wrap: 300 is stored as 255, not 44.
        table[index] = static_cast<uint8_t>(surface < 0 ? 0 : surface > 255 ? 255 : surface);
    }
}

void FakeKeyParser::SkipBlock() {
    // Counts only when a block was left to skip.
    if (Take()) ++skips;
}

}  // namespace host
