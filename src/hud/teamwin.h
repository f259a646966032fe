// The round's winners: for ten seconds after the game event "team_win",
// the winning team's title and picture, three headings by game mode, the
// event's "users" text and ten lines of score and player name.
#pragma once
#include <cstdint>

#include "game/ui/sprite.h"
#include "hud/hudelement.h"

class IGameEvent;

namespace tessel {
class Label;
}

namespace qm::hud {

// What a team's win plays.
constexpr const char* kWinningMusic = "music/event/qm_winning_ant.mp3";

class team_win : public CHudElement, public tessel::Panel {
public:
    static constexpr float kShowSeconds = 10.0f;
    static constexpr int32_t kLines = 10;  // five a column
    static constexpr float kHidden = -1.0f;

    team_win();
    QM_HUD_PANEL_MAPS();

    // Listens to "team_win".
    void Init() override;
    // Only within ten seconds of the last event; after that it hides
    // itself for good.
    bool WantsToDraw() override;
    void FireGameEvent(IGameEvent* event) override;

    void ApplyScheme(tessel::IScheme* scheme) override;
    // The panel's background, then the team's picture at both top corners.
    void PaintBackground() override;

    int32_t team() const { return m_team; }
    float shown_at() const { return m_shown_at; }
    tessel::Label* title() const { return m_title; }
    tessel::Label* heading(int32_t i) const { return m_headings[i]; }  // 0..2
    tessel::Label* users() const { return m_users; }
    // Lines 1 to 10 as 0 to 9: the left column, then the right. Both
    // columns are indexed by the row, which is below kLines / 2 for every
    // line: written so, a loop over the lines shows the compiler that no
    // column is read past its end.
    tessel::Label* line(int32_t i) const {
        const int32_t row = i % (kLines / 2);
        return i < kLines / 2 ? m_left[row] : m_right[row];
    }
    // The picture the background paints: ant, termite or the untextured one.
    const qm::control::sprite& icon() const;

private:
    qm::control::sprite& icon_of_team();

    int32_t m_team = 0;
    float m_shown_at = kHidden;  // game time of the last event
    bool m_listening = false;
    qm::control::sprite m_icon_ant;
    qm::control::sprite m_icon_termite;
    qm::control::sprite m_icon_other;  // no texture: any other team
    // Children of the panel, deleted with it.
    tessel::Label* m_title = nullptr;
    tessel::Label* m_headings[3] = {};
    tessel::Label* m_users = nullptr;
    tessel::Label* m_left[kLines / 2] = {};
    tessel::Label* m_right[kLines / 2] = {};
};

}  // namespace qm::hud
