/*
 * Picks a frame of an animated texture at bind time and writes its index to a material variable.
 * The base OnBind asks StartTime for the origin, derives the current and previous frames from the
 * global clock, and calls OnWrapped when the index falls back. Subclasses supply the origin from
 * the bound entity or a remembered offset. Init must have succeeded first, because OnBind uses
 * both variables unchecked.
 */
#include "render/animatedtextureproxies.h"

#include "engine/globals.h"
#include "entities/c_baseentity.h"
#include "frame/engineinterfaces.h"
#include "lattice/keyvalues.h"
#include "render/materialproxybase.h"

namespace {

// Frame k of n for a position in frames; a negative position (a negative
// frame rate in the file) still names a frame of the texture.
int32_t FrameOf(float frames, int32_t count) {
    // The remainder keeps the sign of the position: -1 of 4 frames gives -1, which becomes 3.
    // count must be positive, which OnBind checks before calling.
    const int32_t frame = MaterialProxy_FloatToInt(frames) % count;
    return frame < 0 ? frame + count : frame;
}

}  // namespace

bool CBaseAnimatedTextureProxy::Init(IMaterial* material, KeyValues* keyValues) {
    bool found = false;
    m_AnimatedTextureVar =
        material->FindVar(keyValues ? keyValues->GetString("animatedTextureVar", "") : "", &found, false);
    if (!found) return false;
    m_AnimatedTextureFrameNumVar = material->FindVar(
        keyValues ? keyValues->GetString("animatedTextureFrameNumVar", "") : "", &found, false);
    if (!found) return false;
    m_FrameRate = keyValues ? keyValues->GetFloat("animatedTextureFrameRate", 15.0f) : 15.0f;
    // The key is a negative, so a nonzero value turns wrapping off.
    m_WrapAnimation = (keyValues ? keyValues->GetInt("animationNoWrap", 0) : 0) == 0;
    return true;
}

CBaseAnimatedTextureProxy::~CBaseAnimatedTextureProxy() {
    m_AnimatedTextureVar = nullptr;
    m_AnimatedTextureFrameNumVar = nullptr;
}

void CBaseAnimatedTextureProxy::OnBind(void* boundObject) {
    if (m_AnimatedTextureVar->GetType() != MATERIAL_VAR_TYPE_TEXTURE) return;
    ITexture* texture = m_AnimatedTextureVar->GetTextureValue();
    if (!texture) return;
    const int32_t frameCount = texture->GetNumAnimationFrames();
    if (frameCount <= 0) return;

    const float startTime = StartTime(boundObject);
    float delta = g_pGlobals->curtime - startTime;
    // Taken before delta is clamped. Ahead of the start time both then become 0, giving equal
    // frames and no false wrap.
    float previous = delta - g_pGlobals->frametime;
    if (delta < 0.0f) delta = 0.0f;
    if (previous < 0.0f) previous = 0.0f;

    const int32_t frame = FrameOf(delta * m_FrameRate, frameCount);
    const int32_t previousFrame = FrameOf(previous * m_FrameRate, frameCount);
    // At 8 frames/s with 8 frames, delta 1 and frametime 0.125 give positions 8 and 7, so frames 0
    // and 7: the end was crossed.
    if (previousFrame > frame) {
        if (m_WrapAnimation) {
            // The frame is already chosen, so a start time changed by this call takes effect at
            // the next bind.
            OnWrapped(boundObject);
            m_AnimatedTextureFrameNumVar->SetIntValue(frame);
        } else {
            // Only the first pass over the end is news; later passes come
            // round again until a subclass moves the start time.
            if (previous * m_FrameRate < static_cast<float>(frameCount)) OnWrapped(boundObject);
            // frame has already gone round to the beginning here, so the last index is written in
            // its place.
            m_AnimatedTextureFrameNumVar->SetIntValue(frameCount - 1);
        }
    } else {
        m_AnimatedTextureFrameNumVar->SetIntValue(frame);
    }
}

// ---- entity start time ----

float CAnimatedEntityTextureProxy::StartTime(void* boundObject) {
    C_BaseEntity* entity = MaterialProxy_EntityOfBoundObject(boundObject);
    return entity ? entity->GetAnimatedTextureStartTime() : 0.0f;
}

void CAnimatedEntityTextureProxy::OnWrapped(void* boundObject) {
    if (C_BaseEntity* entity = MaterialProxy_EntityOfBoundObject(boundObject))
        entity->OnAnimatedTextureWrapped();
}

// ---- offset start time ----

void CAnimatedOffsetTextureProxy::OnBind(void* boundObject) {
    // Must precede the base call, which reads m_FrameOffset back through StartTime.
    if (C_BaseEntity* entity = MaterialProxy_EntityOfBoundObject(boundObject))
        m_FrameOffset = entity->GetAnimatedTextureStartTime();
    CBaseAnimatedTextureProxy::OnBind(boundObject);
}
