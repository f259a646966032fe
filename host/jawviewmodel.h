// The view model the host's jaws, acids and caste weapons play: a studio
// model with one sequence for each of their activities, each of a known
// length.
#pragma once
#include <cstdint>

#include "host/modeltable.h"

namespace host {

// Seconds each sequence lasts.
constexpr float kJawIdleSeconds = 2.0f;
constexpr float kJawHolsterSeconds = 0.5f;
constexpr float kJawBiteSeconds = 0.4f;
constexpr float kJawBite2Seconds = 0.6f;
constexpr float kJawBite3Seconds = 0.7f;
constexpr float kJawGrabSeconds = 0.45f;
constexpr float kJawGrabHoldSeconds = 1.0f;
constexpr float kAcidShootSeconds = 0.3f;
constexpr float kAcidChargeSeconds = 0.8f;
constexpr float kAcidHoldSeconds = 1.5f;
constexpr float kAcidReleaseSeconds = 0.35f;
constexpr float kJawRepairSeconds = 0.55f;
constexpr float kPoopSeconds = 1.2f;
constexpr float kSensorSeconds = 1.0f;  // each of the sensor's directions

// Adds a model of that name with the jaw and acid sequences; returns its
// model index.
int32_t AddJawViewModel(ModelTable& models, const char* name);

}  // namespace host
