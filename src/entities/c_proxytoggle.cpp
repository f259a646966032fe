/*
 * Receives one integer through a nested receive table and lets a console command compare it with
 * an expected number. The constructor stores the entity in a file-local pointer and the destructor
 * clears it, so the command finds its object without searching the entity list. The console
 * callback gathers the arguments from the engine and passes them to Test_ProxyToggle_EnsureValue,
 * which can also be called directly with arguments of one's own.
 */
#include "entities/c_proxytoggle.h"

#include <cstddef>
#include <cstdlib>

#include "engine/engineclient.h"
#include "entities/networkedfactory.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// clang-format off
BEGIN_NET_RECV_TABLE(DT_ProxyToggle_ProxiedData)
    NetProp_Int("m_WithProxy", static_cast<int32_t>(offsetof(C_Test_ProxyToggle_Networkable, m_WithProxy)), 4),
END_NET_RECV_TABLE()

// The nested table's proxy hands on the entity itself: the nested fields
// are the entity's own.
BEGIN_NET_RECV_TABLE(DT_ProxyToggle)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_DataTable("blah", 0, 0, &DT_ProxyToggle_ProxiedData::g_RecvTable),
END_NET_RECV_TABLE()
// clang-format on
#pragma GCC diagnostic pop

        namespace {

    NetClassEntry g_ProxyToggleClass("CTest_ProxyToggle_Networkable",
                                     &C_Test_ProxyToggle_Networkable::CreateNetworked, nullptr,
                                     &DT_ProxyToggle::g_RecvTable);

    C_Test_ProxyToggle_Networkable* g_pProxyToggleInstance = nullptr;

    // The console's text as a 32-bit integer: leading digits only, 0 without
    // any, held to the type's range.
    int32_t ArgumentValue(const char* text) {
        // strtoll works in 64 bits, so text beyond the 32-bit range can still be recognized and
        // clamped: "3000000000" gives 2147483647, while "12abc" gives 12.
        const long long value = std::strtoll(text ? text : "", nullptr, 10);
        if (value > INT32_MAX) return INT32_MAX;
        if (value < INT32_MIN) return INT32_MIN;
        return static_cast<int32_t>(value);
    }

    void EnsureValueCommand() {
        constexpr int32_t kMaxArgs = 2;
        const char* argv[kMaxArgs] = {"", ""};
        const int32_t argc = g_pEngineClient ? g_pEngineClient->Cmd_Argc() : 0;
        // Copies two entries at most, but argc is handed on uncapped. That holds only as long as
        // the check reads nothing past argv[1].
        for (int32_t i = 0; i < argc && i < kMaxArgs; ++i) argv[i] = g_pEngineClient->Cmd_Argv(i);
        Test_ProxyToggle_EnsureValue(argc, argv);
    }

    ConCommand g_EnsureValueCommand("Test_ProxyToggle_EnsureValue", &EnsureValueCommand, nullptr, 0x4000);

}  // namespace

// The argument is checked first, then the instance, then the value, so the first failure alone
// decides which warning appears. A match prints nothing.
bool Test_ProxyToggle_EnsureValue(int32_t argc, const char* const* argv) {
    // A test aid must not take the program down with it: each failure is
    // reported and the command returns.
    if (argc < 2 || !argv) {
        Warning("Test_ProxyToggle_EnsureValue: requires value parameter.\n");
        return false;
    }
    C_Test_ProxyToggle_Networkable* instance = C_Test_ProxyToggle_Networkable::Instance();
    if (!instance) {
        Warning("Test_ProxyToggle_EnsureValue: object doesn't exist on the client.\n");
        return false;
    }
    const int32_t wanted = ArgumentValue(argv[1]);
    if (instance->m_WithProxy != wanted) {
        Warning("Test_ProxyToggle_EnsureValue: value (%d) doesn't match wanted value (%d).\n",
                static_cast<int>(instance->m_WithProxy), static_cast<int>(wanted));
        return false;
    }
    return true;
}

C_Test_ProxyToggle_Networkable::C_Test_ProxyToggle_Networkable() { g_pProxyToggleInstance = this; }

C_Test_ProxyToggle_Networkable::~C_Test_ProxyToggle_Networkable() {
    // An older entity may be destroyed after a newer one has registered. The comparison keeps it
    // from clearing the newer one's pointer.
    if (g_pProxyToggleInstance == this) g_pProxyToggleInstance = nullptr;
}

C_Test_ProxyToggle_Networkable* C_Test_ProxyToggle_Networkable::Instance() { return g_pProxyToggleInstance; }

IClientNetworkable* C_Test_ProxyToggle_Networkable::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Test_ProxyToggle_Networkable>(entityIndex, serial);
}

NetClassEntry* C_Test_ProxyToggle_Networkable::GetNetClassEntry() { return &g_ProxyToggleClass; }
