// Host scenes: scripted states of the GUI that `qmhost --show NAME` puts on
// the screen. "host-panels" builds, through the engine's panel and toolkit
// services, nested, clipped, hidden and popup panels with text in each font
// and textures, painted by host-side panels through the surface.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tessel.h"
#include "lattice/color.h"

namespace host {

class FakeEngine;
class ScenePanel;

// The host's own scene, the one name Build knows.
inline constexpr char kHostPanelsScene[] = "host-panels";

class GuiScene {
public:
    explicit GuiScene(FakeEngine& engine);
    ~GuiScene();
    GuiScene(const GuiScene&) = delete;
    GuiScene& operator=(const GuiScene&) = delete;

    // False for a scene name the host does not know.
    bool Build(const std::string& name);
    // One frame of the host's pump at the engine's tick (15 ms).
    void RunFrame();
    tessel::PanelHandle Root() const { return m_root; }
    // The scene's panel by name; 0 when none.
    tessel::PanelHandle Find(const std::string& name) const;
    // A shown panel that fills, prints one line at (4, 4) and outlines
    // itself; 0 when the toolkit gives no handle.
    tessel::PanelHandle AddBox(const char* name, tessel::PanelHandle parent, int32_t x, int32_t y,
                               int32_t wide, int32_t tall, Color fill, Color outline,
                               const std::u16string& text, HFont font);

private:
    ScenePanel* Add(const char* name, tessel::PanelHandle parent, int32_t x, int32_t y, int32_t wide,
                    int32_t tall, Color fill);
    void BuildHostPanels();

    FakeEngine& m_engine;
    tessel::PanelHandle m_root = 0;
    std::vector<std::unique_ptr<ScenePanel>> m_panels;
};

// A backdrop standing in for the 3-D view behind the client's panels: a sky
// over the upper half of the screen and the ground below, behind every other
// panel.
std::unique_ptr<GuiScene> MakeSkyAndGround(FakeEngine& engine, Color sky, Color ground);

}  // namespace host
