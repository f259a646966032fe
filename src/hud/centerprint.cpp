/*
 * Shows a line of text in a band across the screen for scr_centertime seconds, and runs the
 * loading music on the same tick. One global CCenterPrint forwards calls to a CCenterStringLabel
 * that exists only between Create and Destroy. Printing sets the text and an expiry time; the
 * label's Tick then compares that time with the clock and shows or hides the label. The music's
 * state is a pair of file-level variables, which CenterPrint_ResetLoadingMark puts back to unset.
 */
#include "hud/centerprint.h"

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "game/ui/music.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

ConVar scr_centertime("scr_centertime", "2", 0);

namespace {

CCenterPrint g_CenterPrint;

// The loading music, by the name it is opened under.
constexpr const char* kLoadingSong = "sound/music/qm_loading.mp3";
// The loading music ends this long after the last loading picture, and the
// check after an end waits this much longer again.
constexpr float kLoadingSongTail = 5.0f;
constexpr float kLoadingSongRecheck = 10.0f;
constexpr int32_t kAlignCentre = 4;

bool g_bLoadingMarkSet = false;
float g_flLoadingMark = -1.0f;

const char* CenterStringLabelClassName() { return "CCenterStringLabel"; }

bool IsLoadingSong(qm::media::music& player) {
    return V_CompareNoCase(player.get_current_file(), kLoadingSong) == 0;
}

// Starts the loading music while the engine draws its loading picture, and
// ends it once the picture has been gone a while. False while the picture
// shows.
bool RunLoadingSong() {
    const float now = engineglobals::Now();
    // The first call only starts the clock, so music already playing gets the full tail before it
    // can be ended.
    if (!g_bLoadingMarkSet) {
        g_bLoadingMarkSet = true;
        g_flLoadingMark = now;
    }
    qm::media::music* player = qm::common::singleton<qm::media::music>::get();
    if (g_pEngineClient && g_pEngineClient->IsDrawingLoadingImage()) {
        // Opened only when another file is current or nothing plays; without this test the song
        // would start afresh on each tick of the loading picture.
        if (!g_pEngineClient->IsInGame() && player && (!IsLoadingSong(*player) || !player->is_playing())) {
            if (player->open(kLoadingSong)) player->play(true);
        }
        // Moved along while the picture shows, so the tail counts from its last tick: with the
        // mark at 100, the music ends on the first tick after 105.
        g_flLoadingMark = now;
        return false;
    }
    if (player && g_flLoadingMark + kLoadingSongTail < now && player->is_playing() && IsLoadingSong(*player)) {
        player->stop();
        // Sets the mark ahead of the clock: after an end at 106 the mark is 116, and the next end
        // can come only after 121.
        g_flLoadingMark = now + kLoadingSongRecheck;
    }
    return true;
}

}  // namespace

ICenterPrint* Get_CenterPrintInterface() { return &g_CenterPrint; }
CCenterPrint* Get_CenterPrint() { return &g_CenterPrint; }

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CCenterPrint, ICenterPrint, VCENTERPRINT_INTERFACE_VERSION, g_CenterPrint);

float CenterPrint_LoadingMark() { return g_bLoadingMarkSet ? g_flLoadingMark : -1.0f; }

void CenterPrint_ResetLoadingMark() {
    g_bLoadingMarkSet = false;
    g_flLoadingMark = -1.0f;
}

// ============================================================================
// The label
// ============================================================================

tessel::MessageMap* CCenterStringLabel::GetMessageMap() {
    // Built once for the class by the first label. Linking it to the base label's map lets
    // messages not bound here be looked up there.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("CCenterStringLabel");
        tessel::LinkMessageMap(m, tessel::Label::GetMessageMap(), &CenterStringLabelClassName);
        using T = tessel::MessageParamType;
        tessel::AddMessageBinding<&CCenterStringLabel::OnScreenSizeChanged>(m, "OnScreenSizeChanged", T::Int,
                                                                           "oldwide", T::Int, "oldtall");
        return m;
    }();
    return map;
}

CCenterStringLabel::CCenterStringLabel(tessel::PanelHandle parent)
    : tessel::Label(nullptr, "CCenterStringLabel", " ") {
    GetMessageMap();
    ReparentToHandle(parent);
    SetTextAlignment(kAlignCentre);
    SetForegroundColor(Color(255, 255, 255, 255));
    SetKeyboardInputAccepted(false);
    SetMouseInputAccepted(false);
    SetCursorShape(tessel::kCursorNone);
    SetBackgroundPainted(false);
    ComputeSize();
    // Hidden with an expiry of 0 until something is printed; from then on Tick decides.
    SetShown(false);
    m_flExpiry = 0.0f;
    if (tessel::IToolkitService* toolkit = tessel::GetToolkitService()) toolkit->AddTickSignal(GetHandle(), kTickMs);
}

void CCenterStringLabel::ApplyScheme(tessel::IScheme* scheme) {
    // The label's scheme colours would replace the colour the last print
    // chose.
    const Color colour = GetForegroundColor();
    tessel::Label::ApplyScheme(scheme);
    SetForegroundColor(colour);
    SetBackgroundPainted(false);
    if (scheme) {
        m_hFont = scheme->GetFont("Trebuchet24", false);
        SetTextFont(m_hFont);
    }
    // The size is worked out from the screen, not the font, and set again here after the base
    // class has applied the scheme.
    ComputeSize();
}

void CCenterStringLabel::OnScreenSizeChanged(int32_t oldWide, int32_t oldTall) {
    tessel::Label::OnScreenSizeChanged(oldWide, oldTall);
    ComputeSize();
}

void CCenterStringLabel::ComputeSize() {
    const int32_t screenWide = Get_ScreenWidth();
    const int32_t screenTall = Get_ScreenHeight();
    // A full-width band whose height and centre are fractions of the screen height; half the band
    // is taken off the centre to get its top.
    const int32_t tall = static_cast<int32_t>(static_cast<float>(screenTall) * kBandHeight);
    SetDimensions(screenWide, tall);
    SetPosition(0, static_cast<int32_t>(static_cast<float>(screenTall) * kBandCentre - static_cast<float>(tall) / 2.0f));
}

void CCenterStringLabel::Tick() { SetShown(ShouldDraw()); }

bool CCenterStringLabel::ShouldDraw() {
    // Must run even when no text is due, because this call is what starts and ends the music. Text
    // stays hidden while the loading picture shows, but its time keeps running.
    if (!RunLoadingSong()) return false;
    return m_flExpiry > engineglobals::Now();
}

void CCenterStringLabel::SetTextColor(int32_t r, int32_t g, int32_t b, int32_t a) {
    SetForegroundColor(Color(r, g, b, a));
}

void CCenterStringLabel::Print(const char16_t* text) {
    SetText(text);
    // With the default of 2, a text printed at 40 shows while the clock is below 42. A new print
    // replaces the text and starts the time again.
    m_flExpiry = engineglobals::Now() + scr_centertime.GetFloat();
}

void CCenterStringLabel::Print(const char* text) {
    SetText(text);
    m_flExpiry = engineglobals::Now() + scr_centertime.GetFloat();
}

void CCenterStringLabel::ColorPrint(int32_t r, int32_t g, int32_t b, int32_t a, const char16_t* text) {
    SetTextColor(r, g, b, a);
    Print(text);
}

void CCenterStringLabel::ColorPrint(int32_t r, int32_t g, int32_t b, int32_t a, const char* text) {
    SetTextColor(r, g, b, a);
    Print(text);
}

// The text itself stays in the label; an expiry of 0 makes the next Tick hide it.
void CCenterStringLabel::Clear() { m_flExpiry = 0.0f; }

// ============================================================================
// The interface object
// ============================================================================

void CCenterPrint::SetTextColor(int32_t r, int32_t g, int32_t b, int32_t a) {
    // Without a label the call is dropped, here and in the methods below: a text printed before
    // Create is not shown later.
    if (m_pLabel) m_pLabel->SetTextColor(r, g, b, a);
}

// Plain prints pass white explicitly, so a colour set earlier through SetTextColor or ColorPrint
// does not carry over.
void CCenterPrint::Print(const char16_t* text) {
    if (m_pLabel) m_pLabel->ColorPrint(255, 255, 255, 255, text);
}

void CCenterPrint::Print(const char* text) {
    if (m_pLabel) m_pLabel->ColorPrint(255, 255, 255, 255, text);
}

void CCenterPrint::ColorPrint(int32_t r, int32_t g, int32_t b, int32_t a, const char16_t* text) {
    if (m_pLabel) m_pLabel->ColorPrint(r, g, b, a, text);
}

void CCenterPrint::ColorPrint(int32_t r, int32_t g, int32_t b, int32_t a, const char* text) {
    if (m_pLabel) m_pLabel->ColorPrint(r, g, b, a, text);
}

void CCenterPrint::Clear() {
    if (m_pLabel) m_pLabel->Clear();
}

void CCenterPrint::Create(uint32_t parent) {
    // Makes a second Create replace the label instead of leaking the first.
    Destroy();
    m_pLabel = new CCenterStringLabel(parent);
}

void CCenterPrint::Destroy() {
    if (!m_pLabel) return;
    // Detached from its parent before deletion, so the engine's layer no longer has it as a child
    // when it goes.
    m_pLabel->ReparentToHandle(0);
    delete m_pLabel;
    m_pLabel = nullptr;
}
