// Material proxies that read the entity being drawn, the local player, the
// clock or a texture's frames, and write what they find into a material
// variable at every bind. The material system makes them by name, calls
// Init once (false drops the proxy), OnBind at each bind and Release when
// the material goes.
//
// The entity and player proxies do nothing when the bound object is null,
// names no entity, or (for the player ones) when there is no local player.
// The clock and matrix proxies (CurrentTime, TextureScroll,
// TextureTransform, MatrixRotate) read nothing from the bound object: world
// surfaces bind with none, and must still move.
#pragma once
#include <cstdint>
#include <map>

#include "render/materialproxybase.h"

// result = the entity's health fraction (1 at a maximum of 0) x "scale".
class CProxyHealth : public CResultProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    CMaterialFloatInput m_Scale;  // default 1
};

// The three player proxies below take "scale" as a plain number.
class CPlayerProximityProxy : public CResultProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    // result = distance between the two world-space centres x scale.
    void OnBind(void* boundObject) override;

protected:
    // Reads the result variable, then "scale" with this default.
    bool InitScaled(IMaterial* material, KeyValues* keyValues, float defaultScale);

    float m_Factor = 0.002f;
};

// result = cos of the angle between the player's facing and the direction
// from the player to the entity, x scale (default 2).
class CPlayerViewProxy : public CPlayerProximityProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
};

// result = the local player's speed (units/s) x scale (default 0.005).
class CPlayerSpeedProxy : public CPlayerProximityProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
};

// The result vector = the local player's world-space centre x scale
// (default 0.005).
class CPlayerPositionProxy : public CPlayerProximityProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
};

// The result's float = the entity's speed, units/s.
class CEntitySpeedProxy : public CResultProxy {
public:
    void OnBind(void* boundObject) override;
};

// The result's float = the entity's own random value (0..1) x "scale".
class CEntityRandomProxy : public CResultProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    CMaterialFloatInput m_Scale;  // default 1
};

// result = the client's current time, seconds.
class CTimeMaterialProxy : public CResultProxy {
public:
    void OnBind(void* boundObject) override;
};

// The result matrix: scale, rotate (degrees about z) and translate a
// texture about a centre, each from an optional variable.
class CTextureTransformProxy : public CResultProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    IMaterialVar* m_pCenterVar = nullptr;  // each null when the material lacks it
    IMaterialVar* m_pScaleVar = nullptr;
    IMaterialVar* m_pRotateVar = nullptr;
    IMaterialVar* m_pTranslateVar = nullptr;
};

// The result matrix: a rotation by "angle" degrees about "axisVar" (z when
// absent or too short to give a direction).
class CMatrixRotateProxy : public CResultProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    IMaterialVar* m_pAxisVar = nullptr;  // null when the material lacks it
    CMaterialFloatInput m_Angle;         // degrees, default 0
};

// Shows a player's uploaded logo on a decal's "$basetexture". The bound
// object is the player's index, not a renderable. Each checksum's texture
// is looked up once; a missing one is remembered as none and the default
// texture shows.
class CPlayerLogoProxy : public IMaterialProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
    // Lets go of every texture reference, then of the proxy.
    void Release() override;

    // Checksums looked up so far (tests).
    int32_t CachedLogos() const { return static_cast<int32_t>(m_Logos.size()); }

private:
    void ReleaseTextures();

    IMaterialVar* m_pBaseTextureVar = nullptr;
    ITexture* m_pDefaultTexture = nullptr;     // a reference held
    std::map<uint32_t, ITexture*> m_Logos;     // checksum -> texture (a reference held) or null
};

// The eye's pupil: a flip-book frame chosen from the light at the entity's
// eye, opening and closing at limited rates. "$lighting" keeps the last
// level between binds.
class CPupilProxy : public CEntityMaterialProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    using CEntityMaterialProxy::OnBind;
    void OnBind(C_BaseEntity* entity) override;

private:
    IMaterialVar* m_pAnimatedTextureVar = nullptr;
    IMaterialVar* m_pFrameVar = nullptr;
    IMaterialVar* m_pLightingVar = nullptr;
    CMaterialFloatInput m_CloseRate;  // level per second, default 0.1
    CMaterialFloatInput m_OpenRate;   // level per second, default 0.03
};

// Scrolls a texture: (s, t) offsets that grow with time along an angle,
// kept in [0, 1).
class CTextureScrollMaterialProxy : public IMaterialProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
    void Release() override { delete this; }

private:
    IMaterialVar* m_pTextureScrollVar = nullptr;
    CMaterialFloatInput m_TextureScrollRate;   // texture widths/s, default 1
    CMaterialFloatInput m_TextureScrollAngle;  // degrees, default 0
    CMaterialFloatInput m_TextureScale;        // default 1
};

// Picks a flip-book frame from the entity's texture frame index.
class CBaseToggleTextureProxy : public IMaterialProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
    void Release() override { delete this; }

private:
    IMaterialVar* m_pTextureVar = nullptr;
    IMaterialVar* m_pTextureFrameNumVar = nullptr;
    bool m_WrapAnimation = true;
};

// The fractional part of a texture offset: in [0, 1) for any finite value.
float EntityProxy_WrapOffset(float value);
