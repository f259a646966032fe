#include "render/vieweffects.h"

namespace {

CViewEffects g_ViewEffects;

class CViewEffectsSaveRestoreBlockHandler : public CDefSaveRestoreBlockHandler {
public:
    const char* GetBlockName() override { return "ViewEffects"; }
};

CViewEffectsSaveRestoreBlockHandler g_ViewEffectsSaveRestoreBlockHandler;

}  // namespace

IViewEffects* vieweffects = &g_ViewEffects;

ISaveRestoreBlockHandler* GetViewEffectsRestoreBlock() { return &g_ViewEffectsSaveRestoreBlockHandler; }
