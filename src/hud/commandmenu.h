// A drop-down menu whose items come from a key-value file: each item runs a
// console command, flips a console variable or opens a submenu, and items
// can be limited to one team or one map. The spectator menu's two choosers
// carry one each.
#pragma once
#include <cstdint>

#include "lattice/utlvector.h"
#include "tessel/menu.h"

class IViewPort;
class KeyValues;

class CommandMenu : public tessel::Menu {
public:
    // Nesting beyond this many submenus is cut off: a definition is outside
    // data and each level costs a stack frame.
    static constexpr int32_t kMaxDepth = 100;
    // The path identifier definitions are read under: only the game's own
    // files may carry the console commands the items run.
    static constexpr const char* kPathId = "GAME";

    struct Item {
        tessel::Menu* menu;  // the menu holding the item; a child of this one
        int32_t id;          // the item's id in that menu
    };

    // `viewport` must be given; it is kept for derived menus. Hidden.
    CommandMenu(tessel::Panel* parent, const char* name, IViewPort* viewport);
    ~CommandMenu() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // Showing a hidden menu refreshes its tick marks first.
    void SetShown(bool shown) override;
    // Chosen items arrive here with their entry as the message: toggles,
    // commands and custom entries act, then the parent hears
    // "CommandMenuClosed"; every message then takes the menu's own way.
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override;

    // ---- New virtual operations, in slot order ----
    // The custom hooks: no item, no refresh, no action here.
    virtual int32_t AddCustomItem(KeyValues* entry, tessel::Menu* menu);
    virtual void UpdateCustomItem(KeyValues* entry, tessel::MenuItem* item);
    virtual void OnCustomItem(KeyValues* entry);
    // "team" and "map" compare their data exactly with the local team number
    // and the map's base name; any other rule, or a missing half, holds.
    virtual bool CheckRules(const char* rule, const char* ruleData);

    // A file that cannot be read leaves the menu as it is and answers false.
    bool LoadFromFile(const char* fileName);
    // Adds the tree's entries to the items already there; false for null or
    // when an entry fails.
    bool LoadFromKeyValues(KeyValues* tree);
    // Ticks every toggle whose variable is on; refreshes custom items.
    void UpdateMenu();

    IViewPort* GetViewport() const { return m_pViewport; }
    const char* TeamText() const { return m_szTeam; }
    const char* MapText() const { return m_szMap; }
    int32_t ItemRecordCount() const { return m_Items.Count(); }
    const Item& ItemRecord(int32_t index) const { return m_Items[index]; }

private:
    static const char* CommandMenuClassName() { return "CommandMenu"; }
    bool LoadFromKeyValueInternal(KeyValues* entry, int32_t depth);
    void RecordItem(tessel::Menu* menu, int32_t id) { m_Items.Append(Item{menu, id}); }

    IViewPort* m_pViewport;                 // borrowed
    tessel::Menu* m_pCurrentMenu;           // receives items while loading; this or a child
    char m_szTeam[4] = {};                  // the local team number at the last load, decimal
    char m_szMap[256] = {};                 // the level's base name at the last load
    KeyValues* m_pMenuKeys = nullptr;       // owned copy of the last definition
    CUtlVector<tessel::Menu*> m_MenuStack;  // enclosing menus while a submenu fills
    CUtlVector<Item> m_Items;
};
