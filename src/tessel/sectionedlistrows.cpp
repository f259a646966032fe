// The sectioned list's two kinds of row: a section's header and an item's
// row. Both show one image per column, placed by clipping each image to its
// column; the label's own text image takes no slot.
#include <cstring>

#include "lattice/keyvalues.h"
#include "tessel/imageset.h"
#include "tessel/sectionedlistpanel.h"
#include "tessel/keycode.h"
#include "tessel/textimage.h"
#include "tessel/toolkit.h"

namespace tessel {

namespace {

// The first text column's content starts this far into its column and ends
// this far before its end.
constexpr int32_t kFirstColumnIndent = 6;
// A first column 100 pixels wide starting at 0 therefore hands over the limits 6 and 92.
constexpr int32_t kFirstColumnEndGap = 8;
// Pixels left free at the right of every clipped cell.
constexpr int32_t kCellEndGap = 2;

// The image numbered by the record's int value under `name`; number 0 and
// numbers outside the set show nothing.
IImage* ImageFromSet(ImageSet* set, KeyValues* record, const char* name) {
    // A header that was never given data passes a null record, so this check gives such a header
    // empty image cells and spares the caller a test.
    if (!set || !record) return nullptr;
    const int32_t index = record->GetInt(name, 0);
    return index > 0 && set->IsValidIndex(index) ? set->GetImage(index) : nullptr;
}

// An empty slot counts as 0 wide, so the layouts can measure a slot without first asking whether
// it holds an image.
int32_t ContentWidth(IImage* image) {
    if (!image) return 0;
    int32_t wide = 0, tall = 0;
    image->GetContentSize(wide, tall);
    return wide;
}

}  // namespace

// ============================================================================
// Section header
// ============================================================================

CSectionHeader::CSectionHeader(SectionedListPanel* list, const char* name, int32_t sectionID)
    : Label(list, name, ""), m_iSectionID(sectionID), m_pList(list) {
    // This header is made for a named section: the name becomes the panel's name and the label
    // text starts empty. Construct then runs on a finished Label, whose image list it needs.
    Construct();
    SetBackgroundPainted(false);
}

// Here the panel's own name is fixed and the wide string becomes the label's text instead. The
// header starts hidden, so whoever makes it must show it.
CSectionHeader::CSectionHeader(SectionedListPanel* list, const char16_t* name, int32_t sectionID)
    : Label(list, "SectionHeader", ""), m_iSectionID(sectionID), m_pList(list) {
    SetText(name);
    SetShown(false);
    Construct();
}

// Both constructors share this setup. Asking for the three maps once registers this class before a
// message, animation or key needs them. The text image is then given no slot and the list is
// emptied, so that from here on slot numbers equal column numbers and DoLayout sees a count of 0.
void CSectionHeader::Construct() {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    MoveTextImage(-1);
    RemoveAllImages();
}

CSectionHeader::~CSectionHeader() {
    // The label's list holds plain pointers to the text images this header owns, so the list is
    // emptied before they are deleted. The other order would leave the label pointing at freed
    // images.
    RemoveAllImages();
    FreeTextImages();
}

MessageMap* CSectionHeader::GetMessageMap() {
    // The static is filled on the first call and shared by all headers afterwards, so the linking
    // to Label's map runs once. The lambda's captured pointer is used only during that first call.
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap(ClassName());
        LinkMessageMap(m, Label::GetMessageMap(), &ClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* CSectionHeader::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap(ClassName());
        LinkAnimationMap(m, Label::GetAnimationMap(), &ClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* CSectionHeader::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap(ClassName());
        LinkKeyBindingMap(m, Label::GetKeyBindingMap(), &ClassName);
        return m;
    }();
    return map;
}

// The header takes ownership of the record and releases the one it held before. The caller must
// hand over a copy of its own and must not delete it afterwards; null leaves the header without
// data.
void CSectionHeader::SetHeaderData(KeyValues* copy) { m_pData.reset(copy); }

// This deletes the images but does not touch the label's list. Empty that list first whenever it
// may still point at them.
void CSectionHeader::FreeTextImages() {
    for (TextImage* image : m_TextImages) delete image;
    m_TextImages.RemoveAll();
}

// This tells a text image made here from one borrowed from the image set, by comparing addresses.
// Null and borrowed images give null, so the layout can't write text into an image it does not
// own.
TextImage* CSectionHeader::OwnedTextImage(IImage* image) {
    for (TextImage* own : m_TextImages)
        if (static_cast<IImage*>(own) == image) return own;
    return nullptr;
}

void CSectionHeader::ApplyScheme(IScheme* scheme) {
    Label::ApplyScheme(scheme);
    // These two colours are stored before the images are dropped because the rebuild in DoLayout
    // copies the foreground colour and the font into each new text image.
    SetForegroundColor(LookupSchemeColor("SectionedListPanel.HeaderTextColor", scheme));
    m_DividerColor = LookupSchemeColor("SectionedListPanel.DividerColor", scheme);
    SetBackgroundColor(LookupSchemeColor("SectionedListPanelHeader.BgColor", GetBackgroundColor(), scheme));
    if (scheme) SetTextFont(scheme->GetFont("DefaultVerySmall", IsProportional()));
    // The column images take the new font and colour when the next layout
    // builds them again.
    RemoveAllImages();
    // RemoveAllImages brought the slot count to 0, which differs from the column count of a
    // section with columns, and that difference is what makes the next layout rebuild. The old
    // text images stay owned until then.
    ScheduleLayout();
}

void CSectionHeader::Paint() {
    Label::Paint();
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    // The divider is a line one pixel high just above the bottom edge. In a header 100 wide and 20
    // tall it runs from (1, 18) to (98, 19), right and bottom ends excluded.
    surface->DrawSetColor(m_DividerColor);
    surface->DrawFilledRect(1, tall - 2, wide - 2, tall - 1);
}

void CSectionHeader::DoLayout() {
    Label::DoLayout();
    const int32_t count = m_pList->SectionColumnCount(m_iSectionID);
    // Slots are rebuilt only when their number differs from the column count; otherwise the
    // existing images are kept and just get new text and clips below. A section without columns
    // skips both this and the loops.
    if (count > 0 && count != ImageCount()) {
        // Emptied first: a list of more slots than columns would otherwise
        // never match the count again.
        RemoveAllImages();
        FreeTextImages();
        for (int32_t i = 0; i < count; ++i) {
            IImage* image = nullptr;
            // An image column borrows its picture from the list's set and may get null, which the
            // passes below treat as an empty cell. Other columns get a text image owned by
            // m_TextImages, since the label's slot does not own it.
            if (m_pList->SectionColumnFlags(m_iSectionID, i) & ColumnHeaderImage) {
                image = ImageFromSet(m_pList->GetImageSet(), m_pData.get(), m_pList->SectionColumnName(m_iSectionID, i));
            } else {
                auto* text = new TextImage("");
                text->SetTextFont(GetTextFont());
                text->SetColor(GetForegroundColor());
                m_TextImages.Append(text);
                image = text;
            }
            PutImage(i, image, 0);
        }
    }

    // Twice: the first pass sets the header texts, whose content widths
    // decide the spans of the second.
    for (int32_t pass = 0; pass < 2; ++pass) {
        int32_t x = 0;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t flags = m_pList->SectionColumnFlags(m_iSectionID, i);
            const int32_t width = m_pList->SectionColumnWidth(m_iSectionID, i);
            IImage* image = ImageAt(i);
            // An empty cell needs no clip, but its width must still be added or the columns after
            // it would shift left.
            if (!image) {
                x += width;
                continue;
            }
            const int32_t contentWide = ContentWidth(image);
            // A header text may run on over later columns that show nothing.
            int32_t span = width;
            // Columns 100 and 50 wide, the second with an empty text, give the first a span of 150
            // and the limits 0 and 148. The last column has nothing after it, and a right-aligned
            // one keeps to its own width.
            if (!(flags & ColumnRightAligned) && i != count - 1) {
                for (int32_t j = i + 1; j < count; ++j) {
                    IImage* later = ImageAt(j);
                    if (!later || ContentWidth(later) == 0) span += m_pList->SectionColumnWidth(m_iSectionID, j);
                }
            }
            const int32_t extent = span >= 0 ? span : contentWide;
            if (flags & ColumnRightAligned)
                SetImageClip(i, x + extent - contentWide, x + contentWide - kCellEndGap);
            else
                SetImageClip(i, x, x + extent - kCellEndGap);
            x += width;
            if (!(flags & ColumnHeaderImage)) {
                if (TextImage* text = OwnedTextImage(image)) {
                    // The text is set after this column's clip was computed, so new text affects
                    // clips only in the next pass. The resize is needed because ContentWidth reads
                    // the image's measured size.
                    text->SetText(m_pList->SectionColumnText(m_iSectionID, i));
                    text->ResizeToContent();
                }
            }
        }
    }
}

// ============================================================================
// Item row
// ============================================================================

CItemButton::CItemButton(SectionedListPanel* list, int32_t itemID)
    : Label(list, nullptr, "< item >"), m_pList(list), m_iID(itemID) {
    // The row sets up its maps and empties its slots as a section header does, so column i can
    // live in slot i. Its background stays unpainted until SetRowColours marks it selected.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetBackgroundPainted(false);
    MoveTextImage(-1);
    RemoveAllImages();
}

CItemButton::~CItemButton() {
    // Borrowed pointers leave the label's list before the text images behind them are deleted, as
    // in the section header.
    m_pData.reset();
    RemoveAllImages();
    FreeTextImages();
    m_iSectionID = -1;
}

MessageMap* CItemButton::GetMessageMap() {
    static MessageMap* map = [this] {
        MessageMap* m = GetOrCreateMessageMap(ClassName());
        LinkMessageMap(m, Label::GetMessageMap(), &ClassName);
        return m;
    }();
    return map;
}

AnimationVarMap* CItemButton::GetAnimationMap() {
    static AnimationVarMap* map = [this] {
        AnimationVarMap* m = GetOrCreateAnimationMap(ClassName());
        LinkAnimationMap(m, Label::GetAnimationMap(), &ClassName);
        return m;
    }();
    return map;
}

KeyBindingMap* CItemButton::GetKeyBindingMap() {
    static KeyBindingMap* map = [this] {
        KeyBindingMap* m = GetOrCreateKeyBindingMap(ClassName());
        LinkKeyBindingMap(m, Label::GetKeyBindingMap(), &ClassName);
        return m;
    }();
    return map;
}

// Ownership of the record passes to the row, and the previous record is released. No layout is
// asked for here, so new data appears in the cells when DoLayout next runs.
void CItemButton::SetData(KeyValues* copy) { m_pData.reset(copy); }

void CItemButton::FreeTextImages() {
    for (TextImage* image : m_TextImages) delete image;
    m_TextImages.RemoveAll();
}

TextImage* CItemButton::OwnedTextImage(IImage* image) {
    for (TextImage* own : m_TextImages)
        if (static_cast<IImage*>(own) == image) return own;
    return nullptr;
}

// The slots are dropped even if both sections have the same number of columns. DoLayout compares
// only counts, so with three columns on each side it would keep text images in slots where the new
// section wants pictures. Assigning the same section again changes nothing.
void CItemButton::AssignSection(int32_t sectionID) {
    if (sectionID != m_iSectionID) {
        RemoveAllImages();
        FreeTextImages();
        ScheduleLayout();
    }
    m_iSectionID = sectionID;
}

// The background is painted only while the row is selected. A layout is needed as well as a
// repaint, because the text colours are chosen in DoLayout and stored in the text images.
void CItemButton::SetRowColours(bool selected) {
    m_bSelected = selected;
    SetBackgroundPainted(selected);
    ScheduleLayout();
    Repaint();
}

bool CItemButton::FocusInside() {
    IInputService* input = GetInputService();
    IPanelService* panels = GetPanelService();
    // The row counts as focused when it or a panel inside it, such as a child being typed into,
    // holds the focus. Without an input service or a handle the answer is false.
    if (!input || !GetHandle()) return false;
    const PanelHandle focus = input->GetFocus();
    return focus && (focus == GetHandle() || (panels && panels->HasParent(focus, GetHandle())));
}

void CItemButton::ApplyScheme(IScheme* scheme) {
    Label::ApplyScheme(scheme);
    // These colours are only stored here. DoLayout picks among the text colours and
    // PaintBackground among the background ones, according to selection, focus and editing.
    m_TextColor = LookupSchemeColor("SectionedListPanel.TextColor", scheme);
    m_BgColor = LookupSchemeColor("SectionedListPanel.BgColor", GetBackgroundColor(), scheme);
    m_BrightTextColor = LookupSchemeColor("SectionedListPanel.BrightTextColor", scheme);
    m_SelectedTextColor = LookupSchemeColor("SectionedListPanel.SelectedTextColor", scheme);
    m_OutOfFocusSelectedTextColor = LookupSchemeColor("SectionedListPanel.OutOfFocusSelectedTextColor", scheme);
    m_SelectedBgColor = LookupSchemeColor("SectionedListPanel.SelectedBgColor", scheme);
    m_OutOfFocusSelectedBgColor = LookupSchemeColor("SectionedListPanel.OutOfFocusSelectedBgColor", scheme);
    // The cells are built again, in the scheme's font, by the next layout.
    RemoveAllImages();
    ScheduleLayout();
}

// Gaining or losing focus changes a selected row's text colour, which only a layout applies, and
// its background, which a repaint applies.
void CItemButton::SetFocus() {
    ScheduleLayout();
    Repaint();
}

void CItemButton::KillFocus() {
    ScheduleLayout();
    Repaint();
}

void CItemButton::PaintBackground() {
    ISurfaceService* surface = GetSurfaceService();
    if (!surface) return;
    Color colour = m_BgColor;
    // While a cell is being edited the row keeps its plain background even if selected; DoLayout
    // withholds the selected text colours in the same case, unless the row overrides its colours.
    if (m_bSelected && !m_pList->EditingCell())
        colour = FocusInside() ? m_SelectedBgColor : m_OutOfFocusSelectedBgColor;
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    surface->DrawSetColor(colour);
    surface->DrawFilledRect(0, 0, wide, tall);
}

void CItemButton::HandleMousePressed(int32_t code) {
    // Listeners hear of the click before the selection moves, so a handler that asks for the
    // selected row at that moment may still get the earlier one. Codes other than 0 and 1 send
    // nothing but still select the row.
    if (code == 0) {
        m_pList->NotifyListeners(new KeyValues("ItemLeftClick", "itemID", m_iID));
    } else if (code == 1) {
        auto* message = new KeyValues("ItemContextMenu", "itemID", m_iID);
        message->SetPtr("SubPanel", this);
        m_pList->NotifyListeners(message);
    }
    m_pList->SelectRow(this);
}

void CItemButton::HandleMouseDoublePressed(int32_t code) {
    // Only button 0 has a double press of its own. For another button the second press must act as
    // a plain one, or a fast second click would be lost.
    if (code != 0) {
        HandleMousePressed(code);
        return;
    }
    m_pList->NotifyListeners(new KeyValues("ItemDoubleLeftClick", "itemID", m_iID));
    // The list then handles the double press as if Enter had been typed, so both ways of
    // activating an item share one path.
    m_pList->HandleKeyCodeTyped(KEY_ENTER);
    m_pList->SelectRow(this);
}

void CItemButton::DoLayout() {
    const int32_t count = m_pList->SectionColumnCount(m_iSectionID);
    // The code below reads m_pData without further checks and needs at least one column, so both
    // conditions must leave here.
    if (!m_pData || count < 1) {
        SetText("< unset >");
        Label::DoLayout();
        return;
    }

    if (count != ImageCount()) {
        // Emptied first: a list of more slots than columns would otherwise
        // never come down to the count.
        RemoveAllImages();
        FreeTextImages();
        // Image columns are skipped because the loop below looks up their picture at each layout.
        // If such columns come last, no text fills their slots, so nulls are appended: two texts
        // and a final image column give 2 slots, then 3. Without that the counts would differ and
        // each layout would rebuild.
        for (int32_t i = 0; i < count; ++i) {
            if (m_pList->SectionColumnFlags(m_iSectionID, i) & ColumnImage) continue;
            auto* text = new TextImage("");
            text->SetTextFont(GetTextFont());
            m_TextImages.Append(text);
            PutImage(i, text, 0);
        }
        while (ImageCount() < count) AppendImage(nullptr, 0);
    }

    const bool editing = m_pList->EditingCell();
    const bool focused = m_bSelected && FocusInside();
    int32_t x = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = m_pList->SectionColumnName(m_iSectionID, i);
        const int32_t flags = m_pList->SectionColumnFlags(m_iSectionID, i);
        const int32_t width = m_pList->SectionColumnWidth(m_iSectionID, i);

        if (flags & ColumnImage) {
            // The picture is looked up again each time, so a changed number in the record shows at
            // the next layout without a rebuild.
            PutImage(i, ImageFromSet(m_pList->GetImageSet(), m_pData.get(), name), 0);
        } else if (TextImage* text = OwnedTextImage(ImageAt(i))) {
            // Wide values are shown as they are; 8-bit ones go through the
            // text image's token lookup.
            if (m_pData->GetValueType(name) == KeyValues::TYPE_WSTRING)
                text->SetText(m_pData->GetWString(name, u""));
            else
                text->SetText(m_pData->GetString(name, ""));
            // The content must be measured after the new text is set, because the width read below
            // decides the clip and, in columns of negative width, the column's extent.
            text->ResizeToContent();
            Color colour;
            if (m_bOverrideColors)
                colour = focused ? m_SelectedTextColor : GetForegroundColor();
            else if (m_bSelected && !editing)
                colour = focused ? m_SelectedTextColor : m_OutOfFocusSelectedTextColor;
            else
                colour = (flags & ColumnBright) ? m_BrightTextColor : m_TextColor;
            text->SetColor(colour);
        }

        // A negative width means the column is as wide as its content: -1 with a 40 pixel text
        // gives an extent of 40. For a cell 50 wide at x = 100, right alignment with 30 pixel
        // content gives the limits 120 and 148, and half indent with 20 pixel content gives 110
        // and 138.
        const int32_t contentWide = ContentWidth(ImageAt(i));
        const int32_t extent = width >= 0 ? width : contentWide;
        // The limits are measured from the row's left edge, as the label
        // reads them: only the first column is held inside its cell.
        if (i == 0 && !(flags & ColumnImage))
            SetImageClip(i, x + kFirstColumnIndent, x + extent - kFirstColumnEndGap);
        else if (flags & ColumnHalfIndent)
            SetImageClip(i, x + contentWide / 2, x + extent - contentWide / 2 - kCellEndGap);
        else if (flags & ColumnRightAligned)
            SetImageClip(i, x + extent - contentWide, x + extent - kCellEndGap);
        else
            SetImageClip(i, x, x + extent - kCellEndGap);
        // The step is the extent, not the width, so a column of negative width moves the next one
        // right by its content.
        x += extent;
    }
    // The label lays out last, once the slots, texts and clips it works from are up to date.
    Label::DoLayout();
}

// The position comes from adding up the extents of the columns before the wanted one, with the
// same rule for negative widths as DoLayout. Widths 100 and 50 put column 1 at x = 100 with wide =
// 50. A column number outside the section leaves wide at 0, which callers can test.
void CItemButton::ColumnRectangle(int32_t column, int32_t& x, int32_t& wide) {
    x = wide = 0;
    const int32_t count = m_pList->SectionColumnCount(m_iSectionID);
    for (int32_t i = 0; i < count; ++i) {
        IImage* image = ImageAt(i);
        if (!image) continue;
        const int32_t width = m_pList->SectionColumnWidth(m_iSectionID, i);
        const int32_t extent = width >= 0 ? width : ContentWidth(image);
        if (i == column) {
            wide = extent;
            return;
        }
        x += extent;
    }
}

}  // namespace tessel
