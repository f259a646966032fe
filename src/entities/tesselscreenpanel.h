// The panel of an in-world screen: built by the "tessel_screen_panel" type
// from a meta-class section of "scripts/tessel_screens.txt":
//
//     "resfile"      layout file of the panel's controls (optional)
//     "pixelswide"   panel width in pixels, at least 1 (default 240)
//     "pixelshigh"   panel height in pixels, at least 1 (default 160)
//     "acceptsinput" non-zero: the screen can be used (default 1)
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "tessel/editablepanel.h"

class C_BaseEntity;
class KeyValues;

// The init data a screen passes when it creates its panel.
struct TesselScreenInitData_t {
    C_BaseEntity* m_pEntity = nullptr;  // borrowed: the screen making the panel
};

// The type name the screen panels are registered under.
#define TESSEL_SCREEN_PANEL_TYPE "tessel_screen_panel"

constexpr int32_t kTesselScreenDefaultPixelsWide = 240;
constexpr int32_t kTesselScreenDefaultPixelsHigh = 160;

class CTesselScreenPanel : public tessel::EditablePanel {
public:
    CTesselScreenPanel(tessel::Panel* parent, const char* name);

    const char* GetClassName() override { return "CTesselScreenPanel"; }

    // Applies the meta-class settings; false when the pixel size is not
    // usable (the factory then deletes the panel). With init data it keeps the
    // entity's handle and, for a C_TesselScreen, sets the screen's
    // accepts-input flag through C_TesselScreen::SetAcceptsInput(bool).
    bool Init(KeyValues* keyValues, TesselScreenInitData_t* initData);

    // "MaterialImage" makes a CBitmapPanel named "BitmapPanel",
    // "MaterialButton" a CBitmapButton named "BitmapButton" with an empty
    // text; other names go to the editable panel.
    tessel::Panel* CreateChildByClass(const char* controlName) override;

    // The screen the panel belongs to; null when none or gone.
    C_BaseEntity* GetEntity() const;
    const EHandle& GetEntityHandle() const { return m_hEntity; }

private:
    EHandle m_hEntity;  // invalid (-1) when made without a screen
};
