// Panel animation variables that name a HUD icon (type "CHudTextureHandle"):
// the member is a CHudIconTexture pointer, the text is the icon's name.
#pragma once
#include "tessel/propertyconverter.h"

class CHudTextureHandleProperty final : public tessel::IPanelAnimationPropertyConverter {
public:
    // The icon's name, or "" when the member holds none.
    void StoreValue(tessel::Panel* panel, KeyValues* values, tessel::PanelAnimationVar* variable) override;
    // A name looks the icon up in the HUD manager; "" clears the member.
    void LoadValue(tessel::Panel* panel, KeyValues* values, tessel::PanelAnimationVar* variable) override;
    void LoadDefault(tessel::Panel* panel, tessel::PanelAnimationVar* variable) override;
};

// Registers the converter under "CHudTextureHandle"; only the first call
// does anything.
void HudTextureHandleProperty_Register();
