// Server-driven screen effects: the screen overlay, a sequence of up to ten
// full-screen materials shown one after another as the view's screen
// overlay, and the screen effect, which switches named screen-space
// effects on and off when the server sends it a message.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

DECLARE_NET_RECV_TABLE(DT_EnvScreenOverlay)
DECLARE_NET_RECV_TABLE(DT_EnvScreenEffect)

class C_EnvScreenOverlay : public C_BaseEntity {
public:
    static constexpr int32_t kMaxOverlays = 10;
    // Each overlay name as the server sends it, terminator included.
    static constexpr int32_t kOverlayNameBytes = 255;
    // An overlay time that holds the overlay until something changes it.
    static constexpr float kHoldOverlay = -1.0f;
    // A start time that stops the sequence.
    static constexpr float kStopSequence = -1.0f;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CEnvScreenOverlay"; }  // 13
    const char* GetTypeLabel() const override { return "C_EnvScreenOverlay"; }     // 16

    bool WantsToDraw() override { return false; }
    void BeforeDataUpdate(int32_t updateType) override;
    void PostDataUpdate(int32_t updateType) override;
    void RunClientThink() override { ClientThink(); }

    void ClientThink();
    void BeginOverlaySequence();
    void ShowCurrentOverlay();
    void EndOverlaySequence();

    // ---- Networked ----
    char m_iszOverlayNames[kMaxOverlays][kOverlayNameBytes] = {};  // empty: no overlay
    float m_flOverlayTimes[kMaxOverlays] = {};  // seconds each is shown; kHoldOverlay holds
    float m_flStartTime = 0.0f;                 // above 0 starts the sequence
    int32_t m_iDesiredOverlay = 0;              // the overlay the server wants now, 0..9
    uint8_t m_bIsActive = 0;

    // ---- Client state ----
    uint8_t m_bWasActive = 0;             // m_bIsActive before the latest update
    int32_t m_iCachedDesiredOverlay = 0;  // the desired overlay last acted on
    int32_t m_iCurrentOverlay = 0;        // 0..10; 10 is past the end
    float m_flCurrentOverlayTime = 0.0f;  // when the current overlay ends; -1 never

private:
    // Jumps to the desired overlay; an index the names do not have ends
    // the sequence.
    void ShowDesiredOverlay();
    void ClearOverlayIfDeactivated();
};

class C_EnvScreenEffect : public C_BaseEntity {
public:
    // Effect types and message commands the server uses.
    static constexpr int32_t kTypeStun = 0;
    static constexpr int32_t kTypeIntro = 1;
    static constexpr uint32_t kCommandStart = 0;
    static constexpr uint32_t kCommandStop = 1;

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "CEnvScreenEffect"; }  // 13
    const char* GetTypeLabel() const override { return "C_EnvScreenEffect"; }     // 16

    bool WantsToDraw() override { return false; }
    void HandleEntityMessage(int32_t classID, CBitStreamReader& reader) override {
        ReceiveMessage(classID, reader);
    }
    // A message of this class: its first byte is the command (start or
    // stop). Messages for another class go to the entity base.
    void ReceiveMessage(int32_t classID, CBitStreamReader& reader);

    // ---- Networked ----
    float m_flDuration = 0.0f;  // seconds
    int32_t m_nType = 0;        // kTypeStun or kTypeIntro
};
