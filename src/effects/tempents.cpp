#include "effects/tempents.h"

#include "effects/recipientfilter.h"
#include "lattice/convar.h"

namespace {
CTempEnts g_TempEnts;
}

ITempEnts* g_pTempEnts = &g_TempEnts;

// Enables the short dynamic light of a muzzle flash.
ConVar muzzleflash_light("muzzleflash_light", "1", 0x80);

namespace {

// A ring of the last calls: recording allocates nothing.
TempEntFlashRecord g_Flashes[kTempEntFlashRecords];
int32_t g_FlashFirst = 0;
int32_t g_FlashCount = 0;

TempEntFlashRecord& NextFlash() {
    int32_t slot;
    if (g_FlashCount < kTempEntFlashRecords) {
        slot = (g_FlashFirst + g_FlashCount++) % kTempEntFlashRecords;
    } else {
        slot = g_FlashFirst;
        g_FlashFirst = (g_FlashFirst + 1) % kTempEntFlashRecords;
    }
    g_Flashes[slot] = TempEntFlashRecord();
    return g_Flashes[slot];
}

}  // namespace

void CTempEnts::MuzzleFlash(const Vector& origin, const QAngle& angles, int32_t kind, EHandle entity,
                            bool firstPerson) {
    TempEntFlashRecord& r = NextFlash();
    r.call = TempEntFlashRecord::kAtTransform;
    r.origin = origin;
    r.angles = angles;
    r.kind = kind;
    r.entity = entity;
    r.firstPerson = firstPerson;
}

void CTempEnts::MuzzleFlashAttached(int32_t kind, EHandle entity, int32_t attachment, bool firstPerson) {
    TempEntFlashRecord& r = NextFlash();
    r.call = TempEntFlashRecord::kAttached;
    r.kind = kind;
    r.entity = entity;
    r.attachment = attachment;
    r.firstPerson = firstPerson;
}

void CTempEnts::EjectBrass(const Vector& origin, const QAngle& angles, const QAngle& entityAngles,
                           int32_t shellType) {
    TempEntFlashRecord& r = NextFlash();
    r.call = TempEntFlashRecord::kBrass;
    r.origin = origin;
    r.angles = angles;
    r.entityAngles = entityAngles;
    r.kind = shellType;
}

int32_t TempEntFlashes_Count() { return g_FlashCount; }

const TempEntFlashRecord* TempEntFlashes_At(int32_t i) {
    if (i < 0 || i >= g_FlashCount) return nullptr;
    return &g_Flashes[(g_FlashFirst + i) % kTempEntFlashRecords];
}

void TempEntFlashes_Clear() {
    g_FlashFirst = 0;
    g_FlashCount = 0;
}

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
