/*
 * Holds pointers to the console entries registered with it, without owning them, and runs text
 * lines against them. Registration, the typed finds, Describe and Execute go through FindBase,
 * which tries a small table of recent hits before it scans the list. Execute splits a line with
 * Tokenise, then either invokes a command with its arguments in place or sets or prints a
 * variable. An entry must be unregistered before its object goes away, as both the list and the
 * table keep bare pointers.
 */
#include "host/fakecvar.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "host/samename.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"

// Only virtual and inline members of the console classes are used here: the
// host does not link the module's code, it talks to the objects the module
// hands over.

namespace host {

namespace {

// The line say "hello there" x gives the three tokens say, hello there and x, while argText keeps
// the quotes: "hello there" x.
void Tokenise(const char* line, std::vector<std::string>& args, std::string& argText) {
    args.clear();
    argText.clear();
    const char* p = line;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        // With one token stored, p stands at the first character of the second, before its opening
        // quote is skipped.
        if (args.size() == 1) argText = p;
        std::string token;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') token += *p++;
            // A quote that is never closed takes the rest of the line, and then there is no
            // closing mark to step over.
            if (*p == '"') ++p;
        } else {
            while (*p && !std::isspace(static_cast<unsigned char>(*p))) token += *p++;
        }
        args.push_back(token);
    }
    while (!argText.empty() && std::isspace(static_cast<unsigned char>(argText.back()))) argText.pop_back();
}

}  // namespace

void FakeEngineCvar::RegisterConCommandBase(ConCommandBase* base) {
    if (!base || !base->NameText()) return;
    if (FindBase(base->NameText())) {
        ++m_refused;
        Warning("console: \"%s\" is already registered\n", base->NameText());
        return;
    }
    m_bases.push_back(base);
}

ConCommandBase* FakeEngineCvar::FindBase(const char* name) {
    if (!name) return nullptr;
    // An address of 0x1008 shifted by 3 is 513, which leaves slot 1 of 16.
    const size_t slot = (reinterpret_cast<uintptr_t>(name) >> 3) % kLookupSlots;
    ConCommandBase* cached = m_lookups[slot];
    if (cached && SameName(cached->NameText(), name)) return cached;
    for (ConCommandBase* b : m_bases) {
        if (SameName(b->NameText(), name)) {
            // Misses are not stored, so a name registered after a failed find is found by the next
            // scan.
            m_lookups[slot] = b;
            return b;
        }
    }
    return nullptr;
}

void FakeEngineCvar::ForgetLookups() {
    for (ConCommandBase*& b : m_lookups) b = nullptr;
}

ConVar* FakeEngineCvar::FindVar(const char* name) {
    ConCommandBase* b = FindBase(name);
    return b && !b->IsCommandKind() ? static_cast<ConVar*>(b) : nullptr;
}

ConCommand* FakeEngineCvar::FindCommand(const char* name) {
    ConCommandBase* b = FindBase(name);
    return b && b->IsCommandKind() ? static_cast<ConCommand*>(b) : nullptr;
}

bool FakeEngineCvar::Describe(const char* name, CvarEntry& out) {
    ConCommandBase* b = FindBase(name);
    if (!b) return false;
    // Clears what a reused out may hold, since the command branch returns before the variable
    // fields are filled.
    out = CvarEntry{};
    out.name = b->NameText();
    out.help = b->HelpString() ? b->HelpString() : "";
    out.isCommand = b->IsCommandKind();
    if (out.isCommand) {
        out.flags = b->Flags();
        return true;
    }
    const ConVar* v = static_cast<const ConVar*>(b);
    out.flags = v->Flags();
    out.defaultValue = v->GetDefault();
    out.value = v->GetString();
    out.hasMin = v->GetMin(out.minValue);
    out.hasMax = v->GetMax(out.maxValue);
    return true;
}

std::vector<std::string> FakeEngineCvar::Names() const {
    std::vector<std::string> names;
    for (ConCommandBase* b : m_bases) names.emplace_back(b->NameText());
    return names;
}

const char* FakeEngineCvar::Argv(int i) const {
    return i >= 0 && i < Argc() ? m_args[static_cast<size_t>(i)].c_str() : "";
}

bool FakeEngineCvar::Execute(const char* line) {
    if (!line) return false;
    std::vector<std::string> args;
    std::string argText;
    Tokenise(line, args, argText);
    if (args.empty()) return false;
    ConCommandBase* b = FindBase(args[0].c_str());
    if (!b) {
        Msg("Unknown command \"%s\"\n", args[0].c_str());
        return false;
    }
    if (b->IsCommandKind()) {
        // Commands may run other command lines: restore the outer arguments after.
        std::vector<std::string> savedArgs = std::move(m_args);
        std::string savedText = std::move(m_argText);
        m_args = std::move(args);
        m_argText = std::move(argText);
        static_cast<ConCommand*>(b)->Invoke();
        m_args = std::move(savedArgs);
        m_argText = std::move(savedText);
        return true;
    }
    ConVar* v = static_cast<ConVar*>(b);
    // One token becomes the value: after the name, 1 2 sets 1, while "1 2" in quotes sets 1 2.
    if (args.size() >= 2)
        v->SetString(args[1].c_str());
    else
        Msg("\"%s\" = \"%s\" ( def. \"%s\" )\n", v->NameText(), v->GetString(), v->GetDefault());
    return true;
}

void FakeEngineCvar::Unregister(ConCommandBase* base) {
    // The slots are emptied first: FindBase reads a cached entry's name, which must not be done
    // through a pointer to an entry that has left.
    ForgetLookups();
    m_bases.erase(std::remove(m_bases.begin(), m_bases.end(), base), m_bases.end());
}

void FakeEngineCvar::UnregisterFlagged(int32_t bits) {
    ForgetLookups();
    m_bases.erase(std::remove_if(m_bases.begin(), m_bases.end(),
                                 [bits](ConCommandBase* b) { return b->HasFlagBits(bits); }),
                  m_bases.end());
}

void FakeEngineCvar::Clear() {
    ForgetLookups();
    m_bases.clear();
}

}  // namespace host
