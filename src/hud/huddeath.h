// The kill feed: the last six deaths and capture-point events, right-aligned
// in the upper part of the screen as rows of killer, icon and victim. A row
// holds for six seconds, then sways sideways while it fades out in one.
// Every row is echoed to the console.
#pragma once
#include <cstdint>

#include "engine/tesselsurface.h"
#include "game/oscillator.h"
#include "hud/hudelement.h"
#include "lattice/color.h"

class CHudIconTexture;
class IGameEvent;

namespace tessel {
class IImage;
}

namespace qm::hud {

class death : public CHudElement, public tessel::Panel {
public:
    static constexpr int32_t kRows = 6;
    // Wide characters a row's text keeps, its terminator included: names
    // and location names come from the server and are cut to this.
    static constexpr int32_t kTextChars = 32;
    // Bytes of an icon name, "d_" and the weapon, terminator included.
    static constexpr int32_t kIconNameBytes = 64;
    static constexpr float kHoldSeconds = 6.0f;
    static constexpr float kFadeSeconds = 1.0f;
    static constexpr int32_t kRowTall = 64;
    // The icon is drawn this high, and this wide per whole width-to-height
    // ratio of its texture.
    static constexpr int32_t kIconSide = 58;

    struct row {
        char16_t killer[kTextChars] = {};
        int32_t killer_length = 0;
        char16_t victim[kTextChars] = {};
        int32_t victim_length = 0;
        bool self_kill = false;  // the killer text is not drawn
        bool teammate = false;   // the icon is tinted red
        float hold_until = 0.0f;  // game time the steady phase ends; 0 while fading
        float fade_start = 0.0f;  // game time the fade began
        // Offsets of the three parts from the row's right edge and top, pixels.
        int32_t victim_x = 0, victim_y = 0;
        int32_t killer_x = 0, killer_y = 0;
        int32_t icon_x = 0, icon_y = 0;
        // Whole width-to-height ratio of the icon, worked out when the row
        // was finished.
        int32_t icon_ratio = 0;
        Color killer_color;
        Color victim_color;
        oscillator wave;  // the sideways sway of the fade
        const CHudIconTexture* icon = nullptr;  // the HUD manager's; the row is in use while set
        HFont font = 0;
    };

    death();
    QM_HUD_PANEL_MAPS();

    // Clears the rows and listens to the three events.
    void Init() override;
    // The base's answer, and only while the newest row is in use.
    bool WantsToDraw() override;
    void FireGameEvent(IGameEvent* event) override;

    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

    const row& row_at(int32_t index) const { return m_rows[index]; }
    int32_t current() const { return m_current; }
    tessel::IImage* row_background() const { return m_row_background; }

private:
    // Picks the row an event writes to and makes it current; takes both
    // fonts from the panel's scheme again.
    row& choose_row();
    void on_player_death(IGameEvent* event, row& r);
    void on_capture_succeeded(IGameEvent* event, row& r);
    void on_capture_aborted(IGameEvent* event, row& r);
    // Falls back to the skull icon and lays the row out; starts its hold.
    void finish_row(row& r);
    void paint_row(row& r, int32_t right, int32_t top);
    void refresh_fonts();

    row m_rows[kRows];
    int32_t m_current = 0;  // the most recent row
    HFont m_death_font = 0;
    HFont m_notice_font = 0;
    tessel::IImage* m_row_background = nullptr;  // the scheme service's
    bool m_listening = false;
};

}  // namespace qm::hud
