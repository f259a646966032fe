/*
 * Builds small trees of panels that paint themselves, and steps the GUI's pump for them. A
 * GuiScene takes a toolkit handle for each panel, ties a ScenePanel object to it through the panel
 * service and keeps the object in creation order, so a parent from the same scene stands before
 * its children. From then on painting comes from the panel service calling PaintTree down the
 * tree, while the scene is needed for look-ups by name and for taking the panels apart again. The
 * engine is held by reference and must outlive the scene.
 */
#include "host/guiscene.h"

#include "host/fakeengine.h"
#include "host/guiclientpanel.h"

namespace host {

namespace {

// The engine's frame at its tick interval.
constexpr uint32_t kGuiFrameMilliseconds = 15;

}  // namespace

// A host-side panel: paints a fill, an outline, lines of text and a texture
// in its own pixels, then its shown children through the panel service, as
// the toolkit's panels do.
class ScenePanel final : public HostClientPanel {
public:
    // x and y count from the panel's own top left corner, as the lines print while the panel is
    // current on the surface.
    struct TextLine {
        std::u16string text;
        HFont font = 0;
        Color colour;
        int32_t x = 0, y = 0;
    };

    ScenePanel(FakeEngine& engine, tessel::PanelHandle handle, std::string name)
        : HostClientPanel(engine.panels, handle), m_surface(engine.surface), m_name(std::move(name)) {}

    // An alpha of 0, here and in outline, means nothing is drawn for it, so a default panel is
    // see-through.
    Color fill{0, 0, 0, 0};
    Color outline{0, 0, 0, 0};
    // Ids above 0 are drawn; -1 and 0 both mean no texture.
    int32_t texture = -1;
    // Kept free on all four sides: in a 260 by 170 panel the default 8 puts the texture from (8,
    // 8) to (252, 162).
    int32_t textureInset = 8;
    float alpha = 1.0f;
    std::vector<TextLine> lines;

    // Later steps cover earlier ones: fill, texture, text, outline, then the children on top of
    // them all.
    void PaintTree(bool repaint, bool allowForce) override {
        // Leaving here skips the children too, so a shown panel under a hidden one does not paint.
        if (!m_panels.IsVisible(m_handle)) return;
        int32_t wide = 0, tall = 0;
        m_panels.GetSize(m_handle, wide, tall);
        // The multiplier found here carries the ancestors' alpha. Under a parent at 0.5, a panel
        // whose own alpha is 0.5 paints at 0.25.
        const float before = m_surface.GetAlphaMultiplier();
        m_surface.SetAlphaMultiplier(before * alpha);
        m_surface.PushMakeCurrent(m_handle, false);
        if (fill.a()) {
            m_surface.DrawSetColor(fill);
            m_surface.DrawFilledRect(0, 0, wide, tall);
        }
        if (texture > 0) {
            m_surface.DrawSetColor(255, 255, 255, 255);
            m_surface.DrawSetTexture(texture);
            m_surface.DrawTexturedRect(textureInset, textureInset, wide - textureInset, tall - textureInset);
        }
        for (const TextLine& line : lines) {
            m_surface.DrawSetTextFont(line.font);
            m_surface.DrawSetTextColor(line.colour);
            m_surface.DrawSetTextPos(line.x, line.y);
            m_surface.DrawPrintText(line.text.c_str(), static_cast<int32_t>(line.text.size()), 0);
        }
        if (outline.a()) {
            m_surface.DrawSetColor(outline);
            m_surface.DrawOutlinedRect(0, 0, wide, tall);
        }
        // Popped before the children paint, because a child panel makes itself current in its own
        // PaintTree.
        m_surface.PopMakeCurrent(m_handle);
        // The children draw under this panel's alpha too.
        PaintChildren(repaint, allowForce);
        // Without this the panel's alpha would leak into the siblings painted after it.
        m_surface.SetAlphaMultiplier(before);
    }
    const char* GetName() override { return m_name.c_str(); }
    const char* GetClassName() override { return "HostScenePanel"; }
    const char* GetModuleName() override { return "HOST"; }

private:
    GuiSurface& m_surface;
    std::string m_name;
};

GuiScene::GuiScene(FakeEngine& engine) : m_engine(engine) {}

GuiScene::~GuiScene() {
    // Children first, so that no deletion reaches a panel already gone.
    for (auto it = m_panels.rbegin(); it != m_panels.rend(); ++it) {
        // The ScenePanel objects are still alive throughout this loop: m_panels lets them go after
        // the destructor's body, when the surface has forgotten the handles and the toolkit has
        // them back.
        const tessel::PanelHandle h = (*it)->GetHandle();
        m_engine.surface.ForgetPanel(h);
        m_engine.panels.SetParent(h, 0);
        m_engine.toolkit.FreePanel(h);
    }
}

// The match is exact, case included. Names need not be unique; the panel added first answers.
tessel::PanelHandle GuiScene::Find(const std::string& name) const {
    for (const auto& p : m_panels)
        if (name == p->GetName()) return p->GetHandle();
    return 0;
}

// Gives null, with nothing kept, when the toolkit has no handle left. The scene owns the panel;
// the pointer is for setting its looks and stays good until the scene goes.
ScenePanel* GuiScene::Add(const char* name, tessel::PanelHandle parent, int32_t x, int32_t y, int32_t wide,
                          int32_t tall, Color fill) {
    const tessel::PanelHandle h = m_engine.toolkit.AllocPanel();
    if (h == 0) return nullptr;
    auto panel = std::make_unique<ScenePanel>(m_engine, h, name);
    panel->fill = fill;
    tessel::IPanelService& panels = m_engine.panels;
    // Init ties the handle to the object that paints for it; the calls after it speak of the panel
    // by handle alone.
    panels.Init(h, panel.get());
    panels.SetPos(h, x, y);
    panels.SetSize(h, wide, tall);
    panels.SetParent(h, parent);
    panels.SetVisible(h, true);
    m_panels.push_back(std::move(panel));
    // The vector may move its unique_ptrs as it grows, but not the panels they point to.
    return m_panels.back().get();
}

// An outline with alpha 0 leaves the edge bare, and an empty text adds no line, in which case the
// font may be 0.
tessel::PanelHandle GuiScene::AddBox(const char* name, tessel::PanelHandle parent, int32_t x, int32_t y,
                                     int32_t wide, int32_t tall, Color fill, Color outline,
                                     const std::u16string& text, HFont font) {
    ScenePanel* panel = Add(name, parent, x, y, wide, tall, fill);
    if (!panel) return 0;
    panel->outline = outline;
    if (!text.empty()) panel->lines.push_back({text, font, Color(255, 255, 255, 255), 4, 4});
    return panel->GetHandle();
}

namespace {

// A checker of two colours in 8-pixel squares, and a vertical gradient.
std::vector<uint8_t> Checker(int32_t side, Color a, Color b) {
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * static_cast<size_t>(side) * 4);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            // The two square numbers are added and an odd sum takes a: pixel (8, 0) gives 1 and
            // takes a, while (0, 0) gives 0 and (8, 8) gives 2, which take b.
            const Color& c = ((x / 8 + y / 8) & 1) ? a : b;
            // Rows follow one another at four bytes a pixel: with side 64, pixel (8, 1) starts at
            // byte (64 + 8) * 4 = 288.
            uint8_t* p =
                &rgba[(static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)) * 4];
            p[0] = static_cast<uint8_t>(c.r());
            p[1] = static_cast<uint8_t>(c.g());
            p[2] = static_cast<uint8_t>(c.b());
            p[3] = static_cast<uint8_t>(c.a());
        }
    return rgba;
}

// Red grows from left to right and green from top to bottom. Both sides must be at least 2, since
// the steps divide by the side less one.
std::vector<uint8_t> Gradient(int32_t wide, int32_t tall) {
    std::vector<uint8_t> rgba(static_cast<size_t>(wide) * static_cast<size_t>(tall) * 4);
    for (int32_t y = 0; y < tall; ++y)
        for (int32_t x = 0; x < wide; ++x) {
            uint8_t* p =
                &rgba[(static_cast<size_t>(y) * static_cast<size_t>(wide) + static_cast<size_t>(x)) * 4];
            // Multiplying first keeps the steps: at width 256 column 100 gives 100, where dividing
            // first would give 0 up to the last column.
            p[0] = static_cast<uint8_t>(255 * x / (wide - 1));
            p[1] = static_cast<uint8_t>(255 * y / (tall - 1));
            p[2] = 160;
            p[3] = 255;
        }
    return rgba;
}

}  // namespace

void GuiScene::BuildHostPanels() {
    GuiSurface& surface = m_engine.surface;
    tessel::IPanelService& panels = m_engine.panels;
    surface.SetBackground({24, 26, 32, 255});
    int32_t wide = 0, tall = 0;
    surface.GetScreenSize(wide, tall);

    ScenePanel* root =
        Add("Root", m_engine.guiRoots.Get(ENGINE_PANEL_ROOT), 0, 0, wide, tall, Color(0, 0, 0, 0));
    // m_root is still 0 here, which Build reports as failure.
    if (!root) return;
    m_root = root->GetHandle();
    // MakeSkyAndGround hangs its boxes under whichever panel is embedded, so after this they land
    // under this root.
    surface.SetEmbeddedPanel(m_root);

    const HFont fDefault = surface.Fonts().Find("Default");
    const HFont fSmall = surface.Fonts().Find("DefaultSmall");
    const HFont fVerySmall = surface.Fonts().Find("DefaultVerySmall");
    const HFont fSymbols = surface.Fonts().Find("Marlett");
    const Color white(240, 240, 240, 255), gold(250, 200, 40, 255);

    // The pixels are registered under a name first, because DrawSetTextureFile below ties a
    // texture id to them by that name.
    surface.AddGeneratedTexture("host/checker", 64, 64,
                                Checker(64, Color(60, 160, 220, 255), Color(230, 230, 230, 255)));
    // Fine enough that stretched over its panel it shows no bands.
    surface.AddGeneratedTexture("host/gradient", 256, 64, Gradient(256, 64));
    const int32_t checker = surface.CreateNewTextureID(false);
    surface.DrawSetTextureFile(checker, "host/checker", 0, false);
    const int32_t gradient = surface.CreateNewTextureID(false);
    surface.DrawSetTextureFile(gradient, "host/gradient", 0, false);

    // A frame with a title, holding a textured panel whose child is clipped
    // by it.
    ScenePanel* frame = Add("Frame", m_root, 40, 40, 460, 330, Color(58, 62, 74, 255));
    frame->outline = Color(200, 200, 210, 255);
    frame->lines.push_back({u"Host panels: nested, clipped, hidden, popup", fDefault, white, 12, 8});
    ScenePanel* inner = Add("Inner", frame->GetHandle(), 20, 44, 260, 170, Color(30, 30, 36, 255));
    inner->texture = checker;
    inner->outline = gold;
    // Reaches x 340 and y 210 in an Inner of 260 by 170, so 80 pixels on the right and 40 at the
    // bottom are cut off.
    ScenePanel* clipped = Add("Clipped", inner->GetHandle(), 180, 100, 160, 110, Color(200, 70, 60, 255));
    clipped->outline = white;
    clipped->lines.push_back({u"clipped by Inner", fSmall, white, 8, 8});
    ScenePanel* hidden = Add("Hidden", frame->GetHandle(), 300, 44, 140, 100, Color(255, 0, 255, 255));
    hidden->lines.push_back({u"never seen", fDefault, white, 8, 8});
    // UnderHidden below stays marked as shown, which tests that hiding a parent hides what is in
    // it.
    panels.SetVisible(hidden->GetHandle(), false);
    ScenePanel* underHidden =
        Add("UnderHidden", hidden->GetHandle(), 10, 10, 50, 50, Color(255, 255, 0, 255));
    (void)underHidden;
    ScenePanel* faded = Add("Faded", frame->GetHandle(), 300, 160, 140, 56, Color(60, 200, 90, 255));
    faded->alpha = 0.5f;
    faded->lines.push_back({u"alpha 0.5", fDefault, white, 10, 10});
    ScenePanel* swatch = Add("Gradient", frame->GetHandle(), 20, 230, 420, 80, Color(0, 0, 0, 255));
    swatch->texture = gradient;
    swatch->textureInset = 4;

    // Every ready font.
    ScenePanel* fonts = Add("Fonts", m_root, 540, 40, 440, 200, Color(44, 48, 58, 255));
    fonts->outline = Color(120, 120, 140, 255);
    fonts->lines.push_back({u"Default: The quick brown fox 0123", fDefault, white, 12, 12});
    fonts->lines.push_back({u"DefaultSmall: jumps over the lazy dog", fSmall, white, 12, 44});
    fonts->lines.push_back({u"DefaultVerySmall: 1024 x 768, GUI text", fVerySmall, white, 12, 70});
    fonts->lines.push_back({u"Marlett:", fDefault, white, 12, 100});
    fonts->lines.push_back({u"0 1 2 r a t u 3 4", fSymbols, gold, 110, 100});
    fonts->lines.push_back({u"Accents: \u00e9\u00e8\u00fc\u00f1 \u20ac", fDefault, white, 12, 140});

    // Two popups, the later one in front, overlapping the frame.
    ScenePanel* popup = Add("Popup", m_root, 380, 300, 300, 180, Color(70, 50, 110, 235));
    popup->outline = gold;
    popup->lines.push_back({u"Popup (behind)", fDefault, white, 12, 10});
    surface.CreatePopup(popup->GetHandle(), false, true, false, true, true);
    ScenePanel* front = Add("FrontPopup", m_root, 560, 380, 300, 160, Color(40, 90, 120, 235));
    front->outline = white;
    front->lines.push_back({u"Popup (front)", fDefault, white, 12, 10});
    surface.CreatePopup(front->GetHandle(), false, true, false, true, true);
}

bool GuiScene::Build(const std::string& name) {
    if (name == kHostPanelsScene) {
        BuildHostPanels();
        // Judged by the root, so a known scene that got no root panel also answers false.
        return m_root != 0;
    }
    return false;
}

// The step is fixed whatever real time has passed: 100 calls move the GUI's clock by 1500 ms.
void GuiScene::RunFrame() { m_engine.guiPump.RunFrame(kGuiFrameMilliseconds); }

// The returned scene owns both boxes, so the backdrop lasts as long as the caller keeps it. Its
// Root() stays 0, as the boxes sit under the embedded panel.
std::unique_ptr<GuiScene> MakeSkyAndGround(FakeEngine& engine, Color sky, Color ground) {
    auto backdrop = std::make_unique<GuiScene>(engine);
    const tessel::PanelHandle root = engine.surface.GetEmbeddedPanel();
    int32_t wide = 0, tall = 0;
    engine.surface.GetScreenSize(wide, tall);
    const Color none(0, 0, 0, 0);
    // The ground takes what the halving leaves, so an odd height has no gap: 601 rows split into
    // 300 and 301. A box that got no handle is passed over.
    for (const tessel::PanelHandle box :
         {backdrop->AddBox("sky", root, 0, 0, wide, tall / 2, sky, none, u"", 0),
          backdrop->AddBox("ground", root, 0, tall / 2, wide, tall - tall / 2, ground, none, u"", 0)})
        if (box) engine.panels.MoveToBack(box);
    return backdrop;
}

}  // namespace host
