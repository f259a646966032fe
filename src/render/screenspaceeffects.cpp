// The effects and their registry come with the screen-effects code; until
// then the manager only marks its place in the level and the frame.
#include "render/screenspaceeffects.h"

#include "plinth/profile.h"

namespace {

class CScreenSpaceEffectManager final : public IScreenSpaceEffectManager {
public:
    void LevelInit() override { PROFILE_SCOPE("ScreenSpaceEffects::LevelInit", BUDGETGROUP_WORLD_RENDERING); }
    void LevelShutdown() override {
        PROFILE_SCOPE("ScreenSpaceEffects::LevelShutdown", BUDGETGROUP_WORLD_RENDERING);
    }
    void RenderEffects(int32_t, int32_t, int32_t, int32_t) override {
        PROFILE_SCOPE("ScreenSpaceEffects::RenderEffects", BUDGETGROUP_WORLD_RENDERING);
    }
};

CScreenSpaceEffectManager g_ScreenSpaceEffectManager;

}  // namespace

IScreenSpaceEffectManager* g_pScreenSpaceEffects = &g_ScreenSpaceEffectManager;
