/*
 * Leaves a trail of timed points behind a moving sprite and draws them as one textured strip. The
 * points sit in a ring where m_nFirstStep is the oldest and m_nStepCount the number in use.
 * RunClientThink adds points and refits the bounds; DrawModel walks the ring from oldest to
 * newest, ends at the sprite's current position and drops points whose time is up. KeepRingInRange
 * must run before the ring is indexed, because restored values can be out of range. When the sky
 * box frame changes, BeforeDataUpdate keeps the old frame and OnDataChanged moves the points into
 * the new one.
 */
#include "render/c_spritetrail.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "effects/particlemgr.h"
#include "engine/enginerender.h"
#include "entities/networkedfactory.h"
#include "frame/classmap.h"
#include "frame/clientthinklist.h"
#include "frame/engineinterfaces.h"
#include "frame/enginerandomdraw.h"
#include "frame/netclasses.h"
#include "frame/recvprops.h"
#include "math/mathlib.h"
#include "plinth/profile.h"
#include "render/beamsegdraw.h"
#include "render/beamshapes.h"
#include "render/spritematerialbinding.h"

// ============================================================================
// Receive table, data descriptions and registration
// ============================================================================

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define TRAIL_FIELD(field) static_cast<int32_t>(offsetof(C_SpriteTrail, field))
#define POINT_FIELD(field) static_cast<int32_t>(offsetof(TrailPoint_t, field))

// clang-format off
BEGIN_NET_RECV_TABLE(DT_SpriteTrail)
    NetProp_DataTable("baseclass", 0, 0, &DT_Sprite::g_RecvTable),
    NetProp_Float("m_flLifeTime", TRAIL_FIELD(m_flLifeTime)),
    NetProp_Float("m_flStartWidth", TRAIL_FIELD(m_flStartWidth)),
    NetProp_Float("m_flEndWidth", TRAIL_FIELD(m_flEndWidth)),
    NetProp_Float("m_flStartWidthVariance", TRAIL_FIELD(m_flStartWidthVariance)),
    NetProp_Float("m_flTextureRes", TRAIL_FIELD(m_flTextureRes)),
    NetProp_Float("m_flMinFadeLength", TRAIL_FIELD(m_flMinFadeLength)),
    NetProp_Vector("m_vecSkyboxOrigin", TRAIL_FIELD(m_vecSkyboxOrigin)),
    NetProp_Float("m_flSkyboxScale", TRAIL_FIELD(m_flSkyboxScale)),
END_NET_RECV_TABLE()
// clang-format on

datadesc_t* TrailPoint_t::DataDescription() {
    // The die time is declared FIELD_TIME because it is a moment on the game clock, unlike the
    // plain floats beside it.
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_VECTOR, "m_vecScreenPos", POINT_FIELD(m_vecScreenPos), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_TIME, "m_flDieTime", POINT_FIELD(m_flDieTime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flTexCoord", POINT_FIELD(m_flTexCoord), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flWidthVariance", POINT_FIELD(m_flWidthVariance), 1, FIELDDESC_SAVE),
    };
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "TrailPoint_t");
    return &s_Desc;
}

datadesc_t* C_SpriteTrail::GetSaveFieldList() {
    // Describes the whole ring as kMaxPoints embedded structs. The lambda fills in the nested
    // description and element size that DataDesc_Field is not given, and it must finish before
    // s_Fields copies the entry.
    static fielddesc_t s_Steps = [] {
        fielddesc_t f = DataDesc_Field(FIELD_EMBEDDED, "m_vecSteps", TRAIL_FIELD(m_vecSteps),
                                       static_cast<uint16_t>(kMaxPoints), FIELDDESC_SAVE);
        f.m_pEmbedded = TrailPoint_t::DataDescription();
        f.m_nSizeInBytes = static_cast<int32_t>(sizeof(TrailPoint_t));
        return f;
    }();
    static fielddesc_t s_Fields[] = {
        fielddesc_t{},
        DataDesc_Field(FIELD_FLOAT, "m_flLifeTime", TRAIL_FIELD(m_flLifeTime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flStartWidth", TRAIL_FIELD(m_flStartWidth), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flEndWidth", TRAIL_FIELD(m_flEndWidth), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_STRING, "m_iszSpriteName", TRAIL_FIELD(m_iszSpriteName), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_BOOLEAN, "m_bAnimate", TRAIL_FIELD(m_bAnimate), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flStartWidthVariance", TRAIL_FIELD(m_flStartWidthVariance), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flTextureRes", TRAIL_FIELD(m_flTextureRes), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flMinFadeLength", TRAIL_FIELD(m_flMinFadeLength), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "m_vecSkyboxOrigin", TRAIL_FIELD(m_vecSkyboxOrigin), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flSkyboxScale", TRAIL_FIELD(m_flSkyboxScale), 1, FIELDDESC_SAVE),
        s_Steps,
        DataDesc_Field(FIELD_INTEGER, "m_nFirstStep", TRAIL_FIELD(m_nFirstStep), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "m_nStepCount", TRAIL_FIELD(m_nStepCount), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_TIME, "m_flUpdateTime", TRAIL_FIELD(m_flUpdateTime), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "m_vecPrevSkyboxOrigin", TRAIL_FIELD(m_vecPrevSkyboxOrigin), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "m_flPrevSkyboxScale", TRAIL_FIELD(m_flPrevSkyboxScale), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "m_vecRenderMins", TRAIL_FIELD(m_vecRenderMins), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "m_vecRenderMaxs", TRAIL_FIELD(m_vecRenderMaxs), 1, FIELDDESC_SAVE),
    };
    // Passing C_Sprite's list as the base brings in the sprite's saved fields, and through it
    // those of C_BaseEntity.
    static datadesc_t s_Desc = DataDesc_Make(s_Fields, "C_SpriteTrail", C_Sprite::GetSaveFieldList());
    return &s_Desc;
}

#undef POINT_FIELD
#undef TRAIL_FIELD
#pragma GCC diagnostic pop

namespace {

NetClassEntry g_SpriteTrailClass("CSpriteTrail", &C_SpriteTrail::CreateNetworked, nullptr,
                                 &DT_SpriteTrail::g_RecvTable);
CClassMapRegistration g_SpriteTrailMapClass("env_spritetrail", "CSpriteTrail",
                                            static_cast<int32_t>(sizeof(C_SpriteTrail)),
                                            &C_SpriteTrail::CreateFromMap);

float DistanceSqr(const Vector& a, const Vector& b) {
    const Vector d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

}  // namespace

C_SpriteTrail::C_SpriteTrail() = default;

NetClassEntry* C_SpriteTrail::GetNetClassEntry() { return &g_SpriteTrailClass; }

IClientNetworkable* C_SpriteTrail::CreateNetworked(int32_t entityIndex, int32_t serial) {
    return CreateNetworkedEntity<C_SpriteTrail>(entityIndex, serial);
}

C_BaseEntity* C_SpriteTrail::CreateFromMap() { return new C_SpriteTrail; }

void C_SpriteTrail::LoadAssets() {
    C_Sprite::LoadAssets();
    // The trail has a sprite name of its own besides the model name that the base class loads. A
    // null or empty name is skipped.
    if (m_iszSpriteName && m_iszSpriteName[0] && g_pModelInfo) g_pModelInfo->GetModelIndex(m_iszSpriteName);
}

// ============================================================================
// Network updates and the sky box
// ============================================================================

void C_SpriteTrail::BeforeDataUpdate(int32_t updateType) {
    // Copies the sky frame while the members still hold the old values; after the update they are
    // overwritten and ConvertSkybox could not undo the old frame.
    m_vecPrevSkyboxOrigin = m_vecSkyboxOrigin;
    m_flPrevSkyboxScale = m_flSkyboxScale;
    C_Sprite::BeforeDataUpdate(updateType);
}

void C_SpriteTrail::OnDataChanged(int32_t updateType) {
    C_Sprite::OnDataChanged(updateType);
    // On creation the previous values are just what the members held before the first update, not
    // a real earlier frame, so no conversion is done.
    if (updateType == DATA_UPDATE_CREATED) {
        ScheduleClientThink(CLIENT_THINK_ALWAYS);
        return;
    }
    if (m_flPrevSkyboxScale != m_flSkyboxScale || m_vecPrevSkyboxOrigin != m_vecSkyboxOrigin) ConvertSkybox();
}

void C_SpriteTrail::ConvertSkybox() {
    // A scale of 0 or less (or NaN) is no frame to move into: dividing by it
    // would throw every point to infinity.
    if (!(m_flSkyboxScale > 0.0f)) return;
    KeepRingInRange();
    // Going from scale 16 to 8 gives a ratio of 2: with the old origin at x = 0 and the new one at
    // x = 100, a point at x = 10 moves to 10 * 2 + 100 = 120.
    const float ratio = m_flPrevSkyboxScale / m_flSkyboxScale;
    for (int32_t i = 0; i < m_nStepCount; ++i) {
        TrailPoint_t& point = PointAt(i);
        // Out of the old sky frame and into the new one, which adds its origin.
        point.m_vecScreenPos = (point.m_vecScreenPos - m_vecPrevSkyboxOrigin) * ratio + m_vecSkyboxOrigin;
        // Widths are lengths too, so each point's variance scales with the frame.
        point.m_flWidthVariance *= ratio;
    }
}

// ============================================================================
// Points and bounds
// ============================================================================

void C_SpriteTrail::KeepRingInRange() {
    // A restored game hands these back as it found them: hold them to the ring.
    m_nFirstStep = ((m_nFirstStep % kMaxPoints) + kMaxPoints) % kMaxPoints;
    // In the line above, % keeps the sign of a negative value, so kMaxPoints is added and the
    // remainder taken again: -1 becomes kMaxPoints - 1. The count may equal kMaxPoints, which is a
    // full ring.
    m_nStepCount = std::clamp(m_nStepCount, 0, kMaxPoints);
}

void C_SpriteTrail::RunClientThink() {
    // The points come first, so that the box takes in one added in this same think.
    UpdateTrail();
    UpdateBoundingBox();
}

void C_SpriteTrail::UpdateTrail() {
    KeepRingInRange();
    const float now = engineglobals::Now();
    // Limits sampling to one try per kMaxPoints-th of the lifetime, so a full ring spans about one
    // lifetime of steady movement.
    if (m_flUpdateTime > now) return;

    const Vector p = GetRenderPosition();
    const bool first = m_nStepCount == 0;
    // A sprite that has barely moved since its newest point adds nothing, so a resting trail does
    // not pile points on one spot. An empty ring takes the first point unconditionally.
    if (first || DistanceSqr(p, PointAt(m_nStepCount - 1).m_vecScreenPos) > kMinStepDistSqr) {
        float texCoord = 0.0f;
        if (!first) {
            const TrailPoint_t& newest = PointAt(m_nStepCount - 1);
            // The texture coordinate grows with the distance travelled, which keeps the texture
            // fixed along the trail: 10 units at a resolution of 0.05 after a coordinate of 2 give
            // 2.5.
            texCoord = std::sqrt(DistanceSqr(newest.m_vecScreenPos, p)) * m_flTextureRes + newest.m_flTexCoord;
        }
        // A full ring gives up its oldest point to make room. With m_nFirstStep at 0 it moves to 1
        // and the count falls to kMaxPoints - 1, so the slot written below is the freed slot 0.
        if (m_nStepCount >= kMaxPoints) {
            m_nFirstStep = (m_nFirstStep + 1) % kMaxPoints;
            --m_nStepCount;
        }
        TrailPoint_t& point = m_vecSteps[(m_nFirstStep + m_nStepCount) % kMaxPoints];
        point.m_vecScreenPos = p;
        point.m_flDieTime = now + m_flLifeTime;
        // The variance is drawn once per point and stored, so the trail's outline does not flicker
        // from frame to frame.
        point.m_flWidthVariance = EngineRandomFloat(-m_flStartWidthVariance, m_flStartWidthVariance);
        point.m_flTexCoord = texCoord;
        ++m_nStepCount;
    }
    // Set even when no point was added, so the distance test itself runs at this rate.
    m_flUpdateTime = now + m_flLifeTime / static_cast<float>(kMaxPoints);
}

void C_SpriteTrail::UpdateBoundingBox() {
    const Vector origin = GetRenderPosition();
    float width = m_flStartWidth;
    // A negative end width means the trail keeps its start width, as in DrawModel, so it takes no
    // part in the maximum.
    if (m_flEndWidth >= 0.0f && m_flEndWidth > width) width = m_flEndWidth;
    Vector mins = origin;
    Vector maxs = origin;
    for (int32_t i = 0; i < m_nStepCount; ++i) {
        const TrailPoint_t& point = PointAt(i);
        // Uses the wider end for every point, whatever its age: a width of 10 with a variance of 2
        // pushes the box out by 6 on each axis.
        const float half = (width + point.m_flWidthVariance) * 0.5f;
        for (int32_t axis = 0; axis < 3; ++axis) {
            mins[axis] = std::min(mins[axis], point.m_vecScreenPos[axis] - half);
            maxs[axis] = std::max(maxs[axis], point.m_vecScreenPos[axis] + half);
        }
    }
    // Stored relative to the render position, the form GetDrawBounds hands out. An empty ring
    // leaves both at zero.
    m_vecRenderMins = mins - origin;
    m_vecRenderMaxs = maxs - origin;
}

// Answers the box from the last UpdateBoundingBox and computes nothing itself.
void C_SpriteTrail::GetDrawBounds(Vector& mins, Vector& maxs) {
    mins = m_vecRenderMins;
    maxs = m_vecRenderMaxs;
}

// ============================================================================
// Drawing
// ============================================================================

int32_t C_SpriteTrail::DrawModel(int32_t) {
    PROFILE_SCOPE("CSpriteTrail::DrawModel", BUDGETGROUP_PARTICLE_RENDERING);
    KeepRingInRange();
    if (m_nStepCount == 0) return 1;
    if (m_LeafHandle == INVALID_CLIENT_RENDER_HANDLE || !m_bDrawReady) return 0;
    CSpriteMaterialBinding* sprite = BeamShape_BindMaterial(m_Model, m_flFrame, m_nRenderMode);
    if (!sprite) return 0;

    const float now = engineglobals::Now();
    const Vector origin = GetRenderPosition();
    // The loop drops expired points and so changes the members; these copies keep its indices and
    // end fixed.
    const int32_t count = m_nStepCount;
    const int32_t first = m_nFirstStep;

    CBeamSegDraw strip;
    // One more than the stored points, for the head.
    strip.Start(count + 1, sprite->GetMaterial());

    // A temporary point at the sprite's current position with a full lifetime, so the strip
    // reaches the sprite between samples. It is never stored in the ring.
    TrailPoint_t head;
    head.m_vecScreenPos = origin;
    head.m_flDieTime = now + m_flLifeTime;
    head.m_flWidthVariance = 0.0f;
    const TrailPoint_t& newest = m_vecSteps[(first + count - 1) % kMaxPoints];
    head.m_flTexCoord = std::sqrt(DistanceSqr(origin, newest.m_vecScreenPos)) * m_flTextureRes + newest.m_flTexCoord;

    const Vector colour(m_clrRender[0] / 255.0f, m_clrRender[1] / 255.0f, m_clrRender[2] / 255.0f);
    const float brightness = static_cast<float>(GetDrawBrightness()) / 255.0f;
    // Counts down the distance from the oldest point. Within the first m_flMinFadeLength units the
    // alpha is also held to the share covered: at 25 of 100 units remaining is 75, so the fade is
    // at most 0.25 and the tail has no hard edge.
    float remaining = m_flMinFadeLength;
    const TrailPoint_t* previous = nullptr;
    for (int32_t i = 0; i <= count; ++i) {
        const TrailPoint_t& point = i < count ? m_vecSteps[(first + i) % kMaxPoints] : head;

        // A lifetime of 0 or less leaves nothing to divide by: such points
        // are already at the end of their life.
        float life = 0.0f;
        // The share of life left: 0.5 s to go out of 2 s gives 0.25.
        if (m_flLifeTime > 0.0f) life = std::clamp((point.m_flDieTime - now) / m_flLifeTime, 0.0f, 1.0f);
        // std::clamp lets NaN through, so it is turned into 0 here before it can reach the width
        // and alpha.
        if (!(life == life)) life = 0.0f;

        if (previous) remaining -= std::sqrt(DistanceSqr(previous->m_vecScreenPos, point.m_vecScreenPos));
        float fade = life;
        if (m_flMinFadeLength > 0.0f && remaining > 0.0f)
            fade = std::min(life, (m_flMinFadeLength - remaining) / m_flMinFadeLength);

        // Runs from the end width at life 0 to the start width at life 1: an end of 2, a start of
        // 10 and a life of 0.25 give 4.
        float width = m_flEndWidth >= 0.0f ? m_flEndWidth + life * (m_flStartWidth - m_flEndWidth) : m_flStartWidth;
        width += point.m_flWidthVariance;
        // A negative variance can be larger than the width itself.
        if (width < 0.0f) width = 0.0f;

        BeamSegment segment{};
        segment.m_vPos = point.m_vecScreenPos;
        segment.m_vColor = colour;
        segment.m_flTexCoord = point.m_flTexCoord;
        segment.m_flWidth = width;
        segment.m_flAlpha = brightness * fade;
        strip.NextSeg(segment);

        // An expired point is dropped after it went into the strip, where its life of 0 made it
        // fully transparent. The head is excluded because it has no slot in the ring.
        if (i < count && point.m_flDieTime <= now) {
            m_nFirstStep = (m_nFirstStep + 1) % kMaxPoints;
            --m_nStepCount;
        }
        // The pointer stays good for the next pass: dropping a point moves the ring's start but
        // leaves the slot's contents, and head outlives the loop.
        previous = &point;
    }
    strip.End();
    return 1;
}
