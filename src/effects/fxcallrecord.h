// What the effect functions below the effects interface were asked to draw.
// Stand-in: the dust effects come with
// their own code; until then each call is recorded here, so that callers can
// be checked, and nothing is drawn.
#pragma once
#include <cstdint>

#include "entities/effectdata.h"
#include "entities/ehandle.h"
#include "math/vector.h"

struct FxCallRecord {
    enum Kind : int32_t {
        kDust,
    };
    Kind kind = kDust;
    Vector origin;
    Vector direction;  // dust
    float size = 0.0f;   // dust
    float speed = 0.0f;  // dust
};

// Only the most recent kFxCallRecords are kept; recording allocates nothing.
constexpr int32_t kFxCallRecords = 64;
// Calls since the last clear, at most kFxCallRecords.
int32_t FxCalls_Count();
// Oldest first; null outside 0..count-1.
const FxCallRecord* FxCalls_At(int32_t i);
// The newest call of a kind since the last clear, or null.
const FxCallRecord* FxCalls_Last(FxCallRecord::Kind kind);
// Calls of a kind among those kept.
int32_t FxCalls_CountOf(FxCallRecord::Kind kind);
void FxCalls_Clear();

// A fresh record for a call, appended to the ring.
FxCallRecord& FxCalls_Append(FxCallRecord::Kind kind);

// ---- Named client effects whose functions come with their own code ----

// Stand-in: a client effect registered by its owner's file before its
// function exists records the effect record it was run with.
struct NamedEffectCallRecord {
    const char* name = "";  // the registered name; a literal
    CEffectData data;
};
constexpr int32_t kNamedEffectCallRecords = 32;
int32_t NamedEffectCalls_Count();
// Oldest first; null outside 0..count-1.
const NamedEffectCallRecord* NamedEffectCalls_At(int32_t i);
// The newest call of the effect (exact registered name), or null.
const NamedEffectCallRecord* NamedEffectCalls_Last(const char* name);
int32_t NamedEffectCalls_CountOf(const char* name);
void NamedEffectCalls_Clear();
void NamedEffectCalls_Append(const char* name, const CEffectData& data);

// One stand-in registration: an effect function that records its call
// under the name, registered under that name.
#define RECORDING_CLIENT_EFFECT(variable, effectName)                                                  \
    static void variable##Callback(const CEffectData& data) { NamedEffectCalls_Append(effectName, data); } \
    static CClientEffectRegistration variable(effectName, &variable##Callback)
