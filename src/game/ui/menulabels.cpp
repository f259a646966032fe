/*
 * Writes a menu's count labels, supplies the game time, and shows or hides a menu according to the
 * local player's status.
 */
#include "game/ui/menulabels.h"

#include <cstdio>

#include "engine/globals.h"
#include "engine/tesselsurface.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "game/ui/dialog.h"
#include "game/ui/pheromonemenu.h"
#include "tessel/label.h"
#include "tessel/toolkit.h"

namespace qm::dialog {

void set_count_label(dialog& owner, const char* name, const char* token, int32_t value) {
    char16_t text[kCountLabelChars + 1] = {};
    int32_t n = 0;
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    if (const char16_t* found = localize ? localize->Find(token) : nullptr) {
        // Stops at the label limit, leaving the array's extra element for the terminator.
        for (; found[n] && n < kCountLabelChars; ++n) text[n] = found[n];
    } else {
        for (; token[n] && n < kCountLabelChars; ++n)
            text[n] = static_cast<char16_t>(static_cast<unsigned char>(token[n]));
    }
    char number[16] = {};
    std::snprintf(number, sizeof number, ": %d", static_cast<int>(value));
    // Appends while there is room, so an overlong name loses the number's end rather than
    // overrunning the array; a short one with value 5 ends in ": 5".
    for (const char* c = number; *c && n < kCountLabelChars; ++c) text[n++] = static_cast<char16_t>(*c);
    text[n] = u'\0';
    tessel::Label* label = owner.set_label_text(name, text);
    if (!label) return;
    Color colour = label->GetForegroundColor();
    // Only the alpha is replaced, so the label keeps its own colour while fading with the dialog.
    colour[3] = owner.GetBackgroundColor()[3];
    label->SetForegroundColor(colour);
}

float menu_now() { return g_pGlobals ? g_pGlobals->curtime : 0.0f; }

void show_for_status(pheromone& menu, bool state, int32_t status) {
    if (state) {
        const c_qm_player* player = c_qm_player::get_local_player();
        if (!player || player->m_status != status) return;
    }
    // The qualified name bypasses virtual dispatch, so an override of ShowPanel can call this
    // function without recursing.
    menu.pheromone::ShowPanel(state);
    if (state) {
        menu.SetMouseInputAccepted(true);
        menu.SetKeyboardInputAccepted(true);
    }
}

}  // namespace qm::dialog
