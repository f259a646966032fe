// The per-player scoreboard data the player code reads its names from.
// Until the player-resource entity exists a small holder answers names
// that the game or a test sets.
#pragma once
#include <cstdint>

class IGameResources {
public:
    virtual ~IGameResources() = default;
    // The name of the player in entity index `index`; never null.
    virtual const char* PlayerNameOf(int32_t index) = 0;
};

// The scoreboard data in use; null when there is none.
IGameResources* CurrentGameResources();

// Names by entity index 0 to 80, each at most 31 characters.
class CGameResourcesHolder final : public IGameResources {
public:
    static constexpr int32_t kSlots = 81;
    static constexpr int32_t kNameBytes = 32;

    CGameResourcesHolder();
    ~CGameResourcesHolder() override;
    CGameResourcesHolder(const CGameResourcesHolder&) = delete;
    CGameResourcesHolder& operator=(const CGameResourcesHolder&) = delete;

    // "ERRORNAME" outside 0 to 80.
    const char* PlayerNameOf(int32_t index) override;
    // Ignored outside 0 to 80; null clears the name.
    void SetPlayerName(int32_t index, const char* name);

private:
    char m_names[kSlots][kNameBytes] = {};
};
