// The engine-facing global panels the client GUI start-up creates and its
// shutdown destroys: text messages, centre print, loading disc, message
// characters, frame counter, net graph and debug overlay. Those whose panels
// come with their own code keep where they were created and whether they
// live; the loading disc, the frame counter, the net graph and the debug
// overlay have their own files.
#pragma once
#include <cstdint>

class CGlobalPanelRecord {
public:
    void Create(uint32_t parent);
    void Destroy();

    bool IsCreated() const { return m_bCreated; }
    // The parent of the last creation; 0 before any.
    uint32_t Parent() const { return m_Parent; }
    int32_t Creates() const { return m_nCreates; }
    int32_t Destroys() const { return m_nDestroys; }
    // Place of the last creation and destruction among those of every
    // global panel, counted from 1; 0 before any.
    int32_t CreatedAt() const { return m_nCreatedAt; }
    int32_t DestroyedAt() const { return m_nDestroyedAt; }

private:
    uint32_t m_Parent = 0;
    int32_t m_nCreates = 0;
    int32_t m_nDestroys = 0;
    int32_t m_nCreatedAt = 0;
    int32_t m_nDestroyedAt = 0;
    bool m_bCreated = false;
};

class CTextMessage : public CGlobalPanelRecord {};

CTextMessage* Get_TextMessagePanel();
