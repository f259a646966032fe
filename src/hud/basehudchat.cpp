/*
 * Shows chat text in a fixed set of reusable line panels and sends what the player types as a say
 * command. Printed text is looked up, cut at new lines and at the panel's width, and each
 * resulting piece takes a hidden line, or the oldest one when none is free. Tick then expires,
 * sorts, recolours and stacks the lines from the bottom up, and leaves the height that Paint uses
 * for the backdrop. The input line opens with a message mode, which later selects the command.
 * Init must create the panels before anything can be shown, and the code tolerates their absence
 * until then.
 */
#include "hud/basehudchat.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "effects/recipientfilter.h"
#include "engine/engineclient.h"
#include "engine/enginetessel.h"
#include "engine/gameevents.h"
#include "engine/globals.h"
#include "engine/tessel.h"
#include "entities/c_baseplayer.h"
#include "entities/entitysound.h"
#include "frame/clientmode.h"
#include "frame/engineinterfaces.h"
#include "hud/hudmanager.h"
#include "hud/hudtextmessage.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "tessel/toolkit.h"

// Read once for each line, when its life starts, so a change affects only lines placed afterwards.
ConVar hud_saytext_time("hud_saytext_time", "12", 0x8);

namespace {

// Orders the lines as they are placed; several lines can share a start time.
int32_t g_nLineSequence = 1;

// Lookups one Printf may make of its pieces: a token whose text names
// itself, or splits into pieces that do, would otherwise never end.
constexpr int32_t kMaxPieceLookups = 8;

// Seconds a new line pulses towards white, and how often.
constexpr float kFlashSeconds = 5.0f;
constexpr float kFlashPulses = 8.0f;

// Counts as not single player while the engine globals are missing. Printing is skipped entirely
// when this is true.
bool SinglePlayer() { return g_pGlobals && g_pGlobals->maxClients == 1; }

// Bytes a wrap may fall on: blanks, control bytes and, read as signed
// 8-bit values, every byte of 128 and above.
bool IsBreakByte(char c) { return static_cast<int8_t>(c) <= 32; }

// Leading new-line and colour-control bytes the server puts before a text.
const char* SkipLeadingControls(const char* text) {
    while (*text == 10 || *text == 1 || *text == 2) ++text;
    return text;
}

// Removes at most one new line: "hi\n\n" becomes "hi\n". An empty text is left alone, which keeps
// the index from going below zero.
void RemoveTrailingNewline(char* text) {
    const size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
}

// Yields 0 when the engine's panel service is not available.
tessel::PanelHandle ClientModuleRoot() {
    return g_pEngineTessel ? g_pEngineTessel->GetPanel(ENGINE_PANEL_CLIENT_MODULE) : 0;
}

}  // namespace

// ==== CBaseHudChatLine ======================================================

QM_HUD_PANEL_MAPS_DEFINE(CBaseHudChatLine, "CBaseHudChatLine", tessel::RichText)

CBaseHudChatLine::CBaseHudChatLine(tessel::Panel* parent, const char* name) : tessel::RichText(parent, name) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetBackgroundPainted(true);
    ShowVerticalScrollBar(false);
}

void CBaseHudChatLine::ApplyScheme(tessel::IScheme* scheme) {
    tessel::RichText::ApplyScheme(scheme);
    if (!scheme) return;
    m_hFont = scheme->GetFont("Default", false);
    m_clrText = scheme->GetColor("FgColor", GetForegroundColor());
    SetBackgroundColor(Color(0, 0, 0, 100));
    SetTextFont(m_hFont);
}

void CBaseHudChatLine::StartLife() {
    // The expiry is fixed here from the current setting. The sequence number separates lines
    // placed in the same frame, whose start times are equal.
    m_flStartTime = engineglobals::Now();
    m_flExpireTime = m_flStartTime + hud_saytext_time.GetFloat();
    m_nSequence = g_nLineSequence++;
}

Color CBaseHudChatLine::ColorAt(Color base, float start, float expiry, float now) {
    // The base colour's own alpha is ignored; outside the final fade a line is fully opaque.
    Color colour(base.r(), base.g(), base.b(), 255);
    // The pulse is tested before the fade, so a lifetime under five seconds cuts into the fade or
    // removes it. With the default 12 seconds a line pulses until 5, is steady until 11 and fades
    // during the last second.
    if (now >= start && now < start + kFlashSeconds) {
        const float t = (now - start) * (1.0f / kFlashSeconds);
        // Eight cosine cycles over five seconds make a peak every 0.625 seconds. The clamp below
        // drops the negative halves, and the factor (1 - t) weakens each peak. At 0.625 seconds t
        // is 0.125 and f is 0.875, which lifts a channel of 100 to 235.
        float f = std::cos(t * kFlashPulses * 2.0f * MATH_PI);
        f = std::clamp(f, 0.0f, 1.0f) * (1.0f - t);
        auto lift = [f](int32_t channel) { return static_cast<int32_t>(channel + f * (255 - channel)); };
        colour.SetColor(lift(base.r()), lift(base.g()), lift(base.b()), 255);
    } else if (now > expiry - 1.0f && now <= expiry) {
        // The seconds left, from just under 1 down to 0, scale colour and alpha together: at 0.5 a
        // channel of 200 becomes 100 and alpha becomes 127.
        const float k = expiry - now;
        const int32_t alpha = std::clamp(static_cast<int32_t>(k * 255.0f), 0, 255);
        colour.SetColor(static_cast<int32_t>(base.r() * k), static_cast<int32_t>(base.g() * k),
                        static_cast<int32_t>(base.b() * k), alpha);
    }
    return colour;
}

void CBaseHudChatLine::RefreshColor() {
    // A line's text is at most one formatted piece; the buffer is static
    // because every line runs this every frame.
    static char16_t text[CBaseHudChat::kFormatBytes];
    // The text must be read out before the next call empties the panel. It is then inserted again
    // behind a new colour run, which is how the whole line changes colour.
    GetText(0, text, sizeof text);
    ReplaceText(nullptr);
    BeginColorRun(ColorAt(GetTextColor(), m_flStartTime, m_flExpireTime, engineglobals::Now()));
    AppendText(text);
    RunDragFrame();
}

// ==== CBaseHudChatEntry =====================================================

QM_HUD_PANEL_MAPS_DEFINE(CBaseHudChatEntry, "CBaseHudChatEntry", tessel::TextEntry)

CBaseHudChatEntry::CBaseHudChatEntry(tessel::Panel* parent, const char* name, CBaseHudChat* chat)
    : tessel::TextEntry(parent, name), m_pChat(chat) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetKeepsEnter(true);
    SetAllowWideCharacters(true);
    SetLanguageCodeAtLeft(true);
    SetCharLimit(kMaxChars);
}

void CBaseHudChatEntry::ApplyScheme(tessel::IScheme* scheme) {
    tessel::TextEntry::ApplyScheme(scheme);
    SetBorderPainted(false);
    // The text entry's own scheme colours would paint a box over the HUD;
    // the entry takes its line's, as the line's scheme hook gives them.
    if (tessel::Panel* line = GetParent()) {
        SetForegroundColor(line->GetForegroundColor());
        SetBackgroundColor(line->GetBackgroundColor());
    }
}

// Enter, Escape and Tab stop here and do not reach the text entry. Without a chat to talk to they
// are still swallowed.
void CBaseHudChatEntry::HandleKeyCodeTyped(int32_t code) {
    switch (code) {
        case CBaseHudChat::kKeyEnter:
        case CBaseHudChat::kKeyPadEnter:
            if (m_pChat) {
                // Sending comes first and reads the entry while it is open; closing follows even
                // when the text was empty and nothing was sent.
                m_pChat->SendInput();
                m_pChat->CloseInput();
            }
            return;
        case CBaseHudChat::kKeyEscape:
            if (m_pChat) m_pChat->CloseInput();
            return;
        case CBaseHudChat::kKeyTab:
            return;
        default:
            tessel::TextEntry::HandleKeyCodeTyped(code);
    }
}

// ==== CBaseHudChatInputLine =================================================

QM_HUD_PANEL_MAPS_DEFINE(CBaseHudChatInputLine, "CBaseHudChatInputLine", tessel::Panel)

CBaseHudChatInputLine::CBaseHudChatInputLine(CBaseHudChat* parent, const char* name)
    : tessel::Panel(parent, name) {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    SetMouseInputAccepted(false);
    m_pPrompt = new tessel::Label(this, "ChatInputPrompt", "Enter text:");
    m_pInput = new CBaseHudChatEntry(this, "ChatInput", parent);
}

void CBaseHudChatInputLine::SetPrompt(const char16_t* prompt) {
    m_pPrompt->SetText(prompt);
    // The prompt's measured width decides where the entry begins, so a new prompt needs a new
    // layout.
    ScheduleLayout();
}

// Focus asked for on the line goes to its text entry, so typing arrives there rather than at the
// container.
tessel::PanelHandle CBaseHudChatInputLine::CurrentKeyFocus() { return m_pInput->GetHandle(); }

void CBaseHudChatInputLine::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    if (scheme) {
        const HFont font = scheme->GetFont("Trebuchet18", false);
        m_pPrompt->SetTextFont(font);
        m_pInput->SetFont(font);
    }
    SetBackgroundPainted(false);
    m_pPrompt->SetBackgroundPainted(false);
    m_pPrompt->SetContentAlignment(tessel::Label::a_west);
    m_pPrompt->SetTextInset(2, 0);
    m_pInput->SetForegroundColor(GetForegroundColor());
    m_pInput->SetBackgroundColor(GetBackgroundColor());
}

void CBaseHudChatInputLine::DoLayout() {
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    int32_t labelWide = 0, labelTall = 0;
    m_pPrompt->MeasureContent(labelWide, labelTall);
    m_pPrompt->SetRect(0, 0, labelWide, tall);
    m_pInput->SetRect(labelWide + 2, 0, wide - labelWide - 2, tall);
}

// ==== CBaseHudChat ==========================================================

QM_HUD_PANEL_MAPS_DEFINE(CBaseHudChat, "CBaseHudChat", tessel::EditablePanel)

CBaseHudChat::CBaseHudChat(const char* elementName)
    : CHudElement(elementName), tessel::EditablePanel(nullptr, "HudChat") {
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    // The panel is constructed without a parent and attached to the viewport here, before its
    // scheme is loaded.
    HudElement_ParentToViewport(this);
    if (tessel::ISchemeService* schemes = tessel::GetSchemeService())
        if (const tessel::SchemeHandle scheme =
                schemes->LoadSchemeFromFileEx(ClientModuleRoot(), "resource/ClientScheme.res", "ClientScheme"))
            SetSchemeHandle(scheme);
    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->AddTickSignal(GetHandle(), 0);
    MakePopup();
    SetZOrder(-30);
    SetHiddenBits(0x80);
}

CBaseHudChat::~CBaseHudChat() {
    // The flag holds the result of AddListener, so only a successful registration is undone.
    if (m_bListening && g_pGameEventManager) g_pGameEventManager->RemoveListener(this);
}

void CBaseHudChat::Init() {
    CreateInputLine();
    CreateChatLines();
    if (g_pGameEventManager) m_bListening = g_pGameEventManager->AddListener(this, "qxtv_chat", false);
}

void CBaseHudChat::Reset() {
    // A zero height stops Paint from drawing the backdrop until a later Tick finds shown lines
    // again.
    m_nHistoryHeight = 0;
    Clear();
}

void CBaseHudChat::CreateInputLine() {
    m_pInputLine = new CBaseHudChatInputLine(this, "ChatInputLine");
    // Created hidden; OpenInput is what shows it.
    m_pInputLine->SetShown(false);
}

void CBaseHudChat::CreateChatLines() {
    for (int32_t i = 0; i < kLineCount; ++i) {
        char name[32];
        V_FormatN(name, sizeof name, "ChatLine%02i", i);
        m_ChatLines[i] = new CBaseHudChatLine(this, name);
        m_ChatLines[i]->SetShown(false);
    }
}

void CBaseHudChat::FireGameEvent(IGameEvent* event) {
    const char* name = event ? event->GetName() : nullptr;
    // A missing event or name is dropped along with events of other kinds.
    if (!name || std::strcmp(name, "qxtv_chat") != 0) return;
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return;
    // The event's text is passed as an argument to "%s" and not as the format, so percent signs in
    // it are not taken as conversions.
    PrintFromPlayer(local->GetEntityIndex(), "(ZentraTV) %s", event->GetString("text", ""));
}

void CBaseHudChat::ApplyScheme(tessel::IScheme* scheme) {
    tessel::EditablePanel::ApplyScheme(scheme);
    SetBackgroundPainted(false);
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
    m_nHistoryHeight = 0;
    // The scheme can be applied before Init has created the input line, hence the check.
    if (m_pInputLine) PlaceInputLine();
    SetBackgroundColor(Color(0, 0, 0, 100));
}

void CBaseHudChat::PlaceInputLine() {
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    // With a panel 200 tall and a line height of 16 the input line starts at 183 and ends at 199,
    // leaving one pixel free at the bottom and at both sides.
    m_pInputLine->SetRect(1, tall - m_nLineHeight - 1, wide - 2, m_nLineHeight);
}

// ---- Printing ----

void CBaseHudChat::Printf(const char* format, ...) {
    if (SinglePlayer() || !format) return;
    // The format itself may be a token. Its replacement is formatted with the caller's arguments,
    // so its conversions must match them in order and type.
    const char* looked = hudtextmessage ? hudtextmessage->LookupString(format) : format;
    char text[kFormatBytes];
    va_list arguments;
    va_start(arguments, format);
    V_FormatNList(text, sizeof text, looked, arguments);
    va_end(arguments);
    // The formatted text is never formatted again, so a "%" in a player's
    // text stays as it is; only its pieces are looked up.
    int32_t lookupsLeft = kMaxPieceLookups;
    // The first turn skips the lookup because the format has already been through one.
    PrintPiece(text, lookupsLeft, false);
}

// The lookup budget is passed by reference, so nested calls and later turns all draw on the same
// count and cannot each start afresh.
void CBaseHudChat::PrintPiece(const char* source, int32_t& lookupsLeft, bool lookUp) {
    // Each turn prints the part before a new line or wrap point and goes
    // on with the rest. The part before a new line holds none and the
    // part before a wrap fits, so the nested call prints one line unless a
    // lookup turns its text into a longer one; lookups are counted.
    char text[kFormatBytes];
    V_CopyN(text, source, sizeof text);
    for (;; lookUp = true) {
        if (SinglePlayer()) return;
        if (lookUp && text[0] == '#' && hudtextmessage && lookupsLeft > 0) {
            --lookupsLeft;
            const char* looked = hudtextmessage->LookupString(text);
            // An unchanged pointer means there is nothing to copy, and skipping it also avoids
            // copying the buffer onto itself.
            if (looked != text) V_CopyN(text, looked, sizeof text);
        }
        // Dropped before the search for new lines, so a message that merely ends in one is not
        // split for it.
        RemoveTrailingNewline(text);
        const char* start = SkipLeadingControls(text);
        // Ends the loop when the remainder is empty or consists only of leading control bytes.
        if (!*start) return;
        const int32_t length = static_cast<int32_t>(std::strlen(start));

        // cut is the length of the piece to print now and resume is where the rest begins; -1
        // means the text fits on one line. For "ab\ncd" they are 2 and 3, so the new line itself
        // is dropped.
        int32_t cut = -1, resume = -1;
        if (const char* newline = std::strchr(start, '\n')) {
            cut = static_cast<int32_t>(newline - start);
            resume = cut + 1;
        } else {
            // Wrapping is measured against the first line panel with ten pixels held back. Tick
            // keeps that panel's width current even while it is hidden.
            const int32_t width = m_ChatLines[0] ? m_ChatLines[0]->GetWidth() - 10 : 0;
            const int32_t wrap = ComputeBreakIndex(width, start, length);
            // A break at 0 would print nothing and make no progress, so such a text is placed
            // whole; a break at the full length means it fits.
            if (wrap > 0 && wrap < length) {
                cut = wrap;
                resume = IsBreakByte(start[wrap]) ? wrap + 1 : wrap;
            }
        }
        if (cut < 0) {
            PlaceLine(start);
            return;
        }
        char before[kFormatBytes];
        // The size includes the terminator, so cut + 1 copies exactly cut characters.
        V_CopyN(before, start, cut + 1);
        if (before[0]) PrintPiece(before, lookupsLeft, true);
        // Source and destination overlap in the same buffer, which memcpy does not allow. The
        // extra byte moves the terminator along.
        std::memmove(text, start + resume, std::strlen(start + resume) + 1);
    }
}

void CBaseHudChat::PlaceLine(const char* text) {
    CBaseHudChatLine* line = FindUnusedLine();
    // With every line in use the oldest is hidden, and the second search then finds it. The result
    // stays null only when no line panels exist.
    if (!line) {
        ExpireOldestLine();
        line = FindUnusedLine();
    }
    if (!line) return;
    // The reused panel still holds its former text, which has to go before the new colour run and
    // text are added.
    line->ReplaceText(nullptr);
    line->BeginColorRun(line->GetTextColor());
    line->StartLife();
    line->AppendTextAnsi(text);
    line->SetShown(true);
    CLocalPlayerFilter filter;
    CBaseEntity::EmitSoundToFilter(filter, -1, "HudChat.Message");
}

// Returns the index to cut at, or the length when everything fits. With characters 10 wide and a
// width of 50, "abc defgh" reaches the limit at index 4 and returns 3, the blank. "abcdefgh" has
// no break point and returns 3 as well, one before the character that reached the limit.
int32_t CBaseHudChat::ComputeBreakIndex(int32_t width, const char* text, int32_t length) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    const HFont font = m_ChatLines[0] ? m_ChatLines[0]->GetFont() : 0;
    int32_t total = 0;
    int32_t lastBreak = -1;
    for (int32_t i = 0; i < length; ++i) {
        if (IsBreakByte(text[i])) lastBreak = i;
        const char narrow[2] = {text[i], '\0'};
        // The fallback when there is no localizer: going through an unsigned byte keeps values of
        // 128 and above from being sign-extended into other characters.
        char16_t wide[2] = {static_cast<char16_t>(static_cast<uint8_t>(text[i])), u'\0'};
        if (localize) localize->ConvertNarrowToWide(narrow, wide, sizeof wide);
        int32_t a = 0, b = 0, c = 0;
        if (surface) surface->GetCharABCwide(font, wide[0], a, b, c);
        // The three values are the space before the glyph, the glyph itself and the space after
        // it; their sum is how far the text advances.
        total += a + b + c;
        if (total >= width) return lastBreak >= 0 ? lastBreak : std::max(i - 1, 0);
    }
    return length;
}

// ---- Lines ----

CBaseHudChatLine* CBaseHudChat::FindUnusedLine() {
    for (CBaseHudChatLine* line : m_ChatLines)
        if (line && !line->IsShown()) return line;
    return nullptr;
}

void CBaseHudChat::ExpireOldestLine() {
    CBaseHudChatLine* oldest = nullptr;
    for (CBaseHudChatLine* line : m_ChatLines)
        if (line && line->IsShown() && (!oldest || line->GetStartTime() < oldest->GetStartTime())) oldest = line;
    // A fallback for when no line is shown; an empty first slot then leaves nothing to hide.
    if (!oldest) oldest = m_ChatLines[0];
    if (oldest) oldest->SetShown(false);
}

// ---- Input ----

void CBaseHudChat::OpenInput(int32_t mode) {
    if (!m_pInputLine) return;
    m_nMessageMode = mode;
    // Removes text left over from an earlier input, since closing with Escape does not clear the
    // entry.
    m_pInputLine->GetEntry()->SetText(u"");
    // Mode 1 addresses everyone and any other value the team. SendInput makes the same test, so
    // prompt and command must be changed together.
    m_pInputLine->SetPrompt(mode == 1 ? u"Say :" : u"Say (TEAM) :");
    m_pInputLine->ScheduleLayout();
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->SolveTree(GetHandle(), true);
    // Keyboard input is accepted only while the line is open; CloseInput and ApplyScheme both turn
    // it off.
    SetKeyboardInputAccepted(true);
    m_pInputLine->SetShown(true);
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->CalculateMouseVisible();
    m_pInputLine->RequestFocus(0);
}

// Turns the typed text into one console command. In mode 1, he said "hi" is sent as say "he said
// 'hi'".
void CBaseHudChat::SendInput() {
    CBaseHudChatEntry* entry = GetInputEntry();
    if (!entry) return;
    char16_t wide[kInputChars];
    entry->GetText(wide, sizeof wide);
    char text[kInputChars] = {};
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService())
        localize->ConvertWideToNarrow(wide, text, sizeof text);
    else
        entry->GetText(text, sizeof text);
    RemoveTrailingNewline(text);

    // The text goes inside a quoted command: a typed quote would end the
    // quoting early and let the rest run as commands of its own, and a
    // control byte could end the command line. Quotes become apostrophes,
    // control bytes are dropped.
    char clean[kInputChars];
    // Each input byte produces at most one output byte, so a buffer of the input's size also has
    // room for the terminator.
    int32_t used = 0;
    for (const char* p = text; *p; ++p) {
        // Compared as an unsigned value: as a signed char, bytes of 128 and above would be
        // negative and be dropped as control bytes, losing all multi-byte characters.
        const uint8_t byte = static_cast<uint8_t>(*p);
        if (byte < 32 || byte == 127) continue;
        clean[used++] = *p == '"' ? '\'' : *p;
    }
    clean[used] = '\0';
    // Text that is empty, or was made only of dropped bytes, sends no command, but the entry is
    // still cleared.
    if (used > 0) {
        const char* verb = m_nMessageMode == 1 ? "say" : "say_team";
        // Room for the verb, the blank, both quotes and the terminator: the
        // text is shortened so that the closing quote always stays.
        const int32_t room = kCommandBytes - static_cast<int32_t>(std::strlen(verb)) - 4;
        // The verb's length counts: "say" takes 7 bytes of the command buffer with its extras and
        // "say_team" 12, so a team message may be cut slightly earlier.
        int32_t keep = std::min(used, room);
        // Never half a multi-byte character.
        while (keep > 0 && keep < used && (static_cast<uint8_t>(clean[keep]) & 0xC0) == 0x80) --keep;
        clean[keep] = '\0';
        char command[kCommandBytes];
        V_FormatN(command, sizeof command, "%s \"%s\"", verb, clean);
        if (g_pEngineClient) g_pEngineClient->ClientCmd(command);
    }
    entry->SetText(u"");
}

void CBaseHudChat::CloseInput() {
    SetKeyboardInputAccepted(false);
    if (m_pInputLine) m_pInputLine->SetShown(false);
}

void CBaseHudChat::Clear() {
    CloseInput();
    for (CBaseHudChatLine* line : m_ChatLines)
        if (line && line->IsShown()) line->SetShown(false);
}

// ---- Frame ----

void CBaseHudChat::Tick() {
    const float now = engineglobals::Now();
    // Once the client is neither in a game nor connected, all lines are hidden whatever their
    // expiry.
    const bool live = g_pEngineClient && (g_pEngineClient->IsInGame() || g_pEngineClient->IsConnected());
    for (CBaseHudChatLine* line : m_ChatLines)
        if (line && line->IsShown() && (!live || now >= line->GetExpireTime())) line->SetShown(false);

    // The font is unknown until a scheme has been applied; until then the previous line height
    // stays in use. The input line is placed again because its position depends on that height.
    if (m_ChatLines[0] && m_ChatLines[0]->GetFont()) {
        if (tessel::ISurfaceService* surface = tessel::GetSurfaceService())
            m_nLineHeight = surface->GetFontTall(m_ChatLines[0]->GetFont()) + 2;
        if (m_pInputLine) PlaceInputLine();
    }

    // Shown lines first, each group by start time, then by sequence. An
    // insertion sort: eight pointers, mostly in order already, and no
    // buffer to allocate every frame.
    auto before = [](CBaseHudChatLine* a, CBaseHudChatLine* b) {
        // Missing panels sort behind existing ones. Two equal entries give false both ways, so the
        // insertion loop stops and keeps their order.
        if (!a || !b) return a && !b;
        const bool aShown = a->IsShown(), bShown = b->IsShown();
        if (aShown != bShown) return aShown;
        if (a->GetStartTime() != b->GetStartTime()) return a->GetStartTime() < b->GetStartTime();
        return a->GetSequence() < b->GetSequence();
    };
    for (int32_t i = 1; i < kLineCount; ++i) {
        CBaseHudChatLine* line = m_ChatLines[i];
        int32_t j = i;
        for (; j > 0 && before(line, m_ChatLines[j - 1]); --j) m_ChatLines[j] = m_ChatLines[j - 1];
        m_ChatLines[j] = line;
    }

    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    const int32_t start = tall - m_nLineHeight - 1;
    int32_t bottom = start - GetInputOffset();
    const int32_t first = bottom;
    // Runs from the last slot to the first. Hidden lines come at the end of the sorted array, so
    // the first shown line met is the newest and gets the lowest place.
    for (int32_t i = kLineCount - 1; i >= 0; --i) {
        CBaseHudChatLine* line = m_ChatLines[i];
        if (!line) continue;
        if (!line->IsShown()) {
            // Hidden lines are sized too, because the wrap width is read from the first slot
            // whether or not it is shown.
            line->SetDimensions(wide, m_nLineHeight);
            continue;
        }
        // Comes before the row count, since it replaces the panel's text and the count has to
        // describe the new content.
        line->RefreshColor();
        const int32_t lines = std::max(line->GetNumLines(), 1);
        line->SetDimensions(wide, lines * m_nLineHeight);
        // bottom is the top edge of the lowest free row. With bottom at 183, a height of 16 and
        // three rows, the line starts at 151 and ends at 199, and the next one gets 135.
        line->SetPosition(0, bottom + (1 - lines) * m_nLineHeight);
        bottom -= lines * m_nLineHeight;
    }
    // Covers the stacked lines plus the input offset and a small margin. In a panel 200 tall with
    // no offset, that single three-row line gives 183 - 135 + 2 = 50, so the backdrop starts at
    // 150, one pixel above the text.
    m_nHistoryHeight = bottom == first ? 0 : first + GetInputOffset() - bottom + 2;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->MovePopupToBack(GetHandle());
}

void CBaseHudChat::Paint() {
    if (m_nHistoryHeight == 0) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    surface->DrawSetColor(GetBackgroundColor());
    // The backdrop is anchored to the panel's bottom edge and grows upwards with the history
    // height; the outline follows the same rectangle.
    surface->DrawFilledRect(0, tall - m_nHistoryHeight, wide, tall);
    surface->DrawSetColor(GetForegroundColor());
    surface->DrawOutlinedRect(0, tall - m_nHistoryHeight, wide, tall);
}

// The manager finds elements by name only, so the cast checks the type. The result is null when no
// such element exists or it is not a chat panel.
CBaseHudChat* Get_HudChat() { return dynamic_cast<CBaseHudChat*>(g_HudManager.FindHudElement("CHudChat")); }
