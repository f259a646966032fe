// A dialog as a player meets one: a window frame on the engine's root
// holding an editable panel whose controls come from a layout file (a pick
// list combo box, a menu button and a text entry), driven by mouse events
// through the host's input. The menus inside such a panel must stay open
// once a press opens them, which plain panels do not show: an editable panel
// answers a popup's focus request with its own handle.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/fakeengine.h"
#include "tessel/combobox.h"
#include "tessel/editablepanel.h"
#include "tessel/frame.h"
#include "tessel/menubutton.h"
#include "tessel/textentry.h"

namespace qmtest {

class MenuDialog {
public:
    // The frame's and the panel's places; the controls' are the layout's,
    // inside the panel.
    static constexpr int32_t kFrameX = 100, kFrameY = 80, kFrameWide = 420, kFrameTall = 300;
    static constexpr int32_t kPanelX = 8, kPanelY = 30, kPanelWide = 404, kPanelTall = 260;

    explicit MenuDialog(host::FakeEngine& engine) : m_engine(engine) {
        m_folder = std::filesystem::temp_directory_path() /
                   ("qm_menudialog_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_folder / "resource");
        std::ofstream(m_folder / "resource/menus.res", std::ios::binary) << R"("menus"
        {
            "fruit"   { "ControlName" "ComboBox"   "xpos" "20"  "ypos" "20"  "wide" "160" "tall" "24" "editable" "0" "tabPosition" "1" }
            "options" { "ControlName" "MenuButton" "xpos" "220" "ypos" "20"  "wide" "100" "tall" "24" "labelText" "Options" "tabPosition" "2" }
            "note"    { "ControlName" "TextEntry"  "xpos" "20"  "ypos" "200" "wide" "300" "tall" "24" "tabPosition" "3" }
        })";
        engine.fileSystem.SetRoot(m_folder.string());

        frame = new tessel::Frame(nullptr, "dialog");
        frame->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
        frame->SetRect(kFrameX, kFrameY, kFrameWide, kFrameTall);
        panel = new tessel::EditablePanel(frame, "menus");
        panel->SetRect(kPanelX, kPanelY, kPanelWide, kPanelTall);
        panel->LoadLayoutFile("resource/menus.res");
        combo = dynamic_cast<tessel::ComboBox*>(panel->LookupChild("fruit"));
        button = dynamic_cast<tessel::MenuButton*>(panel->LookupChild("options"));
        note = dynamic_cast<tessel::TextEntry*>(panel->LookupChild("note"));
        frame->Activate();
        Settle();
    }
    ~MenuDialog() {
        delete frame;
        m_engine.toolkit.RunDeferredDeletes();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    MenuDialog(const MenuDialog&) = delete;
    MenuDialog& operator=(const MenuDialog&) = delete;

    // Frames enough for the posts a press sets off (item to menu to owner to
    // listener) to arrive.
    void Settle(int32_t frames = 4) {
        for (int32_t i = 0; i < frames; ++i) m_engine.guiPump.RunFrame(16);
    }
    // The screen point `dx`, `dy` pixels into the panel.
    static void ScreenPoint(tessel::Panel* target, int32_t dx, int32_t dy, int32_t& x, int32_t& y) {
        x = dx;
        y = dy;
        target->LocalToScreen(x, y);
    }
    void MoveTo(int32_t x, int32_t y) {
        m_engine.guiPump.Queue({host::GuiEvent::Kind::CursorMove, x, y});
        Settle(1);
    }
    // Pointer over the point, then a left press and release in one frame.
    void ClickAt(int32_t x, int32_t y) {
        m_engine.guiPump.Queue({host::GuiEvent::Kind::CursorMove, x, y});
        m_engine.guiPump.Queue({host::GuiEvent::Kind::MousePress, 0});
        m_engine.guiPump.Queue({host::GuiEvent::Kind::MouseRelease, 0});
        Settle();
    }
    void ClickIn(tessel::Panel* target, int32_t dx = 5, int32_t dy = 5) {
        int32_t x = 0, y = 0;
        ScreenPoint(target, dx, dy, x, y);
        ClickAt(x, y);
    }
    void Key(int32_t code) {
        m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyPress, code});
        m_engine.guiPump.Queue({host::GuiEvent::Kind::KeyRelease, code});
        Settle();
    }
    tessel::PanelHandle Focus() { return m_engine.input.GetFocus(); }

    tessel::Frame* frame = nullptr;  // owned
    tessel::EditablePanel* panel = nullptr;
    tessel::ComboBox* combo = nullptr;
    tessel::MenuButton* button = nullptr;
    tessel::TextEntry* note = nullptr;

private:
    host::FakeEngine& m_engine;
    std::filesystem::path m_folder;
};

}  // namespace qmtest
