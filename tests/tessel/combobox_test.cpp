// The combo box: items in its drop-down menu, text set only on a change,
// opening with the matching item highlighted, Up/Down and the letter
// search, clicks inside and outside, and its layout; on the engine's root,
// and in a dialog (a window frame holding an editable panel built from a
// layout file) driven by the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/guitestscheme.h"
#include "lattice/keyvalues.h"
#include "menudialog.h"
#include "support/guiruntime.h"
#include "tessel/combobox.h"
#include "tessel/keycode.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"

namespace {

using tessel::ComboBox;
using tessel::KEY_DOWN;
using tessel::KEY_UP;

// Listens to a combo box and records what it is told. It replaces OnMessage as a whole, so
// messages are logged by name without needing a binding for them.
class Heard : public tessel::Panel {
public:
    Heard() : Panel(nullptr, "heard") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle) override {
        auto* m = const_cast<KeyValues*>(message);
        names.emplace_back(m->GetName());
        if (std::string(m->GetName()) == "TextChanged") {
            const char16_t* text = m->GetWString("text");
            // Copies the text out, since the message is not kept. The text and its sender are
            // added together, so the same index in both lists refers to one message.
            texts.emplace_back(text);
            senders.push_back(m->GetPtr("panel"));
        }
    }
    int32_t Count(const char* name) const {
        int32_t n = 0;
        for (const std::string& s : names) n += s == name;
        return n;
    }
    std::vector<std::string> names;
    std::vector<std::u16string> texts;
    std::vector<void*> senders;
};

class ComboBoxTest : public ::testing::Test {
protected:
    // The box shared by the tests is a pick list, not editable; tests that need an editable one
    // make a second box or switch this one.
    void SetUp() override {
        box = Make(false);
        box->AddListener(&heard);
    }
    // The order matters: posts still waiting are delivered while the box exists, then the box is
    // deleted, and last come the panels whose deletion was put off.
    void TearDown() override {
        DeliverAll();
        delete box;
        m_engine.toolkit.RunDeferredDeletes();
    }
    // Makes a box with 6 visible lines, covering x 100 to 299 and y 100 to 123 of the root. The
    // positions in the tests are worked out from this rectangle. The box has no owning parent
    // panel here, so whoever calls this deletes it.
    ComboBox* Make(bool editable) {
        auto* made = new ComboBox(nullptr, "box", 6, editable);
        made->SetSchemeHandle(m_engine.schemes.AddIdentityScheme("ComboBoxTest", host::kToolkitTestScheme));
        made->ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        made->SetRect(100, 100, 200, 24);
        return made;
    }
    std::string Text() {
        char text[64];
        box->GetText(text, sizeof text);
        return text;
    }
    // Posts can post again (an item's "SetText" posts "TextChanged").
    void DeliverAll() {
        // The limit of 8 rounds ends the loop even if messages keep posting new ones.
        for (int32_t round = 0; round < 8 && m_engine.toolkit.PendingPosts() > 0; ++round)
            m_engine.toolkit.DeliverDuePosts();
    }
    // The items get the ids 0, 1 and 2 in this order; the Up and Down test compares the active
    // item with those numbers directly.
    void Fruit() {
        apple = box->AddItem("Apple", nullptr);
        banana = box->AddItem("Banana", nullptr);
        avocado = box->AddItem("Avocado", nullptr);
    }
    void Frame() { m_engine.guiPump.RunFrame(16); }
    // Takes root coordinates. The press and release events carry a button code but no position, so
    // the cursor has to be moved first. The posts are delivered at the end because choosing and
    // closing work through messages.
    void Click(int32_t x, int32_t y) {
        m_engine.guiPump.Queue({host::GuiEvent::Kind::CursorMove, x, y});
        m_engine.guiPump.Queue({host::GuiEvent::Kind::MousePress, 0, 0});
        m_engine.guiPump.Queue({host::GuiEvent::Kind::MouseRelease, 0, 0});
        Frame();
        DeliverAll();
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    ComboBox* box = nullptr;
    Heard heard;
    int32_t apple = -1, banana = -1, avocado = -1;
};

// ---- items ----

TEST_F(ComboBoxTest, ActivatingAnItemSetsItsTextThroughItsOwnMessage) {
    KeyValues* data = new KeyValues("d", "drive", "C:\\");
    const int32_t c = box->AddItem("C:\\", data);
    // Changes the same object between the two calls. The second item must hold the new drive,
    // which is checked after the object has been destroyed.
    data->SetString("drive", "D:\\");
    const int32_t d = box->AddItem(u"D:\\ \u00e9t\u00e9", data);
    data->Destroy();  // the items keep copies
    EXPECT_EQ(box->GetItemCount(), 2);
    EXPECT_NE(c, d);
    EXPECT_FALSE(box->IsEditable());
    EXPECT_EQ(box->VisibleLines(), 6);

    box->ActivateItem(d);
    // Activating posts the item's message to the box, so the text does not change until the posts
    // are delivered.
    DeliverAll();
    char16_t wide[32];
    // The size is given in bytes, here 64 for 32 wide characters.
    box->GetText(wide, sizeof wide);
    EXPECT_EQ(std::u16string(wide), u"D:\\ \u00e9t\u00e9") << "a wide item sets its wide text";
    EXPECT_EQ(box->GetActiveItem(), d);
    EXPECT_STREQ(box->GetActiveItemUserData()->GetString("drive"), "D:\\");
    // An assertion and not an expectation, because the next line reads the first sender and needs
    // the list to be filled.
    ASSERT_EQ(heard.texts, std::vector<std::u16string>{u"D:\\ \u00e9t\u00e9"});
    EXPECT_EQ(heard.senders[0], box);
    // The menu shows the wide text as its 8-bit form.
    char label[32];
    box->GetItemText(d, label, sizeof label);
    // The wide letter U+00E9 becomes the two bytes C3 A9 in UTF-8.
    EXPECT_STREQ(label, "D:\\ \xc3\xa9t\xc3\xa9");

    // The same item again changes nothing, so nobody is told.
    box->ActivateItem(d);
    box->ActivateItem(99);  // unknown
    DeliverAll();
    EXPECT_EQ(heard.Count("TextChanged"), 1);
    EXPECT_EQ(box->GetActiveItem(), d);
}

TEST_F(ComboBoxTest, UpdateKeepsDataUnlessGivenAndDeletingAllItemsKeepsTheText) {
    KeyValues* data = new KeyValues("d", "drive", "C:\\");
    const int32_t id = box->AddItem("C:\\", data);
    data->Destroy();
    box->ActivateItem(id);
    DeliverAll();
    // Null data means that the item keeps what it has: the text changes while the drive stays
    // "C:\". Passing data, as done further down, replaces it.
    EXPECT_TRUE(box->UpdateItem(id, "C:\\games\\", nullptr));
    char text[32];
    box->GetItemText(id, text, sizeof text);
    EXPECT_STREQ(text, "C:\\games\\");
    EXPECT_STREQ(box->GetItemUserData(id)->GetString("drive"), "C:\\");
    KeyValues* other = new KeyValues("d", "drive", "E:\\");
    EXPECT_TRUE(box->UpdateItem(id, "E:\\", other));
    other->Destroy();
    EXPECT_STREQ(box->GetItemUserData(id)->GetString("drive"), "E:\\");
    // Ids that name no item, whether past the end or negative, are refused with false and leave
    // the existing item alone.
    EXPECT_FALSE(box->UpdateItem(id + 1, "x", nullptr));
    EXPECT_FALSE(box->UpdateItem(-1, u"x", nullptr));
    // A size of 3 leaves room for two characters and the terminator, so "E:\" is cut to "E:".
    box->GetItemText(id, text, 3);  // bounded
    EXPECT_STREQ(text, "E:");
    // The updated item's command carries its new text.
    box->ActivateItem(id);
    DeliverAll();
    EXPECT_EQ(Text(), "E:\\");

    box->DeleteAllItems();
    EXPECT_EQ(box->GetItemCount(), 0);
    // Without items there is no active one, so the id falls back to -1 and the user data to null.
    // Asking for the text of a deleted id gives an empty string and not the old contents of the
    // buffer.
    EXPECT_EQ(box->GetActiveItem(), -1);
    EXPECT_EQ(box->GetActiveItemUserData(), nullptr);
    EXPECT_EQ(Text(), "E:\\");  // the text shown stays
    box->GetItemText(id, text, sizeof text);
    EXPECT_STREQ(text, "");
}

// ---- text ----

TEST_F(ComboBoxTest, OnlyAChangedTextIsAnnouncedAndTokensAreTranslated) {
    m_engine.localize.AddString("Fruit_Pear", u"Pear", "");
    // The rows build on each other, as each starts from the text left by the row before. "Pear"
    // after "#Fruit_Pear" is not announced, because the comparison is made with the translated
    // text shown and not with the token. An unknown token is shown as it stands.
    const struct {
        const char16_t* set;
        const char16_t* shown;
        bool announced;
    } steps[] = {
        {u"Plum", u"Plum", true},
        {u"Plum", u"Plum", false},
        {u"#Fruit_Pear", u"Pear", true},
        {u"Pear", u"Pear", false},
        {u"#No_Such_Token", u"#No_Such_Token", true},
        {u"", u"", true},
        {u"", u"", false},
    };
    int32_t announced = 0;
    for (const auto& s : steps) {
        // Narrows the text one character at a time for the failure message, which works because
        // the rows are plain ASCII.
        SCOPED_TRACE(std::string(s.set, s.set + std::char_traits<char16_t>::length(s.set)));
        box->SetText(s.set);
        DeliverAll();
        char16_t wide[32];
        box->GetText(wide, sizeof wide);
        EXPECT_EQ(std::u16string(wide), s.shown);
        // Adds 1 for a row that should be announced and 0 for the others, so a repeated text must
        // leave the total where it was.
        announced += s.announced;
        ASSERT_EQ(heard.Count("TextChanged"), announced);
        if (s.announced) {
            EXPECT_EQ(heard.texts.back(), s.shown);
        }
    }
}

// ---- the drop-down ----

TEST_F(ComboBoxTest, OpeningHighlightsTheItemMatchingTheTextExactly) {
    Fruit();
    tessel::Menu* menu = box->GetMenu();
    // The match takes the whole text and minds the case: neither "Banan" nor "banana" finds
    // Banana, and -1 stands for no highlight.
    const struct {
        const char* text;
        int32_t highlighted;
    } cases[] = {{"Banana", banana}, {"Avocado", avocado}, {"Banan", -1}, {"banana", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        box->SetText(c.text);
        DeliverAll();
        box->ToggleMenu();
        ASSERT_TRUE(box->IsDropDownVisible());
        EXPECT_EQ(menu->HighlightedItemId(), c.highlighted);
        // Below the box, as wide as it, with the arrow held down.
        int32_t x = 0, y = 0;
        menu->GetPosition(x, y);
        EXPECT_EQ(x, 100);
        // The box ends at 100 + 24 = 124. The list may leave a gap below that edge but must not
        // cover the box.
        EXPECT_GE(y, 124);
        EXPECT_EQ(menu->GetWidth(), 200);
        EXPECT_TRUE(box->GetButton()->IsArmedState());
        box->ToggleMenu();
        EXPECT_FALSE(box->IsDropDownVisible());
        // Clears the posts left from closing the list, so that they cannot reach the next row.
        DeliverAll();
    }
}

TEST_F(ComboBoxTest, ChoosingAnItemInTheListSetsTheTextAndClosesIt) {
    Fruit();
    box->ToggleMenu();
    tessel::MenuItem* item = box->GetMenu()->GetItem(banana);
    // Fires the item's own signal without the mouse. The item's message sets the text and the list
    // closes, both after delivery.
    item->FireActionSignal();
    DeliverAll();
    EXPECT_EQ(Text(), "Banana");
    EXPECT_FALSE(box->IsDropDownVisible());
    EXPECT_EQ(heard.Count("TextChanged"), 1);
}

// When the menu closes itself: a box with the focus selects its text; one
// whose item was just chosen takes the focus back; else the arrow lets go.
TEST_F(ComboBoxTest, AClosingMenuHandsTheFocusBackAfterASelection) {
    Fruit();
    box->SetText("Apple");
    tessel::Panel elsewhere(nullptr, "elsewhere");
    elsewhere.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    m_engine.input.SetKeyFocus(elsewhere.GetHandle());
    // Parks the cursor far from the box, so that it does not hold the arrow button armed when the
    // menu closes.
    m_engine.guiPump.Queue({host::GuiEvent::Kind::CursorMove, 700, 600});
    Frame();

    box->ToggleMenu();
    // Plays the choice and the closing by calling the handlers directly, which lets the test set
    // the focus between the two steps.
    box->OnMenuItemSelected();
    // The focus is taken away again before closing, so finding it on the box afterwards can only
    // be the work of OnMenuClose.
    m_engine.input.SetKeyFocus(elsewhere.GetHandle());
    box->OnMenuClose();
    EXPECT_FALSE(box->IsItemSelectedPending());
    EXPECT_EQ(m_engine.input.GetFocus(), box->GetHandle());
    // The pending choice was used up by the first call and the box has the focus now, so this call
    // takes the other path and selects the text.
    box->OnMenuClose();
    EXPECT_TRUE(box->AllTextSelected()) << "the focus is the box's now";

    box->ToggleMenu();
    m_engine.input.SetKeyFocus(elsewhere.GetHandle());
    // No choice is pending and the focus is elsewhere, so the focus is left alone and just the
    // arrow is released.
    box->OnMenuClose();
    EXPECT_EQ(m_engine.input.GetFocus(), elsewhere.GetHandle());
    EXPECT_FALSE(box->GetButton()->IsArmedState());
}

TEST_F(ComboBoxTest, AClickOnAPickListOpensItAndAClickOutsideClosesIt) {
    Fruit();
    // Whatever lies around the box takes the press outside it.
    tessel::Panel backdrop(nullptr, "backdrop");
    backdrop.ReparentToHandle(m_engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    backdrop.SetRect(0, 0, 1024, 768);
    backdrop.SetMouseInputAccepted(true);
    // The backdrop joined the root after the box and spans its whole area, so the box has to be
    // brought to the front to receive the clicks meant for it.
    box->MoveToFront();
    Frame();
    Click(150, 110);
    ASSERT_TRUE(box->IsDropDownVisible());
    Click(700, 600);
    EXPECT_FALSE(box->IsDropDownVisible());
    EXPECT_FALSE(box->GetButton()->IsArmedState()) << "released when the cursor is elsewhere";

    // The arrow button toggles the list of an editable box too.
    box->SetEditable(true);
    Frame();
    int32_t bx = 0, by = 0;
    box->GetButton()->GetPosition(bx, by);
    // The button's position is relative to the box, so the box's origin of (100, 100) is added,
    // and 2 pixels more to land inside the button.
    Click(100 + bx + 2, 100 + by + 2);
    EXPECT_TRUE(box->IsDropDownVisible());
    // A press in the text of an editable box closes it.
    Click(110, 110);
    EXPECT_FALSE(box->IsDropDownVisible());
}

// A menu given to the box replaces its own, which is deleted later; the
// list then opens above the box when asked to.
TEST_F(ComboBoxTest, AGivenMenuReplacesTheOwnAndOpensWhereItIsAsked) {
    tessel::Menu* own = box->GetMenu();
    // Keeps the handle and not just the pointer, since the menu is about to be deleted. A handle
    // can still be looked up afterwards and then gives null.
    const tessel::PanelHandle ownHandle = own->GetHandle();
    auto* given = new tessel::Menu(nullptr, "given");
    box->SetMenu(given);
    EXPECT_EQ(box->GetMenu(), given);
    EXPECT_EQ(given->GetParent(), box);
    // SetMenu only marks the old menu for deletion; this call carries it out.
    m_engine.toolkit.RunDeferredDeletes();
    EXPECT_EQ(tessel::Panel::FromHandle(ownHandle), nullptr);

    box->SetRect(100, 600, 200, 24);
    given->AddItem("Up here", nullptr);
    given->AddActionTarget(box);
    box->SetOpenDirection(tessel::Menu::PLACE_ABOVE);
    box->ToggleMenu();
    ASSERT_TRUE(box->IsDropDownVisible());
    int32_t x = 0, y = 0;
    given->GetPosition(x, y);
    // The list's lower edge meets the upper edge of the box at y = 600, whatever height the list
    // has.
    EXPECT_EQ(y + given->GetHeight(), 600);

    box->SetDropDownButtonShown(false);
    EXPECT_FALSE(box->GetButton()->IsShown());
}

// ---- keys ----

TEST_F(ComboBoxTest, UpAndDownStepThroughTheItemsAndStopAtTheEnds) {
    Fruit();
    // The step starts from the item whose text is shown. "Cherry" matches no item, so neither key
    // moves from it. "Avocado" with Down keeps its text, yet ends with item 2 active.
    const struct {
        const char* text;
        int32_t key;
        const char* after;
        int32_t active;  // -2: unchanged
    } cases[] = {
        {"Apple", KEY_DOWN, "Banana", 1},  {"Banana", KEY_UP, "Apple", 0},
        {"Apple", KEY_UP, "Apple", 0},     {"Avocado", KEY_DOWN, "Avocado", 2},
        {"Cherry", KEY_DOWN, "Cherry", -2}, {"Cherry", KEY_UP, "Cherry", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " key " << c.key);
        box->SetText(c.text);
        DeliverAll();
        // Both values are read after the new text has been delivered, so the change made by
        // SetText itself is not counted as the key's.
        const int32_t activeBefore = box->GetActiveItem();
        const int32_t changesBefore = heard.Count("TextChanged");
        box->HandleKeyCodeTyped(c.key);
        DeliverAll();
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(box->GetActiveItem(), c.active == -2 ? activeBefore : c.active);
        EXPECT_EQ(heard.Count("TextChanged") - changesBefore, std::string(c.text) == c.after ? 0 : 1);
        if (std::string(c.text) != c.after) {
            EXPECT_TRUE(box->AllTextSelected());
        }
    }
}

TEST_F(ComboBoxTest, ATypedLetterJumpsToTheNextItemStartingWithIt) {
    Fruit();
    box->ActivateItem(apple);
    DeliverAll();
    // The rows run in sequence from Apple, and the case of the letter does not matter. The first
    // "a" goes on to Avocado and the second wraps round to Apple; "z" finds nothing and stays. "b"
    // on Banana comes back to Banana, the sole match, and "A" then finds Avocado as the next one.
    const struct {
        char16_t typed;
        const char* after;
    } steps[] = {{u'a', "Avocado"}, {u'a', "Apple"}, {u'z', "Apple"}, {u'B', "Banana"}, {u'b', "Banana"}, {u'A', "Avocado"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(static_cast<char>(s.typed));
        box->HandleKeyTyped(s.typed);
        DeliverAll();
        EXPECT_EQ(Text(), s.after);
        // Holds for the letters that lead nowhere as well, such as "z".
        EXPECT_TRUE(box->AllTextSelected());
    }
}

TEST_F(ComboBoxTest, AnEditableBoxTakesTypedLettersAsText) {
    ComboBox* editable = Make(true);
    editable->AddItem("Apple", nullptr);
    // The same call that searches the items of a pick list goes into the text here, although an
    // item exists.
    editable->HandleKeyTyped(u'z');
    char text[8];
    editable->GetText(text, sizeof text);
    EXPECT_STREQ(text, "z");
    delete editable;
}

// ---- layout ----

TEST_F(ComboBoxTest, TheArrowButtonSitsSquareAtTheRightEnd) {
    Frame();
    // Applies the scheme and the layout now, so the sizes read below are final.
    box->ForceResolve();
    int32_t wide = 0, tall = 0;
    box->GetPaintSize(wide, tall);
    const int32_t marlettTall = m_engine.surface.GetFontTall(box->GetButton()->GetTextFont());
    ASSERT_GT(marlettTall, 0);
    // The side is the smaller of the box's inner height and the height of the arrow's font, so the
    // button never stands taller than the box.
    const int32_t side = tall < marlettTall ? tall : marlettTall;
    int32_t x = 0, y = 0, w = 0, h = 0;
    box->GetButton()->GetRect(x, y, w, h);
    EXPECT_EQ(w, side);
    EXPECT_EQ(h, side);
    EXPECT_EQ(x, wide - side - 4);
    // Centred, with the odd pixel left below: for a height of 22 and a side of 14, (22 - 14 - 1) /
    // 2 gives 3 above and 5 below.
    EXPECT_EQ(y, (tall - side - 1) / 2);
    EXPECT_EQ(box->GetCursorShape(), 2) << "a pick list shows the arrow";
    EXPECT_EQ(box->GetButton()->GetTextFont(), m_engine.schemes.GetIScheme(box->GetScheme())->GetFont("Marlett", false));
    ASSERT_NE(box->GetBorder(), nullptr);
    EXPECT_STREQ(box->GetBorder()->GetName(), "ComboBoxBorder");

    box->SetEnabled(false);
    // The disabled colour comes from the scheme, so it has to be resolved again before the arrow
    // button is checked.
    box->ForceResolve();
    EXPECT_FALSE(box->GetButton()->IsEnabled());
    EXPECT_EQ(box->GetButton()->CurrentBgColor(), Color(96, 96, 96, 255));
    box->SetEnabled(true);

    box->SetDimensions(300, 24);
    // The text may use the width that the arrow button leaves free.
    EXPECT_EQ(box->DrawWidth(), 300 - box->GetButton()->GetWidth());

    ComboBox* editable = Make(true);
    editable->ForceResolve();
    EXPECT_EQ(editable->GetCursorShape(), 3) << "an editable box shows the text beam";
    delete editable;
}

// ---- in a dialog ----

class ComboBoxDialogTest : public ::testing::Test {
protected:
    // Takes the box from the dialog's layout and fills it with the same fruit as the other
    // fixture, so rows 0, 1 and 2 are Apple, Banana and Avocado. The dialog then settles before
    // the first click.
    ComboBoxDialogTest() {
        box = m_dialog.combo;
        box->AddListener(&heard);
        for (const char* name : {"Apple", "Banana", "Avocado"}) box->AddItem(name, nullptr);
        m_dialog.Settle();
    }
    // Goes from the row to the item's id and from there to the item, then clicks it with the
    // mouse. The list has to be open for this.
    void ClickItem(int32_t row) {
        tessel::Menu* list = box->GetMenu();
        m_dialog.ClickIn(list->GetItem(list->GetItemIdAtRow(row)));
    }
    std::string Text() {
        char text[64];
        box->GetText(text, sizeof text);
        return text;
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    qmtest::MenuDialog m_dialog{m_engine};
    Heard heard;
    ComboBox* box = nullptr;
};

// A press on the pick list opens its list, which holds the key focus and
// stays open; a click on an item puts its text in the box, closes the list
// and gives the focus back to the box.
TEST_F(ComboBoxDialogTest, AClickOpensTheListWhichStaysOpenAndAClickOnAnItemChoosesIt) {
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(box->IsEditable());
    m_dialog.ClickIn(box);
    ASSERT_TRUE(box->IsDropDownVisible());
    // The focus moves from the box to the list, which is why the keys pressed further down reach
    // the list.
    EXPECT_EQ(m_dialog.Focus(), box->GetMenu()->GetHandle());
    m_dialog.Settle(10);
    EXPECT_TRUE(box->IsDropDownVisible()) << "still open frames later";
    EXPECT_TRUE(box->GetButton()->IsArmedState());

    ClickItem(1);
    EXPECT_EQ(Text(), "Banana");
    EXPECT_FALSE(box->IsDropDownVisible());
    // One choice gives one announcement, though the click passes through the item, the list and
    // the box.
    EXPECT_EQ(heard.Count("TextChanged"), 1);
    EXPECT_EQ(m_dialog.Focus(), box->GetHandle());

    // Open again: the chosen item is the highlighted one; Down and Enter
    // reach the list, which holds the focus.
    m_dialog.ClickIn(box);
    ASSERT_TRUE(box->IsDropDownVisible());
    tessel::Menu* list = box->GetMenu();
    EXPECT_EQ(list->HighlightedItemId(), list->GetItemIdAtRow(1));
    // Moves the highlight from Banana to Avocado; the text changes when Enter chooses it.
    m_dialog.Key(tessel::KEY_DOWN);
    m_dialog.Key(tessel::KEY_ENTER);
    EXPECT_EQ(Text(), "Avocado");
    EXPECT_FALSE(box->IsDropDownVisible());
}

// The arrow button of an editable box opens its list in the dialog too; a
// press in the box's text, or in another control, closes it.
TEST_F(ComboBoxDialogTest, TheArrowOpensAnEditableBoxAndAPressElsewhereCloses) {
    m_dialog.ClickIn(box);
    ASSERT_TRUE(box->IsDropDownVisible());
    m_dialog.ClickIn(m_dialog.note);
    EXPECT_FALSE(box->IsDropDownVisible());
    // The press does double duty: it closes the list and gives the focus to the control that was
    // clicked, not back to the box.
    EXPECT_EQ(m_dialog.Focus(), m_dialog.note->GetHandle());

    box->SetEditable(true);
    // Lets the dialog take in the change to an editable box before the arrow button is clicked.
    m_dialog.Settle();
    m_dialog.ClickIn(box->GetButton(), 2, 2);
    ASSERT_TRUE(box->IsDropDownVisible());
    m_dialog.Settle(10);
    EXPECT_TRUE(box->IsDropDownVisible());
    m_dialog.ClickIn(box, 4, 4);
    EXPECT_FALSE(box->IsDropDownVisible());
    // Opening and closing the list without choosing leaves the text alone, so nothing is
    // announced.
    EXPECT_EQ(heard.Count("TextChanged"), 0);
}

}  // namespace
