// The game's credits: page after page, a role title and the people credited
// for it scroll up the window, fading in at the bottom and out at the top;
// after the last page the game's logo rises into view and fades away. The
// credits song plays while they are shown, and the song that played before
// comes back with a fade when they close.
#pragma once
#include <cstdint>

#include "game/singleton.h"
#include "game/ui/zentra.h"
#include "tessel/panel.h"

namespace tessel {
class ImagePanel;
class Label;
}  // namespace tessel

namespace qm::dialog {

class credits : public zentra, public qm::common::singleton<credits> {
public:
    static constexpr const char* kCreditsSong = "sound/music/qm_credits.mp3";
    static constexpr int32_t kSongBytes = 260;

    // The scrolling page inside the window.
    class panel : public tessel::Panel {
    public:
        static constexpr int32_t kNameLabels = 32;
        static constexpr int32_t kRowHeight = 30;     // pixels between a page's lines
        static constexpr float kPageSeconds = 22.0f;  // a page's scroll, real time
        static constexpr int32_t kLogoSize = 256;     // pixels, square
        static constexpr int32_t kLogoStopY = 56;     // where a rising logo settles below its target
        static constexpr float kLogoSpeed = 32.0f;    // rise in pixels and fade in alpha, per second
        static constexpr float kLogoHoldSeconds = 5.0f;
        static constexpr int32_t kLogoStartOpacity = 160;
        // Pages: -1 while the logo rises, -2 while it stays and fades.
        static constexpr int32_t kLogoRising = -1;
        static constexpr int32_t kLogoFading = -2;

        explicit panel(tessel::Panel* parent);

        void ApplyScheme(tessel::IScheme* scheme) override;
        // The panel's frame step, then one step of the page or the logo.
        void RunFrame() override;

        // Starts page `page`, or the logo when no page is left; skip pages
        // move on to the next.
        void set_page(int32_t page);
        // The alpha of a line at height y: rising in at the bottom, full in
        // the middle, fading out at the top.
        int32_t fade(int32_t y);
        // One step of the per-frame think.
        void think();

        int32_t page() const { return m_page; }
        int32_t name_count() const { return m_name_count; }
        float page_end_time() const { return m_page_end_time; }
        tessel::Label* title_label() const { return m_title_label; }
        tessel::Label* name_label(int32_t index) const { return m_name_labels[index]; }
        tessel::ImagePanel* logo() const { return m_logo; }

    private:
        float m_logo_alpha = 0.0f;  // the logo's fade value
        float m_logo_rise = 0.0f;   // pixels risen (page -1), or game time the fade starts (page -2)
        int32_t m_page = 0;
        float m_page_end_time = 0.0f;  // real time the page's scroll completes
        int32_t m_name_count = 0;      // name labels the page uses
        // Children: the panel tree deletes them with the panel.
        tessel::Label* m_title_label = nullptr;
        tessel::Label* m_name_labels[kNameLabels] = {};
        tessel::ImagePanel* m_logo = nullptr;  // made with the first scheme
    };

    // The role titles by page, and the credited names.
    static constexpr int32_t kTitleCount = 18;
    static constexpr int32_t kNameCount = 43;
    // The name that marks a page to skip.
    static constexpr int32_t kSkipName = 29;
    static const char* const kTitles[kTitleCount];
    static const char16_t* const kNames[kNameCount];

    credits();
    ~credits() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    // Starts page 0 when shown.
    void Reset() override;
    void Close() override;
    // Shown: the credits song from its start; hidden: the song before back.
    void on_visibility_changed() override;

    panel* page_panel() const { return m_page_panel; }
    const char* previous_song() const { return m_previous_song; }

private:
    static const char* CreditsClassName() { return "credits"; }

    panel* m_page_panel = nullptr;  // child
    char m_previous_song[kSongBytes] = {};
    // Whether the credits song was started by a showing that no hiding has
    // answered yet: a hide request for hidden credits gives nothing back.
    bool m_song_started = false;
};

}  // namespace qm::dialog
