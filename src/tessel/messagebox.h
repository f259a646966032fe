// A ready-made dialog that shows one (localisable) text with an OK button.
// Using a button posts the command set for it to the box's action targets
// and, unless SetCloseButtonShown was called, closes the box, which then
// deletes itself. The box sizes itself around its text and centres over the
// frame it was shown over, or over the screen.
#pragma once
#include <cstdint>

#include "tessel/frame.h"

class KeyValues;

namespace tessel {

class Button;
class Label;

class MessageBox : public Frame {
public:
    // Room around the text: the box is the text's size plus this.
    static constexpr int32_t kTextMargin = 100;

    MessageBox(const char* title, const char* text, Panel* parent = nullptr);
    ~MessageBox() override;

    // ---- Overrides ----
    MessageMap* GetMessageMap() override;
    void ApplyScheme(IScheme* scheme) override;
    void Command(const char* command) override;
    void DoLayout() override;

    // ---- New virtual operations, in slot order ----
    // Shows the box over the frame and makes it application-modal; the
    // panel that was modal before is modal again when the box closes.
    virtual void DoModal(Frame* frameOver = nullptr);
    virtual void ShowWindow(Frame* frameOver = nullptr);
    // The box keeps the message (ownership passes) and posts a copy on OK.
    virtual void SetOkCommand(KeyValues* command);
    // The OK message becomes "Command" {"command" = text}.
    virtual void SetOkCommand(const char* command);
    virtual void SetOkButtonVisible(bool shown);
    virtual void SetOkButtonText(const char16_t* text);
    virtual void SetOkButtonText(const char* text);
    // Shows or hides the frame's close button; either way the box stays
    // open after its buttons from now on.
    virtual void SetCloseButtonShown(bool shown);
    // Posts "Close" to the box itself.
    virtual void CloseBox();

    // ---- Observation ----
    // The title and text as given (unresolved tokens stay tokens).
    void GetTitleText(char* buffer, int32_t bytes);
    void GetMessageText(char* buffer, int32_t bytes);
    const char* TitleText();
    const char* MessageText();
    bool WasShownModal() const { return m_bModal; }
    bool WasShown() const { return m_bShown; }
    bool ClosesAfterCommand() const { return !m_bNoAutoClose; }
    Frame* FrameOver();
    Button* GetOkButton() const { return m_pOkButton; }
    Button* GetCancelButton() const { return m_pCancelButton; }
    Label* GetMessageLabel() const { return m_pMessageLabel; }
    KeyValues* GetOkCommand() const { return m_pOkCommand; }

    // Boxes shown since the last reset and the last one (null once it is
    // gone), so a caller's failure report can be checked without reading
    // the screen.
    static int32_t ShownCount();
    static MessageBox* LastShown();
    static void ResetShownRecord();

private:
    static const char* MessageBoxClassName() { return "MessageBox"; }
    void NoteShown();

    // Children: the panel tree deletes them with the box.
    Button* m_pOkButton = nullptr;
    Button* m_pCancelButton = nullptr;
    Label* m_pMessageLabel = nullptr;
    KeyValues* m_pOkCommand = nullptr;      // owned
    KeyValues* m_pCancelCommand = nullptr;  // owned; nothing sets it
    ToolkitHandle m_hFrameOver = kInvalidToolkitHandle;  // invalid: the screen
    Frame* m_pFrameOverUntracked = nullptr;              // without a toolkit only
    bool m_bNoAutoClose = false;
    bool m_bModal = false;
    bool m_bShown = false;
    // Buffers TitleText and MessageText answer in.
    char m_szTitleCopy[256] = {};
    char m_szTextCopy[256] = {};
};

}  // namespace tessel
