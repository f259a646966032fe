/*
 * Answers where the match stands from start times the server sends, and decides which collision
 * groups meet. The proxy entity's receive table redirects its nested data to the current rules
 * object, so the timers read what arrived last. Elapsed and remaining seconds are worked out from
 * the engine clock on each call, not stored. The static objects register the rules class and the
 * proxy with the engine-side lists at start-up.
 */
#include "game/world/c_game_rules.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "lattice/convar.h"

ConVar sv_pre_round_duration("sv_pre_round_duration", "5", 0x2100);
ConVar sv_round_duration("sv_round_duration", "-1", 0x2100);

namespace {

// Start times come from the server: a time far from now would overflow the
// int a plain truncation makes, so the seconds saturate, and NaN counts as 0.
int64_t WholeSeconds(float seconds) {
    // NaN has to go first, since it fails both range checks below and would reach the cast. The
    // cast drops the fraction towards zero: 3.9 gives 3 and -0.5 gives 0.
    if (std::isnan(seconds)) return 0;
    if (seconds >= 2147483647.0f) return INT32_MAX;
    if (seconds <= -2147483648.0f) return INT32_MIN;
    return static_cast<int64_t>(seconds);
}

// Callers subtract in 64 bits and clamp only here: 5 minus INT32_MIN is 2147483653, which an int
// could not hold.
int32_t SaturateToInt(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

void CreateGameRules() { new c_game_rules; }
CGameRulesRegister g_GameRulesRegister("game_rules", &CreateGameRules);

// The sub-table's values belong to the rules object, whichever entity
// carries them; with no game rules they are dropped.
void RecvProxy_GameRulesData(const NetReceiveProp*, void** out, void*, int32_t) { *out = Get_GameRules(); }

}  // namespace

// ---------------------------------------------------------------------------
// The rules object

int32_t c_game_rules::round_elapsed_seconds() const {
    // A start still ahead of the clock passes this check and counts up from below zero: start 100
    // at time 97.5 gives -2.
    if (m_round_start < 0.0f) return -1;
    return SaturateToInt(WholeSeconds(engineglobals::Now() - m_round_start));
}

// Compares the bytes with those of -1, so a start of -2 counts as started here although
// round_elapsed_seconds answers -1 for it.
bool c_game_rules::is_round_started() const {
    const float none = -1.0f;
    return std::memcmp(&m_round_start, &none, sizeof none) != 0;
}

// With a duration of 5 and a start at 100, time 103.9 gives 5 - 3 = 2 and time 105 gives 0. Later
// times go negative, so -1 can also mean one second past the end.
int32_t c_game_rules::pre_round_seconds_left() const {
    const int32_t duration = sv_pre_round_duration.GetInt();
    if (m_pre_round_start < 0.0f || duration < 0) return -1;
    return SaturateToInt(int64_t{duration} - WholeSeconds(engineglobals::Now() - m_pre_round_start));
}

// Sorting the pair first lets each rule be written once: (11, 8) becomes (8, 11).
bool c_game_rules::should_collide(int32_t group0, int32_t group1) {
    const int32_t a = group0 <= group1 ? group0 : group1;
    const int32_t b = group0 <= group1 ? group1 : group0;
    if (a == 8 && b == 11) return false;
    if (a == 13 && b == 13) return true;
    // The class name must stay: a plain GroupsCollide call would reach this class's override,
    // which calls should_collide again without end.
    return C_TeamplayRules::GroupsCollide(a, b);
}

// The cast gives null both when there are no rules and when they are of another class, so callers
// must check.
c_game_rules* Get_GameRules() { return dynamic_cast<c_game_rules*>(GameRules()); }

// ---------------------------------------------------------------------------
// Receive tables

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define RULES_FIELD(field) static_cast<int32_t>(offsetof(c_game_rules, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_game_rules)
    NetProp_FloatCopy("m_round_start", RULES_FIELD(m_round_start), 4),
    NetProp_FloatCopy("m_pre_round_start", RULES_FIELD(m_pre_round_start), 4),
    NetProp_Int("m_game_over", RULES_FIELD(m_game_over), 4),
    NetProp_Int("m_game_mode", RULES_FIELD(m_game_mode), 4),
END_NET_RECV_TABLE()

DECLARE_NET_RECV_TABLE(DT_GameRulesProxy)

BEGIN_NET_RECV_TABLE(DT_game_rules_proxy)
    NetProp_DataTable("baseclass", 0, 0, &DT_GameRulesProxy::g_RecvTable),
    NetProp_DataTable("qm_game_rules_proxy_data", 0, 0, &DT_game_rules::g_RecvTable,
                      RecvProxy_GameRulesData),
END_NET_RECV_TABLE()
// clang-format on

#undef RULES_FIELD
#pragma GCC diagnostic pop

// ---------------------------------------------------------------------------
// The proxy entity

namespace {
NetClassEntry g_GameRulesProxyClass("game_rules_proxy", &c_game_rules_proxy::CreateNetworked, nullptr,
                                    &DT_game_rules_proxy::g_RecvTable);

// Second way to make the proxy, by map class name; the network class entry above uses
// CreateNetworked instead. The caller receives the new object.
C_BaseEntity* CreateGameRulesProxyForMap() { return new c_game_rules_proxy; }
CClassMapRegistration g_GameRulesProxyMapEntry("qm_game_rules_proxy", "game_rules_proxy",
                                               static_cast<int32_t>(sizeof(c_game_rules_proxy)),
                                               &CreateGameRulesProxyForMap);
}  // namespace

NetClassEntry* c_game_rules_proxy::GetNetClassEntry() { return &g_GameRulesProxyClass; }

IClientNetworkable* c_game_rules_proxy::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<c_game_rules_proxy>(entityIndex, serial);
}
