// The control factories: which names the module registers and in what
// order, what each one makes, and a name registered twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "host/fakeengine.h"
#include "support/guiruntime.h"
#include "tessel/buildfactory.h"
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
#include "tessel/richtext.h"
#include "tessel/scrollbar.h"
#include "tessel/textentry.h"
#include "tessel/treeview.h"

namespace {

using tessel::Panel;

// The one name this program registers itself (below).
constexpr const char* kTestOnlyName = "TestEmptyFactory";

// The strings are copied so that callers compare text and not pointers. The test-only registration
// stays for the rest of the run once its test has made it, so it is dropped by default; otherwise
// the result would depend on which tests ran before.
std::vector<std::string> Names(bool withTestOnly = false) {
    CUtlVector<const char*> names;
    // Were the list only appended to, this entry would come out first and break each exact
    // comparison below.
    names.Append("left over");  // the list is emptied first
    CBuildFactoryHelper::ListNames(names);
    std::vector<std::string> out;
    for (int32_t i = 0; i < names.Count(); ++i)
        if (withTestOnly || std::string(names[i]) != kTestOnlyName) out.push_back(names[i]);
    return out;
}

// The comparison is exact in content and order, so a new factory, or a changed registration order,
// has to be entered here. Listing needs no engine, hence no fixture.
TEST(BuildFactories, ListNamesGivesTheModulesNamesLatestRegisteredFirst) {
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "Divider", "MessageBox", "TreeView", "ScrollBar", "ScrollBar_Horizontal",
                           "ScrollBar_Vertical", "MenuItem", "MenuButton", "ComboBox", "ListPanel", "ImagePanel",
                           "RichText", "TextEntry", "Menu", "Button", "Label", "Panel", "EditablePanel"}));
}

class ControlFactories : public ::testing::Test {
protected:
    // Declared before m_gui, which is constructed from it and, as the later member, is destroyed
    // first.
    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
};

// Each name makes its class, without parent or name; names compare
// without case.
TEST_F(ControlFactories, EachNameMakesItsClassWithoutParentOrName) {
    struct Case {
        const char* name;
        // A reference, because std::type_info cannot be copied; the object typeid yields lives
        // until the program ends.
        const std::type_info& type;
        const char* text;  // a label's text, or null
    };
    // The 19 rows cover all 18 names the module lists, with ComboBox there twice to try two
    // spellings. The three scroll bar names share one class.
    const Case cases[] = {
        {"EditablePanel", typeid(tessel::EditablePanel), nullptr},
        {"panel", typeid(Panel), nullptr},
        {"LABEL", typeid(tessel::Label), "Label"},
        {"Button", typeid(tessel::Button), "Button"},
        {"Menu", typeid(tessel::Menu), nullptr},
        {"textentry", typeid(tessel::TextEntry), nullptr},
        {"RichText", typeid(tessel::RichText), nullptr},
        {"ImagePanel", typeid(tessel::ImagePanel), nullptr},
        {"ListPanel", typeid(tessel::ListPanel), nullptr},
        {"combobox", typeid(tessel::ComboBox), nullptr},
        {"COMBOBOX", typeid(tessel::ComboBox), nullptr},
        {"MenuButton", typeid(tessel::MenuButton), "MenuButton"},
        {"MenuItem", typeid(tessel::MenuItem), "MenuItem"},
        {"ScrollBar_Vertical", typeid(tessel::ScrollBar), nullptr},
        {"ScrollBar_Horizontal", typeid(tessel::ScrollBar), nullptr},
        {"ScrollBar", typeid(tessel::ScrollBar), nullptr},
        {"TreeView", typeid(tessel::TreeView), nullptr},
        {"MessageBox", typeid(tessel::MessageBox), nullptr},
        {"divider", typeid(tessel::Divider), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(CBuildFactoryHelper::HasFactory(c.name));
        Panel* made = CBuildFactoryHelper::CreateControl(c.name);
        // Has to stop the test on null: typeid of a dereferenced null pointer throws, and the
        // checks after it use the panel.
        ASSERT_NE(made, nullptr);
        // This compares the object's dynamic type exactly, so a factory that made a class derived
        // from the expected one would fail, where a dynamic_cast would let it pass.
        EXPECT_EQ(typeid(*made), c.type);
        EXPECT_EQ(made->GetParent(), nullptr);
        EXPECT_STREQ(made->GetName(), "");
        // Two truth values are compared: for a Button both are true (no group, and neither of the
        // two classes), for a MessageBox both are false.
        EXPECT_EQ(made->GetBuildGroupHandle() == tessel::kInvalidBuildGroupHandle,
                  typeid(*made) != typeid(tessel::EditablePanel) && typeid(*made) != typeid(tessel::MessageBox))
            << "only a panel with a group of its own is in one";
        // Give a row a text only if its class derives from Label, since the cast below is
        // unchecked.
        if (c.text) {
            char text[64] = {};
            static_cast<tessel::Label*>(made)->GetText(text, sizeof text);
            EXPECT_STREQ(text, c.text);
        }
        // The panel has no parent that could delete it, so each round disposes of its own.
        made->DeletePanel();
    }
}

// What the create functions set beyond the class.
TEST_F(ControlFactories, CreateFunctionsSetTheirStartingState) {
    // The unchecked casts in this test rely on each name making exactly its class, which the table
    // test above establishes.
    auto* combo = static_cast<tessel::ComboBox*>(CBuildFactoryHelper::CreateControl("ComboBox"));
    EXPECT_EQ(combo->VisibleLines(), 5);
    EXPECT_TRUE(combo->IsEditable());
    combo->DeletePanel();

    auto* vertical = static_cast<tessel::ScrollBar*>(CBuildFactoryHelper::CreateControl("ScrollBar_Vertical"));
    auto* horizontal = static_cast<tessel::ScrollBar*>(CBuildFactoryHelper::CreateControl("ScrollBar_Horizontal"));
    auto* plain = static_cast<tessel::ScrollBar*>(CBuildFactoryHelper::CreateControl("ScrollBar"));
    EXPECT_TRUE(vertical->RunsVertically());
    EXPECT_FALSE(horizontal->RunsVertically());
    // The plain name gives the same direction as ScrollBar_Horizontal.
    EXPECT_FALSE(plain->RunsVertically());
    vertical->DeletePanel();
    horizontal->DeletePanel();
    plain->DeletePanel();

    auto* item = static_cast<tessel::MenuItem*>(CBuildFactoryHelper::CreateControl("MenuItem"));
    EXPECT_EQ(item->GetCascadeMenu(), nullptr);
    EXPECT_FALSE(item->IsCheckable());
    item->DeletePanel();

    auto* box = static_cast<tessel::MessageBox*>(CBuildFactoryHelper::CreateControl("MessageBox"));
    EXPECT_STREQ(box->TitleText(), "MessageBox");
    EXPECT_STREQ(box->MessageText(), "MessageBoxText");
    box->DeletePanel();

    Panel* divider = CBuildFactoryHelper::CreateControl("Divider");
    EXPECT_EQ(divider->GetWidth(), tessel::Divider::kInitialWide);
    EXPECT_EQ(divider->GetHeight(), tessel::Divider::kInitialTall);
    EXPECT_STREQ(divider->GetClassName(), "Divider");
    divider->DeletePanel();
}

// Names no factory has make nothing; so does a registration without a
// create function. A later registration is listed first.
TEST_F(ControlFactories, UnknownNamesAndEmptyRegistrationsMakeNothing) {
    // "Panel " and "Divider2" are near misses: a name has to match as a whole, with no trimming
    // and no match on a leading part.
    for (const char* name : {"Frame", "Slider", "", "Panel ", "Divider2"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CBuildFactoryHelper::HasFactory(name));
        EXPECT_EQ(CBuildFactoryHelper::CreateControl(name), nullptr);
    }
    EXPECT_EQ(CBuildFactoryHelper::CreateControl(nullptr), nullptr);

    // Registrations live for the run: this one is static, made once.
    static CBuildFactoryHelper s_empty(kTestOnlyName, nullptr);
    // HasFactory answers whether a name is registered, not whether it can make anything: here it
    // is true while CreateControl gives null.
    EXPECT_TRUE(CBuildFactoryHelper::HasFactory("testemptyfactory"));
    EXPECT_EQ(CBuildFactoryHelper::CreateControl("TestEmptyFactory"), nullptr);
    const std::vector<std::string> all = Names(true);
    // The module's 18 names plus this one. It stops the test on a mismatch because the elements
    // are indexed next.
    ASSERT_EQ(all.size(), 19u);
    EXPECT_EQ(all.front(), kTestOnlyName);
    EXPECT_EQ(all[1], "Divider");
}

using BuildFactoriesDeathTest = ::testing::Test;

// A second registration of a name, in any case, ends the program.
TEST_F(BuildFactoriesDeathTest, RegisteringATakenNameIsFatal) {
    // A null create function is enough, as the duplicate name alone must end the program before
    // anything is made.
    Panel* (*none)() = nullptr;
    // The statement runs in a child process, so this process's registrations stay as they were.
    // The message quotes the name as passed, 'button', although the taken name is spelled
    // "Button".
    EXPECT_DEATH(CBuildFactoryHelper("button", none), "CBuildFactoryHelper:  Factory for 'button' already exists!!!!");
    EXPECT_DEATH(CBuildFactoryHelper("Divider", none), "Factory for 'Divider' already exists");
}

}  // namespace
