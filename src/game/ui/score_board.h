// The score board ("scores"): four team lists that slide in from the sides
// while the score key is held, and the server's details centred at the
// bottom of the screen (host, players, address, map, average ping, round
// time). The server's texts are shared by every board and survive levels
// until the next "server_spawn".
#pragma once
#include <cstdint>

#include "engine/gameevents.h"
#include "game/ui/pheromonemenu.h"

namespace qm::control {
class player_list;
}

namespace qm::dialog {

class score_board : public pheromone, public IGameEventListener2 {
public:
    static constexpr int32_t kLists = 4;
    // Wide characters of each server text, terminator included.
    static constexpr int32_t kServerTextChars = 1024;
    // Bytes a host or map name is cut to before it is made safe to show.
    static constexpr int32_t kSafeNameBytes = 256;
    // Seconds between refreshes of the counts and titles.
    static constexpr float kRefreshSeconds = 0.5f;
    // Seconds a list takes to slide either way.
    static constexpr float kSlideSeconds = 0.25f;

    explicit score_board(IViewPort* viewport);
    ~score_board() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

    // ---- IViewPortPanel ----
    const char* viewport_name() override { return "scores"; }
    // Every list's rows go.
    void Reset() override;
    // The fade, the lists' slides, and twice a second the rows, counts and
    // titles.
    void Update() override;
    bool NeedsUpdate() override { return true; }
    // Showing brings the lists in and hides the HUD; hiding starts them
    // out and brings the HUD back; the panel itself hides once faded.
    void ShowPanel(bool state) override;

    void on_state_changed(int32_t state) override;

    // IGameEventListener2: "server_spawn" and "qxtv_status".
    void FireGameEvent(IGameEvent* event) override;

    control::player_list* list(int32_t index) const { return m_lists[index]; }
    float next_refresh() const { return m_next_refresh; }
    HFont small_font() const { return m_small_font; }

    // The module-wide server state.
    static const char16_t* server_address() { return s_address; }
    static const char16_t* server_map() { return s_map; }
    static const char16_t* server_host() { return s_host; }
    static int32_t ping_sum() { return s_ping_sum; }
    static int32_t player_count() { return s_player_count; }

    // The six lines the board draws, in order; a missing round time leaves
    // the sixth empty. Answers how many lines there are (5 or 6).
    int32_t server_lines(char16_t lines[6][kServerTextChars]);

private:
    static const char* ScoreBoardClassName() { return "score_board"; }
    void refresh_counts();
    void refresh_titles();

    HFont m_small_font = 0;
    control::player_list* m_lists[kLists] = {};  // children; deleted with the board
    float m_next_refresh = 0.0f;                 // game time

    static char16_t s_address[kServerTextChars];
    static char16_t s_map[kServerTextChars];
    static char16_t s_host[kServerTextChars];
    static int32_t s_ping_sum;
    static int32_t s_player_count;
};

}  // namespace qm::dialog
