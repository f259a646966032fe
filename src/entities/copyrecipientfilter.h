// A recipient filter that keeps a copy of another's players, so that a sound
// patch can reach the same players long after the filter it was made with
// is gone, and add players who join later.
#pragma once
#include <cstdint>

#include "engine/recipientfilter.h"
#include "lattice/utlvector.h"

class C_BasePlayer;
struct datadesc_t;

class CCopyRecipientFilter : public IRecipientFilter {
public:
    static constexpr int32_t kFilled = 0x1;
    static constexpr int32_t kReliable = 0x2;
    static constexpr int32_t kInitMessage = 0x4;

    CCopyRecipientFilter() = default;
    // A copy is made with Init from any filter.
    CCopyRecipientFilter(const CCopyRecipientFilter&) = delete;
    CCopyRecipientFilter& operator=(const CCopyRecipientFilter&) = delete;

    // ---- IRecipientFilter, slot order ----
    void ReleaseFilterSlot() override {}
    bool IsReliable() const override { return (m_Flags & kReliable) != 0; }
    bool IsInitMessage() const override { return (m_Flags & kInitMessage) != 0; }
    int32_t GetRecipientCount() const override { return m_Recipients.Count(); }
    int32_t GetRecipientIndex(int32_t slot) const override;
    // 5: a player with a non-negative index not yet held is appended; false
    // for null, a negative index or one already held.
    virtual bool AddPlayer(const C_BasePlayer* player);
    // After the numbered slots, where it moves none of them.
    virtual ~CCopyRecipientFilter() = default;

    // Marks the filter filled and copies the source's reliable and init
    // flags and every non-negative recipient index.
    void Init(const IRecipientFilter& source);
    bool IsFilled() const { return (m_Flags & kFilled) != 0; }
    // Keeps the flags, drops the players.
    void RemoveAllRecipients() { m_Recipients.RemoveAll(); }
    // Back to the state of a new filter, freeing the recipients.
    void Reset();
    void AddRecipientIndex(int32_t index);

    // Saved as an embedded record "CCopyRecipientFilter": m_Flags, then
    // m_Recipients as a count and 32-bit integers.
    static datadesc_t* GetDataDesc();

    int32_t m_Flags = 0;
    CUtlVector<int32_t> m_Recipients;
};
