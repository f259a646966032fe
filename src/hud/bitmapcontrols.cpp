/*
 * Draws materials as GUI images and wraps them in a panel and a four-state button. BitmapImage
 * binds a material to a surface texture and does the drawing; both controls read their settings
 * into such images and, at paint time, pass their own handle so that the image fills them. The
 * panel may own its image or borrow one from a caller, and a flag decides who deletes it. The
 * button holds its images by value and notes for each state whether setup succeeded.
 */
#include "hud/bitmapcontrols.h"

#include <cmath>
#include <cstdio>

#include "hud/panelmetaclassmgr.h"
#include "lattice/keyvalues.h"
#include "plinth/dbg.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;
// Texture filtering for material images: on.
constexpr int32_t kHardwareFilter = 1;

const char* BitmapPanelClassName() { return "CBitmapPanel"; }
const char* BitmapButtonClassName() { return "CBitmapButton"; }

}  // namespace

// ---- BitmapImage ----

bool BitmapImage::Init(tessel::PanelHandle owner, const char* material) {
    // Returns true even without a surface. An image that was never bound then keeps texture id -1,
    // which DoPaint takes as nothing to draw.
    m_Owner = owner;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return true;
    m_nTexture = surface->CreateNewTextureID(false);
    surface->DrawSetTextureFile(m_nTexture, material ? material : "", kHardwareFilter, true);
    surface->DrawGetTextureSize(m_nTexture, m_nTextureWide, m_nTextureTall);
    return true;
}

bool BitmapImage::InitFromSettings(tessel::PanelHandle owner, KeyValues* settings) {
    const char* material = settings ? settings->GetString("material", "") : "";
    // Checked before anything is written, so a block without a material leaves the image as it was
    // and the caller learns that it is unusable.
    if (!material[0]) return false;
    Color colour(255, 255, 255, 255);
    // White is assigned again on failure, so the result does not depend on what the reader left in
    // the variable.
    if (!ParseColorKey(settings, "color", colour)) colour = Color(255, 255, 255, 255);
    Init(owner, material);
    SetColor(colour);
    return true;
}

void BitmapImage::Paint(tessel::PanelHandle owner, float yaw, float alpha) {
    // The texture's own size is the fallback; it also applies when an owner is given but there is
    // no panel service.
    int32_t wide = m_nTextureWide, tall = m_nTextureTall;
    if (owner) {
        if (tessel::IPanelService* panels = tessel::GetPanelService()) panels->GetSize(owner, wide, tall);
    }
    DoPaint(m_nPosX, m_nPosY, wide, tall, yaw, alpha);
}

void BitmapImage::Paint() { Paint(m_Owner, 0.0f, 1.0f); }

void BitmapImage::DoPaint(int32_t x, int32_t y, int32_t wide, int32_t tall, float yaw, float alpha) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    // Nothing bound: nothing to draw.
    if (!surface || m_nTexture == -1) return;
    surface->DrawSetTexture(m_nTexture);
    // The product is cut to a whole number: tint alpha 255 at 0.5 gives 127. Nothing clamps it, so
    // alpha has to stay within 0 to 1.
    const int32_t a = static_cast<int32_t>(static_cast<float>(m_Tint.a()) * alpha);
    surface->DrawSetColor(m_Tint.r(), m_Tint.g(), m_Tint.b(), a);

    // Exactly zero takes the plain rectangle path, the only one that honours the sub-rectangle; a
    // turned image always shows the whole texture.
    if (yaw == 0.0f) {
        if (m_bUseSubRect)
            surface->DrawTexturedSubRect(x, y, x + wide, y + tall, m_s0, m_t0, m_s1, m_t1);
        else
            surface->DrawTexturedRect(x, y, x + wide, y + tall);
        return;
    }

    // The rectangle turned by -yaw about its centre.
    const float centreX = static_cast<float>(x) + static_cast<float>(wide) * 0.5f;
    const float centreY = static_cast<float>(y) + static_cast<float>(tall) * 0.5f;
    const float halfWide = static_cast<float>(wide) * 0.5f;
    const float halfTall = static_cast<float>(tall) * 0.5f;
    // With y growing downwards, the minus sign makes a positive yaw turn the image anticlockwise
    // on screen. Example: 100 by 40 at (0, 0) with yaw 90 has its centre at (50, 20), c = 0 and s
    // = -1, so the top-left corner lands at (30, 70). The turned image can therefore reach outside
    // the given rectangle.
    const float angle = -yaw * kDegreesToRadians;
    const float c = std::cos(angle), s = std::sin(angle);
    // Both tables run top left, top right, bottom right, bottom left; they share an index, so
    // their order must stay the same.
    const float offsets[4][2] = {{-halfWide, -halfTall}, {halfWide, -halfTall}, {halfWide, halfTall}, {-halfWide, halfTall}};
    const float texture[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    tessel::SurfaceVertex corners[4];
    for (int32_t i = 0; i < 4; ++i) {
        corners[i].x = centreX + offsets[i][0] * c - offsets[i][1] * s;
        corners[i].y = centreY + offsets[i][0] * s + offsets[i][1] * c;
        corners[i].s = texture[i][0];
        corners[i].t = texture[i][1];
    }
    surface->DrawTexturedPolygon(4, corners);
}

void BitmapImage::SetSubRectangle(float s0, float t0, float s1, float t1) {
    // The flag is not cleared again by this class; passing 0, 0, 1, 1 brings the whole texture
    // back.
    m_bUseSubRect = true;
    m_s0 = s0;
    m_t0 = t0;
    m_s1 = s1;
    m_t1 = t1;
}

void BitmapImage::SetImagePosition(int32_t x, int32_t y) {
    m_nPosX = x;
    m_nPosY = y;
}

void BitmapImage::GetImageSize(int32_t& wide, int32_t& tall) {
    // Zeroed first, so the caller gets 0 by 0 when there is no surface.
    wide = 0;
    tall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService())
        surface->DrawGetTextureSize(m_nTexture, wide, tall);
}

// ---- CBitmapPanel ----

CBitmapPanel::CBitmapPanel(tessel::Panel* parent, const char* name) : tessel::Panel(parent, name) {
    SetBackgroundPainted(false);
}

CBitmapPanel::~CBitmapPanel() { FreeOwnedImage(); }

tessel::MessageMap* CBitmapPanel::GetMessageMap() {
    // Built once for all panels. The qualified base call fetches the parent class's map without
    // re-entering this virtual function.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("CBitmapPanel");
        tessel::LinkMessageMap(m, tessel::Panel::GetMessageMap(), &BitmapPanelClassName);
        return m;
    }();
    return map;
}

void CBitmapPanel::FreeOwnedImage() {
    // A borrowed image is left alone. The ownership flag itself stays set after a delete, which
    // lets ReadSettings create a replacement.
    if (!m_bOwnsImage) return;
    delete m_pImage;
    m_pImage = nullptr;
}

void CBitmapPanel::ReadSettings(KeyValues* settings) {
    tessel::Panel::ReadSettings(settings);
    // Frees the previous image, so settings can be read repeatedly. If the new ones name no
    // material, a panel that owns its image ends up without one and paints nothing.
    FreeOwnedImage();

    const char* colour = settings ? settings->GetString("color", "255 255 255 255") : "255 255 255 255";
    int32_t r = 255, g = 255, b = 255, a = 255;
    // All four numbers are required: "255 0 0" yields three, so the partly filled values are
    // discarded for opaque white. The %i format also accepts hexadecimal and octal, so "010" reads
    // as 8.
    if (std::sscanf(colour, "%i %i %i %i", &r, &g, &b, &a) < 4) {
        Warning("Couldn't scan four color values from %s\n", colour);
        r = g = b = a = 255;
    }
    m_r = r;
    m_g = g;
    m_b = b;
    m_a = a;

    const char* material = settings ? settings->GetString("material", "") : "";
    if (m_bOwnsImage && material[0]) {
        m_pImage = new BitmapImage;
        m_pImage->Init(GetHandle(), material);
    }
}

Color CBitmapPanel::GetPanelColor() const {
    // The fields are full integers and the casts keep only the low eight bits, so 256 becomes 0.
    return Color(static_cast<uint8_t>(m_r), static_cast<uint8_t>(m_g), static_cast<uint8_t>(m_b),
                 static_cast<uint8_t>(m_a));
}

void CBitmapPanel::Paint() {
    if (!m_pImage) return;
    // The panel's colour is written into the image at every paint, so it overrides a colour the
    // caller has since set on a borrowed image.
    m_pImage->SetColor(GetPanelColor());
    m_pImage->Paint(GetHandle(), 0.0f, 1.0f);
}

void CBitmapPanel::SetImage(BitmapImage* image) {
    // Must run before the flag changes, because it decides by the old ownership whether to delete.
    FreeOwnedImage();
    m_pImage = image;
    // After null the panel owns its image again but has none until ReadSettings finds a material;
    // its colour stays as it was.
    m_bOwnsImage = image == nullptr;
    if (!image) return;
    const Color colour = image->GetColor();
    m_r = colour.r();
    m_g = colour.g();
    m_b = colour.b();
    m_a = colour.a();
}

// ---- CBitmapButton ----

CBitmapButton::CBitmapButton(tessel::Panel* parent, const char* name, const char* text)
    : tessel::Button(parent, name, text) {
    SetBackgroundPainted(false);
}

tessel::MessageMap* CBitmapButton::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("CBitmapButton");
        tessel::LinkMessageMap(m, tessel::Button::GetMessageMap(), &BitmapButtonClassName);
        return m;
    }();
    return map;
}

void CBitmapButton::ReadSettings(KeyValues* settings) {
    tessel::Button::ReadSettings(settings);
    // The order must match ImageState, since the loop index serves both as the state and as the
    // position of its key.
    static const char* const kKeys[kStateCount] = {"enabledImage", "mouseOverImage", "pressedImage",
                                                   "disabledImage"};
    for (int32_t state = 0; state < kStateCount; ++state)
        m_bImageSet[state] = Init_BitmapButtonImage(settings, kKeys[state], this, m_Images[state]);
}

CBitmapButton::ImageState CBitmapButton::PaintState() {
    // Armed is tested before enabled, so an armed button shows the pressed or mouse-over image
    // whatever its enabled state. A button that is depressed but not armed falls through to the
    // enabled or disabled image.
    if (IsArmedState()) return IsDepressed() ? kPressed : kMouseOver;
    return IsEnabled() ? kEnabled : kDisabled;
}

void CBitmapButton::Paint() {
    const ImageState state = PaintState();
    // A state whose image was not set up borrows no other state's image; only the base button's
    // painting appears.
    if (m_bImageSet[state]) m_Images[state].Paint(GetHandle(), 0.0f, 1.0f);
    tessel::Button::Paint();
}

bool Init_BitmapButtonImage(KeyValues* settings, const char* keyName, tessel::Panel* button, BitmapImage& image) {
    KeyValues* block = settings ? settings->FindKey(keyName) : nullptr;
    // False covers a missing block and a null button; an empty material in the block is refused by
    // InitFromSettings below.
    if (!block || !button) return false;
    return image.InitFromSettings(button->GetHandle(), block);
}
