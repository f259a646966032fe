// The animation-variable inspector: lists the panel animation variables of
// one chosen panel ("cl_animationinfo <name>") with their current values,
// class by class up the panel's class chain.
#pragma once
#include <cstdint>

#include "engine/tessel.h"
#include "hud/hudelement.h"
#include "lattice/convar.h"

class CHudAnimationInfo : public CHudElement, public tessel::Panel {
public:
    CHudAnimationInfo();
    ~CHudAnimationInfo() override;
    QM_HUD_PANEL_MAPS();

    bool WantsToDraw() override;
    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

    // The panel being inspected; null when none (or it has gone).
    tessel::Panel* GetWatchedPanel() const;
    void SetWatchedPanel(tessel::Panel* panel);

    // The console command's work: one argument names the panel, any other
    // count stops inspecting.
    void ChooseWatched(int32_t argc, const char* name);

private:
    void PrintLine(int32_t& x, int32_t& y, const char* text, const Color* lineColour);

    HFont m_LabelFont = 0;
    HFont m_ItemFont = 0;
    Color m_LabelColor;
    Color m_ItemColor;
    // Kept as the toolkit's handle, which answers 0 once the panel is gone,
    // so a deleted panel is never painted from.
    tessel::ToolkitHandle m_hWatched = tessel::kInvalidToolkitHandle;
};

// The completion of "cl_animationinfo": element names after the command.
int CHudAnimationInfo_Complete(const char* partial,
                               char suggestions[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH]);
