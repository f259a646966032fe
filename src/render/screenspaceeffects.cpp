/*
 * Keeps the module's screen-space effects in one linked list and drives them through a manager
 * that holds no state of its own. Registration objects push themselves onto the list as they are
 * constructed, and the manager walks it from s_pHead to start, stop, switch and render the
 * effects. Calls by name go through FindEffect to the overloads taking a pointer, which ignore
 * null. A console command at the end passes key/value pairs to an effect by the same route.
 */
#include "render/screenspaceeffects.h"

#include "engine/engineclient.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "plinth/commandline.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"

// Constant initialization sets this before any constructor runs, so registrations in other source
// files can link in whatever order they are constructed.
CScreenSpaceEffectRegistration* CScreenSpaceEffectRegistration::s_pHead = nullptr;

// Pushes to the front, so effects constructed as A, B, C are walked as C, B, A. The name pointer
// is kept, not copied, and has to outlive the entry.
CScreenSpaceEffectRegistration::CScreenSpaceEffectRegistration(const char* name, IScreenSpaceEffect* effect)
    : m_pEffectName(name), m_pEffect(effect), m_pNext(s_pHead) {
    s_pHead = this;
}

namespace {

CScreenSpaceEffectManager g_ScreenSpaceEffectManager;

bool HasSwitch(const char* name) { return CommandLine_Plinth()->CheckParm(name) != 0; }

}  // namespace

IScreenSpaceEffectManager* g_pScreenSpaceEffects = &g_ScreenSpaceEffectManager;

// The switches are applied first because the loop carries each effect's enabled state across its
// Init. A switch whose effect is not registered just draws FindEffect's warning.
void CScreenSpaceEffectManager::InitAllEffects() {
    if (HasSwitch("-colorcorrection") || HasSwitch("-tools")) EnableEffect("colorcorrection");
    if (HasSwitch("-filmgrain")) EnableEffect("filmgrain");
    for (CScreenSpaceEffectRegistration* reg = CScreenSpaceEffectRegistration::s_pHead; reg;
         reg = reg->m_pNext) {
        if (!reg->m_pEffect) continue;
        // Init leaves the effect off; what was asked for before it stands.
        const bool enabled = reg->m_pEffect->IsEnabled();
        reg->m_pEffect->Init();
        reg->m_pEffect->Enable(enabled);
    }
}

// Entries stay linked, so InitAllEffects can walk the same list again afterwards.
void CScreenSpaceEffectManager::ShutdownAllEffects() {
    for (CScreenSpaceEffectRegistration* reg = CScreenSpaceEffectRegistration::s_pHead; reg;
         reg = reg->m_pNext)
        if (reg->m_pEffect) reg->m_pEffect->Shutdown();
}

// The first match wins, so of two entries with the same name the one registered later is found. A
// matching entry without an effect returns null with no warning.
IScreenSpaceEffect* CScreenSpaceEffectManager::FindEffect(const char* name) {
    if (name) {
        for (CScreenSpaceEffectRegistration* reg = CScreenSpaceEffectRegistration::s_pHead; reg;
             reg = reg->m_pNext)
            if (reg->m_pEffectName && V_CompareNoCase(reg->m_pEffectName, name) == 0) return reg->m_pEffect;
    }
    Warning("Could not find screen space effect %s\n", name ? name : "");
    return nullptr;
}

void CScreenSpaceEffectManager::SetEffectParams(IScreenSpaceEffect* effect, KeyValues* params) {
    if (effect) effect->SetParameters(params);
}

void CScreenSpaceEffectManager::SetEffectParams(const char* name, KeyValues* params) {
    SetEffectParams(FindEffect(name), params);
}

void CScreenSpaceEffectManager::EnableEffect(IScreenSpaceEffect* effect) {
    if (effect) effect->Enable(true);
}

void CScreenSpaceEffectManager::EnableEffect(const char* name) { EnableEffect(FindEffect(name)); }

void CScreenSpaceEffectManager::DisableEffect(IScreenSpaceEffect* effect) {
    if (effect) effect->Enable(false);
}

void CScreenSpaceEffectManager::DisableEffect(const char* name) { DisableEffect(FindEffect(name)); }

void CScreenSpaceEffectManager::DisableAllEffects() {
    for (CScreenSpaceEffectRegistration* reg = CScreenSpaceEffectRegistration::s_pHead; reg;
         reg = reg->m_pNext)
        DisableEffect(reg->m_pEffect);
}

// Effects get the same rectangle, and IsEnabled is not asked here: an effect that is off has to
// skip drawing in its own Render.
void CScreenSpaceEffectManager::RenderAllEffects(int32_t x, int32_t y, int32_t width, int32_t height) {
    PROFILE_SCOPE("ScreenSpaceEffects::RenderEffects", BUDGETGROUP_WORLD_RENDERING);
    for (CScreenSpaceEffectRegistration* reg = CScreenSpaceEffectRegistration::s_pHead; reg;
         reg = reg->m_pNext)
        if (reg->m_pEffect) reg->m_pEffect->Render(x, y, width, height);
}

// ---- The parameter command ---------------------------------------------------------

namespace {

// set_screen_effect_param <effect> <key> <value> [<key> <value> ...]
void SetScreenEffectParam() {
    if (!g_pEngineClient) return;
    const int32_t argc = g_pEngineClient->Cmd_Argc();
    // The count includes the command itself: an effect name and at least
    // one word more.
    if (argc < 3) return;
    // Command and effect name take two words, and the rest must pair up: argc 4 is one pair, while
    // argc 3 or 5 leaves a key without a value and nothing is applied.
    if ((argc - 2) % 2 != 0) {
        Msg("Missing hald of key/value pair.\n");
        return;
    }
    // Owned by this function and destroyed at its end, so an effect has to copy the values it
    // wants to keep.
    KeyValues* params = new KeyValues("params");
    for (int32_t i = 2; i + 1 < argc; i += 2)
        params->SetString(g_pEngineClient->Cmd_Argv(i), g_pEngineClient->Cmd_Argv(i + 1));
    // An unknown effect name warns in FindEffect and the null result is ignored, so the pairs are
    // dropped and control still reaches Destroy.
    if (g_pScreenSpaceEffects) g_pScreenSpaceEffects->SetEffectParams(g_pEngineClient->Cmd_Argv(1), params);
    params->Destroy();
}

}  // namespace

ConCommand set_screen_effect_param("set_screen_effect_param", &SetScreenEffectParam,
                                   "Set a parameter for one of the screen space effects.", 0x4000);
