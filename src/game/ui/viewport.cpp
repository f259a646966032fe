#include "game/ui/viewport.h"

#include "lattice/keyvalues.h"

namespace qm::dialog {

panel_stub::panel_stub(const char* name) : tessel::Panel(nullptr, name) { SetShown(false); }

panel_stub::~panel_stub() {
    if (m_pData) m_pData->Destroy();
}

void panel_stub::SetData(KeyValues* data) {
    if (m_pData) m_pData->Destroy();
    m_pData = data ? data->Clone() : nullptr;
    ++m_nDataCount;
}

void viewport::CreateDefaultPanels() {
    static const char* const kPanels[] = {"scores",    "info",    "specgui",      "specmenu",
                                          "team",      "class",   "queen",        "buy_structure",
                                          "call_menu", "taunt",   "telepatic",    "votemap",
                                          "overview",  "credits", "music_player", "music_play_list"};
    for (const char* name : kPanels) AddNewPanel(new panel_stub(name));
}

}  // namespace qm::dialog
