/*
 * Implements console variables and commands that can be constructed before the engine's console is
 * available. Setup puts each object on a static list unless its flags forbid it;
 * ConCommandBase_RegisterAll later installs the accessor and registers what the list holds, and
 * objects set up after that register at once. A variable's setters forward to its parent, whose
 * Apply methods clamp the number, update its float and integer forms and, unless the variable is
 * numbers-only, pass the text to StoreString, which notifies the callbacks. The functions at the
 * end look variables up by name.
 */
#include "lattice/convar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/icvar.h"
#include "lattice/engineconvar.h"
#include "lattice/keyvalues_text.h"
#include "lattice/libconnect.h"
#include "trellis/trellis.h"

ConCommandBase* ConCommandBase::s_pListHead = nullptr;
IConCommandBaseAccessor* ConCommandBase::s_pAccessor = nullptr;

namespace {

// Fills in for a missing completion function, so m_fnCompletion is set after Setup;
// m_bHasCompletion records whether a real one was given.
int StubCompletion(const char*, char[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH]) { return 0; }

// size counts the terminator and must be at least 1. The caller owns the copy and frees it with
// delete[].
char* CopyText(const char* text, int32_t size) {
    char* copy = new char[size];
    std::memcpy(copy, text, static_cast<size_t>(size - 1));
    copy[size - 1] = '\0';
    return copy;
}

}  // namespace

int32_t ConVar_TruncateToInt(float value) {
    if (std::isnan(value)) return 0;
    // 2147483648 is one above INT32_MAX, which no float holds exactly, hence >= here; the lower
    // test is a plain < because -2147483648 itself still fits.
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void ConCommandBase_RegisterAll(IConCommandBaseAccessor* accessor) {
    ConCommandBase::s_pAccessor = accessor;
    // The accessor clears each base's link as it registers it, so the link
    // is read first.
    ConCommandBase* base = ConCommandBase::s_pListHead;
    while (base) {
        ConCommandBase* next = base->m_pNext;
        base->RegisterOnce();
        base = next;
    }
}

// ---------------------------------------------------------------------------
// ConCommandBase

ConCommandBase::ConCommandBase() = default;

ConCommandBase::~ConCommandBase() {
    if (s_pListHead == this) {
        s_pListHead = m_pNext;
        return;
    }
    // The list is singly linked, so the predecessor has to be searched for. A base that is not on
    // the list changes nothing.
    for (ConCommandBase* p = s_pListHead; p; p = p->m_pNext) {
        if (p->m_pNext == this) {
            p->m_pNext = m_pNext;
            return;
        }
    }
}

ConCommandBase* ConCommandBase::ListHead() { return s_pListHead; }

bool ConCommandBase::IsCommandKind() const { return true; }
bool ConCommandBase::HasFlagBits(int32_t bits) const { return (m_nFlags & bits) != 0; }
void ConCommandBase::OrFlagBits(int32_t bits) { m_nFlags |= bits; }
const char* ConCommandBase::NameText() const { return m_pszName; }
const char* ConCommandBase::HelpString() const { return m_pszHelpString; }
bool ConCommandBase::IsLinked() const { return m_bRegistered; }

void ConCommandBase::Setup(const char* name, const char* help, int32_t flags) {
    m_bRegistered = false;
    // Only the pointers are kept, so the name and help texts must outlive this object.
    m_pszName = name;
    m_pszHelpString = help ? help : "";
    m_nFlags = flags;
    // An unlinked base is not found by ConCommandBase_RegisterAll, but it still registers below
    // when an accessor is already installed.
    if (!(flags & CVFLAG_NOT_LINKED)) {
        m_pNext = s_pListHead;
        s_pListHead = this;
    } else {
        m_pNext = nullptr;
    }
    if (s_pAccessor) RegisterOnce();
}

void ConCommandBase::RegisterOnce() {
    if (!s_pAccessor || m_bRegistered) return;
    s_pAccessor->RegisterConCommandBase(this);
    m_bRegistered = true;
}

// ---------------------------------------------------------------------------
// ConCommand

ConCommand::ConCommand(const char* name, FnCommandCallback callback, const char* help, int32_t flags,
                       FnCommandCompletion completion) {
    Setup(name, callback, help, flags, completion);
}

bool ConCommand::IsCommandKind() const { return true; }

int ConCommand::Complete(const char* partial,
                         char suggestions[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH]) {
    if (!m_fnCompletion) return 0;
    return m_fnCompletion(partial, suggestions);
}

bool ConCommand::HasCompletion() const { return m_bHasCompletion; }

void ConCommand::Invoke() {
    if (m_fnCallback) m_fnCallback();
}

void ConCommand::Setup(const char* name, FnCommandCallback callback, const char* help, int32_t flags,
                       FnCommandCompletion completion) {
    m_fnCallback = callback;
    m_fnCompletion = completion ? completion : &StubCompletion;
    m_bHasCompletion = completion != nullptr;
    // Comes last because it may register the command at once, and the callbacks must be in place
    // by then.
    ConCommandBase::Setup(name, help, flags);
}

// ---------------------------------------------------------------------------
// ConVar

ConVar::ConVar(const char* name, const char* defaultValue, int32_t flags) {
    Setup(name, defaultValue, flags, nullptr, false, 0.0f, false, 0.0f, nullptr);
}

ConVar::ConVar(const char* name, const char* defaultValue, int32_t flags, const char* help) {
    Setup(name, defaultValue, flags, help, false, 0.0f, false, 0.0f, nullptr);
}

ConVar::ConVar(const char* name, const char* defaultValue, int32_t flags, const char* help,
               FnChangeCallback callback) {
    Setup(name, defaultValue, flags, help, false, 0.0f, false, 0.0f, callback);
}

ConVar::ConVar(const char* name, const char* defaultValue, int32_t flags, const char* help, bool hasMin,
               float minValue, bool hasMax, float maxValue) {
    Setup(name, defaultValue, flags, help, hasMin, minValue, hasMax, maxValue, nullptr);
}

ConVar::ConVar(const char* name, const char* defaultValue, int32_t flags, const char* help, bool hasMin,
               float minValue, bool hasMax, float maxValue, FnChangeCallback callback) {
    Setup(name, defaultValue, flags, help, hasMin, minValue, hasMax, maxValue, callback);
}

ConVar::~ConVar() {
    delete[] m_pszString;
    m_pszString = nullptr;
}

bool ConVar::IsCommandKind() const { return false; }
// Flags, name, help and registration state are read from the parent, as the values are, so
// m_pParent must be set before any of these is called.
bool ConVar::HasFlagBits(int32_t bits) const { return (m_pParent->m_nFlags & bits) != 0; }
void ConVar::OrFlagBits(int32_t bits) { m_pParent->m_nFlags |= bits; }
const char* ConVar::NameText() const { return m_pParent->m_pszName; }
const char* ConVar::HelpString() const { return m_pParent->m_pszHelpString; }
bool ConVar::IsLinked() const { return m_pParent->m_bRegistered; }

void ConVar::SetIntValue(int32_t value) { m_pParent->ApplyInt(value); }
void ConVar::SetFloatValue(float value) { m_pParent->ApplyFloat(value); }
void ConVar::SetString(const char* value) { m_pParent->ApplyString(value); }

// Goes through SetString, so unlike in Setup a default outside the bounds is clamped here.
void ConVar::ResetToDefault() { m_pParent->SetString(m_pParent->m_pszDefaultValue); }

void ConVar::Setup(const char* name, const char* defaultValue, int32_t flags, const char* help, bool hasMin,
                   float minValue, bool hasMax, float maxValue, FnChangeCallback callback) {
    // Set before the base Setup below, which may hand this object to the accessor while the
    // overrides above read through the parent.
    m_pParent = this;
    m_pszDefaultValue = defaultValue ? defaultValue : "";
    // This is the buffer's capacity with the terminator, not the current text length; StoreString
    // only ever raises it.
    m_StringLength = static_cast<int32_t>(std::strlen(m_pszDefaultValue)) + 1;
    m_pszString = CopyText(m_pszDefaultValue, m_StringLength);
    m_bHasMin = hasMin;
    m_fMinVal = minValue;
    m_bHasMax = hasMax;
    m_fMaxVal = maxValue;
    m_fnChangeCallback = callback;
    // The default is taken as it is, even outside the bounds.
    m_fValue = static_cast<float>(kvtext::AtoF(m_pszString));
    m_nValue = ConVar_TruncateToInt(m_fValue);
    ConCommandBase::Setup(name, help, flags);
}

// Returns true only when the value was replaced. The minimum is tested first, and NaN fails both
// comparisons and passes through unchanged.
bool ConVar::ClampToRange(float& value) {
    if (m_bHasMin && value < m_fMinVal) {
        value = m_fMinVal;
        return true;
    }
    if (m_bHasMax && value > m_fMaxVal) {
        value = m_fMaxVal;
        return true;
    }
    return false;
}

void ConVar::ApplyString(const char* value) {
    // Console text may come from anywhere; a missing text reads as empty.
    const char* text = value ? value : "";
    float v = static_cast<float>(kvtext::AtoF(text));
    char clamped[32];
    // An in-range text is stored as typed, but a clamped one is rewritten from the number: with a
    // maximum of 10, "25" becomes "10.000000".
    if (ClampToRange(v)) {
        std::snprintf(clamped, sizeof clamped, "%f", static_cast<double>(v));
        text = clamped;
    }
    m_fValue = v;
    m_nValue = ConVar_TruncateToInt(v);
    if (!(m_nFlags & CVFLAG_NUMBERS_ONLY)) StoreString(text);
}

void ConVar::ApplyFloat(float value) {
    // Compared before clamping: with a maximum of 10 and a current value of 10, assigning 20 still
    // stores the text and notifies again.
    if (value == m_fValue) return;
    ClampToRange(value);
    m_fValue = value;
    m_nValue = ConVar_TruncateToInt(value);
    if (!(m_nFlags & CVFLAG_NUMBERS_ONLY)) {
        char text[32];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
        StoreString(text);
    }
}

void ConVar::ApplyInt(int32_t value) {
    if (value == m_nValue) return;
    float f = static_cast<float>(value);
    // The integer is recomputed only after a clamp, since a float cannot hold every 32-bit
    // integer: 16777217 becomes 16777216.0 in f, while m_nValue keeps 16777217.
    if (ClampToRange(f)) value = ConVar_TruncateToInt(f);
    m_fValue = f;
    m_nValue = value;
    if (!(m_nFlags & CVFLAG_NUMBERS_ONLY)) {
        char text[32];
        std::snprintf(text, sizeof text, "%d", value);
        StoreString(text);
    }
}

// Replaces the text and then runs the variable's own callback before the global ones. Both see the
// new text in the variable and receive the previous one, which is valid only during the calls.
void ConVar::StoreString(const char* value) {
    // The previous text, kept aside for the callbacks; the usual value fits
    // on the stack.
    char small[64];
    char* old = small;
    const size_t oldLen = m_pszString ? std::strlen(m_pszString) : 0;
    if (oldLen + 1 > sizeof small) old = new char[oldLen + 1];
    if (m_pszString)
        std::memcpy(old, m_pszString, oldLen + 1);
    else
        old[0] = '\0';

    const int32_t needed = static_cast<int32_t>(std::strlen(value)) + 1;
    // Only a longer text reallocates. The variable's own text already fits its buffer, so passing
    // it in does not free the source before the copy.
    if (needed > m_StringLength) {
        delete[] m_pszString;
        m_pszString = new char[needed];
        m_StringLength = needed;
    }
    // memmove: the new text may be the variable's own.
    std::memmove(m_pszString, value, static_cast<size_t>(needed));

    if (m_fnChangeCallback) m_fnChangeCallback(this, old);
    GetCVarIF()->CallGlobalChangeCallbacks(this, old);

    if (old != small) delete[] old;
}

ConVar* EngineConVar_Find(const char* name) { return g_pCVar ? g_pCVar->FindVar(name) : nullptr; }

// A missing console or variable counts as off, and so does a value such as 0.5, whose integer form
// is 0.
bool EngineConVar_IsOn(const char* name) {
    const ConVar* var = EngineConVar_Find(name);
    return var && var->GetInt() != 0;
}
