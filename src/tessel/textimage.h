// A drawable piece of wide text: the caption of labels, buttons and menu
// items. It keeps the text, the localisation token the text came from (so
// an owner can rebuild the text when dialog variables change), a font and a
// drawing width, measures one line per "\n" through the surface's font
// metrics and draws the runs between markers. "&" marks a hotkey: a single one
// is neither drawn nor measured, "&&" stands for one "&".
//
// The width of every character is asked of the surface once and kept until
// the text or the font changes: a label measures and paints its text every
// frame, and each query is a call across the engine's interface.
//
// Word wrapping and the ellipsis for text wider than the drawing width are
// not here yet: the wrap flag is kept for the owners, and text that does not
// fit draws past its width.
#pragma once
#include <cstdint>
#include <memory>

#include "tessel/image.h"

namespace tessel {

class TextImage : public Image {
public:
    // Characters a text may hold; longer texts are cut (lengths are 16-bit).
    static constexpr int32_t kMaxLength = 32766;
    // Wide characters an 8-bit text converts into; longer texts are cut.
    static constexpr int32_t kConvertChars = 1024;

    explicit TextImage(const char* text);
    explicit TextImage(const char16_t* text);
    ~TextImage() override;
    TextImage(const TextImage&) = delete;
    TextImage& operator=(const TextImage&) = delete;

    void Paint() override;
    // The measured size of the whole text (GetTextSize).
    void GetNaturalSize(int32_t& wide, int32_t& tall) override;
    // Also makes `wide` the drawing width.
    void SetImageSize(int32_t wide, int32_t tall) override;

    // Added virtual operations, in slot order.
    // Null is the empty text. The token index stays as it was.
    virtual void SetText(const char16_t* text);
    // Null is the empty text. "#name" looks the token up and records its
    // index (-1 when unknown, and the text then shows literally); a text
    // without "#" keeps the recorded index.
    virtual void SetText(const char* text);
    // At most bytes / 2 characters, the rest of that count zero-filled; a
    // text that fills the whole buffer is cut by one so it stays terminated.
    virtual void GetText(char16_t* buffer, int32_t bytes);
    virtual void GetText(char* buffer, int32_t bytes);
    // "#" and the token's name when a token is recorded, else the text.
    virtual void GetUnresolvedText(char* buffer, int32_t bytes);
    virtual int32_t GetTokenIndex();
    virtual void SetTextFont(HFont font);
    virtual HFont GetTextFont();
    // 0 x 0 without a font; otherwise the widest line and one font height
    // per line.
    virtual void GetTextSize(int32_t& wide, int32_t& tall);

    void SetDrawWidth(int32_t width) { m_nDrawWidth = width; }
    int32_t GetDrawWidth() const { return m_nDrawWidth; }
    // Stored for the owner; measuring and drawing do not wrap yet.
    void SetWrap(bool wrap) { m_bWrap = wrap; }
    bool GetWrap() const { return m_bWrap; }
    void ResizeToContent();
    // Asks the surface for the widths again at the next use: its fonts may
    // have been rebuilt under the same handle (a scheme application).
    void ForgetWidths() { m_bWidthsValid = false; }
    // The text as stored, never null.
    const char16_t* Text() const { return m_pText ? m_pText.get() : u""; }
    int32_t Length() const { return m_nLength; }
    int32_t Capacity() const { return m_nCapacity; }

private:
    // Fills the width table for the current text and font when it is stale;
    // false without a surface or a font.
    bool EnsureWidths(ISurfaceService* surface);

    std::unique_ptr<char16_t[]> m_pText;  // null until the first text
    int16_t m_nCapacity = 0;              // characters, terminator included; only grows
    int16_t m_nLength = 0;                // characters
    HFont m_hFont = 0;                    // 0 = none
    int32_t m_nDrawWidth = 0;             // pixels
    int32_t m_nTokenIndex = -1;           // localisation token, -1 none
    bool m_bWrap = false;
    // Pixels each stored character advances, m_nLength entries; stale when
    // m_bWidthsValid is false. Grows with the text's capacity, never shrinks,
    // so a steady frame does not allocate.
    std::unique_ptr<int16_t[]> m_pWidths;
    int16_t m_nWidthsCapacity = 0;
    bool m_bWidthsValid = false;
};

}  // namespace tessel
