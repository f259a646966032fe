// HUD elements the client interface object hands engine requests to.
#pragma once

struct QAngle;

class CHudElement {
public:
    virtual ~CHudElement() = default;
};

class CHudCrosshair : public CHudElement {
public:
    // Stores the aim angles the engine reports.
    void SetCrosshairAngle(const QAngle& angles);
};

class CHudCloseCaption : public CHudElement {
public:
    void QueueCaptionToken(const char* token, float duration, bool fromPlayer, bool direct);
    void ProcessSentenceCaption(const char* sentence);
};

// The client's text display: a text goes to the "CHudMessage" element, null
// resets it.
void Show_HudText(const char* text);
