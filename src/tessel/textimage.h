// A drawable piece of wide text: the caption of labels, buttons and menu
// items and the cells of the list controls. It keeps the text and the
// localisation token the text came from (so an owner can rebuild the text
// when dialog variables change), measures it through the surface's font
// metrics, wraps it at word boundaries or cuts it with "..." when one line
// does not fit the draw width, and draws it character by character.
//
// "&" marks a hotkey: a single one is not drawn (no underline), "&&" stands
// for one "&". "\n" starts a new line; "\r" takes no room when drawn.
//
// Characters are measured through the surface afresh at every measuring,
// nothing kept from one to the next: the surface may rebuild a font's glyphs
// under the same handle when a scheme is applied, and a kept width would then
// lie. Within one measuring the wrap asks each width once and reads it back
// for a word it moves to the next line. The line breaks and the ellipsis are
// pointers into the text buffer; every text change empties the first and
// marks the second stale, so neither outlives the text.
#pragma once
#include <cstdint>
#include <memory>

#include "lattice/utlvector.h"
#include "tessel/image.h"

namespace tessel {

class TextImage : public Image {
public:
    // Characters a text may hold. Lengths and the capacity are 16-bit, and
    // the capacity (length + 1) must stay representable: a longer text is
    // cut here rather than wrapping the length round to a small number and
    // overrunning the buffer.
    static constexpr int32_t kMaxLength = 32766;
    // Wide characters an 8-bit text converts into; longer texts are cut.
    static constexpr int32_t kConvertChars = 1024;

    // Null is the empty text; a leading "#" is looked up as a token.
    explicit TextImage(const char* text);
    explicit TextImage(const char16_t* text);
    ~TextImage() override;
    TextImage(const TextImage&) = delete;
    TextImage& operator=(const TextImage&) = delete;

    // Draws at the image position; nothing without a text or a font.
    void Paint() override;
    // The measured size of the whole text, as GetTextSize.
    void GetNaturalSize(int32_t& wide, int32_t& tall) override;
    // Also makes `wide` the draw width.
    void SetImageSize(int32_t wide, int32_t tall) override;

    // Added virtual operations, in slot order.
    // Null is the empty text. The token index stays as it was.
    virtual void SetText(const char16_t* text);
    // Null is the empty text. "#name" looks the token up and records its
    // index (-1 when unknown, and the text, "#" included, then shows
    // literally); a text without "#" keeps the recorded index.
    virtual void SetText(const char* text);
    // At most bytes / 2 characters, the rest of that count zero-filled. The
    // last character of the buffer is always a terminator: a text that would
    // fill it is cut by one, so a caller can never read past the buffer.
    virtual void GetText(char16_t* buffer, int32_t bytes);
    // Converted by the localisation service; cut to fit and terminated.
    virtual void GetText(char* buffer, int32_t bytes);
    // "#" and the token's name when a token is recorded, else the text; cut
    // so that it and its terminator fit `bytes`.
    virtual void GetUnresolvedText(char* buffer, int32_t bytes);
    virtual int32_t GetTokenIndex();
    virtual void SetTextFont(HFont font);
    virtual HFont GetTextFont();
    // 0 x 0 without a font; otherwise the widest line and one font height
    // per line. With wrap on the line breaks are recomputed first.
    virtual void GetTextSize(int32_t& wide, int32_t& tall);

    // Pixels the text may use; a label passes its width less its text inset.
    void SetDrawWidth(int32_t width);
    int32_t GetDrawWidth() const { return m_nDrawWidth; }
    // Takes effect at the next measuring; the ellipsis follows at the next
    // change of text, font, size or draw width.
    void SetWrap(bool wrap) { m_bWrap = wrap; }
    bool GetWrap() const { return m_bWrap; }
    // Sizes the image to the measured text, so the draw width becomes the
    // content width.
    void ResizeToContent();
    // Recomputes where wrapped lines begin, against the draw width.
    void UpdateLineBreaks();
    // Recomputes from which character "..." replaces the rest of the line.
    void UpdateEllipsisPosition();

    // The text as stored, never null.
    const char16_t* Text() const { return m_pText ? m_pText.get() : u""; }
    int32_t Length() const { return m_nLength; }
    int32_t Capacity() const { return m_nCapacity; }
    // Where wrapped lines begin, as character offsets in text order.
    int32_t LineBreakCount() const { return m_LineBreaks.Count(); }
    int32_t LineBreakOffset(int32_t index) const;
    // The offset of the character "..." replaces, -1 none. Meaningful only
    // while the ellipsis is not stale (after a Draw or an update).
    int32_t EllipsisOffset() const;
    bool IsEllipsisStale() const { return m_bEllipsisStale; }

private:
    std::unique_ptr<char16_t[]> m_pText;  // zero-terminated; null until the first text
    int16_t m_nCapacity = 0;      // characters, terminator included; only grows
    int16_t m_nLength = 0;        // characters
    HFont m_hFont = 0;            // 0 = none
    int32_t m_nDrawWidth = 0;     // pixels
    int32_t m_nTokenIndex = -1;   // localisation token, -1 none
    bool m_bEllipsisStale = true;
    char16_t* m_pEllipsis = nullptr;  // into m_pText; null none
    bool m_bWrap = false;
    // Into m_pText: the first character of each wrapped line after the
    // first, strictly ascending. The storage is kept across texts, so a
    // steady frame does not allocate.
    CUtlVector<char16_t*> m_LineBreaks;
    // UpdateLineBreaks' record of the width of each character, by offset,
    // asked of the surface afresh at every call and read only within it. The
    // storage only grows, so a steady frame does not allocate.
    CUtlVector<int32_t> m_ScanWidths;
};

}  // namespace tessel
