/*
 * Keeps a list of recent pickups and paints it as rows that fade out. Entries come from two user
 * messages and from direct calls, and end up in AddToHistory, which fills the slot at
 * m_iCurrentHistorySlot and stamps an end time. Paint does the ageing: it blanks entries whose
 * time has passed but leaves them in the list, because an entry's index is also its row on screen.
 * Once all are blank the fill slot returns to 0. WantsToDraw depends on that slot and on
 * m_bNeedsDraw, so painting goes on until the last entry has expired.
 */
#include "hud/hudhistoryresource.h"

#include <algorithm>

#include "engine/globals.h"
#include "engine/tesselsurface.h"
#include "entities/c_basecombatweapon.h"
#include "entities/weaponscript.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "hud/hudframelink.h"
#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "hud/weaponhudsprites.h"
#include "lattice/bitstream.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "tessel/animationcontroller.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

ConVar hud_drawhistory_time("hud_drawhistory_time", "5", 0);

namespace {

// Weapons that are used up by firing them (grenades and the like) come and
// go too often to be worth listing.
constexpr int32_t kItemFlagExhaustible = 0x10;

// Seconds of fading: an entry is opaque while more than 255 / 80 seconds
// remain.
constexpr float kFadePerSecond = 80.0f;

// Null when the manager has no element of that name or it is of another class; the hooks below
// then drop the message unread.
CHudHistoryResource* FindHistory() {
    return dynamic_cast<CHudHistoryResource*>(g_HudManager.FindHudElement("CHudHistoryResource"));
}

void ItemPickupHook(CBitStreamReader& reader) {
    if (CHudHistoryResource* history = FindHistory()) history->OnItemPickupMessage(reader);
}

void AmmoDeniedHook(CBitStreamReader& reader) {
    if (CHudHistoryResource* history = FindHistory()) history->OnAmmoDeniedMessage(reader);
}

}  // namespace

QM_HUD_PANEL_MAPS_DEFINE(CHudHistoryResource, "CHudHistoryResource", tessel::Panel)

CHudHistoryResource::CHudHistoryResource()
    : CHudElement("CHudHistoryResource"), tessel::Panel(nullptr, "HudHistoryResource") {
    GetMessageMap();
    // The function-local static makes the registration run once, at the first construction; later
    // instances reuse the variables already in the class's map.
    static const bool s_variables = [this] {
        tessel::AnimationVarMap* map = GetAnimationMap();
        tessel::AddAnimationVar<&CHudHistoryResource::m_flHistoryGap>(map, "history_gap", "m_flHistoryGap",
                                                                       "proportional_float", "42");
        tessel::AddAnimationVar<&CHudHistoryResource::m_flIconInset>(map, "icon_inset", "m_flIconInset",
                                                                      "proportional_float", "28");
        tessel::AddAnimationVar<&CHudHistoryResource::m_flTextInset>(map, "text_inset", "m_flTextInset",
                                                                      "proportional_float", "26");
        tessel::AddAnimationVar<&CHudHistoryResource::m_hNumberFont>(map, "NumberFont", "m_hNumberFont",
                                                                      "tessel::HFont", "HudNumbersSmall");
        tessel::AddAnimationVar<&CHudHistoryResource::m_hTextFont>(map, "TextFont", "m_hTextFont",
                                                                    "tessel::HFont", "Default");
        return true;
    }();
    (void)s_variables;
    GetKeyBindingMap();
    HudElement_ParentToViewport(this);
    SetHiddenBits(0x40);
}

// ---- Lifecycle -----------------------------------------------------------------

void CHudHistoryResource::Init() {
    Get_UserMessages()->HookMessage("ItemPickup", &ItemPickupHook);
    Get_UserMessages()->HookMessage("AmmoDenied", &AmmoDeniedHook);
    Reset();
}

// The list is emptied here, while m_bNeedsDraw is left alone and recomputed by the next full
// Paint.
void CHudHistoryResource::Reset() {
    m_PickupHistory.RemoveAll();
    m_iCurrentHistorySlot = 0;
    m_bDoNotDraw = true;
}

// The slot test keeps the panel painting while entries remain that draw nothing, such as one
// without an icon; only Paint can expire them and bring the slot back to 0.
bool CHudHistoryResource::WantsToDraw() {
    return (m_iCurrentHistorySlot > 0 || m_bNeedsDraw) && CHudElement::WantsToDraw();
}

void CHudHistoryResource::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    SetBackgroundPainted(false);
    // Terminated first, so a missing localize service or token leaves an empty text instead of the
    // previous one.
    m_wcsAmmoFullMsg[0] = 0;
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    if (const char16_t* text = localize ? localize->Find("#qx2_AmmoFull") : nullptr) {
        int32_t n = 0;
        // Stops one short of the array to leave room for the terminator: a text of 20 characters
        // keeps its first 15.
        while (n < kAmmoFullChars - 1 && text[n]) {
            m_wcsAmmoFullMsg[n] = text[n];
            ++n;
        }
        m_wcsAmmoFullMsg[n] = 0;
    }
}

// ---- Entries -------------------------------------------------------------------

void CHudHistoryResource::AddToHistory(int32_t type, int32_t id, C_BaseCombatWeapon* weapon, int32_t count,
                                       const CHudIconTexture* icon) {
    // The slot wraps when its offset exceeds the panel height: with height 200 and gap 42, slot 4
    // is still used (168), while slot 5 (210) becomes slot 0 and overwrites the oldest row.
    m_bNeedsDraw = true;
    // The panel cannot hold the next slot: start again at the bottom.
    if (static_cast<float>(GetHeight()) < static_cast<float>(m_iCurrentHistorySlot) * m_flHistoryGap)
        m_iCurrentHistorySlot = 0;
    // Slot 0 means the list was idle, has just wrapped, or is being refilled from its first row;
    // the event starts in all three cases. CheckClearHistory starts its counterpart.
    if (m_iCurrentHistorySlot == 0) StartHudEvent("HintMessageLower");
    while (m_PickupHistory.Count() < m_iCurrentHistorySlot + 1) m_PickupHistory.Append(HistItem{});
    // Taken only after the appends, since growing the vector can move its elements. The slot
    // advances even when the refusal below is dropped.
    HistItem& entry = m_PickupHistory[m_iCurrentHistorySlot++];
    // A refusal landing on a slot still showing something leaves it be.
    if (type == HISTSLOT_AMMODENIED && entry.displayTime != 0.0f) return;
    // All six fields are written, so nothing of the slot's former entry survives.
    entry.id = id;
    entry.icon = icon;
    entry.type = type;
    entry.weapon.Set(weapon);
    entry.count = count;
    const float stay = hud_drawhistory_time.GetFloat();
    // With the default of 5 seconds a pickup starts at 5 * 80 = 400, capped to opaque, while a
    // refusal starts at 2.5 * 80 = 200 and is slightly transparent from the outset.
    entry.displayTime = engineglobals::Now() + (type == HISTSLOT_AMMODENIED ? stay * 0.5f : stay);
}

// A weapon already listed is neither added again nor given more time. Paint resets expired entries
// to id 0, so the weapon can be listed again after its row has gone.
void CHudHistoryResource::AddWeaponToHistory(C_BaseCombatWeapon* weapon) {
    if (!weapon) return;
    if (weapon->GetWeaponInfo().iFlags & kItemFlagExhaustible) return;
    const int32_t index = weapon->GetEntityIndex();
    for (int32_t i = 0; i < m_PickupHistory.Count(); ++i)
        if (m_PickupHistory[i].id == index) return;
    AddToHistory(HISTSLOT_WEAP, index, weapon, 0, nullptr);
}

void CHudHistoryResource::AddAmmoToHistory(int32_t type, int32_t id, int32_t count) {
    if (type == HISTSLOT_AMMO) {
        if (count == 0) return;
        // The pickup replaces a refusal of the same type, in its place.
        for (int32_t i = 0; i < m_PickupHistory.Count(); ++i) {
            HistItem& entry = m_PickupHistory[i];
            if (entry.type == HISTSLOT_AMMODENIED && entry.id == id) {
                entry.displayTime = 0.0f;
                // AddToHistory fills this row next and leaves the slot at i + 1, so later entries
                // continue from there, over whatever those rows still hold.
                m_iCurrentHistorySlot = i;
                break;
            }
        }
    }
    AddToHistory(type, id, nullptr, count, nullptr);
}

// Paint calls this each time it blanks an entry. The slot goes back to 0 only when no entry is
// left, so rows still showing are not overwritten early; the list keeps its length for reuse.
void CHudHistoryResource::CheckClearHistory() {
    for (int32_t i = 0; i < m_PickupHistory.Count(); ++i)
        if (m_PickupHistory[i].type != HISTSLOT_EMPTY) return;
    m_iCurrentHistorySlot = 0;
    StartHudEvent("HintMessageRaise");
}

// ---- Messages ------------------------------------------------------------------

void CHudHistoryResource::OnItemPickupMessage(CBitStreamReader& reader) {
    char name[kItemNameBytes];
    // A message that ends too early sets the overflow flag and is dropped whole. The entry is
    // stored with id 1 because Paint skips items whose id is 0.
    reader.ReadString(name, sizeof name);
    if (reader.overflowed) return;
    // The name only ever selects one of the HUD's own icons.
    if (const CHudIconTexture* icon = g_HudManager.GetIcon(name)) AddToHistory(HISTSLOT_ITEM, 1, nullptr, 0, icon);
}

void CHudHistoryResource::OnAmmoDeniedMessage(CBitStreamReader& reader) {
    const int32_t type = reader.ReadSignedShort();
    if (reader.overflowed) return;
    // A pickup of this ammunition type that is still listed outranks the refusal, which is then
    // ignored.
    for (int32_t i = 0; i < m_PickupHistory.Count(); ++i)
        if (m_PickupHistory[i].type == HISTSLOT_AMMO && m_PickupHistory[i].id == type) return;
    // A repeated refusal renews the time of its existing row instead of taking a second one.
    for (int32_t i = 0; i < m_PickupHistory.Count(); ++i) {
        HistItem& entry = m_PickupHistory[i];
        if (entry.type == HISTSLOT_AMMODENIED && entry.id == type) {
            entry.displayTime = engineglobals::Now() + 0.5f * hud_drawhistory_time.GetFloat();
            m_bNeedsDraw = true;
            return;
        }
    }
    AddToHistory(HISTSLOT_AMMODENIED, type, nullptr, 0, nullptr);
}

// ---- Paint ---------------------------------------------------------------------

void CHudHistoryResource::Paint() {
    // A reset costs one paint: this pass only drops the flag, and drawing starts with the next.
    if (m_bDoNotDraw) {
        m_bDoNotDraw = false;
        return;
    }
    // Rebuilt on each pass: an entry that is drawn with a non-zero alpha sets it again.
    m_bNeedsDraw = false;
    int32_t wide = 0, tall = 0;
    GetDimensions(wide, tall);
    const float now = engineglobals::Now();
    const float stay = hud_drawhistory_time.GetFloat();
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();

    for (int32_t i = 0; i < m_PickupHistory.Count(); ++i) {
        HistItem& entry = m_PickupHistory[i];
        if (entry.type == HISTSLOT_EMPTY) continue;
        // Caps the remaining time at one full stay, which matters when the variable is lowered or
        // the clock jumps back: an entry due at 105 with the clock now at 2 ends at 7 instead of
        // lingering.
        entry.displayTime = std::min(entry.displayTime, now + stay);
        if (entry.displayTime <= now) {
            // Blanked in place, because removing it would shift the later entries down a row.
            entry = HistItem{};
            CheckClearHistory();
            continue;
        }
        // The time left is positive here, so alpha stays within 0 to 255 and fits the byte: 1
        // second left gives 80.
        const float scale = (entry.displayTime - now) * kFadePerSecond;
        const int32_t alpha = static_cast<int32_t>(std::min(scale, 255.0f));
        Color colour = g_HudManager.m_clrNormal;
        colour[3] = static_cast<uint8_t>(alpha);
        const CHudIconTexture* icon = nullptr;
        bool showCount = false;
        bool showFull = false;
        switch (entry.type) {
            case HISTSLOT_AMMO:
                icon = Get_AmmoIconForType(entry.id);
                showCount = true;
                break;
            case HISTSLOT_WEAP: {
                // Resolved anew on each paint, since the weapon entity may have been deleted since
                // it was listed.
                auto* weapon =
                    dynamic_cast<C_BaseCombatWeapon*>(ClientEntityList().BaseEntityFromHandle(entry.weapon));
                // A weapon that went away ends the pass; its entry expires later.
                if (!weapon) return;
                if (!weapon->HasAmmoAtAll()) {
                    colour = g_HudManager.m_clrCaution;
                    // The copied caution colour brought its own alpha, so the fade has to be put
                    // back.
                    colour[3] = static_cast<uint8_t>(alpha);
                }
                icon = weapon->GetSprite();
                break;
            }
            case HISTSLOT_ITEM:
                if (entry.id == 0) continue;
                icon = entry.icon;
                break;
            case HISTSLOT_AMMODENIED:
                icon = Get_AmmoIconForType(entry.id);
                colour = g_HudManager.m_clrCaution;
                colour[3] = static_cast<uint8_t>(alpha);
                showFull = true;
                break;
            default:
                continue;
        }
        // Without an icon the row stays blank, yet its time keeps running and it expires as usual.
        if (!icon) continue;
        if (alpha != 0) m_bNeedsDraw = true;

        // Rows count up from the bottom edge: in a panel 200 tall with a gap of 42, entry 0 is at
        // y 158 and entry 1 at 116.
        const int32_t y = static_cast<int32_t>(static_cast<float>(tall) - static_cast<float>(i + 1) * m_flHistoryGap);
        const int32_t x =
            static_cast<int32_t>(static_cast<float>(wide) - static_cast<float>(icon->Width()) - m_flIconInset);
        icon->DrawAt(x, y, colour);

        if (!surface || (!showCount && !showFull)) continue;
        // Must hold at least kAmmoFullChars units, as the copy of the full text below is bounded
        // by that constant and not by this array.
        char16_t text[16] = {};
        int32_t length = 0;
        HFont font = m_hNumberFont;
        if (showCount) {
            char digits[16];
            V_FormatN(digits, sizeof digits, "%i", static_cast<int>(entry.count));
            for (; digits[length] && length < 15; ++length) text[length] = static_cast<char16_t>(digits[length]);
        } else {
            font = m_hTextFont;
            for (; m_wcsAmmoFullMsg[length] && length < kAmmoFullChars - 1; ++length)
                text[length] = m_wcsAmmoFullMsg[length];
        }
        const int32_t fontTall = surface->GetFontTall(font);
        surface->DrawSetTextFont(font);
        surface->DrawSetTextColor(colour);
        // Centres the text on the icon: a font 20 tall beside an icon 32 tall starts 6 pixels
        // below the icon's top.
        surface->DrawSetTextPos(static_cast<int32_t>(static_cast<float>(wide) - m_flTextInset),
                                y - (fontTall - icon->Height()) / 2);
        surface->DrawPrintText(text, length, 0);
    }
}
