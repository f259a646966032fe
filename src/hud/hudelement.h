// HUD elements the client reaches by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "lattice/color.h"

struct QAngle;
class CHudIconTexture;
class C_BaseCombatWeapon;

class CHudElement {
public:
    explicit CHudElement(const char* name) : m_pszElementName(name) {}
    virtual ~CHudElement() = default;
    const char* GetName() const { return m_pszElementName; }
    // The per-frame element pass of the HUD manager.
    virtual void OnThink() {}

private:
    const char* m_pszElementName;
};

class CHudCrosshair : public CHudElement {
public:
    CHudCrosshair() : CHudElement("CHudCrosshair") {}
    // Stores the aim angles the engine reports.
    void SetCrosshairAngle(const QAngle& angles);
    // The sprite and colour drawn at the aim point. Drawing comes with the
    // HUD code; until then the last request is kept and counted.
    void SetCrosshair(const CHudIconTexture* texture, const Color& colour);
    void ResetCrosshair();
    const CHudIconTexture* GetCrosshairTexture() const { return m_pCrosshair; }
    const Color& GetCrosshairColour() const { return m_CrosshairColour; }
    int32_t SetCalls() const { return m_nSetCalls; }
    int32_t ResetCalls() const { return m_nResetCalls; }

private:
    const CHudIconTexture* m_pCrosshair = nullptr;  // not owned
    Color m_CrosshairColour{255, 255, 255, 255};
    int32_t m_nSetCalls = 0;
    int32_t m_nResetCalls = 0;
};

// Closed captions. Stand-in: drawing the captions comes with the HUD code;
// today each queued token is recorded so callers can be checked.
class CHudCloseCaption : public CHudElement {
public:
    struct QueuedToken {
        std::string token;
        float duration;  // seconds
        bool fromPlayer;
        bool direct;
    };
    CHudCloseCaption() : CHudElement("CHudCloseCaption") {}
    void QueueCaptionToken(const char* token, float duration, bool fromPlayer, bool direct);
    void ProcessSentenceCaption(const char* sentence);
    const std::vector<QueuedToken>& QueuedTokens() const { return m_Queued; }

private:
    std::vector<QueuedToken> m_Queued;
};

// The weapon-selection logic. Each construction makes the new element the
// one the weapon code hands its pickups to (Get_HudWeaponSelection). The
// selection itself comes with the weapon-selection code; until then no key
// is taken.
class CBaseHudWeaponSelection : public CHudElement {
public:
    explicit CBaseHudWeaponSelection(const char* name);
    // An element that dies stops being the recorded one, so the weapon code
    // never reaches a freed element.
    ~CBaseHudWeaponSelection() override;
    CBaseHudWeaponSelection(const CBaseHudWeaponSelection&) = delete;
    CBaseHudWeaponSelection& operator=(const CBaseHudWeaponSelection&) = delete;

    // True when the element consumed the key.
    virtual bool KeyInput(int32_t down, int32_t keyCode, const char* binding);
    // A weapon arrived for the local player. The pickup display comes with
    // the weapon-selection code; until then the notices are kept.
    virtual void OnWeaponPickup(C_BaseCombatWeapon* weapon);
    int32_t PickupNotices() const { return m_nPickupNotices; }
    const C_BaseCombatWeapon* LastPickup() const { return m_pLastPickup; }

private:
    int32_t m_nPickupNotices = 0;
    const C_BaseCombatWeapon* m_pLastPickup = nullptr;  // not owned; for comparison only
};

// The element made by the latest construction that is still alive; null
// before the first.
CBaseHudWeaponSelection* Get_HudWeaponSelection();

// The game's weapon selection.
class CHudWeaponSelection : public CBaseHudWeaponSelection {
public:
    CHudWeaponSelection() : CBaseHudWeaponSelection("CHudWeaponSelection") {}
};

// The client's text display: a text goes to the "CHudMessage" element, null
// resets it.
void Show_HudText(const char* text);
