/*
 * Runs the weapon menu: it moves the highlight, times the fade and paints the result. The cycling
 * and slot calls pick a weapon through the ordered searches, store it as a handle in
 * m_hSelectedWeapon and open the menu if it is closed. The fast-switch path instead requests the
 * switch at once and leaves the menu alone. While the menu is shown, RunFrame ages it through
 * PerFrameCheck, and Paint resolves the stored handle again on each pass. Sizes, colours and
 * alphas are animation variables registered in GetAnimationMap, so layouts and animation events
 * can change them without changes here.
 */
#include "hud/hudweaponselection.h"

#include "entities/c_basecombatweapon.h"
#include "entities/c_baseplayer.h"
#include "entities/weaponscript.h"
#include "frame/engineinterfaces.h"
#include "hud/hudframelink.h"
#include "hud/hudsize.h"
#include "hud/hudtexture.h"
#include "lattice/convar.h"
#include "tessel/animationcontroller.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

namespace {

// Buckets run 0..5 and column positions 0..19. The pair (6, 20) lies past that grid and serves as
// the starting bound of the searches below.
constexpr int32_t kBuckets = 6;
constexpr int32_t kColumnPositions = 20;
// Characters of the highlighted weapon's name: a localised name is kept to
// 128, a plain one converted into a 256-byte buffer.
constexpr int32_t kNameChars = 128;

// Orders by bucket first and by position only within one bucket: (1, 9) comes before (2, 0), and
// (2, 0) before (2, 1). Equal pairs are not before each other, so a search started from a weapon's
// own place cannot return that weapon.
bool Before(int32_t bucketA, int32_t positionA, int32_t bucketB, int32_t positionB) {
    return bucketA < bucketB || (bucketA == bucketB && positionA < positionB);
}

}  // namespace

// ---- Class maps -----------------------------------------------------------------

tessel::MessageMap* CHudWeaponSelection::GetMessageMap() {
    // Built on the first call and shared by every instance. The base call is qualified with
    // tessel::Panel because an unqualified one would re-enter this function while its static is
    // still being initialised.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("CHudWeaponSelection");
        tessel::LinkMessageMap(m, this->tessel::Panel::GetMessageMap(), [] { return "CHudWeaponSelection"; });
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* CHudWeaponSelection::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        using tessel::AddAnimationVar;
        using W = CHudWeaponSelection;
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("CHudWeaponSelection");
        tessel::LinkAnimationMap(m, this->tessel::Panel::GetAnimationMap(), [] { return "CHudWeaponSelection"; });
        // The map is fetched by class name and may already hold entries. Filling it only when
        // empty keeps a variable from being registered twice.
        if (m->entries.Count() == 0) {
            // Each entry binds a member to its script name, a type name that selects the parser,
            // and a default in text form. The proportional_float sizes are written in layout units
            // and reach the members as screen pixels.
            AddAnimationVar<&W::m_hNumberFont>(m, "NumberFont", "m_hNumberFont", "tessel::HFont",
                                               "HudSelectionNumbers");
            AddAnimationVar<&W::m_hTextFont>(m, "TextFont", "m_hTextFont", "tessel::HFont", "HudSelectionText");
            AddAnimationVar<&W::m_flSmallBoxSize>(m, "SmallBoxSize", "m_flSmallBoxSize", "proportional_float", "32");
            AddAnimationVar<&W::m_flLargeBoxWide>(m, "LargeBoxWide", "m_flLargeBoxWide", "proportional_float",
                                                  "108");
            AddAnimationVar<&W::m_flLargeBoxTall>(m, "LargeBoxTall", "m_flLargeBoxTall", "proportional_float", "72");
            AddAnimationVar<&W::m_flBoxGap>(m, "BoxGap", "m_flBoxGap", "proportional_float", "12");
            AddAnimationVar<&W::m_flSelectionNumberXPos>(m, "SelectionNumberXPos", "m_flSelectionNumberXPos",
                                                         "proportional_float", "4");
            AddAnimationVar<&W::m_flSelectionNumberYPos>(m, "SelectionNumberYPos", "m_flSelectionNumberYPos",
                                                         "proportional_float", "4");
            AddAnimationVar<&W::m_flTextYPos>(m, "TextYPos", "m_flTextYPos", "proportional_float", "54");
            AddAnimationVar<&W::m_flAlphaOverride>(m, "Alpha", "m_flAlphaOverride", "float", "255");
            AddAnimationVar<&W::m_flSelectionAlphaOverride>(m, "SelectionAlpha", "m_flSelectionAlphaOverride",
                                                            "float", "255");
            AddAnimationVar<&W::m_TextColor>(m, "TextColor", "m_TextColor", "Color", "SelectionTextFg");
            AddAnimationVar<&W::m_NumberColor>(m, "NumberColor", "m_NumberColor", "Color", "SelectionNumberFg");
            AddAnimationVar<&W::m_EmptyBoxColor>(m, "EmptyBoxColor", "m_EmptyBoxColor", "Color",
                                                 "SelectionEmptyBoxBg");
            AddAnimationVar<&W::m_BoxColor>(m, "BoxColor", "m_BoxColor", "Color", "SelectionBoxBg");
            // The layout files spell this one so.
            AddAnimationVar<&W::m_SelectedBoxColor>(m, "SelectedBoxClor", "m_SelectedBoxColor", "Color",
                                                    "SelectionSelectedBoxBg");
            AddAnimationVar<&W::m_flWeaponPickupGrowTime>(m, "SelectionGrowTime", "m_flWeaponPickupGrowTime",
                                                          "float", "0.1");
            AddAnimationVar<&W::m_flTextScan>(m, "TextScan", "m_flTextScan", "float", "1.0");
        }
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* CHudWeaponSelection::GetKeyBindingMap() {
    // Built once like the other two maps. It links to the panel's bindings and adds none of its
    // own here.
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap("CHudWeaponSelection");
        tessel::LinkKeyBindingMap(m, this->tessel::Panel::GetKeyBindingMap(), [] { return "CHudWeaponSelection"; });
        return m;
    }();
    return map;
}

// ---- Element ----------------------------------------------------------------------

CHudWeaponSelection::CHudWeaponSelection()
    : CBaseHudWeaponSelection("CHudWeaponSelection"), tessel::Panel(nullptr, "HudWeaponSelection") {
    // These getters are called for their side effect: the first instance builds the class maps and
    // links them to the base's.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x411);
}

// Does nothing when there is no frame link or no animator, so callers need not check whether the
// viewport is up.
void CHudWeaponSelection::StartAnimationEvent(const char* name) {
    IHudFrameLink* link = Hud_GetFrameLink();
    if (tessel::AnimationController* animator = link ? link->ViewportAnimator() : nullptr)
        animator->StartEvent(name);
}

// Not a pure query: when the local player is gone it also closes an open menu, so stale selection
// state does not survive until the next player. Otherwise both the base's conditions and an open
// menu are required.
bool CHudWeaponSelection::WantsToDraw() {
    if (!C_BasePlayer::LocalPlayer()) {
        if (IsInSelectionMode()) HideSelection();
        return false;
    }
    return CBaseHudWeaponSelection::WantsToDraw() && IsInSelectionMode();
}

void CHudWeaponSelection::OpenSelection() {
    CBaseHudWeaponSelection::OpenSelection();
    StartAnimationEvent("OpenWeaponSelectionMenu");
}

// Clears the fade flag last, so the next opening starts its idle count with no fade pending.
void CHudWeaponSelection::HideSelection() {
    CBaseHudWeaponSelection::HideSelection();
    StartAnimationEvent("CloseWeaponSelectionMenu");
    m_bFadingOut = false;
}

// Measures idle time from m_flSelectionTime and moves through open, fading and hidden. At 5.1 idle
// seconds the fade event starts and the flag is set; past 6.5 the menu hides.
void CHudWeaponSelection::PerFrameCheck() {
    const float idle = Now() - m_flSelectionTime;
    if (idle > kFadeAfter) {
        if (!m_bFadingOut) {
            StartAnimationEvent("FadeOutWeaponSelectionMenu");
            // Reached only when the fade was started by an earlier call. If one long frame takes
            // idle from 4 to 7 seconds, this call starts the fade and the next one hides the menu.
            m_bFadingOut = true;
        } else if (idle > kHideAfter) {
            HideSelection();
        }
    } else if (m_bFadingOut) {
        // Activity during the fade brings the menu back.
        StartAnimationEvent("OpenWeaponSelectionMenu");
        m_bFadingOut = false;
    }
}

void CHudWeaponSelection::RunFrame() {
    tessel::Panel::RunFrame();
    // The toolkit thinks only for shown panels; the menu's clock runs while
    // it is on screen.
    if (IsShown()) PerFrameCheck();
}

// Keeps only the y the layout gave: the panel is moved to x 0, widened to the whole HUD and
// stretched down to its bottom edge. Paint centres the row in the panel's width, so this is what
// centres it on screen. The background is off so that only the boxes show.
void CHudWeaponSelection::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    SetBackgroundPainted(false);
    int32_t x = 0, y = 0;
    GetPosition(x, y);
    int32_t wide = 0, tall = 0;
    Get_HudSize(wide, tall);
    SetRect(0, y, wide, tall - y);
}

// Stores a handle instead of the pointer, so the weapon is looked up anew at each use; a null
// weapon stores an empty handle.
void CHudWeaponSelection::SetSelectedWeapon(C_BaseCombatWeapon* weapon) {
    m_hSelectedWeapon = weapon ? weapon->GetOwnHandle() : EHandle();
}

// Null when the handle resolves to nothing or to an entity that is not a weapon. Callers must test
// the result each time.
C_BaseCombatWeapon* CHudWeaponSelection::GetSelectedWeapon() {
    return dynamic_cast<C_BaseCombatWeapon*>(static_cast<C_BaseEntity*>(m_hSelectedWeapon.Get()));
}

// ---- Movement -----------------------------------------------------------------------

C_BaseCombatWeapon* CHudWeaponSelection::FindNextWeaponInWeaponSelection(int32_t bucket, int32_t position) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return nullptr;
    C_BaseCombatWeapon* best = nullptr;
    // The bound starts past the grid and tightens with each better candidate, so one pass finds
    // the nearest following weapon without sorting. With weapons at (0, 0), (1, 2) and (2, 0), a
    // search from (0, 0) ends on (1, 2). From (2, 0) nothing qualifies and the result is null;
    // wrapping is left to the caller.
    int32_t bestBucket = kBuckets, bestPosition = kColumnPositions;
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = HudWeaponSelection_WeaponAt(player, i);
        if (!weapon || !weapon->IsSelectable()) continue;
        const int32_t b = weapon->GetBucket(), p = weapon->GetBucketPosition();
        // Strictly before the best so far: the earlier weapon slot keeps a tie.
        if (Before(bucket, position, b, p) && Before(b, p, bestBucket, bestPosition)) {
            best = weapon;
            bestBucket = b;
            bestPosition = p;
        }
    }
    return best;
}

C_BaseCombatWeapon* CHudWeaponSelection::FindPrevWeaponInWeaponSelection(int32_t bucket, int32_t position) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return nullptr;
    C_BaseCombatWeapon* best = nullptr;
    // Mirror of the forward search: the bound starts below every valid place and rises towards the
    // given one.
    int32_t bestBucket = -1, bestPosition = -1;
    for (int32_t i = 0; i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = HudWeaponSelection_WeaponAt(player, i);
        if (!weapon || !weapon->IsSelectable()) continue;
        const int32_t b = weapon->GetBucket(), p = weapon->GetBucketPosition();
        // Strictly after the best so far, so here too the earlier weapon slot keeps a tie.
        if (Before(b, p, bucket, position) && Before(bestBucket, bestPosition, b, p)) {
            best = weapon;
            bestBucket = b;
            bestPosition = p;
        }
    }
    return best;
}

// Steps from the highlighted weapon while the menu is open, and from the held weapon when it is
// closed. An open menu whose highlight no longer resolves ignores the call.
void CHudWeaponSelection::CycleToNextWeapon() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    C_BaseCombatWeapon* next = nullptr;
    if (IsInSelectionMode()) {
        C_BaseCombatWeapon* selected = GetSelectedWeapon();
        if (!selected) return;
        next = FindNextWeaponInWeaponSelection(selected->GetBucket(), selected->GetBucketPosition());
    } else if (C_BaseCombatWeapon* active = player->GetHeldWeapon()) {
        next = FindNextWeaponInWeaponSelection(active->GetBucket(), active->GetBucketPosition());
    }
    // Past the last weapon, or with nothing held, start again from the front: (-1, -1) comes
    // before every valid place, so (0, 0) can be found. With a single selectable weapon this
    // returns that same weapon.
    if (!next) next = FindNextWeaponInWeaponSelection(-1, -1);
    if (!next) return;
    // The highlight is set before the menu opens, so the menu opens with its column already
    // chosen.
    SetSelectedWeapon(next);
    if (!IsInSelectionMode()) OpenSelection();
    player->EmitSound("Player.WeaponSelectionMoveSlot");
}

void CHudWeaponSelection::CycleToPrevWeapon() {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    C_BaseCombatWeapon* prev = nullptr;
    if (IsInSelectionMode()) {
        C_BaseCombatWeapon* selected = GetSelectedWeapon();
        if (!selected) return;
        prev = FindPrevWeaponInWeaponSelection(selected->GetBucket(), selected->GetBucketPosition());
    } else if (C_BaseCombatWeapon* active = player->GetHeldWeapon()) {
        prev = FindPrevWeaponInWeaponSelection(active->GetBucket(), active->GetBucketPosition());
    }
    // Wraps to the last weapon: (6, 20) lies after every place in the grid, so (5, 19) can still
    // be found.
    if (!prev) prev = FindPrevWeaponInWeaponSelection(kBuckets, kColumnPositions);
    if (!prev) return;
    SetSelectedWeapon(prev);
    if (!IsInSelectionMode()) OpenSelection();
    player->EmitSound("Player.WeaponSelectionMoveSlot");
}

// Does not ask whether the weapon is selectable, unlike the two searches, which is how Paint comes
// to show unselectable weapons in red. If two weapons share a place, the one in the earlier slot
// is returned.
C_BaseCombatWeapon* CHudWeaponSelection::GetWeaponInSlot(int32_t bucket, int32_t position) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    for (int32_t i = 0; player && i < C_BaseCombatCharacter::kMaxWeaponSlots; ++i) {
        C_BaseCombatWeapon* weapon = HudWeaponSelection_WeaponAt(player, i);
        if (weapon && weapon->GetBucket() == bucket && weapon->GetBucketPosition() == position) return weapon;
    }
    return nullptr;
}

void CHudWeaponSelection::SelectWeaponSlot(int32_t slot) {
    // Slots count from 1 and buckets from 0: slot 3 addresses bucket 2. Requests made while
    // observing are dropped without a sound.
    const int32_t index = slot - 1;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player || index > kBuckets || player->CurrentObserverMode() != C_BasePlayer::kObserverNone) return;
    if (hud_fastswitch.GetInt() != 0) {
        FastWeaponSwitch(index);
        return;
    }
    int32_t start = 0;
    if (IsInSelectionMode()) {
        C_BaseCombatWeapon* selected = GetSelectedWeapon();
        // Choosing the bucket that is already highlighted steps down its column. With position 1
        // highlighted the search starts at 2, and if that finds nothing the second lookup below
        // starts over at 0. Any other bucket starts at its top.
        if (selected && selected->GetBucket() == index) start = selected->GetBucketPosition() + 1;
    }
    C_BaseCombatWeapon* weapon = GetNextWeaponInSlot(index, start);
    if (!weapon) weapon = GetNextWeaponInSlot(index, 0);
    if (weapon) {
        if (!IsInSelectionMode()) OpenSelection();
        SetSelectedWeapon(weapon);
    }
    // Played even when the bucket held no weapon and the highlight did not move.
    player->EmitSound("Player.WeaponSelectionMoveSlot");
}

void CHudWeaponSelection::FastWeaponSwitch(int32_t bucketIndex) {
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    C_BaseCombatWeapon* active = player->GetHeldWeapon();
    // Position -1 comes before position 0, so a bucket other than the held weapon's is entered at
    // its first weapon.
    const int32_t position = active && active->GetBucket() == bucketIndex ? active->GetBucketPosition() : -1;
    C_BaseCombatWeapon* next = FindNextWeaponInWeaponSelection(bucketIndex, position);
    // The search runs on into later buckets, so a result from another bucket means this one is
    // exhausted and the search restarts at its top. Holding (2, 1) with weapons at (2, 0), (2, 1)
    // and (3, 0), the first search gives (3, 0) and this one gives (2, 0).
    if (!next || next->GetBucket() != bucketIndex) next = FindNextWeaponInWeaponSelection(bucketIndex, -1);
    // When the held weapon is the only choice in its bucket, the wrap leads back to it, and
    // neither a request nor a sound follows.
    if (next == active) return;
    if (next && next->GetBucket() == bucketIndex) {
        RequestWeaponSwitch(next);
        return;
    }
    player->EmitSound("Player.DenyWeaponSelection");
}

// ---- Painting ------------------------------------------------------------------------

void CHudWeaponSelection::DrawBox(int32_t x, int32_t y, int32_t wide, int32_t tall, Color colour, float alpha,
                                  int32_t number) {
    // DrawCorneredBox takes alpha as a fraction, so the 0..255 value is divided here.
    DrawCorneredBox(x, y, wide, tall, colour, alpha / 255.0f, false);
    if (number < 0) return;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    Color numberColour = m_NumberColor;
    // Scales the digit's own alpha by the box's, so both fade together: a digit alpha of 200 in a
    // box at 51 becomes 40.
    numberColour[3] = static_cast<uint8_t>(static_cast<float>(numberColour.a()) * (alpha / 255.0f));
    surface->DrawSetTextColor(numberColour);
    surface->DrawSetTextFont(m_hNumberFont);
    surface->DrawSetTextPos(static_cast<int32_t>(static_cast<float>(x) + m_flSelectionNumberXPos),
                            static_cast<int32_t>(static_cast<float>(y) + m_flSelectionNumberYPos));
    // Draws a single character, so the number must stay within 0..9; Paint passes bucket + 1,
    // which is 1..6.
    surface->DrawUnicodeChar(static_cast<char16_t>(u'0' + number));
}

// Works in two passes: the first measures the lines and counts the visible characters, the second
// draws as many of them as m_flTextScan reveals.
void CHudWeaponSelection::DrawWeaponName(C_BaseCombatWeapon* weapon, int32_t x, int32_t y, int32_t boxWide) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    // The zero fill also terminates the plain copy below, which stops one short of the end and
    // writes no terminator itself.
    char16_t text[kNameChars] = {};
    const char* printName = weapon->GetWeaponInfo().szPrintName;
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    const char16_t* localised = localize ? localize->Find(printName) : nullptr;
    if (localised) {
        int32_t n = 0;
        for (; n < kNameChars - 1 && localised[n]; ++n) text[n] = localised[n];
        text[n] = 0;
    } else if (localize) {
        localize->ConvertNarrowToWide(printName, text, static_cast<int32_t>(sizeof text));
    } else {
        int32_t n = 0;
        // The cast through unsigned char keeps bytes above 127 from being sign-extended: 0xE9
        // becomes 0x00E9, not 0xFFE9.
        for (; n < kNameChars - 1 && printName[n]; ++n) text[n] = static_cast<unsigned char>(printName[n]);
    }

    const uint32_t font = m_hTextFont;
    int32_t firstWide = 0, lastWide = 0, widest = 0, lineWide = 0, drawn = 0;
    bool firstLine = true;
    for (int32_t i = 0; text[i]; ++i) {
        if (text[i] == u'\r') continue;
        if (text[i] == u'\n') {
            if (firstLine) firstWide = lineWide;
            firstLine = false;
            lineWide = 0;
            continue;
        }
        lineWide += surface->GetCharacterWidth(font, text[i]);
        if (lineWide > widest) widest = lineWide;
        // Counts drawn characters only. Line breaks are left out here and cost nothing in the
        // drawing loop, so the reveal count matches in both passes.
        ++drawn;
    }
    // A name without a line break never stored its first width inside the loop.
    if (firstLine) firstWide = lineWide;
    lastWide = lineWide;

    surface->DrawSetTextColor(m_TextColor);
    surface->DrawSetTextFont(font);
    const int32_t firstY = y + static_cast<int32_t>(m_flTextYPos);
    // An empty first line has width 0, and the widest line is then used for centring.
    surface->DrawSetTextPos(x + (boxWide - (firstWide != 0 ? firstWide : widest)) / 2, firstY);
    // With 10 visible characters and a scan of 0.5, five are drawn. Values above 1 are clamped to
    // the full name, and the drawing loop runs for neither zero nor a negative count.
    int32_t reveal = static_cast<int32_t>(static_cast<float>(drawn) * m_flTextScan);
    if (reveal > drawn) reveal = drawn;
    const int32_t secondY = firstY + static_cast<int32_t>(1.1f * static_cast<float>(surface->GetFontTall(font)));
    for (int32_t i = 0; text[i] && reveal > 0; ++i) {
        if (text[i] == u'\r') continue;
        if (text[i] == u'\n') {
            // Every further line shares the second line's place.
            surface->DrawSetTextPos(x + (boxWide - lastWide) / 2, secondY);
            continue;
        }
        surface->DrawUnicodeChar(text[i]);
        --reveal;
    }
}

void CHudWeaponSelection::Paint() {
    if (!WantsToDraw()) return;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    C_BaseCombatWeapon* selected = GetSelectedWeapon();
    // The handle may no longer resolve while the menu is still open; nothing is drawn then.
    if (!player || !selected) return;

    const int32_t selectedBucket = selected->GetBucket();
    const int32_t largeWide = static_cast<int32_t>(m_flLargeBoxWide);
    const int32_t largeTall = static_cast<int32_t>(m_flLargeBoxTall);
    const int32_t smallSide = static_cast<int32_t>(m_flSmallBoxSize);
    const Color selectedBoxColour = m_SelectedBoxColor;
    const Color foreground = GetForegroundColor();

    int32_t panelX = 0, panelY = 0, panelWide = 0, panelTall = 0;
    GetRect(panelX, panelY, panelWide, panelTall);
    // Five small boxes, one large box and the five gaps between them. With sizes 32, 108 and 12
    // that is 44 * 5 + 108 = 328, so a 640-wide panel starts the row at x 156.
    const int32_t rowWide = static_cast<int32_t>((m_flSmallBoxSize + m_flBoxGap) * 5.0f) + largeWide;
    int32_t x = (panelWide - rowWide) / 2;

    for (int32_t bucket = 0; bucket < kBuckets; ++bucket) {
        if (bucket == selectedBucket) {
            int32_t y = 0;
            bool first = true;
            for (int32_t position = 0; position < kColumnPositions; ++position) {
                C_BaseCombatWeapon* weapon = GetWeaponInSlot(bucket, position);
                // Empty positions take no space, so the column stays packed: weapons at positions
                // 0 and 3 are drawn directly under each other.
                if (!weapon) continue;
                DrawBox(x, y, largeWide, largeTall, selectedBoxColour, m_flSelectionAlphaOverride,
                        first ? bucket + 1 : -1);
                first = false;
                // The selected sprite supplies the size for centring every state below, so a
                // weapon without one gets a box but no icon.
                if (const CHudIconTexture* selectedIcon = weapon->GetSpriteSelected()) {
                    const int32_t iconX = x + (largeWide - selectedIcon->Width()) / 2;
                    const int32_t iconY = y + (largeTall - selectedIcon->Height()) / 2;
                    const CHudIconTexture* icon = weapon->GetSprite();
                    if (!weapon->IsSelectable()) {
                        if (icon) icon->DrawAt(iconX, iconY, Color(255, 0, 0, foreground.a()));
                    } else if (weapon == selected) {
                        // The highlighted weapon follows the selection alpha instead of the
                        // panel's foreground alpha. Both sprites are drawn from the same corner,
                        // so the plain icon lands on top of the selected one.
                        Color highlight = foreground;
                        highlight[3] = static_cast<uint8_t>(static_cast<int32_t>(m_flSelectionAlphaOverride));
                        selectedIcon->DrawAt(iconX, iconY, highlight);
                        if (icon) icon->DrawAt(iconX, iconY, highlight);
                    } else if (icon) {
                        icon->DrawAt(iconX, iconY, foreground);
                    }
                }
                if (weapon == selected) DrawWeaponName(weapon, x, y, largeWide);
                // Moves down by a box and a gap: with a height of 72 and a gap of 12 the boxes
                // start at 0, 84 and 168.
                y = static_cast<int32_t>(static_cast<float>(largeTall) + m_flBoxGap + static_cast<float>(y));
            }
            x += largeWide;
        } else {
            if (GetFirstWeaponInSlot(bucket)) {
                DrawBox(x, 0, smallSide, smallSide, m_BoxColor, m_flAlphaOverride, bucket + 1);
            } else {
                // A bucket without weapons keeps its place in the row but gets no digit.
                DrawCorneredBox(x, 0, smallSide, smallSide, m_EmptyBoxColor, m_flAlphaOverride / 255.0f, false);
            }
            x = static_cast<int32_t>(static_cast<float>(x) + m_flSmallBoxSize);
        }
        x = static_cast<int32_t>(static_cast<float>(x) + m_flBoxGap);
    }
}
