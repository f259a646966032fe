// The toolkit's scheme service ("TESSEL_Scheme010") in the host. A scheme
// is key-value text:
//
//     "Scheme"
//     {
//         "Colors"       { "White" "255 255 255 255" }
//         "BaseSettings" { "Panel.BgColor" "White" }      // a colour or "r g b a"
//         "Fonts"        { "Title" { "1" { "name" "Default" "tall" "20" } } }
//         "Borders"      { "Frame" { "inset" "1 1 1 1" "backgroundtype" "0"
//                                    "Left" { "1" { "color" "White" "offset" "0 0" } } } }
//     }
//
// Fonts name one of the surface's ready fonts and a height in design pixels;
// borders paint their lines with the surface. Proportional values scale by
// screen tall / design tall, except in a scheme marked identity (for tests).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/tessel.h"
#include "engine/tesselimage.h"

class IFileSystem;

namespace host {

class GuiSurface;
class GuiScheme;

// What the module asked of the schemes and found nowhere: a colour, border,
// font or resource string that handed back the caller's fallback. A shipped
// game's schemes hold every name the module reads, so each miss is a gap in
// the host's stock scheme or a scene's. Each distinct miss is kept once.
class SchemeMisses {
public:
    // Distinct misses kept; later ones are counted but not named.
    static constexpr size_t kMaxKept = 256;
    void Add(const char* kind, const char* name, const std::string& scheme);
    // One line each: `colour "Menu.BgColor" in scheme "ClientScheme"`.
    const std::vector<std::string>& Lines() const { return m_lines; }
    size_t Dropped() const { return m_dropped; }
    void Forget() {
        m_lines.clear();
        m_dropped = 0;
    }
    bool HoldsNothing() const { return m_lines.empty() && m_dropped == 0; }

private:
    std::vector<std::string> m_lines;
    size_t m_dropped = 0;
};

class GuiBorder final : public tessel::IBorder {
public:
    struct Line {
        Color colour;
        int32_t startOffset = 0;  // pixels left out at the side's start and end
        int32_t endOffset = 0;
    };
    // Lines a side may have.
    static constexpr size_t kMaxLines = 16;

    GuiBorder(GuiSurface& surface, std::string name) : m_surface(surface), m_name(std::move(name)) {}
    void Paint(tessel::PanelHandle panel) override;
    void PaintRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void GetInset(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override;
    int32_t GetBackgroundType() override { return m_backgroundType; }
    const char* GetName() override { return m_name.c_str(); }

    const std::string& Name() const { return m_name; }
    int32_t m_inset[4] = {};  // left, top, right, bottom
    int32_t m_backgroundType = 0;
    std::vector<Line> m_sides[4];  // left, top, right, bottom; outermost first

private:
    GuiSurface& m_surface;
    std::string m_name;
};

class GuiScheme final : public tessel::IScheme {
public:
    GuiScheme(GuiSurface& surface, std::string tag, SchemeMisses* misses = nullptr)
        : m_surface(surface), m_tag(std::move(tag)), m_misses(misses) {}
    ~GuiScheme();
    GuiScheme(const GuiScheme&) = delete;
    GuiScheme& operator=(const GuiScheme&) = delete;

    // Replaces the contents; false (and the scheme left empty) when the text
    // is not a scheme. With a base, the scheme is the base's entries with the
    // text's on top: an entry of the same name replaces the base's, so a
    // colour the text changes also recolours the base's borders.
    bool Load(const char* fileName, const std::string& text, const std::string* base = nullptr);
    const std::string& Tag() const { return m_tag; }
    const std::string& FileName() const { return m_fileName; }
    bool m_identity = false;

    HFont GetFont(const char* name, bool proportional) override;
    const char* GetFontName(HFont font) override;
    Color GetColor(const char* name, Color fallback) override;
    tessel::IBorder* GetBorder(const char* name) override;
    // Every "BaseSettings" entry, colour or not, by its text.
    const char* GetResourceString(const char* name) override;

    int32_t Scale(int32_t value) const;
    int32_t Normalise(int32_t value) const;

private:
    struct NamedColour {
        std::string name;
        Color colour;
    };
    struct FontEntry {
        std::string name;
        std::string base;
        int32_t tall = 0;  // design pixels
    };
    bool ParseColour(const char* text, Color& out) const;
    void Clear();
    void Miss(const char* kind, const char* name) {
        if (m_misses && name && *name) m_misses->Add(kind, name, m_tag);
    }

    GuiSurface& m_surface;
    std::string m_tag;
    SchemeMisses* m_misses = nullptr;  // borrowed from the service
    std::string m_fileName;
    std::vector<NamedColour> m_colours;
    std::vector<NamedColour> m_settings;
    std::vector<std::pair<std::string, std::string>> m_strings;  // BaseSettings as written
    std::vector<FontEntry> m_fonts;
    std::vector<std::unique_ptr<GuiBorder>> m_borders;
};

// A scheme image: a texture file drawn at the image's place, tinted by its
// colour. Its natural size is the texture's; a new image takes that size.
class GuiSchemeImage final : public tessel::IImage {
public:
    GuiSchemeImage(GuiSurface& surface, const char* fileName);
    void Paint() override;
    void SetImagePosition(int32_t x, int32_t y) override {
        m_x = x;
        m_y = y;
    }
    void GetNaturalSize(int32_t& wide, int32_t& tall) override;
    void GetImageSize(int32_t& wide, int32_t& tall) override {
        wide = m_wide;
        tall = m_tall;
    }
    void SetImageSize(int32_t wide, int32_t tall) override {
        m_wide = wide;
        m_tall = tall;
    }
    void SetImageColor(Color colour) override { m_colour = colour; }

    const std::string& FileName() const { return m_fileName; }
    int32_t Texture() const { return m_texture; }

private:
    GuiSurface& m_surface;
    std::string m_fileName;
    int32_t m_texture = -1;  // -1 when the surface had no room
    int32_t m_x = 0, m_y = 0, m_wide = 0, m_tall = 0;
    Color m_colour{255, 255, 255, 255};
};

class GuiSchemeService final : public tessel::ISchemeService {
public:
    // Scheme files larger than this are refused before reading.
    static constexpr uint32_t kMaxFileBytes = 1024u * 1024u;
    static constexpr size_t kMaxSchemes = 64;
    // Distinct images a run may ask for; each holds a texture of the surface.
    static constexpr size_t kMaxImages = 256;

    explicit GuiSchemeService(GuiSurface& surface);
    ~GuiSchemeService();
    void AttachFileSystem(IFileSystem* files) { m_files = files; }

    // A scheme by its tag; loading a tag again replaces its contents and
    // keeps its handle. 0 when refused. A text stands alone; a file, as the
    // game ships its client scheme, is the stock scheme (the default) with
    // the file's entries on top, so a scene's file states only what it
    // changes.
    tessel::SchemeHandle LoadSchemeFromText(const char* tag, const std::string& text);
    tessel::SchemeHandle LoadSchemeFromFile(const char* tag, const char* fileName);
    // The stock scheme with the text's entries on top.
    tessel::SchemeHandle LoadSchemeOverStock(const char* tag, const std::string& text);
    // A scheme whose proportional values pass unscaled.
    tessel::SchemeHandle AddIdentityScheme(const char* tag, const std::string& text);
    int32_t Reloads() const { return m_reloads; }
    const std::vector<std::string>& ImageRequests() const { return m_images; }
    // Look-ups that found nothing, in every scheme of the service.
    const SchemeMisses& Misses() const { return m_misses; }
    // The image requests and the misses are the service's records: Forget
    // drops the names asked for and the misses; schemes and the images
    // loaded stay.
    void Forget() {
        m_images.clear();
        m_misses.Forget();
    }
    bool HoldsNothing() const { return m_images.empty() && m_misses.HoldsNothing(); }

    tessel::SchemeHandle LoadSchemeFromFileEx(tessel::PanelHandle, const char* fileName, const char* tag) override {
        return LoadSchemeFromFile(tag, fileName);
    }
    tessel::SchemeHandle GetDefaultScheme() override { return 1; }
    tessel::SchemeHandle GetScheme(const char* name) override;
    tessel::IScheme* GetIScheme(tessel::SchemeHandle scheme) override;
    int32_t GetProportionalScaledValueEx(tessel::SchemeHandle scheme, int32_t value) override;
    int32_t GetProportionalNormalizedValueEx(tessel::SchemeHandle scheme, int32_t value) override;
    // Names are relative to the materials folder: an absolute name or one
    // with a ".." part is refused (null), so a layout file cannot reach
    // files outside it.
    tessel::IImage* GetImage(const char* name, bool filtered) override;
    void ReloadSchemes() override;

private:
    GuiScheme* Get(tessel::SchemeHandle scheme);
    tessel::SchemeHandle Install(const char* tag, const char* fileName, const std::string& text, bool overStock);

    GuiSurface& m_surface;
    SchemeMisses m_misses;
    IFileSystem* m_files = nullptr;
    std::vector<std::unique_ptr<GuiScheme>> m_schemes;  // handle = index + 1; the first is the default
    int32_t m_reloads = 0;
    std::vector<std::string> m_images;
    std::vector<std::unique_ptr<GuiSchemeImage>> m_imageTable;  // one per file name
};

}  // namespace host
