// Named client effects registered before their functions exist record the
// effect records they are run with, so that callers can be checked.
#pragma once
#include <cstdint>

#include "entities/effectdata.h"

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
