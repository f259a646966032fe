// The material proxies that carry out material-modify controls
// (entities/c_materialmodifycontrol.h). On each bind they look among the
// move children of the drawn entity for controls:
//   "MaterialModify"          sets a variable from text (mode 1), plays a
//                             frame range (mode 2: nothing, as this proxy
//                             binds no animated texture) or moves a float
//                             variable from one value to another (mode 3);
//   "MaterialModifyAnimated"  takes each control's restart request and
//                             plays the requested frames.
//
// Every number here arrives from the server: frame ranges and counts may be
// empty or reversed, rates and times anything a float holds. A range of
// fewer than one frame shows its first frame; floats are held to the
// integer range before they become frames or lerp ends.
#pragma once
#include <cstdint>

#include "render/animatedtextureproxies.h"

class C_BaseEntity;
class C_MaterialModifyControl;
class ConVar;
extern ConVar debug_materialmodifycontrol_client;

// The flip-book player both proxies share, with the frame parameters of the
// last restart; it starts at the drawn entity's texture-animation start and
// tells the entity when the animation wraps.
class CMaterialModifyAnimationBase : public CBaseAnimatedTextureProxy {
public:
    float StartTime(void* boundObject) override;
    void OnWrapped(void* boundObject) override;

protected:
    // Shows the frame the current time falls on; nothing without a texture
    // variable holding a texture.
    void AnimateFrames(void* boundObject);

    IMaterial* m_pMaterial = nullptr;  // the material system's; not owned
    int32_t m_iFrameStart = -1;        // -1: the whole texture at the proxy's own rate
    int32_t m_iFrameEnd = -1;          // -1: the texture's frame count
    bool m_bReachedEnd = false;        // a non-wrapping animation played once
    bool m_bWrap = false;
    float m_flFramerate = 0.0f;  // frames/s
    float m_flStartTime = 0.0f;  // client seconds of the last restart
};

class CMaterialModifyProxy final : public CMaterialModifyAnimationBase {
public:
    // Keeps the material; binds no variable and always succeeds.
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    void SetVariableFromText(C_MaterialModifyControl& control);
    void LerpFloat(C_MaterialModifyControl& control);

    IMaterialVar* m_pMaterialVar = nullptr;  // the lerp's variable, found again each bind
    int32_t m_iLerpStart = 0;
    int32_t m_iLerpEnd = 0;
    float m_flLerpStartTime = 0.0f;   // client seconds
    float m_flTransitionTime = 0.0f;  // seconds
};

class CMaterialModifyAnimatedProxy final : public CMaterialModifyAnimationBase {
public:
    // The animated-texture keys of the base; fails without them.
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
};
