/*
 * Keeps string tables in plain vectors, where a string's position is its index and a table's
 * position is its id. Strings are only appended or given new user data, so an index stays good for
 * as long as its table lives. AddString is the one way in and ends by telling the callback;
 * lookups walk the vectors and answer null or the invalid index when nothing fits.
 */
#include "host/stringtables.h"

#include "host/samename.h"

namespace host {

FakeNetworkStringTable::FakeNetworkStringTable(int32_t id, const std::string& name, int32_t maxStrings)
    : m_Id(id), m_Name(name), m_MaxStrings(maxStrings) {}

// The pointer leads into the entry's own storage, so a later AddString can invalidate it when the
// vector grows.
const char* FakeNetworkStringTable::GetString(int32_t stringNumber) {
    if (stringNumber < 0 || stringNumber >= GetNumStrings()) return nullptr;
    return m_Entries[static_cast<size_t>(stringNumber)].value.c_str();
}

const void* FakeNetworkStringTable::GetStringUserData(int32_t stringNumber, int32_t* length) {
    if (length) *length = 0;
    if (stringNumber < 0 || stringNumber >= GetNumStrings()) return nullptr;
    const Entry& e = m_Entries[static_cast<size_t>(stringNumber)];
    if (e.userData.empty()) return nullptr;
    if (length) *length = static_cast<int32_t>(e.userData.size());
    return e.userData.data();
}

int32_t FakeNetworkStringTable::FindStringIndex(const char* string) {
    if (!string) return INVALID_STRING_INDEX;
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].value == string) return static_cast<int32_t>(i);
    return INVALID_STRING_INDEX;
}

void FakeNetworkStringTable::SetStringChangedCallback(void* object, StringTableChangedFn changeFunc) {
    m_CallbackObject = object;
    m_Callback = changeFunc;
}

int32_t FakeNetworkStringTable::AddString(const std::string& value, const void* userData,
                                          int32_t userDataLength) {
    // A known string keeps its index and can take new user data even when the table is full. With
    // a maxStrings of 4, indices 0 to 2 are given out and a fourth new string is refused without a
    // callback.
    int32_t index = FindStringIndex(value.c_str());
    if (index == INVALID_STRING_INDEX) {
        // The last index of a full table is the invalid one.
        if (GetNumStrings() >= m_MaxStrings - 1) return INVALID_STRING_INDEX;
        m_Entries.push_back(Entry{value, {}});
        index = GetNumStrings() - 1;
    }
    Entry& e = m_Entries[static_cast<size_t>(index)];
    // Null or empty data leaves what the entry already holds; it does not clear it.
    if (userData && userDataLength > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(userData);
        e.userData.assign(bytes, bytes + userDataLength);
    }
    // Called once the entry is complete, and also for a repeated string whose data did not change.
    if (m_Callback)
        m_Callback(m_CallbackObject, this, index, e.value.c_str(),
                   e.userData.empty() ? nullptr : e.userData.data());
    return index;
}

INetworkStringTable* FakeNetworkStringTableContainer::FindTable(const char* tableName) const {
    if (!tableName) return nullptr;
    return Table(tableName);
}

INetworkStringTable* FakeNetworkStringTableContainer::GetTable(int32_t tableId) const {
    if (tableId < 0 || tableId >= GetNumTables()) return nullptr;
    return m_Tables[static_cast<size_t>(tableId)].get();
}

FakeNetworkStringTable* FakeNetworkStringTableContainer::CreateStringTable(const std::string& name,
                                                                           int32_t maxStrings) {
    if (Table(name)) return nullptr;
    // GetNumTables is read before the push, so the first table gets id 0, its own position, which
    // GetTable relies on.
    m_Tables.push_back(std::make_unique<FakeNetworkStringTable>(GetNumTables(), name, maxStrings));
    return m_Tables.back().get();
}

FakeNetworkStringTable* FakeNetworkStringTableContainer::Table(const std::string& name) const {
    for (const auto& t : m_Tables)
        if (SameName(t->GetTableName(), name.c_str())) return t.get();
    return nullptr;
}

}  // namespace host
