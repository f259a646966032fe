/*
 * Keeps the module's control classes in one linked list and makes controls from it by name. At
 * module load each static helper below puts itself at the head of the list, carrying a class name
 * and a plain create function. Later a lookup walks the list, compares names without case and
 * calls the function it finds. The create functions give bare controls, so the code that asked for
 * one has to set parent, name, position and build group itself.
 */
#include "tessel/buildfactory.h"

#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/button.h"
#include "tessel/combobox.h"
#include "tessel/divider.h"
#include "tessel/editablepanel.h"
#include "tessel/imagepanel.h"
#include "tessel/label.h"
#include "tessel/listpanel.h"
#include "tessel/menu.h"
#include "tessel/menubutton.h"
#include "tessel/menuitem.h"
#include "tessel/messagebox.h"
#include "tessel/panel.h"
#include "tessel/richtext.h"
#include "tessel/scrollbar.h"
#include "tessel/textentry.h"
#include "tessel/treeview.h"

// Constant-initialised: null before any static object of the module is
// made, so a helper in another file may register before this file's own.
CBuildFactoryHelper* CBuildFactoryHelper::s_pHead = nullptr;

CBuildFactoryHelper::CBuildFactoryHelper(const char* className, CreateFunc createFunc)
    : m_pNext(nullptr), m_pCreateFunc(createFunc), m_pClassName(className) {
    // The check runs before this helper is linked in, so it cannot find itself. A clash also shows
    // up between names that differ in case alone, such as "Label" and "label", because the lookup
    // ignores case.
    if (HasFactory(className)) Error("CBuildFactoryHelper:  Factory for '%s' already exists!!!!\n", className);
    m_pNext = s_pHead;
    s_pHead = this;
}

CBuildFactoryHelper* CBuildFactoryHelper::Find(const char* className) {
    if (!className) return nullptr;
    // A helper registered without a name is passed over, since comparing it would read a null
    // text. Names are unique, so the newest-first order of the walk does not affect which helper
    // is found.
    for (CBuildFactoryHelper* helper = s_pHead; helper; helper = helper->m_pNext)
        if (helper->m_pClassName && V_CompareNoCase(helper->m_pClassName, className) == 0) return helper;
    return nullptr;
}

bool CBuildFactoryHelper::HasFactory(const char* className) { return Find(className) != nullptr; }

tessel::Panel* CBuildFactoryHelper::CreateControl(const char* className) {
    CBuildFactoryHelper* helper = Find(className);
    return helper && helper->m_pCreateFunc ? helper->m_pCreateFunc() : nullptr;
}

// With the registrations below, "Divider" comes first and "EditablePanel" last. The vector
// receives the helpers' own pointers, not copies, so its entries must not be freed.
void CBuildFactoryHelper::ListNames(CUtlVector<const char*>& names) {
    names.RemoveAll();
    for (CBuildFactoryHelper* helper = s_pHead; helper; helper = helper->m_pNext) names.Append(helper->m_pClassName);
}

// ---- The module's control classes ----
// Objects of one file are made in the order they are defined: this is the
// registration order, and so the reverse of the order the names are listed.

namespace {

// These functions exist because a helper stores a plain function pointer, while the constructors
// take differing arguments. Each call makes a new object.
tessel::Panel* CreateEditablePanel() { return new tessel::EditablePanel(nullptr, nullptr); }
tessel::Panel* CreatePanel() { return new tessel::Panel(nullptr, nullptr); }
tessel::Panel* CreateLabel() { return new tessel::Label(nullptr, nullptr, "Label"); }
tessel::Panel* CreateButton() { return new tessel::Button(nullptr, nullptr, "Button", nullptr, nullptr); }
tessel::Panel* CreateMenu() { return new tessel::Menu(nullptr, nullptr); }
tessel::Panel* CreateTextEntry() { return new tessel::TextEntry(nullptr, nullptr); }
tessel::Panel* CreateRichText() { return new tessel::RichText(nullptr, nullptr); }
tessel::Panel* CreateImagePanel() { return new tessel::ImagePanel(nullptr, nullptr); }
tessel::Panel* CreateListPanel() { return new tessel::ListPanel(nullptr, nullptr); }
tessel::Panel* CreateComboBox() { return new tessel::ComboBox(nullptr, nullptr, 5, true); }
tessel::Panel* CreateMenuButton() { return new tessel::MenuButton(nullptr, nullptr, "MenuButton"); }
tessel::Panel* CreateMenuItem() { return new tessel::MenuItem(nullptr, nullptr, "MenuItem", nullptr, false); }
tessel::Panel* CreateVerticalScrollBar() { return new tessel::ScrollBar(nullptr, nullptr, true); }
tessel::Panel* CreateHorizontalScrollBar() { return new tessel::ScrollBar(nullptr, nullptr, false); }
tessel::Panel* CreateTreeView() { return new tessel::TreeView(nullptr, nullptr); }
// Title and text come first here, where the other controls take parent and name, so the two texts
// are what the box would show.
tessel::Panel* CreateMessageBox() { return new tessel::MessageBox("MessageBox", "MessageBoxText", nullptr); }
tessel::Panel* CreateDivider() { return new tessel::Divider(nullptr, nullptr); }

CBuildFactoryHelper g_EditablePanelFactory("EditablePanel", &CreateEditablePanel);
CBuildFactoryHelper g_PanelFactory("Panel", &CreatePanel);
CBuildFactoryHelper g_LabelFactory("Label", &CreateLabel);
CBuildFactoryHelper g_ButtonFactory("Button", &CreateButton);
CBuildFactoryHelper g_MenuFactory("Menu", &CreateMenu);
CBuildFactoryHelper g_TextEntryFactory("TextEntry", &CreateTextEntry);
CBuildFactoryHelper g_RichTextFactory("RichText", &CreateRichText);
CBuildFactoryHelper g_ImagePanelFactory("ImagePanel", &CreateImagePanel);
CBuildFactoryHelper g_ListPanelFactory("ListPanel", &CreateListPanel);
CBuildFactoryHelper g_ComboBoxFactory("ComboBox", &CreateComboBox);
CBuildFactoryHelper g_MenuButtonFactory("MenuButton", &CreateMenuButton);
CBuildFactoryHelper g_MenuItemFactory("MenuItem", &CreateMenuItem);
CBuildFactoryHelper g_VerticalScrollBarFactory("ScrollBar_Vertical", &CreateVerticalScrollBar);
CBuildFactoryHelper g_HorizontalScrollBarFactory("ScrollBar_Horizontal", &CreateHorizontalScrollBar);
// A plain "ScrollBar" in a layout gives a horizontal bar. Two helpers may share a create function,
// as just the names have to differ.
CBuildFactoryHelper g_ScrollBarFactory("ScrollBar", &CreateHorizontalScrollBar);
CBuildFactoryHelper g_TreeViewFactory("TreeView", &CreateTreeView);
CBuildFactoryHelper g_MessageBoxFactory("MessageBox", &CreateMessageBox);
CBuildFactoryHelper g_DividerFactory("Divider", &CreateDivider);

}  // namespace
