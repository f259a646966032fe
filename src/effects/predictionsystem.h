// Systems that must not repeat their events while prediction re-runs a
// command it has already run once (sounds, effects, temporary entities).
// Each such system is a static object that links itself at the head of one
// module-wide list when the module loads; prediction flips the suppress flag
// of every listed system around each command it re-runs. The recipient
// filters' record (recipientfilter.cpp) is one such object.
#pragma once
#include <cstdint>

class IPredictionSystem {
public:
    // Links this object at the head of the list. Meant for objects of static
    // storage duration: the list never unlinks, so the object must outlive
    // every walk of it.
    IPredictionSystem();
    virtual ~IPredictionSystem();

    IPredictionSystem(const IPredictionSystem&) = delete;
    IPredictionSystem& operator=(const IPredictionSystem&) = delete;

    // Head of the module-wide list (null when empty); walk with GetNext.
    static IPredictionSystem* GetPredictionSystems();
    IPredictionSystem* GetNext() const { return m_pNextSystem; }

    // Sets (or clears) the suppress flag of every listed system. Prediction
    // calls it with true before a command that was already predicted once,
    // with false before a first prediction, and with false after the command.
    static void SuppressEvents(bool suppress);

    void SetSuppressEvents(bool suppress) { m_bSuppressEvents = suppress; }
    bool GetSuppressEvents() const { return m_bSuppressEvents; }

    // A pushed status above 0 suppresses the system's events regardless of
    // the flag; pushes and pops pair up around the code that must stay quiet.
    void PushSuppression() { ++m_nStatusPushed; }
    void PopSuppression() {
        if (m_nStatusPushed > 0) --m_nStatusPushed;
    }
    int32_t GetStatusPushed() const { return m_nStatusPushed; }

    // Events are withheld: a push is active or the suppress flag is set.
    bool IsSuppressed() const { return m_nStatusPushed > 0 || m_bSuppressEvents; }

private:
    IPredictionSystem* m_pNextSystem = nullptr;  // next in the list, borrowed
    bool m_bSuppressEvents = false;
    [[maybe_unused]] void* m_pSuppressHost = nullptr;  // unused on the client
    int32_t m_nStatusPushed = 0;                       // suppressed while above 0
};

// The recipient filters' record: while it is suppressed a filter under the
// prediction rules drops the local player.
IPredictionSystem& RecipientFilterPredictionSystem();
