// A small frame that asks for one line of text: a prompt, an entry field,
// OK and Cancel. OK posts "InputCompleted" {"text"}, Cancel
// "InputCanceled", each carrying the caller's context message as a child;
// either closes the frame, which then deletes itself.
#pragma once
#include <cstdint>

#include "tessel/frame.h"

class KeyValues;

namespace tessel {

class Button;
class Label;
class TextEntry;

class InputDialog : public Frame {
public:
    static constexpr int32_t kInitialWide = 320, kInitialTall = 120;  // pixels

    InputDialog(Panel* parent, const char* title, const char* prompt, const char* defaultText = "");
    ~InputDialog() override;

    MessageMap* GetMessageMap() override;
    void Command(const char* command) override;
    void DoLayout() override;

    // Enter goes into a multi-line field as a line break.
    void SetMultiline(bool state);
    // The dialog keeps the context (ownership passes; null for none) and
    // runs modally.
    void DoModal(KeyValues* context = nullptr);

    KeyValues* GetContext() const { return m_pContext; }
    TextEntry* GetEntry() const { return m_pInput; }
    Label* GetPrompt() const { return m_pPrompt; }
    Button* GetOkButton() const { return m_pOkButton; }
    Button* GetCancelButton() const { return m_pCancelButton; }

private:
    static const char* InputDialogClassName() { return "InputDialog"; }
    // Posts the answer with the context attached and closes modally.
    void Finish(KeyValues* message);

    KeyValues* m_pContext = nullptr;  // owned until posted
    // Children: the panel tree deletes them with the frame.
    Label* m_pPrompt = nullptr;
    TextEntry* m_pInput = nullptr;
    Button* m_pCancelButton = nullptr;
    Button* m_pOkButton = nullptr;
};

}  // namespace tessel
