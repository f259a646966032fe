/*
 * Loads a sprite as either a material or a movie and then drives its frame, render mode and
 * texture coordinates. Init vets the name, picks the loader by extension, and derives the quad
 * edges from the frame size and origin variable. Later calls branch on m_movie: -1 sends them to
 * material variables, another value to the AVI interface. Init must succeed before the other
 * methods have anything to work on.
 */
#include "render/spritematerialbinding.h"
#include "effects/clientsideeffects.h"

#include <cmath>
#include <cstring>

#include "engine/materialsystem.h"
#include "engine/media.h"
#include "frame/engineinterfaces.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"

namespace {

// Longest sprite name taken; the engine's model names are shorter.
constexpr size_t kMaxSpriteName = 260;

// The found flag decides, not the returned pointer, so callers need only test for null. A null
// material also gives null, which lets the methods below run on an unloaded binding.
IMaterialVar* FindVarQuiet(IMaterial* material, const char* name) {
    if (!material) return nullptr;
    bool found = false;
    IMaterialVar* var = material->FindVar(name, &found, false);
    return found ? var : nullptr;
}

// Looks at the last dot only, and a separator after it means the dot belongs to a folder:
// "clips.avi/glow" is no movie. The comparison stops at the first mismatch, so a short extension
// is never read past its terminator.
bool HasAviExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strpbrk(dot, "/\\")) return false;
    const char* ext = dot + 1;
    return (ext[0] == 'a' || ext[0] == 'A') && (ext[1] == 'v' || ext[1] == 'V') &&
           (ext[2] == 'i' || ext[2] == 'I') && ext[3] == '\0';
}

}  // namespace

bool Sprite_IsSafeFileName(const char* fileName) {
    if (!fileName || !fileName[0]) return false;
    const size_t length = std::strlen(fileName);
    // The limit leaves room for the terminator: 259 characters pass, 260 do not.
    if (length >= kMaxSpriteName) return false;
    if (fileName[0] == '/' || fileName[0] == '\\') return false;
    if (std::strchr(fileName, ':')) return false;
    // ".." as a whole component, between separators or the ends.
    const char* component = fileName;
    // The terminator is handled like a separator so that the last component is tested too: "a/.."
    // is refused at its end. In "a/../b" the component starts at 2 and ends at 4, length 2, and is
    // refused, while "a..b" has length 4 and passes.
    for (const char* p = fileName;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*p == '\0') break;
            component = p + 1;
        }
    }
    return true;
}

bool CSpriteMaterialBinding::Init(const char* fileName) {
    // The fields are reset without releasing what they held, so a loaded binding needs Shutdown
    // before another Init.
    m_movie = -1;
    m_width = m_height = m_frameCount = 1;
    m_material = nullptr;
    m_orientation = 0;
    m_top = m_bottom = m_left = m_right = 0.0f;
    // The name comes from the server's model list: nothing outside the
    // game's own folders is opened for it.
    if (!Sprite_IsSafeFileName(fileName)) {
        Warning("Sprite model name \"%s\" refused: not a relative path\n", fileName ? fileName : "");
        return false;
    }

    if (HasAviExtension(fileName)) {
        if (!g_pAvi) return false;
        const AVIMaterial_t movie = g_pAvi->CreateAVIMaterial(fileName, fileName, "GAME");
        if (movie == AVIMATERIAL_INVALID) return false;
        m_movie = static_cast<int16_t>(movie);
        m_material = g_pAvi->GetMaterial(movie);
        g_pAvi->GetFrameSize(movie, &m_width, &m_height);
        m_frameCount = g_pAvi->GetFrameCount(movie);
    } else if (materials) {
        m_material = materials->FindMaterial(fileName, kClientEffectTextureGroup, true);
        // The error material stands in for a name the material system does
        // not know: that is no sprite.
        if (m_material && m_material->IsErrorMaterial()) m_material = nullptr;
        if (m_material) {
            m_width = m_material->GetMappingWidth();
            m_height = m_material->GetMappingHeight();
            m_frameCount = m_material->GetNumAnimationFrames();
        }
    }
    // Both branches meet here. A movie that was created but yields no material is destroyed again,
    // and m_movie returns to -1 so that a later Shutdown does not destroy it twice.
    if (!m_material) {
        if (m_movie != -1 && g_pAvi) g_pAvi->DestroyAVIMaterial(static_cast<AVIMaterial_t>(m_movie));
        m_movie = -1;
        return false;
    }
    m_material->IncrementReferenceCount();

    if (IMaterialVar* orientation = FindVarQuiet(m_material, "$spriteorientation"))
        m_orientation = orientation->GetIntValue();

    // Fractions of the frame; the default puts the origin at the centre and stays in place when
    // the variable is missing or not a vector.
    float origin[2] = {0.5f, 0.5f};
    IMaterialVar* originVar = FindVarQuiet(m_material, "$spriteorigin");
    if (originVar && originVar->GetType() == MATERIAL_VAR_TYPE_VECTOR) originVar->GetVecValue(origin, 2);
    const float width = static_cast<float>(m_width);
    const float height = static_cast<float>(m_height);
    // The vertical fraction counts down from the top edge. A 64 by 32 frame with origin 0.5, 0.5
    // gives top 16, bottom -16, left -32, right 32; with origin 0, 0 it gives top 0, bottom -32,
    // left 0, right 64.
    m_top = origin[1] * height;
    m_bottom = origin[1] * height - height;
    m_left = -origin[0] * width;
    m_right = m_left + width;
    return true;
}

void CSpriteMaterialBinding::Shutdown() {
    if (m_movie != -1) {
        if (g_pAvi) g_pAvi->DestroyAVIMaterial(static_cast<AVIMaterial_t>(m_movie));
        m_movie = -1;
        m_material = nullptr;
        return;
    }
    if (m_material) m_material->DecrementReferenceCount();
    m_material = nullptr;
}

void CSpriteMaterialBinding::SelectFrame(float frame) {
    // At least 1, because fmod by zero would give NaN.
    const int32_t count = m_frameCount > 0 ? m_frameCount : 1;
    // Frames arrive from the server: never converted outside the int range.
    float whole = 0.0f;
    // NaN fails the first comparison and leaves frame 0. With 4 frames, 9.7 truncates to 9 and
    // wraps to 1. Wrapping while still a float keeps the later integer conversion in range.
    if (frame >= 0.0f && !std::isinf(frame)) whole = std::fmod(std::trunc(frame), static_cast<float>(count));
    if (m_movie != -1) {
        if (g_pAvi) g_pAvi->SetFrame(static_cast<AVIMaterial_t>(m_movie), whole);
        return;
    }
    if (IMaterialVar* var = FindVarQuiet(m_material, "$frame")) var->SetIntValue(static_cast<int32_t>(whole));
}

void CSpriteMaterialBinding::ApplyRenderMode(int32_t renderMode) {
    IMaterialVar* var = FindVarQuiet(m_material, "$spriteRenderMode");
    // Compares with the material's own current value rather than a remembered one, so a change
    // made elsewhere is noticed, and the snapshots are rebuilt only on a real change. A found
    // variable also proves m_material is not null.
    if (!var || var->GetIntValue() == renderMode) return;
    var->SetIntValue(renderMode);
    m_material->RecomputeStateSnapshots();
}

void CSpriteMaterialBinding::GetTexCoordRange(float* minU, float* minV, float* maxU, float* maxV) const {
    float u = 1.0f, v = 1.0f;
    // A movie supplies its own upper limits; a material keeps 1.0 for both.
    if (m_movie != -1 && g_pAvi) g_pAvi->GetTexCoordRange(static_cast<AVIMaterial_t>(m_movie), &u, &v);
    // A frame 64 texels wide is inset by 0.5 / 64 = 0.0078125, so a material's U runs from
    // 0.0078125 to 0.9921875. A zero size uses 0.5 instead of dividing by zero.
    const float inU = m_width != 0 ? 0.5f / static_cast<float>(m_width) : 0.5f;
    const float inV = m_height != 0 ? 0.5f / static_cast<float>(m_height) : 0.5f;
    *minU = inU;
    *minV = inV;
    *maxU = u - inU;
    *maxV = v - inV;
}
