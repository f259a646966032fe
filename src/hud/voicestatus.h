// The client's side of voice chat: who is talking now, whom the local user
// has muted (kept in "voice_ban.dt"), whom the server lets the user hear,
// and whether voice is on. Tells the server through console commands,
// answers its voice messages and hangs a speaker icon over talking players.
#pragma once
#include <cstdint>

#include "hud/voicebanlist.h"

class IMaterial;
class CBitStreamReader;

// What the voice status asks of the client.
class IVoiceStatusHelper {
public:
    virtual ~IVoiceStatusHelper() = default;
    virtual void GetPlayerColor(int32_t entityIndex, int32_t* red, int32_t* green, int32_t* blue) = 0;
    virtual void OnStateChanged() = 0;
    virtual bool ShowsSpeakerLabels() = 0;
};

class CVoiceStatus {
public:
    // Players are entity indexes 1..kMaxPlayers; a mask has a bit for each.
    static constexpr int32_t kMaxPlayers = 80;
    static constexpr int32_t kMaskWords = 3;
    // The speaker-status index of the local player and of voice loop-back.
    static constexpr int32_t kLocalPlayer = -1;
    static constexpr int32_t kLoopback = -2;

    CVoiceStatus();
    // Saves the ban list when it was loaded.
    virtual ~CVoiceStatus();
    CVoiceStatus(const CVoiceStatus&) = delete;
    CVoiceStatus& operator=(const CVoiceStatus&) = delete;

    // Loads the ban list, becomes the instance the message hooks and the
    // mute exports reach, finds the head icon; 1.
    virtual int32_t Init(IVoiceStatusHelper* helper, uint32_t parentPanel);
    virtual void InitForVideoMode() {}

    // Sends the server state once a second.
    void Frame();
    void UpdateSpeakerStatus(int32_t entityIndex, bool talking);
    // Tells the server the voice switch and the ban masks when they changed
    // (or always when forced); nothing outside a level.
    void UpdateServerState(bool force);
    void HandleVoiceMaskMsg(CBitStreamReader& reader);
    void HandleReqStateMsg(CBitStreamReader& reader);

    // False outside 1..kMaxPlayers.
    bool IsPlayerTalking(int32_t entityIndex) const;
    bool IsPlayerAudible(int32_t entityIndex) const;
    // Whether the player in that slot is on the ban list.
    bool GetPlayerBlockedState(int32_t entityIndex);
    // Only players the server lets the user hear can be muted or unmuted.
    void SetPlayerBlockedState(int32_t entityIndex, bool blocked);
    // One icon quad over each talking, living player (3D pass).
    void DrawSpeakerIcons();

    bool IsLocalPlayerTalking() const { return m_bLocalPlayerTalking != 0; }
    bool IsLoopbackTalking() const { return m_bLoopbackTalking != 0; }
    IMaterial* GetHeadLabelMaterial() const { return m_pHeadLabelMaterial; }
    const CVoiceBanList& BanList() const { return m_BanList; }
    uint32_t ServerBannedWord(int32_t word) const { return m_ServerBannedPlayers[word]; }
    int32_t LastServerModEnable() const { return m_nServerModEnable; }

    // Closing the score board (the "-score" key) clears the squelch flag and
    // tells the helper.
    IVoiceStatusHelper* GetHelper() const { return m_pHelper; }
    bool IsInSquelchMode() const { return m_bInSquelchMode != 0; }
    void SetSquelchMode(bool on) { m_bInSquelchMode = on ? 1 : 0; }

private:
    float m_flLastServerUpdate = 0.0f;  // game time of the last server-state send
    int32_t m_nServerModEnable = -1;    // voice switch last sent or reported; -1: none yet
    uint32_t m_ParentPanel = 0;         // engine client panel; 0 until Init
    // Player n at bit (n - 1) % 32 of word (n - 1) / 32.
    uint32_t m_TalkingPlayers[kMaskWords] = {};
    uint32_t m_AudiblePlayers[kMaskWords] = {};
    uint32_t m_ServerBannedPlayers[kMaskWords] = {};
    IVoiceStatusHelper* m_pHelper = nullptr;  // borrowed
    uint8_t m_bInSquelchMode = 0;
    uint8_t m_bLocalPlayerTalking = 0;
    uint8_t m_bLoopbackTalking = 0;
    CVoiceBanList m_BanList;
    IMaterial* m_pHeadLabelMaterial = nullptr;  // reference held; null when missing
    uint8_t m_bBanListLoaded = 0;
};

// Made at client start-up.
void VoiceStatus_Create();
// The voice status, made on first use.
CVoiceStatus* Get_VoiceStatus();
void VoiceStatus_Delete();
