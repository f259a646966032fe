// The game's music player, outside the engine's sound system.
#pragma once
#include "game/singleton.h"

namespace qm::media {

// Play lists, the media hot keys and the operating system's playback come
// with the music code; until then the player only keeps what it was told to
// play.
class music : public qm::common::singleton<music> {
public:
    virtual ~music() = default;

    void play(const char* file);
    bool is_playing() const { return m_playing; }
    // The file playing or last played; null when none.
    const char* get_current_file() const { return m_file[0] ? m_file : nullptr; }
    void stop() { m_playing = false; }

private:
    bool m_playing = false;
    char m_file[260] = {};
};

}  // namespace qm::media
