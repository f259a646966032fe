// Two shell-ejection names the server may still send, which the client
// draws nothing for: found, so they raise no not-found message.
#include "effects/dispatcheffect.h"

namespace {

void EjectBrassNothing(const CEffectData&) {}

CClientEffectRegistration g_EjectBrass9mm("EjectBrass_9mm", &EjectBrassNothing);
CClientEffectRegistration g_EjectBrass12Gauge("EjectBrass_12Gauge", &EjectBrassNothing);

}  // namespace
