/*
 * Gives each packed field a byte offset in a prediction block, then runs one PredictedFieldCopier
 * pass per request to copy, compare or describe fields. The layout is worked out on first use and
 * cached in the description itself, so later calls share it. Copy, compare and describe all
 * request the layout before building the copier, because a packed side is addressed through those
 * offsets.
 */
#include "frame/predictionpack.h"

#include "frame/predictioncopy.h"
#include "plinth/dbg.h"

namespace {

// Other types, apart from embedded descriptions, take no room in a block and keep their packed
// offset untouched.
bool IsPackedType(int32_t type) {
    return (type >= FIELD_FLOAT && type <= FIELD_COLOR32) || type == FIELD_EHANDLE;
}

int32_t FieldBytes(const fielddesc_t& f) { return f.m_nCount * FieldType_Size(f.m_Type); }

}  // namespace

int32_t Prediction_PackedSize(datadesc_t* map) {
    if (!map) return 0;
    // Fields added or changed after the first layout are not picked up.
    if (map->m_bPackedOffsetsDone) return map->m_nPackedSize;
    // Own fields start where the base ends: after a 20-byte base, a 12-byte field sits at 20 and
    // the next at 32, with no alignment padding.
    int32_t size = Prediction_PackedSize(map->m_pBaseMap);
    for (int32_t i = 0; i < map->m_nFields; ++i) {
        fielddesc_t& f = map->m_pFields[i];
        if (f.m_Type == FIELD_EMBEDDED) {
            // Offsets inside the embedded description start again from 0, relative to this one.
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
                              const char* operation, int32_t entityIndex) {
    if (!dest || !src || !map) return 0;
    Prediction_PackedSize(map);
    PredictedFieldCopier copier(kind, dest, toPacked, src, !toPacked, false, false, true, false);
    return copier.CopyFields(operation, entityIndex, map);
}

int32_t Prediction_CompareFields(const void* predicted, const void* received, datadesc_t* map, int32_t kind,
                                 bool report, const char* label, int32_t entityIndex) {
    // A missing input answers 0, just as a full match does.
    if (!predicted || !received || !map) return 0;
    Prediction_PackedSize(map);
    // A compare that copies nothing: the predicted block is never written.
    PredictedFieldCopier copier(kind, const_cast<void*>(predicted), true, received, true, true, report, false,
                                false);
    return copier.CopyFields(label, entityIndex, map);
}

void Prediction_DescribeFields(const void* predicted, bool predictedPacked, const void* received, bool receivedPacked,
                               datadesc_t* map, FieldDescribeFn describe, int32_t entityIndex) {
    if (!predicted || !received || !map || !describe) return;
    Prediction_PackedSize(map);
    PredictedFieldCopier copier(PC_EVERYTHING, const_cast<void*>(predicted), predictedPacked, received,
                                receivedPacked, true, false, false, true, describe);
    copier.CopyFields("describe", entityIndex, map);
}
