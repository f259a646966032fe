// Screen-space effects: named effects drawn over the finished view. Each
// effect registers under its name at module load; the view renderer starts
// and stops them with the level and renders them after post-processing, and
// other code reaches them by name through the manager.
#pragma once
#include <cstdint>

class ConCommand;
class KeyValues;

class IScreenSpaceEffect {
public:
    virtual void Init() = 0;
    virtual void Shutdown() = 0;
    virtual void SetParameters(KeyValues* params) = 0;
    virtual void Render(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    virtual void Enable(bool enabled) = 0;
    virtual bool IsEnabled() = 0;

protected:
    ~IScreenSpaceEffect() = default;
};

// One effect's entry in the module-wide list; a static object links itself
// in at construction and must live as long as the module.
class CScreenSpaceEffectRegistration {
public:
    CScreenSpaceEffectRegistration(const char* name, IScreenSpaceEffect* effect);

    const char* m_pEffectName;
    IScreenSpaceEffect* m_pEffect;
    CScreenSpaceEffectRegistration* m_pNext;

    // The list's first entry; null when nothing registered.
    static CScreenSpaceEffectRegistration* s_pHead;
};

// Names are compared without regard to case; an unknown name warns once per
// request and the request is dropped.
class IScreenSpaceEffectManager {
public:
    virtual void InitAllEffects() = 0;
    virtual void ShutdownAllEffects() = 0;
    virtual IScreenSpaceEffect* FindEffect(const char* name) = 0;
    virtual void SetEffectParams(IScreenSpaceEffect* effect, KeyValues* params) = 0;
    virtual void SetEffectParams(const char* name, KeyValues* params) = 0;
    virtual void EnableEffect(IScreenSpaceEffect* effect) = 0;
    virtual void EnableEffect(const char* name) = 0;
    virtual void DisableEffect(IScreenSpaceEffect* effect) = 0;
    virtual void DisableEffect(const char* name) = 0;
    virtual void DisableAllEffects() = 0;
    virtual void RenderAllEffects(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

protected:
    ~IScreenSpaceEffectManager() = default;
};

class CScreenSpaceEffectManager final : public IScreenSpaceEffectManager {
public:
    // Enables "colorcorrection" under "-colorcorrection" or "-tools" and
    // "filmgrain" under "-filmgrain", then starts every effect, keeping the
    // enabled state each had before its start.
    void InitAllEffects() override;
    void ShutdownAllEffects() override;
    IScreenSpaceEffect* FindEffect(const char* name) override;
    void SetEffectParams(IScreenSpaceEffect* effect, KeyValues* params) override;
    void SetEffectParams(const char* name, KeyValues* params) override;
    void EnableEffect(IScreenSpaceEffect* effect) override;
    void EnableEffect(const char* name) override;
    void DisableEffect(IScreenSpaceEffect* effect) override;
    void DisableEffect(const char* name) override;
    void DisableAllEffects() override;
    // Every effect in list order.
    void RenderAllEffects(int32_t x, int32_t y, int32_t width, int32_t height) override;
};

extern IScreenSpaceEffectManager* g_pScreenSpaceEffects;

// set_screen_effect_param <effect> <key> <value> [<key> <value> ...]
extern ConCommand set_screen_effect_param;
