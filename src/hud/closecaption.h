// Closed captions and subtitles: the HUD element that stacks caption texts
// in a box at the bottom of its panel, lays them out once into runs of one
// font and colour, scrolls the ones too tall for the box, fades them in and
// out and grows or shrinks the box with its contents.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tesselsurface.h"
#include "hud/captionfile.h"
#include "hud/hudelement.h"
#include "lattice/color.h"
#include "lattice/utlmap.h"
#include "lattice/utlsymbol.h"

class AsyncCaptionData_t;
class CBitStreamReader;
class CCaptionRequest;

// Longest caption text an item keeps, in characters, terminator excluded
// from the count: the caption compiler never writes longer entries, and
// layout works in buffers of this size.
constexpr int32_t kMaxCaptionCharacters = 2048;

// ---- Tags --------------------------------------------------------------------
// Caption texts carry mark-up tags "<name>" or "<name:value>".

// A tag as read: longer names and values are cut to fit.
struct CaptionTag_t {
    static constexpr int32_t kNameChars = 64;
    static constexpr int32_t kValueChars = 256;
    char16_t name[kNameChars] = {};
    char16_t value[kValueChars] = {};  // "" when the tag has none
};

// Reads the tag whose '<' is at text[pos]. The name runs to ':', '>',
// white space or the end; after ':' the value runs to '>' or the end.
// `end` is the position of the character that ended the tag (normally '>'),
// where scanning goes on after. False when the text ends inside the tag.
bool Caption_ParseTag(const char16_t* text, int32_t pos, int32_t& end, CaptionTag_t& tag);
bool Caption_TagIs(const CaptionTag_t& tag, const char16_t* name);
// Whether a tag of that name appears anywhere in the text.
bool Caption_HasTag(const char16_t* text, const char16_t* name);
// The value of the first tag of that name; false when there is none.
bool Caption_GetTagValue(const char16_t* text, const char16_t* name, CaptionTag_t& tag);
// A decimal number at the start of a value (sign, digits, fraction); 0 when
// there is none.
float Caption_TagNumber(const char16_t* value);
// Integers read as "%i" reads them, separated by the given characters in
// turn ("%i,%i,%i" is ",,"); answers how many were read.
int32_t Caption_ReadInts(const char16_t* value, const char* separators, int32_t* out, int32_t count);

// ---- Items -------------------------------------------------------------------

// A run of text in one font, style and colour, placed within its item.
struct CaptionWorkUnit_t {
    int32_t x = 0, y = 0;  // pixels, from the item's top left
    int32_t width = 0, height = 0;
    float fadeStart = 0.0f;  // seconds of the clock; 0 = not fading
    uint8_t bold = 0;
    uint8_t italic = 0;
    std::u16string text;
    HFont font = 0;
    Color colour{255, 255, 255, 255};
};

// One displayed piece of caption text.
class CCaptionItem {
public:
    // `text` is zero-terminated; at most kMaxCaptionCharacters are kept.
    // `delay` is seconds after the caption's arrival; the pre-display time
    // adds "cc_predisplay_time" to it.
    CCaptionItem(const char16_t* text, float lifetime, float extraTime, float delay, bool valid, bool fromPlayer);

    // 0..1 from the element's hidden, fade-in and fade-out seconds.
    float GetAlpha(float hidden, float fadeIn, float fadeOut) const;

    char16_t m_szText[kMaxCaptionCharacters + 1];
    float m_flPreDisplayTime;  // seconds until it shows
    float m_flTimeToLive;      // seconds left once shown
    float m_flInitialLifetime;
    float m_flExtraTime;  // taken off the time to live when it first leads the box
    uint8_t m_bValid;     // 0 for marker texts, drawn on a highlight
    int32_t m_nWidth = 0, m_nHeight = 0;  // pixels once laid out
    uint8_t m_bLaidOut = 0;
    uint8_t m_bFromPlayer;
    std::vector<std::unique_ptr<CaptionWorkUnit_t>> m_Units;
};

class CHudCloseCaption : public CHudElement, public tessel::Panel {
public:
    // The most requests that wait for their texts at once. A request waits
    // only until its block is read, a few ticks, and the box shows a handful
    // of captions at a time: sixty-four is more speech than anyone can read
    // before it is over, yet a server may send any number of "CloseCaption"
    // messages. Past it the oldest request is dropped for the newest (one
    // warning per level): a player reads captions to follow what is heard
    // now, and the oldest waiting are for sounds already over. Refusing the
    // newest instead would also let one request whose block never comes
    // hold back every later caption until the level ends.
    static constexpr int32_t kMaxPendingRequests = 64;

    CHudCloseCaption();
    ~CHudCloseCaption() override;
    QM_HUD_PANEL_MAPS();

    // Turns a finished caption text into items. `tokenNames` names the
    // tokens the text came from, for messages; direct captions pass even a
    // locked or switched-off display.
    void AddCaptionText(const char16_t* text, float duration, const char* tokenNames, bool fromPlayer, bool direct);

    // ---- Requests, caption files and language ----------------------------
    // Loads every copy of the caption file `fileName` found on the "GAME"
    // search paths (the same name, in any case, is not loaded twice); a
    // broken header is fatal.
    void LoadCaptionFiles(const char* fileName);
    // The one way into the pending list: `text` is one token, or with `split`
    // a sentence name followed by its words.
    void ProcessCaption(const char* text, bool split, float duration, bool fromPlayer, bool direct);
    void QueueCaptionToken(const char* token, float duration, bool fromPlayer, bool direct);
    void ProcessSentenceCaption(const char* sentence);
    // The commentary's captions: shown even when captions are off or locked.
    void ProcessCaptionDirect(const char* token, float duration, bool fromPlayer);
    // The user message "CloseCaption".
    void OnCloseCaptionMessage(CBitStreamReader& reader);
    // Start of every tick: asks for missing blocks and shows the requests
    // that are complete, oldest first, up to the first that is not.
    void ProcessPendingRequests();
    // Shows the text unless the no-repeat map holds it back; true when shown.
    bool AddTextUnlessRepeated(const char16_t* text, float duration, const char* tokenNames, bool fromPlayer,
                               bool direct);
    void AddRandomCaption();
    // From the block manager: a block's texts are in, or its read failed.
    void OnBlockLoaded(int32_t fileIndex, int32_t block, const AsyncCaptionData_t* record);
    void OnBlockFailed(int32_t fileIndex, int32_t block);
    // Level start and HUD reset: pending requests go; level start also
    // forgets what was shown.
    void ClearPendingRequests();
    void ClearNoRepeat() { m_NoRepeat.ClearNodes(); }

    const CaptionFileList& CaptionFiles() const { return m_CaptionFiles; }
    const char* CaptionFileName() const { return m_CurrentCaptionFile.String(); }
    int32_t PendingRequestCount() const { return static_cast<int32_t>(m_Requests.size()); }
    const CCaptionRequest& PendingRequest(int32_t index) const { return *m_Requests[static_cast<size_t>(index)]; }
    int32_t TokenHashCount() const { return m_TokenHashes.Count(); }

    // ---- Display -------------------------------------------------------------
    void LevelInit() override;
    void LevelShutdown() override { Reset(); }
    void Reset() override;
    // The tick's own decision: the HUD manager's pass leaves it in force.
    bool WantsToDraw() override { return m_bTickShown; }
    void Tick() override { OnTick(); }
    void Paint() override;

    // Every frame: visibility, item clocks, expired items.
    void OnTick();
    // Drops non-direct captions until the next reset.
    void LockCaptions() { m_bLocked = true; }
    // Shows the display whatever "closecaption" says until no item is left.
    void ForceVisible() { m_bForcedVisible = true; }
    void ToggleBlockDisplay() { m_bShowBlocks = !m_bShowBlocks; }
    bool IsBlockDisplayOn() const { return m_bShowBlocks; }
    // The scheme's caption fonts and the line height.
    void LoadFonts();
    // Lays the item out into runs no wider than `availableWidth`.
    void LayoutItem(CCaptionItem* item, int32_t availableWidth);

    // For tests, benchmarks and the host.
    int32_t ItemCount() const { return static_cast<int32_t>(m_Items.size()); }
    CCaptionItem* ItemAt(int32_t i) const { return m_Items[static_cast<size_t>(i)].get(); }
    bool IsLocked() const { return m_bLocked; }
    bool IsForcedVisible() const { return m_bForcedVisible; }
    int32_t LineHeight() const { return m_nLineHeight; }
    int32_t CurrentHeight() const { return m_nCurrentHeight; }
    int32_t GoalHeight() const { return m_nGoalHeight; }
    float CurrentAlpha() const { return m_flCurrentAlpha; }
    HFont FontOf(bool bold, bool italic) const { return m_hFonts[(bold ? 2 : 0) + (italic ? 1 : 0)]; }

private:
    void InitRequests();
    void BuildTokenHashMap();
    // Appends to the pending list within kMaxPendingRequests; answers the
    // request as queued.
    CCaptionRequest* QueueRequest(std::unique_ptr<CCaptionRequest> request);

    struct NoRepeatEntry {
        int32_t tickCount = 0;   // of the last showing
        float lastTime = 0.0f;   // seconds, game time of the last showing
        float interval = 0.0f;   // seconds, fixed when the entry is made
    };
    std::vector<std::unique_ptr<CCaptionRequest>> m_Requests;  // oldest first
    CUtlMap<uint32_t, NoRepeatEntry, int32_t> m_NoRepeat;       // caption or sentence hash
    CUtlMap<uint32_t, int32_t, int32_t> m_TokenHashes;          // token-name hash -> localisation index
    CaptionFileList m_CaptionFiles;  // directories for lookups; block maps unused
    CUtlSymbolId m_CurrentCaptionFile;
    bool m_bWarnedFullQueue = false;  // this level: the pending list overflowed

    // ---- Display -------------------------------------------------------------
    struct LayoutCursor;
    void AddWorkUnit(CCaptionItem* item, LayoutCursor& cursor);
    // One square for every block of every caption file the block manager
    // holds, coloured by the block's state.
    void PaintBlocks();
    // Draws the item's units from (x, y); units above the scroll window
    // (`scrollOffset`) or below the available height fade or are skipped.
    void DrawItem(CCaptionItem* item, int32_t x, int32_t y, int32_t scrollOffset, int32_t availableHeight,
                  int32_t fadingUnit, float fadingAlpha);
    // Sets up a scrolling item: its offset, and the unit fading out of the
    // top with its alpha (-1 for none).
    int32_t ScrollOffset(CCaptionItem* item, int32_t availableHeight, int32_t& fadingUnit, float& fadingAlpha);

    std::vector<std::unique_ptr<CCaptionItem>> m_Items;  // oldest first
    HFont m_hFonts[4] = {0, 0, 0, 0};                   // Normal, Italic, Bold, BoldItalic
    int32_t m_nLineHeight = 6;                           // pixels, at least 6
    int32_t m_nGoalHeight = 0;                           // pixels
    int32_t m_nCurrentHeight = 0;
    float m_flGoalAlpha = 1.0f;
    float m_flCurrentAlpha = 1.0f;
    float m_flAnimStart = 0.0f;  // seconds of the clock; 0 = no animation
    float m_flAnimEnd = 0.0f;

    float m_flBackgroundAlpha = 192.0f;  // "BgAlpha", 0..255
    float m_flGrowTime = 0.25f;          // seconds
    float m_flItemHiddenTime = 0.2f;     // seconds
    float m_flItemFadeInTime = 0.15f;
    float m_flItemFadeOutTime = 0.3f;
    int32_t m_nTopOffset = 40;  // pixels kept free above the box

    bool m_bLocked = false;         // drop non-direct captions
    bool m_bForcedVisible = false;  // until no item is left
    bool m_bShowBlocks = false;     // "cc_showblocks"
    bool m_bTickShown = false;      // what the last tick decided

    // The items shown in this paint, oldest first; kept between frames so
    // that painting allocates nothing once it has grown.
    std::vector<CCaptionItem*> m_Visible;
};
