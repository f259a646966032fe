// The prediction copier: copying every field, the watch trace, bad field
// types, overridden base fields and each basic type's compare.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "entities/ehandle.h"
#include "frame/engineinterfaces.h"
#include "frame/predictioncopy.h"
#include "lattice/convar.h"
#include "support/testsupport.h"

namespace {

using qmtest::SpewCapture;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FIELD_AT(type, member) static_cast<int32_t>(offsetof(type, member))

// A small predicted object with one field of every copied basic type.
struct Mover {
    float m_flSpeed = 0;
    const char* m_pszName = nullptr;
    float m_vecOrigin[3] = {};
    float m_qRotation[4] = {};
    int32_t m_iHealth = 0;
    bool m_bOnGround = false;
    int16_t m_sFlags = 0;
    char m_Tag[3] = {};
    uint8_t m_Color[4] = {};
    float m_flSecret = 0;  // private: never copied
};

// Entry 0 of every table here is blank and is passed over without a warning; the real fields start
// at 1, which the lookup test depends on. FIELDDESC_INSENDTABLE marks speed, origin and health as
// networked. m_Tag has a count of 3, one per character, while a vector or quaternion counts as one
// field of several floats.
fielddesc_t g_MoverFields[] = {
    fielddesc_t{},
    DataDesc_Field(FIELD_FLOAT, "m_flSpeed", FIELD_AT(Mover, m_flSpeed), 1, FIELDDESC_INSENDTABLE),
    DataDesc_Field(FIELD_STRING, "m_pszName", FIELD_AT(Mover, m_pszName), 1, 0),
    DataDesc_Field(FIELD_VECTOR, "m_vecOrigin", FIELD_AT(Mover, m_vecOrigin), 1, FIELDDESC_INSENDTABLE),
    DataDesc_Field(FIELD_QUATERNION, "m_qRotation", FIELD_AT(Mover, m_qRotation), 1, 0),
    DataDesc_Field(FIELD_INTEGER, "m_iHealth", FIELD_AT(Mover, m_iHealth), 1, FIELDDESC_INSENDTABLE),
    DataDesc_Field(FIELD_BOOLEAN, "m_bOnGround", FIELD_AT(Mover, m_bOnGround), 1, 0),
    DataDesc_Field(FIELD_SHORT, "m_sFlags", FIELD_AT(Mover, m_sFlags), 1, 0),
    DataDesc_Field(FIELD_CHARACTER, "m_Tag", FIELD_AT(Mover, m_Tag), 3, 0),
    DataDesc_Field(FIELD_COLOR32, "m_Color", FIELD_AT(Mover, m_Color), 1, 0),
    DataDesc_Field(FIELD_FLOAT, "m_flSecret", FIELD_AT(Mover, m_flSecret), 1, FIELDDESC_PRIVATE),
};
datadesc_t g_MoverDesc = DataDesc_Make(g_MoverFields, "CMover");

// Packed offsets follow the fields' sizes on this build, so a pointer-sized
// string takes 8 bytes on a 64-bit test build and 4 on the target.
int32_t LayOutPacked(datadesc_t& desc) {
    // Lays the fields end to end in table order, without padding. With 8-byte pointers the name
    // starts at 4, the origin at 12, the rotation at 24, the health at 40, the bool at 44 and the
    // short at 45, and the total is 58. Packed fields can thus be unaligned, as the short is.
    // Private fields get room too.
    int32_t offset = 0;
    for (int32_t i = 0; i < desc.m_nFields; ++i) {
        desc.m_pFields[i].m_Offset[FIELD_OFFSET_PACKED] = offset;
        offset += desc.m_pFields[i].m_nSizeInBytes;
    }
    return offset;
}

// Gives each field a value unlike its default, so one that the copier missed shows up as still
// zero, null or false.
Mover MakeMover() {
    Mover m;
    m.m_flSpeed = 2.5f;
    m.m_pszName = "runner";
    m.m_vecOrigin[0] = 1;
    m.m_vecOrigin[1] = -2;
    m.m_vecOrigin[2] = 3;
    m.m_qRotation[3] = 1;
    m.m_iHealth = 90;
    m.m_bOnGround = true;
    m.m_sFlags = -7;
    std::memcpy(m.m_Tag, "ab", 3);
    m.m_Color[0] = 200;
    m.m_Color[3] = 255;
    m.m_flSecret = 42;
    return m;
}

// m_pszName is compared as a pointer, since strings are copied by address. m_flSecret is left out
// because private fields are not copied.
void ExpectSameCopiedFields(const Mover& a, const Mover& b) {
    EXPECT_EQ(a.m_flSpeed, b.m_flSpeed);
    EXPECT_EQ(a.m_pszName, b.m_pszName);
    EXPECT_EQ(0, std::memcmp(a.m_vecOrigin, b.m_vecOrigin, sizeof a.m_vecOrigin));
    EXPECT_EQ(0, std::memcmp(a.m_qRotation, b.m_qRotation, sizeof a.m_qRotation));
    EXPECT_EQ(a.m_iHealth, b.m_iHealth);
    EXPECT_EQ(a.m_bOnGround, b.m_bOnGround);
    EXPECT_EQ(a.m_sFlags, b.m_sFlags);
    EXPECT_EQ(0, std::memcmp(a.m_Tag, b.m_Tag, sizeof a.m_Tag));
    EXPECT_EQ(0, std::memcmp(a.m_Color, b.m_Color, sizeof a.m_Color));
}

TEST(PredictionCopy, WithoutCountingEveryFieldIsCopiedThroughAPackedBlockAndNothingReported) {
    const int32_t packedSize = LayOutPacked(g_MoverDesc);
    EXPECT_EQ(packedSize, 4 + static_cast<int32_t>(sizeof(void*)) + 12 + 16 + 4 + 1 + 2 + 3 + 4 + 4);
    const Mover source = MakeMover();
    // The filler makes unwritten bytes visible: a field that the save left out would come back as
    // nonsense instead of zero.
    std::vector<uint8_t> block(static_cast<size_t>(packedSize), 0xCD);
    Mover restored;
    SpewCapture spew;
    // After the copy kind come the destination and whether it is packed, the source and whether it
    // is packed, then four switches: count differences, report them, copy, describe. Here
    // reporting is on but counting is off, so nothing is printed and the result is 0.
    PredictedFieldCopier save(PC_EVERYTHING, block.data(), true, &source, false, false, true, true, false);
    EXPECT_EQ(save.CopyFields("save", 1, &g_MoverDesc), 0);
    PredictedFieldCopier restore(PC_EVERYTHING, &restored, false, block.data(), true, false, true, true,
                                 false);
    EXPECT_EQ(restore.CopyFields("restore", 1, &g_MoverDesc), 0);
    ExpectSameCopiedFields(source, restored);
    // The source holds 42 and this field's place in the block still holds filler, so 0 shows that
    // the restore passed it over.
    EXPECT_EQ(restored.m_flSecret, 0.0f);
    EXPECT_EQ(spew.AllText(), "");
}

TEST(PredictionCopy, CopyKindsSelectNetworkedOrOtherFields) {
    const Mover source = MakeMover();
    // Both destinations start at their defaults, so a zero or null below means that the copy kind
    // left the field out. The choice follows FIELDDESC_INSENDTABLE in the table.
    Mover networked, other;
    PredictedFieldCopier(PC_NETWORKED_ONLY, &networked, false, &source, false, false, false, true, false)
        .CopyFields("net", 1, &g_MoverDesc);
    PredictedFieldCopier(PC_NON_NETWORKED_ONLY, &other, false, &source, false, false, false, true, false)
        .CopyFields("other", 1, &g_MoverDesc);
    EXPECT_EQ(networked.m_flSpeed, 2.5f);
    EXPECT_EQ(networked.m_iHealth, 90);
    EXPECT_EQ(networked.m_pszName, nullptr);
    EXPECT_EQ(other.m_flSpeed, 0.0f);
    EXPECT_EQ(other.m_iHealth, 0);
    EXPECT_STREQ(other.m_pszName, "runner");
    EXPECT_EQ(other.m_sFlags, -7);
}

// Sets the two watch variables for one test and clears them afterwards.
struct WatchScope {
    EngineGlobals globals{};
    // Initialised before the constructor body runs, so it still gets the old pointer before
    // g_pGlobals is redirected.
    EngineGlobals* previous = g_pGlobals;
    WatchScope(const char* entity, const char* var) {
        pwatchent.SetString(entity);
        pwatchvar.SetString(var);
        // The tick count opens each trace line, hence the 77 in the expected texts.
        globals.tickcount = 77;
        g_pGlobals = &globals;
    }
    // Must run before the member globals is gone, since g_pGlobals points at it until here.
    ~WatchScope() {
        pwatchent.SetString("-1");
        pwatchvar.SetString("");
        g_pGlobals = previous;
    }
};

TEST(PredictionCopy, WatchedFieldOfWatchedEntityPrintsOneLinePerOperation) {
    EXPECT_STREQ(pwatchent.GetDefault(), "-1");
    EXPECT_STREQ(pwatchvar.GetDefault(), "");
    EXPECT_EQ(pwatchent.Flags() & 0x4000, 0x4000);
    EXPECT_EQ(pwatchvar.Flags() & 0x4000, 0x4000);
    EXPECT_STREQ(pwatchent.HelpString(), "Entity to watch for prediction system changes.");
    EXPECT_STREQ(pwatchvar.HelpString(), "Entity variable to watch in prediction system for changes.");

    // The capitals have to match m_flSpeed, so the name is compared without regard to case.
    WatchScope watch("5", "M_FLSPEED");
    const Mover source = MakeMover();
    Mover dest;
    SpewCapture spew;
    PredictedFieldCopier(PC_EVERYTHING, &dest, false, &source, false, false, false, true, false)
        .CopyFields("RestoreData", 5, &g_MoverDesc);
    EXPECT_EQ(spew.Text(SpewType::Message), "77 RestoreData m_flSpeed : float (2.500000)\n");
    // A comparison with copying off is traced too. The capture was not cleared, so the count of 2
    // is one line from each of the two operations.
    PredictedFieldCopier(PC_EVERYTHING, &dest, false, &source, false, true, false, false, false)
        .CopyFields("Compare", 5, &g_MoverDesc);
    EXPECT_EQ(spew.Count(SpewType::Message), 2);
    spew.Clear();

    // Another entity, or an operation without a name, traces nothing.
    PredictedFieldCopier(PC_EVERYTHING, &dest, false, &source, false, false, false, true, false)
        .CopyFields("RestoreData", 6, &g_MoverDesc);
    PredictedFieldCopier(PC_EVERYTHING, &dest, false, &source, false, false, false, true, false)
        .CopyFields("", 5, &g_MoverDesc);
    EXPECT_EQ(spew.AllText(), "");
}

TEST(PredictionCopy, WatchTextsOfOtherTypes) {
    const Mover source = MakeMover();
    // The text follows the field's type. Characters and colours print as binary with their size in
    // bytes: m_Tag is three characters, m_Color one colour of four bytes.
    const struct {
        const char* var;
        const char* line;
    } cases[] = {
        {"m_pszName", "77 op m_pszName : string (runner)\n"},
        {"m_vecOrigin", "77 op m_vecOrigin : vector (1.000000 -2.000000 3.000000)\n"},
        {"m_iHealth", "77 op m_iHealth : integer (90)\n"},
        {"m_bOnGround", "77 op m_bOnGround : bool (true)\n"},
        {"m_sFlags", "77 op m_sFlags : short (-7)\n"},
        {"m_Tag", "77 op m_Tag : binary (3 bytes)\n"},
        {"m_Color", "77 op m_Color : binary (4 bytes)\n"},
        {"m_flSecret", ""},  // private fields are not visited
    };
    for (const auto& c : cases) {
        WatchScope watch("0", c.var);
        Mover dest;
        SpewCapture spew;
        PredictedFieldCopier(PC_EVERYTHING, &dest, false, &source, false, false, false, true, false)
            .CopyFields("op", 0, &g_MoverDesc);
        EXPECT_EQ(spew.Text(SpewType::Message), c.line) << c.var;
    }
}

// Matrices, intervals, inputs and unknown numbers are no prediction types.
TEST(PredictionCopy, BadFieldTypesWarnAndAreLeftAlone) {
    struct Holder {
        float m[16];
        int32_t after;
    };
    for (const int32_t type : {20, 22, 23, 24, 25, 40}) {
        // The bad entry sits between the blank one and a good one, so the copied value of after
        // shows whether the walk went on past it.
        fielddesc_t fields[] = {fielddesc_t{}, fielddesc_t{},
                                DataDesc_Field(FIELD_INTEGER, "after", FIELD_AT(Holder, after), 1, 0)};
        fields[1].m_Type = type;
        fields[1].m_pName = "m_Matrix";
        fields[1].m_nCount = 1;
        datadesc_t desc = DataDesc_Make(fields, "CHolder");
        Holder source{}, dest{};
        // Unlike the zeroed destination, so a copy of m would show in dest.m[0].
        for (float& f : source.m) f = 3.0f;
        source.after = 9;
        SpewCapture spew;
        PredictedFieldCopier(PC_EVERYTHING, &dest, false, &source, false, false, true, true, false)
            .CopyFields("op", 1, &desc);
        EXPECT_EQ(spew.Text(SpewType::Warning), "Bad field type\n") << type;
        EXPECT_EQ(dest.m[0], 0.0f) << type;
        EXPECT_EQ(dest.after, 9) << type;  // the walk goes on
    }
}

// A derived class that replaces its base's field of the same name.
struct BaseThing {
    int32_t m_iValue = 0;
    int32_t m_iShadow = 0;  // where the derived override keeps the value
};
fielddesc_t g_BaseThingFields[] = {
    fielddesc_t{},
    DataDesc_Field(FIELD_INTEGER, "m_iValue", FIELD_AT(BaseThing, m_iValue), 1, 0),
};
datadesc_t g_BaseThingDesc = DataDesc_Make(g_BaseThingFields, "CBaseThing");
// The same name as the base's field but another place, m_iShadow. Both descriptions use offsets
// into BaseThing, so one object serves for either walk.
fielddesc_t g_DerivedThingFields[] = {
    fielddesc_t{},
    DataDesc_Field(FIELD_INTEGER, "m_iValue", FIELD_AT(BaseThing, m_iShadow), 1, FIELDDESC_OVERRIDE),
};
datadesc_t g_DerivedThingDesc = DataDesc_Make(g_DerivedThingFields, "CDerivedThing", &g_BaseThingDesc);

TEST(PredictionCopy, OverriddenBaseFieldIsHandledOnceByTheDerivedField) {
    // A walk links the derived field to the base's and marks the description as linked; the second
    // pass runs with the link in place and must give the same result.
    for (int32_t pass = 0; pass < 2; ++pass) {
        BaseThing source{5, 6}, dest{};
        PredictedFieldCopier(PC_EVERYTHING, &dest, false, &source, false, false, false, true, false)
            .CopyFields("op", 1, &g_DerivedThingDesc);
        EXPECT_EQ(dest.m_iShadow, 6) << pass;
        // A 5 here would mean that the base's own field had been walked as well.
        EXPECT_EQ(dest.m_iValue, 0) << pass;
    }
    EXPECT_EQ(g_DerivedThingFields[1].m_pOverrideField, &g_BaseThingFields[1]);
    EXPECT_TRUE(g_DerivedThingDesc.m_bOverridesLinked);

    // Comparing, the base field's difference is not seen at all.
    BaseThing source{5, 6}, dest{1, 6};
    SpewCapture spew;
    EXPECT_EQ(PredictedFieldCopier(PC_EVERYTHING, &dest, false, &source, false, true, true, false, false)
                  .CopyFields("op", 1, &g_DerivedThingDesc),
              0);
    EXPECT_EQ(spew.AllText(), "");
    // Walked on its own the base still sees its field.
    EXPECT_EQ(PredictedFieldCopier(PC_EVERYTHING, &dest, false, &source, false, true, false, false, false)
                  .CopyFields("op", 1, &g_BaseThingDesc),
              2);
}

// What the callback was told. The texts are kept as strings, so the checks after the walk do not
// depend on the copier's buffers.
struct Described {
    bool called = false;
    bool differs = false;
    bool within = false;
    std::string typeName;
    std::string text;
};
// Describe is passed as a plain function, which carries no state of its own, so its result goes
// through this global.
Described g_described;
// The names can be checked here because the compare test builds its description as CCompare with
// one field, m_Value, for all cases. The two unnamed switches are ignored.
void Describe(const char* className, const char* fieldName, const char* typeName, bool, bool, bool differs,
              bool within, const char* text) {
    EXPECT_STREQ(className, "CCompare");
    EXPECT_STREQ(fieldName, "m_Value");
    g_described = {true, differs, within, typeName, text};
}

struct CompareCase {
    const char* name;
    FieldType type;
    uint16_t count;
    uint16_t flags;
    // A difference up to this size still makes the copier write the value, but it is not counted
    // as an error. Zero asks for equality.
    float tolerance;
    std::vector<float> net;  // values, or raw bytes for byte-wide types
    std::vector<float> pred;
    int32_t answer;  // PredictionCompare
    int32_t errors;
    const char* report;  // the printed difference, without its prefix
    // Built from the net side; for a field of two floats it shows the first.
    const char* describe;
};

// Stores the case's values in the field's own element type.
void Fill(uint8_t* out, FieldType type, const std::vector<float>& values) {
    // No length is passed, so the caller's buffer must have room for all values. memcpy is used
    // because a byte buffer promises no alignment.
    for (size_t i = 0; i < values.size(); ++i) {
        const float v = values[i];
        switch (type) {
            case FIELD_FLOAT:
            case FIELD_VECTOR:
            case FIELD_QUATERNION:
                std::memcpy(out + i * 4, &v, 4);
                break;
            case FIELD_INTEGER: {
                const int32_t n = static_cast<int32_t>(v);
                std::memcpy(out + i * 4, &n, 4);
                break;
            }
            case FIELD_SHORT: {
                const int16_t n = static_cast<int16_t>(v);
                std::memcpy(out + i * 2, &n, 2);
                break;
            }
            case FIELD_EHANDLE: {
                // A negative value becomes the handle with all bits set, another value a handle
                // made from that number and 3. The handle row needs both to name no entity.
                const uint32_t n = v < 0 ? 0xFFFFFFFFu : EHandle(static_cast<int32_t>(v), 3).ToInt();
                std::memcpy(out + i * 4, &n, 4);
                break;
            }
            default:
                // Booleans, characters and colours take one value per byte, so a colour field with
                // a count of 2 needs eight values.
                out[i] = static_cast<uint8_t>(static_cast<int32_t>(v));
                break;
        }
    }
}

TEST(PredictionCopy, EachBasicTypeComparesWithItsTolerance) {
    // Integer differences print as predicted minus net: 4 - 7 = -3. The two-element float reports
    // its second element, the one that differs, but the character row prints its first, 65 on both
    // sides, though the third differs. A field with FIELDDESC_NOERRORCHECK answers identical even
    // for 1 against 5. Tolerance works per component: 1.05 and 2.95 are both within 0.1 of the
    // vector's 1 and 3.
    const CompareCase cases[] = {
        {"float within",
         FIELD_FLOAT,
         1,
         0,
         0.5f,
         {10.0f},
         {10.3f},
         PC_WITHINTOLERANCE,
         0,
         nullptr,
         "float (10.000000)\n"},
        {"float beyond",
         FIELD_FLOAT,
         1,
         0,
         0.5f,
         {10.0f},
         {11.0f},
         PC_DIFFERS,
         1,
         "float differs (net 10.000000 pred 11.000000) diff(1.000000)\n",
         "float (10.000000)\n"},
        {"float exact",
         FIELD_FLOAT,
         1,
         0,
         0.0f,
         {10.0f},
         {10.25f},
         PC_DIFFERS,
         1,
         "float differs (net 10.000000 pred 10.250000) diff(0.250000)\n",
         "float (10.000000)\n"},
        {"float same",
         FIELD_FLOAT,
         2,
         0,
         0.0f,
         {1, 2},
         {1, 2},
         PC_IDENTICAL,
         0,
         nullptr,
         "float (1.000000)\n"},
        {"float second element",
         FIELD_FLOAT,
         2,
         0,
         0.0f,
         {1, 2},
         {1, 4},
         PC_DIFFERS,
         1,
         "float differs (net 2.000000 pred 4.000000) diff(2.000000)\n",
         "float (1.000000)\n"},
        {"float exempt",
         FIELD_FLOAT,
         1,
         FIELDDESC_NOERRORCHECK,
         0.0f,
         {1},
         {5},
         PC_IDENTICAL,
         0,
         nullptr,
         "float (1.000000)\n"},
        {"vector within",
         FIELD_VECTOR,
         1,
         0,
         0.1f,
         {1, 2, 3},
         {1.05f, 2, 2.95f},
         PC_WITHINTOLERANCE,
         0,
         nullptr,
         "vector (1.000000 2.000000 3.000000)\n"},
        {"vector beyond",
         FIELD_VECTOR,
         1,
         0,
         0.1f,
         {1, 2, 3},
         {1.05f, 2.5f, 3},
         PC_DIFFERS,
         1,
         "vec[] differs (1st diff) (net 1.000000 2.000000 3.000000 - pred 1.050000 2.500000 3.000000) "
         "delta(0.050000 0.500000 0.000000)\n",
         "vector (1.000000 2.000000 3.000000)\n"},
        {"quaternion within",
         FIELD_QUATERNION,
         1,
         0,
         0.01f,
         {0, 0, 0, 1},
         {0, 0.005f, 0, 1},
         PC_WITHINTOLERANCE,
         0,
         nullptr,
         "quaternion (0.000000 0.000000 0.000000 1.000000)\n"},
        {"quaternion beyond",
         FIELD_QUATERNION,
         1,
         0,
         0.0f,
         {0, 0, 0, 1},
         {0, 0, 0.5f, 1},
         PC_DIFFERS,
         1,
         "quaternion[] differs (1st diff) (net 0.000000 0.000000 0.000000 1.000000 - pred 0.000000 0.000000 "
         "0.500000 1.000000) delta(0.000000 0.000000 0.500000 0.000000)\n",
         "quaternion (0.000000 0.000000 0.000000 1.000000)\n"},
        // An integer difference is counted by the compare and once more.
        {"integer",
         FIELD_INTEGER,
         1,
         0,
         0.0f,
         {7},
         {4},
         PC_DIFFERS,
         2,
         "int differs (net 7 pred 4) diff(-3)\n",
         "integer (7)\n"},
        {"integer same", FIELD_INTEGER, 1, 0, 0.0f, {7}, {7}, PC_IDENTICAL, 0, nullptr, "integer (7)\n"},
        {"boolean",
         FIELD_BOOLEAN,
         1,
         0,
         0.0f,
         {1},
         {0},
         PC_DIFFERS,
         1,
         "bool differs (net true pred false)\n",
         "bool (true)\n"},
        {"short",
         FIELD_SHORT,
         1,
         0,
         0.0f,
         {3},
         {-2},
         PC_DIFFERS,
         1,
         "short differs (net 3 pred -2) diff(-5)\n",
         "short (3)\n"},
        {"character",
         FIELD_CHARACTER,
         3,
         0,
         0.0f,
         {65, 66, 67},
         {65, 66, 68},
         PC_DIFFERS,
         1,
         "int differs (net 65 pred 65) diff(0)\n",
         "integer (65)\n"},
        {"colour",
         FIELD_COLOR32,
         2,
         0,
         0.0f,
         {1, 2, 3, 4, 5, 6, 7, 8},
         {1, 2, 3, 4, 5, 6, 7, 9},
         PC_DIFFERS,
         1,
         "binary data differs (8 bytes)\n",
         "binary (8 bytes)\n"},
        // Handles compare by the entity they name: two that name nothing match.
        {"handles naming nothing",
         FIELD_EHANDLE,
         1,
         0,
         0.0f,
         {-1},
         {5},
         PC_IDENTICAL,
         0,
         nullptr,
         "EHandle (NULL)"},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The field lies at offset 0, so the raw buffers serve as the two objects.
        fielddesc_t fields[] = {fielddesc_t{},
                                DataDesc_Field(c.type, "m_Value", 0, c.count, c.flags, c.tolerance)};
        datadesc_t desc = DataDesc_Make(fields, "CCompare");
        // The widest cases fill 16 bytes. The rest stays zero, and comparing all 64 with before
        // also catches a write outside the field.
        uint8_t net[64] = {}, pred[64] = {}, before[64];
        Fill(net, c.type, c.net);
        Fill(pred, c.type, c.pred);
        std::memcpy(before, pred, sizeof pred);
        const size_t bytes = static_cast<size_t>(fields[1].m_nSizeInBytes);

        // Compare only: the difference is counted and printed once.
        {
            SpewCapture spew;
            const int32_t errors =
                PredictedFieldCopier(PC_EVERYTHING, pred, false, net, false, true, true, false, false)
                    .CopyFields("op", 1, &desc);
            EXPECT_EQ(errors, c.errors);
            // The prefix is a newline, the running error number in three digits, then class and
            // field. An integer prints 001 although its total ends at 2.
            const std::string expected = c.report ? std::string("\n001 CCompare::m_Value - ") + c.report : "";
            EXPECT_EQ(spew.Text(SpewType::Message), expected);
            EXPECT_EQ(0, std::memcmp(pred, before, sizeof pred));
        }
        // Describing: the answer reaches the callback and nothing prints.
        {
            SpewCapture spew;
            // Reset so that a walk that does not reach the callback fails instead of passing on
            // the previous case's record.
            g_described = {};
            PredictedFieldCopier(PC_EVERYTHING, pred, false, net, false, true, true, false, true, &Describe)
                .CopyFields("op", 1, &desc);
            EXPECT_TRUE(g_described.called);
            // Within tolerance sets both flags: it is a difference, but an allowed one.
            EXPECT_EQ(g_described.differs, c.answer != PC_IDENTICAL);
            EXPECT_EQ(g_described.within, c.answer == PC_WITHINTOLERANCE);
            EXPECT_EQ(g_described.typeName, PredictionCopy_FieldTypeName(c.type));
            EXPECT_EQ(g_described.text, c.describe);
            EXPECT_EQ(spew.AllText(), "");
        }
        // Copying while comparing: what is not identical is written.
        PredictedFieldCopier(PC_EVERYTHING, pred, false, net, false, true, false, true, false)
            .CopyFields("op", 1, &desc);
        // After the copy pred equals net unless the answer was identical while the bytes were not.
        // Two rows are of that kind: the exempt float stays 5, and the handle made from 5 is not
        // replaced by the empty one. A float within tolerance, 10.3 against 10, is overwritten.
        EXPECT_EQ(std::memcmp(pred, net, bytes) == 0,
                  c.answer != PC_IDENTICAL || std::memcmp(before, net, bytes) == 0);
    }
}

TEST(PredictionCopy, StringsCompareByTextAndCopyThePointer) {
    struct Named {
        const char* name;
    };
    fielddesc_t fields[] = {fielddesc_t{}, DataDesc_Field(FIELD_STRING, "m_pszName", 0, 1, 0)};
    datadesc_t desc = DataDesc_Make(fields, "CNamed");
    // An array of its own holds the same text at another address, so a result of 0 shows that the
    // text is compared and not the pointer.
    char same[] = "abc";
    Named net{"abc"}, pred{same};
    EXPECT_EQ(PredictedFieldCopier(PC_EVERYTHING, &pred, false, &net, false, true, true, false, false)
                  .CopyFields("op", 1, &desc),
              0);
    pred.name = "abd";
    SpewCapture spew;
    // Reports and copies in one walk, so the line has to be made from the old predicted text
    // before the pointer is replaced.
    EXPECT_EQ(PredictedFieldCopier(PC_EVERYTHING, &pred, false, &net, false, true, true, true, false)
                  .CopyFields("op", 1, &desc),
              1);
    EXPECT_EQ(spew.Text(SpewType::Message), "\n001 CNamed::m_pszName - string differs (net abc pred abd)\n");
    EXPECT_EQ(pred.name, net.name);
}

TEST(PredictionCopy, LongNamesAreCutInPrintedLines) {
    const std::string longName(100, 'x');
    fielddesc_t fields[] = {fielddesc_t{}, DataDesc_Field(FIELD_FLOAT, longName.c_str(), 0, 1, 0)};
    // The class name consists of printf directives, which must appear in the line as they stand.
    // The field name of 100 characters is cut to 64.
    datadesc_t desc = DataDesc_Make(fields, "%s%n");
    float net = 1, pred = 2;
    SpewCapture spew;
    PredictedFieldCopier(PC_EVERYTHING, &pred, false, &net, false, true, true, false, false)
        .CopyFields("op", 1, &desc);
    EXPECT_EQ(spew.Text(SpewType::Message),
              "\n001 %s%n::" + std::string(64, 'x') +
                  " - float differs (net 1.000000 pred 2.000000) diff(1.000000)\n");
}

// An embedded record, in place and behind a pointer.
struct Inner {
    float m_flA = 0;
    int32_t m_iB = 0;
};
fielddesc_t g_InnerFields[] = {
    fielddesc_t{},
    DataDesc_Field(FIELD_FLOAT, "m_flA", FIELD_AT(Inner, m_flA), 1, 0),
    DataDesc_Field(FIELD_INTEGER, "m_iB", FIELD_AT(Inner, m_iB), 1, 0),
};
datadesc_t g_InnerDesc = DataDesc_Make(g_InnerFields, "CInner");
struct Outer {
    int32_t m_iFirst = 0;
    Inner m_Inline;
    Inner* m_pPointed = nullptr;
};
fielddesc_t g_OuterFields[] = {
    fielddesc_t{},
    DataDesc_Field(FIELD_INTEGER, "m_iFirst", FIELD_AT(Outer, m_iFirst), 1, 0),
    [] {
        // DataDesc_Field takes no embedded description, so a function called on the spot builds
        // the entry and adds it, which keeps the table a single initialiser.
        fielddesc_t f = DataDesc_Field(FIELD_EMBEDDED, "m_Inline", FIELD_AT(Outer, m_Inline), 1, 0);
        f.m_pEmbedded = &g_InnerDesc;
        return f;
    }(),
    [] {
        // With FIELDDESC_POINTER the member holds the record's address, which the walk follows;
        // without it, as above, the record lies in the object itself.
        fielddesc_t f =
            DataDesc_Field(FIELD_EMBEDDED, "m_pPointed", FIELD_AT(Outer, m_pPointed), 1, FIELDDESC_POINTER);
        f.m_pEmbedded = &g_InnerDesc;
        return f;
    }(),
};
datadesc_t g_OuterDesc = DataDesc_Make(g_OuterFields, "COuter");

TEST(PredictionCopy, EmbeddedRecordsAreWalkedUnderTheirOwnClassName) {
    // The pointed-to records differ in m_iB, 2 against 3, and the inline ones below in m_flA, 4.0
    // against 4.5. The float adds 1 and the integer 2, so the walk returns 3.
    Inner pointedNet{1.5f, 2}, pointedPred{1.5f, 3};
    Outer net, pred;
    net.m_iFirst = pred.m_iFirst = 1;
    net.m_Inline = {4.0f, 5};
    pred.m_Inline = {4.5f, 5};
    net.m_pPointed = &pointedNet;
    pred.m_pPointed = &pointedPred;
    SpewCapture spew;
    EXPECT_EQ(PredictedFieldCopier(PC_EVERYTHING, &pred, false, &net, false, true, true, false, false)
                  .CopyFields("op", 1, &g_OuterDesc),
              3);
    // The lines name the class that owns the field, CInner and not COuter, and the numbering runs
    // on from one record to the next. The newline in front belongs to the first line alone.
    EXPECT_EQ(spew.Text(SpewType::Message),
              "\n001 CInner::m_flA - float differs (net 4.000000 pred 4.500000) diff(0.500000)\n"
              "002 CInner::m_iB - int differs (net 2 pred 3) diff(1)\n");

    // A missing pointed-to record is passed over.
    pred.m_pPointed = nullptr;
    EXPECT_EQ(PredictedFieldCopier(PC_EVERYTHING, &pred, false, &net, false, false, false, true, false)
                  .CopyFields("op", 1, &g_OuterDesc),
              0);
    EXPECT_EQ(pred.m_Inline.m_flA, 4.0f);
}

TEST(PredictionCopy, LookupFieldByNameSearchesEmbeddedAndBaseDescriptionsIgnoringCase) {
    // Found inside the embedded description. Both embedded fields share g_InnerDesc, so the answer
    // does not tell which of the two led there.
    EXPECT_EQ(PredictedFieldCopier::LookupFieldByName("M_IB", &g_OuterDesc), &g_InnerFields[2]);
    EXPECT_EQ(PredictedFieldCopier::LookupFieldByName("m_iFirst", &g_OuterDesc), &g_OuterFields[1]);
    // Both descriptions have an m_iValue; the derived one wins over its base.
    EXPECT_EQ(PredictedFieldCopier::LookupFieldByName("m_iValue", &g_DerivedThingDesc),
              &g_DerivedThingFields[1]);
    EXPECT_EQ(PredictedFieldCopier::LookupFieldByName("m_iMissing", &g_DerivedThingDesc), nullptr);
    EXPECT_STREQ(PredictionCopy_FieldTypeName(FIELD_MODELINDEX), "FIELD_MODELINDEX");
    EXPECT_STREQ(PredictionCopy_FieldTypeName(FIELD_VOID), "FIELD_VOID");
}

#pragma GCC diagnostic pop

}  // namespace
