/*
 * Computes material variables at bind time from the bound entity, the local player, the clock or
 * the engine's lighting. Init looks up the variables and settings a proxy needs and returns false
 * when a required one is missing; OnBind then reads the live inputs and writes through those
 * pointers. Binds that lack the entity or player they need return early and leave the last value
 * in place. State carried between binds sits in the logo proxy's texture cache and the pupil's
 * $lighting variable.
 */
#include "render/entityproxies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/engineclient.h"
#include "engine/globals.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "frame/engineinterfaces.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "math/mathlib.h"
#include "math/matrix4x4.h"
#include "plinth/dbg.h"

namespace {

// Below this an axis gives no direction to rotate about.
constexpr float kMinAxisLength = 0.001f;
// Weights of red, green and blue in perceived brightness.
constexpr float kLumaR = 0.299f, kLumaG = 0.587f, kLumaB = 0.114f;
// The default texture shown until a player's logo is found.
constexpr const char* kDefaultLogoTexture = "decals/YBlood1";
constexpr const char* kDecalTextureGroup = "Decal textures";

// A variable looked up without complaint; null when the material lacks it.
IMaterialVar* FindOptionalVar(IMaterial* material, KeyValues* keyValues, const char* key) {
    const char* name = keyValues ? keyValues->GetString(key, nullptr) : nullptr;
    if (!name) return nullptr;
    bool found = false;
    IMaterialVar* var = material->FindVar(name, &found, false);
    return found ? var : nullptr;
}

// A variable the proxy cannot do without, named by a key.
IMaterialVar* FindRequiredVar(IMaterial* material, KeyValues* keyValues, const char* key) {
    bool found = false;
    IMaterialVar* var = material->FindVar(keyValues ? keyValues->GetString(key, "") : "", &found, false);
    return found ? var : nullptr;
}

// The first `count` components of a variable; a vector shorter than that
// leaves the rest at 0, any other kind gives its float in each.
void ReadComponents(const IMaterialVar* var, float* out, int32_t count) {
    // A plain float of 2 used as a scale thus gives (2, 2). The count must not exceed
    // kMaterialProxyMaxComponents, the size of the buffer a vector is read through.
    if (var->GetType() != MATERIAL_VAR_TYPE_VECTOR) {
        std::fill(out, out + count, var->GetFloatValue());
        return;
    }
    float values[kMaterialProxyMaxComponents] = {};
    var->GetVecValue(values, MaterialProxy_BoundedVectorSize(var));
    std::copy(values, values + count, out);
}

// The entity a bind is for, when there is a bound object at all.
C_BaseEntity* EntityOf(void* boundObject) { return MaterialProxy_EntityOfBoundObject(boundObject); }

}  // namespace

// Maps an offset into [0, 1): 2.25 gives 0.25 and -0.25 gives 0.75. The second truncation is
// needed for negative whole numbers, where -2 first becomes 1 and only then 0.
float EntityProxy_WrapOffset(float value) {
    if (value < 0.0f) value = value - std::trunc(value) + 1.0f;
    return value - std::trunc(value);
}

// ---- health ----

bool CProxyHealth::Init(IMaterial* material, KeyValues* keyValues) {
    if (!CResultProxy::Init(material, keyValues)) return false;
    return m_Scale.Init(material, keyValues, "scale", 1.0f);
}

void CProxyHealth::OnBind(void* boundObject) {
    C_BaseEntity* entity = EntityOf(boundObject);
    if (!entity) return;
    SetFloatResult(entity->GetHealthFraction() * m_Scale.GetFloat());
}

// ---- local player ----

bool CPlayerProximityProxy::InitScaled(IMaterial* material, KeyValues* keyValues, float defaultScale) {
    if (!CResultProxy::Init(material, keyValues)) return false;
    // Read once here, unlike the m_Scale inputs of other proxies, which are asked at each bind.
    // The derived proxies differ in the default they pass.
    m_Factor = keyValues ? keyValues->GetFloat("scale", defaultScale) : defaultScale;
    return true;
}

bool CPlayerProximityProxy::Init(IMaterial* material, KeyValues* keyValues) {
    return InitScaled(material, keyValues, 0.002f);
}

void CPlayerProximityProxy::OnBind(void* boundObject) {
    C_BaseEntity* entity = EntityOf(boundObject);
    if (!entity) return;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    // Copies: both centres may come from one shared buffer.
    const Vector entityCentre = entity->GetWorldCenter();
    const Vector playerCentre = player->GetWorldCenter();
    SetFloatResult(playerCentre.DistanceFrom(entityCentre) * m_Factor);
}

bool CPlayerViewProxy::Init(IMaterial* material, KeyValues* keyValues) {
    return InitScaled(material, keyValues, 2.0f);
}

void CPlayerViewProxy::OnBind(void* boundObject) {
    C_BaseEntity* entity = EntityOf(boundObject);
    if (!entity) return;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    const Vector entityCentre = entity->GetWorldCenter();
    const Vector playerCentre = player->GetWorldCenter();
    // The direction runs between the two centres, not from the player's eyes. Straight ahead gives
    // 1, behind gives -1 and 60 degrees off gives 0.5, which the default factor 2 turns into 2, -2
    // and 1.
    const Vector toEntity = Vector_NormalizedByReciprocal(entityCentre - playerCentre);
    Vector forward;
    QAngle_ToBasis(player->GetWorldRotation(), &forward, nullptr, nullptr);
    SetFloatResult(DotProduct(forward, toEntity) * m_Factor);
}

bool CPlayerSpeedProxy::Init(IMaterial* material, KeyValues* keyValues) {
    return InitScaled(material, keyValues, 0.005f);
}

void CPlayerSpeedProxy::OnBind(void* boundObject) {
    // The bound object only has to exist: the value comes from the local player, and no entity is
    // looked up. At the default 0.005 a speed of 200 gives 1.
    if (!boundObject) return;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    SetFloatResult(Vector_Length(player->GetWorldVelocity()) * m_Factor);
}

bool CPlayerPositionProxy::Init(IMaterial* material, KeyValues* keyValues) {
    return InitScaled(material, keyValues, 0.005f);
}

void CPlayerPositionProxy::OnBind(void* boundObject) {
    if (!boundObject) return;
    C_BasePlayer* player = C_BasePlayer::LocalPlayer();
    if (!player) return;
    // Each axis is scaled alone and keeps its sign: (400, -200, 0) at 0.005 gives (2, -1, 0).
    const Vector centre = player->GetWorldCenter() * m_Factor;
    const float values[3] = {centre.x, centre.y, centre.z};
    m_pResult->SetVecValue(values, 3);
}

// ---- entity ----

void CEntitySpeedProxy::OnBind(void* boundObject) {
    C_BaseEntity* entity = EntityOf(boundObject);
    if (!entity) return;
    m_pResult->SetFloatValue(Vector_Length(entity->GetWorldVelocity()));
}

bool CEntityRandomProxy::Init(IMaterial* material, KeyValues* keyValues) {
    if (!CResultProxy::Init(material, keyValues)) return false;
    return m_Scale.Init(material, keyValues, "scale", 1.0f);
}

void CEntityRandomProxy::OnBind(void* boundObject) {
    C_BaseEntity* entity = EntityOf(boundObject);
    if (!entity) return;
    // The random part is stored on the entity, not rolled here, so repeated binds of one entity
    // agree while that field and the scale stay put.
    m_pResult->SetFloatValue(entity->m_flProxyRandomValue * m_Scale.GetFloat());
}

// ---- clock and matrices ----

void CTimeMaterialProxy::OnBind(void*) { SetFloatResult(engineglobals::Now()); }

bool CTextureTransformProxy::Init(IMaterial* material, KeyValues* keyValues) {
    // Each of these four may end up null; OnBind then skips the matching step or, for the centre,
    // uses (0.5, 0.5).
    m_pCenterVar = FindOptionalVar(material, keyValues, "centerVar");
    m_pScaleVar = FindOptionalVar(material, keyValues, "scaleVar");
    m_pRotateVar = FindOptionalVar(material, keyValues, "rotateVar");
    m_pTranslateVar = FindOptionalVar(material, keyValues, "translateVar");
    return CResultProxy::Init(material, keyValues);
}

void CTextureTransformProxy::OnBind(void*) {
    float centre[2] = {0.5f, 0.5f};
    if (m_pCenterVar) ReadComponents(m_pCenterVar, centre, 2);

    Matrix4x4 mat, step;
    // Each later step is multiplied on the left, so it acts after those already in mat. With
    // centre 0.5 and scale 2, a coordinate of 1 goes to 0.5, then 1, then 1.5. An offset applied
    // before the scale and rotation would be scaled and turned as well.
    Matrix4x4_BuildTranslation(mat, Vector(-centre[0], -centre[1], 0.0f));
    if (m_pScaleVar) {
        float scale[2];
        ReadComponents(m_pScaleVar, scale, 2);
        Matrix4x4_BuildScale(step, Vector(scale[0], scale[1], 1.0f));
        Matrix4x4_Multiply(step, mat, mat);
    }
    if (m_pRotateVar) {
        Matrix4x4_BuildRotateZ(step, m_pRotateVar->GetFloatValue());
        Matrix4x4_Multiply(step, mat, mat);
    }
    Matrix4x4_BuildTranslation(step, Vector(centre[0], centre[1], 0.0f));
    Matrix4x4_Multiply(step, mat, mat);
    if (m_pTranslateVar) {
        float offset[2];
        ReadComponents(m_pTranslateVar, offset, 2);
        Matrix4x4_BuildTranslation(step, Vector(offset[0], offset[1], 0.0f));
        Matrix4x4_Multiply(step, mat, mat);
    }
    m_pResult->SetMatrixValue(mat);
}

bool CMatrixRotateProxy::Init(IMaterial* material, KeyValues* keyValues) {
    m_pAxisVar = FindOptionalVar(material, keyValues, "axisVar");
    if (!m_Angle.Init(material, keyValues, "angle", 0.0f)) return false;
    return CResultProxy::Init(material, keyValues);
}

void CMatrixRotateProxy::OnBind(void*) {
    float axis[3] = {0.0f, 0.0f, 1.0f};
    if (m_pAxisVar) ReadComponents(m_pAxisVar, axis, 3);
    Vector direction(axis[0], axis[1], axis[2]);
    const float length = Vector_Length(direction);
    // NaN fails the test too and falls back to z.
    if (length >= kMinAxisLength)
        direction = direction * (1.0f / length);
    else
        direction = Vector(0.0f, 0.0f, 1.0f);
    Matrix4x4 mat;
    Matrix4x4_BuildRotationAboutAxis(mat, direction, m_Angle.GetFloat());
    m_pResult->SetMatrixValue(mat);
}

// ---- player logo ----

bool CPlayerLogoProxy::Init(IMaterial* material, KeyValues*) {
    bool found = false;
    m_pBaseTextureVar = material->FindVar("$basetexture", &found, true);
    if (!found) {
        m_pBaseTextureVar = nullptr;
        return false;
    }
    if (!materials) return false;
    ITexture* texture = materials->FindTexture(kDefaultLogoTexture, kDecalTextureGroup, true);
    if (!texture || texture->IsError()) return false;
    if (m_pDefaultTexture) m_pDefaultTexture->DecrementReferenceCount();
    m_pDefaultTexture = texture;
    // The proxy holds one reference on the default texture from here until ReleaseTextures or a
    // later Init gives it back.
    m_pDefaultTexture->IncrementReferenceCount();
    return true;
}

// Finds the bound player's logo through a cache keyed by the checksum of the player's custom file.
// The early returns leave $basetexture as it was; the default is set when a checksum is known but
// its texture is not.
void CPlayerLogoProxy::OnBind(void* boundObject) {
    // Decals bind with the player's index in place of a renderable.
    const intptr_t player = reinterpret_cast<intptr_t>(boundObject);
    const int32_t maxClients = g_pGlobals ? g_pGlobals->maxClients : 0;
    // Compared at pointer width before the cast to int32_t, so a real object pointer fails the
    // test instead of being cut down to a plausible index. A null object counts as index 0 and
    // fails too.
    if (player <= 0 || player > maxClients) return;
    if (!m_pBaseTextureVar || !g_pEngineClient) return;

    PlayerInfo info;
    if (!g_pEngineClient->GetPlayerInfo(static_cast<int32_t>(player), &info) || !info.hasCustomFile) return;
    const uint8_t* bytes = info.customFileChecksum;
    // The key joins the bytes low byte first, while the name below prints them in array order: 1a
    // 2b 3c 4d gives key 0x4d3c2b1a and name temp/1a2b3c4d. A checksum of 0 is treated as no logo.
    const uint32_t checksum = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    if (checksum == 0) return;

    ITexture* logo = nullptr;
    auto it = m_Logos.find(checksum);
    if (it != m_Logos.end()) {
        logo = it->second;
    } else {
        char name[32];
        std::snprintf(name, sizeof name, "temp/%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
        ITexture* texture = materials ? materials->FindTexture(name, kDecalTextureGroup, false) : nullptr;
        if (texture && !texture->IsError()) {
            logo = texture;
            logo->IncrementReferenceCount();
        }
        // A failed lookup is stored as null too, so it is not repeated at each bind; that checksum
        // keeps the default until ReleaseTextures clears the map.
        m_Logos.emplace(checksum, logo);
    }
    m_pBaseTextureVar->SetTextureValue(logo ? logo : m_pDefaultTexture);
}

void CPlayerLogoProxy::ReleaseTextures() {
    // Gives back one reference for the default and one per found logo; null entries never took
    // one. Clearing the pointer and the map makes a second call harmless.
    if (m_pDefaultTexture) m_pDefaultTexture->DecrementReferenceCount();
    m_pDefaultTexture = nullptr;
    for (auto& [checksum, texture] : m_Logos) {
        if (texture) texture->DecrementReferenceCount();
    }
    m_Logos.clear();
}

void CPlayerLogoProxy::Release() {
    ReleaseTextures();
    // The object must have come from new, and no member may be touched after this, which is why
    // the textures are released first.
    delete this;
}

// ---- pupil ----

bool CPupilProxy::Init(IMaterial* material, KeyValues* keyValues) {
    m_pAnimatedTextureVar = FindRequiredVar(material, keyValues, "TextureVar");
    if (!m_pAnimatedTextureVar) return false;
    m_pFrameVar = FindRequiredVar(material, keyValues, "TextureFrameNumVar");
    if (!m_pFrameVar) return false;
    bool found = false;
    // $lighting is the proxy's memory: OnBind reads the last level from it and writes the new one
    // back. It belongs to the material, so entities sharing the material also share the level.
    m_pLightingVar = material->FindVar("$lighting", &found, false);
    if (!found) {
        m_pLightingVar = nullptr;
        Warning("Materials using the pupil proxy must have a field called $lighting which has a value of 0.5!\n");
        return false;
    }
    if (!m_CloseRate.Init(material, keyValues, "PupilCloseRate", 0.1f)) return false;
    return m_OpenRate.Init(material, keyValues, "PupilOpenRate", 0.03f);
}

void CPupilProxy::OnBind(C_BaseEntity* entity) {
    if (m_pAnimatedTextureVar->GetType() != MATERIAL_VAR_TYPE_TEXTURE) return;
    ITexture* texture = m_pAnimatedTextureVar->GetTextureValue();
    if (!texture) return;
    // A texture without frames has no frame to pick.
    const int32_t frames = texture->GetNumAnimationFrames();
    if (frames <= 0) return;

    Vector forward;
    entity->GetAxisVectors(&forward, nullptr, nullptr);
    Vector color;
    if (g_pEngineClient) g_pEngineClient->ComputeLighting(entity->GetViewPoint(), &forward, false, color);
    // Brightness is halved, so white light at 1 gives 0.5 and white at 2 reaches the top of the
    // range.
    float level = (kLumaR * color.x + kLumaG * color.y + kLumaB * color.z) * 0.5f;
    level = std::clamp(level, 0.0f, 1.0f);

    // The pupil follows the light no faster than it can close or open.
    const float last = m_pLightingVar->GetFloatValue();
    // Rising light uses the close rate, falling light the open rate. From 0.5 towards 0.8, a close
    // rate of 0.1 and a frame time of 0.02 allow only 0.502 in this bind; min and max prevent
    // overshooting the target.
    if (level > last)
        level = std::min(level, last + m_CloseRate.GetFloat() * engineglobals::FrameTime());
    else
        level = std::max(level, last - m_OpenRate.GetFloat() * engineglobals::FrameTime());

    // Level 1 with 10 frames would give frame 10, one past the end, so it is held at 9.
    const int32_t frame = std::clamp(MaterialProxy_FloatToInt(static_cast<float>(frames) * level), 0, frames - 1);
    m_pFrameVar->SetIntValue(frame);
    m_pLightingVar->SetFloatValue(level);
}

// ---- texture scroll ----

bool CTextureScrollMaterialProxy::Init(IMaterial* material, KeyValues* keyValues) {
    m_pTextureScrollVar = FindRequiredVar(material, keyValues, "textureScrollVar");
    if (!m_pTextureScrollVar) return false;
    if (!m_TextureScrollRate.Init(material, keyValues, "textureScrollRate", 1.0f)) return false;
    if (!m_TextureScrollAngle.Init(material, keyValues, "textureScrollAngle", 0.0f)) return false;
    return m_TextureScale.Init(material, keyValues, "textureScale", 1.0f);
}

void CTextureScrollMaterialProxy::OnBind(void*) {
    const float angle = m_TextureScrollAngle.GetFloat() * MATH_DEG_TO_RAD;
    const float travel = engineglobals::Now() * m_TextureScrollRate.GetFloat();
    // Wrapping keeps both offsets in [0, 1) however long the clock runs. At 180 degrees, rate 0.5
    // and time 3, travel is 1.5, and the s part of -1.5 wraps to 0.5.
    const float s = EntityProxy_WrapOffset(std::cos(angle) * travel);
    const float t = EntityProxy_WrapOffset(std::sin(angle) * travel);

    // The variable's type picks the form: a matrix gets the scale on its diagonal and the offsets
    // in its last column, while a vector gets the offsets alone and the scale has no effect.
    if (m_pTextureScrollVar->GetType() == MATERIAL_VAR_TYPE_MATRIX) {
        const float scale = m_TextureScale.GetFloat();
        Matrix4x4 mat;
        Matrix4x4_SetIdentity(mat);
        mat[0][0] = scale;
        mat[0][3] = s;
        mat[1][1] = scale;
        mat[1][3] = t;
        m_pTextureScrollVar->SetMatrixValue(mat);
    } else {
        const float values[3] = {s, t, 0.0f};
        m_pTextureScrollVar->SetVecValue(values, 3);
    }
}

// ---- toggle texture ----

bool CBaseToggleTextureProxy::Init(IMaterial* material, KeyValues* keyValues) {
    m_pTextureVar = FindRequiredVar(material, keyValues, "toggleTextureVar");
    if (!m_pTextureVar) return false;
    m_pTextureFrameNumVar = FindRequiredVar(material, keyValues, "toggleTextureFrameNumVar");
    if (!m_pTextureFrameNumVar) return false;
    m_WrapAnimation = (keyValues ? keyValues->GetInt("toggleShouldWrap", 1) : 1) != 0;
    return true;
}

void CBaseToggleTextureProxy::OnBind(void* boundObject) {
    C_BaseEntity* entity = EntityOf(boundObject);
    if (!entity) return;
    if (m_pTextureVar->GetType() != MATERIAL_VAR_TYPE_TEXTURE) return;
    ITexture* texture = m_pTextureVar->GetTextureValue();
    if (!texture) return;
    // A texture without frames has no frame to pick (and would divide by 0).
    const int32_t frames = texture->GetNumAnimationFrames();
    if (frames <= 0) return;
    const int32_t index = entity->GetTextureFrameIndex();
    // For index 5 in a texture of 4 frames, wrapping gives 1 and not wrapping holds the last
    // frame, 3.
    const int32_t frame = m_WrapAnimation ? index % frames : std::min(index, frames - 1);
    m_pTextureFrameNumVar->SetIntValue(frame);
}
