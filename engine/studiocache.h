// Records the engine's model cache hands the client about studio models
// that include other models: the merged view (the virtual model) and its
// groups. The engine builds and owns them; the client only reads them, and
// only while the model cache's serial has not moved since it asked.
#pragma once
#include <cstdint>

// The engine model cache's handle of a loaded model; 0xFFFF is none.
using MDLHandle_t = uint16_t;
constexpr MDLHandle_t MDLHANDLE_INVALID = 0xFFFF;

// Where a master item lives: its group and its index in that group's model.
struct StudioVirtualEntry {
    int32_t group = 0;
    int32_t index = 0;
};

// One master table of the virtual model.
struct StudioVirtualTable {
    const StudioVirtualEntry* entries = nullptr;
    int32_t count = 0;
};

// One numbering mapped to another; an entry of -1 means the item is absent
// in the other numbering.
struct StudioRemapTable {
    const int32_t* entries = nullptr;
    int32_t count = 0;

    // -1 for an index outside the table as well.
    int32_t At(int32_t i) const { return i >= 0 && i < count ? entries[i] : -1; }
};

// One model of a virtual model; group 0 is the model itself.
struct StudioModelGroup {
    MDLHandle_t cacheHandle = MDLHANDLE_INVALID;
    StudioRemapTable masterBoneToGroup;
    StudioRemapTable groupBoneToMaster;
    StudioRemapTable groupSequenceToMaster;
    StudioRemapTable groupAnimationToMaster;
    StudioRemapTable groupPoseToMaster;
    StudioRemapTable groupNodeToMaster;
};

struct StudioVirtualModel {
    StudioVirtualTable sequences;
    StudioVirtualTable animations;
    StudioVirtualTable attachments;
    StudioVirtualTable poseParameters;
    StudioVirtualTable nodes;
    StudioVirtualTable ikLocks;
    const StudioModelGroup* groups = nullptr;
    int32_t groupCount = 0;
};
