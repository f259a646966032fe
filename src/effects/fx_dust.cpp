#include "effects/fx_dust.h"

#include "effects/fxcallrecord.h"

void FX_Dust(const Vector& origin, const Vector& direction, float size, float speed) {
    FxCallRecord& r = FxCalls_Append(FxCallRecord::kDust);
    r.origin = origin;
    r.direction = direction;
    r.size = size;
    r.speed = speed;
}
