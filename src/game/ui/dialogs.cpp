#include "game/ui/dialogs.h"

#include "lattice/keyvalues.h"

namespace qm::dialog {

placeholder_panel::placeholder_panel(const char* viewportName, bool input, bool needsUpdate)
    : tessel::Panel(nullptr, viewportName),
      m_pszViewportName(viewportName),
      m_bInput(input),
      m_bNeedsUpdate(needsUpdate) {
    SetShown(false);
}

placeholder_panel::~placeholder_panel() {
    if (m_pData) m_pData->Destroy();
}

void placeholder_panel::SetData(KeyValues* data) {
    if (m_pData) m_pData->Destroy();
    m_pData = data ? data->Clone() : nullptr;
    ++m_nDataCount;
}

}  // namespace qm::dialog
