/*
 * Builds the dialog's children, turns a button press into one answer message and hands that to the
 * action targets. Button commands arrive in Command, which reads the entry field and calls Finish;
 * Finish attaches the context, posts, then closes. The context belongs to the dialog until Finish
 * moves it into the message.
 */
#include "tessel/inputdialog.h"

#include <vector>

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/button.h"
#include "tessel/label.h"
#include "tessel/textentry.h"

namespace tessel {

InputDialog::InputDialog(Panel* parent, const char* title, const char* prompt, const char* defaultText)
    : Frame(parent, nullptr, true) {
    GetMessageMap();
    SetDeleteOnClose(true);
    SetTitle(title ? title : "", true);
    SetDimensions(kInitialWide, kInitialTall);
    SetResizable(false);
    m_pPrompt = new Label(this, "Prompt", prompt ? prompt : "");
    m_pInput = new TextEntry(this, "Text");
    m_pInput->SetText(defaultText ? defaultText : "");
    m_pInput->SelectAllText(true);
    m_pInput->RequestFocus(0);
    m_pCancelButton = new Button(this, "CancelButton", "#Tessel_Cancel", this, "Cancel");
    m_pOkButton = new Button(this, "OKButton", "#Tessel_OK", this, "OK");
    m_pOkButton->SetAsDefaultButton(1);
    // The parent becomes an action target, so the message posted by Finish reaches it.
    if (parent) AddActionTarget(parent);
}

InputDialog::~InputDialog() {
    // Frees a context that was never posted, as when the frame goes away without OK or Cancel.
    if (m_pContext) m_pContext->Destroy();
}

MessageMap* InputDialog::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("InputDialog");
        LinkMessageMap(m, Frame::GetMessageMap(), &InputDialogClassName);
        return m;
    }();
    return map;
}

void InputDialog::SetMultiline(bool state) {
    m_pInput->SetMultiline(state);
    m_pInput->SetKeepsEnter(state);
}

void InputDialog::DoModal(KeyValues* context) {
    // A second call replaces the context; passing the same pointer again must not destroy it.
    if (m_pContext && m_pContext != context) m_pContext->Destroy();
    m_pContext = context;
    Frame::DoModal();
}

void InputDialog::Finish(KeyValues* message) {
    if (m_pContext) {
        message->AppendChild(m_pContext);
        // The message now owns the context, so clearing the pointer keeps the destructor from
        // destroying it a second time.
        m_pContext = nullptr;
    }
    PostActionMessage(message);
    CloseModal();
}

void InputDialog::Command(const char* command) {
    if (command && V_CompareNoCase(command, "OK") == 0) {
        // Room for four bytes per character plus the terminator: 5 characters get 21 bytes.
        const int32_t length = m_pInput->GetTextLength();
        // Sized by the text itself: an answer is never cut.
        std::vector<char> text(static_cast<size_t>(length > 0 ? length : 0) * 4 + 1, '\0');
        m_pInput->GetText(text.data(), static_cast<int32_t>(text.size()));
        Finish(new KeyValues("InputCompleted", "text", text.data()));
    } else if (command && V_CompareNoCase(command, "Cancel") == 0) {
        Finish(new KeyValues("InputCanceled"));
    } else {
        Frame::Command(command);
    }
}

void InputDialog::DoLayout() {
    Frame::DoLayout();
    int32_t w = 0, h = 0;
    GetDimensions(w, h);
    // At 320 x 120 with the normal caption, the field spans y 60 to 80 and the buttons start at y
    // 90.
    const int32_t top = HasSmallCaption() ? 15 : 30;
    m_pPrompt->SetRect(24, top, w - 48, 24);
    m_pInput->SetRect(24, top + 30, w - 48, h - 100);
    m_pOkButton->SetRect(w - 172, h - 30, 72, 24);
    m_pCancelButton->SetRect(w - 96, h - 30, 72, 24);
}

}  // namespace tessel
