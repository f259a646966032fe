// The close-caption display.
//
//   Tags           reading "<name:value>" mark-up
//   Items          one piece of caption text and its fading
//   Element        construction, fonts, reset
//   Adding text    a caption text split at its delay tags into items
//   Layout         an item cut into runs of one font and colour
//   Tick           visibility and the items' clocks
//   Paint          the growing box, the stack of items, scrolling
#include "hud/closecaption.h"

#include "hud/captionmanager.h"
#include "hud/captionrequest.h"
#include "hud/captionvars.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "hud/hudmanager.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "lattice/strtools.h"
#include "math/spline.h"
#include "plinth/dbg.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

namespace {

bool StartsWith(const char16_t* text, const char16_t* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (*text != *prefix) return false;
    return true;
}

// Widths are summed character by character, without regard to pairs, so LayoutItem can build up a
// run's width and split it again. Without a surface the result is 0.
int32_t TextWidth(HFont font, const char16_t* text, int32_t length) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return 0;
    int32_t wide = 0;
    for (int32_t i = 0; i < length; ++i) wide += surface->GetCharacterWidth(font, text[i]);
    return wide;
}

int32_t FontTall(HFont font) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    return surface ? surface->GetFontTall(font) : 0;
}

// Maps 0..1 to 0..255 by truncation, so 0.5 gives 127. The negated test also sends NaN to 0, which
// has no defined conversion to an integer.
int32_t AlphaByte(float alpha) {
    const float v = alpha * 255.0f;
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<int32_t>(v);
}

void CC_CloseCaptionShowBlocks() {
    if (auto* caption = dynamic_cast<CHudCloseCaption*>(g_HudManager.FindHudElement("CHudCloseCaption")))
        caption->ToggleBlockDisplay();
}

}  // namespace

ConCommand cc_showblocks("cc_showblocks", &CC_CloseCaptionShowBlocks,
                         "Toggles showing which blocks are pending/loaded async.");

// ============================================================================
// Tags
// ============================================================================

bool Caption_ParseTag(const char16_t* text, int32_t pos, int32_t& end, CaptionTag_t& tag) {
    tag = CaptionTag_t{};
    int32_t i = pos + 1;
    int32_t n = 0;
    // A name too long for its array is cut but still read to its end, so end stays right. White
    // space also ends a name; end is then that white space and the value stays empty.
    for (; text[i] && text[i] != ':' && text[i] != '>' && !IsCLocaleSpace(text[i]); ++i)
        if (n + 1 < CaptionTag_t::kNameChars) tag.name[n++] = text[i];
    if (!text[i]) return false;
    if (text[i] == ':') {
        ++i;
        n = 0;
        // The value runs to the '>' and may itself hold colons, which playerclr needs. For
        // clr:255,0,0 in its brackets at pos 0, end is 12.
        for (; text[i] && text[i] != '>'; ++i)
            if (n + 1 < CaptionTag_t::kValueChars) tag.value[n++] = text[i];
        if (!text[i]) return false;
    }
    end = i;
    return true;
}

// Exact and case-sensitive: the tag's name must also end where the wanted one does, so a longer
// name that begins with it does not match.
bool Caption_TagIs(const CaptionTag_t& tag, const char16_t* name) {
    int32_t i = 0;
    for (; name[i]; ++i)
        if (tag.name[i] != name[i]) return false;
    return tag.name[i] == 0;
}

// Finds the first tag of that name. Each tag passed on the way overwrites tag, so its contents
// count only when true is returned; an unterminated tag ends the search.
bool Caption_GetTagValue(const char16_t* text, const char16_t* name, CaptionTag_t& tag) {
    if (!text) return false;
    for (int32_t i = 0; text[i]; ++i) {
        if (text[i] != '<') continue;
        int32_t end = 0;
        if (!Caption_ParseTag(text, i, end, tag)) return false;
        if (Caption_TagIs(tag, name)) return true;
        i = end;
    }
    return false;
}

bool Caption_HasTag(const char16_t* text, const char16_t* name) {
    CaptionTag_t tag;
    return Caption_GetTagValue(text, name, tag);
}

// Reads a decimal number by hand, so the point is a '.' under any locale. Reading stops at the
// first character that does not fit: 2.5s gives 2.5, and an empty value gives 0.
float Caption_TagNumber(const char16_t* value) {
    while (*value && IsCLocaleSpace(*value)) ++value;
    bool negative = false;
    if (*value == '+' || *value == '-') negative = *value++ == '-';
    double number = 0.0;
    for (; *value >= '0' && *value <= '9'; ++value) number = std::min(number * 10.0 + (*value - '0'), 1.0e9);
    if (*value == '.') {
        double scale = 0.1;
        for (++value; *value >= '0' && *value <= '9'; ++value, scale *= 0.1) number += (*value - '0') * scale;
    }
    return static_cast<float>(negative ? -number : number);
}

// separators[k] must directly follow number k, and the count read before the first mismatch is
// returned. With ",," the value 255,128,0 gives 3 and 255,128 gives 2; slots past the count are
// not written.
int32_t Caption_ReadInts(const char16_t* value, const char* separators, int32_t* out, int32_t count) {
    int32_t read = 0;
    const char16_t* c = value;
    while (read < count) {
        while (*c && IsCLocaleSpace(*c)) ++c;
        bool negative = false;
        if (*c == '+' || *c == '-') negative = *c++ == '-';
        // "%i": 0x for hexadecimal, a leading 0 for octal, else decimal.
        int32_t base = 10;
        // 0x counts as a prefix only with a hexadecimal digit behind it: 0x1F is 31, while 0xg
        // reads as 0 and stops at the x. 017 is 15, and 09 is 0 because 9 is no octal digit.
        if (c[0] == '0' && (c[1] == 'x' || c[1] == 'X') &&
            ((c[2] >= '0' && c[2] <= '9') || (c[2] >= 'a' && c[2] <= 'f') || (c[2] >= 'A' && c[2] <= 'F'))) {
            base = 16;
            c += 2;
        } else if (c[0] == '0') {
            base = 8;
        }
        int64_t number = 0;
        int32_t digits = 0;
        for (;; ++c, ++digits) {
            int32_t d;
            if (*c >= '0' && *c <= '9')
                d = *c - '0';
            else if (*c >= 'a' && *c <= 'f')
                d = *c - 'a' + 10;
            else if (*c >= 'A' && *c <= 'F')
                d = *c - 'A' + 10;
            else
                break;
            if (d >= base) break;
            // Saturates one above INT32_MAX, so that a negated number can still reach INT32_MIN;
            // the clamp below brings a positive one back to INT32_MAX.
            number = std::min<int64_t>(number * base + d, int64_t{INT32_MAX} + 1);
        }
        if (digits == 0) break;
        if (negative) number = -number;
        out[read++] = static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
        if (read == count) break;
        const char separator = separators[read - 1];
        if (separator == 0 || *c != static_cast<char16_t>(separator)) break;
        ++c;
    }
    return read;
}

// ============================================================================
// Items
// ============================================================================

CCaptionItem::CCaptionItem(const char16_t* text, float lifetime, float extraTime, float delay, bool valid,
                           bool fromPlayer)
    : m_flPreDisplayTime(delay + cc_predisplay_time.GetFloat()),
      m_flTimeToLive(lifetime),
      m_flInitialLifetime(lifetime),
      m_flExtraTime(extraTime),
      m_bValid(valid ? 1 : 0),
      m_bFromPlayer(fromPlayer ? 1 : 0) {
    int32_t n = 0;
    for (; text && text[n] && n < kMaxCaptionCharacters; ++n) m_szText[n] = text[n];
    m_szText[n] = 0;
    // A sound effect shows at once: both the delay and cc_predisplay_time are dropped.
    if (Caption_HasTag(m_szText, u"sfx")) m_flPreDisplayTime = 0.0f;
    CaptionTag_t length;
    if (Caption_GetTagValue(m_szText, u"len", length)) m_flTimeToLive = Caption_TagNumber(length.value);
}

float CCaptionItem::GetAlpha(float hidden, float fadeIn, float fadeOut) const {
    const float elapsed = m_flInitialLifetime - m_flTimeToLive;
    float alpha;
    // With hidden 0.25 and fadeIn 0.5, an elapsed 0.5 gives (0.5 - 0.25) / 0.5 = 0.5. The 0.001
    // tests avoid dividing by a time of zero.
    if (hidden + fadeIn > 0.001f && elapsed < hidden + fadeIn) {
        if (elapsed < hidden)
            alpha = 0.0f;
        else
            alpha = fadeIn > 0.001f ? (elapsed - hidden) / fadeIn : 1.0f;
    } else {
        // After the fade-in the remaining time alone decides: with fadeOut 0.5, 0.25 s left gives
        // 0.5.
        alpha = fadeOut > 0.001f && m_flTimeToLive < fadeOut ? m_flTimeToLive / fadeOut : 1.0f;
    }
    return std::clamp(alpha, 0.0f, 1.0f);
}

// ============================================================================
// Element
// ============================================================================

QM_HUD_PANEL_MAPS_DEFINE(CHudCloseCaption, "CHudCloseCaption", tessel::Panel)

CHudCloseCaption::CHudCloseCaption() : CHudElement("CHudCloseCaption"), tessel::Panel(nullptr, "HudCloseCaption") {
    GetMessageMap();
    // A function-local static, so the variables are added to the map once, by the first element
    // constructed.
    static const bool s_variables = [this] {
        tessel::AnimationVarMap* map = GetAnimationMap();
        using tessel::AddAnimationVar;
        AddAnimationVar<&CHudCloseCaption::m_flBackgroundAlpha>(map, "BgAlpha", "m_flBackgroundAlpha", "float",
                                                                "192");
        AddAnimationVar<&CHudCloseCaption::m_flGrowTime>(map, "GrowTime", "m_flGrowTime", "float", "0.25");
        AddAnimationVar<&CHudCloseCaption::m_flItemHiddenTime>(map, "ItemHiddenTime", "m_flItemHiddenTime", "float",
                                                               "0.2");
        AddAnimationVar<&CHudCloseCaption::m_flItemFadeInTime>(map, "ItemFadeInTime", "m_flItemFadeInTime", "float",
                                                               "0.15");
        AddAnimationVar<&CHudCloseCaption::m_flItemFadeOutTime>(map, "ItemFadeOutTime", "m_flItemFadeOutTime",
                                                                "float", "0.3");
        AddAnimationVar<&CHudCloseCaption::m_nTopOffset>(map, "topoffset", "m_nTopOffset", "int", "40");
        return true;
    }();
    (void)s_variables;
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    InitRequests();
    SetBorderPainted(false);
    SetBackgroundPainted(false);
    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->AddTickSignal(GetHandle(), 0);
}

CHudCloseCaption::~CHudCloseCaption() = default;

void CHudCloseCaption::LoadFonts() {
    tessel::ISchemeService* schemes = tessel::GetSchemeService();
    tessel::IScheme* scheme = schemes ? schemes->GetIScheme(GetScheme()) : nullptr;
    const char* const names[4] = {"CloseCaption_Normal", "CloseCaption_Italic", "CloseCaption_Bold",
                                  "CloseCaption_BoldItalic"};
    for (int32_t i = 0; i < 4; ++i) m_hFonts[i] = scheme ? scheme->GetFont(names[i], false) : 0;
    // The floor of 6 gives the box a height even without a font or surface; Paint does not let its
    // goal height fall below this.
    m_nLineHeight = std::max(FontTall(m_hFonts[0]), 6);
}

void CHudCloseCaption::LevelInit() {
    LoadFonts();
    ClearNoRepeat();
    ClearPendingRequests();
    m_bWarnedFullQueue = false;
}

// m_Visible holds plain pointers to items that m_Items owns, so both lists are emptied together.
// The lock is lifted as well.
void CHudCloseCaption::Reset() {
    m_Items.clear();
    ClearPendingRequests();
    m_Visible.clear();
    m_bLocked = false;
}

// ============================================================================
// Adding text
// ============================================================================

void CHudCloseCaption::AddCaptionText(const char16_t* text, float duration, const char* tokenNames, bool fromPlayer,
                                      bool direct) {
    if (!text) return;
    if (!direct) {
        if (!closecaption.GetBool()) {
            // A caption that arrives while the switch is off is not just ignored: it clears the
            // items on show and the pending requests too.
            Reset();
            return;
        }
        if (m_bLocked) return;
    }
    bool printable = false;
    for (const char16_t* c = text; *c && !printable; ++c) printable = !IsCLocaleSpace(*c);
    if (!printable) return;
    if (cc_subtitles.GetBool() && Caption_HasTag(text, u"sfx")) return;

    bool valid = true;
    if (StartsWith(text, u"!!!")) {
        valid = false;
    } else if (StartsWith(text, u"-->")) {
        // Marked missing by the caption compiler.
        valid = false;
        const int32_t trace = cc_captiontrace.GetInt();
        // From 2 up the text goes on to become an item, marker included.
        if (trace < 2) {
            if (trace == 1) Msg("Missing caption for '%s'\n", tokenNames ? tokenNames : "");
            return;
        }
    }

    // A caption never leaves before the one in front of it: it lives as long
    // as the newest item, and the difference comes off again once it leads.
    float lifetime = duration + cc_linger_time.GetFloat();
    float extra = 0.0f;
    // Example: duration 2 plus linger 1 is 3; with 5 left on the newest item, lifetime becomes 5
    // and extra 2. Paint takes the 2 off when the item first leads the visible stack.
    if (!m_Items.empty()) {
        const float newest = m_Items.back()->m_flTimeToLive;
        if (newest > lifetime) extra = newest - lifetime;
        if (lifetime <= newest) lifetime = newest;
    }

    char16_t segment[kMaxCaptionCharacters + 1];
    int32_t length = 0;
    float delay = 0.0f;
    const auto append = [&](char16_t c) {
        if (length < kMaxCaptionCharacters) segment[length++] = c;
    };
    // Empty segments make no item, so a delay tag at the start of the text leaves no blank one
    // behind.
    const auto flush = [&] {
        segment[length] = 0;
        if (length > 0)
            m_Items.push_back(std::make_unique<CCaptionItem>(segment, lifetime, extra, delay, valid, fromPlayer));
        length = 0;
    };
    for (int32_t i = 0; text[i]; ++i) {
        if (text[i] != '<') {
            append(text[i]);
            continue;
        }
        CaptionTag_t tag;
        int32_t end = 0;
        // An unterminated tag drops the rest of the text; what was gathered before it still
        // becomes an item below.
        if (!Caption_ParseTag(text, i, end, tag)) break;
        if (Caption_TagIs(tag, u"delay")) {
            // The text so far is flushed before delay changes, as it belongs to the old one.
            // Delays replace each other, and OnTick counts the items down side by side, so each is
            // measured from the adding of the caption: without sfx tags, delays 1 and 3 start
            // their items 2 s apart.
            flush();
            delay = std::max(Caption_TagNumber(tag.value), 0.0f);
        } else {
            // Other tags stay in the segment, brackets included: the item's constructor looks for
            // sfx and len, LayoutItem for line breaks, colours and styles.
            for (int32_t j = i; j <= end; ++j) append(text[j]);
        }
        i = end;
    }
    flush();
}

// ============================================================================
// Layout
// ============================================================================

struct CHudCloseCaption::LayoutCursor {
    char16_t run[kMaxCaptionCharacters + 1];
    int32_t runLength = 0;
    int32_t x = 0, y = 0;
    int32_t runWidth = 0;
    bool bold = false, italic = false;
    Color colour{255, 255, 255, 255};
    // Set before AddWorkUnit to make the run it emits the last of its line.
    bool newLine = false;
    HFont font = 0;
    // The last white space of the run and the run's width just after it.
    int32_t whiteSpace = -1;
    int32_t widthAfterWhiteSpace = 0;
};

// Turns the run into a unit at the cursor and moves on: to its right when only colour or style
// changes, to the start of the next line when newLine is set. White space recorded for the old run
// is void afterwards.
void CHudCloseCaption::AddWorkUnit(CCaptionItem* item, LayoutCursor& cursor) {
    cursor.whiteSpace = -1;
    // An empty run keeps a pending line break for the next one, so empty
    // lines collapse.
    if (cursor.runLength == 0) return;
    const int32_t tall = FontTall(cursor.font);
    auto unit = std::make_unique<CaptionWorkUnit_t>();
    unit->x = cursor.x;
    unit->y = cursor.y;
    unit->width = cursor.runWidth;
    unit->height = tall;
    unit->bold = cursor.bold ? 1 : 0;
    unit->italic = cursor.italic ? 1 : 0;
    unit->text.assign(cursor.run, static_cast<size_t>(cursor.runLength));
    unit->font = cursor.font;
    unit->colour = cursor.colour;
    item->m_nWidth = std::max(item->m_nWidth, cursor.x + cursor.runWidth);
    item->m_nHeight = std::max(item->m_nHeight, cursor.y + tall);
    item->m_Units.push_back(std::move(unit));

    cursor.runLength = 0;
    cursor.x += cursor.runWidth;
    cursor.runWidth = 0;
    if (cursor.newLine) {
        cursor.y += tall;
        cursor.x = 0;
        cursor.newLine = false;
    }
}

// Walks the text once, gathering characters into a run and emitting it when font, colour or line
// changes, so each unit can be drawn with one call. The result fits one width; Paint calls this
// only while m_bLaidOut is 0.
void CHudCloseCaption::LayoutItem(CCaptionItem* item, int32_t availableWidth) {
    auto cursor = std::make_unique<LayoutCursor>();
    std::vector<Color> colours;
    const char16_t* text = item->m_szText;

    for (int32_t i = 0; text[i]; ++i) {
        if (text[i] == '<') {
            CaptionTag_t tag;
            int32_t end = 0;
            if (!Caption_ParseTag(text, i, end, tag)) break;
            i = end;
            if (Caption_TagIs(tag, u"cr")) {
                cursor->newLine = true;
                AddWorkUnit(item, *cursor);
            } else if (Caption_TagIs(tag, u"clr") || Caption_TagIs(tag, u"playerclr")) {
                AddWorkUnit(item, *cursor);
                // A tag without a value closes the latest colour: after red and then green, it
                // returns to red.
                if (tag.value[0] == 0) {
                    // One pushed colour is the base and stays.
                    if (colours.size() >= 2) {
                        colours.pop_back();
                        cursor->colour = colours.back();
                    }
                    continue;
                }
                int32_t c[6];
                const bool player = Caption_TagIs(tag, u"playerclr");
                // playerclr carries two colours as r,g,b:r,g,b, the first for the local player's
                // own captions and the second for others. An incomplete value changes nothing and
                // is not pushed.
                if (player ? Caption_ReadInts(tag.value, ",,:,,", c, 6) != 6
                           : Caption_ReadInts(tag.value, ",,", c, 3) != 3)
                    continue;
                const int32_t* rgb = player && !item->m_bFromPlayer ? c + 3 : c;
                cursor->colour = Color(rgb[0], rgb[1], rgb[2], 255);
                colours.push_back(cursor->colour);
            } else if (Caption_TagIs(tag, u"B")) {
                AddWorkUnit(item, *cursor);
                cursor->bold = !cursor->bold;
            } else if (Caption_TagIs(tag, u"I")) {
                AddWorkUnit(item, *cursor);
                cursor->italic = !cursor->italic;
            }
            continue;
        }

        const char16_t c = text[i];
        cursor->font = FontOf(cursor->bold, cursor->italic);
        const int32_t wide = TextWidth(cursor->font, &c, 1);
        // Example with 10 pixels per character and 45 available: "aa bb" overflows at the second
        // b. The run is cut to "aa", the b already gathered is carried over, and the next line
        // becomes "bb".
        if (cursor->x + cursor->runWidth + wide > availableWidth) {
            if (cursor->whiteSpace >= 0) {
                // Break after the last white space and carry the word that
                // started after it to the next line.
                char16_t fragment[kMaxCaptionCharacters + 1];
                const int32_t start = cursor->whiteSpace + 1;
                const int32_t fragmentLength = cursor->runLength - start;
                // Saved before AddWorkUnit, which empties the run and forgets the white space.
                std::copy(cursor->run + start, cursor->run + cursor->runLength, fragment);
                cursor->runLength = cursor->whiteSpace;
                cursor->runWidth = cursor->widthAfterWhiteSpace;
                cursor->newLine = true;
                AddWorkUnit(item, *cursor);
                std::copy(fragment, fragment + fragmentLength, cursor->run);
                cursor->runLength = fragmentLength;
                // Measured anew, because runWidth was cut back to the part before the break. One
                // font serves for all of it, since a style tag ends the run.
                cursor->runWidth = TextWidth(cursor->font, fragment, fragmentLength);
            } else {
                cursor->newLine = true;
                AddWorkUnit(item, *cursor);
            }
        }
        cursor->run[cursor->runLength++] = c;
        cursor->runWidth += wide;
        if (IsCLocaleSpace(c)) {
            cursor->whiteSpace = cursor->runLength - 1;
            cursor->widthAfterWhiteSpace = cursor->runWidth;
        }
    }
    // The last run has no tag or overflow to end it, so it is emitted here.
    cursor->newLine = true;
    AddWorkUnit(item, *cursor);
    item->m_bLaidOut = 1;
}

// ============================================================================
// Tick
// ============================================================================

void CHudCloseCaption::OnTick() {
    // Comes first, so items it adds are already seen by the empty test and the clocks below.
    ProcessPendingRequests();
    bool shown;
    // Forced visibility outlasts the last item by this one tick; from the next tick on the switch
    // decides again.
    if (m_bForcedVisible) {
        shown = true;
        if (m_Items.empty()) m_bForcedVisible = false;
    } else {
        shown = closecaption.GetBool();
    }
    m_bTickShown = shown;
    if (IsShown() != shown) SetShown(shown);

    const float dt = engineglobals::FrameTime();
    for (const auto& item : m_Items) {
        // The clocks run one after the other: the lifetime stands still until pre-display has
        // reached 0.
        if (item->m_flPreDisplayTime > 0.0f)
            item->m_flPreDisplayTime = std::max(item->m_flPreDisplayTime - dt, 0.0f);
        else
            item->m_flTimeToLive = std::max(item->m_flTimeToLive - dt, 0.0f);
    }

    // An expired item stays while a live one is in front of it, so the
    // stack never closes a gap above a caption still being read.
    bool liveSeen = false;
    // With expired, live, expired in that order, the first goes and the third stays until the live
    // one ends. Items in pre-display are kept and do not count as live.
    for (size_t i = 0; i < m_Items.size();) {
        const CCaptionItem& item = *m_Items[i];
        if (item.m_flPreDisplayTime > 0.0f) {
            ++i;
        } else if (item.m_flTimeToLive > 0.0f) {
            liveSeen = true;
            ++i;
        } else if (!liveSeen) {
            m_Items.erase(m_Items.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// ============================================================================
// Paint
// ============================================================================

void CHudCloseCaption::PaintBlocks() {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    // Squares of 8 pixels in steps of 9 make 39 to a row, x running from 50 to 392; each file
    // starts on a new row.
    constexpr int32_t kLeft = 50, kStep = 9, kSide = 8, kWrap = 400;
    CAsyncCaptionResourceManager& manager = Get_CaptionResourceManager();
    const CaptionFileList& files = manager.Files();
    int32_t x = kLeft, y = 0;
    for (size_t file = 0; file < files.size(); ++file) {
        const int32_t blockCount = files[file]->header.blockCount;
        for (int32_t block = 0; block < blockCount; ++block) {
            bool present = false, reading = false, read = false;
            manager.GetBlockState(static_cast<int32_t>(file), block, present, reading, read);
            if (!present)
                surface->DrawSetColor(0, 0, 0, 127);
            else if (reading)
                surface->DrawSetColor(0, 0, 255, 127);
            else if (read)
                surface->DrawSetColor(0, 255, 0, 127);
            else  // evicted from the cache
                surface->DrawSetColor(255, 255, 0, 127);
            surface->DrawFilledRect(x, y, x + kSide, y + kSide);
            x += kStep;
            if (x >= kWrap) {
                x = kLeft;
                y += kStep;
            }
        }
        x = kLeft;
        y += kStep;
    }
}

int32_t CHudCloseCaption::ScrollOffset(CCaptionItem* item, int32_t availableHeight, int32_t& fadingUnit,
                                       float& fadingAlpha) {
    // Scrolls an item too tall for the box unit by unit over its lifetime and returns how far it
    // has moved up. fadingUnit is the unit now leaving, or -1.
    fadingUnit = -1;
    fadingAlpha = 1.0f;
    const int32_t overflow = item->m_nHeight - availableHeight;
    const int32_t units = static_cast<int32_t>(item->m_Units.size());
    // Only as many units scroll away as cover the overflow: ten of height 20, one to a line, in a
    // box of 150 overflow by 50, which takes 3 steps (60).
    int32_t steps = units;
    int32_t sum = 0;
    for (int32_t i = 0; i < units; ++i) {
        sum += item->m_Units[static_cast<size_t>(i)]->height;
        if (sum >= overflow) {
            steps = i + 1;
            break;
        }
    }
    if (steps <= 0 || !(item->m_flInitialLifetime > 0.0f)) return 0;
    const float timePerStep = item->m_flInitialLifetime / static_cast<float>(steps);
    const float elapsed = item->m_flInitialLifetime - item->m_flTimeToLive;
    // Example: those 3 steps in a lifetime of 6 take 2 s each; 4.625 s in, k is 2 and t is 0.625.
    const int32_t k = std::clamp(static_cast<int32_t>(std::floor(elapsed / timePerStep)), 0, steps);
    if (k == 0) return 0;
    int32_t previous = 0;  // the first k - 1 units
    for (int32_t i = 0; i < k - 1; ++i) previous += item->m_Units[static_cast<size_t>(i)]->height;
    const int32_t full = previous + item->m_Units[static_cast<size_t>(k - 1)]->height;
    const float t = elapsed - static_cast<float>(k) * timePerStep;
    // In the first half second of a step the unit fades where it stands, so the offset still
    // counts only the units before it.
    if (t < 0.5f) {
        CaptionWorkUnit_t& unit = *item->m_Units[static_cast<size_t>(k - 1)];
        const float now = engineglobals::Now();
        // The fade is timed from the first paint that sees it, with 0 meaning not begun; it is
        // complete half a second later.
        if (unit.fadeStart == 0.0f) unit.fadeStart = now;
        fadingUnit = k - 1;
        fadingAlpha = std::clamp(1.0f - 2.0f * (now - unit.fadeStart), 0.0f, 1.0f);
        return previous;
    }
    // Then the gap closes within a quarter second: in the example (0.625 - 0.5) * 4 = 0.5 of 20,
    // so the offset is 20 + 10 = 30. From t = 0.75 on it is the full 40.
    if (t < 1.0f)
        return previous +
               static_cast<int32_t>(std::ceil(std::min(1.0f, (t - 0.5f) * 4.0f) * static_cast<float>(full - previous)));
    return full;
}

void CHudCloseCaption::DrawItem(CCaptionItem* item, int32_t x, int32_t y, int32_t scrollOffset,
                                int32_t availableHeight, int32_t fadingUnit, float fadingAlpha) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    const float alpha = item->GetAlpha(m_flItemHiddenTime, m_flItemFadeInTime, m_flItemFadeOutTime);
    for (size_t i = 0; i < item->m_Units.size(); ++i) {
        const CaptionWorkUnit_t& unit = *item->m_Units[i];
        // Where the unit lies in the item's window, which scrolls.
        const int32_t windowY = unit.y - scrollOffset;
        float unitAlpha = alpha;
        if (static_cast<int32_t>(i) == fadingUnit) {
            unitAlpha = alpha * fadingAlpha;
        } else {
            // Units scrolled off the top are skipped, except the fading one, which is handled
            // before this test.
            if (windowY < 0) continue;
            if (windowY > availableHeight) {
                if (unit.height <= 0) continue;
                // Below the window a unit thins out over a quarter of its height and then
                // vanishes: 2 pixels past the limit with height 20 feeds 2 / 5 = 0.4 to the curve.
                // The negated test also skips a NaN.
                const float m = Curve_Bias(static_cast<float>(windowY - availableHeight) /
                                               (static_cast<float>(unit.height) * 0.25f),
                                           0.2f);
                if (!(m <= 1.0f)) continue;
                unitAlpha = alpha * (1.0f - m);
            }
        }
        const int32_t tx = x + unit.x + 3;
        // For a scrolled item Paint passes y = 2 - scrollOffset, so this equals windowY + 2; the
        // offset must not be subtracted again.
        const int32_t ty = y + unit.y;
        Color colour = unit.colour;
        colour[3] = static_cast<uint8_t>(AlphaByte(unitAlpha * static_cast<float>(unit.colour.a()) / 255.0f));
        if (!item->m_bValid) {
            // A marker text stands out on a highlight, in white.
            surface->DrawSetColor(100, 100, 40, AlphaByte(unitAlpha));
            surface->DrawFilledRect(tx, ty, tx + unit.width + 2, ty + unit.height);
            colour = Color(255, 255, 255, AlphaByte(unitAlpha));
        }
        surface->DrawSetTextFont(unit.font);
        surface->DrawSetTextColor(colour);
        surface->DrawSetTextPos(tx, ty);
        surface->DrawPrintText(unit.text.data(), static_cast<int32_t>(unit.text.size()), 0);
    }
}

void CHudCloseCaption::Paint() {
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    if (m_bShowBlocks) PaintBlocks();

    const float now = engineglobals::Now();
    // 24 is a 12-pixel margin on either side, matching the x of 12 given to DrawItem and the 12
    // left below the stack.
    const int32_t availableWidth = wide - 24;
    const int32_t availableHeight = tall - m_nTopOffset - 24;
    const int32_t minVisible = cc_minvisibleitems.GetInt();

    // Rebuilt on each paint, because OnTick may have destroyed items the old pointers named.
    m_Visible.clear();
    int32_t total = 0;
    for (const auto& owned : m_Items) {
        CCaptionItem* item = owned.get();
        if (item->m_flPreDisplayTime > 0.0f) continue;
        if (!item->m_bLaidOut) LayoutItem(item, availableWidth);
        total += item->m_nHeight;
        m_Visible.push_back(item);
        // Older items leave the box to make room, unless this one would
        // not fit even alone: it scrolls instead.
        if (item->m_nHeight > availableHeight) continue;
        // Example: heights 40, 60 and 50 in a box of 100 with a minimum of 1: the third makes 150,
        // so both older ones go. The loop cannot empty the list, as the item just added fits
        // alone.
        while (total > availableHeight && static_cast<int32_t>(m_Visible.size()) > minVisible) {
            CCaptionItem* oldest = m_Visible.front();
            m_Visible.erase(m_Visible.begin());
            total -= oldest->m_nHeight;
            // Its time is ended instead of the item being erased, since m_Items is being walked
            // here; OnTick removes it.
            oldest->m_flTimeToLive = 0.0f;
        }
    }

    const float targetAlpha = m_Visible.empty() ? 0.0f : 1.0f;
    total = std::max(total, m_nLineHeight);
    // A new goal restarts the timing from the box's present height and alpha, so a change in
    // mid-growth does not jump.
    if (total != m_nGoalHeight || targetAlpha != m_flGoalAlpha) {
        m_nGoalHeight = total;
        m_flGoalAlpha = targetAlpha;
        m_flAnimStart = now;
        m_flAnimEnd = now + m_flGrowTime;
    }
    // With nothing to show and the box at rest, no background is drawn. Until then the empty box
    // is still painted as it fades.
    if (m_Visible.empty() && m_nCurrentHeight == m_nGoalHeight && m_flCurrentAlpha == m_flGoalAlpha) {
        m_flAnimStart = 0.0f;
        m_flAnimEnd = 0.0f;
        return;
    }

    bool shrinking = false;
    if (m_flAnimStart != 0.0f && m_flAnimEnd != 0.0f && m_flAnimEnd > m_flAnimStart) {
        const float f = std::clamp((now - m_flAnimStart) / (m_flAnimEnd - m_flAnimStart), 0.0f, 1.0f);
        shrinking = m_nGoalHeight < m_nCurrentHeight;
        // The fraction applies to the distance still left, not to the whole way. From 40 to 100, f
        // = 0.5 gives 70, f = 0.75 on the next paint gives 92, and f = 1 lands on 100.
        m_nCurrentHeight += static_cast<int32_t>(f * static_cast<float>(m_nGoalHeight - m_nCurrentHeight));
        m_flCurrentAlpha = std::clamp(m_flCurrentAlpha + f * (m_flGoalAlpha - m_flCurrentAlpha), 0.0f, 1.0f);
    } else {
        m_nCurrentHeight = m_nGoalHeight;
        m_flCurrentAlpha = m_flGoalAlpha;
    }

    const int32_t boxTop = std::max(0, tall - m_nCurrentHeight - 24);
    Color background = GetBackgroundColor();
    background[3] = static_cast<uint8_t>(AlphaByte(m_flBackgroundAlpha / 255.0f));
    DrawCorneredBox(0, boxTop, wide, tall - boxTop, background, m_flCurrentAlpha, false);

    // While the box closes its items hold still.
    int32_t y = tall - (shrinking ? total : m_nCurrentHeight) - 12;
    for (size_t i = 0; i < m_Visible.size(); ++i) {
        CCaptionItem* item = m_Visible[i];
        // Time added only to outlast the item in front comes off once; clearing m_flExtraTime
        // keeps later paints from taking it again.
        if (i == 0 && item->m_flExtraTime > 0.0f) {
            item->m_flTimeToLive = std::max(item->m_flTimeToLive - item->m_flExtraTime, 0.0f);
            item->m_flExtraTime = 0.0f;
        }
        if (item->m_nHeight > availableHeight) {
            int32_t fadingUnit = -1;
            float fadingAlpha = 1.0f;
            const int32_t offset = ScrollOffset(item, availableHeight, fadingUnit, fadingAlpha);
            // A scrolling item hangs from the top of the panel instead of following the box's
            // height.
            y = 2 - offset;
            DrawItem(item, 12, y, offset, availableHeight, fadingUnit, fadingAlpha);
        } else {
            DrawItem(item, 12, y, 0, availableHeight, -1, 1.0f);
        }
        y += item->m_nHeight;
        if (y >= tall) break;
    }
}

