/*
 * Walks the client module's linked list of networked classes and prints it as a table.
 * DescribeClientClasses turns the raw entries into rows of their own strings, and
 * ListClientClasses loads the module, asks it for the list's head and formats those rows.
 */
#include "host/classlist.h"

#include <utility>

#include "engine/clientinterfaces.h"
#include "engine/recvtable.h"
#include "host/hostmodule.h"

namespace host {

std::vector<ClientClassRow> DescribeClientClasses(const NetClassEntry* head) {
    std::vector<ClientClassRow> rows;
    // The size is tested before each row is added, so at most 4096 rows result: a list of three
    // classes linked in a ring ends there with its rows repeated. A null head gives no rows.
    for (const NetClassEntry* entry = head; entry && static_cast<int32_t>(rows.size()) < kMaxClientClasses;
         entry = entry->m_pNext) {
        ClientClassRow row;
        // A std::string must not be built from a null pointer, so a missing name becomes empty.
        row.networkName = entry->m_pNetworkName ? entry->m_pNetworkName : "";
        if (const NetReceiveTable* table = entry->m_pRecvTable) {
            row.tableName = table->GetName() ? table->GetName() : "";
            row.propCount = table->GetNumProps();
        }
        row.createsEntity = entry->m_pCreateFn != nullptr;
        row.createsEvent = entry->m_pCreateEventFn != nullptr;
        rows.push_back(std::move(row));
    }
    return rows;
}

int ListClientClasses(const std::string& binDir, FILE* out) {
    HostModule client;
    if (!client.Load(binDir, "client")) {
        std::fprintf(out, "client module not loaded: %s\n", client.Error().c_str());
        return 1;
    }
    auto* clientDll = static_cast<IBaseClientDLL*>(client.Get(CLIENT_DLL_INTERFACE_VERSION));
    if (!clientDll) {
        std::fprintf(out, "client module has no %s\n", CLIENT_DLL_INTERFACE_VERSION);
        return 1;
    }
    // An empty list is no failure: it prints a count of 0 and the function still returns 0.
    const std::vector<ClientClassRow> rows = DescribeClientClasses(clientDll->GetClientClassList());
    std::fprintf(out, "client classes: %d\n", static_cast<int>(rows.size()));
    for (const ClientClassRow& row : rows) {
        std::fprintf(out, "  %-32s %-32s %3d props%s\n", row.networkName.c_str(),
                     row.tableName.empty() ? "(no table)" : row.tableName.c_str(),
                     static_cast<int>(row.propCount), row.createsEvent ? ", event" : "");
    }
    return 0;
}

}  // namespace host
