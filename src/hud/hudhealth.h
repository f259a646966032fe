// The game's main heads-up display: the local player's bars, a worker's
// pheromone bank, the team's queens and upgrade level (or the capture points
// of the capture-point game), the place name, the weapon box and list, the
// identification line of what is under the crosshair and a larva's
// gestation. Nothing reaches it by event: every frame reads the local
// player, its team, the rules, the player resource and the capture points.
#pragma once
#include <array>
#include <cstdint>

#include "game/ui/pheromone.h"
#include "game/ui/sprite.h"
#include "hud/hudelement.h"

class CHudIconTexture;
class C_BaseCombatWeapon;
class c_qm_player;
class capture_point_queen;

namespace tessel {
class ISurfaceService;
}

namespace qm::hud {

class health : public CHudElement, public tessel::EditablePanel {
public:
    static constexpr int32_t kHiddenBits = 24;  // HUD hide bits 8 and 16
    static constexpr int32_t kBankItems = 25;   // in use at 25, the bank flies off
    static constexpr int32_t kBankHidden = 50;  // bank_shown of a non-worker
    static constexpr int32_t kQueenItems = 5;
    static constexpr int32_t kTeamLevelItems = 3;  // ants, termites, wasps
    static constexpr int32_t kWeaponSlots = 6;
    static constexpr float kWeaponListSeconds = 2.0f;
    static constexpr float kTargetFadeSeconds = 2.0f;
    static constexpr float kQueenFullHealth = 3000.0f;  // a queen bar is full here

    health();
    ~health() override;
    QM_HUD_PANEL_MAPS();

    void ApplyScheme(tessel::IScheme* scheme) override;
    void Paint() override;

    // ---- State, for the host and tests ----
    int32_t get_bank_shown() const { return bank_shown; }
    int32_t get_queen_team() const { return queen_team; }
    int32_t get_queen_health(int32_t i) const { return queen_health[i]; }
    int32_t get_target() const { return target; }
    bool is_target_fading() const { return target_fading; }
    float get_target_fade_end() const { return target_fade_end; }
    float get_weapon_list_time() const { return weapon_list_time; }
    int32_t get_selected_slot() const { return selected_slot; }
    const CHudIconTexture* get_weapon_icon() const { return weapon_icon; }
    const CHudIconTexture* get_slot_icon(int32_t i) const { return slot_icons[i]; }
    const qm::control::pheromone& get_bank_item(int32_t i) const { return bank[i]; }
    const qm::control::pheromone& get_queen_item(int32_t i) const { return queens[i]; }
    const qm::control::pheromone& get_team_level_item(int32_t i) const { return team_level[i]; }
    HFont get_font() const { return font; }

    // The bar every part of the element draws: filled to the fraction
    // (whole above 0.98), the rest dark, and an outline.
    static void draw_bar(tessel::ISurfaceService* surface, int32_t x, int32_t y, int32_t width,
                         int32_t height, float fraction, int32_t r, int32_t g, int32_t b, int32_t a);

private:
    void paint_bank(tessel::ISurfaceService* surface, c_qm_player* player, int32_t wide);
    void paint_queens(tessel::ISurfaceService* surface, int32_t team);
    void paint_capture_points(tessel::ISurfaceService* surface, c_qm_player* player, int32_t y_top,
                              int32_t wide, int32_t tall);
    void paint_capture_icon(capture_point_queen* point, int32_t x, int32_t y, int32_t size, float scale);
    void paint_weapons(tessel::ISurfaceService* surface, c_qm_player* player, int32_t wide, int32_t tall);
    void paint_weapon_box(tessel::ISurfaceService* surface, const CHudIconTexture* icon, int32_t x, int32_t y,
                          int32_t number, bool number_right, float alpha);
    void paint_target(tessel::ISurfaceService* surface, c_qm_player* player, int32_t wide);
    void paint_gestation(tessel::ISurfaceService* surface, c_qm_player* player, int32_t wide);

    HFont font = 0;                // scheme font "Default"
    qm::control::sprite gradient;  // the strip behind the bank
    qm::control::sprite cp_empty;
    qm::control::sprite cp_ant;
    qm::control::sprite cp_termite;
    qm::control::pheromone bank_icon;
    std::array<qm::control::pheromone, kBankItems> bank;
    std::array<qm::control::pheromone, kTeamLevelItems> team_level;
    std::array<qm::control::pheromone, kQueenItems> queens;
    int32_t bank_shown = 0;                  // bank items placed so far; 50 while not a worker
    int32_t queen_team = 2;                  // team whose queen icon the queen items carry
    int32_t queen_health[kQueenItems] = {};  // last seen, so a falling one breathes
    int32_t target = 0;                      // entity index of the last identified entity
    bool target_fading = true;
    float target_fade_end = 0.0f;                  // game time
    char weapon_name[64] = {};                     // script class name of the active weapon last seen
    const CHudIconTexture* weapon_icon = nullptr;  // HUD manager's; sizes every box
    const CHudIconTexture* slot_icons[kWeaponSlots] = {};
    int32_t selected_slot = 0;
    float weapon_list_time = 0.0f;  // seconds the weapon list stays; 0 hidden
};

}  // namespace qm::hud
