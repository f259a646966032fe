/*
 * Shows the music player's state in a small remote and turns its buttons and sliders into calls on
 * the player. Buttons send their names to Command, while the two sliders act when the mouse is
 * released. In the other direction, RunFrame polls the player through update_controls while the
 * window is shown, and the m_shown_ texts remember what the labels hold so that unchanged ones are
 * left alone. The play list window is shown and hidden along with this one, and can also be
 * toggled by its own button.
 */
#include "game/ui/music_player.h"

#include <cstring>

#include "engine/tesselsurface.h"
#include "game/ui/button.h"
#include "game/ui/music.h"
#include "game/ui/music_play_list.h"
#include "lattice/strtools.h"
#include "tessel/label.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

constexpr const char* kMusicPlayerLayoutFile = "resource/dialog/music_player.res";
constexpr const char* kVolumeToken = "#MusicPlayer_Volume";
constexpr int32_t kNobWidth = 16;
// The first mouse button.
constexpr int32_t kMouseLeft = 0;
const Color kLabelBackground(0, 0, 0, 128);

// The cast cuts the fraction off and does not round, so a knob stands at the last full step
// reached.
int32_t SliderValue(float fraction) {
    return static_cast<int32_t>(fraction * static_cast<float>(qm::dialog::music_player::kSliderScale));
}

// Turns a knob's value back into a fraction, 250 into 0.25. The factor is fixed, so it undoes
// SliderValue only while kSliderScale is 1000.
float SliderFraction(int32_t value) { return static_cast<float>(value) * 0.001f; }

// A song's name and the texts built from it are shown as they are: the
// label's narrow setter would take a leading '#' for a token to look up.
void SetLiteralText(tessel::Label* label, const char* text) {
    char16_t wide[qm::media::music::kPathSize];
    wide[0] = u'\0';
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService()) {
        // The size is passed in bytes, not characters. `wide` starts out as an empty string, so
        // the label gets valid text even if the conversion writes nothing.
        localize->ConvertNarrowToWide(text, wide, static_cast<int32_t>(sizeof wide));
    } else {
        int32_t i = 0;
        // Without the localisation each byte becomes one character. Going through unsigned char
        // keeps a byte such as 0xE9 at 0x00E9; a signed char would widen it to 0xFFE9. The loop
        // stops one short to leave room for the terminator.
        for (; i < qm::media::music::kPathSize - 1 && text[i]; ++i)
            wide[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        wide[i] = u'\0';
    }
    label->SetText(wide);
}

}  // namespace

namespace qm::dialog {

// The base handles the release first, so the value read is the one the drag ended on. It must
// reach the player now: the next update_controls sets the knob from the stored volume again.
void music_player::slider_volume::HandleMouseReleased(int32_t code) {
    control::slider::HandleMouseReleased(code);
    if (code == kMouseLeft)
        qm::media::music::instance().set_and_store_volume(SliderFraction(GetCurrentValue()));
}

// Seeks once, on release, and not along the drag. Until then update_controls leaves the knob
// alone; afterwards it follows the song's position again.
void music_player::slider_position::HandleMouseReleased(int32_t code) {
    control::slider::HandleMouseReleased(code);
    if (code == kMouseLeft) qm::media::music::instance().set_position(SliderFraction(GetCurrentValue()));
}

music_player::music_player() : zentra("music_player") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    set(this, false);

    m_volume = new slider_volume(this);
    m_volume->SetValueRange(0, kSliderScale);
    m_volume->SetCurrentValue(SliderValue(Music_GetVolumeSetting()), false);
    m_volume->SetTicks(0);
    m_volume->SetThumbWidth(kNobWidth);
    m_position = new slider_position(this);
    m_position->SetValueRange(0, kSliderScale);
    m_position->SetCurrentValue(0, false);
    m_position->SetTicks(0);
    m_position->SetThumbWidth(kNobWidth);

    m_time = new tessel::Label(this, "time", "00:00");
    m_info = new tessel::Label(this, "info", "Here the info");
    m_volume_text = new tessel::Label(this, "label_volume", "");

    struct {
        const char* name;
        const char* image;
    } const plain[] = {
        {"previous", "icons/player_previous"}, {"next", "icons/player_next"},   {"stop", "icons/player_stop"},
        {"play", "icons/player_play"},         {"pause", "icons/player_pause"},
    };
    // These five are needed only for their commands, so no pointer is kept. The mute and list
    // buttons below are members because update_controls changes their look.
    for (const auto& b : plain) {
        auto* made = new control::button(this, b.name, b.image);
        made->SetCommand(b.name);
        made->AddActionTarget(this);
    }
    m_mute = new control::button(this, "mute", "icons/player_mute_off", "icons/player_mute_on");
    m_play_list = new control::button(this, "play_list", "icons/player_list_on", "icons/player_list_off");
    for (control::button* b : {m_mute, m_play_list}) {
        b->SetCommand(b->tessel::Panel::GetName());
        b->AddActionTarget(this);
    }

    LoadSettingsAndFocus(kMusicPlayerLayoutFile, nullptr);
}

music_player::~music_player() = default;

tessel::MessageMap* music_player::GetMessageMap() {
    // Built once, on the first call, and linked to the base's map; this class adds no messages of
    // its own.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap(PlayerClassName());
        tessel::LinkMessageMap(m, zentra::GetMessageMap(), &PlayerClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* music_player::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(PlayerClassName());
        tessel::LinkAnimationMap(m, zentra::GetAnimationMap(), &PlayerClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* music_player::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(PlayerClassName());
        tessel::LinkKeyBindingMap(m, zentra::GetKeyBindingMap(), &PlayerClassName);
        return m;
    }();
    return map;
}

void music_player::ApplyScheme(tessel::IScheme* scheme) {
    zentra::ApplyScheme(scheme);
    m_time->SetText("00:00");
    // The remembered text must change with the label. If it still held "01:20" while the label was
    // reset to "00:00", a paused song would compare as unchanged and the label would stay wrong.
    V_CopyN(m_shown_time, "00:00", sizeof m_shown_time);
    tessel::IBorder* border = scheme ? scheme->GetBorder("ButtonDepressedBorder") : nullptr;
    for (tessel::Label* label : {m_time, m_info}) {
        label->SetBackgroundColor(kLabelBackground);
        label->SetBorder(border);
    }
    Update();
}

void music_player::Command(const char* command) {
    zentra::Command(command);
    if (!command) return;
    media::music& player = qm::media::music::instance();
    if (std::strcmp(command, "play") == 0) {
        // A paused song goes on from where it was; play would be the wrong call for it. The pause
        // button makes the same test, so pressing it twice pauses and resumes.
        if (player.is_paused())
            player.resume();
        else
            player.play(true);
    } else if (std::strcmp(command, "pause") == 0) {
        if (player.is_paused())
            player.resume();
        else
            player.pause();
    } else if (std::strcmp(command, "stop") == 0) {
        player.stop();
    } else if (std::strcmp(command, "next") == 0) {
        player.next(true);
    } else if (std::strcmp(command, "previous") == 0) {
        player.previous(true);
    } else if (std::strcmp(command, "mute") == 0) {
        player.toggle_mute();
    } else if (std::strcmp(command, "play_list") == 0) {
        // The list window may not exist, in which case the button does nothing.
        if (music_play_list* list = music_play_list::get()) list->ShowPanel(!list->IsVisible());
    }
}

void music_player::RunFrame() {
    zentra::RunFrame();
    // A hidden remote does no work. Its controls may be out of date by then, but the first frame
    // after it is shown brings them up to date.
    if (IsShown() && media::music::get()) update_controls();
}

void music_player::on_visibility_changed() {
    if (music_play_list* list = music_play_list::get()) list->ShowPanel(IsShown());
}

void music_player::update_controls() {
    media::music* player = media::music::get();
    if (!player) return;
    // A knob being dragged belongs to the mouse; setting it from the player here would pull it
    // back on every frame.
    if (!m_position->is_dragging()) m_position->SetCurrentValue(SliderValue(player->get_position()), false);
    const float volume = Music_GetVolumeSetting();
    if (!m_volume->is_dragging()) m_volume->SetCurrentValue(SliderValue(volume), false);

    char time[media::music::kTimeTextSize];
    player->get_position_text(time);
    // The labels are only set when their text changes: a steady frame of
    // the remote allocates nothing.
    if (std::strcmp(time, m_shown_time) != 0) {
        V_CopyN(m_shown_time, time, sizeof m_shown_time);
        m_time->SetText(time);
    }

    char caption[kVolumeCaptionBytes];
    // The token itself is the fallback, and it stays in the caption when there is no localisation
    // or it has no entry for it.
    V_CopyN(caption, kVolumeToken, kVolumeCaptionBytes);
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService())
        if (const char16_t* found = localize->Find(kVolumeToken))
            localize->ConvertWideToNarrow(found, caption, kVolumeCaptionBytes);
    char text[2 * kVolumeCaptionBytes];
    // The caption is the localisation's text: it goes in as an argument,
    // never as the format.
    V_FormatN(text, sizeof text, "%s - %i%%", caption, static_cast<int32_t>(volume * 100.0f));
    if (std::strcmp(text, m_shown_volume) != 0) {
        V_CopyN(m_shown_volume, text, sizeof m_shown_volume);
        SetLiteralText(m_volume_text, text);
    }

    const char* file = player->get_current_file();
    const char* slash = std::strrchr(file, '/');
    // The label shows the file name alone: "sound/music/theme.mp3" gives "theme.mp3", and a path
    // without '/' is shown whole.
    const char* name = slash ? slash + 1 : file;
    if (std::strcmp(name, m_shown_info) != 0) {
        V_CopyN(m_shown_info, name, sizeof m_shown_info);
        SetLiteralText(m_info, name);
    }

    if (m_mute->IsArmedState() != player->is_muted()) m_mute->SetArmed(player->is_muted());
    music_play_list* list = music_play_list::get();
    // Asked anew each frame rather than set in Command, because the list window can also be shown
    // or hidden without this button, as on_visibility_changed does.
    const bool listShown = list && list->IsVisible();
    if (m_play_list->IsArmedState() != listShown) m_play_list->SetArmed(listShown);
}

}  // namespace qm::dialog
