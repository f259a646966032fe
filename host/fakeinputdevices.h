// The host's mouse and joystick: the GUI cursor the client reads and
// recentres, the key events the client sends back to the engine, and a
// joystick whose presence and axis readings the host scripts.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/tessel.h"

namespace host {

// The GUI cursor. Visible: the GUI draws it (mouse look stops); locked: the
// game holds it, so its offset from the centre is mouse motion.
struct FakeCursor {
    int32_t x = 0;
    int32_t y = 0;
    bool visible = false;
    bool locked = false;
    int32_t moves = 0;  // times the client moved it
};

// The toolkit's input service over one cursor.
class FakeInputService final : public tessel::IInputService {
public:
    explicit FakeInputService(FakeCursor& cursor) : m_cursor(cursor) {}
    void GetCursorPos(int32_t& x, int32_t& y) override {
        x = m_cursor.x;
        y = m_cursor.y;
    }
    void SetCursorPos(int32_t x, int32_t y) override {
        m_cursor.x = x;
        m_cursor.y = y;
        ++m_cursor.moves;
    }

    void SetMouseCapture(tessel::PanelHandle panel) override {}
    tessel::PanelHandle GetFocus() override { return 0; }
    tessel::PanelHandle GetMouseOver() override { return 0; }
    bool IsMouseDown(int32_t code) override { return false; }
    bool WasMousePressed(int32_t code) override { return false; }
    bool WasMouseReleased(int32_t code) override { return false; }
    int32_t GetCursorOverride() override { return 0; }
    bool IsKeyDown(int32_t keyCode) override { return false; }
    bool WasKeyReleased(int32_t keyCode) override { return false; }
    tessel::PanelHandle GetAppModalSurface() override { return 0; }
    void SetAppModalSurface(tessel::PanelHandle panel) override {}
    void ReleaseAppModalSurface() override {}
    tessel::PanelHandle GetModalSubTree() override { return 0; }
    bool ShouldModalSubTreeReceiveMessages() override { return false; }
    void OnKeyCodeUnhandled(int32_t keyCode) override {}
    void OnChangeIME(bool forward) override {}
    int32_t GetCurrentIMEHandle() override { return 0; }
    int32_t GetEnglishIMEHandle() override { return 0; }
    void OnChangeIMEByHandle(int32_t handle) override {}
    void GetIMELanguageShortName(char16_t* buffer, int32_t length) override {}
    int32_t GetIMELanguageList(tessel::InputLanguageItem* records, int32_t capacity) override { return 0; }
    int32_t GetIMEConversionModes(tessel::InputModeItem* records, int32_t capacity) override { return 0; }
    int32_t GetIMESentenceModes(tessel::InputModeItem* records, int32_t capacity) override { return 0; }
    void OnChangeIMEConversionModeByHandle(int32_t handle) override {}
    void OnChangeIMESentenceModeByHandle(int32_t handle) override {}
    int32_t GetCandidateListCount() override { return 0; }
    void GetCandidate(int32_t index, char16_t* buffer, int32_t bytes) override {}
    int32_t GetCandidateListSelectedItem() override { return 0; }
    int32_t GetCandidateListPageSize() override { return 0; }
    int32_t GetCandidateListPageStart() override { return 0; }
    void SetCandidateListPageStart(int32_t start) override {}
    void SetCandidateWindowPos(int32_t x, int32_t y) override {}
    bool GetShouldInvertCompositionString() override { return false; }
    bool CandidateListStartsAtOne() override { return false; }

private:
    FakeCursor& m_cursor;
};

// Key events the client handed to the engine, in order.
class KeyEventLog {
public:
    struct Event {
        int32_t keyCode;
        int32_t down;
        bool operator==(const Event&) const = default;
    };
    void Record(int32_t keyCode, int32_t down) { m_events.push_back({keyCode, down}); }
    const std::vector<Event>& Events() const { return m_events; }
    void Clear() { m_events.clear(); }

private:
    std::vector<Event> m_events;
};

// A joystick with six axes, X to V, read by the input system's codes 3 to 8.
class FakeJoystick {
public:
    static constexpr int32_t kFirstAxisCode = 3;
    static constexpr int32_t kAxisCount = 6;

    bool present = false;
    int32_t readings[kAxisCount] = {0, 0, 0, 0, 0, 0};

    // Codes outside the joystick's axes read 0, as a centred axis does.
    int32_t Reading(int32_t axisCode) const;
    void Centre();
};

}  // namespace host
