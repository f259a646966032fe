// The engine's networked string tables ("VEngineClientStringTable001"):
// tables the engine creates at level start and fills with the server's
// strings; each addition reaches the table's change callback.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/stringtables.h"

namespace host {

class FakeNetworkStringTable final : public INetworkStringTable {
public:
    FakeNetworkStringTable(int32_t id, const std::string& name, int32_t maxStrings);

    const char* GetTableName() const override { return m_Name.c_str(); }
    int32_t GetTableId() const override { return m_Id; }
    int32_t GetNumStrings() const override { return static_cast<int32_t>(m_Entries.size()); }
    int32_t GetMaxStrings() const override { return m_MaxStrings; }
    const char* GetString(int32_t stringNumber) override;
    const void* GetStringUserData(int32_t stringNumber, int32_t* length) override;
    int32_t FindStringIndex(const char* string) override;
    void SetStringChangedCallback(void* object, StringTableChangedFn changeFunc) override;

    // The server adds a string (or new user data for one it has): the change
    // callback hears it. Answers the string's index, or INVALID_STRING_INDEX
    // when the table is full.
    int32_t AddString(const std::string& value, const void* userData = nullptr, int32_t userDataLength = 0);

    bool HasCallback() const { return m_Callback != nullptr; }

private:
    struct Entry {
        std::string value;
        std::vector<uint8_t> userData;
    };
    int32_t m_Id;
    std::string m_Name;
    int32_t m_MaxStrings;
    std::vector<Entry> m_Entries;
    void* m_CallbackObject = nullptr;
    StringTableChangedFn m_Callback = nullptr;
};

class FakeNetworkStringTableContainer final : public INetworkStringTableContainer {
public:
    // Table names are found without regard to case.
    INetworkStringTable* FindTable(const char* tableName) const override;
    INetworkStringTable* GetTable(int32_t tableId) const override;
    int32_t GetNumTables() const override { return static_cast<int32_t>(m_Tables.size()); }

    // Level start: the engine creates a table; null when the name is taken.
    FakeNetworkStringTable* CreateStringTable(const std::string& name, int32_t maxStrings = 65536);
    FakeNetworkStringTable* Table(const std::string& name) const;
    // Level end: every table goes.
    void RemoveAllTables() { m_Tables.clear(); }

private:
    std::vector<std::unique_ptr<FakeNetworkStringTable>> m_Tables;
};

}  // namespace host
