// The accessor through which every console variable and command of the
// module reaches the engine's console.
#pragma once
#include "lattice/convar.h"

class CDLL_ConVarAccessor : public IConCommandBaseAccessor {
public:
    // Marks the base as the client's, unlinks it and hands it to the engine's
    // console ("VEngineCvar003"); always true.
    bool RegisterConCommandBase(ConCommandBase* base) override;
};

extern CDLL_ConVarAccessor g_ConVarAccessor;
