/*
 * Moves the fields of one object into another, guided by datadesc_t tables, and can count and
 * report where the two differ; either side may be a live object or a packed block. CopyFields
 * takes a new transfer number, links overriding fields, then walks the class chain from derived to
 * base. Each field that passes the filters reaches TransferField, which compares, reports, copies
 * and describes in that order, and embedded objects lead back into the walk. The transfer number
 * and the stamps in the tables are shared by all copiers, so one transfer must finish before the
 * next begins.
 */
#include "frame/predictioncopy.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/enginerender.h"
#include "engine/globals.h"
#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"

// A negative value watches nothing, since CopyFields compares only values from 0 up with the
// entity index.
ConVar pwatchent("pwatchent", "-1", 0x4000, "Entity to watch for prediction system changes.");
ConVar pwatchvar("pwatchvar", "", 0x4000, "Entity variable to watch in prediction system for changes.");

namespace {

// Every transfer takes the next number; an overridden base field stamped
// with the current number has already been handled by its derived field.
int32_t g_nTransferId = 0;

// Indexed directly by field type, so the order of the names must follow the values of the types. A
// name left out at the end would compile and leave a null entry.
const char* const kFieldTypeNames[FIELD_MODELINDEX + 1] = {
    "FIELD_VOID",
    "FIELD_FLOAT",
    "FIELD_STRING",
    "FIELD_VECTOR",
    "FIELD_QUATERNION",
    "FIELD_INTEGER",
    "FIELD_BOOLEAN",
    "FIELD_SHORT",
    "FIELD_CHARACTER",
    "FIELD_COLOR32",
    "FIELD_EMBEDDED",
    "FIELD_CUSTOM",
    "FIELD_CLASSPTR",
    "FIELD_EHANDLE",
    "FIELD_EDICT",
    "FIELD_POSITION_VECTOR",
    "FIELD_TIME",
    "FIELD_TICK",
    "FIELD_MODELNAME",
    "FIELD_SOUNDNAME",
    "FIELD_INPUT",
    "FIELD_FUNCTION",
    "FIELD_VMATRIX",
    "FIELD_VMATRIX_WORLDSPACE",
    "FIELD_MATRIX3X4_WORLDSPACE",
    "FIELD_INTERVAL",
    "FIELD_MODELINDEX",
};

// A name cut to the label length, for printing.
struct Label {
    // The extra byte holds the terminator: snprintf cuts a longer name and still ends it with a
    // zero. A null name becomes an empty label.
    char text[kPredictionCopyLabelChars + 1];
    explicit Label(const char* name) { std::snprintf(text, sizeof text, "%s", name ? name : ""); }
};

// Packed blocks keep no alignment, so every value moves through memcpy.
template <typename T>
T Load(const uint8_t* p, int32_t element) {
    // The element index counts in units of T, not bytes, so element 2 of an int16_t array is read
    // from byte 4.
    T v;
    std::memcpy(&v, p + element * static_cast<int32_t>(sizeof(T)), sizeof(T));
    return v;
}

const char* StringOrEmpty(const char* s) { return s ? s : ""; }

// Integer differences wrap instead of overflowing.
int32_t WrappedDiff(int32_t a, int32_t b) {
    // Unsigned subtraction is defined modulo 2^32: 2147483647 minus -1 gives -2147483648 here,
    // where the signed subtraction would be undefined.
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// A tolerance of 0 or less never accepts a difference, so such fields must match exactly. The
// limit itself is accepted: 1.0 against 1.25 passes with a tolerance of 0.25.
bool WithinTolerance(float a, float b, float tolerance) {
    return tolerance > 0.0f && std::fabs(a - b) <= tolerance;
}

// Compares `count` elements of `width` floats each; `first` receives the
// first element that differs beyond the tolerance.
int32_t CompareFloats(const uint8_t* dest, const uint8_t* src, int32_t count, int32_t width, float tolerance,
                      int32_t& first) {
    // The answer only rises from identical to within tolerance; a real difference leaves at once.
    // `first` is written on that exit alone, so callers set it to 0 beforehand.
    int32_t answer = PC_IDENTICAL;
    for (int32_t i = 0; i < count; ++i) {
        bool within = false;
        for (int32_t k = 0; k < width; ++k) {
            const float a = Load<float>(dest, i * width + k);
            const float b = Load<float>(src, i * width + k);
            // Exact equality comes first so that equal values stay identical even with a tolerance
            // of 0. A NaN on either side fails this test and the tolerance test as well, and so
            // counts as a difference.
            if (a == b) continue;
            if (!WithinTolerance(a, b, tolerance)) {
                first = i;
                return PC_DIFFERS;
            }
            within = true;
        }
        if (within) answer = PC_WITHINTOLERANCE;
    }
    return answer;
}

// Reads the handle as its raw 32 bits and looks the entity up at the time of the call, so the
// result depends on what the entity list holds now, not on when the block was packed.
C_BaseEntity* ResolveHandle(const uint8_t* p, int32_t element) {
    return ClientEntityList().BaseEntityFromHandle(EHandle::FromInt(Load<uint32_t>(p, element)));
}

}  // namespace

const char* PredictionCopy_FieldTypeName(int32_t type) {
    // The range check keeps a damaged or newer type value from indexing past the table.
    return type >= 0 && type <= FIELD_MODELINDEX ? kFieldTypeNames[type] : "unknown";
}

// Neither buffer is owned or copied; both must outlive the transfer. Each side picks its own
// column of field offsets, so any mix of packed and live works. In the reports the source is the
// "net" side and the destination the "pred" side. Counting without performCopy gives a pure
// comparison; copying without counting moves every field that passes the filters.
PredictedFieldCopier::PredictedFieldCopier(int32_t copyKind, void* dest, bool destPacked, const void* src,
                                           bool srcPacked, bool countErrors, bool reportErrors,
                                           bool performCopy, bool describeFields, FieldDescribeFn describe)
    : m_nCopyKind(copyKind),
      m_pDest(static_cast<uint8_t*>(dest)),
      m_pSrc(static_cast<const uint8_t*>(src)),
      m_nDestOffsetIndex(destPacked ? FIELD_OFFSET_PACKED : FIELD_OFFSET_OBJECT),
      m_nSrcOffsetIndex(srcPacked ? FIELD_OFFSET_PACKED : FIELD_OFFSET_OBJECT),
      m_bCountErrors(countErrors),
      m_bReportErrors(reportErrors),
      m_bPerformCopy(performCopy),
      m_bDescribeFields(describeFields),
      m_FieldDescribe(describe) {}

int32_t PredictedFieldCopier::CopyFields(const char* operationName, int32_t entityIndex,
                                         datadesc_t* description) {
    // The number wraps rather than overflowing, past 0: a stamp of 0 is a
    // field never handled.
    g_nTransferId = static_cast<int32_t>(static_cast<uint32_t>(g_nTransferId) + 1u);
    // Counting up from -1 lands on 0, which is replaced by 1.
    if (g_nTransferId == 0) g_nTransferId = 1;
    m_pOperation = StringOrEmpty(operationName);
    m_pWatchField = nullptr;
    const char* watchName = pwatchvar.GetString();
    // Watching needs a named operation, a matching entity and a field name. The name is resolved
    // once here, so that each field later costs only a pointer comparison.
    if (m_pOperation[0] && pwatchent.GetInt() >= 0 && pwatchent.GetInt() == entityIndex && watchName[0])
        m_pWatchField = LookupFieldByName(watchName, description);

    // Linking must come before the walk, which reads m_pOverrideField to stamp the base fields it
    // has to skip.
    LinkOverrides(description);
    WalkChain(description, m_pDest, m_pSrc);
    // The count is not cleared in this function, so a second call on the same copier adds to the
    // first one's total.
    return m_nErrorCount;
}

// Searches depth first, derived class before base, ignoring case. The nearest match wins, which is
// what LinkOverrides relies on when it starts the search at the base map.
const fielddesc_t* PredictedFieldCopier::LookupFieldByName(const char* name, const datadesc_t* description) {
    if (!name) return nullptr;
    for (const datadesc_t* map = description; map; map = map->m_pBaseMap) {
        for (int32_t i = 0; i < map->m_nFields; ++i) {
            const fielddesc_t* field = &map->m_pFields[i];
            if (field->m_pName && V_CompareNoCase(field->m_pName, name) == 0) return field;
            // The embedded field's own name has been tested just above, so a container is found
            // before a member of the same name inside it.
            if (field->m_Type == FIELD_EMBEDDED && field->m_pEmbedded) {
                if (const fielddesc_t* inner = LookupFieldByName(name, field->m_pEmbedded)) return inner;
            }
        }
    }
    return nullptr;
}

// Works once per table for the life of the program: the links are stored in the static tables and
// later transfers reuse them.
void PredictedFieldCopier::LinkOverrides(datadesc_t* description) {
    for (datadesc_t* map = description; map; map = map->m_pBaseMap) {
        if (map->m_bOverridesLinked) continue;
        // Marked before the fields are visited, so a table reached again through an embedded field
        // during this pass is not processed twice.
        map->m_bOverridesLinked = 1;
        for (int32_t i = 0; i < map->m_nFields; ++i) {
            fielddesc_t* field = &map->m_pFields[i];
            if (field->m_Type == FIELD_EMBEDDED && field->m_pEmbedded) LinkOverrides(field->m_pEmbedded);
            // The search starts one level up; starting at this map would find the overriding field
            // itself.
            if ((field->m_Flags & FIELDDESC_OVERRIDE) && map->m_pBaseMap && field->m_pName)
                field->m_pOverrideField = LookupFieldByName(field->m_pName, map->m_pBaseMap);
        }
    }
}

// Every level gets the same two base addresses, so the offsets in a base class table count from
// the start of the whole object. Derived levels must come first, because their fields stamp the
// base fields they replace.
void PredictedFieldCopier::WalkChain(datadesc_t* description, uint8_t* dest, const uint8_t* src) {
    for (datadesc_t* map = description; map; map = map->m_pBaseMap) WalkDescription(map, dest, src);
}

// Class name and map are saved and restored because an embedded object runs this function again in
// the middle of the loop, and the fields after it must still be reported under the outer class.
void PredictedFieldCopier::WalkDescription(datadesc_t* description, uint8_t* dest, const uint8_t* src) {
    const char* previousClass = m_pCurrentClassName;
    const datadesc_t* previousMap = m_pCurrentMap;
    m_pCurrentClassName = description->m_pClassName;
    m_pCurrentMap = description;
    for (int32_t i = 0; i < description->m_nFields; ++i) {
        fielddesc_t* field = &description->m_pFields[i];
        // The stamp equals the current number only if a derived field claimed this one during the
        // same transfer; stamps from earlier transfers no longer match, so nothing has to be
        // cleared.
        if (field->m_nOverrideStamp == g_nTransferId) continue;
        // Stamping happens before the filters below, so a derived field that is private or of the
        // wrong kind still keeps its base field from being transferred.
        if (field->m_pOverrideField) {
            // The tables are static and writable; the link is const only so
            // that lookups can hand it out.
            const_cast<fielddesc_t*>(field->m_pOverrideField)->m_nOverrideStamp = g_nTransferId;
        }
        // Embedded fields skip the filters because the object itself may hold both networked and
        // other fields; each inner field is tested by itself when the walk reaches it.
        if (field->m_Type != FIELD_EMBEDDED) {
            if (field->m_Flags & FIELDDESC_PRIVATE) continue;
            const bool networked = (field->m_Flags & FIELDDESC_INSENDTABLE) != 0;
            if (m_nCopyKind == PC_NON_NETWORKED_ONLY && networked) continue;
            if (m_nCopyKind == PC_NETWORKED_ONLY && !networked) continue;
        }
        TransferField(field, dest + field->m_Offset[m_nDestOffsetIndex],
                      src + field->m_Offset[m_nSrcOffsetIndex]);
    }
    m_pCurrentClassName = previousClass;
    m_pCurrentMap = previousMap;
}

// Resolves where the embedded object lies on each side, then walks its whole class chain from
// there. The two sides are resolved separately, since one may be packed while the other is live.
void PredictedFieldCopier::WalkEmbedded(fielddesc_t* field, uint8_t* dest, const uint8_t* src) {
    if (!field->m_pEmbedded) return;
    if (field->m_Flags & FIELDDESC_POINTER) {
        // A packed block holds the embedded object in place; a live object
        // holds a pointer to it.
        if (m_nDestOffsetIndex == FIELD_OFFSET_OBJECT) dest = Load<uint8_t*>(dest, 0);
        if (m_nSrcOffsetIndex == FIELD_OFFSET_OBJECT) src = Load<const uint8_t*>(src, 0);
        // With no object on one side there is nothing to compare or write, so the field is skipped
        // without counting an error.
        if (!dest || !src) return;
    }
    const char* previousClass = m_pCurrentClassName;
    WalkChain(field->m_pEmbedded, dest, src);
    m_pCurrentClassName = previousClass;
}

// Handles one field of `count` elements. The cases share one order: compare, report, copy,
// describe, watch. The report has to come before the copy, which overwrites the predicted value it
// prints. The described and watched values come from element 0 of the source.
void PredictedFieldCopier::TransferField(fielddesc_t* field, uint8_t* dest, const uint8_t* src) {
    m_pCurrentField = field;
    m_bShouldReport = m_bReportErrors;
    m_bShouldDescribe = true;
    const int32_t count = field->m_nCount;
    const float tolerance = field->m_flTolerance;
    const bool noCheck = (field->m_Flags & FIELDDESC_NOERRORCHECK) != 0;
    const bool watched = field == m_pWatchField;

    // Without counting every field counts as differing, so it is copied.
    auto decide = [&](int32_t compared) {
        // The order matters: without counting, even a field marked FIELDDESC_NOERRORCHECK is
        // copied. With counting, such a field is taken as identical, so it is neither reported nor
        // copied.
        if (!m_bCountErrors) return static_cast<int32_t>(PC_DIFFERS);
        if (noCheck) return static_cast<int32_t>(PC_IDENTICAL);
        return compared;
    };
    // A field within tolerance is still copied, so small drift is replaced by the source value;
    // only an identical one is left alone. memmove allows the two blocks to overlap.
    auto copy = [&](int32_t answer, size_t bytes) {
        if (m_bPerformCopy && answer != PC_IDENTICAL && bytes) std::memmove(dest, src, bytes);
    };
    // Being within tolerance is not an error: it causes a copy but no report and no count.
    auto reporting = [&](int32_t answer) { return m_bCountErrors && !noCheck && answer == PC_DIFFERS; };

    switch (field->m_Type) {
        case FIELD_FLOAT: {
            int32_t first = 0;
            const int32_t answer =
                decide(m_bCountErrors ? CompareFloats(dest, src, count, 1, tolerance, first) : PC_DIFFERS);
            // With a tolerance of 0.25, a source of 10.0 and a destination of 10.5 print net 10,
            // pred 10.5 and a difference of 0.5. A destination of 10.2 would be copied over
            // silently.
            if (reporting(answer)) {
                const float s = Load<float>(src, first), d = Load<float>(dest, first);
                ReportFieldsDiffer("float differs (net %f pred %f) diff(%f)\n", s, d, d - s);
            }
            copy(answer, static_cast<size_t>(count) * 4);
            const double v = count ? Load<float>(src, 0) : 0.0f;
            DescribeField(answer, "float (%f)\n", v);
            if (watched) WatchField("float (%f)", v);
            break;
        }
        case FIELD_STRING: {
            int32_t answer = PC_IDENTICAL;
            int32_t first = 0;
            if (m_bCountErrors) {
                for (int32_t i = 0; i < count; ++i) {
                    // Texts are compared, not pointers, and null equals an empty string. Two
                    // pointers to equal text are therefore identical, and when counting the
                    // destination keeps its own pointer.
                    if (std::strcmp(StringOrEmpty(Load<const char*>(dest, i)),
                                    StringOrEmpty(Load<const char*>(src, i)))) {
                        answer = PC_DIFFERS;
                        first = i;
                        break;
                    }
                }
            }
            answer = decide(answer);
            if (reporting(answer))
                ReportFieldsDiffer("string differs (net %s pred %s)\n",
                                   StringOrEmpty(Load<const char*>(src, first)),
                                   StringOrEmpty(Load<const char*>(dest, first)));
            // Strings are pooled: the copy takes the pointer.
            copy(answer, static_cast<size_t>(count) * sizeof(const char*));
            const char* v = count ? StringOrEmpty(Load<const char*>(src, 0)) : "";
            DescribeField(answer, "string (%s)\n", v);
            if (watched) WatchField("string (%s)", v);
            break;
        }
        case FIELD_VECTOR: {
            int32_t first = 0;
            const int32_t answer =
                decide(m_bCountErrors ? CompareFloats(dest, src, count, 3, tolerance, first) : PC_DIFFERS);
            if (reporting(answer)) {
                float s[3], d[3];
                for (int32_t k = 0; k < 3; ++k) {
                    // `first` counts vectors, not floats: for vector 2 the three parts are floats
                    // 6, 7 and 8.
                    s[k] = Load<float>(src, first * 3 + k);
                    d[k] = Load<float>(dest, first * 3 + k);
                }
                ReportFieldsDiffer(
                    "vec[] differs (1st diff) (net %f %f %f - pred %f %f %f) delta(%f %f %f)\n", s[0], s[1],
                    s[2], d[0], d[1], d[2], d[0] - s[0], d[1] - s[1], d[2] - s[2]);
            }
            copy(answer, static_cast<size_t>(count) * 12);
            float v[3] = {0, 0, 0};
            if (count)
                for (int32_t k = 0; k < 3; ++k) v[k] = Load<float>(src, k);
            DescribeField(answer, "vector (%f %f %f)\n", v[0], v[1], v[2]);
            if (watched) WatchField("vector (%f %f %f)", v[0], v[1], v[2]);
            break;
        }
        case FIELD_QUATERNION: {
            int32_t first = 0;
            const int32_t answer =
                decide(m_bCountErrors ? CompareFloats(dest, src, count, 4, tolerance, first) : PC_DIFFERS);
            if (reporting(answer)) {
                float s[4], d[4];
                for (int32_t k = 0; k < 4; ++k) {
                    s[k] = Load<float>(src, first * 4 + k);
                    d[k] = Load<float>(dest, first * 4 + k);
                }
                ReportFieldsDiffer(
                    "quaternion[] differs (1st diff) (net %f %f %f %f - pred %f %f %f %f) delta(%f %f %f "
                    "%f)\n",
                    s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3], d[0] - s[0], d[1] - s[1], d[2] - s[2],
                    d[3] - s[3]);
            }
            copy(answer, static_cast<size_t>(count) * 16);
            float v[4] = {0, 0, 0, 0};
            // A field with no elements must not be read; the zeros set above are described
            // instead.
            if (count)
                for (int32_t k = 0; k < 4; ++k) v[k] = Load<float>(src, k);
            DescribeField(answer, "quaternion (%f %f %f %f)\n", v[0], v[1], v[2], v[3]);
            if (watched) WatchField("quaternion (%f %f %f %f)", v[0], v[1], v[2], v[3]);
            break;
        }
        case FIELD_INTEGER: {
            int32_t answer = PC_IDENTICAL;
            // FIELDDESC_NOERRORCHECK is tested here as well as in decide, because this loop
            // reports directly and would otherwise count errors for a field exempt from checking.
            if (m_bCountErrors && !noCheck) {
                for (int32_t i = 0; i < count; ++i) {
                    const int32_t s = Load<int32_t>(src, i), d = Load<int32_t>(dest, i);
                    if (s != d) {
                        // The compare reports the element it stopped at; the
                        // difference is reported (and counted) once more below.
                        ReportFieldsDiffer("int differs (net %i pred %i) diff(%i)\n", s, d,
                                           WrappedDiff(d, s));
                        answer = PC_DIFFERS;
                        break;
                    }
                }
            }
            answer = decide(answer);
            if (reporting(answer)) {
                const int32_t s = Load<int32_t>(src, 0), d = Load<int32_t>(dest, 0);
                // This call only adds to the count. If the report in the loop printed, it cleared
                // m_bShouldReport; if it was held back, the same condition holds this one back.
                // The values of element 0 therefore never reach the console.
                ReportFieldsDiffer("int differs (net %i pred %i) diff(%i)\n", s, d, WrappedDiff(d, s));
            }
            copy(answer, static_cast<size_t>(count) * 4);
            const int32_t v = count ? Load<int32_t>(src, 0) : 0;
            const char* modelName = nullptr;
            // Model names are an extra for the text: without the model interface, or for an index
            // that yields no model, the plain number is shown.
            if ((field->m_Flags & FIELDDESC_MODELINDEX) && g_pModelInfo) {
                if (const model_t* model = g_pModelInfo->GetModel(v))
                    modelName = g_pModelInfo->GetModelName(model);
            }
            if (modelName) {
                const Label name(modelName);
                DescribeField(answer, "integer (%i->%s)\n", v, name.text);
                if (watched) WatchField("integer (%i->%s)", v, name.text);
            } else {
                DescribeField(answer, "integer (%i)\n", v);
                if (watched) WatchField("integer (%i)", v);
            }
            break;
        }
        case FIELD_BOOLEAN: {
            int32_t answer = PC_IDENTICAL;
            int32_t first = 0;
            for (int32_t i = 0; m_bCountErrors && i < count; ++i) {
                // Raw bytes are compared, so 1 and 2 differ although both print as "true".
                if (dest[i] != src[i]) {
                    answer = PC_DIFFERS;
                    first = i;
                    break;
                }
            }
            answer = decide(answer);
            if (reporting(answer))
                ReportFieldsDiffer("bool differs (net %s pred %s)\n", src[first] ? "true" : "false",
                                   dest[first] ? "true" : "false");
            copy(answer, static_cast<size_t>(count));
            const char* v = count && src[0] ? "true" : "false";
            DescribeField(answer, "bool (%s)\n", v);
            if (watched) WatchField("bool (%s)", v);
            break;
        }
        case FIELD_SHORT: {
            int32_t answer = PC_IDENTICAL;
            int32_t first = 0;
            for (int32_t i = 0; m_bCountErrors && i < count; ++i) {
                if (Load<int16_t>(dest, i) != Load<int16_t>(src, i)) {
                    answer = PC_DIFFERS;
                    first = i;
                    break;
                }
            }
            answer = decide(answer);
            if (reporting(answer)) {
                const int32_t s = Load<int16_t>(src, first), d = Load<int16_t>(dest, first);
                // Both values were widened to 32 bits, so the difference cannot overflow: 32767
                // minus -32768 gives 65535.
                ReportFieldsDiffer("short differs (net %i pred %i) diff(%i)\n", s, d, d - s);
            }
            copy(answer, static_cast<size_t>(count) * 2);
            const int32_t v = count ? Load<int16_t>(src, 0) : 0;
            DescribeField(answer, "short (%i)\n", v);
            if (watched) WatchField("short (%i)", v);
            break;
        }
        case FIELD_CHARACTER: {
            // The bytes are compared as one block, which finds no position. The text shows byte 0
            // as a signed number, so a byte of 0xFF reads as -1.
            const int32_t answer =
                decide(m_bCountErrors && std::memcmp(dest, src, static_cast<size_t>(count)) ? PC_DIFFERS
                                                                                            : PC_IDENTICAL);
            if (reporting(answer)) {
                const int32_t s = count ? static_cast<int8_t>(src[0]) : 0,
                              d = count ? static_cast<int8_t>(dest[0]) : 0;
                ReportFieldsDiffer("int differs (net %i pred %i) diff(%i)\n", s, d, d - s);
            }
            copy(answer, static_cast<size_t>(count));
            DescribeField(answer, "integer (%i)\n",
                          count ? static_cast<int32_t>(static_cast<int8_t>(src[0])) : 0);
            if (watched) WatchField("binary (%i bytes)", count);
            break;
        }
        case FIELD_COLOR32: {
            // Four bytes per colour: a field of 3 colours is compared and copied as 12 bytes.
            const int32_t bytes = count * 4;
            const int32_t answer =
                decide(m_bCountErrors && std::memcmp(dest, src, static_cast<size_t>(bytes)) ? PC_DIFFERS
                                                                                            : PC_IDENTICAL);
            if (reporting(answer)) ReportFieldsDiffer("binary data differs (%i bytes)\n", bytes);
            copy(answer, static_cast<size_t>(bytes));
            DescribeField(answer, "binary (%i bytes)\n", bytes);
            if (watched) WatchField("binary (%i bytes)", bytes);
            break;
        }
        case FIELD_EMBEDDED:
            // The inner fields come back through TransferField and are compared, copied and
            // described there. That overwrites m_pCurrentField and the two per-field flags, so
            // nothing after this call may rely on them.
            WalkEmbedded(field, dest, src);
            break;
        case FIELD_EHANDLE: {
            int32_t answer = PC_IDENTICAL;
            int32_t first = 0;
            for (int32_t i = 0; m_bCountErrors && i < count; ++i) {
                // Entities are compared rather than handle bits: two different handles that both
                // resolve to null count as identical, and when counting the destination then keeps
                // its own bits.
                if (ResolveHandle(dest, i) != ResolveHandle(src, i)) {
                    answer = PC_DIFFERS;
                    first = i;
                    break;
                }
            }
            answer = decide(answer);
            if (reporting(answer))
                ReportFieldsDiffer("EHandles differ (net) 0x%p (pred) 0x%p\n",
                                   static_cast<void*>(ResolveHandle(src, first)),
                                   static_cast<void*>(ResolveHandle(dest, first)));
            copy(answer, static_cast<size_t>(count) * 4);
            C_BaseEntity* entity = count ? ResolveHandle(src, 0) : nullptr;
            if (entity) {
                // The class name falls back to the object's type name.
                const Label name(entity->GetEntityClassName());
                DescribeField(answer, "EHandle (0x%p->%s)", static_cast<void*>(entity), name.text);
                if (watched) WatchField("EHandle (0x%p->%s)", static_cast<void*>(entity), name.text);
            } else {
                DescribeField(answer, "EHandle (NULL)");
                if (watched) WatchField("EHandle (NULL)");
            }
            break;
        }
        case FIELD_INPUT:
        case FIELD_VMATRIX:
        case FIELD_VMATRIX_WORLDSPACE:
        case FIELD_MATRIX3X4_WORLDSPACE:
        case FIELD_INTERVAL:
            // These types are refused: the destination stays as it was and the error count does
            // not change.
            Warning("Bad field type\n");
            break;
        default:
            // Known types without a case above, such as FIELD_TIME and FIELD_TICK, pass without
            // copy, count or warning. Only values outside the table of types are warned about.
            if (field->m_Type > FIELD_MODELINDEX || field->m_Type < 0) Warning("Bad field type\n");
            break;
    }
    m_pCurrentField = nullptr;
}

// Counts first and prints second, so the total also includes differences that are never shown.
void PredictedFieldCopier::ReportFieldsDiffer(const char* fmt, ...) {
    ++m_nErrorCount;
    if (!m_bShouldReport) return;
    // With a describe callback in use the console line is dropped, since DescribeField hands the
    // field's state to the callback.
    if (m_bDescribeFields && m_FieldDescribe) return;
    char text[kPredictionCopyTextBytes];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The blank line sets off the first report of a copier that has any; one that finds no
    // differences prints nothing.
    if (!m_bPrintedHeader) {
        Msg("\n");
        m_bPrintedHeader = true;
    }
    const Label className(m_pCurrentClassName);
    const Label fieldName(m_pCurrentField ? (m_pCurrentField->m_pName ? m_pCurrentField->m_pName : "NULL")
                                          : "empty");
    // The number is the running error count, not a line count. An integer field counts twice, so
    // if it prints as 001 the next differing field prints as 003.
    Msg("%03i %s::%s - %s", m_nErrorCount, className.text, fieldName.text, text);
    // One printed line per field; TransferField sets the flag again for the next one.
    m_bShouldReport = false;
}

// Runs for unchanged fields too, so the callback sees every field that has a value to describe.
// When errors are not counted the answer is always PC_DIFFERS, and the callback is told that each
// field differs.
void PredictedFieldCopier::DescribeField(int32_t answer, const char* fmt, ...) {
    if (!m_bShouldDescribe || !m_bDescribeFields || !m_FieldDescribe || !m_pCurrentField) return;
    char text[kPredictionCopyTextBytes];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    const fielddesc_t* field = m_pCurrentField;
    m_FieldDescribe(StringOrEmpty(m_pCurrentClassName), StringOrEmpty(field->m_pName),
                    PredictionCopy_FieldTypeName(field->m_Type),
                    (field->m_Flags & FIELDDESC_INSENDTABLE) != 0,
                    (field->m_Flags & FIELDDESC_NOERRORCHECK) != 0, answer != PC_IDENTICAL,
                    answer == PC_WITHINTOLERANCE, text);
    // Limits the callback to one call per field, until TransferField sets the flag again.
    m_bShouldDescribe = false;
}

// Prints on every transfer that reaches the watched field, whether or not it differed or was
// copied. The value is the source's, so it shows what the operation offered, not what the
// destination held.
void PredictedFieldCopier::WatchField(const char* fmt, ...) {
    char text[kPredictionCopyTextBytes];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    const Label fieldName(m_pCurrentField ? m_pCurrentField->m_pName : nullptr);
    // Before the globals exist the tick is printed as 0.
    Msg("%i %s %s : %s\n", g_pGlobals ? g_pGlobals->tickcount : 0, m_pOperation, fieldName.text, text);
}
