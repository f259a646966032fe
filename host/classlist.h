// The client class list as the engine sees it right after loading the
// module: every networked class with the receive table it decodes into.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class NetClassEntry;

namespace host {

struct ClientClassRow {
    std::string networkName;
    std::string tableName;       // empty when the class has no table
    int32_t propCount = 0;       // the table's own properties, "baseclass" included
    bool createsEntity = false;  // has an entity create function
    bool createsEvent = false;   // a temporary entity: made by its event function
};

// The list from its head, in list order. A list longer than
// kMaxClientClasses is cut there, so a broken link cannot loop for ever.
constexpr int32_t kMaxClientClasses = 4096;
std::vector<ClientClassRow> DescribeClientClasses(const NetClassEntry* head);

// Loads the client module from `binDir`, writes its class list to `out` (one
// class a line: network name, table, property count) and unloads it. 0 on
// success, 1 when the module or its client object cannot be had.
int ListClientClasses(const std::string& binDir, FILE* out);

}  // namespace host
