// The engine-facing global panels the client GUI start-up creates and its
// shutdown destroys: text messages, centre print, loading disc, message
// characters, frame counter, net graph and debug overlay. Their panels come
// with their own code; until then each keeps where it was created, whether
// it lives and, for the loading disc, which pictures it was told to show.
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
class CDebugOverlay : public CGlobalPanelRecord {};

// Shows a picture while the engine loads and another while the game is
// paused.
class CLoadingDisc : public CGlobalPanelRecord {
public:
    void SetLoadingVisible(bool visible) { m_bLoading = visible; }
    void SetPausedVisible(bool visible) { m_bPaused = visible; }
    bool IsLoadingVisible() const { return m_bLoading; }
    bool IsPausedVisible() const { return m_bPaused; }

private:
    bool m_bLoading = false;
    bool m_bPaused = false;
};

CTextMessage* Get_TextMessagePanel();
CLoadingDisc* Get_LoadingDisc();
CDebugOverlay* Get_DebugOverlayPanel();
