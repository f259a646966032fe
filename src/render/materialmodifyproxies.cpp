/*
 * Drives material variables from control entities parented to whatever is being drawn. Each bind
 * resolves the bound object to an entity and walks its move children; one proxy acts on each
 * control according to its mode, while the other copies pending playback requests into its own
 * fields and then picks a frame once. The frame player keeps no frame counter: it derives the
 * current and previous frames from the clock and takes a drop between them as the end of a pass.
 * Init has to run before the first bind, because it supplies the material and resets the frame
 * range.
 */
#include "render/materialmodifyproxies.h"

#include <cstdint>
#include <cstring>

#include "engine/globals.h"
#include "entities/c_baseentity.h"
#include "entities/c_materialmodifycontrol.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "lattice/convar.h"
#include "plinth/dbg.h"
#include "render/materialproxybase.h"

ConVar debug_materialmodifycontrol_client("debug_materialmodifycontrol_client", "0", 0);

namespace {

// Each control among the entity's move children, in child order.
template <class Fn>
void ForEachControl(C_BaseEntity* entity, Fn&& fn) {
    // A binding without an entity arrives as null, so both OnBind methods can pass the lookup
    // result straight in.
    if (!entity) return;
    for (C_BaseEntity* child = entity->GetFirstHierarchyChild(); child;
         child = child->GetNextHierarchyPeer()) {
        // The next peer is read after fn returns, so fn must leave the child alive and linked.
        // Children of other classes fail the cast and are skipped.
        if (auto* control = dynamic_cast<C_MaterialModifyControl*>(child)) fn(*control);
    }
}

// k in [0, count) for any position: negative positions count back from the
// end. Count is at least 1.
int64_t FrameWithin(float frames, int64_t count) {
    // The conversion truncates toward zero, turns NaN into 0 and holds huge values at the int
    // limits, so the modulo is defined for every float. With count 4, position 9.7 gives 9 % 4 =
    // 1, and -1.5 gives -1, which becomes 3.
    const int64_t frame = static_cast<int64_t>(MaterialProxy_FloatToInt(frames)) % count;
    return frame < 0 ? frame + count : frame;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared frame animation

float CMaterialModifyAnimationBase::StartTime(void* boundObject) {
    // AnimateFrames uses this for the whole-texture case only; a requested range counts from
    // m_flStartTime. Without an entity the animation is timed from client time 0.
    C_BaseEntity* entity = MaterialProxy_EntityOfBoundObject(boundObject);
    return entity ? entity->GetAnimatedTextureStartTime() : 0.0f;
}

void CMaterialModifyAnimationBase::OnWrapped(void* boundObject) {
    if (C_BaseEntity* entity = MaterialProxy_EntityOfBoundObject(boundObject))
        entity->OnAnimatedTextureWrapped();
}

void CMaterialModifyAnimationBase::AnimateFrames(void* boundObject) {
    if (!m_AnimatedTextureVar || !m_AnimatedTextureFrameNumVar) return;
    if (m_AnimatedTextureVar->GetType() != MATERIAL_VAR_TYPE_TEXTURE) return;
    ITexture* texture = m_AnimatedTextureVar->GetTextureValue();
    if (!texture) return;
    const int32_t textureFrames = texture->GetNumAnimationFrames();

    // 64-bit: a range between two server integers can exceed 32 bits.
    int64_t count = 0, last = 0, offset = 0;
    bool wrap = false;
    float rate = 0.0f, startTime = 0.0f;
    if (m_iFrameStart == -1) {
        count = textureFrames;
        last = count - 1;
        wrap = m_WrapAnimation;
        rate = m_FrameRate;
        startTime = StartTime(boundObject);
    } else {
        const int64_t end = m_iFrameEnd == -1 ? textureFrames : m_iFrameEnd;
        // Both ends are inclusive: a range of 4 to 7 gives count 4, offset 4 and last 7.
        count = end - m_iFrameStart + 1;
        // A finished range rests on its own last frame.
        last = end;
        offset = m_iFrameStart;
        wrap = m_bWrap;
        rate = m_flFramerate;
        startTime = m_flStartTime;
    }
    auto show = [this](int64_t frame) {
        m_AnimatedTextureFrameNumVar->SetIntValue(static_cast<int32_t>(frame));
    };
    // Catches reversed ranges and keeps a zero count out of the modulo in FrameWithin. Start 7
    // with end 3 gives count -3, so frame 7 is shown.
    if (count < 1) {
        show(offset);
        return;
    }
    // A finished one-shot must stop here, since the modulo below would start it over. The flag is
    // also set by wrapping animations, hence the test of wrap.
    if (m_bReachedEnd && !wrap) {
        show(last);
        return;
    }

    float elapsed = engineglobals::Now() - startTime;
    if (!(elapsed > 0.0f)) elapsed = 0.0f;  // NaN too
    // The previous frame is recomputed from the last frame's duration instead of being stored, so
    // the comparison does not depend on what an earlier bind showed.
    float previousElapsed = elapsed - (g_pGlobals ? g_pGlobals->frametime : 0.0f);
    if (!(previousElapsed > 0.0f)) previousElapsed = 0.0f;

    const int64_t frame = FrameWithin(rate * elapsed, count) + offset;
    const int64_t previous = FrameWithin(rate * previousElapsed, count) + offset;
    // No drop means the pass is still running. With count 4 at 10 frames/s, 0.32 s falls on frame
    // 3 and 0.42 s on frame 0, and that drop leads to the code below.
    if (frame >= previous) {
        show(frame);
        return;
    }
    m_bReachedEnd = true;
    if (wrap) {
        OnWrapped(boundObject);
        show(frame);
        return;
    }
    // The entity is told only if the previous moment still lay in the first pass. With count 4 at
    // 10 frames/s, a drop seen from 0.32 s (3.2 < 4) reports; one first seen from 0.75 s (7.5)
    // just rests on the last frame.
    if (rate * previousElapsed < static_cast<float>(count)) OnWrapped(boundObject);
    show(last);
}

// ---------------------------------------------------------------------------
// "MaterialModify"

bool CMaterialModifyProxy::Init(IMaterial* material, KeyValues*) {
    m_pMaterial = material;
    m_iFrameStart = -1;
    m_iFrameEnd = -1;
    return true;
}

void CMaterialModifyProxy::OnBind(void* boundObject) {
    ForEachControl(MaterialProxy_EntityOfBoundObject(boundObject), [&](C_MaterialModifyControl& control) {
        switch (control.GetModifyMode()) {
            case kMaterialModifySetVar:
                SetVariableFromText(control);
                break;
            case kMaterialModifyAnimateFrames:
                // This proxy binds no animated texture: nothing to play.
                AnimateFrames(boundObject);
                break;
            case kMaterialModifyFloatLerp:
                LerpFloat(control);
                break;
            default:
                break;
        }
    });
}

void CMaterialModifyProxy::SetVariableFromText(C_MaterialModifyControl& control) {
    // A control names one target material, while this proxy sees every control on the entity, so
    // those meant for other materials are passed over.
    if (!m_pMaterial || control.GetMaterial() != m_pMaterial) return;
    const char* name = control.GetMaterialVariableName();
    if (!name) return;
    bool found = false;
    IMaterialVar* var = m_pMaterial->FindVar(name, &found, false);
    const char* value = control.GetMaterialVariableValue();
    // An empty value leaves the variable as it is.
    if (found && value[0] != '\0') var->SetValueFromText(value);
}

void CMaterialModifyProxy::LerpFloat(C_MaterialModifyControl& control) {
    // The start time is kept on the control and the request cleared, so later binds continue the
    // same transition instead of restarting it.
    if (control.HasNewAnimationCommands()) {
        control.SetAnimationStartTime(engineglobals::Now());
        control.ClearAnimationCommands();
    }
    // The ends lose their fractions here (2.9 becomes 2), but the interpolated value keeps its
    // own.
    m_iLerpStart = MaterialProxy_FloatToInt(control.m_flFloatLerpStartValue);
    m_iLerpEnd = MaterialProxy_FloatToInt(control.m_flFloatLerpEndValue);
    m_flLerpStartTime = control.GetAnimationStartTime();
    m_flTransitionTime = control.m_flFloatLerpTransitionTime;

    const char* name = control.GetMaterialVariableName();
    if (!m_pMaterial || !name) return;
    bool found = false;
    m_pMaterialVar = m_pMaterial->FindVar(name, &found, false);
    if (!found) {
        m_pMaterialVar = nullptr;
        return;
    }
    // In float: the difference of two far-apart ends does not fit an int.
    const float start = static_cast<float>(m_iLerpStart);
    const float end = static_cast<float>(m_iLerpEnd);
    float value = end;
    // A zero, negative or NaN duration skips the division and goes straight to the end value.
    // Otherwise, from 0 to 10 over 2 s, 0.5 s in gives k = 0.25 and a value of 2.5.
    if (m_flTransitionTime > 0.0f) {
        float k = (engineglobals::Now() - m_flLerpStartTime) / m_flTransitionTime;
        if (!(k > 0.0f)) k = 0.0f;
        if (k > 1.0f) k = 1.0f;
        value = k * (end - start) + start;
    }
    m_pMaterialVar->SetFloatValue(value);

    if (debug_materialmodifycontrol_client.GetInt() != 0) {
        const char* materialName = m_pMaterial->GetName();
        const char* varName = m_pMaterialVar->GetName();
        if (materialName && varName && std::strstr(materialName, "faceandhair") &&
            std::strstr(varName, "warp")) {
            static int32_t s_calls = 0;
            DevMsg(1, "CMaterialFloatLerpProxy::OnBind \"%s\" %s=%f %d\n", materialName,
                   m_pMaterialVar->GetStringValue(), static_cast<double>(value), static_cast<int>(s_calls++));
        }
    }
}

// ---------------------------------------------------------------------------
// "MaterialModifyAnimated"

bool CMaterialModifyAnimatedProxy::Init(IMaterial* material, KeyValues* keyValues) {
    m_pMaterial = material;
    m_iFrameStart = -1;
    m_iFrameEnd = -1;
    // A start of -1 selects the whole texture until a control requests a range.
    m_bReachedEnd = false;
    return CBaseAnimatedTextureProxy::Init(material, keyValues);
}

void CMaterialModifyAnimatedProxy::OnBind(void* boundObject) {
    ForEachControl(MaterialProxy_EntityOfBoundObject(boundObject), [&](C_MaterialModifyControl& control) {
        // Requests are consumed once; taking one on every bind would keep resetting the start time
        // and hold the animation at its beginning. If several controls have requests pending, the
        // last in child order wins.
        if (!control.HasNewAnimationCommands()) return;
        m_iFrameStart = control.m_iFrameStart;
        m_iFrameEnd = control.m_iFrameEnd;
        m_bWrap = control.m_bWrap != 0;
        m_flFramerate = control.m_flFramerate;
        m_bReachedEnd = false;
        m_flStartTime = engineglobals::Now();
        control.ClearAnimationCommands();
    });
    // Runs even when no control had a request, since this is what advances the playback.
    AnimateFrames(boundObject);
}

EXPOSE_INTERFACE(CMaterialModifyProxy, IMaterialProxy, "MaterialModify" IMATERIAL_PROXY_INTERFACE_VERSION);
EXPOSE_INTERFACE(CMaterialModifyAnimatedProxy, IMaterialProxy,
                 "MaterialModifyAnimated" IMATERIAL_PROXY_INTERFACE_VERSION);
