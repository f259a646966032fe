// The toolkit's drawing surface ("TESSEL_Surface030") in the host: the
// screen, popups and the make-current stack, drawn for real by a software
// rasteriser into an RGBA image, with a log of every operation in screen
// pixels (after offsets, clip and the alpha multiplier) for tests to read.
// Sounds, the cursor and window titles are recorded, never played or shown;
// web views are fakes that never go on the network (host/fakewebview.h).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/tessel.h"
#include "host/fakewebview.h"
#include "host/guifonts.h"
#include "host/rasteriser.h"

class IFileSystem;

namespace host {

struct FakeCursor;
struct FakeMeshDraw;
class ScreenCallLog;

// Every character of every font is the same width, which tests set.
// Coloured text is kept for tests to read and handed to the drawing
// surface, which puts it into the screen's image.
class FakeMatSystemSurface final : public IMatSystemSurface {
public:
    struct ColoredText {
        uint32_t font = 0;
        int32_t x = 0, y = 0;
        int32_t r = 0, g = 0, b = 0, a = 0;
        std::string text;
    };
    // Texts kept since the last clear; later ones are only counted.
    static constexpr size_t kMaxKeptTexts = 4096;

    int32_t GetCharacterWidth(uint32_t, char16_t) override { return m_charWidth; }
    void DrawColoredText(uint32_t font, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, int32_t a,
                         const char* format, ...) override;
    void SetCharacterWidth(int32_t width) { m_charWidth = width; }

    const std::vector<ColoredText>& Texts() const { return m_texts; }
    size_t TextsDropped() const { return m_dropped; }
    void ClearTexts() {
        m_texts.clear();
        m_dropped = 0;
    }
    bool HoldsNothing() const { return m_texts.empty() && m_dropped == 0; }
    void SetDrawer(std::function<void(const ColoredText&)> drawer) { m_drawer = std::move(drawer); }

private:
    int32_t m_charWidth = 8;
    std::vector<ColoredText> m_texts;
    size_t m_dropped = 0;
    std::function<void(const ColoredText&)> m_drawer;
};

// Where a panel lies on the screen, as the panel tree knows it.
struct PanelPlacement {
    int32_t x = 0, y = 0;  // absolute, screen pixels
    int32_t wide = 0, tall = 0;
    int32_t insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    PixelRect clip;  // screen pixels; empty under a hidden panel
};

// What the surface asks of the panel tree: the host's panel service answers.
class SurfacePanels {
public:
    // False for an unknown panel.
    virtual bool Placement(tessel::PanelHandle panel, PanelPlacement& out) = 0;
    // Paints the panel and its shown children (the surface's paint subtree).
    virtual void PaintTree(tessel::PanelHandle panel) = 0;
    // Settles scheme and layout of the subtree now.
    virtual void SolveTree(tessel::PanelHandle panel, bool force) = 0;

protected:
    ~SurfacePanels() = default;
};

// One logged drawing operation.
struct SurfaceOp {
    enum class Kind : uint8_t { Fill, Outline, Line, Textured, Text };
    Kind kind = Kind::Fill;
    // Screen pixels: the rectangle, the line's ends, or for text the pen at
    // the start (x0, y0) and after the last character (x1), y1 = y0 + line.
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    PixelRect clip;
    Rgba colour;                    // alpha after the multiplier
    tessel::PanelHandle panel = 0;  // the current panel, 0 for the screen
    int32_t texture = -1;
    HFont font = 0;
    // Text: characters [textStart, textStart + textLength) of LogText().
    uint32_t textStart = 0;
    uint32_t textLength = 0;
};

// A web view the surface made; the view itself stays readable after its
// deletion, until the surface goes.
struct WebViewRecord {
    tessel::IHTMLEvents* events = nullptr;
    tessel::PanelHandle panel = 0;
    int32_t refreshes = 0;
    bool live = true;
    std::shared_ptr<FakeWebView> view;
};

class GuiSurface final : public tessel::ISurfaceService {
public:
    // Deepest make-current nesting; deeper pushes are refused (drawn nowhere)
    // and their pops still balance.
    static constexpr int32_t kMaxContextDepth = 64;
    // Largest screen and texture side the host takes.
    static constexpr int32_t kMaxScreenSide = 4096;
    // Textures a run may create.
    static constexpr int32_t kMaxTextures = 4096;

    GuiSurface();
    ~GuiSurface();
    GuiSurface(const GuiSurface&) = delete;
    GuiSurface& operator=(const GuiSurface&) = delete;

    // ---- Host side --------------------------------------------------------
    void AttachPanels(SurfacePanels* panels) { m_panels = panels; }
    // The engine's panel service as the tree: placements from its positions,
    // sizes, insets and clips; solving asks the panels of `moduleName`.
    void AttachPanelService(tessel::IPanelService* panels, const char* moduleName);
    void AttachFileSystem(IFileSystem* files) { m_files = files; }
    void AttachCursor(const FakeCursor* cursor) { m_cursorState = cursor; }
    void AttachScreenLog(ScreenCallLog* log) { m_screenLog = log; }
    void SetEmbeddedPanel(tessel::PanelHandle panel) { m_root = panel; }
    // Told of each panel that becomes a popup, so the tree can mark it.
    void SetPopupMarker(std::function<void(tessel::PanelHandle)> marker) {
        m_popupMarker = std::move(marker);
    }
    // Screens as the engine offers them (640 x 480, 800 x 600, 1024 x 768),
    // or any other size up to kMaxScreenSide a test asks for; others are
    // refused. Resizes the image while rasterising; with the rasteriser off
    // the image waits for it to come back on, so that switching screens
    // costs no pixel buffer nobody draws into.
    bool SetScreenSize(int32_t wide, int32_t tall);
    void SetProportionalBase(int32_t wide, int32_t tall);
    // Starts a frame: the image cleared to the background, the log emptied,
    // the make-current stack emptied.
    void BeginFrame();
    void SetBackground(Rgba colour) { m_background = colour; }
    // With the rasteriser off only the log is kept; turned on, the image
    // takes the screen's size (kept, or cleared when that size changed).
    void SetRasterise(bool on);
    void SetFeature(int32_t feature, bool supported);
    void SetWindowFocus(bool focus) { m_windowFocus = focus; }
    // With false the cursor counts as outside the window wherever it is.
    void SetCursorInWindow(bool inside) { m_cursorInWindow = inside; }
    // The desktop's usable part; until set (or after a size of 0), the
    // whole screen.
    void SetWorkspace(int32_t x, int32_t y, int32_t wide, int32_t tall) {
        m_workspace[0] = x;
        m_workspace[1] = y;
        m_workspace[2] = wide;
        m_workspace[3] = tall;
    }
    // A generated texture file: pixels RGBA, rows top down, wide * tall * 4
    // bytes. It answers the name, without regard to letter case as the
    // engine's file system does, before any file in the sandbox.
    // Texture files asked for and found neither generated nor in the
    // sandbox, as their paths.
    const std::set<std::string>& MissingTextureFiles() const { return m_missingReported; }
    bool AddGeneratedTexture(const std::string& fileName, int32_t wide, int32_t tall,
                             const std::vector<uint8_t>& rgba);
    bool IsPopup(tessel::PanelHandle panel) const;
    // A panel gone from the tree leaves the popups.
    void ForgetPanel(tessel::PanelHandle panel);

    // Where the panel tree puts a panel; false without a tree or for an
    // unknown panel.
    bool PlacementOf(tessel::PanelHandle panel, PanelPlacement& out) {
        return m_panels && m_panels->Placement(panel, out);
    }
    GuiFonts& Fonts() { return m_fonts; }
    const Rasteriser& Image() const { return m_image; }
    // Paints a material-system draw of lines in screen pixels into the
    // image when its material is the flat "tessel/white" (the only one
    // the host knows how to draw this way); other draws are left alone.
    void DrawMeshLines(const FakeMeshDraw& draw);
    // Paints a material-system draw of triangles (sprite quads arrive as two
    // each) in screen pixels into the image, clipped to `view`: each
    // triangle takes the texture named after its material (a generated one
    // called "materials/<name>", else the file "materials/<name>.tga"),
    // blended by the corners' colours and alpha. A material without a
    // texture shows the missing-texture checkerboard. Draws of other kinds
    // are left alone.
    void DrawMeshTriangles(const FakeMeshDraw& draw, const PixelRect& view);
    // How many triangles DrawMeshTriangles has painted since start-up.
    int32_t MeshTrianglesPainted() const { return m_meshTriangles; }
    const std::vector<SurfaceOp>& Log() const { return m_log; }
    // The log's size at each text flush of this frame, in order.
    const std::vector<size_t>& TextFlushes() const { return m_textFlushes; }
    std::u16string LogText(const SurfaceOp& op) const;
    FakeMatSystemSurface& DrawingSurface() { return m_drawing; }
    void Refuse(bool refuse) { m_refuse = refuse; }
    int32_t CursorShape() const { return m_cursor; }
    // Each change of the cursor shape, oldest first; the last
    // kCursorHistory changes are kept.
    static constexpr size_t kCursorHistory = 256;
    const std::vector<int32_t>& CursorShapes() const { return m_cursorShapes; }
    void ClearCursorShapes() { m_cursorShapes.clear(); }
    const std::vector<std::string>& Queries() const { return m_queries; }
    const std::vector<std::string>& Sounds() const { return m_sounds; }
    void ClearSounds() { m_sounds.clear(); }
    const std::vector<std::string>& IconRequests() const { return m_icons; }
    const std::vector<WebViewRecord>& WebViews() const { return m_webViews; }
    // Drops the records of deleted views, and with them the views.
    void ForgetDeletedWebViews();
    // Drops what was recorded for tests: the draw log and its texts, the
    // drawing surface's texts, cursor shapes, sounds, interface queries,
    // icon requests, revert notices, deleted views and every live view's
    // records. Textures, fonts, popups, live views and the image stay.
    void Forget();
    // True when none of what Forget drops is held.
    bool HoldsNothing() const;
    // The view made for a panel (the latest one), or null.
    FakeWebView* WebViewOf(tessel::PanelHandle panel) const;
    std::u16string Title(tessel::PanelHandle panel) const;
    bool IsFlashing(tessel::PanelHandle panel) const;
    int32_t Invalidations() const { return m_invalidations; }
    int32_t MouseVisibilityChecks() const { return m_visibilityChecks; }
    int32_t ContextDepth() const { return m_depth; }

    // ---- The surface -----------------------------------------------------
    tessel::PanelHandle GetEmbeddedPanel() override { return m_root; }
    void PushMakeCurrent(tessel::PanelHandle panel, bool useInsets) override;
    void PopMakeCurrent(tessel::PanelHandle panel) override;
    void DrawSetColor(Color colour) override { m_colour = colour; }
    void DrawSetColor(int32_t r, int32_t g, int32_t b, int32_t a) override { m_colour = Color(r, g, b, a); }
    void DrawFilledRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void DrawOutlinedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void DrawPolyLine(const int32_t* x, const int32_t* y, int32_t count) override;
    void DrawSetTextFont(HFont font) override { m_font = font; }
    void DrawSetTextColor(Color colour) override { m_textColour = colour; }
    void DrawSetTextPos(int32_t x, int32_t y) override {
        m_penX = x;
        m_penY = y;
    }
    void DrawPrintText(const char16_t* text, int32_t length, int32_t drawType) override;
    void DrawUnicodeChar(char16_t character) override;
    // Nothing is batched here; each flush is noted at its place in the log.
    void DrawFlushText() override { m_textFlushes.push_back(m_log.size()); }
    int32_t DrawGetTextureId(const char* fileName) override;
    bool DrawGetTextureFile(int32_t id, char* fileName, int32_t bytes) override;
    void DrawSetTextureFile(int32_t id, const char* fileName, int32_t hardwareFilter,
                            bool forceReload) override;
    void DrawSetTexture(int32_t id) override { m_texture = id; }
    void DrawGetTextureSize(int32_t id, int32_t& wide, int32_t& tall) override;
    void DrawTexturedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    int32_t CreateNewTextureID(bool procedural) override;
    void DrawTexturedSubRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float s0, float t0, float s1,
                             float t1) override;
    void GetScreenSize(int32_t& wide, int32_t& tall) override {
        wide = m_wide;
        tall = m_tall;
    }
    void GetProportionalBase(int32_t& wide, int32_t& tall) override {
        wide = m_baseWide;
        tall = m_baseTall;
    }
    void GetWorkspaceBounds(int32_t& x, int32_t& y, int32_t& wide, int32_t& tall) override;
    void CreatePopup(tessel::PanelHandle panel, bool minimised, bool showTaskbarIcon, bool disabled,
                     bool mouseInput, bool keyboardInput) override;
    void MovePopupToFront(tessel::PanelHandle panel) override;
    void MovePopupToTop(tessel::PanelHandle panel) override;
    void MovePopupToBack(tessel::PanelHandle panel) override;
    int32_t GetPopupCount() override { return static_cast<int32_t>(m_popups.size()); }
    tessel::PanelHandle GetPopup(int32_t index) override;
    void SetMinimized(tessel::PanelHandle panel, bool minimised) override;
    bool IsMinimized(tessel::PanelHandle panel) override;
    void FlashWindow(tessel::PanelHandle panel, bool state) override;
    void SetTitle(tessel::PanelHandle panel, const char16_t* title) override;
    bool SupportsFeature(int32_t feature) override;
    void FinishPaint(tessel::PanelHandle) override {}
    // Popups are painted as roots of their own after the tree, so a popup
    // the client parented to one of its panels is not painted there too.
    bool PaintChildNow(tessel::PanelHandle panel) override { return !IsPopup(panel); }
    void PaintTraverse(tessel::PanelHandle panel) override;
    void Invalidate(tessel::PanelHandle) override { ++m_invalidations; }
    void SolveTree(tessel::PanelHandle panel, bool force) override;
    void SetCursorShape(int32_t shape) override;
    bool HasWindowFocus() override { return m_windowFocus; }
    bool IsCursorWithinWindow(int32_t x, int32_t y) override;
    void CalculateMouseVisible() override { ++m_visibilityChecks; }
    void SetAlphaMultiplier(float alpha) override;
    float GetAlphaMultiplier() override { return m_alpha; }
    int32_t GetFontTall(HFont font) override { return m_fonts.Tall(font); }
    void GetCharABCwide(HFont font, char16_t character, int32_t& a, int32_t& b, int32_t& c) override {
        m_fonts.CharABC(font, character, a, b, c);
    }
    int32_t GetCharacterWidth(HFont font, char16_t character) override;
    void PlaySound(const char* fileName) override { m_sounds.push_back(fileName ? fileName : ""); }
    tessel::IImage* GetIconImageForFullPath(const char* fullPath) override;
    tessel::IWebView* CreateWebView(tessel::IHTMLEvents* events, tessel::PanelHandle panel) override;
    void RefreshWebView(tessel::IWebView* view) override;
    void DeleteWebView(tessel::IWebView* view) override;
    // Answers "MatSystemSurface005" unless told to refuse it; logs every
    // query.
    void* QueryInterface(const char* version) override;
    // Answered from the attached cursor; without one the cursor is hidden
    // and free.
    bool IsCursorVisible() override;
    bool IsCursorLocked() override;
    // 3D paints go to the attached screen record; without one they are
    // dropped.
    void DrawPanelIn3DSpace(tessel::PanelHandle panel, const Matrix4x4& panelToWorld, int32_t pixelWide,
                            int32_t pixelTall, float worldWide, float worldTall) override;
    // Logged as a textured operation over the corners' bounding box.
    void DrawTexturedPolygon(int32_t count, const tessel::SurfaceVertex* corners) override;
    // Recorded only: (panel, state) of each call, oldest first.
    void PrepareWindowRevert(tessel::PanelHandle panel, int32_t state) override;
    const std::vector<std::pair<tessel::PanelHandle, int32_t>>& RevertNotices() const { return m_revertNotices; }

private:
    struct Context {
        tessel::PanelHandle panel = 0;
        int32_t offsetX = 0, offsetY = 0;
        PixelRect clip;
    };
    struct Texture {
        std::string fileName;
        int32_t wide = 0, tall = 0;
        std::vector<uint8_t> rgba;
    };
    struct PopupWindow {
        bool minimised = false;
        bool flashing = false;
        std::u16string title;
    };

    Context Current() const;
    Rgba Effective(Color colour) const;
    void Record(SurfaceOp::Kind kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const Context& c,
                Rgba colour);
    void PrintGlyphs(const char16_t* text, int32_t length);
    void DrawScreenText(const FakeMatSystemSurface::ColoredText& text);
    Texture* FindTexture(int32_t id);
    bool LoadTexture(Texture& texture, const std::string& fileName);
    void MovePopup(tessel::PanelHandle panel, bool toFront);

    class ServiceTree;
    std::unique_ptr<ServiceTree> m_serviceTree;
    SurfacePanels* m_panels = nullptr;
    std::function<void(tessel::PanelHandle)> m_popupMarker;
    IFileSystem* m_files = nullptr;
    const FakeCursor* m_cursorState = nullptr;
    ScreenCallLog* m_screenLog = nullptr;
    FakeMatSystemSurface m_drawing;
    GuiFonts m_fonts;
    Rasteriser m_image;

    int32_t m_wide = 1024, m_tall = 768;
    int32_t m_baseWide = 640, m_baseTall = 480;
    tessel::PanelHandle m_root = 0;
    Rgba m_background{0, 0, 0, 255};
    bool m_rasterise = true;
    bool m_refuse = false;
    bool m_windowFocus = true;
    bool m_cursorInWindow = true;
    bool m_features[8] = {};
    int32_t m_workspace[4] = {};  // x, y, wide, tall; wide 0 = the screen

    Context m_stack[kMaxContextDepth];
    int32_t m_depth = 0;  // pushes, including refused ones beyond the array
    Color m_colour{255, 255, 255, 255};
    Color m_textColour{255, 255, 255, 255};
    HFont m_font = 0;
    int32_t m_penX = 0, m_penY = 0;
    int32_t m_texture = -1;
    float m_alpha = 1.0f;

    std::vector<SurfaceOp> m_log;
    std::vector<size_t> m_textFlushes;  // log sizes when text was flushed
    std::u16string m_logText;

    std::vector<Texture> m_textures;  // id = index + 1
    std::map<std::string, Texture> m_generated;  // by the name in lower case
    // Mesh textures by material name, loaded once; an entry without pixels
    // stands for a material whose texture could not be found.
    std::map<std::string, Texture, std::less<>> m_materialTextures;
    int32_t m_meshTriangles = 0;
    // Missing texture files already reported: every panel binds the same
    // default corner textures, forcing a reload each time.
    std::set<std::string> m_missingReported;

    std::vector<tessel::PanelHandle> m_popups;  // back first
    std::map<tessel::PanelHandle, PopupWindow> m_windows;

    int32_t m_cursor = 0;
    std::vector<int32_t> m_cursorShapes;
    int32_t m_invalidations = 0;
    int32_t m_visibilityChecks = 0;
    std::vector<std::string> m_queries;
    std::vector<std::string> m_sounds;
    std::vector<std::string> m_icons;
    std::vector<WebViewRecord> m_webViews;
    std::vector<std::pair<tessel::PanelHandle, int32_t>> m_revertNotices;
};

}  // namespace host
