/*
 * Converts between a panel's icon pointer and the icon's name in a script. Each operation first
 * finds the member inside the panel through the variable's locate function and does nothing when
 * that fails. The pointers are borrowed from the HUD manager, so nothing is freed here.
 */
#include "hud/hudtexturehandleproperty.h"

#include "hud/hudmanager.h"
#include "hud/hudtexture.h"
#include "lattice/keyvalues.h"
#include "tessel/panelanimationvar.h"

namespace {

CHudIconTexture** Member(tessel::Panel* panel, tessel::PanelAnimationVar* variable) {
    if (!panel || !variable || !variable->locate) return nullptr;
    return static_cast<CHudIconTexture**>(variable->locate(panel));
}

CHudIconTexture* IconNamed(const char* name) {
    return name && name[0] ? g_HudManager.GetIcon(name) : nullptr;
}

}  // namespace

void CHudTextureHandleProperty::StoreValue(tessel::Panel* panel, KeyValues* values,
                                           tessel::PanelAnimationVar* variable) {
    CHudIconTexture** member = Member(panel, variable);
    if (!member || !values) return;
    values->SetString(variable->scriptName, *member ? (*member)->name : "");
}

void CHudTextureHandleProperty::LoadValue(tessel::Panel* panel, KeyValues* values,
                                          tessel::PanelAnimationVar* variable) {
    CHudIconTexture** member = Member(panel, variable);
    if (!member || !values) return;
    *member = IconNamed(values->GetString(variable->scriptName, ""));
}

// The name becomes a pointer at this moment, so the icon tables have to be loaded beforehand; an
// empty default gives null.
void CHudTextureHandleProperty::LoadDefault(tessel::Panel* panel, tessel::PanelAnimationVar* variable) {
    CHudIconTexture** member = Member(panel, variable);
    if (member) *member = IconNamed(variable->defaultText);
}

void HudTextureHandleProperty_Register() {
    static bool s_bRegistered = false;
    if (s_bRegistered) return;
    s_bRegistered = true;
    // Static, because registration is handed only the address and the object must outlive this
    // call.
    static CHudTextureHandleProperty s_Property;
    tessel::RegisterPropertyConverter("CHudTextureHandle", &s_Property);
}
