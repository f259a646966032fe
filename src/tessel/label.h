// The label: a line of text, optionally with other images before or after
// it, aligned in one of nine positions inside the panel. The text lives in
// an owned text image that also remembers the localisation token it came
// from, so the label rebuilds it when dialog variables change. The
// character after a single "&" is the hotkey; a click or the hotkey gives
// the focus to the associated control. Disabled labels draw their text
// embossed in two colours.
#pragma once
#include <cstdint>
#include <memory>

#include "lattice/utlvector.h"
#include "tessel/panel.h"
#include "tessel/textimage.h"

class KeyValues;

namespace tessel {

class Label : public Panel {
public:
    // Alignment codes; "textAlignment" names them north-west .. south-east.
    enum Alignment : int32_t {
        a_northwest = 0,
        a_north = 1,
        a_northeast = 2,
        a_west = 3,
        a_center = 4,
        a_east = 5,
        a_southwest = 6,
        a_south = 7,
        a_southeast = 8,
    };

    // The 8-bit text is shown as given: it sets no hotkey.
    Label(Panel* parent, const char* name, const char* text);
    // The wide text goes through SetText, so its hotkey is taken.
    Label(Panel* parent, const char* name, const char16_t* text);
    ~Label() override;

    // ---- Overridden panel operations, in slot order ----
    void NotifySizeChanged(int32_t wide, int32_t tall) override;
    // "GetText" answers the text as the wide key "text".
    bool QueryValues(KeyValues* outputData) override;
    MessageMap* GetMessageMap() override;
    AnimationVarMap* GetAnimationMap() override;
    KeyBindingMap* GetKeyBindingMap() override;
    void SetEnabled(bool state) override;
    void SetForegroundColor(Color colour) override;
    Color GetForegroundColor() override;
    Panel* PanelForHotkey(char16_t key) override;
    void ApplyScheme(IScheme* scheme) override;
    void ReadSettings(KeyValues* settings) override;
    void WriteSettings(KeyValues* settings) override;
    const char* DescribeSettings() override;
    void HandleMousePressed(int32_t code) override;
    void Paint() override { DrawContent(); }
    void DoLayout() override;
    void OnRequestFocus(PanelHandle subFocus, PanelHandle defaultPanel) override;

    // ---- New virtual operations, in slot order ----
    virtual void SetText(const char16_t* text);
    // "#token" is localised by the text image; the hotkey comes from the
    // localised text.
    virtual void SetText(const char* text);
    virtual void GetText(char16_t* buffer, int32_t bytes);
    virtual void GetText(char* buffer, int32_t bytes);
    virtual void MeasureContent(int32_t& wide, int32_t& tall);
    virtual void SetTextAlignment(int32_t code);
    virtual void SetTextOffset(int32_t x, int32_t y);
    virtual void SetDisabledTextColor1(Color colour);
    virtual void SetDisabledTextColor2(Color colour);
    virtual Color GetDisabledTextColor1();
    virtual Color GetDisabledTextColor2();
    // 0 normal, 1 dull, 2 bright: picks the scheme's text colour.
    virtual void SetTextTone(int32_t tone);
    virtual void SetTextFont(HFont font);
    virtual HFont GetTextFont();
    virtual void SetHotkeyChar(char16_t character);
    // The label itself or null clears the associate.
    virtual void SetAssociate(Panel* panel);
    virtual int32_t AppendImage(IImage* image, int32_t gap);
    virtual void PutImage(int32_t index, IImage* image, int32_t gap);
    virtual void SetImageGap(int32_t index, int32_t gap);
    virtual IImage* ImageAt(int32_t index);
    virtual int32_t ImageCount();
    virtual void RemoveAllImages();
    virtual void ResetToTextOnly();
    // An index outside the list is ignored.
    virtual void SetImageClip(int32_t index, int32_t x, int32_t widthLimit);
    virtual TextImage* TextImageOf();
    virtual void MoveTextImage(int32_t index);
    virtual void FitToContent();
    virtual char16_t FindHotkeyChar(const char16_t* text);
    virtual char FindHotkeyChar(const char* text);
    virtual void ComputeContentOrigin(int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);
    virtual void OnSetTextMessage(KeyValues* message);
    virtual void DrawDashes(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dash, int32_t gap);
    virtual void OnHotkeyMessage();
    virtual void ReserveImageSlots(int32_t index);
    virtual void OnDialogVariablesMessage(KeyValues* message);

    void DrawContent();

    // The names other parts of the module use.
    void SetContentAlignment(int32_t code) { SetTextAlignment(code); }
    void SetTextInset(int32_t x, int32_t y) { SetTextOffset(x, y); }
    int32_t AddImage(IImage* image, int32_t gap) { return AppendImage(image, gap); }
    void SetImageAtIndex(int32_t index, IImage* image, int32_t gap) { PutImage(index, image, gap); }
    void SetTextImageIndex(int32_t index) { MoveTextImage(index); }
    Color GetDisabledFgColor1() { return GetDisabledTextColor1(); }
    Color GetDisabledFgColor2() { return GetDisabledTextColor2(); }

    int32_t GetTextAlignment() const { return m_nAlignment; }
    int32_t GetTextTone() const { return m_nTextTone; }
    char16_t GetHotkey() const { return m_chHotkey; }
    Panel* GetAssociate();
    int32_t GetTextImageIndex() const { return m_nTextImageIndex; }
    bool GetWrap() const { return m_bWrap; }

    // The alignments' table names, by code.
    static constexpr const char* kAlignmentNames[9] = {"north-west", "north",      "north-east",
                                                       "west",       "center",     "east",
                                                       "south-west", "south",      "south-east"};
    // The table name of a code; "west" for any code outside 0-8.
    static const char* AlignmentName(int32_t code);
    // The code of a table name (without case); -1 for any other text.
    static int32_t AlignmentCode(const char* name);

private:
    struct ImageEntry {
        IImage* image = nullptr;  // only the text image is owned (by m_pTextImage)
        int16_t gap = 0;          // pixels before the image
        int16_t fixedX = -1;      // pixels, -1 = follow the previous image
        int16_t widthLimit = -1;  // pixels, -1 = none
    };

    void Construct(const char* text);
    static const char* LabelClassName() { return "Label"; }
    bool FocusInsideAssociate();
    void FocusAssociate();

    std::unique_ptr<TextImage> m_pTextImage;
    CUtlVector<ImageEntry> m_Images;
    int32_t m_nTextImageIndex = 0;  // -1 when the text image is not listed
    int32_t m_nAlignment = a_west;
    int32_t m_nTextOffsetX = 0, m_nTextOffsetY = 0;  // pixels
    int32_t m_nTextTone = 0;
    PanelHandle m_hAssociate = 0;
    std::unique_ptr<char[]> m_pszAssociateName;  // resolved at the next painting
    std::unique_ptr<char[]> m_pszFontName;
    char16_t m_chHotkey = 0;  // lower case, 0 = none
    bool m_bWrap = false;
    Color m_DisabledColor1{0, 0, 0, 0};
    Color m_DisabledColor2{0, 0, 0, 0};
    Color m_SelectedColor{0, 0, 0, 0};  // while the focus is inside the associate
};

}  // namespace tessel
