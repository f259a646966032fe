// A map's song: a networked entity naming a song of the game, played on loop
// once the round's pre-round countdown is over and stopped at game over.
// It never cuts into music the player started from outside the game's
// folder; it waits for that to end instead.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_song)

class song : public C_BaseEntity {
public:
    // The networked name's field, terminator included.
    static constexpr int32_t kNameBytes = 255;
    // A built path's size, terminator included; a longer one is refused.
    static constexpr int32_t kPathBytes = 260;
    // Seconds between looks at the round and the player.
    static constexpr float kThinkInterval = 1.0f;
    // Seconds between the countdown's end and the song's first try.
    static constexpr float kStartDelay = 15.0f;

    song() = default;
    ~song() override;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "song"; }  // 13
    const char* GetTypeLabel() const override { return "c_song"; }    // 16

    void OnDataChanged(int32_t updateType) override;
    void RunClientThink() override { ClientThink(); }
    void ClientThink();

    // Whether the server's name may be played: terminated within its field,
    // relative (no ".." component, no ':', no leading separator), a ".mp3"
    // or ".wav" file, and short enough that "<game directory>\sound\<name>"
    // fits the path. The server is not trusted to name a file elsewhere.
    static bool IsPlayableName(const char (&name)[kNameBytes], const char* gameDirectory);

    bool started = false;  // this entity started its song
    bool ready = false;    // the pre-round countdown has ended

    // ---- Networked ----
    char m_song_name[kNameBytes] = {};  // below the game's "sound" folder; empty: none

private:
    bool m_bRefusedName = false;  // the refusal was reported once
};
