// Who receives an effect or a sound emitted on the client. A filter under
// the prediction rules drops the local player while prediction re-runs a
// command it has already run once, so a predicted action is heard and seen
// only the first time. On the client the position and entity filters hold
// the local player alone.
#pragma once
#include <cstdint>

#include "engine/recipientfilter.h"
#include "math/vector.h"

class C_BasePlayer;
class C_BaseEntity;

class C_RecipientFilter : public IRecipientFilter {
public:
    // More than any server's player slots.
    static constexpr int32_t kMaxRecipients = 64;

    C_RecipientFilter() = default;
    C_RecipientFilter(const C_RecipientFilter&) = default;
    C_RecipientFilter& operator=(const C_RecipientFilter&) = default;
    virtual ~C_RecipientFilter() = default;

    // ---- IRecipientFilter ----
    void ReleaseFilterSlot() override {}
    bool IsReliable() const override { return m_bReliable; }
    bool IsInitMessage() const override { return m_bInitMessage; }
    int32_t GetRecipientCount() const override { return m_nCount; }
    // -1 outside 0..count-1.
    int32_t GetRecipientIndex(int32_t slot) const override;

    // Takes the other filter's flags and recipients.
    void CopyFrom(const C_RecipientFilter& other);

    // Ignores null, players already held and players past the capacity;
    // ignores everyone while this filter is under the prediction rules and
    // the filters' prediction system is suppressed.
    void AddRecipient(const C_BasePlayer* player);
    // Removes the player's first entry, keeping the order of the rest; null
    // is ignored.
    void RemoveRecipient(const C_BasePlayer* player);
    // Every player of the globals record's slots that exists.
    void AddAllPlayers();
    // Those who can hear the position: on the client, the local player.
    void AddPASRecipients(const Vector& origin);
    void RemoveAllRecipients() { m_nCount = 0; }

    void MakeReliable() { m_bReliable = true; }
    void MakeInitMessage() { m_bInitMessage = true; }

    // Puts the filter under the prediction rules, once, while prediction is
    // running and there is a local player; when the filters' prediction
    // system is suppressed the local player is dropped at once. Outside
    // prediction it does nothing, so a later call can still apply them.
    void ApplyPredictionRules();
    bool IsUsingPredictionRules() const { return m_bUsingPredictionRules; }

private:
    int32_t m_Recipients[kMaxRecipients] = {};
    int32_t m_nCount = 0;
    bool m_bReliable = false;
    bool m_bInitMessage = false;
    bool m_bUsingPredictionRules = false;
};

// The local player alone, none without one. Sounds of the local player's
// own actions go through it, so it keeps to the prediction rules: a command
// re-run for a second time plays nothing.
class CLocalPlayerFilter : public C_RecipientFilter {
public:
    CLocalPlayerFilter();
};

// Those who can hear a position.
class CPASFilter : public C_RecipientFilter {
public:
    explicit CPASFilter(const Vector& origin) { AddPASRecipients(origin); }
};

// Every player.
class CBroadcastRecipientFilter : public C_RecipientFilter {
public:
    CBroadcastRecipientFilter() { AddAllPlayers(); }
};

// Those who can hear a sound at an entity's absolute origin, or at a
// position. The sound level is for the attenuation the server applies; the
// client's filter ignores it.
class CPASAttenuationFilter : public C_RecipientFilter {
public:
    CPASAttenuationFilter(C_BaseEntity* entity, int32_t soundLevel);
    CPASAttenuationFilter(const Vector& origin, int32_t soundLevel) { AddPASRecipients(origin); }
};

// One player; none for null.
class CSingleUserRecipientFilter : public C_RecipientFilter {
public:
    explicit CSingleUserRecipientFilter(const C_BasePlayer* player) { AddRecipient(player); }
};
