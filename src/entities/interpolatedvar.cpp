// The interpolated variables' shared state: the context stack, the
// network-update time, the console variables and the hooks through which
// their changes reach the entities.
#include "entities/interpolatedvar.h"

#include "frame/engineinterfaces.h"
#include "plinth/dbg.h"

namespace {

// Head of a linked list threaded through the contexts themselves: whoever pushes a context owns
// it, and nothing here allocates or frees.
InterpolationContext* s_pCurrentContext = nullptr;
float s_flNetworkUpdateTime = 0.0f;  // seconds
void (*s_pfnAmountsChanged)() = nullptr;
void (*s_pfnInterpolateAll)() = nullptr;

void OnInterpAmountChanged(ConVar*, const char*) {
    if (s_pfnAmountsChanged) s_pfnAmountsChanged();
}

// Turning the variable back to 0 calls nothing; only a non-zero value reaches the hook.
void OnInterpAllChanged(ConVar* var, const char*) {
    if (var->GetBool() && s_pfnInterpolateAll) s_pfnInterpolateAll();
}

}  // namespace

ConVar cl_interp("cl_interp", "0.1", 0x10200,
                 "Interpolate object positions starting this many seconds in past", true, 0.01f, true, 1.0f,
                 OnInterpAmountChanged);
ConVar cl_interp_npcs(
    "cl_interp_npcs", "0.0", 0x200,
    "Interpolate NPC positions starting this many seconds in past (or cl_interp, if greater)",
    OnInterpAmountChanged);
ConVar cl_interpolate("cl_interpolate", "1.0", 0x200, "Interpolate entities on the client.");
ConVar cl_extrapolate("cl_extrapolate", "1", 0x4000,
                      "Enable/disable extrapolation if interpolation history runs out.");
// InterpolateAt caps the carry with this: samples 0.1 s apart and a target 0.4 s past the newest
// give 0.25 s, so a factor of 1 + 0.25 / 0.1 = 3.5.
ConVar cl_extrapolate_amount("cl_extrapolate_amount", "0.25", 0x4000,
                             "Set how many seconds the client will extrapolate entities for.");
ConVar cl_interp_all("cl_interp_all", "0", 0, "Disable interpolation list optimizations.",
                     OnInterpAllChanged);
ConVar sv_alternateticks("sv_alternateticks", "0", 0x40,
                         "If set, server only simulates entities on alternate ticks.\n");

const InterpolationContext* InterpolationContext_Current() { return s_pCurrentContext; }

// The context must not be linked already, since its one pPrevious would be overwritten and the
// chain lost.
void InterpolationContext_Push(InterpolationContext* context) {
    if (!context) return;
    context->pPrevious = s_pCurrentContext;
    s_pCurrentContext = context;
}

void InterpolationContext_Pop(InterpolationContext* context) {
    if (context && s_pCurrentContext == context) s_pCurrentContext = context->pPrevious;
}

CInterpolationContextScope::CInterpolationContextScope() {
    // Copied before the push; afterwards the current context would be m_Context itself and the
    // enclosing settings would not be inherited.
    if (s_pCurrentContext) {
        m_Context.allowExtrapolation = s_pCurrentContext->allowExtrapolation;
        m_Context.lastSnapshotTime = s_pCurrentContext->lastSnapshotTime;
    }
    InterpolationContext_Push(&m_Context);
}

CInterpolationContextScope::~CInterpolationContextScope() { InterpolationContext_Pop(&m_Context); }

// Must be set before an update's values are recorded: a variable stamped 9.9 is held, not
// extrapolated, once the context's snapshot time is 10.0.
void SetNetworkUpdateTime(float seconds) { s_flNetworkUpdateTime = seconds; }
float GetNetworkUpdateTime() { return s_flNetworkUpdateTime; }

// History stamped with the fallback 0 counts as unknown to WalkForPrev, so the newest entry is
// simply held.
float InterpolatedVars_CurrentTime() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

void InterpolatedVars_SetAmountsChangedHook(void (*hook)()) { s_pfnAmountsChanged = hook; }
void InterpolatedVars_SetInterpolateAllHook(void (*hook)()) { s_pfnInterpolateAll = hook; }

namespace interp_detail {
// SetElementCount returns right after this call, leaving history and storage untouched. A null
// label is replaced because %s needs a valid string.
void WarnBadElementCount(const char* label, int32_t count) {
    Warning("Interpolated variable %s: element count %d is outside 0 to 255; kept the old count\n",
            label ? label : "(unnamed)", count);
}
}  // namespace interp_detail

// The element kinds the module uses, compiled once here.
template class CInterpolatedVarArrayBase<Vector>;
// Each instantiation here pairs with an extern template line in the header, which stops other
// units from generating the members; dropping this one alone would leave them undefined at link
// time.
template class CInterpolatedVarArrayBase<QAngle>;
template class CInterpolatedVarArrayBase<float>;
