// A message frame: a title, a text and an OK button that closes it. Shown
// modally over a frame, it becomes the application-modal panel and gives
// modality back when it closes. It keeps the title and text it was given and
// whether it ran modally, and the class counts the boxes shown, so a caller's
// failure report can be checked without reading the screen.
#pragma once
#include <cstdint>

#include "tessel/frame.h"

namespace tessel {

class Button;
class Label;

class MessageBox : public Frame {
public:
    // Text of at most kMaxTextBytes - 1 bytes is kept; longer is cut.
    static constexpr int32_t kMaxTextBytes = 256;

    MessageBox(const char* title, const char* text, Panel* parent = nullptr);
    ~MessageBox() override;

    MessageMap* GetMessageMap() override;
    void Command(const char* command) override;
    void DoLayout() override;

    // Shows the box; over a frame it is application-modal until it closes.
    virtual void ShowWindow(Frame* frameOver = nullptr);
    // Shows the box as the application-modal panel until it closes.
    virtual void DoModal(Frame* frameOver = nullptr);

    const char* TitleText() const { return m_szTitle; }
    const char* MessageText() const { return m_szText; }
    bool WasShownModal() const { return m_bModal; }
    bool WasShown() const { return m_bShown; }

    // Boxes shown since the last reset, and the last one (its handle: null
    // once it is gone).
    static int32_t ShownCount();
    static MessageBox* LastShown();
    static void ResetShownRecord();

private:
    void Show(Frame* frameOver, bool modal);

    char m_szTitle[kMaxTextBytes] = {};
    char m_szText[kMaxTextBytes] = {};
    Label* m_pLabel = nullptr;  // children
    Button* m_pOk = nullptr;
    bool m_bModal = false;
    bool m_bShown = false;
};

}  // namespace tessel
