// The engine console stand-in: a real registry of the variables and commands
// a module registers, found by name, and a command line that runs them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/icvar.h"

class ConCommand;

namespace host {

// One registered entry as the console sees it now.
struct CvarEntry {
    std::string name;
    std::string help;
    int32_t flags = 0;
    bool isCommand = false;
    // Variables only.
    std::string defaultValue;
    std::string value;
    bool hasMin = false;
    float minValue = 0.0f;
    bool hasMax = false;
    float maxValue = 0.0f;
};

class FakeEngineCvar final : public ICvar {
public:
    void RegisterConCommandBase(ConCommandBase* base) override;
    ConVar* FindVar(const char* name) override;

    ConCommand* FindCommand(const char* name);
    ConCommandBase* FindBase(const char* name);

    // Reads the entry of that name; false when none is registered.
    bool Describe(const char* name, CvarEntry& out);
    std::vector<std::string> Names() const;
    int Count() const { return static_cast<int>(m_bases.size()); }
    // Registrations refused because the name was already taken.
    int RefusedCount() const { return m_refused; }

    // Runs one command line: "<name> [arguments]". A command is invoked with
    // the arguments available through Argc/Argv/Args while it runs; a
    // variable given an argument takes it as its new text, and without one
    // prints its value. False when the name is not registered.
    bool Execute(const char* line);
    int Argc() const { return static_cast<int>(m_args.size()); }
    const char* Argv(int i) const;
    // Everything after the name, as typed.
    const char* Args() const { return m_argText.c_str(); }

    void Unregister(ConCommandBase* base);
    // Drops every entry whose flags hold any of the bits.
    void UnregisterFlagged(int32_t bits);
    void Clear();

private:
    void ForgetLookups();

    std::vector<ConCommandBase*> m_bases;
    // Recent finds keyed by the asker's name pointer (modules ask with the
    // same literal every frame), each confirmed by name before use: frame
    // code looks variables up per draw, and a scan of every registration
    // made benchmarks measure the console instead of the code.
    static constexpr int kLookupSlots = 16;
    ConCommandBase* m_lookups[kLookupSlots] = {};
    std::vector<std::string> m_args;
    std::string m_argText;
    int m_refused = 0;
};

}  // namespace host
