// Proxies with which material authors compute one variable from others,
// from time or from noise.
//
// The function proxies take the path their result's kind asks for (see
// CFunctionProxy::ComputeResultKind): floats go through SetFloatResult (so
// a result component is honoured), vectors are read and written n
// components at a time, integers are read as integers. Any other kind
// leaves the result alone. Integer arithmetic wraps at 32 bits and never
// traps, as the values come from material files.
#pragma once
#include <cstdint>

#include "render/materialproxybase.h"

// ---- two operands ----

// Add, Subtract, Multiply and Divide: both "srcVar1" and "srcVar2" are
// required. The integer path writes its result as the result's float.
class CBinaryArithmeticProxy : public CFunctionProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

protected:
    virtual float ComputeFloat(float a, float b) const = 0;
    // One component of the vector path; the float rule unless a proxy's
    // vectors differ.
    virtual float ComputeComponent(float a, float b) const { return ComputeFloat(a, b); }
    virtual int32_t ComputeInt(int32_t a, int32_t b) const = 0;
};

class CAddProxy : public CBinaryArithmeticProxy {
protected:
    float ComputeFloat(float a, float b) const override { return a + b; }
    int32_t ComputeInt(int32_t a, int32_t b) const override;
};

class CSubtractProxy : public CBinaryArithmeticProxy {
protected:
    float ComputeFloat(float a, float b) const override { return a - b; }
    int32_t ComputeInt(int32_t a, int32_t b) const override;
};

class CMultiplyProxy : public CBinaryArithmeticProxy {
protected:
    float ComputeFloat(float a, float b) const override { return a * b; }
    int32_t ComputeInt(int32_t a, int32_t b) const override;
};

// Dividing by zero gives srcVar1 on the float and integer paths; vectors
// divide without that test. The lowest integer over -1 stays the lowest.
class CDivideProxy : public CBinaryArithmeticProxy {
protected:
    float ComputeFloat(float a, float b) const override { return b == 0.0f ? a : a / b; }
    float ComputeComponent(float a, float b) const override { return a / b; }
    int32_t ComputeInt(int32_t a, int32_t b) const override;
};

// ---- one operand ----

// srcVar1 held to ["min" (0), "max" (1)]; bounds given the wrong way round
// are swapped. The integer path writes the bound truncated.
class CClampProxy : public CFunctionProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    CMaterialFloatInput m_Min;
    CMaterialFloatInput m_Max;
};

// A copy of srcVar1 on every path.
class CEqualsProxy : public CFunctionProxy {
public:
    void OnBind(void* boundObject) override;
};

// x minus x truncated toward zero (so -1.25 gives -0.25); an integer is
// copied as it is.
class CFracProxy : public CFunctionProxy {
public:
    void OnBind(void* boundObject) override;
};

// scale * e^(srcVar1 + offset), held to [minVal, maxVal]; always a float.
class CExponentialProxy : public CFunctionProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    CMaterialFloatInput m_Scale;
    CMaterialFloatInput m_Offset;
    CMaterialFloatInput m_MinVal;
    CMaterialFloatInput m_MaxVal;
};

// |srcVar1| as a float.
class CAbsProxy : public CFunctionProxy {
public:
    void OnBind(void* boundObject) override;
};

// Copies "lessEqualVar" when srcVar1 <= srcVar2, else "greaterVar" (also
// when either operand is not a number). A result of undefined kind takes
// the kind of the variable copied.
class CLessOrEqualProxy : public CFunctionProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    IMaterialVar* m_pLessEqualVar = nullptr;
    IMaterialVar* m_pGreaterVar = nullptr;
};

// ---- from time and noise ----

// Swings between "sineMin" (0) and "sineMax" (1) once per "sinePeriod"
// seconds (1; 0 counts as 1), at the midpoint rising at "timeOffset".
class CSineProxy : public CResultProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    CMaterialFloatInput m_SinePeriod;
    CMaterialFloatInput m_SineMax;
    CMaterialFloatInput m_SineMin;
    CMaterialFloatInput m_TimeOffset;
};

// "initialValue" (0) + "rate" (1) per second of client time.
class CLinearRampProxy : public CResultProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    CMaterialFloatInput m_Rate;
    CMaterialFloatInput m_InitialValue;
};

// Uniform in ["minVal" (0), "maxVal" (1)] from the engine's random stream.
class CUniformNoiseProxy : public CResultProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    CMaterialFloatInput m_MinVal;
    CMaterialFloatInput m_MaxVal;
};

// Normal around "mean" (0) with "halfwidth" (1) from the module's Gaussian
// stream, held to [minVal, maxVal] (by default every finite float).
class CGaussianNoiseProxy : public CResultProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;

private:
    CMaterialFloatInput m_Mean;
    CMaterialFloatInput m_HalfWidth;
    CMaterialFloatInput m_MinVal;
    CMaterialFloatInput m_MaxVal;
};
