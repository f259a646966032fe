#include "host/gallery/galleryscenes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "host/schemeedges.h"
#include "host/gallery/galleryentries.h"
#include "host/gallery/gallerylists.h"
#include "host/gallery/gallerydialogmenus.h"
#include "host/gallery/gallerydialogs.h"
#include "host/gallery/gallerycurves.h"
#include "host/gallery/gallerylayouts.h"
#include "host/gallery/gallerytoolkit.h"
#include "host/gallery/gallerytoolkitbuild.h"
#include "host/gallery/gallerydragdrop.h"
#include "host/gallery/gallerylistpanel.h"
#include "host/guiscene.h"
#include "host/hudiconfixtures.h"
#include "hud/clientgui.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/animationcontroller.h"
#include "tessel/button.h"
#include "tessel/editablepanel.h"
#include "tessel/frame.h"
#include "tessel/image.h"
#include "tessel/imagepanel.h"
#include "tessel/label.h"
#include "tessel/menu.h"
#include "tessel/menuitem.h"
#include "tessel/panel.h"
#include "tessel/toolkit.h"

namespace host {

namespace {

tessel::Panel* g_pSceneRoot = nullptr;  // owned; its children go with it
bool g_bStarted = false;
std::filesystem::path g_FilesFolder;  // the scene's own files; removed at teardown

// A panel of one colour: the scheme's colours come first, as for every
// panel, and the panel's own colour replaces its background after them.
class ColourPanel : public tessel::Panel {
public:
    ColourPanel(tessel::Panel* parent, const char* name, Color colour) : Panel(parent, name), m_colour(colour) {}
    void ApplyScheme(tessel::IScheme* scheme) override {
        Panel::ApplyScheme(scheme);
        SetBackgroundColor(m_colour);
    }

private:
    Color m_colour;
};

tessel::Panel* Box(tessel::Panel* parent, const char* name, int32_t x, int32_t y, int32_t wide, int32_t tall,
                   Color colour) {
    auto* panel = new ColourPanel(parent, name, colour);
    // The animation variables' defaults (full opacity, the stock corner
    // textures) come now, so that the first frame's scheme does not undo
    // what the scene sets below.
    panel->ApplyAnimationVarDefaults(panel->GetAnimationMap());
    panel->SetRect(x, y, wide, tall);
    return panel;
}

// A quarter disc of `side` pixels whose full corner faces (cornerX, cornerY)
// of 0 or 1: white inside, clear outside, so the box's colour tints it.
std::vector<uint8_t> CornerPixels(int32_t side, int32_t cornerX, int32_t cornerY) {
    std::vector<uint8_t> rgba(static_cast<size_t>(side * side * 4), 0);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) {
            // Distance from the disc's centre, at the inner corner.
            const int32_t dx = cornerX ? x : side - 1 - x;
            const int32_t dy = cornerY ? y : side - 1 - y;
            const bool inside = dx * dx + dy * dy <= (side - 1) * (side - 1);
            uint8_t* p = &rgba[static_cast<size_t>((y * side + x) * 4)];
            p[0] = p[1] = p[2] = 255;
            p[3] = inside ? 255 : 0;
        }
    return rgba;
}

// A vertical gradient for the stretched texture.
std::vector<uint8_t> GradientPixels(int32_t wide, int32_t tall) {
    std::vector<uint8_t> rgba(static_cast<size_t>(wide * tall * 4));
    for (int32_t y = 0; y < tall; ++y)
        for (int32_t x = 0; x < wide; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>((y * wide + x) * 4)];
            p[0] = static_cast<uint8_t>(255 - y * 255 / (tall - 1));
            p[1] = static_cast<uint8_t>(x * 255 / (wide - 1));
            p[2] = static_cast<uint8_t>(y * 255 / (tall - 1));
            p[3] = 255;
        }
    return rgba;
}

int32_t Texture(FakeEngine& engine, const char* name, int32_t wide, int32_t tall, const std::vector<uint8_t>& rgba) {
    if (!engine.surface.AddGeneratedTexture(name, wide, tall, rgba)) return -1;
    const int32_t id = engine.surface.CreateNewTextureID(false);
    engine.surface.DrawSetTextureFile(id, name, 0, false);
    return id;
}

void BuildPanels(FakeEngine& engine) {
    tessel::Panel* root = Box(nullptr, "GalleryPanels", 0, 0, 1024, 768, Color(24, 26, 32, 255));
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    g_pSceneRoot = root;

    // Nested panels, each inside the last.
    tessel::Panel* outer = Box(root, "Outer", 40, 40, 560, 420, Color(40, 70, 160, 255));
    outer->SetBorder(engine.schemes.GetIScheme(engine.schemes.GetDefaultScheme())->GetBorder("RaisedBorder"));
    tessel::Panel* middle = Box(outer, "Middle", 30, 30, 340, 260, Color(50, 150, 80, 255));
    tessel::Panel* inner = Box(middle, "Inner", 30, 30, 180, 120, Color(230, 160, 40, 255));
    Box(inner, "Core", 30, 30, 60, 40, Color(200, 40, 60, 255));

    // Half transparent: over the blue and the green; its child inherits.
    tessel::Panel* veil = Box(outer, "Veil", 240, 180, 280, 200, Color(220, 30, 30, 255));
    veil->SetOpacity(128);
    Box(veil, "VeilChild", 150, 110, 110, 70, Color(255, 255, 255, 255));

    // A border drawn by the scheme around a plain panel.
    tessel::Panel* framed = Box(root, "Framed", 640, 40, 340, 120, Color(90, 90, 100, 255));
    framed->SetBorder(engine.schemes.GetIScheme(engine.schemes.GetDefaultScheme())->GetBorder("RaisedBorder"));

    // A cornered box: bands in the colour, rounded corner textures.
    constexpr int32_t kCorner = 24;
    tessel::Panel* cornered = Box(root, "Cornered", 640, 200, 340, 200, Color(30, 170, 170, 255));
    cornered->SetPaintBackgroundType(tessel::Panel::PAINT_CORNERED);
    const int32_t corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};  // top left, top right, bottom right, bottom left
    const char* const names[4] = {"gallery/corner_tl", "gallery/corner_tr", "gallery/corner_br", "gallery/corner_bl"};
    for (int32_t i = 0; i < 4; ++i)
        cornered->SetCornerTexture(
            i, Texture(engine, names[i], kCorner, kCorner, CornerPixels(kCorner, corners[i][0], corners[i][1])));

    // A stretched texture.
    tessel::Panel* stretched = Box(root, "Stretched", 640, 440, 160, 120, Color(255, 255, 255, 255));
    stretched->SetPaintBackgroundType(tessel::Panel::PAINT_TEXTURED);
    stretched->SetCornerTexture(0, Texture(engine, "gallery/gradient", 16, 16, GradientPixels(16, 16)));

    // A background that leaves a hole for its child.
    tessel::Panel* holder = Box(root, "Holder", 820, 440, 160, 120, Color(180, 120, 200, 255));
    tessel::Panel* hole = Box(holder, "Hole", 40, 30, 80, 60, Color(0, 0, 0, 0));
    hole->SetBackgroundPainted(false);
    holder->SetPaintSkipChild(hole);

    // A wide strip of opacities, 255 down to 32.
    for (int32_t i = 0; i < 8; ++i) {
        tessel::Panel* step = Box(root, "Step", 40 + i * 70, 500, 64, 60, Color(240, 240, 240, 255));
        step->SetOpacity(255 - i * 32);
    }
}

// Panels placed only by their settings blocks, as a layout file gives them;
// positions are relative to the 1024 x 768 screen.
constexpr const char* kSettingsLayout = R"("settings"
{
    "RightAligned"  { "xpos" "r280" "ypos" "40"    "wide" "240" "tall" "150" }
    "Centred"       { "xpos" "c-200" "ypos" "c-130" "wide" "280" "tall" "180" }
    "HalfAlpha"     { "xpos" "c-40" "ypos" "c-40"  "wide" "280" "tall" "180" "alpha" "128" "zpos" "1" }
    "BottomAligned" { "xpos" "40"   "ypos" "r190"  "wide" "400" "tall" "150" }
    "NoBackground"  { "xpos" "r440" "ypos" "r240"  "wide" "380" "tall" "190" "paintbackground" "0" "zpos" "1" }
})";

void BuildSettings(FakeEngine& engine) {
    tessel::Panel* root = Box(nullptr, "GallerySettings", 0, 0, 1024, 768, Color(24, 26, 32, 255));
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    g_pSceneRoot = root;
    tessel::IScheme* scheme = engine.schemes.GetIScheme(engine.schemes.GetDefaultScheme());

    // Bands behind the panel without a background, to show through it.
    for (int32_t i = 0; i < 4; ++i)
        Box(root, "Band", 584 + i * 100, 528, 50, 190, i % 2 ? Color(240, 200, 40, 255) : Color(40, 200, 240, 255));

    const Color colours[] = {Color(200, 60, 60, 255), Color(60, 170, 90, 255), Color(230, 230, 230, 255),
                             Color(70, 100, 200, 255), Color(255, 0, 255, 255)};
    KeyValues* layout = new KeyValues("settings");
    if (layout->LoadFromText("gallery_settings.res", kSettingsLayout)) {
        int32_t i = 0;
        for (KeyValues* block = layout->GetFirstChild(); block; block = block->GetNextSibling(), ++i) {
            tessel::Panel* panel = Box(root, block->GetName(), 0, 0, 64, 24, colours[i % 5]);
            panel->SetBorder(scheme->GetBorder("RaisedBorder"));
            panel->ReadSettings(block);
        }
    }
    layout->Destroy();
    // The panel without a background still shows its border and a child.
    if (tessel::Panel* open = root->LookupChild("NoBackground"))
        Box(open, "Inside", 20, 20, 80, 60, Color(255, 255, 255, 255));
}

// ---- "dialog" ----------------------------------------------------------------

// A tile of one colour from its layout section ("tileColor" "r g b a");
// "outline" 1 draws only its frame. The dialog's layout makes these by
// their "ControlName".
class GalleryTile : public tessel::Panel {
public:
    GalleryTile() : Panel(nullptr, nullptr) {}
    void ReadSettings(KeyValues* settings) override {
        Panel::ReadSettings(settings);
        int32_t r = 255, g = 255, b = 255, a = 255;
        if (std::sscanf(settings->GetString("tileColor", "255 255 255 255"), "%d %d %d %d", &r, &g, &b, &a) == 4)
            m_colour = Color(r, g, b, a);
        m_bOutline = settings->GetInt("outline", 0) != 0;
        SetBackgroundPainted(!m_bOutline);
    }
    void ApplyScheme(tessel::IScheme* scheme) override {
        Panel::ApplyScheme(scheme);
        SetBackgroundColor(m_colour);
    }
    void Paint() override {
        tessel::ISurfaceService* surface = tessel::GetSurfaceService();
        if (!m_bOutline || !surface) return;
        int32_t wide = 0, tall = 0;
        GetDimensions(wide, tall);
        surface->DrawSetColor(m_colour);
        for (int32_t i = 0; i < 3; ++i) surface->DrawOutlinedRect(i, i, wide - i, tall - i);
    }

private:
    Color m_colour{255, 255, 255, 255};
    bool m_bOutline = false;
};

// An image drawn in its own coordinates: a frame, a hexagon stroked through
// the caller's arrays, crossed lines and a caption.
class EmblemImage : public tessel::Image {
public:
    void Paint() override {
        int32_t wide = 0, tall = 0;
        GetImageSize(wide, tall);
        UseDrawColor(Color(30, 34, 44, 255));
        FillRectangle(0, 0, wide, tall);
        UseDrawColor(GetImageColor());
        FrameRectangle(0, 0, wide, tall);
        FrameRectangle(3, 3, wide - 3, tall - 3);
        const int32_t cx = wide / 2, cy = tall / 2 - 10, rx = wide / 3, ry = tall / 3;
        int32_t xs[7] = {cx - rx, cx - rx / 2, cx + rx / 2, cx + rx, cx + rx / 2, cx - rx / 2, cx - rx};
        int32_t ys[7] = {cy, cy - ry, cy - ry, cy, cy + ry, cy + ry, cy};
        StrokePolyline(xs, ys, 7);
        UseDrawColor(Color(250, 210, 40, 255));
        StrokeLine(cx - rx / 2, cy - ry, cx + rx / 2, cy + ry);
        StrokeLine(cx + rx / 2, cy - ry, cx - rx / 2, cy + ry);
        if (m_hFont) {
            UseTextFont(m_hFont);
            UseTextColor(GetImageColor());
            PrintTextAt(12, tall - 26, u"tessel::Image", 13);
        }
    }
    void SetFont(HFont font) { m_hFont = font; }

private:
    HFont m_hFont = 0;
};

// A control that paints its image inside a margin.
class EmblemPanel : public tessel::Panel {
public:
    EmblemPanel() : Panel(nullptr, nullptr) {}
    void ApplyScheme(tessel::IScheme* scheme) override {
        Panel::ApplyScheme(scheme);
        SetBackgroundPainted(false);
        m_image.SetFont(scheme ? scheme->GetFont("Default", false) : 0);
        m_image.SetColor(Color(120, 220, 255, 255));
    }
    void Paint() override {
        int32_t wide = 0, tall = 0;
        GetDimensions(wide, tall);
        m_image.SetPosition(4, 4);
        m_image.SetSize(wide - 8, tall - 8);
        m_image.Draw();
    }

private:
    EmblemImage m_image;
};

// The dialog: an editable panel that also makes the gallery's controls.
class GalleryDialog : public tessel::EditablePanel {
public:
    GalleryDialog(tessel::Panel* parent, const char* name) : EditablePanel(parent, name) {}
    tessel::Panel* CreateChildByClass(const char* className) override {
        if (className && !V_CompareNoCase(className, "GalleryTile")) return new GalleryTile();
        if (className && !V_CompareNoCase(className, "GalleryEmblem")) return new EmblemPanel();
        return EditablePanel::CreateChildByClass(className);
    }
    void ApplyScheme(tessel::IScheme* scheme) override {
        EditablePanel::ApplyScheme(scheme);
        SetBackgroundColor(Color(58, 62, 74, 255));
        SetBorder(scheme ? scheme->GetBorder("RaisedBorder") : nullptr);
    }
};

// The screen's root: advances the animation controller by the system clock
// every frame, from the moment the scene was built.
class AnimatedRoot : public tessel::Panel {
public:
    AnimatedRoot() : Panel(nullptr, "GalleryDialogScene") {}
    void ApplyScheme(tessel::IScheme* scheme) override {
        Panel::ApplyScheme(scheme);
        SetBackgroundColor(Color(24, 26, 32, 255));
    }
    void RunFrame() override {
        Panel::RunFrame();
        tessel::ISystemService* system = tessel::GetSystemService();
        if (m_pController && system)
            m_pController->AdvanceTime(static_cast<float>(system->GetTimeMillis() - m_nStartMillis) / 1000.0f);
    }
    void Start(tessel::AnimationController* controller) {
        m_pController = controller;
        tessel::ISystemService* system = tessel::GetSystemService();
        m_nStartMillis = system ? system->GetTimeMillis() : 0;
    }

private:
    tessel::AnimationController* m_pController = nullptr;  // a child
    int64_t m_nStartMillis = 0;
};

// The dialog's layout at 600 x 440; the scene then grows the dialog to
// 800 x 600, so the corner tiles show their pins. "From" and "To" outline
// where the scripted tile starts and ends.
constexpr const char* kDialogLayout = R"("gallery_dialog"
{
    "Dialog"      { "xpos" "112" "ypos" "84" "wide" "600" "tall" "440" }
    "TopLeft"     { "ControlName" "GalleryTile" "xpos" "16"  "ypos" "16"  "wide" "120" "tall" "60" "PinCorner" "0" "tileColor" "220 70 70 255" }
    "TopRight"    { "ControlName" "GalleryTile" "xpos" "464" "ypos" "16"  "wide" "120" "tall" "60" "PinCorner" "1" "tileColor" "70 190 100 255" }
    "BottomLeft"  { "ControlName" "GalleryTile" "xpos" "16"  "ypos" "364" "wide" "120" "tall" "60" "PinCorner" "2" "tileColor" "230 170 50 255" }
    "BottomRight" { "ControlName" "GalleryTile" "xpos" "464" "ypos" "364" "wide" "120" "tall" "60" "PinCorner" "3" "tileColor" "190 90 210 255" }
    "Rule"        { "ControlName" "GalleryTile" "xpos" "152" "ypos" "40"  "wide" "296" "tall" "12" "AutoResize" "1" "tileColor" "200 200 210 255" }
    "Emblem"      { "ControlName" "GalleryEmblem" "xpos" "32" "ypos" "120" "wide" "200" "tall" "170" }
    "From"        { "ControlName" "GalleryTile" "xpos" "280" "ypos" "140" "wide" "90" "tall" "90" "outline" "1" "tileColor" "40 120 230 255" }
    "To"          { "ControlName" "GalleryTile" "xpos" "620" "ypos" "400" "wide" "90" "tall" "90" "outline" "1" "tileColor" "250 210 40 255" }
    "Mover"       { "ControlName" "GalleryTile" "xpos" "280" "ypos" "140" "wide" "90" "tall" "90" "zpos" "1" "tileColor" "40 120 230 255" }
})";

// Over 0.9 s the tile moves from "From" to "To" and turns from blue to
// yellow; frame 30 (450 ms at 15 ms a frame) is half way.
constexpr const char* kDialogScript = R"(event GalleryMove
{
    Animate Mover Position "620 400" Linear 0.0 0.9
    Animate Mover BgColor "250 210 40 255" Linear 0.0 0.9
}
)";

bool WriteSceneFile(const std::filesystem::path& path, const char* text) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

bool BuildDialog(FakeEngine& engine) {
    g_FilesFolder = std::filesystem::temp_directory_path() / ("qmgallery_" + std::to_string(std::random_device()()));
    if (!WriteSceneFile(g_FilesFolder / "resource/gallery_dialog.res", kDialogLayout) ||
        !WriteSceneFile(g_FilesFolder / "scripts/gallery_anims.txt", kDialogScript))
        return false;
    engine.fileSystem.SetRoot(g_FilesFolder.string());
    // Script numbers are proportional; at this base they are screen pixels.
    engine.surface.SetProportionalBase(1024, 768);

    auto* root = new AnimatedRoot();
    root->ApplyAnimationVarDefaults(root->GetAnimationMap());
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    g_pSceneRoot = root;

    auto* dialog = new GalleryDialog(root, "Dialog");
    dialog->LoadLayoutFile("resource/gallery_dialog.res");
    dialog->SetDimensions(800, 600);

    auto* controller = new tessel::AnimationController(root);
    if (!controller->UseScriptFile(0, "scripts/gallery_anims.txt", true)) return false;
    root->Start(controller);
    return controller->StartEvent("GalleryMove");
}

// ---- "controls" --------------------------------------------------------------

// A label in fixed colours: the stock scheme leaves labels clear.
class GalleryLabel : public tessel::Label {
public:
    GalleryLabel(tessel::Panel* parent, const char* name, const char* text) : Label(parent, name, text) {}
    void ApplyScheme(tessel::IScheme* scheme) override {
        Label::ApplyScheme(scheme);
        SetForegroundColor(Color(240, 240, 240, 255));
        SetBackgroundColor(Color(50, 60, 80, 255));
        SetDisabledTextColor1(Color(255, 255, 255, 160));
        SetDisabledTextColor2(Color(90, 90, 110, 255));
    }
};

// Colours that tell the button states apart on the screenshot.
class GalleryButton : public tessel::Button {
public:
    GalleryButton(tessel::Panel* parent, const char* name, const char* text) : Button(parent, name, text) {}
    void ApplyScheme(tessel::IScheme* scheme) override {
        Button::ApplyScheme(scheme);
        SetNormalColors(Color(230, 230, 230, 255), Color(70, 70, 90, 255));
        SetArmedColors(Color(255, 255, 255, 255), Color(90, 110, 160, 255));
        SetDepressedColors(Color(255, 230, 120, 255), Color(30, 40, 60, 255));
        // The raised border marks the default button.
        if (scheme) SetFocusBorder(scheme->GetBorder("RaisedBorder"));
    }
};

void BuildControls(FakeEngine& engine) {
    tessel::Panel* root = Box(nullptr, "Root", 0, 0, 1024, 768, Color(24, 26, 32, 255));
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    g_pSceneRoot = root;

    // Nine alignments in a grid of tall labels.
    static const char* const kNames[9] = {"north-west", "north", "north-east", "west", "center",
                                          "east",       "south-west", "south", "south-east"};
    for (int32_t code = 0; code < 9; ++code) {
        auto* label = new GalleryLabel(root, "aligned", kNames[code]);
        label->SetRect(20 + (code % 3) * 170, 20 + (code / 3) * 70, 160, 60);
        label->SetTextAlignment(code);
    }
    auto* disabled = new GalleryLabel(root, "disabled", "Disabled label");
    disabled->SetRect(20, 240, 160, 30);
    disabled->SetEnabled(false);

    const char* const states[4] = {"Normal", "Armed", "Pressed", "Default"};
    for (int32_t i = 0; i < 4; ++i) {
        auto* button = new GalleryButton(root, "button", states[i]);
        button->SetRect(20 + i * 130, 300, 120, 28);
        if (i == 1) button->SetArmedState(true);
        if (i == 2) button->SetForcedDepressed(true);
        if (i == 3) button->SetAsDefaultButton(1);
    }

    // An open menu below a reference, with a separator, a checked item and
    // an open cascade.
    auto* reference = new GalleryButton(root, "menuButton", "Menu");
    reference->SetRect(600, 20, 120, 28);
    auto* menu = new tessel::Menu(reference, "menu");
    auto* cascade = new tessel::Menu(nullptr, "cascade");
    cascade->AddItem("First", root);
    cascade->AddItem("Second", root);
    menu->AddItem("Open", root);
    menu->AddItem("Save", root);
    menu->AddSeparator();
    const int32_t checked = menu->AddCheckableItem("Show grid", root);
    menu->SetItemChecked(checked, true);
    const int32_t more = menu->AddCascadingItem("More", root, cascade);
    menu->RelayoutNow();
    menu->PositionRelativeTo(reference, 0, 0, true);
    menu->RelayoutNow();
    menu->GetItem(more)->OpenCascadeMenu();
}

// ---- HUD icons ---------------------------------------------------------------

// Every icon of the fixture tables in reading order (a name once), in rows:
// the icon at its own size, stretched to twice that (texture icons), and
// its name. Unsafe file names and the missing sheet leave their slots empty.
class HudIconSheet : public tessel::Panel {
public:
    HudIconSheet() : Panel(nullptr, "GalleryHudIcons") {}
    void ApplyScheme(tessel::IScheme* scheme) override {
        Panel::ApplyScheme(scheme);
        SetBackgroundColor(Color(28, 30, 38, 255));
        tessel::ISchemeService* schemes = tessel::GetSchemeService();
        tessel::IScheme* client = schemes ? schemes->GetIScheme(schemes->GetScheme("ClientScheme")) : nullptr;
        m_hLabel = client ? client->GetFont("HudLabel", false) : 0;
    }
    void Paint() override {
        tessel::ISurfaceService* surface = tessel::GetSurfaceService();
        if (!surface) return;
        Label(surface, 24, 16,
              "scripts/hud_textures, then scripts/mod_textures: own size, twice the size, name",
              Color(200, 200, 210, 255));
        constexpr int32_t kRowTall = 76, kColumnWide = 420, kTop = 48;
        int32_t slot = 0;
        for (const CHudIconTexture* icon : m_Icons) {
            const int32_t x = 24 + (slot / 9) * kColumnWide, y = kTop + (slot % 9) * kRowTall;
            ++slot;
            surface->DrawSetColor(Color(60, 64, 78, 255));
            surface->DrawOutlinedRect(x - 1, y - 1, x + 66, y + 66);
            icon->DrawAt(x, y, Color(255, 255, 255, 255));
            if (!icon->renderWithFont)
                icon->Draw(x + 80, y, icon->Width() * 2, icon->Height() * 2, Color(255, 255, 255, 255));
            const std::string what = icon->renderWithFont ? std::string("font ") + icon->textureFile
                                                          : std::string(icon->textureFile) +
                                                                (icon->textureId == -1 ? "  (refused)" : "");
            Label(surface, x + 152, y + 8, icon->name, Color(240, 240, 240, 255));
            Label(surface, x + 152, y + 30, what.c_str(), Color(150, 160, 180, 255));
        }
    }

    // The manager's icons in the tables' reading order, a name once: read
    // once when the scene is built, not at every paint.
    void CollectIcons() {
        CHudIconDictionary read;
        for (const HudFixtureFile& table : kHudIconTables) {
            std::string name = table.path;
            name.resize(name.size() - 4);  // without ".txt"
            Load_HudTextureFile(read, name.c_str(), nullptr);
        }
        for (CHudIconDictionary::Index i = 0; i < read.End(); ++i) {
            if (!read.IsValidIndex(i)) continue;
            const CHudIconTexture* icon = g_HudManager.GetIcon(read.NameAt(i));
            if (!icon || std::find(m_Icons.begin(), m_Icons.end(), icon) != m_Icons.end()) continue;
            m_Icons.push_back(icon);
        }
        read.DeleteAllIcons();
    }

private:
    void Label(tessel::ISurfaceService* surface, int32_t x, int32_t y, const char* text, Color colour) {
        std::u16string wide;
        for (const char* c = text; *c; ++c)
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
        surface->DrawSetTextFont(m_hLabel);
        surface->DrawSetTextColor(colour);
        surface->DrawSetTextPos(x, y);
        surface->DrawPrintText(wide.c_str(), static_cast<int32_t>(wide.size()), 0);
    }

    HFont m_hLabel = 0;
    std::vector<const CHudIconTexture*> m_Icons;  // the manager's
};

bool BuildHudIcons(FakeEngine& engine) {
    g_FilesFolder =
        std::filesystem::temp_directory_path() / ("qmgallery_" + std::to_string(std::random_device()()));
    for (const HudFixtureFile& table : kHudIconTables)
        if (!WriteSceneFile(g_FilesFolder / table.path, table.text)) return false;
    engine.fileSystem.SetRoot(g_FilesFolder.string());
    // The tables come through the client's engine file system.
    g_pFileSystem = &engine.fileSystem;
    if (!AddHudIconSheets(engine.surface) || !LoadHudIconScheme(engine.schemes)) return false;
    g_HudManager.LoadIconTables();

    auto* root = new HudIconSheet();
    root->CollectIcons();
    root->ApplyAnimationVarDefaults(root->GetAnimationMap());
    root->SetRect(0, 0, 1024, 768);
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    g_pSceneRoot = root;
    return g_HudManager.GetIcon("objective") != nullptr;
}

// ---- "frames" ----------------------------------------------------------------

// Over the stock scheme: an inactive frame darker than the focused one, and
// the window icon's button in colours of its own.
const std::string kFrameScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        "Frame.OutOfFocusBgColor"           "44 46 52 255"
        "FrameTitleBar.DisabledTextColor"   "150 150 150 255"
        "FrameSystemButton.FgColor"         "240 196 80 255"
        "FrameSystemButton.BgColor"         "110 110 110 255"
    }
})"});

// A disc on a clear square, so the image panel's fill shows round it.
std::vector<uint8_t> DiscPixels(int32_t wide, int32_t tall) {
    std::vector<uint8_t> rgba(static_cast<size_t>(wide * tall * 4), 0);
    const int32_t r = std::min(wide, tall) / 2 - 2;
    for (int32_t y = 0; y < tall; ++y)
        for (int32_t x = 0; x < wide; ++x) {
            const int32_t dx = x - wide / 2, dy = y - tall / 2;
            uint8_t* p = &rgba[static_cast<size_t>((y * wide + x) * 4)];
            p[0] = static_cast<uint8_t>(120 + x * 135 / wide);
            p[1] = static_cast<uint8_t>(220 - y * 160 / tall);
            p[2] = 60;
            p[3] = dx * dx + dy * dy <= r * r ? 255 : 0;
        }
    return rgba;
}

tessel::Frame* GalleryFrame(tessel::Panel* root, tessel::SchemeHandle scheme, const char* title, int32_t x,
                            int32_t y, int32_t wide, int32_t tall) {
    auto* frame = new tessel::Frame(nullptr, "frame");
    frame->Reparent(root);
    frame->SetSchemeHandle(scheme);
    frame->SetTitle(title, true);
    frame->SetRect(x, y, wide, tall);
    frame->Activate();
    return frame;
}

void BuildFrames(FakeEngine& engine) {
    tessel::Panel* root = Box(nullptr, "Root", 0, 0, 1024, 768, Color(28, 30, 36, 255));
    root->ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    g_pSceneRoot = root;
    engine.surface.SetFeature(tessel::SURFACE_FEATURE_MINIMIZE_MAXIMIZE, true);
    const tessel::SchemeHandle scheme = engine.schemes.LoadSchemeOverStock("GalleryFrames", kFrameScheme.c_str());
    // Two names: the scheme keeps one image per name, and the stretched
    // panel resizes its own.
    engine.surface.AddGeneratedTexture("gallery/frames/disc", 96, 72, DiscPixels(96, 72));
    engine.surface.AddGeneratedTexture("gallery/frames/wide", 96, 72, DiscPixels(96, 72));

    tessel::Frame* behind = GalleryFrame(root, scheme, "Inactive frame", 60, 60, 440, 320);
    tessel::Frame* front = GalleryFrame(root, scheme, "Focused frame", 340, 220, 480, 360);

    // An image at its own size over a fill, and the same image stretched.
    auto* picture = new tessel::ImagePanel(front, "picture");
    KeyValues* settings = new KeyValues("picture", "xpos", 24, "ypos", 48);
    settings->SetString("image", "gallery/frames/disc");
    settings->SetString("fillcolor", "30 90 110");
    picture->ReadSettings(settings);
    settings->Destroy();
    auto* stretched = new tessel::ImagePanel(front, "stretched");
    stretched->SetScaleImageFlag(true);
    stretched->SetImage("gallery/frames/wide");
    stretched->SetFillColor(Color(110, 60, 90, 255));
    stretched->SetRect(150, 48, 300, 200);

    // The keyboard focus inside the front frame, settled as two frames of
    // the pump would settle it.
    engine.input.SetKeyFocus(stretched->GetHandle());
    for (tessel::Frame* frame : {behind, front}) {
        frame->ApplyPendingScheme();
        frame->RunDragFrame();
        frame->RunDragFrame();
    }
}

bool BuildLists(FakeEngine& engine) {
    g_FilesFolder = std::filesystem::temp_directory_path() / ("qmgallery_" + std::to_string(std::random_device()()));
    g_pSceneRoot = gallerylists::Build(engine, g_FilesFolder);
    return g_pSceneRoot != nullptr;
}

bool BuildDialogs(FakeEngine& engine) {
    g_FilesFolder = std::filesystem::temp_directory_path() / ("qmgallery_" + std::to_string(std::random_device()()));
    g_pSceneRoot = gallerydialogs::Build(engine, g_FilesFolder);
    return g_pSceneRoot != nullptr;
}

bool BuildDialogMenus(FakeEngine& engine) {
    g_FilesFolder = std::filesystem::temp_directory_path() / ("qmgallery_" + std::to_string(std::random_device()()));
    g_pSceneRoot = gallerydialogmenus::Build(engine, g_FilesFolder);
    return g_pSceneRoot != nullptr;
}

bool BuildLayouts(FakeEngine& engine) {
    g_FilesFolder = std::filesystem::temp_directory_path() / ("qmgallery_" + std::to_string(std::random_device()()));
    g_pSceneRoot = gallerylayouts::Build(engine, g_FilesFolder);
    return g_pSceneRoot != nullptr;
}

// One line per scene: the name `--show` takes, the line the help prints,
// what builds it (false: no picture) and, for a scene whose picture depends
// on a state the frames could undo, what checks it afterwards.
struct GalleryScene {
    const char* name;
    const char* summary;
    bool (*build)(FakeEngine& engine);
    bool (*check)(FakeEngine& engine, std::FILE* out) = nullptr;
};

const GalleryScene kScenes[] = {
    {"panels", "nested panels, inherited opacity, a border, corners, a texture, a hole",
     [](FakeEngine& e) { return BuildPanels(e), true; }},
    {"settings", "panels placed by settings blocks alone: aligned, half opaque, unpainted",
     [](FakeEngine& e) { return BuildSettings(e), true; }},
    {"dialog", "a layout file's panel grown with its pins, an image, a scripted move (--frames 30)",
     &BuildDialog},
    {"controls", "labels in nine alignments, buttons in four states, an open menu and cascade",
     [](FakeEngine& e) { return BuildControls(e), true; }},
    {"hud-icons", "every icon of the HUD's two texture tables beside its name", &BuildHudIcons},
    {"entries", "text entries: focused with a selection, multiline, password, cut with dots",
     [](FakeEngine& e) { return (g_pSceneRoot = galleryentries::Build(e)), true; }},
    {"frames", "a focused window frame with two image panels over an inactive frame",
     [](FakeEngine& e) { return BuildFrames(e), true; }},
    {"lists", "a chat log in rich text and a sectioned score-board list", &BuildLists},
    {"dragdrop", "a slider, an input-method composition, an edit menu and a drag under way",
     [](FakeEngine& e) { return (g_pSceneRoot = gallerydragdrop::Build(e)), true; }, &gallerydragdrop::KeepsFocus},
    {"listpanel", "a sorted multi-column list with a hidden column and a selected row",
     [](FakeEngine& e) { return (g_pSceneRoot = gallerylistpanel::Build(e)), true; }},
    {"dialogs", "the file and folder dialogs on a fixture folder, and an HTML view", &BuildDialogs},
    {"layouts", "a dialog built from a layout file: labels, a button and an entry by class name",
     &BuildLayouts},
    {"toolkit", "scroll bars, a combo box, a menu button's menu, a tooltip, a tree view, a panel list",
     [](FakeEngine& e) { return (g_pSceneRoot = gallerytoolkit::Build(e)) != nullptr; }},
    {"toolkit-build", "build mode on a window of controls, with its rulers and layout editor",
     [](FakeEngine& e) { return (g_pSceneRoot = gallerytoolkitbuild::Build(e)), true; }},
    {"curves", "the 31 easing curves and the oscillator's six waveforms over one second",
     [](FakeEngine& e) { return (g_pSceneRoot = gallerycurves::Build(e)), true; }},
    {"dialog-menus", "a window frame's combo box list and menu button menu opened by mouse presses",
     &BuildDialogMenus},
};

const GalleryScene* g_pBuiltScene = nullptr;

const GalleryScene* FindGalleryScene(const std::string& name) {
    for (const GalleryScene& scene : kScenes)
        if (name == scene.name) return &scene;
    return nullptr;
}

}  // namespace

std::string GallerySceneNames() {
    std::string names;
    for (const GalleryScene& scene : kScenes) {
        if (!names.empty()) names += ", ";
        names += scene.name;
    }
    return names;
}

std::string GallerySceneHelp() {
    std::string help;
    char line[256];
    for (const GalleryScene& scene : kScenes) {
        std::snprintf(line, sizeof line, "      %-16s%s\n", scene.name, scene.summary);
        help += line;
    }
    return help;
}

bool BuildGalleryScene(FakeEngine& engine, GuiScene&, const std::string& name) {
    const GalleryScene* scene = FindGalleryScene(name);
    if (!scene) return false;
    g_bStarted = ClientGui_Startup(FakeEngine::AppSystemFactory());
    if (!g_bStarted) return false;
    g_pBuiltScene = scene;
    return scene->build(engine);
}

bool CheckGalleryScene(FakeEngine& engine, std::FILE* out) {
    return !g_pBuiltScene || !g_pBuiltScene->check || g_pBuiltScene->check(engine, out);
}

void TearDownGalleryScene() {
    g_pBuiltScene = nullptr;
    delete g_pSceneRoot;
    g_pSceneRoot = nullptr;
    g_HudManager.FreeIcons();
    g_pFileSystem = nullptr;
    if (!g_FilesFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(g_FilesFolder, ignored);
        g_FilesFolder.clear();
    }
    if (!g_bStarted) return;
    g_bStarted = false;
    ClientGui_Shutdown();
    CreateInterfaceFn none[] = {nullptr};
    tessel::ConnectInterfaces("CLIENT", none, 1);
}

}  // namespace host
