// The centre print: a text in a band across the middle of the screen that
// stays "scr_centertime" seconds. The engine reaches it by slot through
// "VCENTERPRINT002"; the client's own code through Get_CenterPrint.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "tessel/label.h"

class ConVar;
extern ConVar scr_centertime;

class CCenterStringLabel : public tessel::Label {
public:
    // How often the label decides whether it shows, milliseconds.
    static constexpr int32_t kTickMs = 100;
    // The band's height and its centre line, as parts of the screen height.
    static constexpr float kBandHeight = 0.3f;
    static constexpr float kBandCentre = 0.35f;

    explicit CCenterStringLabel(tessel::PanelHandle parent);

    tessel::MessageMap* GetMessageMap() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void OnScreenSizeChanged(int32_t oldWide, int32_t oldTall) override;
    void Tick() override;

    // Also keeps the loading music going while the engine draws its loading
    // picture, and ends it some seconds after.
    virtual bool ShouldDraw();
    virtual void SetTextColor(int32_t r, int32_t g, int32_t b, int32_t a);
    virtual void Print(const char16_t* text);
    virtual void Print(const char* text);
    virtual void ColorPrint(int32_t r, int32_t g, int32_t b, int32_t a, const char16_t* text);
    virtual void ColorPrint(int32_t r, int32_t g, int32_t b, int32_t a, const char* text);
    virtual void Clear();

    void ComputeSize();
    // Client time (s) the print ends; 0 when none.
    float GetExpiryTime() const { return m_flExpiry; }

private:
    HFont m_hFont = 0;
    float m_flExpiry = 0.0f;
};

class CCenterPrint final : public ICenterPrint {
public:
    void SetTextColor(int32_t r, int32_t g, int32_t b, int32_t a) override;
    void Print(const char16_t* text) override;
    void Print(const char* text) override;
    void ColorPrint(int32_t r, int32_t g, int32_t b, int32_t a, const char16_t* text) override;
    void ColorPrint(int32_t r, int32_t g, int32_t b, int32_t a, const char* text) override;
    void Clear() override;
    // Replaces a label made before.
    void Create(uint32_t parent) override;
    void Destroy() override;

    // Null outside create .. destroy.
    CCenterStringLabel* GetLabel() const { return m_pLabel; }

private:
    CCenterStringLabel* m_pLabel = nullptr;  // owned
};

ICenterPrint* Get_CenterPrintInterface();
CCenterPrint* Get_CenterPrint();

// The loading music's own bookkeeping, run from the label's draw check.
// Exposed for tests: the game time of the last loading picture, or of the
// next check after the music was ended; a negative value before the first
// check.
float CenterPrint_LoadingMark();
void CenterPrint_ResetLoadingMark();
