// Who receives an effect or a sound emitted on the client. Code shared with
// the server builds its filters by the server's names (everyone, those who
// hear or see a position, one player, the local player); on the client a
// filter holds at most the local player, so an empty filter means nothing is
// played or drawn. A filter under the prediction rules drops the local
// player while prediction re-runs a command it has already run once, so a
// predicted action is heard and seen only the first time.
#pragma once
#include <cstdint>

#include "engine/recipientfilter.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class C_BasePlayer;
class C_BaseEntity;

class C_RecipientFilter : public IRecipientFilter {
public:
    C_RecipientFilter() = default;
    // A filter is a short-lived value; a copy is made with CopyFrom.
    C_RecipientFilter(const C_RecipientFilter&) = delete;
    C_RecipientFilter& operator=(const C_RecipientFilter&) = delete;
    virtual ~C_RecipientFilter() = default;

    // ---- IRecipientFilter ----
    void ReleaseFilterSlot() override {}
    bool IsReliable() const override { return m_bReliable; }
    bool IsInitMessage() const override { return false; }  // the client sends no init messages
    int32_t GetRecipientCount() const override { return m_Recipients.Count(); }
    // -1 outside 0..count-1.
    int32_t GetRecipientIndex(int32_t slot) const override;

    // Takes the other filter's reliable query and rules flag and appends its
    // recipients after this filter's own (duplicates are kept).
    void CopyFrom(const C_RecipientFilter& other);

    // Appends the local player's index once. Anyone else, null, and everyone
    // while this filter is under the prediction rules and the filters'
    // prediction system is suppressed are ignored.
    void AddRecipient(const C_BasePlayer* player);
    // Removes the player's first entry, keeping the order of the rest; null
    // is ignored.
    void RemoveRecipient(const C_BasePlayer* player);
    // Every player, and those who can hear a position: on the client the
    // local player alone, replacing what the filter held. Without a local
    // player the filter is left as it is.
    void AddEveryPlayer();
    void AddPASRecipients(const Vector& origin);

    void MakeReliable() { m_bReliable = true; }

    // Puts the filter under the prediction rules, once, while prediction is
    // running and there is a local player; when the filters' prediction
    // system is suppressed the local player is dropped at once. Outside
    // prediction it does nothing, so a later call can still apply them.
    void ApplyPredictionRules();
    bool IsUsingPredictionRules() const { return m_bUsingPredictionRules; }

private:
    // Filters are built on the stack for every sound and effect, up to 89
    // commands' worth in one prediction update, and on the client hold one
    // recipient: the first few live in the filter itself, so building one
    // allocates nothing. Only a copy that duplicates entries moves to the heap.
    static constexpr int32_t kInlineRecipients = 4;

    void AppendIndex(int32_t index);

    bool m_bReliable = false;
    CUtlVector<int32_t> m_Recipients{m_InlineRecipients, kInlineRecipients};  // entity indexes
    bool m_bUsingPredictionRules = false;
    int32_t m_InlineRecipients[kInlineRecipients] = {};
};

// The filter a received temporary entity hands to the immediate effect
// functions: empty, as received events draw for this client alone (the server
// already chose who gets them) and the immediate functions ignore it.
const C_RecipientFilter& ReceivedEventFilter();

// The local player alone, none without one. Sounds of the local player's
// own actions go through it, so it keeps to the prediction rules: a command
// re-run for a second time plays nothing.
class CLocalPlayerFilter : public C_RecipientFilter {
public:
    CLocalPlayerFilter();
};

// Every player.
class CBroadcastRecipientFilter : public C_RecipientFilter {
public:
    CBroadcastRecipientFilter() { AddEveryPlayer(); }
};

// Those who can hear a position.
class CPASFilter : public C_RecipientFilter {
public:
    explicit CPASFilter(const Vector& origin) { AddPASRecipients(origin); }
};

// Those who can see a position: on the client the same as who can hear it.
class CPVSFilter : public C_RecipientFilter {
public:
    explicit CPVSFilter(const Vector& origin) { AddPASRecipients(origin); }
};

// Those who can hear a sound at an entity's absolute origin, or at a
// position. The sound level is for the attenuation the server applies; the
// client's filter ignores it.
class CPASAttenuationFilter : public C_RecipientFilter {
public:
    CPASAttenuationFilter(C_BaseEntity* entity, int32_t soundLevel);
    CPASAttenuationFilter(const Vector& origin, int32_t soundLevel) { AddPASRecipients(origin); }
};

// One player: on the client only the local player is ever held, so another
// player's filter is empty, as is null's.
class CSingleUserRecipientFilter : public C_RecipientFilter {
public:
    explicit CSingleUserRecipientFilter(const C_BasePlayer* player) { AddRecipient(player); }
};
