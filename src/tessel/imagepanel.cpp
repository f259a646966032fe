/*
 * Shows one image over an optional fill colour, both configurable from layout settings. An image
 * given by name is first stored as text and becomes an image in ApplyScheme, which asks the scheme
 * service for it and hands the result to the pointer form of SetImage. The scale flag decides
 * which side gives way: the image takes the panel's size, or the panel takes the image's. Names
 * and colours are kept as the text they were read from, so WriteSettings can give them back
 * unchanged.
 */
#include "tessel/imagepanel.h"

#include <cstring>

#include "engine/tesselimage.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// Null stays null while an empty string becomes a one-byte copy, so WriteSettings can tell an
// unset name from an empty one.
std::unique_ptr<char[]> CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t bytes = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(bytes);
    std::memcpy(copy.get(), text, bytes);
    return copy;
}

// Reads up to four whitespace-separated whole numbers the way a "%d %d %d
// %d" scan would, stopping at the first thing that is not one. A layout
// file may hold any digits: values saturate instead of overflowing.
int32_t ReadColourNumbers(const char* text, int32_t (&out)[4]) {
    int32_t count = 0;
    const char* p = text;
    while (count < 4) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
        bool negative = false;
        // The sign is consumed before the digit test, so a sign with no digit after it ends the
        // scan.
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        if (*p < '0' || *p > '9') break;
        int64_t value = 0;
        // Growth stops once the value reaches 100000, so it never exceeds 999999 and fits the
        // result. The remaining digits are still consumed, or they would be read as the next
        // number: "1234567" gives 123456 and skips the 7.
        for (; *p >= '0' && *p <= '9'; ++p)
            if (value < 100000) value = value * 10 + (*p - '0');
        out[count++] = static_cast<int32_t>(negative ? -value : value);
    }
    return count;
}

// Clamps instead of wrapping: 300 becomes 255 and -5 becomes 0.
uint8_t Channel(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

}  // namespace

ImagePanel::ImagePanel(Panel* parent, const char* name) : Panel(parent, name) {
    // Building the three maps here has them registered and linked before the panel is used.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    // The cast picks the pointer overload, since a bare nullptr would fit both. A null image
    // leaves the panel's size alone.
    SetImage(static_cast<IImage*>(nullptr));
}

ImagePanel::~ImagePanel() = default;

MessageMap* ImagePanel::GetMessageMap() {
    // Built by the first panel to ask and shared by all later ones; the captured panel is used
    // during that one run only. The two maps below work the same way.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap("ImagePanel");
        LinkMessageMap(m, Panel::GetMessageMap(), &ImagePanelClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* ImagePanel::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap("ImagePanel");
        LinkAnimationMap(m, Panel::GetAnimationMap(), &ImagePanelClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* ImagePanel::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap("ImagePanel");
        LinkKeyBindingMap(m, Panel::GetKeyBindingMap(), &ImagePanelClassName);
        return m;
    }();
    return map;
}

void ImagePanel::SetImage(const char* name) {
    // The copy is made before the old text is freed, so passing the panel's own stored name works.
    // A null or empty name leaves the current image in place, because ApplyScheme skips it.
    m_pszImageName = CopyText(name);
    ScheduleLayout(false, true);
}

void ImagePanel::SetImage(IImage* image) {
    m_pImage = image;
    if (m_pImage) {
        int32_t wide = 0, tall = 0;
        if (m_bScaleImage) {
            GetDimensions(wide, tall);
            m_pImage->SetSize(wide, tall);
        } else {
            m_pImage->GetSize(wide, tall);
            SetDimensions(wide, tall);
        }
    }
    Repaint();
}

void ImagePanel::NotifySizeChanged(int32_t wide, int32_t tall) {
    // Unscaled images keep their own size when the panel is resized.
    if (m_bScaleImage && m_pImage) m_pImage->SetSize(wide, tall);
    Panel::NotifySizeChanged(wide, tall);
}

void ImagePanel::ApplyScheme(IScheme* scheme) {
    Panel::ApplyScheme(scheme);
    if (m_pszImageName && m_pszImageName[0]) {
        ISchemeService* schemes = GetSchemeService();
        // Without a scheme service the panel's image is cleared.
        SetImage(schemes ? schemes->GetImage(m_pszImageName.get(), m_bScaleImage) : nullptr);
    }
}

void ImagePanel::PaintBackground() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    // A fully transparent fill is skipped, which is also how an unresolved colour name ends up
    // drawing nothing.
    if (m_FillColor.a() != 0) {
        int32_t wide = 0, tall = 0;
        GetDimensions(wide, tall);
        surface->DrawSetColor(m_FillColor);
        surface->DrawFilledRect(0, 0, wide, tall);
    }
    if (m_pImage) {
        // Replaces the fill colour as the surface's draw colour before the image draws.
        surface->DrawSetColor(255, 255, 255, 255);
        m_pImage->SetPosition(0, 0);
        m_pImage->Draw();
    }
}

void ImagePanel::ReadSettings(KeyValues* settings) {
    if (!settings) return;
    m_pszImageName.reset();
    m_pszFillColor.reset();
    // Read before the name is set, because ApplyScheme uses the flag both to request the image and
    // to size it.
    m_bScaleImage = settings->GetInt("scaleImage", 0) != 0;

    const char* imageName = settings->GetString("image", "");
    if (*imageName) SetImage(imageName);

    const char* fill = settings->GetString("fillcolor", "");
    if (*fill) {
        m_pszFillColor = CopyText(fill);
        int32_t rgba[4] = {0, 0, 0, 255};
        // Three numbers are enough, as alpha starts at 255: "10 20 30" is opaque. Fewer, as in
        // "255 0" or a word, means the whole text is looked up as a scheme colour, with full
        // transparency as the fallback.
        if (ReadColourNumbers(fill, rgba) >= 3) {
            m_FillColor = Color(Channel(rgba[0]), Channel(rgba[1]), Channel(rgba[2]), Channel(rgba[3]));
        } else {
            ISchemeService* schemes = GetSchemeService();
            IScheme* scheme = schemes ? schemes->GetIScheme(GetScheme()) : nullptr;
            m_FillColor = scheme ? scheme->GetColor(fill, Color(0, 0, 0, 0)) : Color(0, 0, 0, 0);
        }
    }

    const char* border = settings->GetString("border", "");
    if (*border) {
        ISchemeService* schemes = GetSchemeService();
        if (IScheme* scheme = schemes ? schemes->GetIScheme(GetScheme()) : nullptr)
            SetBorder(scheme->GetBorder(border));
    }

    Panel::ReadSettings(settings);
}

void ImagePanel::WriteSettings(KeyValues* settings) {
    if (!settings) return;
    Panel::WriteSettings(settings);
    if (m_pszImageName) settings->SetString("image", m_pszImageName.get());
    // Writes the text as read, so a scheme colour name is not replaced by the numbers it resolved
    // to.
    if (m_pszFillColor) settings->SetString("fillcolor", m_pszFillColor.get());
    if (IBorder* border = GetBorder()) settings->SetString("border", border->GetName());
    settings->SetInt("scaleImage", m_bScaleImage ? 1 : 0);
}

const char* ImagePanel::DescribeSettings() {
    // One buffer serves all image panels: the returned text is rewritten by the next call and must
    // not be freed.
    static char description[512];
    V_FormatN(description, static_cast<int32_t>(sizeof(description)),
              "%s, string image, string border, string fillcolor, bool scaleImage", Panel::DescribeSettings());
    return description;
}

}  // namespace tessel
