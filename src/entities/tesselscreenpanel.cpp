/*
 * Builds the panels of in-world screens from their script settings. A global factory registers
 * itself during static initialisation; asked for a panel, it constructs one and runs Init, which
 * loads the layout, checks the pixel size and ties the panel to its entity. CreateChildByClass
 * supplies the bitmap controls by name.
 */
#include "entities/tesselscreenpanel.h"

#include "entities/c_baseentity.h"
#include "entities/c_tesselscreen.h"
#include "entities/tesselscreen.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "hud/bitmapcontrols.h"
#include "hud/panelmetaclassmgr.h"

namespace {

// Control names are compared over at most this many characters.
constexpr int32_t kControlNameCompareLength = 20;

class CTesselScreenPanelFactory final : public IPanelFactory {
public:
    CTesselScreenPanelFactory() {
        Get_PanelMetaClassMgr()->RegisterPanelType(TESSEL_SCREEN_PANEL_TYPE, this);
    }

    tessel::Panel* Create(const char* metaClassName, KeyValues* keyValues, void* initData,
                          tessel::Panel* parent) override {
        auto* panel = new CTesselScreenPanel(parent, metaClassName);
        // A failed Init deletes the half-made panel, so callers must expect null.
        if (!panel->Init(keyValues, static_cast<TesselScreenInitData_t*>(initData))) {
            delete panel;
            return nullptr;
        }
        return panel;
    }
};

CTesselScreenPanelFactory g_TesselScreenPanelFactory;

}  // namespace

CTesselScreenPanel::CTesselScreenPanel(tessel::Panel* parent, const char* name)
    : tessel::EditablePanel(parent, name) {}

bool CTesselScreenPanel::Init(KeyValues* keyValues, TesselScreenInitData_t* initData) {
    if (!keyValues) return false;
    const char* resourceFile = keyValues->GetString("resfile", "");
    // The tree stays with the cache, so it is not deleted here.
    if (resourceFile[0]) LoadLayoutSettings(resourceFile, nullptr, GetTesselScreenResourceFile(resourceFile));

    const int32_t wide = keyValues->GetInt("pixelswide", kTesselScreenDefaultPixelsWide);
    const int32_t tall = keyValues->GetInt("pixelshigh", kTesselScreenDefaultPixelsHigh);
    // Missing keys give 240 by 160, so only a value below 1 that was read fails. Returning here
    // leaves the entity handle and the screen's input flag untouched.
    if (wide < 1 || tall < 1) return false;

    if (initData && initData->m_pEntity) {
        m_hEntity.Set(initData->m_pEntity);
        if (auto* screen = dynamic_cast<C_TesselScreen*>(initData->m_pEntity))
            screen->SetAcceptsInput(keyValues->GetInt("acceptsinput", 1) != 0);
    }
    SetPanelBounds(0, 0, wide, tall);
    return true;
}

tessel::Panel* CTesselScreenPanel::CreateChildByClass(const char* controlName) {
    if (!controlName) return nullptr;
    // The names have 13 and 14 characters, under the limit of 20, so "MaterialImage2" does not
    // match.
    if (V_CompareNoCaseN(controlName, "MaterialImage", kControlNameCompareLength) == 0)
        return new CBitmapPanel(nullptr, "BitmapPanel");
    if (V_CompareNoCaseN(controlName, "MaterialButton", kControlNameCompareLength) == 0)
        return new CBitmapButton(nullptr, "BitmapButton", "");
    return tessel::EditablePanel::CreateChildByClass(controlName);
}

C_BaseEntity* CTesselScreenPanel::GetEntity() const { return dynamic_cast<C_BaseEntity*>(m_hEntity.Get()); }
