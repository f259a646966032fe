// Material textures in the GUI: an image that stretches one material over a
// rectangle (optionally turned), a panel painting one such image over its
// whole area, and a button with an image for each of its four states. The
// in-world screens make the panel for "MaterialImage" and the button for
// "MaterialButton".
#pragma once
#include <cstdint>

#include "engine/tessel.h"
#include "lattice/color.h"
#include "tessel/button.h"
#include "tessel/image.h"
#include "tessel/panel.h"

class KeyValues;

class BitmapImage : public tessel::Image {
public:
    BitmapImage() = default;
    ~BitmapImage() override = default;
    BitmapImage(const BitmapImage&) = delete;
    BitmapImage& operator=(const BitmapImage&) = delete;

    // A new surface texture bound to the material's file (filtered, forced
    // reload); the texture's own size is read into wide and tall.
    bool Init(tessel::PanelHandle owner, const char* material);
    // Keys "material" (false when empty or missing, nothing changes) and
    // "color" ("r g b a"; white when missing, and when unreadable after
    // the reader's warning).
    bool InitFromSettings(tessel::PanelHandle owner, KeyValues* settings);

    // Over the owner panel's size, or the texture's own without an owner.
    void Paint(tessel::PanelHandle owner, float yaw, float alpha);
    // yaw in degrees; alpha 0..1 scales the tint's alpha.
    void DoPaint(int32_t x, int32_t y, int32_t wide, int32_t tall, float yaw, float alpha);
    // Draws only this part (s0, t0)..(s1, t1) of the texture, coordinates
    // 0..1; unturned paints only.
    void SetSubRectangle(float s0, float t0, float s1, float t1);

    // ---- The image's operations ----
    // With the owner panel, unturned, full alpha.
    void Paint() override;
    void SetImagePosition(int32_t x, int32_t y) override;
    // The surface's size of the texture.
    void GetImageSize(int32_t& wide, int32_t& tall) override;
    void SetImageColor(Color colour) override { m_Tint = colour; }
    Color GetImageColor() override { return m_Tint; }

    int32_t TextureId() const { return m_nTexture; }
    tessel::PanelHandle Owner() const { return m_Owner; }

private:
    int32_t m_nTexture = -1;  // surface texture id; -1 until a material is bound
    Color m_Tint{255, 255, 255, 255};
    int32_t m_nPosX = 0, m_nPosY = 0;             // in the owner's pixels
    int32_t m_nTextureWide = 0, m_nTextureTall = 0;  // read when the material is bound
    tessel::PanelHandle m_Owner = 0;
    bool m_bUseSubRect = false;
    float m_s0 = 0.0f, m_t0 = 0.0f, m_s1 = 1.0f, m_t1 = 1.0f;
};

class CBitmapPanel : public tessel::Panel {
public:
    CBitmapPanel(tessel::Panel* parent, const char* name);
    ~CBitmapPanel() override;

    tessel::MessageMap* GetMessageMap() override;
    // The panel's keys, then "color" ("%i %i %i %i", white when short) and,
    // while the panel owns its image, a new image of "material".
    void ReadSettings(KeyValues* settings) override;
    void PaintBackground() override {}
    void Paint() override;
    // An image the caller keeps (the panel then owns none); null returns to
    // an image of the panel's own. The panel takes the image's colour.
    virtual void SetImage(BitmapImage* image);

    BitmapImage* GetImage() const { return m_pImage; }
    bool OwnsImage() const { return m_bOwnsImage; }
    Color GetPanelColor() const;

private:
    void FreeOwnedImage();

    BitmapImage* m_pImage = nullptr;  // owned while m_bOwnsImage
    int32_t m_r = 255, m_g = 255, m_b = 255, m_a = 255;
    bool m_bOwnsImage = true;
};

class CBitmapButton : public tessel::Button {
public:
    enum ImageState : int32_t { kEnabled, kMouseOver, kPressed, kDisabled, kStateCount };

    CBitmapButton(tessel::Panel* parent, const char* name, const char* text);

    tessel::MessageMap* GetMessageMap() override;
    // The button's keys, then the sub-blocks "enabledImage",
    // "mouseOverImage", "pressedImage" and "disabledImage".
    void ReadSettings(KeyValues* settings) override;
    void PaintBackground() override {}
    // The state's image when it was set up, then the text over it.
    void Paint() override;

    bool HasImage(ImageState state) const { return m_bImageSet[state]; }
    BitmapImage& Image(ImageState state) { return m_Images[state]; }
    // The state the button is painted in now.
    ImageState PaintState();

private:
    // Destroyed in reverse order with the button.
    BitmapImage m_Images[kStateCount];
    bool m_bImageSet[kStateCount] = {};
};

// The sub-block `keyName` of `settings` (false when missing) configures
// `image` with the button as its owner.
bool Init_BitmapButtonImage(KeyValues* settings, const char* keyName, tessel::Panel* button, BitmapImage& image);
