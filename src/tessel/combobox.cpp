#include "tessel/combobox.h"

#include "lattice/keyvalues.h"
#include "lattice/memoverride.h"
#include "lattice/strtools.h"

namespace tessel {

namespace {
const char* ComboBoxClassName() { return "ComboBox"; }
}  // namespace

ComboBox::ComboBox(Panel* parent, const char* name, int32_t lines, bool editable)
    : TextEntry(parent, name), m_nLines(lines) {
    GetMessageMap();
    SetEditable(editable);
}

ComboBox::~ComboBox() { RemoveAll(); }

MessageMap* ComboBox::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("ComboBox");
        LinkMessageMap(m, TextEntry::GetMessageMap(), &ComboBoxClassName);
        AddMessageBinding<&ComboBox::OnSetText>(m, "SetText", MessageParamType::String, "text");
        return m;
    }();
    return map;
}

int32_t ComboBox::IndexOf(int32_t itemId) const {
    for (int32_t i = 0; i < m_Items.Count(); ++i)
        if (m_Items[i].id == itemId) return i;
    return -1;
}

int32_t ComboBox::AddItem(const char* text, const KeyValues* userData) {
    Item item;
    item.id = m_nNextId++;
    item.text = String_Duplicate(text ? text : "");
    item.data = userData ? userData->Clone() : nullptr;
    m_Items.Append(item);
    return item.id;
}

void ComboBox::ActivateItem(int32_t itemId) {
    const int32_t index = IndexOf(itemId);
    if (index < 0) return;
    m_nActive = itemId;
    SetText(m_Items[index].text);
    NotifyListeners(new KeyValues("TextChanged"));
}

int32_t ComboBox::GetActiveItem() { return IndexOf(m_nActive) >= 0 ? m_nActive : -1; }

KeyValues* ComboBox::GetActiveItemUserData() { return GetItemUserData(m_nActive); }

KeyValues* ComboBox::GetItemUserData(int32_t itemId) {
    const int32_t index = IndexOf(itemId);
    return index < 0 ? nullptr : m_Items[index].data;
}

bool ComboBox::UpdateItem(int32_t itemId, const char* text, const KeyValues* userData) {
    const int32_t index = IndexOf(itemId);
    if (index < 0) return false;
    Item& item = m_Items[index];
    MemOverride_Free(item.text);
    item.text = String_Duplicate(text ? text : "");
    if (userData) {
        if (item.data) item.data->Destroy();
        item.data = userData->Clone();
    }
    return true;
}

void ComboBox::RemoveAll() {
    for (Item& item : m_Items) {
        MemOverride_Free(item.text);
        if (item.data) item.data->Destroy();
    }
    m_Items.RemoveAll();
    m_nActive = -1;
}

int32_t ComboBox::GetItemCount() { return m_Items.Count(); }

void ComboBox::GetItemText(int32_t itemId, char* buffer, int32_t bytes) {
    if (!buffer || bytes <= 0) return;
    const int32_t index = IndexOf(itemId);
    V_CopyN(buffer, index < 0 ? "" : m_Items[index].text, bytes);
}

void ComboBox::OnSetText(const char* text) { SetText(text); }

}  // namespace tessel
