// Packed prediction blocks: where each predicted field sits in a block, and
// moving or comparing a description's fields between a live object and a
// block (or two blocks).
#pragma once
#include <cstdint>

#include "frame/datadesc.h"
#include "frame/predictioncopy.h"

// A prediction block is never smaller than this, even for a description
// without fields, so every frame owns real storage.
constexpr int32_t kMinPredictionFrameBytes = 4;

// Lays out the packed offsets of `map` (its base descriptions first, then
// its own fields in order) once and caches them in the description; returns
// the packed size in bytes. Sizes follow this build's field sizes, so
// pointer-valued fields take the pointer's size.
int32_t Prediction_PackedSize(datadesc_t* map);
// Bytes of one prediction frame for `map`.
int32_t Prediction_FrameBytes(datadesc_t* map);

// Copy kinds: which fields a transfer handles.
constexpr int32_t PREDICTION_COPY_ALL = 0;
constexpr int32_t PREDICTION_COPY_NON_NETWORKED = 1;
constexpr int32_t PREDICTION_COPY_NETWORKED = 2;

// Copies the fields `kind` selects between a live object and a packed block:
// toPacked: `dest` is the block and `src` the object; otherwise the reverse.
// `operation` and `entityIndex` name the transfer for watching and
// reporting. Answers the differences reported, which a plain copy never
// does.
int32_t Prediction_CopyFields(void* dest, const void* src, datadesc_t* map, bool toPacked,
                              int32_t kind = PREDICTION_COPY_ALL, const char* operation = "",
                              int32_t entityIndex = -1);
// Compares two packed blocks field by field and answers how many fields
// differ beyond their tolerance; with `report` each one is printed under
// `label`.
int32_t Prediction_CompareFields(const void* predicted, const void* received, datadesc_t* map, int32_t kind,
                                 bool report, const char* label, int32_t entityIndex = -1);
// Compares `predicted` with `received` field by field without copying and
// hands every field to `describe` (the entity dump). Either side may be a
// live object or a packed block.
void Prediction_DescribeFields(const void* predicted, bool predictedPacked, const void* received, bool receivedPacked,
                               datadesc_t* map, FieldDescribeFn describe, int32_t entityIndex = -1);
