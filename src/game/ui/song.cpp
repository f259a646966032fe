#include "game/ui/song.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "entities/networkedfactory.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "game/ui/music.h"
#include "game/world/c_game_rules.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define SONG_FIELD(field) static_cast<int32_t>(offsetof(song, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_song)
    NetProp_DataTable("baseclass", 0, 0, &DT_BaseEntity::g_RecvTable),
    NetProp_String("m_song_name", SONG_FIELD(m_song_name), song::kNameBytes),
END_NET_RECV_TABLE()
// clang-format on

#undef SONG_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_SongClass("song", &song::CreateNetworked, nullptr, &DT_song::g_RecvTable);

using Music = qm::common::singleton<qm::media::music>;

constexpr const char* kSoundFolder = "\\sound\\";

const char* GameDirectory() {
    const char* directory = g_pEngineClient ? g_pEngineClient->GetGameDirectory() : nullptr;
    return directory ? directory : "";
}

// Music the game itself started: its path lies in the game's folder.
bool PlaysFromGameDirectory(qm::media::music& player) {
    return std::strstr(player.get_current_path(), GameDirectory()) != nullptr;
}

bool EndsWithNoCase(const char* text, size_t length, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return length >= n && V_CompareNoCase(text + length - n, suffix) == 0;
}

}  // namespace

IClientNetworkable* song::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<song>(entityIndex, serial);
}

NetClassEntry* song::GetNetClassEntry() { return &g_SongClass; }

bool song::IsPlayableName(const char (&name)[kNameBytes], const char* gameDirectory) {
    const void* end = std::memchr(name, '\0', sizeof name);
    if (!end) return false;
    const size_t length = static_cast<size_t>(static_cast<const char*>(end) - name);
    if (length == 0 || name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, ':')) return false;
    for (const char* part = name; *part;) {
        const size_t run = std::strcspn(part, "/\\");
        if (run == 2 && part[0] == '.' && part[1] == '.') return false;
        part += run;
        if (*part) ++part;
    }
    if (!EndsWithNoCase(name, length, ".mp3") && !EndsWithNoCase(name, length, ".wav")) return false;
    const size_t directory = gameDirectory ? std::strlen(gameDirectory) : 0;
    return directory + std::strlen(kSoundFolder) + length < static_cast<size_t>(kPathBytes);
}

song::~song() {
    if (!started) return;
    qm::media::music* player = Music::get();
    if (player && PlaysFromGameDirectory(*player)) player->stop();
}

void song::OnDataChanged(int32_t updateType) {
    C_BaseEntity::OnDataChanged(updateType);
    if (updateType == DATA_UPDATE_CREATED) ScheduleClientThink(engineglobals::Now() + kThinkInterval);
}

void song::ClientThink() {
    C_BaseEntity::RunClientThink();
    const float now = engineglobals::Now();
    c_game_rules* rules = Get_GameRules();

    if (!ready) {
        if (rules && rules->has_round_start() && rules->pre_round_remaining() <= 0) {
            ready = true;
            ScheduleClientThink(now + kStartDelay);
            return;
        }
    } else if (!started && m_song_name[0] != '\0') {
        const char* directory = GameDirectory();
        if (!IsPlayableName(m_song_name, directory)) {
            if (!m_bRefusedName) {
                m_bRefusedName = true;
                DevWarning("song: refused to play \"%.*s\"\n", kNameBytes, m_song_name);
            }
        } else {
            qm::media::music& player = Music::instance();
            if (!player.is_playing() || PlaysFromGameDirectory(player)) {
                // The name was checked to fit; a path that still would not
                // is never opened cut short.
                char path[kPathBytes];
                const int32_t written = std::snprintf(path, sizeof path, "%s%s%s", directory, kSoundFolder, m_song_name);
                if (written > 0 && written < kPathBytes) {
                    player.stop();
                    if (player.open(path)) player.play(true);
                    started = true;
                }
            }
        }
        ScheduleClientThink(now + kThinkInterval);
        return;
    }

    if (started) {
        qm::media::music* player = Music::get();
        if (rules && rules->has_round_start() && rules->is_game_over() && player && player->is_playing() &&
            PlaysFromGameDirectory(*player)) {
            player->stop();
            ScheduleClientThink(CLIENT_THINK_NEVER);
            return;
        }
    }
    ScheduleClientThink(now + kThinkInterval);
}
