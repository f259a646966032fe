/*
 * Builds a nested menu from a KeyValues tree and acts on the items picked from it. LoadFromFile
 * reads a tree and passes it to LoadFromKeyValues, which keeps a clone and walks its entries
 * recursively, with m_pCurrentMenu and m_MenuStack tracking the submenu being filled. Items added
 * on the way are recorded with the menu that holds them, so UpdateMenu can later refresh their
 * check marks. A picked item's message arrives in OnMessage, which flips a variable, runs a
 * command or calls the custom handler, and then tells the parent that the menu has closed.
 */
#include "hud/commandmenu.h"

#include <cstring>

#include "engine/engineclient.h"
#include "engine/icvar.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/menuitem.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

bool NonEmpty(KeyValues* keys, const char* name) { return keys->GetString(name, "")[0] != '\0'; }

ConVar* FindVariable(const char* name) { return g_pCVar ? g_pCVar->FindVar(name) : nullptr; }

}  // namespace

CommandMenu::CommandMenu(tessel::Panel* parent, const char* name, IViewPort* viewport)
    : tessel::Menu(parent, name), m_pViewport(viewport), m_pCurrentMenu(this) {
    // Called for their side effect: the first call of each creates the class's map and links it to
    // that of Menu.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetShown(false);
}

CommandMenu::~CommandMenu() {
    // The panel tree may have deleted the items already: the plain panel's
    // hide touches none of them, and the menu's own destructor forgets it
    // as an open menu.
    tessel::Panel::SetShown(false);
    m_MenuStack.RemoveAll();
    m_Items.RemoveAll();
    if (m_pMenuKeys) m_pMenuKeys->Destroy();
    m_pMenuKeys = nullptr;
}

tessel::MessageMap* CommandMenu::GetMessageMap() {
    // The static is set up once, by the first object to get here, and is shared by all later ones.
    // The captured this serves only to reach the base class's map.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("CommandMenu");
        tessel::LinkMessageMap(m, Menu::GetMessageMap(), &CommandMenuClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* CommandMenu::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("CommandMenu");
        tessel::LinkAnimationMap(m, Menu::GetAnimationMap(), &CommandMenuClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* CommandMenu::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("CommandMenu");
        tessel::LinkKeyBindingMap(m, Menu::GetKeyBindingMap(), &CommandMenuClassName);
        return m;
    }();
    return map;
}

int32_t CommandMenu::AddCustomItem(KeyValues*, tessel::Menu*) { return 0; }
void CommandMenu::UpdateCustomItem(KeyValues*, tessel::MenuItem*) {}
void CommandMenu::OnCustomItem(KeyValues*) {}

// Tells whether an entry belongs in the menu for the current team and map. An entry lacking either
// key, or with an unknown rule, is let in. Teams are compared as text, so ruledata "2" matches
// team number 2. LoadFromKeyValues must have filled m_szTeam and m_szMap before.
bool CommandMenu::CheckRules(const char* rule, const char* ruleData) {
    if (!rule || !ruleData) return true;
    if (std::strcmp(rule, "team") == 0) return std::strcmp(ruleData, m_szTeam) == 0;
    if (std::strcmp(rule, "map") == 0) return std::strcmp(ruleData, m_szMap) == 0;
    return true;
}

bool CommandMenu::LoadFromFile(const char* fileName) {
    KeyValues* tree = new KeyValues("CommandMenu");
    const bool loaded = tree->LoadFromFile(tessel::GetFileService(), fileName, kPathId) && LoadFromKeyValues(tree);
    // The tree can go whether or not loading worked, because LoadFromKeyValues builds from its own
    // clone.
    tree->Destroy();
    return loaded;
}

bool CommandMenu::LoadFromKeyValues(KeyValues* tree) {
    if (!tree) return false;
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    // Without a local player the team is "0".
    V_FormatN(m_szTeam, static_cast<int32_t>(sizeof m_szTeam), "%i", local ? local->GetTeamNumber() : 0);
    const char* level = g_pEngineClient ? g_pEngineClient->GetLevelName() : nullptr;
    // Reduces a level name such as "maps/foo.bsp" to "foo", the form a "map" rule is compared
    // with.
    V_BaseNameNoExtension(level ? level : "", m_szMap, static_cast<int32_t>(sizeof m_szMap));

    // A caller may pass m_pMenuKeys itself to build from the kept tree again. Destroying it first
    // would free the very tree about to be read.
    if (tree != m_pMenuKeys) {
        if (m_pMenuKeys) m_pMenuKeys->Destroy();
        m_pMenuKeys = tree->Clone();
    }
    for (KeyValues* entry = m_pMenuKeys->GetFirstChild(); entry; entry = entry->GetNextSibling()) {
        if (entry->GetValueType() != KeyValues::TYPE_NONE) continue;  // plain keys at the root say nothing
        if (!LoadFromKeyValueInternal(entry, 0)) return false;
    }
    UpdateMenu();
    return true;
}

bool CommandMenu::LoadFromKeyValueInternal(KeyValues* entry, int32_t depth) {
    if (depth > kMaxDepth) {
        Msg("CommandMenu::LoadFromKeyValueInternal: depth > 100.\n");
        return false;
    }
    // Tested before the rules, so "rule" and "ruledata" have no effect on a custom entry here.
    if (NonEmpty(entry, "custom")) {
        RecordItem(m_pCurrentMenu, AddCustomItem(entry, m_pCurrentMenu));
        return true;
    }
    // A refused entry is left out together with everything below it, and it still counts as
    // success.
    if (!CheckRules(entry->GetString("rule", nullptr), entry->GetString("ruledata", nullptr))) return true;

    const char* label = entry->GetString("label", "");
    // Tested before "command", so an entry with both keys becomes a checkable item.
    if (NonEmpty(entry, "toggle")) {
        // The item owns its message; the entry goes with it as the user data.
        RecordItem(m_pCurrentMenu, m_pCurrentMenu->AddCheckableItem(label, entry->Clone(), this, entry));
        return true;
    }
    if (NonEmpty(entry, "command")) {
        RecordItem(m_pCurrentMenu, m_pCurrentMenu->AddItem(label, entry->Clone(), this, entry));
        return true;
    }

    // An entry with none of the keys above is a submenu. Its parent is pushed before the children
    // are read and popped afterwards, so entries that follow this one land in the parent again.
    auto* submenu = new tessel::Menu(this, entry->GetString("name", ""));
    RecordItem(m_pCurrentMenu, m_pCurrentMenu->AddCascadingItem(label, this, submenu, entry));
    m_MenuStack.Append(m_pCurrentMenu);
    m_pCurrentMenu = submenu;
    for (KeyValues* child = entry->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetValueType() != KeyValues::TYPE_NONE) continue;  // the entry's own keys
        LoadFromKeyValueInternal(child, depth + 1);
    }
    m_pCurrentMenu = m_MenuStack.Tail();
    m_MenuStack.RemoveAt(m_MenuStack.Count() - 1);
    return true;
}

void CommandMenu::UpdateMenu() {
    for (int32_t i = 0; i < m_Items.Count(); ++i) {
        tessel::MenuItem* item = m_Items[i].menu->GetItem(m_Items[i].id);
        // A recorded item may no longer be found in its menu; it is then passed over.
        if (!item) continue;
        KeyValues* entry = item->GetUserData();
        if (!entry) continue;
        if (NonEmpty(entry, "custom")) {
            UpdateCustomItem(entry, item);
        } else if (NonEmpty(entry, "toggle")) {
            // If the variable does not exist, the check mark stays as it was.
            if (ConVar* variable = FindVariable(entry->GetString("toggle")))
                item->SetChecked(variable->GetInt() != 0);
        }
    }
}

void CommandMenu::SetShown(bool shown) {
    // Refreshes only on the change from hidden to shown, and before the base class shows the menu,
    // so variables changed in the meantime are already reflected.
    if (shown && !IsShown()) UpdateMenu();
    tessel::Menu::SetShown(shown);
}

void CommandMenu::OnMessage(const KeyValues* constMessage, tessel::PanelHandle from) {
    // The getters may convert a value in place; the message stays the toolkit's.
    auto* message = const_cast<KeyValues*>(constMessage);
    bool handled = false;
    bool custom = false;
    if (NonEmpty(message, "toggle")) {
        if (ConVar* variable = FindVariable(message->GetString("toggle"))) {
            // Any nonzero value becomes 0, and 0 becomes 1. The refresh that follows also covers
            // other items tied to the same variable.
            variable->SetIntValue(variable->GetInt() == 0 ? 1 : 0);
            UpdateMenu();
        } else {
            Msg("CommandComboBox::OnMessage: cvar %s not found.\n", message->GetString("typedata"));
        }
        handled = true;
    }
    // Not an alternative to the toggle above: a message carrying both keys flips the variable and
    // also runs the command.
    if (NonEmpty(message, "command")) {
        if (g_pEngineClient) g_pEngineClient->ClientCmd(message->GetString("command"));
        handled = true;
    }
    if (NonEmpty(message, "custom")) {
        OnCustomItem(message);
        custom = true;
    }
    // Sent once however many of the keys were present, and not at all for messages with none of
    // them. The base class gets the message in either case.
    if (custom || handled) PostMessage(GetParent(), new KeyValues("CommandMenuClosed"));
    tessel::Menu::OnMessage(constMessage, from);
}
