// The engine's console ("VEngineCvar003"): it keeps every console variable
// and command the modules register with it and finds them by name.
#pragma once

#define CVAR_INTERFACE_VERSION "VEngineCvar003"

class ConCommandBase;
class ConVar;

class ICvar {
public:
    // Takes a module's variable or command into the console; the object stays
    // the module's and must outlive its registration.
    virtual void RegisterConCommandBase(ConCommandBase* base) = 0;
    // The variable of that name (any case), or null when none is registered.
    virtual ConVar* FindVar(const char* name) = 0;

protected:
    ~ICvar() = default;
};
