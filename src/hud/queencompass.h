// The queen's compass: the team's queen picture in the middle of a square,
// white where the queen may settle and red where not, and eight arrows
// around it, each white when the queen can move 250 units that way.
#pragma once
#include <cstdint>

#include "game/ui/sprite.h"
#include "hud/hudelement.h"

namespace qm::hud {

class queen : public CHudElement, public tessel::Panel {
public:
    static constexpr int32_t kArrows = 8;

    queen();
    QM_HUD_PANEL_MAPS();

    void ApplyScheme(tessel::IScheme* scheme) override;
    // The panel's background, then the picture and the arrows on it.
    void PaintBackground() override;

    const qm::control::sprite& queen_ant() const { return m_queen_ant; }
    const qm::control::sprite& queen_termite() const { return m_queen_termite; }
    const qm::control::sprite& side() const { return m_side; }

private:
    qm::control::sprite m_queen_ant;
    qm::control::sprite m_queen_termite;
    qm::control::sprite m_side;  // one arrow, turned and tinted for each direction
};

}  // namespace qm::hud
