// A small frame that asks for one line of text: a prompt, a text field and
// OK and Cancel buttons. OK tells the listeners "InputCompleted" {"text"},
// Cancel "InputCanceled"; either closes the frame, which then deletes
// itself.
#pragma once
#include <cstdint>

#include "tessel/frame.h"

class KeyValues;

namespace tessel {

class Label;
class TextEntry;

class InputDialog : public Frame {
public:
    InputDialog(Panel* parent, const char* title, const char* prompt, const char* defaultText = "");
    ~InputDialog() override;

    MessageMap* GetMessageMap() override;
    void Command(const char* command) override;
    void DoLayout() override;

    // Multi-line fields catch Enter as text; a single-line one does not.
    virtual void SetMultiline(bool state);
    // Shows the dialog modally; the context tree (copied, may be null) is
    // kept for the caller to tell its prompts apart.
    virtual void RunModal(KeyValues* context);
    using Frame::RunModal;

    KeyValues* GetContext() const { return m_pContext; }
    TextEntry* GetEntry() const { return m_pEntry; }
    Label* GetPrompt() const { return m_pPrompt; }
    bool IsMultiline() const { return m_bMultiline; }

private:
    Label* m_pPrompt = nullptr;  // children: the panel tree deletes them
    TextEntry* m_pEntry = nullptr;
    KeyValues* m_pContext = nullptr;  // owned
    bool m_bMultiline = false;
};

}  // namespace tessel
