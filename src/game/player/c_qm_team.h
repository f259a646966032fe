// One team of the game on the client: the engine team's name, score and
// members, whether the team takes part, its resources, and its upgrade
// level, which the client counts itself from the team's upgrade buildings.
#pragma once
#include <cstdint>

#include "frame/c_team.h"

class ConVar;

// A level that replaces the counted one while it is not 0 (for testing
// upgrade speeds without buildings).
extern ConVar dev_upgrade_count;

class c_qm_team : public C_Team {
public:
    // How long a counted level stands before the team counts again (s): a
    // finished building shows in the level at most this late.
    static constexpr float kRecountInterval = 0.5f;

    c_qm_team() = default;
    ~c_qm_team() override = default;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "c_qm_team"; }  // 13
    const char* GetTypeLabel() const override { return "c_qm_team"; }      // 16

    // Each update is followed by a think at once, so the level never lags
    // an update by a frame.
    void BeforeDataUpdate(int32_t updateType) override;
    // Counts the level and asks to think again after the interval.
    void RunClientThink() override;

    // The number of the team's finished upgrade buildings, or
    // "dev_upgrade_count" when that is not 0.
    int32_t get_upgrade_level() const { return m_upgrade_level; }
    bool is_in_use() const { return m_in_use != 0; }

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);

    int32_t m_in_use = 0;             // non-zero while the team takes part
    int32_t m_resources_current = 0;  // display only
    int32_t m_resources_total = 0;    // gathered in total; display only

private:
    int32_t m_upgrade_level = 0;
};
