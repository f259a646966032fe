// Client effects fired by name: the registry of effect functions, the
// lookup that runs one, the local entry that fires an effect through the
// temp-entity system, and the server's dispatch event, which names the
// effect by its index in the "EffectDispatch" string table. Every dispatch
// made here is recorded for the tools while they record, and a recorded
// dispatch plays back through the same lookup.
#pragma once
#include <cstdint>

#include "effects/c_basetempentity.h"
#include "entities/effectdata.h"

class C_RecipientFilter;
class KeyValues;

using ClientEffectCallback = void (*)(const CEffectData& data);

// A static registration of a client effect's function; the list is built
// before the engine's first call and never changes afterwards. The name is
// not copied: it must live as long as the registration.
//
// The lookup meets registrations of names outside the module's list of
// client effects (clienteffectnames.h) first, then the listed ones from the
// list's end to its start; of two registrations of one name the later
// constructed wins.
class CClientEffectRegistration {
public:
    CClientEffectRegistration(const char* effectName, ClientEffectCallback callback);
    CClientEffectRegistration(const CClientEffectRegistration&) = delete;
    CClientEffectRegistration& operator=(const CClientEffectRegistration&) = delete;
    // Unlinks: a registration made by a test may die before the module.
    ~CClientEffectRegistration();

    const char* m_pEffectName;
    ClientEffectCallback m_pFunction;
    CClientEffectRegistration* m_pNext;  // met after this one, borrowed

    // The first registration the lookup meets; null before any.
    static CClientEffectRegistration* s_pHead;

private:
    int32_t m_nOrder;  // the walk meets higher values first
};

// The name shared code registers its effects by.
using CClientEffectRegistrar = CClientEffectRegistration;

// Runs the effect registered under the name (letter case ignored, the
// whole name) with the data, at once and here. An unknown name prints a
// developer message and drops the data.
void DispatchEffect(const char* effectName, const CEffectData& data);
// The entry client code fires an effect through: for those who can hear the
// data's origin, at once, unless the temp-entity system suppresses it.
void DispatchEffectAtOrigin(const char* effectName, const CEffectData& data);
// What the temp-entity system's dispatch runs: the effect, then its tool
// record. Filter, delay and position are the server's and not used here.
void TE_DispatchEffect(const C_RecipientFilter& filter, float delay, const Vector& position,
                       const char* effectName, const CEffectData& data);
// Tells the tools of a dispatch just made, while they record and unless the
// data's flags hold bit 31.
void DispatchEffect_RecordForTools(const char* effectName, const CEffectData& data);
// Plays back a recorded dispatch ("te" 2 of a "TempEntity" record).
void DispatchEffect_PlaybackRecord(KeyValues* record);

// Set in a dispatch's flags: the effect runs but is never recorded.
constexpr int32_t kDispatchFlagNoToolRecord = static_cast<int32_t>(0x80000000u);

DECLARE_NET_RECV_TABLE(DT_TEEffectDispatch)

// The server's dispatch of a named effect.
class C_TEEffectDispatch : public C_BaseTempEntity {
public:
    DECLARE_TEMP_ENTITY_CLASS(C_TEEffectDispatch)
    C_TEEffectDispatch() = default;
    void PostDataUpdate(int32_t updateType) override;

    CEffectData m_EffectData;
};
