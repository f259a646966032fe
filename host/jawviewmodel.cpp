#include "host/jawviewmodel.h"

namespace host {

namespace {

// Activities: draw 169, holster 170, idle 171; bite 1110, rush bite 1111,
// bash 1112; acid shot 1113, charge 1114, hold 1115, release 1116; grab
// 1120 and grab hold 1121; repair 1117, excrement 1119 and the sensor's nine
// directions 1123..1131.
const ModelSequenceEntry kEntries[] = {
    {169, 0.5f, false},
    {170, kJawHolsterSeconds, false},
    {171, kJawIdleSeconds, true},
    {1110, kJawBiteSeconds, false},
    {1111, kJawBite2Seconds, false},
    {1112, kJawBite3Seconds, false},
    {1113, kAcidShootSeconds, false},
    {1114, kAcidChargeSeconds, false},
    {1115, kAcidHoldSeconds, true},
    {1116, kAcidReleaseSeconds, false},
    {1120, kJawGrabSeconds, false},
    {1121, kJawGrabHoldSeconds, true},
    {1117, kJawRepairSeconds, false},
    {1119, kPoopSeconds, false},
    {1123, kSensorSeconds, true},
    {1124, kSensorSeconds, true},
    {1125, kSensorSeconds, true},
    {1126, kSensorSeconds, true},
    {1127, kSensorSeconds, true},
    {1128, kSensorSeconds, true},
    {1129, kSensorSeconds, true},
    {1130, kSensorSeconds, true},
    {1131, kSensorSeconds, true},
};
const ModelSequenceTable kTable = {kEntries, static_cast<int32_t>(sizeof kEntries / sizeof kEntries[0])};

}  // namespace

const ModelSequenceTable& JawViewModelSequences() { return kTable; }

int32_t AddJawViewModel(ModelTable& models, const char* name) {
    const int32_t index = models.AddStudio(name, Vector(-8.0f, -4.0f, -2.0f), Vector(8.0f, 4.0f, 2.0f));
    if (model_t* model = models.Edit(index)) model->sequences = &kTable;
    return index;
}

}  // namespace host
