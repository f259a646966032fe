// The engine's networked string tables ("VEngineClientStringTable001"):
// named tables of strings, each with optional user data, that the server
// fills and the client reads. The client may install one change callback per
// table, which the engine calls for every string it adds.
#pragma once
#include <cstdint>

#define VENGINE_CLIENT_STRINGTABLE_INTERFACE_VERSION "VEngineClientStringTable001"

constexpr int32_t INVALID_STRING_TABLE = -1;
// What FindStringIndex answers for a string the table does not hold: one
// less than a full table's capacity.
constexpr int32_t INVALID_STRING_INDEX = 0xFFFF;

class INetworkStringTable;

// (callback object, table, index of the new string, the string, its user data or null)
using StringTableChangedFn = void (*)(void* object, INetworkStringTable* table, int32_t stringNumber,
                                      const char* newString, const void* newData);

class INetworkStringTable {
public:
    virtual const char* GetTableName() const = 0;
    virtual int32_t GetTableId() const = 0;
    virtual int32_t GetNumStrings() const = 0;
    virtual int32_t GetMaxStrings() const = 0;
    // Null for an index that holds no string.
    virtual const char* GetString(int32_t stringNumber) = 0;
    // Null (and length 0) when the string has no user data.
    virtual const void* GetStringUserData(int32_t stringNumber, int32_t* length) = 0;
    virtual int32_t FindStringIndex(const char* string) = 0;
    virtual void SetStringChangedCallback(void* object, StringTableChangedFn changeFunc) = 0;

protected:
    ~INetworkStringTable() = default;
};

class INetworkStringTableContainer {
public:
    // Null when the engine has no table of that name.
    virtual INetworkStringTable* FindTable(const char* tableName) const = 0;
    virtual INetworkStringTable* GetTable(int32_t tableId) const = 0;
    virtual int32_t GetNumTables() const = 0;

protected:
    ~INetworkStringTableContainer() = default;
};
