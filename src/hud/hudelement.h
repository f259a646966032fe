// HUD elements the client reaches by name.
#pragma once
#include <cstdint>

struct QAngle;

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
};

class CHudCloseCaption : public CHudElement {
public:
    CHudCloseCaption() : CHudElement("CHudCloseCaption") {}
    void QueueCaptionToken(const char* token, float duration, bool fromPlayer, bool direct);
    void ProcessSentenceCaption(const char* sentence);
};

// Weapon selection by number keys and the mouse wheel. The selection itself
// comes with the weapon-selection code; until then no key is taken.
class CHudWeaponSelection : public CHudElement {
public:
    CHudWeaponSelection() : CHudElement("CHudWeaponSelection") {}
    // True when the element consumed the key.
    virtual bool KeyInput(int32_t down, int32_t keyCode, const char* binding);
};

// The client's text display: a text goes to the "CHudMessage" element, null
// resets it.
void Show_HudText(const char* text);
