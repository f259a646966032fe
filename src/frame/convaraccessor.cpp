/*
 * Flags and unlinks a console base, then registers it with g_pCVar, or nowhere while that is null.
 */
#include "frame/convaraccessor.h"

#include "engine/icvar.h"
#include "lattice/libconnect.h"

CDLL_ConVarAccessor g_ConVarAccessor;

bool CDLL_ConVarAccessor::RegisterConCommandBase(ConCommandBase* base) {
    base->OrFlagBits(CVFLAG_CLIENT_MODULE);
    base->SetNext(nullptr);
    if (g_pCVar) g_pCVar->RegisterConCommandBase(base);
    return true;
}
