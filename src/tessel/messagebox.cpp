/*
 * Builds a message window from a label, an OK and a Cancel button, and reports which button was
 * pressed. ShowWindow, also reached through DoModal, notes the frame to centre over, shows and
 * focuses the box, and adds it to a record shared by all boxes. ApplyScheme fits the box to its
 * text and places it; DoLayout then sizes the buttons and may widen the box. A press arrives in
 * Command, which posts a copy of the stored command to the listeners and normally asks the box to
 * close.
 */
#include "tessel/messagebox.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/button.h"
#include "tessel/label.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {
// Gap between the buttons' content and their edges, and between the text
// or the buttons and the box's edges (pixels).
constexpr int32_t kButtonPadding = 10;
constexpr int32_t kEdgeGap = 15;

// A count and a handle only: nothing here outlives the module's heap.
int32_t g_nShown = 0;
ToolkitHandle g_hLastShown = kInvalidToolkitHandle;
MessageBox* g_pLastShownUntracked = nullptr;  // without a toolkit, no handle
}  // namespace

MessageBox::MessageBox(const char* title, const char* text, Panel* parent) : Frame(parent, nullptr, false) {
    GetMessageMap();
    SetTitle(title ? title : "", true);
    m_pMessageLabel = new Label(this, nullptr, text ? text : "");
    // The box goes away once closed, so a caller should not keep a plain pointer to it beyond
    // that.
    SetDeleteOnClose(true);
    ShowSystemMenuButton(false);
    ShowMinimiseButton(false);
    ShowMaximiseButton(false);
    ShowCloseButton(false);
    SetResizable(false);
    // The box is the buttons' target, so "OnOk" and "OnCancel" come back to Command.
    m_pOkButton = new Button(this, nullptr, "#MessageBox_OK", this, "OnOk");
    m_pCancelButton = new Button(this, nullptr, "#MessageBox_Cancel", this, "OnCancel");
    m_pCancelButton->SetShown(false);
    SetShown(false);
}

MessageBox::~MessageBox() {
    // Keeps LastShown from returning a box that no longer exists; the two stored commands below
    // are owned and end with the box.
    if (g_pLastShownUntracked == this) g_pLastShownUntracked = nullptr;
    if (m_pOkCommand) m_pOkCommand->Destroy();
    if (m_pCancelCommand) m_pCancelCommand->Destroy();
}

MessageMap* MessageBox::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("MessageBox");
        LinkMessageMap(m, Frame::GetMessageMap(), &MessageBoxClassName);
        AddMessageBinding<&MessageBox::CloseBox>(m, "ShutdownRequest");
        return m;
    }();
    return map;
}

// The box fits its text, then centres over its frame or the screen.
void MessageBox::ApplyScheme(IScheme* scheme) {
    // The base goes first so that the text is measured with the scheme applied.
    Frame::ApplyScheme(scheme);
    int32_t contentWide = 0, contentTall = 0;
    m_pMessageLabel->MeasureContent(contentWide, contentTall);
    m_pMessageLabel->SetDimensions(contentWide, contentTall);
    const int32_t wide = contentWide + kTextMargin, tall = contentTall + kTextMargin;
    SetDimensions(wide, tall);
    if (Frame* over = FrameOver()) {
        int32_t fx = 0, fy = 0, fw = 0, fh = 0;
        over->GetRect(fx, fy, fw, fh);
        // Half the difference in size goes on each side: a frame at x 100 and 400 wide puts a 200
        // wide box at 100 + 100 = 200. A box larger than the frame gets a negative offset and
        // sticks out evenly.
        SetPosition(fx + (fw - wide) / 2, fy + (fh - tall) / 2);
    } else if (ISurfaceService* surface = GetSurfaceService()) {
        int32_t sw = 0, sh = 0;
        surface->GetScreenSize(sw, sh);
        SetPosition((sw - wide) / 2, (sh - tall) / 2);
    }
}

void MessageBox::DoLayout() {
    int32_t x = 0, y = 0, w = 0, h = 0;
    GetClientArea(x, y, w, h);
    const int32_t right = x + w, bottom = y + h;

    int32_t okWide = 0, okTall = 0, cw = 0, ct = 0;
    m_pOkButton->GetDimensions(okWide, okTall);
    m_pOkButton->MeasureContent(cw, ct);
    // Buttons grow but never shrink here. A button 64 wide with content 60 wide becomes 70; given
    // shorter text later, it stays at 70.
    okWide = okWide > cw + kButtonPadding ? okWide : cw + kButtonPadding;
    okTall = okTall > ct + kButtonPadding ? okTall : ct + kButtonPadding;
    m_pOkButton->SetDimensions(okWide, okTall);

    // Stays 0 while Cancel is hidden, so the button takes no part in the width below.
    int32_t cancelWide = 0;
    if (m_pCancelButton->IsShown()) {
        int32_t cancelTall = 0;
        m_pCancelButton->GetDimensions(cancelWide, cancelTall);
        m_pCancelButton->MeasureContent(cw, ct);
        cancelWide = cancelWide > cw + kButtonPadding ? cancelWide : cw + kButtonPadding;
        cancelTall = cancelTall > ct + kButtonPadding ? cancelTall : ct + kButtonPadding;
        m_pCancelButton->SetDimensions(cancelWide, cancelTall);
    }

    int32_t wide = GetWidth();
    const int32_t labelWide = m_pMessageLabel->GetWidth();
    if (labelWide + kTextMargin > wide) wide = labelWide + kTextMargin;
    // The box takes the largest of its present width, the label with its margin, and this sum. Two
    // buttons 70 wide need 2 * 140 + 30 = 310, OK alone 170.
    const int32_t buttonsWide = 2 * (okWide + cancelWide) + 30;
    if (buttonsWide > wide) wide = buttonsWide;
    SetWidth(wide);

    // The text's centre sits at x + right / 2: half the left inset right of
    // the client area's centre, as the layouts were drawn against.
    m_pMessageLabel->SetPosition(x + right / 2 - labelWide / 2, y + kEdgeGap);
    // Measured up from the client area's bottom: bottom 200 and an OK button 30 tall give 200 - 30
    // - 15 = 155.
    const int32_t buttonY = bottom - okTall - kEdgeGap;
    if (!m_pCancelButton->IsShown()) {
        m_pOkButton->SetPosition(x + right / 2 - okWide / 2, buttonY);
    } else {
        // OK is centred on the first quarter of right. With x 5, right 405 and okWide 70 it starts
        // at 5 + 101 - 35 = 71, as 405 / 4 rounds down to 101.
        m_pOkButton->SetPosition(x + right / 4 - okWide / 2, buttonY);
        m_pCancelButton->SetPosition(x + 3 * right / 4 - okWide / 2, buttonY);
    }
    Frame::DoLayout();
}

void MessageBox::ShowWindow(Frame* frameOver) {
    // At most one of the two fields is set: the handle if the frame has one, else the plain
    // pointer. With a null frame both stay empty and ApplyScheme centres on the screen.
    m_hFrameOver = frameOver ? ToolkitHandleOf(frameOver->GetHandle()) : kInvalidToolkitHandle;
    m_pFrameOverUntracked = m_hFrameOver == kInvalidToolkitHandle ? frameOver : nullptr;
    SetShown(true);
    SetEnabled(true);
    MoveToFront();
    if (m_pOkButton->IsShown())
        m_pOkButton->RequestFocus(0);
    else
        RequestFocus(0);
    ScheduleLayout();
    NoteShown();
}

// The frame's modal run notes the panel that was modal before, so that a
// box over a modal dialog hands modality back to it when it closes instead
// of leaving nothing modal.
void MessageBox::DoModal(Frame* frameOver) {
    Frame::RunModal();
    m_bModal = true;
    ShowWindow(frameOver);
}

void MessageBox::SetOkCommand(KeyValues* command) {
    // The box takes ownership of the command. Passing the one already held is harmless because of
    // the second test, and null clears it, so OK then posts nothing.
    if (m_pOkCommand && m_pOkCommand != command) m_pOkCommand->Destroy();
    m_pOkCommand = command;
}

void MessageBox::SetOkCommand(const char* command) { SetOkCommand(new KeyValues("Command", "command", command)); }

void MessageBox::SetOkButtonVisible(bool shown) {
    m_pOkButton->SetShown(shown);
    // DoLayout measures the buttons, so a change to OK's visibility or text needs a new layout.
    ScheduleLayout();
}

void MessageBox::SetOkButtonText(const char16_t* text) {
    m_pOkButton->SetText(text);
    ScheduleLayout();
}

void MessageBox::SetOkButtonText(const char* text) {
    m_pOkButton->SetText(text);
    ScheduleLayout();
}

void MessageBox::SetCloseButtonShown(bool shown) {
    Frame::SetCloseButtonShown(shown);
    // Set whatever the argument is: after any call, even one that hides the close button, OK and
    // Cancel post their commands but leave the box open.
    m_bNoAutoClose = true;
}

// Posted rather than done at once, so the handler that asked for it can finish before the box
// closes.
void MessageBox::CloseBox() { PostMessage(this, new KeyValues("Close")); }

void MessageBox::Command(const char* command) {
    KeyValues* chosen = nullptr;
    if (command && V_CompareNoCase(command, "OnOk") == 0)
        chosen = m_pOkCommand;
    else if (command && V_CompareNoCase(command, "OnCancel") == 0)
        chosen = m_pCancelCommand;
    // A clone is sent because the box keeps the original and destroys it itself.
    if (chosen) PostActionMessage(chosen->Clone());
    // Reached for unknown and null commands too: they post nothing but still close the box.
    if (!m_bNoAutoClose) CloseBox();
}

Frame* MessageBox::FrameOver() {
    // The cast holds because ShowWindow takes this handle from a Frame. Once a handle is set its
    // answer is final, even if null.
    if (m_hFrameOver != kInvalidToolkitHandle) return static_cast<Frame*>(FromToolkitHandle(m_hFrameOver));
    return m_pFrameOverUntracked;
}

void MessageBox::GetTitleText(char* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return;
    // Ends the string before the title is looked up, so a box without a title image gives an empty
    // text.
    buffer[0] = '\0';
    if (TextImage* title = TitleImage()) title->GetUnresolvedText(buffer, bytes);
}

void MessageBox::GetMessageText(char* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return;
    m_pMessageLabel->TextImageOf()->GetUnresolvedText(buffer, bytes);
}

const char* MessageBox::TitleText() {
    // The result points into the box itself: the next call overwrites it, and it must not be used
    // after the box is gone.
    GetTitleText(m_szTitleCopy, sizeof m_szTitleCopy);
    return m_szTitleCopy;
}

const char* MessageBox::MessageText() {
    GetMessageText(m_szTextCopy, sizeof m_szTextCopy);
    return m_szTextCopy;
}

void MessageBox::NoteShown() {
    m_bShown = true;
    // Counts showings, not boxes: one box shown twice adds 2. Closing takes nothing off;
    // ResetShownRecord sets the count back to 0.
    ++g_nShown;
    g_hLastShown = ToolkitHandleOf(GetHandle());
    g_pLastShownUntracked = g_hLastShown == kInvalidToolkitHandle ? this : nullptr;
}

int32_t MessageBox::ShownCount() { return g_nShown; }

MessageBox* MessageBox::LastShown() {
    // NoteShown is the only place that stores a valid handle, and it stores a MessageBox's, so the
    // cast holds.
    if (g_hLastShown != kInvalidToolkitHandle) return static_cast<MessageBox*>(FromToolkitHandle(g_hLastShown));
    return g_pLastShownUntracked;
}

void MessageBox::ResetShownRecord() {
    g_nShown = 0;
    g_hLastShown = kInvalidToolkitHandle;
    g_pLastShownUntracked = nullptr;
}

}  // namespace tessel
