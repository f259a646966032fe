// Property lists built from the fuzzer's bytes go through the host's decoder
// into a networked test class or a team: names mostly from their receive
// tables, values, element counts, vector lengths and string sizes anything
// the bytes say.
//
// Fuzz builds make no host library, so the two host-side files the decoding
// needs are compiled in here.
#include "host/netlayer.cpp"
#include "tests/host/netentity.cpp"

#include <cstring>

#include "entities/c_funcladder.h"
#include "frame/c_team.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"
#include "frame/netclasses.h"
#include "plinth/dbg.h"
#include "tests/host/randomprops.h"

namespace {

void Quiet(SpewType, int, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_Quiet = (SpewOutput_Set(Quiet), true);
    (void)s_Quiet;
    static host::ClientNetworkLayer net(ClientClassList_Head(), &ClientEntityList());

    static const NetReceiveTable* s_TeamTable = net.FindClass("CTeam")->m_pRecvTable;

    qmtest::BufferSource src(data, size);
    const uint8_t kind = src.Byte();
    const bool team = kind & 1;
    // Bit 1 picks the ladder classes: a ladder (bit 0 clear) or a dismount point.
    const bool ladderClass = kind & 2;
    const int32_t index = src.Byte() % 8;
    const int32_t serial = static_cast<int32_t>(src.U32() % 1024);
    const NetReceiveTable* table = team ? s_TeamTable : qmtest::NetTestEntityTable();
    const char* className = team ? "CTeam" : "CNetTest";
    if (ladderClass) {
        static const NetReceiveTable* s_LadderTable = net.FindClass("CFuncLadder")->m_pRecvTable;
        static const NetReceiveTable* s_DismountTable = net.FindClass("CInfoLadderDismount")->m_pRecvTable;
        table = team ? s_DismountTable : s_LadderTable;
        className = team ? "CInfoLadderDismount" : "CFuncLadder";
    }
    if (!net.CreateEntity(className, index, serial, qmtest::RandomProps(src, table, 0))) __builtin_trap();
    for (int u = 0; u < 8 && !src.Exhausted(); ++u)
        net.UpdateEntity(index, qmtest::RandomProps(src, table, 0));

    if (ladderClass) {
        auto* e = static_cast<C_BaseEntity*>(ClientEntityList().GetClientNetworkable(index));
        if (!e || std::strcmp(e->GetClassTypeName(), team ? "C_InfoLadderDismount" : "C_FuncLadder") != 0)
            __builtin_trap();
        if (!team) {
            auto* ladder = static_cast<C_FuncLadder*>(e);
            unsigned char fake = 0xFF;
            std::memcpy(&fake, &ladder->m_bFakeLadder, 1);
            if (fake > 1 || ladder->m_Dismounts.Count() != 0) __builtin_trap();
        }
    } else if (team) {
        auto* t = static_cast<C_Team*>(ClientEntityList().GetClientNetworkable(index));
        if (!t || t->GetPlayerCount() > C_Team::kMaxPlayers ||
            t->m_szTeamname[C_Team::kTeamNameBuffer - 1] != '\0')
            __builtin_trap();
    } else {
        auto* e = static_cast<qmtest::C_NetTestEntity*>(ClientEntityList().GetClientNetworkable(index));
        if (!e || e->m_Fields.m_iGuard != 0x5A5A5A5A || e->m_Fields.m_Values.Count() > 16 ||
            e->m_Fields.m_PairList.Count() > 4 ||
            e->m_Fields.m_szName[sizeof e->m_Fields.m_szName - 1] != '\0')
            __builtin_trap();
    }

    DataChangedQueue_Deliver();
    ClientEntityList().ReleaseAllEntities();
    return 0;
}
