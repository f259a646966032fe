#include "effects/tempents.h"

#include "effects/recipientfilter.h"

// No temp-entity class is registered yet, so there is nothing to precache
// and nothing on the dynamic list.
void C_BaseTempEntity::PrecacheAllClasses() {}
void C_BaseTempEntity::ClearDynamicTempEnts() {}
void C_BaseTempEntity::ExpireDynamicTempEnts() {}

namespace {
CTempEnts g_TempEnts;
}

ITempEnts* g_pTempEnts = &g_TempEnts;

namespace {
int32_t g_SmokeCount = 0;
TempEntSmokeRecord g_LastSmoke;
uint16_t g_WorldSmokeSprite = 0;
}  // namespace

void TempEntity_Smoke(const C_RecipientFilter& filter, float delay, const Vector* position,
                      int32_t modelIndex, float scale, int32_t frameRate) {
    ++g_SmokeCount;
    g_LastSmoke.recipients = filter.GetRecipientCount();
    g_LastSmoke.firstRecipient = filter.GetRecipientIndex(0);
    g_LastSmoke.delay = delay;
    g_LastSmoke.position = position ? *position : Vector();
    g_LastSmoke.modelIndex = modelIndex;
    g_LastSmoke.scale = scale;
    g_LastSmoke.frameRate = frameRate;
}

int32_t TempEntSmoke_Count() { return g_SmokeCount; }
const TempEntSmokeRecord& TempEntSmoke_Last() { return g_LastSmoke; }
void TempEntSmoke_Clear() {
    g_SmokeCount = 0;
    g_LastSmoke = TempEntSmokeRecord();
}

uint16_t WorldSmokeSpriteIndex() { return g_WorldSmokeSprite; }
void SetWorldSmokeSpriteIndex(uint16_t modelIndex) { g_WorldSmokeSprite = modelIndex; }
