// How the map overview paints itself: every mark is a textured quad through
// one operation, DrawIcon, fed with a map-object record.
#include <cmath>

#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "entities/gameresources.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "game/ui/mapoverview.h"
#include "game/ui/mode.h"
#include "game/world/c_game_rules.h"
#include "game/world/capture_point.h"
#include "game/world/player_resource.h"
#include "game/world/spots.h"
#include "game/world/structure.h"
#include "lattice/convar.h"
#include "math/mathlib.h"
#include "tessel/toolkit.h"

namespace {

const Color kWhite(255, 255, 255, 255);
const Color kGreen(0, 255, 0, 255);
const Color kRed(255, 0, 0, 255);
const Color kDimGrey(127, 127, 127, 255);
const Color kDimGreen(0, 127, 0, 255);
const Color kBlack(0, 0, 0, 255);

// The game mode that plays over capture points instead of spots.
constexpr int32_t kCapturePointGame = 1;
// Wide characters a mark's text is drawn with: 128 bytes.
constexpr int32_t kWideChars = 64;
// Pixels between a mark's edge and its bar or text line.
constexpr float kTextGap = 4.0f;
constexpr float kBarStep = 3.0f;
constexpr float kTwoPi = 6.28318530718f;

// Drops the fraction toward zero, so 3.7 becomes 3 and -3.7 becomes -3; pixel positions left of or
// above the panel origin therefore move toward it.
int32_t Trunc(float v) { return static_cast<int32_t>(v); }

// A spot's state for a team: team 2 the ants', 3 the termites', any other
// the wasps'.
template <class Spot>
int32_t SpotState(const Spot* spot, int32_t team) {
    if (team == 2) return spot->m_ant_state;
    if (team == 3) return spot->m_termite_state;
    return spot->m_wasp_state;
}

}  // namespace

// The four updates come first because the drawing steps read the bounds, centre, objects and
// player records they refresh. The drawing then runs back to front: a later step paints over an
// earlier one, so the picture must stay first and the local player's marker ends up on top.
void CMapOverview::Paint() {
    UpdateSizeAndPosition();
    UpdateFollowEntity();
    UpdateObjects();
    UpdatePlayers();
    DrawMapTexture();
    DrawSpots();
    DrawCapturePoints();
    DrawObjects();
    DrawOtherPlayers();
    DrawOwnMarker();
}

// Builds the quad in world units and sends each corner through the same world-to-panel path as the
// position, so marks follow the map's zoom and rotation. Only the centre is tested against the
// panel: a mark centred just outside is dropped whole, even if its edge would reach in.
bool CMapOverview::DrawIcon(const MapObject& record) {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return false;
    const Vector p = MapToPanel(WorldToMap(record.position));
    if (!IsInPanel(p)) return false;

    const float s = record.size;
    // The size is half the side: a size of 420 gives a quad 840 world units wide. Corner i pairs
    // with texture row i, so the two tables must keep the same order.
    const float corners[4][2] = {{-s, s}, {s, s}, {s, -s}, {-s, -s}};
    const float texture[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    tessel::SurfaceVertex quad[4];
    for (int32_t i = 0; i < 4; ++i) {
        Vector corner;
        // The corner is turned about the origin first and moved to the mark's position afterwards;
        // the other way round the mark would swing around the world origin.
        Vector_RotateYaw(Vector(corners[i][0], corners[i][1], 0.0f), record.angles.y, corner);
        const Vector world(record.position.x + corner.x, record.position.y + corner.y, record.position.z + corner.z);
        const Vector panel = MapToPanel(WorldToMap(world));
        quad[i].x = panel.x;
        quad[i].y = panel.y;
        quad[i].s = texture[i][0];
        quad[i].t = texture[i][1];
    }
    surface->DrawSetTexture(record.icon);
    surface->DrawSetColor(record.iconColor);
    surface->DrawTexturedPolygon(4, quad);

    // The mark's radius in pixels, for the bar and the text below it.
    const Vector edge = MapToPanel(WorldToMap(Vector(s, 0.0f, 0.0f)));
    // Subtracting the mapped world origin cancels the map's offset and leaves only its scale. With
    // edge at (133, 100) and centre at (130, 96), dx is 3, dy is 4 and d is 5 pixels, whatever way
    // the map is turned.
    const Vector centre = MapToPanel(WorldToMap(Vector(0.0f, 0.0f, 0.0f)));
    const int32_t dx = Trunc(edge.x) - Trunc(centre.x);
    const int32_t dy = Trunc(edge.y) - Trunc(centre.y);
    const float d = static_cast<float>(Trunc(std::sqrt(static_cast<float>(dx * dx + dy * dy))));
    float y = p.y + d + kTextGap;

    // The record's default status of -1 fails this test and so means no bar. The colour's alpha
    // only switches the bar on or off, since the fill is drawn at alpha 255.
    if (record.status >= 0.0f && record.status <= 1.0f && record.statusColor.a() > 0) {
        const int32_t left = Trunc(p.x - d);
        surface->DrawSetColor(kBlack);
        surface->DrawFilledRect(left, Trunc(y - 1.0f), Trunc(p.x + d), Trunc(y + 1.0f));
        const Color bar = record.statusColor;
        surface->DrawSetColor(Color(bar.r(), bar.g(), bar.b(), 255));
        // The fill covers its share of the black strip from the left: with d = 20 and status 0.25
        // it is 10 of 40 pixels wide.
        surface->DrawFilledRect(left, Trunc(y - 1.0f), left + Trunc(2.0f * d * record.status), Trunc(y + 1.0f));
        // Moves the text below the bar; without a bar the text takes the bar's place.
        y += kBarStep;
    }

    if (record.textPointer && record.textPointer[0] && record.textColor.a() > 0) {
        char16_t wide[kWideChars] = {};
        if (tessel::ILocalizeService* localize = tessel::GetLocalizeService()) {
            localize->ConvertNarrowToWide(record.textPointer, wide, static_cast<int32_t>(sizeof wide));
        } else {
            // Stops one short of the array, so the zero from the initialiser still ends the text.
            // The unsigned cast keeps bytes above 127 from turning into large wide values.
            for (int32_t i = 0; i < kWideChars - 1 && record.textPointer[i]; ++i)
                wide[i] = static_cast<unsigned char>(record.textPointer[i]);
        }
        int32_t length = 0, width = 0;
        // Measures the text in the font it is printed with, so that half the width can be taken
        // off the centre to centre it under the mark.
        for (; length < kWideChars && wide[length]; ++length) width += surface->GetCharacterWidth(m_hFont, wide[length]);
        const int32_t x = Trunc(p.x) - width / 2;
        const Color text = record.textColor;
        surface->DrawSetTextFont(m_hFont);
        // A black copy one pixel to the right goes down first as a shadow; the coloured text must
        // follow, or the shadow would cover it.
        surface->DrawSetTextColor(kBlack);
        surface->DrawSetTextPos(x + 1, Trunc(y));
        surface->DrawPrintText(wide, length, 0);
        surface->DrawSetTextColor(Color(text.r(), text.g(), text.b(), 255));
        surface->DrawSetTextPos(x, Trunc(y));
        surface->DrawPrintText(wide, length, 0);
    }
    return true;
}

void CMapOverview::DrawMapTexture() {
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface || m_nMapTexture == -1) return;
    const float corners[4][2] = {{0.0f, 0.0f}, {1023.0f, 0.0f}, {1023.0f, 1023.0f}, {0.0f, 1023.0f}};
    const float texture[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    tessel::SurfaceVertex quad[4];
    for (int32_t i = 0; i < 4; ++i) {
        // The picture takes the same map-to-panel step as the marks, which keeps both aligned
        // while the map pans, zooms or turns.
        const Vector panel = MapToPanel(Vector(corners[i][0], corners[i][1], 0.0f));
        quad[i] = {panel.x, panel.y, texture[i][0], texture[i][1]};
    }
    surface->DrawSetTexture(m_nMapTexture);
    surface->DrawSetColor(255, 255, 255, Trunc(overview_alpha.GetFloat() * 255.0f));
    surface->DrawTexturedPolygon(4, quad);
}

void CMapOverview::DrawSpots() {
    const c_game_rules* rules = Get_GameRules();
    // Spots and capture points exclude each other: DrawCapturePoints tests the opposite condition.
    // Without game rules the spots are the ones drawn.
    if (rules && rules->m_game_mode == kCapturePointGame) return;
    if (!C_BasePlayer::LocalPlayer()) return;
    const int32_t team = Get_LocalTeamNumber();
    const float now = engineglobals::Now();
    // Swings between 1.0 and 0.8 once per second of game time: 1.0 on the full second, 0.9 at a
    // quarter, 0.8 at the half. Taking off the whole seconds keeps the cosine's argument within
    // one turn.
    const float pulse = 0.9f + 0.1f * std::cos(kTwoPi * (now - std::floor(now)));

    MapObject mark;
    auto draw = [&](const C_BaseEntity* spot, int32_t state, int32_t lockedIcon, int32_t unlockedIcon,
                    Color lockedColor, Color unlockedColor) {
        // State 0 is locked and drawn at constant size, state 1 is unlocked and pulses; a spot in
        // another state gets no mark.
        if (state != 0 && state != 1) return;
        mark.position = const_cast<C_BaseEntity*>(spot)->GetWorldPosition();
        mark.icon = state == 0 ? lockedIcon : unlockedIcon;
        mark.iconColor = state == 0 ? lockedColor : unlockedColor;
        mark.size = state == 0 ? m_flIconSize : m_flIconSize * pulse;
        DrawIcon(mark);
    };
    for (const resource_spot* spot : g_resource_spots)
        draw(spot, SpotState(spot, team), m_Icons.resourceLocked, m_Icons.resourceUnlocked, kDimGrey, kWhite);
    for (const upgrade_spot* spot : g_upgrade_spots)
        draw(spot, SpotState(spot, team), m_Icons.upgradeLocked, m_Icons.upgradeUnlocked, kDimGreen, kGreen);
}

void CMapOverview::DrawCapturePoints() {
    const c_game_rules* rules = Get_GameRules();
    if (!rules || rules->m_game_mode != kCapturePointGame) return;
    for (uint16_t i = g_capture_points.LeftmostNode(); g_capture_points.IsValidIndex(i);
         i = g_capture_points.SuccessorOf(i)) {
        capture_point_queen* point = g_capture_points[i];
        if (!point) continue;
        MapObject mark;
        mark.position = point->GetWorldPosition();
        mark.size = m_flIconSize * 0.75f;
        mark.iconColor = kWhite;
        // Crossfades two icons: the owner's is drawn opaque, then the capturing team's over it
        // with progress as its alpha. At 0.25 that alpha is 63; at exactly 0 or 1 only one icon is
        // drawn.
        const float progress = point->m_percentage;
        if (progress != 1.0f) {
            mark.icon = CapturePointIcon(point->GetTeamIndex());
            DrawIcon(mark);
        }
        if (progress != 0.0f) {
            mark.icon = CapturePointIcon(point->m_capture_team);
            mark.iconColor = Color(255, 255, 255, Trunc(progress * 255.0f));
            DrawIcon(mark);
        }
    }
}

void CMapOverview::DrawObjects() {
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->DrawSetTextFont(m_hFont);
    const int32_t team = Get_LocalTeamNumber();
    for (int32_t i = 0; i < m_Objects.Count(); ++i) {
        const MapObject& object = m_Objects[i];
        bool shown = object.team == team;
        // An object of another team still shows if its entity is a structure that the local team
        // has busted. The cast yields null for other entities, which leaves the object hidden.
        if (!shown && object.entityIndex > 0)
            if (auto* building = dynamic_cast<structure*>(C_BaseEntity::GetEntityAtIndex(object.entityIndex)))
                shown = building->is_busted_by(team);
        if (!shown) continue;
        // Works on a copy because the text pointer and the yaw are set for this draw only. The
        // pointer refers to the copy's own text, so it must not outlive this pass of the loop.
        MapObject copy = object;
        copy.textPointer = object.text[0] ? copy.text : nullptr;
        copy.statusColor = object.textColor;
        if ((object.flags & kFlagRotateWithMap) && m_bRotated) copy.angles.y = 90.0f;
        DrawIcon(copy);
    }
}

void CMapOverview::DrawOtherPlayers() {
    if (!C_BasePlayer::LocalPlayer()) return;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->DrawSetTextFont(m_hFont);
    const int32_t team = Get_LocalTeamNumber();
    for (const PlayerRecord& player : m_Players) {
        if (!CanPlayerBeSeen(player)) continue;
        const bool details = CanPlayerNameAndHealthBeSeen(player);
        MapObject mark;
        mark.icon = player.icon;
        mark.position = player.position;
        mark.angles = player.angles;
        mark.size = m_flIconSize * 0.5f;
        mark.iconColor = kWhite;
        mark.textColor = player.textColor;
        mark.textPointer = m_bShowNames && details ? player.name : nullptr;
        // The test on maxHealth prevents a division by zero. Health 60 of 80 gives 0.75; health
        // above the maximum gives more than 1, which DrawIcon shows as no bar.
        mark.status = m_bShowHealth && details && player.maxHealth > 0
                          ? static_cast<float>(player.health) / static_cast<float>(player.maxHealth)
                          : -1.0f;
        if (player.team == team) {
            mark.statusColor = kGreen;
        } else {
            mark.statusColor = kRed;
            // Players of other teams never get a health bar, even where their details may be seen.
            mark.status = -1.0f;
        }
        DrawIcon(mark);
    }
}

void CMapOverview::DrawOwnMarker() {
    c_qm_player* local = c_qm_player::get_local_player();
    // Needs a team above 1 and a status above 3, the same status limit CanPlayerBeSeen applies to
    // others.
    if (!local || local->GetTeamNumber() <= 1 || local->m_status <= 3) return;
    // Records are kept by entity index minus one, so entity 1 uses record 0; the range check
    // guards the array.
    const int32_t k = local->GetEntityIndex() - 1;
    if (k < 0 || k >= kMaxPlayers) return;
    const PlayerRecord& own = m_Players[k];
    MapObject mark;
    mark.icon = own.icon;
    mark.position = own.position;
    mark.angles = own.angles;
    mark.size = m_flIconSize * 0.7f;
    mark.iconColor = kWhite;
    DrawIcon(mark);
}

bool CMapOverview::CanPlayerBeSeen(const PlayerRecord& record) const {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return false;
    // The slot comes from the record's address, so the argument must be an element of m_Players
    // itself, not a copy.
    const int32_t slot = static_cast<int32_t>(&record - m_Players);
    // The local player is left out here because DrawOwnMarker draws that mark.
    if (slot == local->GetEntityIndex() - 1) return false;
    const int32_t localTeam = local->GetTeamNumber();
    const int32_t forceCamera = mp_forcecamera.GetInt();
    if (localTeam <= 0 || record.team <= 1 || record.health <= 0 || forceCamera == 2) return false;
    if (slot >= 0 && slot < kMaxPlayers)
        if (auto* player = dynamic_cast<c_qm_player*>(C_BaseEntity::GetEntityAtIndex(slot + 1))) {
            if (player->m_status < 4) return false;
            // For a player of another team the busted flag alone decides, and without the player
            // resource the answer is no.
            if (record.team != localTeam) {
                auto* resource = dynamic_cast<c_player_resource*>(GameResources());
                return resource && resource->is_busted(slot + 1, localTeam);
            }
        }
    // Reached by teammates, and by records whose entity is not a player at the moment; for the
    // latter, a forced camera of 1 still hides other teams.
    return forceCamera != 1 || record.team == localTeam;
}

bool CMapOverview::CanPlayerNameAndHealthBeSeen(const PlayerRecord& record) const {
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return false;
    const int32_t localTeam = local->GetTeamNumber();
    // Local players on a team below 2 see everyone's details, as does everybody when the camera is
    // not forced.
    if (localTeam < 2 || mp_forcecamera.GetInt() == 0) return true;
    return record.team == localTeam;
}
