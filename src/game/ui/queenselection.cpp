/*
 * Lets the local player choose one of up to sixteen queens of the team and sends the choice to the
 * server as an impulse command. Keys, mouse presses and the countdown all end in select, which
 * sends the command and starts the closing state. While the menu is not closing, Update runs
 * arrange, which matches the items to the team's current queen list and computes the cell size and
 * item centres. PaintBackground reads that same size and those centres to place one live view per
 * queen, so arrange must have run before the views have a size. The item index, the key index and
 * the position in the team's queen list are one and the same number.
 */
#include "game/ui/queenselection.h"

#include <cmath>
#include <cstdio>

#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "frame/c_team.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "game/ui/menulabels.h"
#include "game/world/queen.h"
#include "math/mathlib.h"
#include "render/viewrender.h"
#include "tessel/keycode.h"
#include "tessel/messagemap.h"
#include "tessel/toolkit.h"

namespace {

// Key characters and toolkit key codes of the sixteen items.
const char kKeyCharacters[qm::dialog::queen_selection::kItems + 1] = "1234567890abcdef";
// Entry i belongs to character i above. The digit 0 is the tenth character, so its code, 1, stands
// at index 9, after the codes 2 to 10 of the digits 1 to 9.
const int32_t kKeyCodes[qm::dialog::queen_selection::kItems] = {2,  3, 4,  5,  6,  7,  8,  9,
                                                                10, 1, 11, 12, 13, 14, 15, 16};

constexpr const char* kQueenSelectionLayoutFile = "resource/dialog/queen_selection.res";
// Bytes of an item title.
constexpr int32_t kTitleBytes = 256;

// The grid's share of the screen width, and a cell's height per width.
constexpr float kGridShare = 0.9f;
// With cells three quarters as tall as wide, the field of view correction in PaintBackground comes
// out at about 1.
constexpr float kCellAspect = 0.75f;
// An item is this much wider than its cell; its title sits this far above
// its centre, in cell heights.
constexpr float kItemPerCell = 1.25f;
constexpr float kTitleLift = 0.5882353f;
constexpr float kOpenSeconds = 0.5f;

// The camera of a queen's view: behind the queen, away from its resource
// point, and lifted.
constexpr float kQueenCameraBack = 200.0f;
constexpr float kQueenCameraUp = 128.0f;
// Colour and depth.
constexpr int32_t kCellClearFlags = 3;
constexpr int32_t kCellDrawFlags = 0;
constexpr double kPi = 3.14159265358979323846;

// The divisor is never smaller than the column count, so a row of cells never needs more than the
// grid's share of the screen width and the horizontal gaps stay positive.
struct Grid {
    int32_t columns, rows, divisor;  // the cell width is the base over the divisor
};

// Picks the grid by the number of queens, each grid having at least as many places as queens up to
// sixteen. Five queens, for example, get three columns and two rows, with cells a third of the
// base width. Zero queens fall through to the single cell, which keeps the divisions in arrange
// away from zero.
Grid GridFor(int32_t n) {
    if (n == 2) return {2, 1, 2};
    if (n >= 3 && n <= 4) return {2, 2, 3};
    if (n >= 5 && n <= 6) return {3, 2, 3};
    if (n >= 7 && n <= 9) return {3, 3, 3};
    if (n >= 10 && n <= 12) return {4, 3, 4};
    if (n >= 13 && n <= 16) return {4, 4, 4};
    return {1, 1, 1};
}

// The local player's team's queens; null without a local player or for a
// team number outside the lists.
const CUtlVector<c_queen*>* LocalQueens() {
    const c_qm_player* player = c_qm_player::get_local_player();
    if (!player) return nullptr;
    const int32_t team = player->GetTeamNumber();
    // The team number indexes g_team_queens directly, so it has to be checked against both ends
    // first.
    if (team < 0 || team >= kTeamQueenLists) return nullptr;
    return &g_team_queens[team];
}

}  // namespace

namespace qm::dialog {

queen_selection::queen_selection(IViewPort* viewport) : pheromone(viewport) {
    // These three calls matter for their side effect: the first panel of the class builds the
    // shared maps and links them to those of the base, before the layout file is loaded.
    GetMessageMap();
    GetAnimationMap();
    GetKeyBindingMap();
    set_paint_background(true);
    set_worker_only(false);
    LoadSettingsAndFocus(kQueenSelectionLayoutFile, nullptr);
    ScheduleLayout();
    set_title(u"#Queen_Title", nullptr);
    set_label_text("#Queen_Count", "");
    // As their listener, this menu gets the items' presses in on_pheromone_pressed.
    for (control::pheromone& item : m_items) {
        item.set_listener(this);
        item.set_help_needs_autohelp(true);
    }
}

tessel::MessageMap* queen_selection::GetMessageMap() {
    // The static local is built by the first call and shared by later panels of the class, so the
    // link to the base map is made once. The other two map getters work the same way.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap(QueenSelectionClassName());
        tessel::LinkMessageMap(m, pheromone::GetMessageMap(), &QueenSelectionClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* queen_selection::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap(QueenSelectionClassName());
        tessel::LinkAnimationMap(m, pheromone::GetAnimationMap(), &QueenSelectionClassName);
        return m;
    }();
    return map;
}

tessel::KeyBindingMap* queen_selection::GetKeyBindingMap() {
    static tessel::KeyBindingMap* map = [this] {
        tessel::KeyBindingMap* m = tessel::GetOrCreateKeyBindingMap(QueenSelectionClassName());
        tessel::LinkKeyBindingMap(m, pheromone::GetKeyBindingMap(), &QueenSelectionClassName);
        return m;
    }();
    return map;
}

void queen_selection::HandleKeyCodePressed(int32_t code) {
    // The digit 0 picks the tenth queen here: only Escape cancels.
    for (int32_t i = 0; i < kItems; ++i)
        if (kKeyCodes[i] == code) {
            // The key counts as handled even if select refuses it, for example because the item is
            // disabled. The base class sees just the keys outside the table.
            select(i);
            return;
        }
    pheromone::HandleKeyCodePressed(code);
}

void queen_selection::ShowPanel(bool state) { show_for_status(*this, state, kShowStatus); }

void queen_selection::update_if_shown() {
    if (IsShown()) {
        // The countdown starts again from the full time whenever this runs on a shown menu.
        m_timeout = menu_now() + kTimeoutSeconds;
        if (const c_qm_player* player = c_qm_player::get_local_player()) {
            for (control::pheromone& item : m_items) item.set_team(player->GetTeamNumber());
            // Forced, because the items need their places and opening fade even when the set of
            // queens has not changed.
            arrange(true);
        }
    }
    pheromone::update_if_shown();
}

void queen_selection::on_state_changed(int32_t state) {
    if (state == kStateOpening)
        for (control::pheromone& item : m_items) item.open(1.0f);
    else if (state == kStateClosing)
        for (control::pheromone& item : m_items) item.close(0.5f);
}

void queen_selection::on_pheromone_pressed(control::pheromone* pressed) {
    for (int32_t i = 0; i < kItems; ++i)
        if (&m_items[i] == pressed) {
            // The item is recognised by its address within m_items, which gives the index that
            // select expects.
            select(i);
            return;
        }
}

bool queen_selection::select(int32_t index) {
    // The range is tested before is_enabled, so an index outside the array never reaches m_items.
    if (index < 0 || index >= kItems || !m_items[index].is_enabled()) return false;
    const CUtlVector<c_queen*>* queens = LocalQueens();
    // LocalQueens also returns null for a team number outside the lists. This separate test stops
    // only for a missing player; a player without a queen list still sends the plain item index.
    if (!c_qm_player::get_local_player()) return false;
    int32_t value = index;
    // The order index can differ from the place in the list. If the third queen has order index 5,
    // item 2 sends impulse 245; without a queen at that place it would send 242.
    if (queens && index < queens->Count()) value = (*queens)[index]->m_order_index;
    char command[128];
    std::snprintf(command, sizeof command, "impulse %i", static_cast<int>(kFirstImpulse + value));
    if (g_pEngineClient) g_pEngineClient->ClientCmd(command);
    set_state(kStateClosing);
    return true;
}

void queen_selection::Update() {
    pheromone::Update();
    // Skipped while closing, since arrange opens the item of any queen that is not visible and
    // would bring back items that have just faded out.
    if (get_state() != kStateClosing) arrange(false);
    const float now = menu_now();
    // The value -1 means that no automatic choice is pending. It is set after select whether or
    // not the choice was accepted, so one deadline fires once.
    if (now > m_timeout && m_timeout != -1.0f) {
        select(0);
        m_timeout = -1.0f;
        return;
    }
    const c_qm_player* player = c_qm_player::get_local_player();
    if (!player || !Team_FindByNumber(player->GetTeamNumber())) return;
    const CUtlVector<c_queen*>* queens = LocalQueens();
    set_count_label(*this, "count_label", "#Queen_Count", queens ? queens->Count() : 0);
    // The cast drops the fraction and the added 1 rounds up again: with 9.4 seconds left the label
    // shows 10, and with 0.3 left it shows 1.
    set_count_label(*this, "timer_label", "#Queen_Timeout", static_cast<int32_t>(m_timeout - now) + 1);
}

// Works in two passes. The first matches item visibility and titles to the queen list and notes
// whether anything changed; the second places the items. The second pass is skipped on quiet
// frames, so calling this at every update does not restart the opening fades.
void queen_selection::arrange(bool force) {
    const CUtlVector<c_queen*>* queens = LocalQueens();
    if (!c_qm_player::get_local_player()) return;
    const int32_t n = queens ? queens->Count() : 0;
    bool changed = false;
    // The layout pass calls open on the same items again. This remembers which ones came late, so
    // that they keep their shorter fade instead of getting kOpenSeconds.
    bool reopened[kItems] = {};

    for (int32_t i = 0; i < n && i < kItems; ++i) {
        if (!m_items[i].is_visible()) {
            // A queen that turned up while the menu was open: its item was
            // closed as surplus. Opened here, it takes its place in the
            // grid below instead of waiting for the menu's next opening.
            m_items[i].open(kLateQueenOpenSeconds);
            reopened[i] = true;
            changed = true;
        }
        // The precision limits the read to kLocationBytes, so a place name that fills its field
        // without a terminating zero is not read past its end. The eleventh queen's title starts
        // with "a - ".
        char title[kTitleBytes];
        // The place name is shown as text, never used as a format.
        std::snprintf(title, sizeof title, "%c - %.*s", kKeyCharacters[i], c_queen::kLocationBytes,
                      (*queens)[i]->m_location_name2);
        m_items[i].set_title(title);
    }
    // Items from the queen count upwards have no queen. Those already hidden are skipped,
    // otherwise they would count as a change and force a new layout at every update.
    for (int32_t i = n < 0 ? 0 : n; i < kItems; ++i) {
        if (!m_items[i].is_visible()) continue;
        m_items[i].close(0.0f);
        changed = true;
    }
    if (!force && !changed) return;

    const int32_t screenWide = Get_ScreenWidth();
    const int32_t screenTall = Get_ScreenHeight();
    const int32_t base = static_cast<int32_t>(static_cast<float>(screenWide) * kGridShare);
    const Grid grid = GridFor(n);
    // On a 1280 by 1024 screen the base is 1152. Five queens divide it by 3, which gives cells of
    // 384 by 288 pixels.
    m_cell_width = base / grid.divisor;
    m_cell_height = static_cast<int32_t>(static_cast<float>(m_cell_width) * kCellAspect);
    // The space left over is shared equally between the cells and the two screen edges, hence one
    // gap more than there are columns. In the same example that is (1280 - 1152) / 4 = 32 across
    // and (1024 - 576) / 3 = 149 down.
    const int32_t gapX = (screenWide - grid.columns * m_cell_width) / (grid.columns + 1);
    const int32_t gapY = (screenTall - grid.rows * m_cell_height) / (grid.rows + 1);
    const int32_t halfW = static_cast<int32_t>(static_cast<float>(m_cell_width) * 0.5f);
    const int32_t halfH = static_cast<int32_t>(static_cast<float>(m_cell_height) * 0.5f);
    const float itemSize =
        static_cast<float>(static_cast<int32_t>(static_cast<float>(m_cell_width) * kItemPerCell));
    if (n < 1) return;
    for (int32_t j = 0; j < kItems && j < n && m_items[j].is_visible(); ++j) {
        // Items fill the grid row by row. With three columns, item 4 lands in column 1 of row 1.
        const int32_t column = j % grid.columns;
        const int32_t row = j / grid.columns;
        // This is the centre of the cell, not its corner: item 4 of the example gets 384 + 2 * 32
        // + 192 = 640 across and 2 * 149 + 144 + 288 = 730 down.
        const float x = static_cast<float>(column * m_cell_width + (column + 1) * gapX + halfW);
        const float y = static_cast<float>((row + 1) * gapY + halfH + row * m_cell_height);
        control::pheromone& item = m_items[j];
        // The start and end points are the same, so the item opens in place instead of sliding.
        item.place(x, y, x, y);
        item.set_size(itemSize, itemSize);
        item.set_text_offset(
            0.0f, static_cast<float>(static_cast<int32_t>(-static_cast<float>(m_cell_height) * kTitleLift)));
        item.open(reopened[j] ? kLateQueenOpenSeconds : kOpenSeconds);
    }
}

void queen_selection::PaintBackground() {
    pheromone::PaintBackground();
    if (get_state() != kStateOpen || !c_qm_player::get_local_player()) return;
    for (control::pheromone& item : m_items) {
        item.think();
        if (item.is_visible()) item.paint();
    }
    // Tested before PopView, because nothing may return between it and Push2DView: whatever is
    // painted after this menu relies on the 2D view being back.
    if (!::view || !g_pRenderView) return;
    const CUtlVector<c_queen*>* queens = LocalQueens();
    const int32_t n = queens ? queens->Count() : 0;

    // The menus are painted inside the renderer's 2D view: it ends before
    // the first cell and begins again after the last.
    Plane* frustum = const_cast<Plane*>(::view->GetViewFrustum());
    g_pRenderView->PopView(frustum);
    for (int32_t i = 0; i < kItems && i < n && m_items[i].is_visible(); ++i) {
        c_queen* queen = (*queens)[i];
        const Vector origin = queen->GetWorldPosition();
        const Vector& resources = queen->m_res_origin;
        // First the direction from the queen to its resource point gives "behind". With the queen
        // at (0, 0, 0) and the resources at (500, 0, 0), the camera goes to (-200, 0, 128).
        QAngle towards;
        Vector_ToAngles(resources - origin, towards);
        Vector forward;
        QAngle_ToBasis(towards, &forward, nullptr, nullptr);
        Vector camera = origin - forward * kQueenCameraBack;
        camera.z += kQueenCameraUp;
        // The direction is taken again from the lifted camera. The first angles would look level
        // over the resource point; these tilt down to it, by about 10 degrees in the example.
        QAngle angles;
        Vector_ToAngles(resources - camera, angles);

        ViewSetup cell;
        // Starting from a copy of the current view gives the fields not set below valid values,
        // among them the field of view that is rescaled further down.
        cell.CopyFrom(*::view->GetCurrentView());
        // Back from the centre to the corner. The half is truncated just as in arrange, so no
        // pixel is lost: 640 - 192 = 448.
        cell.x = static_cast<int32_t>(m_items[i].get_x() -
                                      static_cast<float>(static_cast<int32_t>(m_cell_width * 0.5f)));
        cell.y = static_cast<int32_t>(m_items[i].get_y() -
                                      static_cast<float>(static_cast<int32_t>(m_cell_height * 0.5f)));
        cell.width = m_cell_width;
        cell.height = m_cell_height;
        cell.origin = camera;
        cell.angles = angles;
        // The cell's shape relative to 4:3. A 384 by 288 cell gives exactly 1; a zero height,
        // before any layout, also gives 1 instead of a division by zero.
        const double aspect =
            m_cell_height != 0 ? static_cast<double>(m_cell_width) / static_cast<double>(m_cell_height) * 0.75
                               : 1.0;
        // The tangent of half the angle is scaled, not the angle itself, since the visible width
        // grows with that tangent. Dividing by 360 rather than 180 halves the angle on the way to
        // radians. A factor of 1 leaves 90 degrees at 90.
        cell.fov = static_cast<float>(
            2.0 * std::atan(std::tan(static_cast<double>(cell.fov) * kPi / 360.0) * aspect) * 180.0 / kPi);
        cell.renderToSubrect = true;
        // A cell is always a perspective view, whatever the frame's is.
        cell.orthographic = false;
        ::view->DrawView(cell, kCellClearFlags, kCellDrawFlags);
    }
    // Matches the PopView above and uses the same frustum array, with a view over the whole
    // screen.
    ViewSetup flat;
    flat.x = 0;
    flat.y = 0;
    flat.width = Get_ScreenWidth();
    flat.height = Get_ScreenHeight();
    g_pRenderView->Push2DView(flat, 0, nullptr, frustum);
}

}  // namespace qm::dialog
