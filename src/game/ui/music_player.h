// The on-screen remote of the music player: play, pause, stop, next,
// previous, mute and the play list, a volume and a position slider, the
// elapsed time, the song's name and the volume in percent. Each frame while
// it is shown it follows the player, except a slider the user is dragging.
#pragma once
#include <cstdint>

#include "game/singleton.h"
#include "game/ui/music.h"
#include "game/ui/slider.h"
#include "game/ui/zentra.h"

namespace tessel {
class Label;
}

namespace qm::control {
class button;
}

namespace qm::dialog {

class music_player : public zentra, public qm::common::singleton<music_player> {
public:
    // Slider positions per unit of volume or song.
    static constexpr int32_t kSliderScale = 1000;
    // Bytes of the localised volume caption in narrow text.
    static constexpr int32_t kVolumeCaptionBytes = 128;

    // Sets the volume when released with the first button.
    class slider_volume : public control::slider {
    public:
        explicit slider_volume(tessel::Panel* parent) : control::slider(parent, "volume") {}
        void HandleMouseReleased(int32_t code) override;
    };
    // Seeks when released with the first button.
    class slider_position : public control::slider {
    public:
        explicit slider_position(tessel::Panel* parent) : control::slider(parent, "position") {}
        void HandleMouseReleased(int32_t code) override;
    };

    music_player();
    ~music_player() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Command(const char* command) override;
    // The panel's frame step, then the controls follow the player.
    void RunFrame() override;
    // The play list shows and hides with the remote.
    void on_visibility_changed() override;

    // One step of following the player (the sliders, labels and buttons).
    void update_controls();

    slider_volume* volume() const { return m_volume; }
    slider_position* position() const { return m_position; }
    tessel::Label* time_label() const { return m_time; }
    tessel::Label* info_label() const { return m_info; }
    tessel::Label* volume_label() const { return m_volume_text; }
    control::button* mute_button() const { return m_mute; }
    control::button* play_list_button() const { return m_play_list; }

private:
    static const char* PlayerClassName() { return "music_player"; }

    // Children: the panel tree deletes them with the dialog.
    slider_volume* m_volume = nullptr;
    slider_position* m_position = nullptr;
    tessel::Label* m_time = nullptr;
    tessel::Label* m_info = nullptr;
    tessel::Label* m_volume_text = nullptr;
    control::button* m_mute = nullptr;
    control::button* m_play_list = nullptr;
    // What the labels show now; the info starts as the constructor's text.
    char m_shown_time[media::music::kTimeTextSize] = "00:00";
    char m_shown_volume[2 * kVolumeCaptionBytes] = {};
    char m_shown_info[media::music::kPathSize] = "Here the info";
};

}  // namespace qm::dialog
