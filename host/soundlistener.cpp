/*
 * Asks an entity where its sound comes from by lending it pointers into the answer that is
 * returned.
 */
#include "host/soundlistener.h"

#include "engine/enginesound.h"
#include "entities/icliententity.h"

namespace host {

SpatialAnswer AskSpatialInfo(IClientEntity& entity, const Vector& listener) {
    constexpr float kUntouched = -12345.0f;
    SpatialAnswer answer;
    answer.origin = Vector(kUntouched, kUntouched, kUntouched);
    answer.angles = QAngle(kUntouched, kUntouched, kUntouched);
    answer.radius = kUntouched;
    // The entity writes through these pointers, so the answer must outlive the call.
    SpatializationInfo_t info{0, &answer.origin, &answer.angles, &answer.radius};
    info.listenerOrigin = listener;
    answer.given = entity.GetSoundSpatialInfo(info);
    return answer;
}

}  // namespace host
