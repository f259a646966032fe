// Client effects by name. Stand-in: the "EffectDispatch" string table, the
// temporary-entity route and the effects themselves come with the effects
// code. Today `DispatchEffect` runs the handler registered under the name
// (letter case ignored) and both calls keep a record tests can read.
#pragma once
#include <cstdint>

#include "entities/effectdata.h"

using ClientEffectCallback = void (*)(const CEffectData& data);

// A static registration of a client effect's handler; the list is built
// before the engine's first call and never changes afterwards.
class CClientEffectRegistration {
public:
    CClientEffectRegistration(const char* effectName, ClientEffectCallback callback);
    CClientEffectRegistration(const CClientEffectRegistration&) = delete;
    CClientEffectRegistration& operator=(const CClientEffectRegistration&) = delete;
    ~CClientEffectRegistration();

    const char* m_pEffectName;
    ClientEffectCallback m_pFunction;
    CClientEffectRegistration* m_pNext;

    static CClientEffectRegistration* s_pHead;
};

// Runs the handler registered under the name; nothing for an unknown name.
void DispatchEffect(const char* effectName, const CEffectData& data);
// Fires the effect for those who can hear the data's origin, delay 0.
void DispatchEffectAtOrigin(const char* effectName, const CEffectData& data);

// ---- Records of the calls above ----

struct DispatchedEffectRecord {
    static constexpr int32_t kNameBytes = 64;
    char name[kNameBytes];  // cut to fit
    CEffectData data;
    bool atOrigin;  // through DispatchEffectAtOrigin
};
// The most recent calls are kept, oldest first.
constexpr int32_t kDispatchedEffectRecords = 32;
int32_t DispatchedEffects_Count();
// Null outside 0..count-1.
const DispatchedEffectRecord* DispatchedEffects_At(int32_t i);
const DispatchedEffectRecord* DispatchedEffects_Last();
void DispatchedEffects_Clear();
