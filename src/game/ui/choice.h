// The small numbered lists in the bottom-left corner from which the player
// picks a line with a digit key: taunts, telepathic messages and the map
// vote. They take no mouse input and do not animate; a digit that names a
// line runs the list's choice, hides the list and closes it.
#pragma once
#include <cstdint>

#include "game/singleton.h"
#include "game/ui/dialog.h"
#include "lattice/utlvector.h"

class CBitStreamReader;
class IViewPort;
class KeyValues;

namespace tessel {
class SectionedListPanel;
}

namespace qm::dialog {

class choice : public dialog {
public:
    // Bytes a column title is converted from before it becomes the header.
    static constexpr int32_t kColumnTitleBytes = 256;
    // Bytes a localised line may take after formatting.
    static constexpr int32_t kLineBytes = 2048;
    // Bytes of a command a choice runs.
    static constexpr int32_t kCommandBytes = 256;
    // Gap between the list and the screen's left and bottom edges, before
    // proportional scaling.
    static constexpr int32_t kCornerGap = 16;

    // Hidden, keys only. `column_title` (a token or plain text) is kept
    // by pointer: it must outlive the dialog or be replaced.
    choice(IViewPort* viewport, const char* column_title);
    ~choice() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    tessel::KeyBindingMap* GetKeyBindingMap() override;
    // The dialog's scheme; then, once a game is running, the list is
    // rebuilt empty with its two columns and refilled.
    void ApplyScheme(tessel::IScheme* scheme) override;
    // The frame's background only: no logo on these lists.
    void PaintBackground() override;
    // A digit naming a line chooses it; every key then goes on to the
    // dialog, so Escape still closes.
    void HandleKeyCodePressed(int32_t code) override;

    // ---- IViewPortPanel ----
    void SetData(KeyValues*) override {}
    // Empties the list; the lists refill it.
    void Reset() override;
    void Update() override {}

    // ---- New virtual operation ----
    // Runs for a chosen line; `key` is its number, 0 for the tenth line.
    virtual void on_choice(int32_t key) { (void)key; }

    // The "name" column's header; the pointer is kept.
    void set_column_title(const char* title);
    // Adds a line: `key` < 0 leaves its number empty; `text` is a token
    // (localised as a plain argument, never as a format) or plain text.
    // The dialog then fits the list and sits in the bottom-left corner.
    void add_line(int32_t key, const char* text);
    // Adds `count` lines in order as add_line does, and fits once: a vote's
    // ten lines would otherwise lay the dialog out ten times.
    void add_lines(const int32_t* keys, const char* const* texts, int32_t count);

    const char* column_title() const { return m_column_title; }
    tessel::SectionedListPanel* list() const { return m_list; }
    int32_t line_count() const;

private:
    static const char* ChoiceClassName() { return "choice"; }
    // One line into the list, the dialog left as it was.
    void append_line(int32_t key, const char* text);
    // The dialog and its list take the lines' size in the bottom-left corner.
    void fit_lines();

    const char* m_column_title;          // borrowed
    tessel::SectionedListPanel* m_list;  // child: goes with the panel tree
};

// Lines 1 ... 9 and 0: the team's ten taunts; choosing one plays it.
class taunt : public choice {
public:
    static constexpr int32_t kLines = 10;
    explicit taunt(IViewPort* viewport);
    const char* viewport_name() override { return "taunt"; }
    // The local player's team's taunts; none for other teams.
    void Reset() override;
    void on_choice(int32_t key) override;
};

// Lines 1 ... 5: the team's telepathic messages.
class telepatic : public choice {
public:
    static constexpr int32_t kLines = 5;
    explicit telepatic(IViewPort* viewport);
    const char* viewport_name() override { return "telepatic"; }
    void Reset() override;
    void on_choice(int32_t key) override;
};

// The map vote the server opens with "Votemap": up to ten maps, answered
// with the chosen map's number. It closes when its time runs out and
// refuses new votes for a while after.
class votemap : public choice, public qm::common::singleton<votemap> {
public:
    // Maps a vote can list: one per digit key.
    static constexpr int32_t kMaxMaps = 10;
    // Bytes of the title and of a name as they arrive (terminator included).
    static constexpr int32_t kTitleBytes = 256;
    static constexpr int32_t kReadNameBytes = 256;
    // Bytes a map name is kept to (terminator included).
    static constexpr int32_t kNameBytes = 32;
    // Seconds after a vote's end during which a new one is dropped.
    static constexpr float kDeafSeconds = 5.0f;

    // Becomes the vote instance; the viewport owns and deletes it.
    explicit votemap(IViewPort* viewport);
    ~votemap() override;

    const char* viewport_name() override { return "votemap"; }
    // The title as column header and one line per map.
    void Reset() override;
    void on_choice(int32_t key) override;
    // The per-frame think: closes the vote once its time has run out.
    void RunDragFrame() override;

    // The "Votemap" payload: count, duration, title, then number and name
    // per map. Dropped while a vote is shown or the dialog is deaf.
    void message(CBitStreamReader& reader);

    const char* title() const { return m_title; }
    float until() const { return m_until; }
    int32_t map_count() const { return m_map_numbers.Count(); }
    int32_t map_number(int32_t index) const { return m_map_numbers[index]; }
    const char* map_name(int32_t index) const { return m_map_names[index].text; }

private:
    struct map_name_text {
        char text[kNameBytes];
    };

    char m_title[kTitleBytes] = {};
    float m_until = 0.0f;  // game time: the vote's end, then the end of the deaf spell
    CUtlVector<int32_t> m_map_numbers;
    CUtlVector<map_name_text> m_map_names;
};

}  // namespace qm::dialog
