#include "tessel/messagebox.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/button.h"
#include "tessel/label.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {
const char* MessageBoxClassName() { return "MessageBox"; }

// A count and a handle only: nothing here outlives the module's heap.
int32_t g_nShown = 0;
ToolkitHandle g_hLastShown = kInvalidToolkitHandle;
MessageBox* g_pLastShownUntracked = nullptr;  // without a toolkit, no handle
}  // namespace

MessageBox::MessageBox(const char* title, const char* text, Panel* parent) : Frame(parent, nullptr) {
    GetMessageMap();
    SetDeleteWhenClosed(true);
    V_CopyN(m_szTitle, title ? title : "", sizeof m_szTitle);
    V_CopyN(m_szText, text ? text : "", sizeof m_szText);
    SetTitle(m_szTitle, true);
    SetDimensions(320, 120);
    ShowMinimiseButton(false);
    m_pLabel = new Label(this, "MessageLabel", m_szText);
    m_pOk = new Button(this, "OKButton", "#tessel_ok", this, "OK");
    SetShown(false);
}

MessageBox::~MessageBox() {
    if (g_pLastShownUntracked == this) g_pLastShownUntracked = nullptr;
}

MessageMap* MessageBox::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("MessageBox");
        LinkMessageMap(m, Frame::GetMessageMap(), &MessageBoxClassName);
        return m;
    }();
    return map;
}

void MessageBox::Command(const char* command) {
    if (command && V_CompareNoCase(command, "OK") == 0)
        Close();
    else
        Frame::Command(command);
}

void MessageBox::DoLayout() {
    Frame::DoLayout();
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    if (m_pLabel) m_pLabel->SetRect(24, 32, wide - 48, 40);
    if (m_pOk) m_pOk->SetRect((wide - 72) / 2, tall - 36, 72, 24);
}

void MessageBox::ShowWindow(Frame* frameOver) { Show(frameOver, frameOver != nullptr); }

// Modal without a frame too: a failure report (a layout that could not be
// saved) must be seen before anything else is clicked.
void MessageBox::DoModal(Frame* frameOver) { Show(frameOver, true); }

void MessageBox::Show(Frame* frameOver, bool modal) {
    m_bShown = true;
    ++g_nShown;
    g_hLastShown = ToolkitHandleOf(GetHandle());
    g_pLastShownUntracked = g_hLastShown == kInvalidToolkitHandle ? this : nullptr;
    if (modal) {
        // The modal panel before this box is noted and comes back when the
        // box closes.
        m_bModal = true;
        Frame::RunModal();
    } else {
        CentreOnScreen();
        Activate();
    }
}

int32_t MessageBox::ShownCount() { return g_nShown; }

MessageBox* MessageBox::LastShown() {
    if (g_hLastShown != kInvalidToolkitHandle)
        return static_cast<MessageBox*>(FromToolkitHandle(g_hLastShown));
    return g_pLastShownUntracked;
}

void MessageBox::ResetShownRecord() {
    g_nShown = 0;
    g_hLastShown = kInvalidToolkitHandle;
    g_pLastShownUntracked = nullptr;
}

}  // namespace tessel
