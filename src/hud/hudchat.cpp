/*
 * Formats each chat line, keeps a heap copy of it among the most recent ones and echoes it to the
 * console.
 */
#include "hud/hudchat.h"

#include <cstdarg>

#include "lattice/memoverride.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

void CHudChatInputLine::SetPrompt(const char* prompt) {
    V_CopyN(m_szPrompt, prompt ? prompt : "", sizeof m_szPrompt);
}

QM_HUD_PANEL_MAPS_DEFINE(CHudChat, "CHudChat", tessel::EditablePanel)

CHudChat::CHudChat() : CHudElement("CHudChat"), tessel::EditablePanel(nullptr, "HudChat") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x80);
}

CHudChat::~CHudChat() {
    ClearLines();
    m_Lines.ClearAndFree();
}

void CHudChat::Printf(const char* format, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    V_FormatNList(line, sizeof line, format, arguments);
    va_end(arguments);

    // At 32 lines the list is full: the oldest copy is freed, then its pointer removed, so the
    // 33rd line pushes out the first.
    if (m_Lines.Count() == kKeptLines) {
        MemOverride_Free(m_Lines[0]);
        m_Lines.RemoveAt(0);
    }
    if (char* copy = String_Duplicate(line)) m_Lines.Append(copy);
    m_bLinesShown = true;
    // The text goes in as an argument, so a percent sign typed by a player prints as itself.
    Msg("%s", line);
}

void CHudChat::LevelShutdown() {
    m_InputLine.Hide();
    HideShownLines();
}

void CHudChat::ClearLines() {
    for (char* line : m_Lines) MemOverride_Free(line);
    m_Lines.RemoveAll();
}
