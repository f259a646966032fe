// The HUD manager: owns the elements, decides every frame which are shown
// and fed, and resets them. Its icons live in hudicons.cpp.
#include "hud/hudmanager.h"

#include "engine/engineclient.h"
#include "engine/tesselsurface.h"
#include "entities/c_basecombatcharacter.h"
#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "hud/hudelement.h"
#include "hud/hudframelink.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/animationcontroller.h"
#include "tessel/toolkit.h"

CHudManager g_HudManager;

ConVar default_fov("default_fov", "90", 0x4000);

int32_t g_iHudExtraHideBits = 0;
uint32_t g_hCenterPrintFont = 0;

namespace {

// Not owned. Null until Hud_SetFrameLink is called, so its users here test it first.
IHudFrameLink* g_pHudFrameLink = nullptr;

constexpr const char* kHudLayoutFile = "scripts/HudLayout.res";

ConVar hidehud("hidehud", "0", 0x4000);

void TestHudAnim() {
    const int32_t argc = g_pEngineClient ? g_pEngineClient->Cmd_Argc() : 0;
    // The count includes the command itself, so 2 means one argument. A null engine client gives 0
    // and also leaves here, which is why the call below can use the pointer untested.
    if (argc != 2) {
        Msg("Usage:\n   testhudanim <anim name>\n");
        return;
    }
    IHudFrameLink* link = Hud_GetFrameLink();
    if (tessel::AnimationController* animator = link ? link->ViewportAnimator() : nullptr)
        animator->StartEvent(g_pEngineClient->Cmd_Argv(1));
}

ConCommand testhudanim("testhudanim", &TestHudAnim, "Test a hud element animation.\n\tArguments: <anim name>\n",
                       0x4000);

// Forwards a change of "_fov" to the server as a command, for example "fov 90.000000". Outside a
// game the change is not sent, nor is it sent later.
void FovChanged(ConVar* var, const char*) {
    if (!g_pEngineClient || !g_pEngineClient->IsInGame()) return;
    char command[64];
    V_FormatN(command, sizeof command, "fov %f\n", static_cast<double>(var->GetFloat()));
    g_pEngineClient->ServerCmd(command);
}

ConVar fov_watcher("_fov", "0", 0, "Automates fov command to server.", &FovChanged);

// The "ResetHUD" user message carries nothing the HUD reads.
void ResetHudHook(CBitStreamReader&) { g_HudManager.ResetHUD(); }

tessel::AnimationController* ViewportAnimator() {
    IHudFrameLink* link = Hud_GetFrameLink();
    return link ? link->ViewportAnimator() : nullptr;
}

}  // namespace

IHudFrameLink* Hud_GetFrameLink() { return g_pHudFrameLink; }

// Returns the link it replaces, so a caller can put it back afterwards.
IHudFrameLink* Hud_SetFrameLink(IHudFrameLink* link) {
    IHudFrameLink* previous = g_pHudFrameLink;
    g_pHudFrameLink = link;
    return previous;
}

// Without a link or an animator the event is dropped, not queued.
void StartHudEvent(const char* name) {
    if (tessel::AnimationController* animator = ViewportAnimator()) animator->StartEvent(name);
}

// Shutdown leaves the icons alone, so they are released here, while the pool and dictionary
// members still exist. Elements are deleted by Shutdown; this only drops the list.
CHudManager::~CHudManager() {
    FreeIcons();
    m_Elements.ClearAndFree();
}

// ---- Start-up and shutdown --------------------------------------------------

void CHudManager::Init() {
    Get_UserMessages()->HookMessage("ResetHUD", &ResetHudHook);

    if (tessel::ISchemeService* schemes = tessel::GetSchemeService()) {
        if (tessel::IScheme* scheme = schemes->GetIScheme(schemes->GetScheme("ClientScheme")))
            g_hCenterPrintFont = scheme->GetFont("CenterPrintText", true);
    }

    CHudElementFactory::CreateAll();
    // The count is read again on each turn, so an element appended during another's Init is
    // initialised too.
    for (int32_t i = 0; i < m_Elements.Count(); ++i) m_Elements[i]->Init();

    // Lets a repeated Init read the tables again, as LoadIconTables returns at once while the flag
    // is set. Names already in the dictionary keep their stored icon.
    m_bIconsLoaded = false;
    CheckLayout();
    if (!m_bIconsLoaded) LoadIconTables();
}

void CHudManager::CheckLayout() const {
    KeyValues* layout = new KeyValues("layout");
    // Without a readable layout file there is nothing to compare with, so all the checks are
    // skipped silently.
    if (!layout->LoadFromFile(g_pFileSystem, kHudLayoutFile, nullptr)) {
        layout->Destroy();
        return;
    }
    for (CHudElement* element : m_Elements) {
        // CHudElement and tessel::Panel are separate bases of a HUD panel, so getting from one to
        // the other takes a dynamic_cast.
        auto* panel = dynamic_cast<tessel::Panel*>(element);
        if (!panel) {
            Msg("Non-tessel hud element %s\n", element->GetName());
            continue;
        }
        // The layout is searched by panel name, while FindHudElement goes by element name. The two
        // can differ: the pickup history is "HudHistoryResource" here and "CHudHistoryResource"
        // there.
        if (!layout->FindKey(panel->GetName()))
            Msg("Hud element '%s' doesn't have an entry '%s' in scripts/HudLayout.res\n", element->GetName(),
                panel->GetName());
        if (!element->IsParentedToRoot() && !panel->GetParent())
            DevMsg("Hud element '%s'/'%s' doesn't have a parent\n", element->GetName(), panel->GetName());
    }
    layout->Destroy();
}

void CHudManager::InitForVideoMode() {
    for (int32_t i = 0; i < m_Elements.Count(); ++i) m_Elements[i]->InitForVideoMode();
    ResetHUD();
}

void CHudManager::LevelInit() {
    for (int32_t i = 0; i < m_Elements.Count(); ++i) m_Elements[i]->LevelInit();
}

void CHudManager::ShutdownLevel() {
    for (int32_t i = 0; i < m_Elements.Count(); ++i) m_Elements[i]->LevelShutdown();
}

void CHudManager::Shutdown() {
    // Each element takes itself out of the list as it goes.
    for (int32_t i = m_Elements.Count() - 1; i >= 0; --i) {
        // A destructor may take further elements out of the list. If deleting element 4 of 5 also
        // removes element 3, the count is 3 and index 3 is skipped.
        if (i >= m_Elements.Count()) continue;
        delete m_Elements[i];
    }
    m_Elements.ClearAndFree();
}

// ---- Elements ---------------------------------------------------------------

void CHudManager::AddElement(CHudElement* element) {
    if (!element) return;
    m_Elements.Append(element);
    element->m_bRegistered = true;
}

// An element that is not in the list is ignored. The loop ends at the match, because the removal
// shifts the elements behind it.
void CHudManager::RemoveElement(CHudElement* element) {
    for (int32_t i = 0; i < m_Elements.Count(); ++i) {
        if (m_Elements[i] != element) continue;
        m_Elements.RemoveAt(i);
        return;
    }
}

CHudElement* CHudManager::FindHudElement(const char* name) const {
    if (!name) return nullptr;
    for (CHudElement* element : m_Elements)
        if (V_CompareNoCase(element->GetName(), name) == 0) return element;
    DevWarning(1, "Could not find Hud Element: %s\n", name);
    return nullptr;
}

// ---- Per frame --------------------------------------------------------------

bool CHudManager::IsHidden(int32_t mask) const {
    // With no game or no local player everything counts as hidden, whatever the mask.
    if (!g_pEngineClient || !g_pEngineClient->IsInGame()) return true;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return true;
    // A non-zero "hidehud" replaces the player's and the dialogs' bits.
    int32_t hideBits = hidehud.GetInt();
    if (hideBits == 0) hideBits = player->m_Local.m_iHideHUD | g_iHudExtraHideBits;
    // Hides even an element whose mask is 0, which the last test could not do.
    if (hideBits & HIDEHUD_ALL) return true;
    // This test and the next go by the player's state, so they still apply when "hidehud" has
    // replaced the hide bits.
    if ((mask & HIDEHUD_HEALTH) && player->m_iHealth <= 0) return true;
    if ((mask & HIDEHUD_NEEDSUIT) && !player->m_Local.m_bWearingSuit) return true;
    // One shared bit is enough: a mask of 0x30 against hide bits 0x10 hides the element even for a
    // healthy player in a suit.
    return (mask & hideBits) != 0;
}

void CHudManager::UpdateFrame(bool active) {
    if (!active) return;
    IHudFrameLink* link = Hud_GetFrameLink();
    // Taken before Think, so that elements handling input there find this frame's buttons; without
    // a link no button counts as pressed.
    m_iKeyBits = link ? link->CurrentButtonBits() : 0;
    Think();
}

void CHudManager::Think() {
    for (int32_t i = 0; i < m_Elements.Count(); ++i) {
        CHudElement* element = m_Elements[i];
        // Asked once per element, so that activity, visibility and input agree within the frame.
        const bool draw = element->WantsToDraw();
        element->SetActive(draw);
        // SetShown is called only on a change. Elements without a panel part skip this but still
        // get their activity and input.
        if (auto* panel = dynamic_cast<tessel::Panel*>(element); panel && panel->IsShown() != draw)
            panel->SetShown(draw);
        if (draw) element->ProcessInput();
    }
    if (C_BaseCombatWeapon* weapon = GetLocalPlayerActiveWeapon()) weapon->HudFrame();
}

void CHudManager::UpdateHud(bool) {
    // UpdateFrame replaces the whole word while active; when it is inactive, only these bits are
    // dropped and the rest keep their last state.
    m_iKeyBits &= ~HUD_KEYBITS_CLEARED_PER_FRAME;
    if (IHudFrameLink* link = Hud_GetFrameLink()) link->ApplyHudVisibility();
}

void CHudManager::ResetHUD() {
    tessel::AnimationController* animator = ViewportAnimator();
    // Cancelled before the resets, so that old animations cannot overwrite the values the elements
    // set. Animations started by the resets are then run to their end values by FinishAll. Without
    // an animator the elements are still reset.
    if (animator) animator->CancelAll();
    for (int32_t i = 0; i < m_Elements.Count(); ++i) m_Elements[i]->Reset();
    if (animator) animator->FinishAll();
    // The field-of-view scale is deliberately absent here and keeps its value.
    m_flMouseSensitivity = 0.0f;
    m_flSensitivityOverride = 0.0f;
}

// ---- Scheme -----------------------------------------------------------------

void CHudManager::LoadSchemeColors(tessel::IScheme* scheme) {
    // The fallbacks are fully opaque; an element that fades, such as the pickup history, puts its
    // own alpha into a copy.
    const Color normal(255, 208, 64, 255);
    const Color caution(255, 48, 0, 255);
    const Color yellowish(255, 160, 0, 255);
    m_clrNormal = scheme ? scheme->GetColor("Normal", normal) : normal;
    m_clrCaution = scheme ? scheme->GetColor("Caution", caution) : caution;
    m_clrYellowish = scheme ? scheme->GetColor("Yellowish", yellowish) : yellowish;
}
