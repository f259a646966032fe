/*
 * Decodes each burst message into a TeslaRecord, queues it and asks for a think; ClientThink draws
 * the queue, empties it and switches thinking off again, so the entity thinks only after a burst.
 * Sound and sprite names are not in the message: they come from the networked fields.
 */
#include "effects/c_tesla.h"

#include <cstddef>
#include <cstring>

#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/recvprops.h"
#include "lattice/bitstream.h"
#include "frame/stringtablehooks.h"
#include "plinth/dbg.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define TESLA_FIELD(field) static_cast<int32_t>(offsetof(C_Tesla, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_Tesla)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_String("m_SoundName", TESLA_FIELD(m_SoundName), 64),
    NetProp_String("m_iszSpriteName", TESLA_FIELD(m_iszSpriteName), 256),
END_NET_RECV_TABLE()
// clang-format on

#undef TESLA_FIELD
#pragma GCC diagnostic pop

namespace {
NetClassEntry g_TeslaClass("CTesla", &C_Tesla::CreateNetworked, nullptr, &DT_Tesla::g_RecvTable);

// The mask undoes the sign of the byte before scaling to 0..1: -1 becomes 255 and gives 1.0, -128
// becomes 128 and gives about 0.5.
float ColorChannel(int32_t signedByte) { return static_cast<float>(signedByte & 0xFF) * (1.0f / 255.0f); }

}  // namespace

IClientNetworkable* C_Tesla::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_Tesla>(entityIndex, serial);
}

NetClassEntry* C_Tesla::GetNetClassEntry() { return &g_TeslaClass; }

void C_Tesla::HandleEntityMessage(int32_t classID, CBitStreamReader& reader) {
    NetClassEntry* own = GetNetClassEntry();
    // A message for another class goes to the base with the reader still untouched.
    if (!own || classID != own->m_ClassID) {
        C_BaseEntity::HandleEntityMessage(classID, reader);
        return;
    }
    TeslaRecord record;
    // The reads follow the message's layout, so their order can't change.
    reader.ReadCoordVector(record.m_vPos);
    record.m_vAngles = QAngle(0.0f, 0.0f, 0.0f);
    record.m_nEntIndex = reader.ReadSignedShort();
    record.m_flRadius = reader.ReadFloat();
    const int32_t r = reader.ReadSignedByte();
    const int32_t g = reader.ReadSignedByte();
    const int32_t b = reader.ReadSignedByte();
    // Read only to step past the byte; otherwise the beam count would be taken from it.
    reader.ReadSignedByte();
    record.m_vColor = Vector(ColorChannel(r), ColorChannel(g), ColorChannel(b));
    // A negative count draws nothing.
    record.m_nBeams = reader.ReadSignedByte();
    record.m_flBeamWidth = reader.ReadFloat();
    record.m_flTimeVisible = reader.ReadFloat();
    // Tested after the last read and before any effect, so a message cut short neither sounds nor
    // queues.
    if (reader.overflowed) return;
    // The sprite name reaches the material loader: a name leaving the
    // game's folders draws no beam.
    record.m_pszSpriteName = std::memchr(m_iszSpriteName, '\0', sizeof(m_iszSpriteName)) &&
                                     StringTables_IsSafeResourceName(m_iszSpriteName)
                                 ? m_iszSpriteName
                                 : nullptr;

    // Comes before the queue test, so a dropped burst is still heard.
    EmitSound(m_SoundName);
    if (m_nPending >= kMaxPendingBursts) {
        if (!m_bWarnedFull) DevWarning(1, "C_Tesla: %d bursts wait for a think already; the rest are dropped\n",
                                       kMaxPendingBursts);
        m_bWarnedFull = true;
    } else {
        m_Pending[m_nPending++] = record;
    }
    ScheduleClientThink(CLIENT_THINK_ALWAYS);
}

void C_Tesla::ClientThink() {
    // Draws in order of arrival.
    for (int32_t i = 0; i < m_nPending; ++i) FX_TeslaBurst(m_Pending[i]);
    m_nPending = 0;
    m_bWarnedFull = false;
    ScheduleClientThink(CLIENT_THINK_NEVER);
}
