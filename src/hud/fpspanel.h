// The frame-rate and position read-out in the top right corner: "cl_showfps"
// writes the frame rate, "cl_showpos" the main view's position and angles
// and the local player's wall-walking data and speed below it.
#pragma once
#include <cstdint>

#include "engine/tesselsurface.h"
#include "lattice/color.h"
#include "tessel/panel.h"

class IFPSPanel {
public:
    virtual void Create(tessel::PanelHandle parent) = 0;
    virtual void Destroy() = 0;

protected:
    ~IFPSPanel() = default;
};

class CFPSPanel : public tessel::Panel {
public:
    explicit CFPSPanel(tessel::PanelHandle parent);

    tessel::MessageMap* GetMessageMap() override;

    bool ShouldDraw();
    void ComputePosition();
    void Tick() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void OnScreenSizeChanged(int32_t oldWide, int32_t oldTall) override;
    void Paint() override;

    // The colour a rate is written in at a hardware support level.
    static Color RateColour(float rate, int32_t supportLevel);

    // The frame-rate counter, shared by every panel for the module's life.
    struct Counter {
        float lastRealTime = -1.0f;  // seconds; -1 before the first paint
        float smoothedRate = -1.0f;  // frames/s; -1: the average restarts
        int32_t lowestRate = -1;
        int32_t highestRate = -1;
    };
    static Counter& GetCounter();

private:
    HFont m_hFont = 0;
};

class CFPS : public IFPSPanel {
public:
    void Create(tessel::PanelHandle parent) override;
    void Destroy() override;
    CFPSPanel* GetPanel() const { return m_pPanel; }

private:
    CFPSPanel* m_pPanel = nullptr;
};

IFPSPanel* Get_FPSPanelInterface();
CFPS* Get_FPSPanel();

class ConVar;
extern ConVar cl_showfps, cl_showpos;
