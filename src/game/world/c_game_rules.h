// The game's rules on the client: where the match stands (pre-round
// countdown, round start, game over, game mode) and which collision groups
// meet. The server owns the values; its rules proxy entity writes them into
// the one rules object, which every other part of the game reads through
// Get_GameRules.
#pragma once
#include <cstdint>

#include "frame/c_gamerulesproxy.h"
#include "frame/gamerules.h"

class ConVar;

// The pre-round countdown's length (whole seconds) and the round's, which the
// client only registers.
extern ConVar sv_pre_round_duration;
extern ConVar sv_round_duration;

class c_game_rules : public C_TeamplayRules {
public:
    c_game_rules() = default;
    ~c_game_rules() override = default;

    const char* GetRulesClassName() const override { return "game_rules"; }
    bool GroupsCollide(int32_t group0, int32_t group1) override { return should_collide(group0, group1); }

    // Slots the server's rules class shares with this one; the client never
    // calls them.
    virtual int32_t reserved_count() const { return 0; }
    virtual bool reserved_flag() const { return true; }

    // Whole seconds since the round started; -1 while no round has started
    // (a negative start time).
    int32_t round_elapsed_seconds() const;
    // Only the exact value -1 means "no round": any other start time,
    // negative or not, counts as a round that started.
    bool is_round_started() const;
    bool is_game_over() const { return m_game_over > 0; }
    // "sv_pre_round_duration" minus the whole seconds since the countdown
    // started: 0 and below once it has run out; -1 with no countdown or a
    // negative duration. Callers treat a value above 0 as a countdown.
    int32_t pre_round_seconds_left() const;
    // The base rule, except that the pair (8, 11) never collides and
    // (13, 13) always does, in either order.
    bool should_collide(int32_t group0, int32_t group1);

    // The names the game's interface reads the timers by.
    bool has_round_start() const { return is_round_started(); }
    int32_t round_elapsed() const { return round_elapsed_seconds(); }
    int32_t pre_round_remaining() const { return pre_round_seconds_left(); }

    // Networked; the receive table sends the two times first.
    int32_t m_game_over = 0;          // above 0 once the game is over
    int32_t m_game_mode = 0;          // 0 the standard game, 1 the capture-point game
    float m_round_start = -1.0f;      // server time (s) the round started; -1 none
    float m_pre_round_start = -1.0f;  // server time (s) the countdown started; -1 none
};

// The current rules when they are the game's own; null while there are
// none or the server named another class.
c_game_rules* Get_GameRules();

// The server's rules entity: its update lands in the current rules object,
// not in the entity.
class c_game_rules_proxy : public C_GameRulesProxy {
public:
    c_game_rules_proxy() = default;
    ~c_game_rules_proxy() override = default;

    NetClassEntry* GetNetClassEntry() override;
    const char* GetClassTypeName() const override { return "game_rules_proxy"; }  // 13
    const char* GetTypeLabel() const override { return "c_game_rules_proxy"; }    // 16

    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
};
