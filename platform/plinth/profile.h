// Named profiler scopes within budget groups. Scopes only count their entries,
// which is cheap and lets tests see that work was bracketed.
#pragma once
#include "plinth/platform.h"

PLINTH_API void Profile_EnterScope(const char* name, const char* budgetGroup);
PLINTH_API void Profile_ExitScope();
// Times a scope of that name was entered since the last reset.
PLINTH_API int Profile_ScopeCount(const char* name);
PLINTH_API void Profile_Reset();
// Called with each scope's name as it is entered (outside the counter's
// lock); null removes the listener. One listener at a time.
using ProfileEnterListener = void (*)(const char* name);
PLINTH_API void Profile_SetEnterListener(ProfileEnterListener listener);

class CProfileScope {
public:
    CProfileScope(const char* name, const char* budgetGroup) { Profile_EnterScope(name, budgetGroup); }
    ~CProfileScope() { Profile_ExitScope(); }
    CProfileScope(const CProfileScope&) = delete;
    CProfileScope& operator=(const CProfileScope&) = delete;
};

#define QM_PROFILE_CONCAT2(a, b) a##b
#define QM_PROFILE_CONCAT(a, b) QM_PROFILE_CONCAT2(a, b)
#define PROFILE_SCOPE(name, group) CProfileScope QM_PROFILE_CONCAT(profileScope_, __LINE__)(name, group)

#define BUDGETGROUP_CLIENT_ANIMATION "Client Animation"
#define BUDGETGROUP_INTERPOLATION "Interpolation"
#define BUDGETGROUP_PARTICLE_RENDERING "Particle/Effect Rendering"
#define BUDGETGROUP_WORLD_RENDERING "World Rendering"
#define BUDGETGROUP_TOOLS "Tools"
#define BUDGETGROUP_BRUSH_MODEL_RENDERING "Brush Model Rendering"
