/*
 * Computes material variables from other variables, parameters, the clock or random numbers
 * whenever a material is bound. Init resolves the names and parameters and returns false if a
 * required one fails; OnBind then dereferences the stored pointers without checks, so it needs a
 * successful Init. The operand-based proxies that support several kinds first settle on float,
 * vector or integer and leave the result untouched for any other kind. The remaining ones compute
 * a single float and hand it to SetFloatResult.
 */
#include "render/arithmeticproxies.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/globals.h"
#include "frame/engineinterfaces.h"
#include "frame/gaussianstream.h"
#include "lattice/keyvalues.h"
#include "math/mathlib.h"
#include "trellis/trellis.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;

// Integer arithmetic as the 32-bit target's registers do it: modulo 2^32.
int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }

}  // namespace

// ---- two operands ----

bool CBinaryArithmeticProxy::Init(IMaterial* material, KeyValues* keyValues) {
    // The second operand is required here because OnBind dereferences m_pSrc2 in every handled
    // case.
    return CFunctionProxy::Init(material, keyValues) && m_pSrc2;
}

void CBinaryArithmeticProxy::OnBind(void*) {
    MaterialVarType_t kind = MATERIAL_VAR_TYPE_UNDEFINED;
    int32_t size = 0;
    MaterialVarType_t resultVarKind = MATERIAL_VAR_TYPE_UNDEFINED;
    // kind selects the arithmetic and size the number of vector components; resultVarKind travels
    // separately to SetFloatResult, which does the writing in the float case.
    ComputeResultKind(kind, size, &resultVarKind);
    switch (kind) {
        case MATERIAL_VAR_TYPE_FLOAT:
            SetFloatResult(ComputeFloat(m_pSrc1->GetFloatValue(), m_pSrc2->GetFloatValue()), resultVarKind);
            break;
        case MATERIAL_VAR_TYPE_VECTOR: {
            float a[kMaterialProxyMaxComponents] = {};
            float b[kMaterialProxyMaxComponents] = {};
            m_pSrc1->GetVecValue(a, size);
            m_pSrc2->GetVecValue(b, size);
            // The first operand's buffer doubles as the result, which works because each component
            // depends only on its own pair.
            for (int32_t i = 0; i < size; ++i) a[i] = ComputeComponent(a[i], b[i]);
            m_pResult->SetVecValue(a, size);
            break;
        }
        case MATERIAL_VAR_TYPE_INT:
            // The arithmetic is done on integers but the result is stored as a float, so
            // magnitudes above 2^24 may be rounded: 16777217 becomes 16777216.
            m_pResult->SetFloatValue(
                static_cast<float>(ComputeInt(m_pSrc1->GetIntValue(), m_pSrc2->GetIntValue())));
            break;
        default:
            break;
    }
}

// Adding as unsigned avoids undefined signed overflow: 2147483647 + 1 gives -2147483648.
int32_t CAddProxy::ComputeInt(int32_t a, int32_t b) const {
    return Wrap(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t CSubtractProxy::ComputeInt(int32_t a, int32_t b) const {
    return Wrap(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The low 32 bits of a product are the same for signed and unsigned operands, so -3 * 5 still
// gives -15, while 65536 * 65536 wraps to 0.
int32_t CMultiplyProxy::ComputeInt(int32_t a, int32_t b) const {
    return Wrap(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int32_t CDivideProxy::ComputeInt(int32_t a, int32_t b) const {
    // Division by zero hands back the dividend instead of trapping. Other quotients truncate
    // towards zero, so -7 / 2 is -3.
    if (b == 0) return a;
    // The one quotient that does not fit traps on the target; its wrapped
    // value is the dividend itself.
    if (b == -1) return Wrap(0u - static_cast<uint32_t>(a));
    return a / b;
}

// ---- clamp ----

bool CClampProxy::Init(IMaterial* material, KeyValues* keyValues) {
    return CFunctionProxy::Init(material, keyValues) && m_Min.Init(material, keyValues, "min", 0.0f) &&
           m_Max.Init(material, keyValues, "max", 1.0f);
}

void CClampProxy::OnBind(void*) {
    float low = m_Min.GetFloat();
    float high = m_Max.GetFloat();
    // The bounds may come from the material in either order; min 1 and max 0 still mean the range
    // 0..1.
    if (low > high) std::swap(low, high);
    MaterialVarType_t kind = MATERIAL_VAR_TYPE_UNDEFINED;
    int32_t size = 0;
    MaterialVarType_t resultVarKind = MATERIAL_VAR_TYPE_UNDEFINED;
    ComputeResultKind(kind, size, &resultVarKind);
    switch (kind) {
        case MATERIAL_VAR_TYPE_FLOAT:
            SetFloatResult(ClampNaNPasses(m_pSrc1->GetFloatValue(), low, high), resultVarKind);
            break;
        case MATERIAL_VAR_TYPE_VECTOR: {
            float values[kMaterialProxyMaxComponents] = {};
            m_pSrc1->GetVecValue(values, size);
            for (int32_t i = 0; i < size; ++i) values[i] = ClampNaNPasses(values[i], low, high);
            m_pResult->SetVecValue(values, size);
            break;
        }
        case MATERIAL_VAR_TYPE_INT: {
            int32_t value = m_pSrc1->GetIntValue();
            // Only the comparison uses floats. A value inside the range keeps its exact integer,
            // and one outside is replaced by the converted bound: 7 in 0..5 becomes 5.
            if (static_cast<float>(value) < low)
                value = MaterialProxy_FloatToInt(low);
            else if (static_cast<float>(value) > high)
                value = MaterialProxy_FloatToInt(high);
            m_pResult->SetIntValue(value);
            break;
        }
        default:
            break;
    }
}

// ---- copies ----

void CEqualsProxy::OnBind(void*) {
    MaterialVarType_t kind = MATERIAL_VAR_TYPE_UNDEFINED;
    int32_t size = 0;
    MaterialVarType_t resultVarKind = MATERIAL_VAR_TYPE_UNDEFINED;
    ComputeResultKind(kind, size, &resultVarKind);
    switch (kind) {
        case MATERIAL_VAR_TYPE_FLOAT:
            SetFloatResult(m_pSrc1->GetFloatValue(), resultVarKind);
            break;
        case MATERIAL_VAR_TYPE_VECTOR: {
            float values[kMaterialProxyMaxComponents] = {};
            m_pSrc1->GetVecValue(values, size);
            m_pResult->SetVecValue(values, size);
            break;
        }
        case MATERIAL_VAR_TYPE_INT:
            // Copied as an integer, so large values do not lose digits on a trip through float.
            m_pResult->SetIntValue(m_pSrc1->GetIntValue());
            break;
        default:
            break;
    }
}

void CFracProxy::OnBind(void*) {
    MaterialVarType_t kind = MATERIAL_VAR_TYPE_UNDEFINED;
    int32_t size = 0;
    MaterialVarType_t resultVarKind = MATERIAL_VAR_TYPE_UNDEFINED;
    ComputeResultKind(kind, size, &resultVarKind);
    // truncf, not a trip through an integer: a value past the integer range
    // is whole already and gives 0.
    switch (kind) {
        case MATERIAL_VAR_TYPE_FLOAT: {
            const float value = m_pSrc1->GetFloatValue();
            // Truncation is towards zero, so the fraction keeps the sign of its source: 2.75 gives
            // 0.75 and -1.25 gives -0.25, not 0.75.
            SetFloatResult(value - std::trunc(value), resultVarKind);
            break;
        }
        case MATERIAL_VAR_TYPE_VECTOR: {
            float values[kMaterialProxyMaxComponents] = {};
            m_pSrc1->GetVecValue(values, size);
            for (int32_t i = 0; i < size; ++i) values[i] -= std::trunc(values[i]);
            m_pResult->SetVecValue(values, size);
            break;
        }
        case MATERIAL_VAR_TYPE_INT:
            m_pResult->SetIntValue(m_pSrc1->GetIntValue());
            break;
        default:
            break;
    }
}

// ---- float functions ----

bool CExponentialProxy::Init(IMaterial* material, KeyValues* keyValues) {
    // The default limits span the whole finite float range, so a material that sets neither leaves
    // finite results unchanged.
    return CFunctionProxy::Init(material, keyValues) && m_Scale.Init(material, keyValues, "scale", 1.0f) &&
           m_Offset.Init(material, keyValues, "offset", 0.0f) &&
           m_MinVal.Init(material, keyValues, "minVal", -FLT_MAX) &&
           m_MaxVal.Init(material, keyValues, "maxVal", FLT_MAX);
}

void CExponentialProxy::OnBind(void*) {
    // The offset is added inside the exponent, so it acts as a further factor of e^offset, while
    // scale multiplies the finished exponential. The limits apply last, to the scaled value.
    const float value = m_Scale.GetFloat() * std::exp(m_pSrc1->GetFloatValue() + m_Offset.GetFloat());
    float low = m_MinVal.GetFloat();
    float high = m_MaxVal.GetFloat();
    if (low > high) std::swap(low, high);  // a material may give them either way round
    SetFloatResult(ClampNaNPasses(value, low, high));
}

void CAbsProxy::OnBind(void*) { SetFloatResult(std::fabs(m_pSrc1->GetFloatValue())); }

// ---- less or equal ----

bool CLessOrEqualProxy::Init(IMaterial* material, KeyValues* keyValues) {
    bool found = false;
    // Both candidates are looked up before the base Init runs, and either one missing fails the
    // proxy, since OnBind may choose either of them on any bind.
    m_pLessEqualVar =
        material->FindVar(keyValues ? keyValues->GetString("lessEqualVar", "") : "", &found, true);
    if (!found) return false;
    m_pGreaterVar = material->FindVar(keyValues ? keyValues->GetString("greaterVar", "") : "", &found, true);
    if (!found) return false;
    return CFunctionProxy::Init(material, keyValues) && m_pSrc2;
}

void CLessOrEqualProxy::OnBind(void*) {
    // The operands are compared as floats whatever their kind. Equal values choose the
    // less-or-equal variable; a NaN operand makes the comparison false and chooses the other.
    IMaterialVar* source =
        m_pSrc1->GetFloatValue() <= m_pSrc2->GetFloatValue() ? m_pLessEqualVar : m_pGreaterVar;
    // Its own kind rule: an undefined result follows the variable copied,
    // not the operands compared.
    MaterialVarType_t kind = m_pResult->GetType();
    int32_t size = 0;
    if (kind == MATERIAL_VAR_TYPE_VECTOR) {
        // A result that names one component of a vector receives a single float, so the other
        // components are not overwritten by a whole-vector copy.
        if (m_ResultVecComp >= 0) kind = MATERIAL_VAR_TYPE_FLOAT;
        size = MaterialProxy_BoundedVectorSize(m_pResult);
    } else if (kind == MATERIAL_VAR_TYPE_UNDEFINED) {
        kind = source->GetType();
        // With an undefined result the length has to come from the source; for a vector result it
        // is the result's own length that decides how many components are copied.
        if (kind == MATERIAL_VAR_TYPE_VECTOR) size = MaterialProxy_BoundedVectorSize(source);
    }
    switch (kind) {
        case MATERIAL_VAR_TYPE_FLOAT:
            SetFloatResult(source->GetFloatValue());
            break;
        case MATERIAL_VAR_TYPE_VECTOR: {
            float values[kMaterialProxyMaxComponents] = {};
            source->GetVecValue(values, size);
            m_pResult->SetVecValue(values, size);
            break;
        }
        case MATERIAL_VAR_TYPE_INT:
            // An integer source reaches the result as a float, as in the two-operand proxies.
            m_pResult->SetFloatValue(static_cast<float>(source->GetIntValue()));
            break;
        default:
            break;
    }
}

// ---- time ----

bool CSineProxy::Init(IMaterial* material, KeyValues* keyValues) {
    return CResultProxy::Init(material, keyValues) &&
           m_SinePeriod.Init(material, keyValues, "sinePeriod", 1.0f) &&
           m_SineMax.Init(material, keyValues, "sineMax", 1.0f) &&
           m_SineMin.Init(material, keyValues, "sineMin", 0.0f) &&
           m_TimeOffset.Init(material, keyValues, "timeOffset", 0.0f);
}

void CSineProxy::OnBind(void*) {
    float period = m_SinePeriod.GetFloat();
    // A zero period would divide by zero below, so it counts as one second.
    if (period == 0.0f) period = 1.0f;
    const float low = m_SineMin.GetFloat();
    const float high = m_SineMax.GetFloat();
    const float phase = (g_pGlobals->curtime - m_TimeOffset.GetFloat()) * kTwoPi / period;
    // The sine is moved from -1..1 to 0..1 and then stretched over low..high. With period 4 and
    // offset 0, time 1 gives high and time 3 gives low. Bounds in reverse order need no swap: they
    // only turn the wave upside down.
    SetFloatResult(low + (std::sin(phase) * 0.5f + 0.5f) * (high - low));
}

bool CLinearRampProxy::Init(IMaterial* material, KeyValues* keyValues) {
    return CResultProxy::Init(material, keyValues) && m_Rate.Init(material, keyValues, "rate", 1.0f) &&
           m_InitialValue.Init(material, keyValues, "initialValue", 0.0f);
}

void CLinearRampProxy::OnBind(void*) {
    // Derived from the absolute time instead of a running sum, so the value does not depend on how
    // often the material is bound. Rate 0.5 from 2 gives 7 at time 10.
    SetFloatResult(m_InitialValue.GetFloat() + m_Rate.GetFloat() * g_pGlobals->curtime);
}

// ---- noise ----

bool CUniformNoiseProxy::Init(IMaterial* material, KeyValues* keyValues) {
    return CResultProxy::Init(material, keyValues) && m_MinVal.Init(material, keyValues, "minVal", 0.0f) &&
           m_MaxVal.Init(material, keyValues, "maxVal", 1.0f);
}

void CUniformNoiseProxy::OnBind(void*) {
    const float low = m_MinVal.GetFloat();
    const float high = m_MaxVal.GetFloat();
    // Each bind draws a new number, so a material bound twice in a frame can get two values. The
    // engine's generator is preferred; the library's RandomFloat stands in when that pointer is
    // null.
    SetFloatResult(g_pEngineRandom ? g_pEngineRandom->RandomFloat(low, high) : RandomFloat(low, high));
}

bool CGaussianNoiseProxy::Init(IMaterial* material, KeyValues* keyValues) {
    return CResultProxy::Init(material, keyValues) && m_Mean.Init(material, keyValues, "mean", 0.0f) &&
           m_HalfWidth.Init(material, keyValues, "halfwidth", 1.0f) &&
           m_MinVal.Init(material, keyValues, "minVal", -FLT_MAX) &&
           m_MaxVal.Init(material, keyValues, "maxVal", FLT_MAX);
}

void CGaussianNoiseProxy::OnBind(void*) {
    // The draw comes from a shared stream, so each bind also advances it for its other users. It
    // happens before the limits are applied: a value outside them is moved to the nearer bound and
    // not drawn again, which gathers the tails at the bounds.
    const float value = g_GaussianRandomStream.RandomFloat(m_Mean.GetFloat(), m_HalfWidth.GetFloat());
    float low = m_MinVal.GetFloat();
    float high = m_MaxVal.GetFloat();
    if (low > high) std::swap(low, high);  // a material may give them either way round
    SetFloatResult(ClampNaNPasses(value, low, high));
}
