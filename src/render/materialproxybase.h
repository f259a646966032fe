// The pieces every material proxy of the module is built from: the entity
// proxy base, the float input (a constant or a material variable, optionally
// one component of it), the result proxy that writes one variable and the
// function proxy that adds one or two operands.
//
// The material system creates a proxy, calls Init once, then OnBind every
// time the material is bound, then Release. OnBind assumes Init answered
// true. Variable handles are borrowed from the material and never released.
#pragma once
#include <cstdint>

#include "engine/materialproxy.h"
#include "engine/materialsystem.h"

class C_BaseEntity;

// Vector values never exceed this many components; every vector read or
// write goes through a buffer of this size on the stack.
constexpr int32_t kMaterialProxyMaxComponents = 4;
// Variable names with a "[index]" suffix are split in a buffer of this size;
// longer texts are cut.
constexpr int32_t kMaterialProxyNameChars = 256;

// A variable's vector size held to 0..kMaterialProxyMaxComponents: the size
// comes from the material system and every vector goes through a buffer of
// that many floats.
int32_t MaterialProxy_BoundedVectorSize(const IMaterialVar* var);

// Splits "name[index]" into name (cut to the buffer) and a component index
// read from the digits after the first "[" (a missing "]" is fine, no digits
// read as 0); without "[" the index is -1 and the whole text is the name.
int32_t MaterialProxy_SplitComponent(const char* text, char (&name)[kMaterialProxyNameChars]);

// A float from a material or a proxy key as an integer, truncated toward
// zero; values past the 32-bit range give its nearest end and NaN gives 0,
// as material values are outside data.
int32_t MaterialProxy_FloatToInt(float value);

// The entity drawn with a material: renderable -> its owner -> the entity.
// Null for a null bound object and for objects that are no entity.
C_BaseEntity* MaterialProxy_EntityOfBoundObject(void* boundObject);

// A proxy that only acts for entities: its bind resolves the entity and
// hands it on, and does nothing for world drawing or non-entities.
class CEntityMaterialProxy : public IMaterialProxy {
public:
    void OnBind(void* boundObject) override;
    void Release() override { delete this; }
    virtual void OnBind(C_BaseEntity* entity) = 0;
};

class CMaterialFloatInput {
public:
    // keyName's value: a number is a constant; "name" binds the whole
    // variable; "name[i]" binds its component i. A missing key gives the
    // constant defaultValue. False when a named variable does not exist.
    bool Init(IMaterial* material, KeyValues* keyValues, const char* keyName, float defaultValue = 0.0f);
    // Allocates nothing; a component at or beyond the variable's size
    // (or beyond four) reads 0. A constant is read here: binds read
    // several inputs and most of them are constants.
    float GetFloat() const { return m_pFloatVar ? GetVariableFloat() : m_flValue; }

    float m_flValue = 0.0f;
    IMaterialVar* m_pFloatVar = nullptr;
    int32_t m_FloatVecComp = -1;  // -1 the whole variable, else 0..3

private:
    float GetVariableFloat() const;
};

class CResultProxy : public IMaterialProxy {
public:
    // Reads "resultVar" ("name" or "name[i]"); false when the material
    // lacks the variable (the handle is kept all the same).
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void Release() override { delete this; }

protected:
    C_BaseEntity* EntityOfBoundObject(void* boundObject) const {
        return MaterialProxy_EntityOfBoundObject(boundObject);
    }
    // A vector result gets value in every component, or only in the named
    // one; a component past the vector is left alone. Other kinds get value
    // as their float.
    void SetFloatResult(float value) { SetFloatResult(value, m_pResult->GetType()); }
    // The same for a caller that has just read the result variable's kind:
    // a bind asks the material system once instead of twice.
    void SetFloatResult(float value, MaterialVarType_t resultVarKind) {
        if (resultVarKind != MATERIAL_VAR_TYPE_VECTOR)
            m_pResult->SetFloatValue(value);
        else
            SetVectorResult(value);
    }

    IMaterialVar* m_pResult = nullptr;
    int32_t m_ResultVecComp = -1;

private:
    void SetVectorResult(float value);
};

class CFunctionProxy : public CResultProxy {
public:
    // Also reads "srcVar1" (required) and "srcVar2" (optional: absent or
    // empty leaves the second operand none).
    bool Init(IMaterial* material, KeyValues* keyValues) override;

protected:
    // Which path the function takes: the result's kind (float when one
    // component of a vector is named), or for an undefined result the
    // first operand's, then the second's. vecSize is set for vector kinds
    // only, at most four. resultVarKind, when given, receives the result
    // variable's own kind (for SetFloatResult).
    // Inline: every function proxy's bind starts here.
    void ComputeResultKind(MaterialVarType_t& resultKind, int32_t& vecSize,
                           MaterialVarType_t* resultVarKind = nullptr) const {
        resultKind = m_pResult->GetType();
        if (resultVarKind) *resultVarKind = resultKind;
        if (resultKind == MATERIAL_VAR_TYPE_VECTOR) {
            if (m_ResultVecComp >= 0) resultKind = MATERIAL_VAR_TYPE_FLOAT;
            vecSize = MaterialProxy_BoundedVectorSize(m_pResult);
        } else if (resultKind == MATERIAL_VAR_TYPE_UNDEFINED) {
            resultKind = m_pSrc1->GetType();
            if (resultKind == MATERIAL_VAR_TYPE_VECTOR) {
                vecSize = MaterialProxy_BoundedVectorSize(m_pSrc1);
            } else if (resultKind == MATERIAL_VAR_TYPE_UNDEFINED && m_pSrc2) {
                resultKind = m_pSrc2->GetType();
                if (resultKind == MATERIAL_VAR_TYPE_VECTOR)
                    vecSize = MaterialProxy_BoundedVectorSize(m_pSrc2);
            }
        }
    }

    IMaterialVar* m_pSrc1 = nullptr;
    IMaterialVar* m_pSrc2 = nullptr;
};
