/*
 * Ties the sequence names of the jaw view model to activity numbers and play lengths in one
 * constant table, then hands the whole table to the shared view-model builder. The lengths come
 * from the header's constants, except for the half second of "draw", which is written in its row.
 * Rows need not follow activity order: grab, 1120, stands before repair, 1117.
 */
#include "host/jawviewmodel.h"

#include "host/viewmodelmodel.h"

namespace host {

namespace {

// Activities: draw 169, holster 170, idle 171; bite 1110, rush bite 1111,
// bash 1112; acid shot 1113, charge 1114, hold 1115, release 1116; grab
// 1120 and grab hold 1121; repair 1117, excrement 1119 and the sensor's nine
// directions 1123..1131.
const ViewModelSequenceDesc kSequences[] = {
    {"draw", 169, 0.5f, false},
    {"holster", 170, kJawHolsterSeconds, false},
    {"idle", 171, kJawIdleSeconds, true},
    {"bite", 1110, kJawBiteSeconds, false},
    {"bite2", 1111, kJawBite2Seconds, false},
    {"bash", 1112, kJawBite3Seconds, false},
    {"acid_shot", 1113, kAcidShootSeconds, false},
    {"acid_charge", 1114, kAcidChargeSeconds, false},
    {"acid_hold", 1115, kAcidHoldSeconds, true},
    {"acid_release", 1116, kAcidReleaseSeconds, false},
    {"grab", 1120, kJawGrabSeconds, false},
    {"grab_hold", 1121, kJawGrabHoldSeconds, true},
    {"repair", 1117, kJawRepairSeconds, false},
    {"poop", 1119, kPoopSeconds, false},
    {"sensor_0", 1123, kSensorSeconds, true},
    {"sensor_1", 1124, kSensorSeconds, true},
    {"sensor_2", 1125, kSensorSeconds, true},
    {"sensor_3", 1126, kSensorSeconds, true},
    {"sensor_4", 1127, kSensorSeconds, true},
    {"sensor_5", 1128, kSensorSeconds, true},
    {"sensor_6", 1129, kSensorSeconds, true},
    {"sensor_7", 1130, kSensorSeconds, true},
    {"sensor_8", 1131, kSensorSeconds, true},
};

}  // namespace

int32_t AddJawViewModel(ModelTable& models, const char* name) {
    // The row count is worked out from the array itself, 23 here, so a row can be added or removed
    // without touching this call.
    return AddStudioViewModel(models, name, kSequences,
                              static_cast<int32_t>(sizeof kSequences / sizeof kSequences[0]));
}

}  // namespace host
