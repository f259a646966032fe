#include "game/ui/spectator.h"

#include <cstdio>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/gameui.h"
#include "engine/globals.h"
#include "engine/tesselsurface.h"
#include "entities/c_baseplayer.h"
#include "entities/gameresources.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/qxtvcamera.h"
#include "game/ui/wideformat.h"
#include "hud/commandmenu.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/button.h"
#include "tessel/combobox.h"
#include "tessel/keycode.h"
#include "tessel/label.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

constexpr const char* kBarLayout = "resource/dialog/spectator.res";
constexpr const char* kMenuLayout = "resource/dialog/spectator_menu.res";
// What the bar shows when the localisation lacks the item token.
constexpr const char16_t* kMissingItemText = u"Unable to find #Spec_PlayerItem*";
// Bytes of "name argument" a forwarded command may take.
constexpr int32_t kForwardBytes = 128;
// Bytes of the "#<team name>" token looked up for a team.
constexpr int32_t kTeamTokenBytes = 64;

// The item text of a player: the team form when there is a second value.
void PlayerItem(char16_t* out, int32_t bytes, const char16_t* name, const char16_t* second) {
    const char* token = second ? "#Spec_PlayerItem_Team" : "#Spec_PlayerItem";
    const char16_t* format = qm::dialog::localised(token);
    if (!format) {
        qm::dialog::format_wide(out, bytes, kMissingItemText, 0, nullptr);
        return;
    }
    const char16_t* args[] = {name, second};
    qm::dialog::format_wide(out, bytes, format, second ? 2 : 1, args);
}

// A chooser's caption, set without the "TextChanged" a choice posts: the
// caption is no choice, and nobody listens yet while the menu is built.
// Puts the command menu in place of the chooser's own empty drop-down, which
// goes at once: nothing of it can be firing while the menu is being built,
// and a deferred deletion would keep it until the toolkit's next frame.
void AttachMenu(tessel::ComboBox* box, tessel::Menu* menu) {
    tessel::Menu* own = box->GetMenu();
    const tessel::ToolkitHandle ownHandle =
        own && own != menu ? tessel::Panel::ToolkitHandleOf(own->GetHandle()) : tessel::kInvalidToolkitHandle;
    box->SetMenu(menu);
    // Without a running toolkit the box has deleted it already.
    if (tessel::Panel* still = tessel::Panel::FromToolkitHandle(ownHandle)) still->DeletePanel();
}

void SetCaption(tessel::ComboBox* box, const char* token) {
    char16_t text[64];
    if (const char16_t* found = qm::dialog::localised(token))
        qm::dialog::format_wide(text, sizeof text, found, 0, nullptr);
    else
        qm::dialog::widen(token, text, sizeof text);
    box->tessel::TextEntry::SetText(text);
}

// ---- The console commands ----

bool LocalPlayerObserves() {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    return local && local->CurrentObserverMode() != 0;
}

// The typed command goes to the server as typed, reliably: the name alone
// or with its one argument. A demo has no server, and more arguments than
// one are not a command the server knows.
void ForwardToServer() {
    if (!g_pEngineClient || g_pEngineClient->IsPlayingDemo()) return;
    const int32_t argc = g_pEngineClient->Cmd_Argc();
    if (argc == 1) {
        g_pEngineClient->ServerCmd(g_pEngineClient->Cmd_Argv(0), true);
    } else if (argc == 2) {
        char line[kForwardBytes];
        V_FormatN(line, kForwardBytes, "%s %s", g_pEngineClient->Cmd_Argv(0), g_pEngineClient->Cmd_Argv(1));
        g_pEngineClient->ServerCmd(line, true);
    }
}

void Step(bool backwards) {
    if (!LocalPlayerObserves()) return;
    if (g_pEngineClient && g_pEngineClient->IsSpectatorTV()) {
        if (C_QXTVCamera* camera = Get_QXTVCamera()) camera->StepToNextPlayer(backwards);
        return;
    }
    ForwardToServer();
}

void SpecNext() { Step(false); }
void SpecPrev() { Step(true); }

void SpecMode() {
    if (!LocalPlayerObserves() || !g_pEngineClient) return;
    const int32_t mode = g_pEngineClient->Cmd_Argc() == 2 ? V_ParseInt(g_pEngineClient->Cmd_Argv(1)) : 0;
    if (g_pEngineClient->IsSpectatorTV()) {
        if (C_QXTVCamera* camera = Get_QXTVCamera(); camera && camera->GetMode() != mode)
            camera->SwitchMode(mode);
        return;
    }
    ForwardToServer();
}

// The menu sends its own "spec_player <index>"; typed on the console the
// command only asks, as the server decides whom a spectator may follow.
void SpecPlayer() { (void)LocalPlayerObserves(); }

ConCommand spec_next_command("spec_next", SpecNext, "Spectate next player");
ConCommand spec_prev_command("spec_prev", SpecPrev, "Spectate previous player");
ConCommand spec_mode_command("spec_mode", SpecMode, "Set spectator mode");
ConCommand spec_player_command("spec_player", SpecPlayer, "Spectate insect by name");

}  // namespace

namespace qm::dialog {

// ============================================================================
// The spectator bar
// ============================================================================

spectator::spectator(IViewPort* viewport) : dialog(viewport) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    set(this, false);
    SetShown(false);
    SetMouseInputAccepted(false);
    SetKeyboardInputAccepted(false);
    m_player_label = new tessel::Label(this, "player_label", "");
    m_player_label->SetShown(false);
    LoadLayoutFile(kBarLayout);
    ScheduleLayout(false, false);
    Update();
}

spectator::~spectator() = default;

tessel::MessageMap* spectator::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("spectator");
        tessel::LinkMessageMap(m, dialog::GetMessageMap(), &SpectatorClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* spectator::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("spectator");
        tessel::LinkAnimationMap(m, dialog::GetAnimationMap(), &SpectatorClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* spectator::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("spectator");
        tessel::LinkKeyBindingMap(m, dialog::GetKeyBindingMap(), &SpectatorClassName);
        return m;
    }();
    return map;
}

void spectator::ApplyScheme(tessel::IScheme* scheme) {
    dialog::ApplyScheme(scheme);
    m_next_update = 0.0f;
    SetBackgroundColor(Color(0, 0, 0, 0));
    SetBorderPainted(false);
    SetBorder(nullptr);
}

void spectator::HandleKeyCodePressed(int32_t code) {
    if (code == tessel::KEY_ESCAPE) return;
    dialog::HandleKeyCodePressed(code);
}

bool spectator::NeedsUpdate() { return engineglobals::Now() > m_next_update; }

void spectator::ShowPanel(bool state) {
    dialog::ShowPanel(state);
    SetMouseInputAccepted(false);
    SetKeyboardInputAccepted(false);
}

void spectator::Update() {
    IGameResources* resources = CurrentGameResources();
    IViewPort* port = viewport();
    if (resources && port) {
        // The bar steps back while any full-screen menu covers it.
        bool paint = true;
        for (const char* name : {"info", "team", "class", "queen", "scores"}) {
            IViewPortPanel* panel = port->FindPanelByName(name);
            if (!panel || panel->IsVisible()) paint = false;
        }
        SetBackgroundPainted(paint);
        SetContentPainted(paint);
        SetAfterChildrenPainted(paint);
    }

    const int32_t target = Get_LocalObserverTargetIndex();
    m_text[0] = u'\0';
    if (target > 0 && resources) {
        m_player_label->SetForegroundColor(resources->TeamColorOf(resources->PlayerTeamOf(target)));
        char16_t name[kNameChars];
        widen(resources->PlayerNameOf(target), name, sizeof name);
        const int32_t health = resources->PlayerHealthOf(target);
        if (health > 0 && resources->PlayerIsAlive(target)) {
            char16_t number[16];
            char narrow[16];
            std::snprintf(narrow, sizeof narrow, "%i", static_cast<int>(health));
            widen(narrow, number, sizeof number);
            PlayerItem(m_text, sizeof m_text, name, number);
        } else {
            PlayerItem(m_text, sizeof m_text, name, nullptr);
        }
        m_player_label->SetText(m_text);
    } else {
        m_player_label->SetText("");
    }

    if (spectator_menu* menu = spectator_menu::get()) menu->select_player_text(m_text);

    const int32_t seconds = static_cast<int32_t>(engineglobals::Now());
    char timer[32];
    std::snprintf(timer, sizeof timer, "%02d:%02d\n", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
    SetDialogVar("timer_label", timer);
    m_next_update = engineglobals::Now() + kUpdateSeconds;
}

// ============================================================================
// The spectator menu
// ============================================================================

spectator_menu::spectator_menu(IViewPort* viewport) : dialog(viewport) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    set(this, false);
    SetMouseInputAccepted(true);
    SetKeyboardInputAccepted(true);
    m_previous = new tessel::Button(this, "specprev", "3");
    m_next = new tessel::Button(this, "specnext", "4");
    m_player_combo = new tessel::ComboBox(this, "playercombo", kChooserLines, false);
    m_player_combo->SetText("");
    m_view_combo = new tessel::ComboBox(this, "viewcombo", kChooserLines, false);
    SetCaption(m_view_combo, "#Spec_Modes");
    m_modes_menu = new CommandMenu(m_view_combo, "spectatormodes", viewport);
    m_modes_menu->LoadFromFile(kModesFile);
    AttachMenu(m_view_combo, m_modes_menu);
    m_settings_combo = new tessel::ComboBox(this, "settingscombo", kChooserLines, false);
    SetCaption(m_settings_combo, "#Spec_Options");
    m_options_menu = new CommandMenu(m_settings_combo, "spectatormenu", viewport);
    m_options_menu->LoadFromFile(kOptionsFile);
    AttachMenu(m_settings_combo, m_options_menu);
    LoadLayoutFile(kMenuLayout);
}

spectator_menu::~spectator_menu() = default;

tessel::MessageMap* spectator_menu::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        using T = tessel::MessageParamType;
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("spectator_menu");
        tessel::LinkMessageMap(m, dialog::GetMessageMap(), &SpectatorMenuClassName);
        tessel::AddMessageBinding<&spectator_menu::on_text_changed>(m, "TextChanged", T::Pointer, "panel");
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* spectator_menu::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("spectator_menu");
        tessel::LinkAnimationMap(m, dialog::GetAnimationMap(), &SpectatorMenuClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* spectator_menu::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("spectator_menu");
        tessel::LinkKeyBindingMap(m, dialog::GetKeyBindingMap(), &SpectatorMenuClassName);
        return m;
    }();
    return map;
}

void spectator_menu::ApplyScheme(tessel::IScheme* scheme) {
    dialog::ApplyScheme(scheme);
    const HFont marlett = scheme ? scheme->GetFont("Marlett", false) : 0;
    for (tessel::Button* button : {m_previous, m_next}) {
        button->SetTextFont(marlett);
        button->SetNormalColors(Color(0, 0, 0, 255), Color(255, 255, 255, 64));
        button->SetArmedColors(Color(0, 0, 0, 128), Color(255, 255, 255, 32));
        button->SetDepressedColors(Color(0, 0, 0, 64), Color(255, 255, 255, 16));
    }
    SetBackgroundColor(Color(0, 0, 0, 0));
    SetBackgroundPainted(false);
}

void spectator_menu::Command(const char* command) {
    if (!command || !g_pEngineClient) return;
    if (V_CompareNoCase(command, "specnext") == 0)
        g_pEngineClient->ClientCmd("spec_next");
    else if (V_CompareNoCase(command, "specprev") == 0)
        g_pEngineClient->ClientCmd("spec_prev");
}

void spectator_menu::HandleKeyCodePressed(int32_t code) {
    dialog::HandleKeyCodePressed(code);
    const int32_t duck = g_pGameUIFuncs ? g_pGameUIFuncs->GetKeyCodeForBinding("duck") : 0;
    if (code == tessel::KEY_ESCAPE || (duck != 0 && code == duck)) {
        ShowPanel(false);
        Close();
    }
}

void spectator_menu::on_text_changed(void* sender) {
    if (sender == m_settings_combo) {
        // Its items act by themselves; the chooser keeps its caption.
        SetCaption(m_settings_combo, "#Spec_Options");
        return;
    }
    if (sender != m_player_combo || !g_pEngineClient) return;
    KeyValues* data = m_player_combo->GetActiveItemUserData();
    if (!data) return;
    char line[32];
    V_FormatN(line, static_cast<int32_t>(sizeof line), "spec_player %i", data->GetInt("index"));
    g_pEngineClient->ServerCmd(line, true);
}

void spectator_menu::Reset() { m_player_combo->DeleteAllItems(); }

void spectator_menu::Update() {
    Reset();
    IGameResources* resources = CurrentGameResources();
    if (!resources) return;
    int32_t running_id = 0;
    for (int32_t index = 1; index <= engineglobals::MaxClients(); ++index) {
        if (!resources->PlayerIsConnected(index) || resources->PlayerIsLocal(index) ||
            !resources->PlayerIsAlive(index))
            continue;
        const char* player_name = resources->PlayerNameOf(index);
        char16_t name[spectator::kNameChars];
        widen(player_name, name, sizeof name);

        char16_t item[spectator::kTextChars];
        const char* team_name = resources->TeamNameOf(resources->PlayerTeamOf(index));
        if (team_name && team_name[0]) {
            char token[kTeamTokenBytes];
            V_FormatN(token, kTeamTokenBytes, "#%s", team_name);
            char16_t team_text[kTeamTokenBytes];
            if (const char16_t* text = localised(token))
                format_wide(team_text, sizeof team_text, text, 0, nullptr);
            else
                widen(team_name, team_text, sizeof team_text);
            PlayerItem(item, sizeof item, name, team_text);
        } else {
            PlayerItem(item, sizeof item, name, nullptr);
        }

        KeyValues* data = new KeyValues("UserData", "player", player_name);
        data->SetInt("index", index);
        if (m_player_combo->IsItemIDValid(running_id))
            m_player_combo->UpdateItem(running_id, item, data);
        else
            m_player_combo->AddItem(item, data);
        data->Destroy();
        ++running_id;
    }
}

void spectator_menu::select_player_text(const char16_t* text) {
    if (!text || !text[0]) return;
    char narrow[spectator::kTextChars * 2];
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    if (localize) {
        localize->ConvertWideToNarrow(text, narrow, static_cast<int32_t>(sizeof narrow));
    } else {
        int32_t i = 0;
        for (; text[i] && i < static_cast<int32_t>(sizeof narrow) - 1; ++i)
            narrow[i] = text[i] < 256 ? static_cast<char>(text[i]) : '?';
        narrow[i] = '\0';
    }
    char current[spectator::kTextChars * 2];
    m_player_combo->GetText(current, static_cast<int32_t>(sizeof current));
    if (std::strcmp(current, narrow) != 0) m_player_combo->SetText(narrow);
}

}  // namespace qm::dialog
