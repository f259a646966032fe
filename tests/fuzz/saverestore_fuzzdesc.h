// A description holding every field type, shared by the save reader's fuzz
// target and the test that writes its seed.
#pragma once
#include <cstddef>
#include <cstring>

#include "frame/saverestore.h"
#include "lattice/interval.h"
#include "math/matrix4x4.h"

namespace savefuzz {

// Pairs a plain struct of sample members with a table that gives each one's type, name, offset and
// element count, so save and restore code can walk the struct without knowing it. Embedded, custom
// and function entries need more than the common helper's arguments, so small builder functions
// fill those in. The tables, descriptions and custom operations are inline globals, one copy
// shared by every source file that includes them. PreloadTokens then walks the finished
// descriptions, and must run before the buffer's tokens are relied on.
struct Inner {
    int32_t a;
    float b;
};

// Custom field: one integer, read back through the reader's bare calls.
class IntOps final : public CDefSaveRestoreOps {
public:
    // Writes exactly one integer. Restore must read back the same amount, or whatever follows in
    // the stream is read out of step.
    void Save(const SaveRestoreFieldInfo& info, ISave* save) override {
        save->WriteInt(static_cast<const int32_t*>(info.pField));
    }
    void Restore(const SaveRestoreFieldInfo& info, IRestore* restore) override {
        *static_cast<int32_t*>(info.pField) = restore->ReadInt();
    }
    // Zero counts as empty, matching the value MakeEmpty stores; change the two together.
    bool IsEmpty(const SaveRestoreFieldInfo& info) override {
        return *static_cast<int32_t*>(info.pField) == 0;
    }
    void MakeEmpty(const SaveRestoreFieldInfo& info) override { *static_cast<int32_t*>(info.pField) = 0; }
};
inline IntOps g_IntOps;

// Does nothing, as only its address matters: the function table pairs it with the name "Think".
inline void Think() {}

// Members are located through offsetof, so they may be reordered freely, but an array's length
// must match its count in g_Fields: i[3] goes with a count of 3. The struct has no destructor, so
// whatever its pointers refer to is not released with it.
struct Everything {
    float f[2];
    const char* str[2];
    Vector vec;
    Quaternion quat;
    int32_t i[3];
    bool b[2];
    int16_t s[2];
    char c[4];
    // Four bytes forming one colour, hence a count of 1 in the table, where c[4] is described as 4
    // separate characters.
    uint8_t color[4];
    Inner inner[2];
    int32_t custom;
    C_BaseEntity* entity[2];
    EHandle handle[2];
    edict_t* edict;
    Vector pos[2];
    float time[2];
    int32_t tick[2];
    const char* model;
    const char* sound;
    int32_t input;
    FieldFunctionFn function;
    Matrix4x4 m4;
    Matrix4x4 m4world;
    Matrix3x4 m3world;
    interval_t interval;
    int32_t modelIndex;
    int32_t material;
};

inline fielddesc_t g_InnerFields[] = {
    {},
    DataDesc_Field(FIELD_INTEGER, "a", offsetof(Inner, a), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_FLOAT, "b", offsetof(Inner, b), 1, FIELDDESC_SAVE),
};
// Defined after its array because inline variables are initialised in order of definition; the
// same holds for g_Desc and g_Fields.
inline datadesc_t g_InnerDesc = DataDesc_Make(g_InnerFields, "Inner");

inline fielddesc_t EmbeddedField() {
    fielddesc_t f = DataDesc_Field(FIELD_EMBEDDED, "inner", offsetof(Everything, inner), 2, FIELDDESC_SAVE);
    f.m_pEmbedded = &g_InnerDesc;
    // The size of one element, not of the array: the count of 2 passed above covers the pair.
    f.m_nSizeInBytes = sizeof(Inner);
    return f;
}
inline fielddesc_t CustomField() {
    fielddesc_t f = DataDesc_Field(FIELD_CUSTOM, "custom", offsetof(Everything, custom), 1, FIELDDESC_SAVE);
    // Points at the shared g_IntOps object, which must outlive the table.
    f.m_pSaveRestoreOps = &g_IntOps;
    return f;
}
inline fielddesc_t FunctionEntry() {
    fielddesc_t f;
    f.m_pName = "Think";
    f.m_Flags = FIELDDESC_FUNCTIONTABLE;
    f.m_pFunction = &Think;
    return f;
}

inline fielddesc_t g_Fields[] = {
    {},
    DataDesc_Field(FIELD_FLOAT, "f", offsetof(Everything, f), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_STRING, "str", offsetof(Everything, str), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_VECTOR, "vec", offsetof(Everything, vec), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_QUATERNION, "quat", offsetof(Everything, quat), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_INTEGER, "i", offsetof(Everything, i), 3, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_BOOLEAN, "bools", offsetof(Everything, b), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_SHORT, "s", offsetof(Everything, s), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_CHARACTER, "c", offsetof(Everything, c), 4, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_COLOR32, "color", offsetof(Everything, color), 1, FIELDDESC_SAVE),
    EmbeddedField(),
    CustomField(),
    DataDesc_Field(FIELD_CLASSPTR, "entity", offsetof(Everything, entity), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_EHANDLE, "handle", offsetof(Everything, handle), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_EDICT, "edict", offsetof(Everything, edict), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_POSITION_VECTOR, "pos", offsetof(Everything, pos), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_TIME, "time", offsetof(Everything, time), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_TICK, "tick", offsetof(Everything, tick), 2, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_MODELNAME, "model", offsetof(Everything, model), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_SOUNDNAME, "sound", offsetof(Everything, sound), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_INPUT, "input", offsetof(Everything, input), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_FUNCTION, "function", offsetof(Everything, function), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_VMATRIX, "m4", offsetof(Everything, m4), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_VMATRIX_WORLDSPACE, "m4world", offsetof(Everything, m4world), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_MATRIX3X4_WORLDSPACE, "m3world", offsetof(Everything, m3world), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_INTERVAL, "interval", offsetof(Everything, interval), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_MODELINDEX, "modelIndex", offsetof(Everything, modelIndex), 1, FIELDDESC_SAVE),
    DataDesc_Field(FIELD_MATERIALREF, "material", offsetof(Everything, material), 1, FIELDDESC_SAVE),
    FunctionEntry(),
};
inline datadesc_t g_Desc = DataDesc_Make(g_Fields, "Everything");

// Enters every name the description writes, in one fixed order, so a
// buffer written by the tests and one the fuzzer reads share their tokens.
inline void PreloadTokens(CSaveRestoreBuffer& buffer) {
    buffer.TokenHash(g_Desc.m_pClassName);
    buffer.TokenHash(g_InnerDesc.m_pClassName);
    // Inner's names need their own loop, since the outer table holds only the name "inner" for
    // them. Another embedded type would need its class name and fields entered here too.
    for (int32_t i = 0; i < g_InnerDesc.m_nFields; ++i) buffer.TokenHash(g_InnerDesc.m_pFields[i].m_pName);
    for (int32_t i = 0; i < g_Desc.m_nFields; ++i) buffer.TokenHash(g_Desc.m_pFields[i].m_pName);
}

}  // namespace savefuzz
