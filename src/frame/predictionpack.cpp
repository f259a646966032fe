#include "frame/predictionpack.h"

#include <cmath>
#include <cstring>

#include "plinth/dbg.h"

namespace {

bool IsPackedType(int32_t type) {
    return (type >= FIELD_FLOAT && type <= FIELD_COLOR32) || type == FIELD_EHANDLE;
}

bool Selected(const fielddesc_t& f, int32_t kind) {
    if (f.m_Type == FIELD_EMBEDDED) return true;
    if (f.m_Flags & FIELDDESC_PRIVATE) return false;
    const bool networked = (f.m_Flags & FIELDDESC_INSENDTABLE) != 0;
    if (kind == PREDICTION_COPY_NON_NETWORKED) return !networked;
    if (kind == PREDICTION_COPY_NETWORKED) return networked;
    return true;
}

int32_t FieldBytes(const fielddesc_t& f) { return f.m_nCount * FieldType_Size(f.m_Type); }

// The embedded object's base on one side: a packed side is laid out in
// place; a live side may hold a pointer to it.
const uint8_t* EmbeddedBase(const uint8_t* base, const fielddesc_t& f, bool packed) {
    const uint8_t* at = base + f.m_Offset[packed ? FIELD_OFFSET_PACKED : FIELD_OFFSET_OBJECT];
    if (!packed && (f.m_Flags & FIELDDESC_POINTER)) {
        const uint8_t* target = nullptr;
        std::memcpy(&target, at, sizeof target);
        return target;
    }
    return at;
}

void CopyDesc(uint8_t* dest, const uint8_t* src, datadesc_t* map, bool toPacked, int32_t kind) {
    for (; map; map = map->m_pBaseMap) {
        for (int32_t i = 0; i < map->m_nFields; ++i) {
            const fielddesc_t& f = map->m_pFields[i];
            if (!Selected(f, kind)) continue;
            if (f.m_Type == FIELD_EMBEDDED) {
                if (!f.m_pEmbedded) continue;
                uint8_t* d = const_cast<uint8_t*>(EmbeddedBase(dest, f, toPacked));
                const uint8_t* s = EmbeddedBase(src, f, !toPacked);
                if (d && s) CopyDesc(d, s, f.m_pEmbedded, toPacked, kind);
                continue;
            }
            if (!IsPackedType(f.m_Type)) continue;
            const int32_t destOffset = f.m_Offset[toPacked ? FIELD_OFFSET_PACKED : FIELD_OFFSET_OBJECT];
            const int32_t srcOffset = f.m_Offset[toPacked ? FIELD_OFFSET_OBJECT : FIELD_OFFSET_PACKED];
            std::memcpy(dest + destOffset, src + srcOffset, static_cast<size_t>(FieldBytes(f)));
        }
    }
}

bool FloatsDiffer(const uint8_t* a, const uint8_t* b, int32_t n, float tolerance) {
    for (int32_t i = 0; i < n; ++i) {
        float x, y;
        std::memcpy(&x, a + 4 * i, 4);
        std::memcpy(&y, b + 4 * i, 4);
        if (x == y) continue;
        if (tolerance > 0.0f && std::fabs(x - y) <= tolerance) continue;
        return true;
    }
    return false;
}

int32_t CompareDesc(const uint8_t* predicted, const uint8_t* received, datadesc_t* map, int32_t kind,
                    bool report, const char* label) {
    int32_t differences = 0;
    for (; map; map = map->m_pBaseMap) {
        for (int32_t i = 0; i < map->m_nFields; ++i) {
            const fielddesc_t& f = map->m_pFields[i];
            if (!Selected(f, kind)) continue;
            if (f.m_Type == FIELD_EMBEDDED) {
                if (f.m_pEmbedded)
                    differences += CompareDesc(predicted + f.m_Offset[FIELD_OFFSET_PACKED],
                                               received + f.m_Offset[FIELD_OFFSET_PACKED], f.m_pEmbedded,
                                               kind, report, label);
                continue;
            }
            if (!IsPackedType(f.m_Type) || (f.m_Flags & FIELDDESC_NOERRORCHECK)) continue;
            const uint8_t* p = predicted + f.m_Offset[FIELD_OFFSET_PACKED];
            const uint8_t* r = received + f.m_Offset[FIELD_OFFSET_PACKED];
            bool differs;
            switch (f.m_Type) {
                case FIELD_FLOAT:
                case FIELD_VECTOR:
                case FIELD_QUATERNION:
                    differs = FloatsDiffer(p, r, FieldBytes(f) / 4, f.m_flTolerance);
                    break;
                default:
                    differs = std::memcmp(p, r, static_cast<size_t>(FieldBytes(f))) != 0;
                    break;
            }
            if (!differs) continue;
            ++differences;
            // Names travel as arguments: a class or field name is no format.
            if (report)
                Msg("%s: %s::%s differs\n", label ? label : "", map->m_pClassName ? map->m_pClassName : "",
                    f.m_pName ? f.m_pName : "");
        }
    }
    return differences;
}

}  // namespace

int32_t Prediction_PackedSize(datadesc_t* map) {
    if (!map) return 0;
    if (map->m_bPackedOffsetsDone) return map->m_nPackedSize;
    int32_t size = Prediction_PackedSize(map->m_pBaseMap);
    for (int32_t i = 0; i < map->m_nFields; ++i) {
        fielddesc_t& f = map->m_pFields[i];
        if (f.m_Type == FIELD_EMBEDDED) {
            f.m_Offset[FIELD_OFFSET_PACKED] = size;
            size += Prediction_PackedSize(f.m_pEmbedded);
        } else if (!(f.m_Flags & FIELDDESC_PRIVATE) && IsPackedType(f.m_Type)) {
            f.m_Offset[FIELD_OFFSET_PACKED] = size;
            size += FieldBytes(f);
        }
    }
    map->m_nPackedSize = size;
    map->m_bPackedOffsetsDone = 1;
    return size;
}

int32_t Prediction_FrameBytes(datadesc_t* map) {
    const int32_t packed = Prediction_PackedSize(map);
    return packed < kMinPredictionFrameBytes ? kMinPredictionFrameBytes : packed;
}

int32_t Prediction_CopyFields(void* dest, const void* src, datadesc_t* map, bool toPacked, int32_t kind,
                              const char*, int32_t) {
    if (!dest || !src || !map) return 0;
    Prediction_PackedSize(map);
    CopyDesc(static_cast<uint8_t*>(dest), static_cast<const uint8_t*>(src), map, toPacked, kind);
    return 0;
}

int32_t Prediction_CompareFields(const void* predicted, const void* received, datadesc_t* map, int32_t kind,
                                 bool report, const char* label, int32_t) {
    if (!predicted || !received || !map) return 0;
    Prediction_PackedSize(map);
    return CompareDesc(static_cast<const uint8_t*>(predicted), static_cast<const uint8_t*>(received), map,
                       kind, report, label);
}
