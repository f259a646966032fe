// Reading the engine console's own variables, which the module does not
// register and finds by name.
#pragma once

class ConVar;

// The variable of that name; null without a console or without the variable.
ConVar* EngineConVar_Find(const char* name);

// Whether the engine console's variable of that name reads non-zero; off
// without a console or without the variable.
bool EngineConVar_IsOn(const char* name);
