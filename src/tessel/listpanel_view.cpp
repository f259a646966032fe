// The list's layout, painting, selection, mouse and key handling, column
// resizing and hiding, scheme values and saved column settings.
#include "tessel/listpanel.h"

#include "lattice/keyvalues.h"

namespace tessel {

void ListPanel::ApplyScheme(IScheme* scheme) { Panel::ApplyScheme(scheme); }

void ListPanel::ApplyUserValues(KeyValues*) {}

void ListPanel::StoreUserValues(KeyValues*) {}

void ListPanel::HandleMousePressed(int32_t) {}

void ListPanel::HandleMouseDoublePressed(int32_t) {}

void ListPanel::HandleMouseWheeled(int32_t) {}

void ListPanel::HandleKeyCodeTyped(int32_t) {}

void ListPanel::Paint() {}

void ListPanel::DoLayout() {}

void ListPanel::SetRowFont(HFont) {}

int32_t ListPanel::GetSelectedCount() { return 0; }

int32_t ListPanel::GetSelectedItemID(int32_t) { return -1; }

void ListPanel::ClearSelection() {}

void ListPanel::AddToSelection(int32_t) {}

void ListPanel::SelectOnly(int32_t) {}

int32_t ListPanel::SelectedColumn() { return -1; }

void ListPanel::SetCellSelectionMode(bool) {}

void ListPanel::SelectCell(int32_t, int32_t) {}

bool ListPanel::GetCellAtPosition(int32_t, int32_t, int32_t& row, int32_t& position) {
    row = position = -1;
    return false;
}

bool ListPanel::CellBounds(int32_t, int32_t, int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) {
    x = y = wide = tall = 0;
    return false;
}

void ListPanel::SetEmptyText(const char16_t*) {}

void ListPanel::SetEmptyText(const char*) {}

void ListPanel::BeginCellEdit(int32_t, int32_t, Panel*) {}

void ListPanel::EndCellEdit() {}

bool ListPanel::IsEditingCell() { return false; }

void ListPanel::OnResizeColumnToContents(int32_t) {}

Label* ListPanel::PrepareCellLabel(int32_t, int32_t) { return m_pCellLabel; }

void ListPanel::OnColumnResized(int32_t, int32_t) {}

void ListPanel::OnOpenColumnChoiceMenu() {}

void ListPanel::OnToggleColumnVisible(int32_t) {}

float ListPanel::RowsPerPage() { return 0.0f; }

int32_t ListPanel::GetFirstShownRow() { return 0; }

}  // namespace tessel
