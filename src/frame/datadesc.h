// Data descriptions: static tables of typed fields that say where an object
// keeps its persistent or predicted members. The save writer and reader and
// the prediction copier walk the same tables, so the three cannot disagree
// about a member.
#pragma once
#include <cstdint>

class ISaveRestoreOps;
struct datadesc_t;

enum FieldType : int32_t {
    FIELD_VOID = 0,
    FIELD_FLOAT,
    FIELD_STRING,  // a pooled string pointer
    FIELD_VECTOR,
    FIELD_QUATERNION,
    FIELD_INTEGER,
    FIELD_BOOLEAN,
    FIELD_SHORT,
    FIELD_CHARACTER,
    FIELD_COLOR32,
    FIELD_EMBEDDED,  // another description's fields, in place
    FIELD_CUSTOM,    // written and read by the field's own operations
    FIELD_CLASSPTR,
    FIELD_EHANDLE,
    FIELD_EDICT,
    FIELD_POSITION_VECTOR,  // world position, stored relative to the landmark
    FIELD_TIME,             // stored relative to the save's base time
    FIELD_TICK,             // stored relative to the save's base tick
    FIELD_MODELNAME,
    FIELD_SOUNDNAME,
    FIELD_INPUT,
    FIELD_FUNCTION,
    FIELD_VMATRIX,
    FIELD_VMATRIX_WORLDSPACE,
    FIELD_MATRIX3X4_WORLDSPACE,
    FIELD_INTERVAL,  // two floats
    FIELD_MODELINDEX,
    FIELD_MATERIALREF,

    FIELD_TYPECOUNT
};

// Types below this are the basic ones; from here on the game types, which
// writer and reader dispatch separately.
constexpr int32_t FIELD_FIRST_GAME_TYPE = FIELD_CLASSPTR;

// Bytes of one element in memory. The pointer-valued types (pooled strings,
// entity and edict pointers, model and sound names, functions) take a
// pointer's size: 4 bytes on the 32-bit target, which is what saved games
// and prediction blocks are laid out for.
constexpr int32_t kFieldPointerBytes = static_cast<int32_t>(sizeof(void*));
inline constexpr int32_t kFieldTypeSize[FIELD_TYPECOUNT] = {
    0,                   // FIELD_VOID
    4,                   // FIELD_FLOAT
    kFieldPointerBytes,  // FIELD_STRING
    12,                  // FIELD_VECTOR
    16,                  // FIELD_QUATERNION
    4,                   // FIELD_INTEGER
    1,                   // FIELD_BOOLEAN
    2,                   // FIELD_SHORT
    1,                   // FIELD_CHARACTER
    4,                   // FIELD_COLOR32
    0,                   // FIELD_EMBEDDED: sized by its description
    0,                   // FIELD_CUSTOM: sized by its operations
    kFieldPointerBytes,  // FIELD_CLASSPTR
    4,                   // FIELD_EHANDLE
    kFieldPointerBytes,  // FIELD_EDICT
    12,                  // FIELD_POSITION_VECTOR
    4,                   // FIELD_TIME
    4,                   // FIELD_TICK
    kFieldPointerBytes,  // FIELD_MODELNAME
    kFieldPointerBytes,  // FIELD_SOUNDNAME
    4,                   // FIELD_INPUT
    kFieldPointerBytes,  // FIELD_FUNCTION
    64,                  // FIELD_VMATRIX
    64,                  // FIELD_VMATRIX_WORLDSPACE
    48,                  // FIELD_MATRIX3X4_WORLDSPACE
    8,                   // FIELD_INTERVAL
    4,                   // FIELD_MODELINDEX
    4,                   // FIELD_MATERIALREF
};

// The element size of a type; 0 for a number that is no type.
constexpr int32_t FieldType_Size(int32_t type) {
    return type >= 0 && type < FIELD_TYPECOUNT ? kFieldTypeSize[type] : 0;
}

// Field flags.
constexpr uint16_t FIELDDESC_SAVE = 0x0002;           // written and read by save/restore
constexpr uint16_t FIELDDESC_FUNCTIONTABLE = 0x0020;  // names a function, not a member
constexpr uint16_t FIELDDESC_POINTER = 0x0040;        // the member points to the embedded object
constexpr uint16_t FIELDDESC_OVERRIDE = 0x0080;       // replaces the base description's field of that name
constexpr uint16_t FIELDDESC_INSENDTABLE = 0x0100;    // the server networks this member
constexpr uint16_t FIELDDESC_PRIVATE = 0x0200;        // never copied by prediction
constexpr uint16_t FIELDDESC_NOERRORCHECK = 0x0400;   // always compares as identical
constexpr uint16_t FIELDDESC_MODELINDEX = 0x0800;     // an integer that is a model index

// The two offsets of a field: in the live object, and in a packed
// prediction block.
constexpr int32_t FIELD_OFFSET_OBJECT = 0;
constexpr int32_t FIELD_OFFSET_PACKED = 1;

// A function-table entry's function.
using FieldFunctionFn = void (*)();

struct fielddesc_t {
    int32_t m_Type = FIELD_VOID;  // FieldType
    const char* m_pName = nullptr;
    int32_t m_Offset[2] = {0, 0};  // FIELD_OFFSET_OBJECT, FIELD_OFFSET_PACKED
    uint16_t m_nCount = 0;         // elements
    uint16_t m_Flags = 0;          // FIELDDESC_*
    const char* m_pExternalName = nullptr;
    ISaveRestoreOps* m_pSaveRestoreOps = nullptr;  // FIELD_CUSTOM only
    FieldFunctionFn m_pFunction = nullptr;         // function-table entries only
    datadesc_t* m_pEmbedded = nullptr;             // FIELD_EMBEDDED only
    // Count times the element size; one element's size for FIELD_EMBEDDED.
    int32_t m_nSizeInBytes = 0;
    // Prediction's own: the base field this one overrides, the transfer
    // that last handled it, and how far two values may differ and still
    // count as equal (0: exactly).
    const fielddesc_t* m_pOverrideField = nullptr;
    int32_t m_nOverrideStamp = 0;
    float m_flTolerance = 0.0f;
};

struct datadesc_t {
    fielddesc_t* m_pFields = nullptr;
    int32_t m_nFields = 0;
    const char* m_pClassName = nullptr;  // also the record name in a save
    datadesc_t* m_pBaseMap = nullptr;    // the base class's description; null at the root
    // Prediction's own: overrides of the chain linked, packed offsets laid
    // out, and the packed block's size.
    uint8_t m_bOverridesLinked = 0;
    uint8_t m_bPackedOffsetsDone = 0;
    int32_t m_nPackedSize = 0;
};

// The description over a class's static field table. Every table starts
// with an empty FIELD_VOID entry, which the description skips.
template <int32_t N>
datadesc_t DataDesc_Make(fielddesc_t (&fields)[N], const char* className, datadesc_t* baseMap = nullptr) {
    static_assert(N >= 1, "a field table starts with its empty entry");
    datadesc_t desc;
    desc.m_pFields = &fields[1];
    desc.m_nFields = N - 1;
    desc.m_pClassName = className;
    desc.m_pBaseMap = baseMap;
    return desc;
}

// One plain field of `count` elements of a basic or game type.
constexpr fielddesc_t DataDesc_Field(FieldType type, const char* name, int32_t offset, uint16_t count,
                                     uint16_t flags, float tolerance = 0.0f) {
    fielddesc_t f;
    f.m_Type = type;
    f.m_pName = name;
    f.m_Offset[FIELD_OFFSET_OBJECT] = offset;
    f.m_nCount = count;
    f.m_Flags = flags;
    f.m_nSizeInBytes = count * FieldType_Size(type);
    f.m_flTolerance = tolerance;
    return f;
}
