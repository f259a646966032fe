// A panel showing one image over an optional fill colour: at the image's
// own size (the panel takes that size) or stretched over the panel. The
// image is given in code or named in a layout file and fetched from the
// scheme when the scheme is applied.
#pragma once
#include <cstdint>
#include <memory>

#include "tessel/panel.h"

class KeyValues;

namespace tessel {

class IImage;

class ImagePanel : public Panel {
public:
    ImagePanel(Panel* parent, const char* name);
    ~ImagePanel() override;

    // ---- Overrides ----
    // A stretched image follows the panel's size.
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    // The panel's, then the named image from the scheme (filtered when
    // stretched).
    void ApplyScheme(IScheme* scheme) override;
    void ReadSettings(KeyValues* settings) override;
    void WriteSettings(KeyValues* settings) override;
    const char* DescribeSettings() override;
    // The fill colour (when not clear) and the image; the panel's own
    // background colour is never painted.
    void PaintBackground() override;

    // ---- New virtual operations, in slot order ----
    // Keeps a copy of the name; the image arrives with the next scheme
    // application, which this schedules.
    virtual void SetImage(const char* name);
    // Not owned; may be null.
    virtual void SetImage(IImage* image);
    virtual IImage* GetImage() { return m_pImage; }

    void SetScaleImageFlag(bool scale) { m_bScaleImage = scale; }
    bool GetScaleImageFlag() const { return m_bScaleImage; }
    void SetFillColor(Color colour) { m_FillColor = colour; }
    Color GetFillColor() const { return m_FillColor; }
    // The stored texts; null when none.
    const char* ImageName() const { return m_pszImageName.get(); }
    const char* FillColorText() const { return m_pszFillColor.get(); }

private:
    static const char* ImagePanelClassName() { return "ImagePanel"; }

    IImage* m_pImage = nullptr;       // borrowed: the scheme's or the caller's
    std::unique_ptr<char[]> m_pszImageName;  // "image"; null when none
    std::unique_ptr<char[]> m_pszFillColor;  // "fillcolor" exactly as read; null when none
    bool m_bScaleImage = false;       // "scaleImage"
    Color m_FillColor{0, 0, 0, 0};    // painted under the image when not clear
};

}  // namespace tessel
