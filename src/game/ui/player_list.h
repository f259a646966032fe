// One team's block of the score board: a sectioned list of the team's
// players (icon, name, class or status, score, deaths, ping, voice) carried
// by a pheromone item it follows about the screen and fades with. Rows are
// ordered by score, then frags, then fewer deaths, then row id; clicking a
// row toggles the player's voice block.
#pragma once
#include <cstdint>
#include <memory>

#include "game/ui/pheromone.h"
#include "tessel/sectionedlistpanel.h"

class KeyValues;

namespace tessel {
class ImageSet;
}

namespace qm::control {

class player_list : public tessel::SectionedListPanel, public pheromone {
public:
    // Teams as the list knows them.
    static constexpr int32_t kTeamSpectators = 1;
    static constexpr int32_t kFirstPlayingTeam = 2;
    // Player icon numbers the list has an image slot for.
    static constexpr int32_t kIconSlots = 256;
    // Row colours: a dead team mate, everyone else.
    static constexpr uint8_t kDeadRed = 224;
    static constexpr uint8_t kRowAlpha = 224;

    // `team` 1 spectators, 2 ants, 3 termites, 4 wasps.
    player_list(int32_t team, tessel::Panel* parent, const char* name);
    ~player_list() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // Images, section, columns and header images afresh.
    void ApplyScheme(tessel::IScheme* scheme) override;

    // The item's think, then the list follows it (below).
    void think() override;
    // Places the list at the item's centre plus the offset and fades it
    // with the item: hidden while the item's alpha is 160 or less, fully
    // opaque at 255.
    void follow(float item_x, float item_y, float item_alpha);

    // Adds, refreshes or removes the player's row; true while the player is
    // connected and on the list's team.
    bool update_player(int32_t player_index);
    // The row showing that player, or -1.
    int32_t find_row(int32_t player_index);
    void set_list_offset(int32_t x, int32_t y);

    int32_t team() const { return m_team; }
    tessel::ImageSet* images() const { return m_images.get(); }
    int32_t voice_speaking_image() const { return m_voice_speaking; }
    int32_t voice_not_speaking_image() const { return m_voice_not_speaking; }
    int32_t voice_blocked_image() const { return m_voice_blocked; }
    int32_t voice_none_image() const { return m_voice_none; }
    int32_t skull_image() const { return m_skull; }
    int32_t trophy_image() const { return m_trophy; }
    int32_t icon_image(int32_t icon_number) const;

    // "ItemLeftClick": toggles the voice block of the clicked row's player.
    void on_item_left_click(KeyValues* data);

private:
    static bool row_order(tessel::SectionedListPanel* list, int32_t first, int32_t second);
    int32_t add_image(const char* name);
    // The localised class or status text of a listed player.
    const char16_t* status_text(int32_t player_index, bool alive);

    int32_t m_team;
    int32_t m_player_index_key;  // key-value symbol of "playerIndex"
    // Owned. The images themselves are the scheme's, shared with every
    // other user of the same file, so the set leaves them alone.
    std::unique_ptr<tessel::ImageSet> m_images;
    int32_t m_voice_speaking = 0;
    int32_t m_voice_not_speaking = 0;
    int32_t m_voice_blocked = 0;
    int32_t m_voice_none = 0;
    int32_t m_skull = 0;
    int32_t m_trophy = 0;
    int32_t m_icon_images[kIconSlots] = {};
    float m_list_offset_x = 0.0f;
    float m_list_offset_y = 0.0f;
    // The token's text when the localisation lacks it.
    char16_t m_fallback[32] = {};
};

}  // namespace qm::control
