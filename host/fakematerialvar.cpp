/*
 * Holds the values of material variables and the lookups that hand them out. A setter switches the
 * variable to its kind, marks it defined and counts a write; a getter counts a read and converts
 * from whatever kind is current, with a neutral result where no conversion exists. Text travels
 * both ways, parsed into a kind or written out from one. Float, texture and vector writes also go
 * to a shared log, but only for variables that have an entry in the owner map, which a material
 * makes when it adds a variable.
 */
#include "host/fakematerialvar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "host/fakematerialsystem.h"
#include "host/hostformat.h"
#include "host/materialwritelog.h"
#include "plinth/dbg.h"

namespace host {

// The write log, and the material each variable belongs to (kept here, so
// the fake's records stay as they are). A variable leaves the owners when
// it is destroyed, so a process that makes and drops materials over and
// over keeps the map at the size of the live variables.
namespace {

std::vector<std::string>* g_WriteLog = nullptr;  // not owned

std::unordered_map<const FakeMaterialVar*, std::string>& VarOwners() {
    // Never destroyed: variables of static engines die after it at exit.
    static auto* s_Owners = new std::unordered_map<const FakeMaterialVar*, std::string>;
    return *s_Owners;
}

// One line per write: kind, material name, variable name and value, parted by spaces. A variable
// without an owner entry is skipped silently.
void LogWrite(const FakeMaterialVar* var, const char* kind, const std::string& value) {
    if (!g_WriteLog) return;
    auto it = VarOwners().find(var);
    if (it == VarOwners().end()) return;
    g_WriteLog->push_back(std::string(kind) + " " + it->second + " " + var->Name() + " " + value);
}

}  // namespace

// The caller keeps the vector alive for as long as it is set here; null turns logging off.
void LogMaterialParameterWrites(std::vector<std::string>* log) { g_WriteLog = log; }

namespace {

// Material files can hold any float; reading one as an integer must not be
// undefined for huge or NaN values, whatever the real system gives there.
int32_t FloatToInt(float value) {
    // NaN compares false with both bounds below, so it has to be caught first or it would reach
    // the cast.
    if (std::isnan(value)) return 0;
    // The bound is 2^31, which a float holds exactly, while INT32_MAX has no exact float. The
    // lower test is strict because -2^31 itself fits an int32_t. Values between are cut toward
    // zero: 3.9 gives 3 and -3.9 gives -3.
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

float FakeMaterialVar::GetFloatValue() const {
    ++m_reads;
    switch (m_type) {
        case MATERIAL_VAR_TYPE_FLOAT:
            return m_float;
        case MATERIAL_VAR_TYPE_INT:
            // Integers beyond 2^24 may round here: 16777217 comes back as 16777216.
            return static_cast<float>(m_int);
        case MATERIAL_VAR_TYPE_VECTOR:
            return m_vec[0];
        default:
            return 0.0f;
    }
}

int32_t FakeMaterialVar::GetIntValue() const {
    ++m_reads;
    switch (m_type) {
        case MATERIAL_VAR_TYPE_FLOAT:
            return FloatToInt(m_float);
        case MATERIAL_VAR_TYPE_INT:
            return m_int;
        case MATERIAL_VAR_TYPE_VECTOR:
            return FloatToInt(m_vec[0]);
        default:
            return 0;
    }
}

ITexture* FakeMaterialVar::GetTextureValue() {
    ++m_reads;
    return m_type == MATERIAL_VAR_TYPE_TEXTURE ? m_texture : nullptr;
}

void FakeMaterialVar::SetFloatValue(float value) {
    m_defined = true;
    ++m_writes;
    m_type = MATERIAL_VAR_TYPE_FLOAT;
    m_float = value;
    // Testing the log here as well as in LogWrite spares the text formatting while logging is off.
    if (g_WriteLog) LogWrite(this, "SetFloat", FormatText("%g", static_cast<double>(value)));
}

void FakeMaterialVar::SetIntValue(int32_t value) {
    m_defined = true;
    ++m_writes;
    m_type = MATERIAL_VAR_TYPE_INT;
    m_int = value;
}

void FakeMaterialVar::SetTextureValue(ITexture* texture) {
    m_defined = true;
    ++m_writes;
    ++m_textureWrites;
    m_type = MATERIAL_VAR_TYPE_TEXTURE;
    m_texture = texture;
    if (g_WriteLog) LogWrite(this, "SetTexture", texture ? "set" : "none");
}

int32_t FakeMaterialVar::VectorSize() const {
    ++m_reads;
    // A forced size of 0 or more wins over the real one for every kind; forcing a negative size
    // brings the real one back. Otherwise anything but a vector counts as one component.
    if (m_reportedSize >= 0) return m_reportedSize;
    return m_type == MATERIAL_VAR_TYPE_VECTOR ? m_vecSize : 1;
}

void FakeMaterialVar::GetVecValue(float* values, int32_t count) const {
    ++m_reads;
    // The caller's array must have room for count floats. Entries past the fourth are filled with
    // 0, so a larger count never reads beyond m_vec.
    for (int32_t i = 0; i < count; ++i) values[i] = i < 4 ? m_vec[i] : 0.0f;
}

void FakeMaterialVar::SetVecValue(const float* values, int32_t count) {
    m_defined = true;
    ++m_writes;
    m_type = MATERIAL_VAR_TYPE_VECTOR;
    // The size stays within 1 to 4: a count of 0 gives one component, a count of 6 keeps the first
    // four.
    m_vecSize = std::clamp<int32_t>(count, 1, 4);
    // Compares with the raw count, not the clamped size, so a count of 0 reads nothing from
    // values. Two values 5 and 6 store 5 6 0 0 with size 2, leaving nothing behind from a longer
    // vector.
    for (int32_t i = 0; i < 4; ++i) m_vec[i] = i < count ? values[i] : 0.0f;
    if (g_WriteLog) {
        std::string components;
        for (int32_t i = 0; i < m_vecSize; ++i)
            components += FormatText(i ? " %g" : "%g", static_cast<double>(m_vec[i]));
        LogWrite(this, "SetVector", components);
    }
}

void FakeMaterialVar::SetMatrixValue(const Matrix4x4& matrix) {
    m_defined = true;
    ++m_writes;
    m_type = MATERIAL_VAR_TYPE_MATRIX;
    m_matrix = matrix;
}

ITexture* FakeMaterialVar::GetTextureFrameValue(int32_t frame) {
    ++m_reads;
    // The frame is only remembered for LastTextureFrame; it does not change which texture is
    // returned.
    m_lastFrame = frame;
    return m_type == MATERIAL_VAR_TYPE_TEXTURE ? m_texture : nullptr;
}

void FakeMaterialVar::SetStringValue(std::string value) {
    ++m_writes;
    m_defined = true;
    m_type = MATERIAL_VAR_TYPE_STRING;
    m_string = std::move(value);
}

// ---- text values ----

namespace {

void AppendNumber(std::string& out, float value) {
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // which fits the buffer easily. It adds no terminator, so result.ptr marks the end.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

bool IsNumberPadding(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The whole of [begin, end), blanks around it allowed, as one number of type T.
template <class T>
bool ParseWhole(const char* begin, const char* end, T& value) {
    while (begin < end && IsNumberPadding(*begin)) ++begin;
    while (end > begin && IsNumberPadding(end[-1])) --end;
    if (begin == end) return false;
    const auto result = std::from_chars(begin, end, value);
    // from_chars stops at the first character it can't use, so the end check is what rejects "0.5"
    // as an integer and "12abc" as any number.
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

const char* FakeMaterialVar::GetStringValue() const {
    ++m_reads;
    // The answer for non-string kinds lives in m_text, so the returned pointer holds only until
    // the next GetStringValue call on this variable. For a string it points into m_string and
    // holds until that is set again.
    m_text.clear();
    switch (m_type) {
        case MATERIAL_VAR_TYPE_STRING:
            return m_string.c_str();
        case MATERIAL_VAR_TYPE_FLOAT:
            AppendNumber(m_text, m_float);
            break;
        case MATERIAL_VAR_TYPE_INT:
            m_text = std::to_string(m_int);
            break;
        // Components 1 and 2.5 become "[1 2.5]"; SetValueFromText reads this form back as a
        // vector.
        case MATERIAL_VAR_TYPE_VECTOR:
            m_text += '[';
            for (int32_t i = 0; i < m_vecSize; ++i) {
                if (i) m_text += ' ';
                AppendNumber(m_text, m_vec[i]);
            }
            m_text += ']';
            break;
        case MATERIAL_VAR_TYPE_MATRIX:
            // All sixteen numbers go in one pair of brackets, row by row.
            m_text += '[';
            for (int32_t r = 0; r < 4; ++r)
                for (int32_t c = 0; c < 4; ++c) {
                    if (r || c) m_text += ' ';
                    AppendNumber(m_text, m_matrix.m[r][c]);
                }
            m_text += ']';
            break;
        default:
            break;
    }
    return m_text.c_str();
}

// Tries a bracketed vector, then an integer, then a float, and keeps the text as a string if none
// fits. Each path ends in exactly one setter, which does the counting, the defined mark and any
// logging. Null is taken as empty text.
void FakeMaterialVar::SetValueFromText(const char* text) {
    const char* begin = text ? text : "";
    const char* end = begin + std::strlen(begin);
    const char* first = begin;
    while (first < end && IsNumberPadding(*first)) ++first;
    if (first < end && (*first == '[' || *first == '{')) {
        const char close = *first == '[' ? ']' : '}';
        float values[4] = {};
        int32_t count = 0;
        const char* p = first + 1;
        while (p < end && *p != close) {
            if (IsNumberPadding(*p)) {
                ++p;
                continue;
            }
            float value = 0.0f;
            const auto result = std::from_chars(p, end, value);
            // A component that is not a number ends the list but keeps what came before: "[1 x 3]"
            // gives a vector of size 1 holding 1.
            if (result.ec != std::errc()) break;
            // Numbers past the fourth are still parsed, to move p along, but dropped.
            if (count < 4) values[count++] = value;
            p = result.ptr;
        }
        // Brackets without a number still make a vector, of one component with value 0.
        SetVecValue(values, count > 0 ? count : 1);
        return;
    }
    int32_t asInt = 0;
    float asFloat = 0.0f;
    // Integer goes first because the float parse would accept "3" too. "3.0" falls through to
    // float, and so does "3000000000", which is out of range for int32_t.
    if (ParseWhole(begin, end, asInt)) {
        SetIntValue(asInt);
    } else if (ParseWhole(begin, end, asFloat)) {
        SetFloatValue(asFloat);
    } else {
        SetStringValue(std::string(begin, end));
    }
}

const Matrix4x4& FakeMaterialVar::GetMatrixValue() const {
    ++m_reads;
    // Built here: not every program the host links into has the math library.
    static const Matrix4x4 identity = [] {
        Matrix4x4 m;
        for (int32_t i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
        return m;
    }();
    // The reference to m_matrix follows later SetMatrixValue calls; other kinds share the one
    // identity.
    return m_type == MATERIAL_VAR_TYPE_MATRIX ? m_matrix : identity;
}

// ---- the material's variables ----

IMaterialVar* FakeMaterial::FindVar(const char* name, bool* found, bool complain) {
    const char* text = name ? name : "";
    // Recorded before the search, so misses are listed as well as hits.
    if (m_recordLookups) m_varLookups.push_back(text);
    // Found variables are answered without allocating, so a client's
    // steady frame can be measured through the fake.
    auto it = m_vars.find(std::string_view(text));
    if (it != m_vars.end()) {
        if (found) *found = true;
        return it->second.get();
    }
    const std::string key = text;
    if (found) *found = false;
    if (complain) {
        m_complaints.push_back(key);
        Warning("material \"%s\": no variable \"%s\"\n", m_name.c_str(), key.c_str());
    }
    // A miss still returns a usable, undefined variable. It is kept in m_missing and not in
    // m_vars, so the same name misses again next time and gets another new variable.
    m_missing.push_back(std::make_unique<FakeMaterialVar>(key));
    // The placeholder must have no owner entry, so that LogWrite passes over writes to it.
    VarOwners().erase(m_missing.back().get());
    return m_missing.back().get();
}

// Owners are keyed by address: an entry left behind could give a later variable at the same
// address the wrong material.
FakeMaterialVar::~FakeMaterialVar() { VarOwners().erase(this); }

FakeMaterialVar* FakeMaterial::AddVar(const std::string& name) {
    // Creates an empty slot for a new name. For a known name the existing variable comes back with
    // its value and counts untouched.
    auto& slot = m_vars[name];
    if (!slot) {
        slot = std::make_unique<FakeMaterialVar>(name);
        VarOwners()[slot.get()] = m_name;
    }
    return slot.get();
}

// Unlike FindVar, a miss gives null and leaves no trace in the lookups, complaints or missing
// variables.
FakeMaterialVar* FakeMaterial::Var(const std::string& name) const {
    auto it = m_vars.find(name);
    return it == m_vars.end() ? nullptr : it->second.get();
}

}  // namespace host
