// Reading the engine console's own variables, which the module does not
// register and finds by name.
#pragma once

// Whether the engine console's variable of that name reads non-zero; off
// without a console or without the variable.
bool EngineConVar_IsOn(const char* name);
