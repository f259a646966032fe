// The HUD chat: the lines players and the game print, and the input line
// for what the player types.
#pragma once
#include <cstdint>

#include "hud/hudelement.h"
#include "lattice/utlvector.h"
#include "plinth/platform.h"

// The line the player types into. Drawing and text entry come with the
// toolkit's controls; until then it keeps what it was told.
class CHudChatInputLine {
public:
    void ClearEntry() { m_nEntryLength = 0; }
    void SetPrompt(const char* prompt);
    const char* GetPrompt() const { return m_szPrompt; }
    void InvalidateLayout() { ++m_nLayouts; }
    void MoveToFront() {}
    // Shows the line and takes the keyboard.
    void ShowWithKeyboardInput() { m_bVisible = m_bKeyboardInput = true; }
    void RequestFocus() { m_bFocus = true; }
    void Hide() { m_bVisible = m_bKeyboardInput = m_bFocus = false; }
    bool IsVisible() const { return m_bVisible; }
    bool HasKeyboardInput() const { return m_bKeyboardInput; }
    bool HasFocus() const { return m_bFocus; }
    int32_t EntryLength() const { return m_nEntryLength; }

private:
    char m_szPrompt[64] = {};
    int32_t m_nEntryLength = 0;
    int32_t m_nLayouts = 0;
    bool m_bVisible = false;
    bool m_bKeyboardInput = false;
    bool m_bFocus = false;
};

// Line history, fading and colouring come with the HUD chat code; until then
// the chat keeps its most recent lines and echoes each to the console.
class CHudChat : public CHudElement, public tessel::EditablePanel {
public:
    static constexpr int32_t kKeptLines = 32;

    CHudChat();
    ~CHudChat() override;
    QM_HUD_PANEL_MAPS();

    // Texts from the server or players are arguments, never the format.
    void Printf(const char* format, ...) QM_PRINTF_FORMAT(2, 3);
    void SetMessageMode(int32_t mode) { m_nMessageMode = mode; }
    int32_t GetMessageMode() const { return m_nMessageMode; }
    CHudChatInputLine* GetInputLine() { return &m_InputLine; }
    // Hides the lines on screen (they stay in the history).
    void HideShownLines() { m_bLinesShown = false; }
    bool LinesShown() const { return m_bLinesShown; }
    void LevelInit() override { m_InputLine.Hide(); }
    void LevelShutdown() override;

    int32_t LineCount() const { return m_Lines.Count(); }
    const char* Line(int32_t i) const { return m_Lines[i]; }
    void ClearLines();

private:
    CUtlVector<char*> m_Lines;
    CHudChatInputLine m_InputLine;
    int32_t m_nMessageMode = 0;
    bool m_bLinesShown = true;
};
