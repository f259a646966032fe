#include "tessel/inputdialog.h"

#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/button.h"
#include "tessel/label.h"
#include "tessel/textentry.h"

namespace tessel {

namespace {
const char* InputDialogClassName() { return "InputDialog"; }
// Longest answer read back from the field, bytes with the terminator.
constexpr int32_t kMaxAnswerBytes = 1024;
}  // namespace

InputDialog::InputDialog(Panel* parent, const char* title, const char* prompt, const char* defaultText)
    : Frame(parent, nullptr) {
    GetMessageMap();
    SetDeleteWhenClosed(true);
    SetTitle(title ? title : "", true);
    SetDimensions(320, 120);
    m_pPrompt = new Label(this, "PromptLabel", prompt ? prompt : "");
    m_pEntry = new TextEntry(this, "InputEntry");
    m_pEntry->SetText(defaultText ? defaultText : "");
    m_pEntry->SetTabPosition(1);
    new Button(this, "OKButton", "#tessel_ok", this, "OK");
    new Button(this, "CancelButton", "#tessel_cancel", this, "Cancel");
}

InputDialog::~InputDialog() {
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
    m_bMultiline = state;
    if (m_pEntry) {
        m_pEntry->SetMultiline(state);
        m_pEntry->SetKeepsEnter(state);
    }
}

void InputDialog::RunModal(KeyValues* context) {
    if (m_pContext) m_pContext->Destroy();
    m_pContext = context ? context->Clone() : nullptr;
    Frame::RunModal();
    if (m_pEntry) m_pEntry->RequestFocus(0);
}

void InputDialog::Command(const char* command) {
    if (command && V_CompareNoCase(command, "OK") == 0) {
        char text[kMaxAnswerBytes];
        text[0] = '\0';
        if (m_pEntry) m_pEntry->GetText(text, sizeof text);
        NotifyListeners(new KeyValues("InputCompleted", "text", text));
        Close();
    } else if (command && V_CompareNoCase(command, "Cancel") == 0) {
        NotifyListeners(new KeyValues("InputCanceled"));
        Close();
    } else {
        Frame::Command(command);
    }
}

void InputDialog::DoLayout() {
    Frame::DoLayout();
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    if (m_pPrompt) m_pPrompt->SetRect(24, 28, wide - 48, 20);
    if (m_pEntry) m_pEntry->SetRect(24, 52, wide - 48, 24);
    if (Panel* ok = LookupChild("OKButton")) ok->SetRect(wide - 176, tall - 36, 72, 24);
    if (Panel* cancel = LookupChild("CancelButton")) cancel->SetRect(wide - 94, tall - 36, 72, 24);
}

}  // namespace tessel
