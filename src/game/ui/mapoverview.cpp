/*
 * Keeps the state behind the map panel and turns world positions into panel pixels. SetMap loads a
 * level's settings and picture, whose origin and scale WorldToMap uses. MapToPanel then applies
 * the centre, zoom, turn and bounds that SetCenter, UpdateFollowEntity and UpdateSizeAndPosition
 * left behind, so those have to run first. Player records are filled both by game events, which
 * name a slot or a userid, and by UpdatePlayers, which polls the entities. The console commands
 * reach the panel through one global pointer that the constructor sets and the destructor clears.
 */
#include "game/ui/mapoverview.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/globals.h"
#include "entities/c_baseplayer.h"
#include "entities/gameresources.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "game/player/qm_player.h"
#include "hud/hudframelink.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "tessel/animationcontroller.h"
#include "tessel/messagemap.h"
#include "tessel/panelanimationvar.h"
#include "tessel/toolkit.h"

ConVar overview_health("overview_health", "1", 128, "Show player's health in map overview.\n");
ConVar overview_names("overview_names", "1", 128, "Show player's names in map overview.\n");
ConVar overview_tracks("overview_tracks", "1", 128, "Show player's tracks in map overview.\n");
// The sense is inverted where Update reads it: 0 makes the map turn with the view, and other
// values keep it still.
ConVar overview_locked("overview_locked", "1", 128, "Locks map angle, doesn't follow view angle.\n");
ConVar overview_alpha("overview_alpha", "1.0", 128, "Overview map translucency.\n");

namespace {

// Set by the constructor and null while no panel exists, so users of Get_MapOverview test it.
CMapOverview* g_pMapOverview = nullptr;

const char* MapOverviewClassName() { return "CMapOverview"; }

constexpr const char* kSettingsPath = "resource/overviews/%s.txt";
constexpr int32_t kPathBytes = 256;
// The small map's width is this part of the screen's, its height keeps the
// picture's 4:3 inset shape.
constexpr int32_t kSmallWidthDivisor = 4;
// On a 1920-wide screen the small map is 480 wide and 480 * 0.7501875 = 360.09 tall, which SetRect
// receives as 360.
constexpr float kSmallHeightFactor = 0.7501875f;
// Rows of a 480-row screen the small map keeps from the top and right edges.
constexpr float kSmallMarginRows = 2.0f;
// Observer modes that look through (3) or chase (4) another entity.
constexpr int32_t kObserverInEye = 3;
constexpr int32_t kObserverChase = 4;
// The life stage that shows the larva icon.
constexpr int32_t kStatusLarva = 4;

// Entry 0 is the larva and also the fallback; entries 1 to 7 follow the class numbers in order, as
// UpdatePlayers computes the slot from the class. Reordering the table changes which class shows
// which icon.
const char* const kAntIcons[8] = {
    "minimaps/larva_ant",   "minimaps/worker_ant",   "minimaps/soldier_ant",       "minimaps/medic_ant",
    "minimaps/flyer_ant",   "minimaps/telepath_ant", "minimaps/heavysoldier_ant",  "sprites/queen_ant",
};
const char* const kTermiteIcons[8] = {
    "minimaps/larva_termite", "minimaps/worker_termite", "minimaps/soldier_termite",
    "minimaps/medic_termite", "minimaps/larva_ant",      "minimaps/larva_ant",
    "minimaps/heavysoldier_termite", "sprites/queen_termite",
};
// CapturePointIcon picks from these by team: 2, 3 and 4 give entries 0, 1 and 2, and other teams
// give the last.
const char* const kCapturePointIcons[4] = {"sprites/cp_ant", "sprites/cp_termite", "sprites/cp_empty",
                                           "sprites/cp_empty"};

// Taking the array by reference lets sizeof see its real size. Text that is too long is cut but
// still terminated, and null becomes the empty string.
void CopyText(char (&to)[CMapOverview::kTextBytes], const char* from) {
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

// A map name becomes part of a file path: a name that climbs out of the
// overview folder (a ".." component), names a drive or stream (':') or
// starts at the root is not a level of ours and loads nothing.
bool IsSafeMapName(const char* name) {
    if (!name || !*name) return false;
    // A name has to fit with its terminator, since ApplyScheme copies it into a buffer of this
    // size and a cut name would load a different level.
    if (std::strlen(name) >= static_cast<size_t>(CMapOverview::kMapNameBytes)) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, ':')) return false;
    const char* part = name;
    // Walks the name one component at a time, taking both slashes as separators. "a/../b" is
    // refused at its second part, while "a..b" passes because its dots are not a whole component.
    while (true) {
        const char* end = part;
        while (*end && *end != '/' && *end != '\\') ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.') return false;
        // A trailing slash leaves an empty last component, which ends the walk here without a
        // refusal.
        if (!*end) break;
        part = end + 1;
    }
    return true;
}

// Prefers the frame link's animator and falls back to the viewport's own. Either may be missing,
// so the answer can be null and callers check it.
tessel::AnimationController* Animator() {
    if (IHudFrameLink* link = Hud_GetFrameLink())
        if (tessel::AnimationController* animator = link->ViewportAnimator()) return animator;
    CBaseViewport* viewport = Get_Viewport();
    return viewport ? viewport->GetAnimationController() : nullptr;
}

// Without an engine the count is 0, so the commands behave as if they were typed without
// arguments.
int32_t Argc() { return g_pEngineClient ? g_pEngineClient->Cmd_Argc() : 0; }
const char* Argv(int32_t i) {
    const char* text = g_pEngineClient ? g_pEngineClient->Cmd_Argv(i) : nullptr;
    return text ? text : "";
}

// The third argument is only counted, not read: its presence makes the zoom relative. With the
// zoom at 1.5, "overview_zoom 2 0.5 rel" animates to 3.0 over half a second, and leaving out the
// time gives a duration of 0.
void OverviewZoom() {
    CMapOverview* overview = Get_MapOverview();
    const int32_t argc = Argc();
    if (!overview || argc < 2) return;
    float target = V_ParseFloat(Argv(1));
    const float duration = argc > 2 ? V_ParseFloat(Argv(2)) : 0.0f;
    if (argc > 3) target *= overview->GetZoom();
    if (tessel::AnimationController* animator = Animator())
        animator->AnimateVariable(overview, "zoom", target, 0.0f, duration,
                                  tessel::AnimationController::INTERPOLATOR_LINEAR);
}

void OverviewMode() {
    CMapOverview* overview = Get_MapOverview();
    if (!overview) return;
    if (Argc() >= 2) {
        overview->SetMode(V_ParseInt(Argv(1)));
        return;
    }
    // Without an argument the command cycles from off to small to large and back to off.
    int32_t next = overview->GetMode() + 1;
    if (next > CMapOverview::kModeLarge) next = CMapOverview::kModeOff;
    overview->SetMode(next);
}

ConCommand overview_zoom("overview_zoom", OverviewZoom, "Sets overview map zoom: <zoom> [<time>] [rel]");
ConCommand overview_mode("overview_mode", OverviewMode, "Sets overview map mode off,small,large: <0|1|2>");

// FireGameEvent tells these apart by name, so a new entry here also needs a branch there.
const char* const kEvents[] = {"game_newmap",  "round_start",  "player_connect", "player_info",
                               "player_team",  "player_spawn", "player_death",   "player_disconnect"};

}  // namespace

// ============================================================================
// Construction and the toolkit
// ============================================================================

CMapOverview::CMapOverview(IViewPort*) : tessel::Panel(nullptr, "overview") {
    // Builds the class's maps on first use, so that "zoom" is registered before anything tries to
    // animate it.
    GetMessageMap();
    GetAnimationMap();
    SetBackgroundColor(Color(0, 0, 0, 100));
    SetBackgroundPainted(true);
    SetShown(false);
    if (tessel::ISchemeService* schemes = tessel::GetSchemeService())
        if (tessel::IScheme* scheme = schemes->GetIScheme(GetScheme()))
            m_hFont = scheme->GetFont("DefaultSmall", IsProportional());
    // Hidden through the viewport as every mode-0 set is; the panel is not
    // one of the viewport's yet, so it hides itself.
    if (tessel::AnimationController* animator = Animator()) animator->StartEvent("MapOff");
    m_nMode = kModeOff;
    UpdateSizeAndPosition();
    g_pMapOverview = this;
    if (g_pGameEventManager) {
        // The call stands left of the ||, so an earlier success does not short-circuit the later
        // registrations. The flag ends up true if at least one event was accepted, and the
        // destructor then unregisters.
        for (const char* name : kEvents)
            m_bListening = g_pGameEventManager->AddListener(this, name, false) || m_bListening;
    }
}

CMapOverview::~CMapOverview() {
    if (m_pSettings) m_pSettings->Destroy();
    m_pSettings = nullptr;
    // A panel created later may have taken over the pointer, and destroying the older one must not
    // clear it.
    if (g_pMapOverview == this) g_pMapOverview = nullptr;
    if (m_bListening && g_pGameEventManager) g_pGameEventManager->RemoveListener(this);
    m_Objects.ClearAndFree();
    // The entries own their names, so these are freed before the array that holds them.
    ClearTextures();
    m_Textures.ClearAndFree();
}

tessel::MessageMap* CMapOverview::GetMessageMap() {
    // The static is initialised once and shared by all panels of this class; `this` serves only
    // that first call, to reach the base class's map.
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("CMapOverview");
        tessel::LinkMessageMap(m, tessel::Panel::GetMessageMap(), &MapOverviewClassName);
        return m;
    }();
    return map;
}

tessel::AnimationVarMap* CMapOverview::GetAnimationMap() {
    static tessel::AnimationVarMap* map = [this] {
        tessel::AnimationVarMap* m = tessel::GetOrCreateAnimationMap("CMapOverview");
        tessel::LinkAnimationMap(m, tessel::Panel::GetAnimationMap(), &MapOverviewClassName);
        // This is the name OverviewZoom passes to AnimateVariable; the two have to match.
        tessel::AddAnimationVar<&CMapOverview::m_fZoom>(m, "zoom", "m_fZoom", "float", "1.0");
        return m;
    }();
    return map;
}

void CMapOverview::ApplyScheme(tessel::IScheme* scheme) {
    tessel::Panel::ApplyScheme(scheme);
    SetBackgroundColor(Color(0, 0, 0, 100));
    SetBackgroundPainted(true);
    if (scheme) m_hFont = scheme->GetFont("DefaultSmall", IsProportional());
    const char* name = MapName();
    if (name[0]) {
        UpdateSizeAndPosition();
        // SetMap deletes the settings the name lives in.
        char mapName[kMapNameBytes];
        std::snprintf(mapName, sizeof mapName, "%s", name);
        // Forced, because the name equals the loaded one and SetMap would otherwise return before
        // it reloads the settings and picture.
        SetMap(mapName, true);
        SetMode(kModeLarge);
    } else {
        // SetMap reloads the icons itself, so only the case without a map has to do it here.
        LoadIconSet();
    }
}

// ============================================================================
// Textures and the icon set
// ============================================================================

int32_t CMapOverview::LookupTexture(const char* name) {
    // Answers the id already made for this name, or creates one and remembers it. The result is -1
    // for a null name or when there is no surface.
    if (!name) return -1;
    for (const TextureEntry& entry : m_Textures)
        if (std::strcmp(entry.name, name) == 0) return entry.id;
    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return -1;
    const int32_t id = surface->CreateNewTextureID(false);
    surface->DrawSetTextureFile(id, name, 1, false);
    TextureEntry entry;
    // The entry keeps its own copy, terminator included, so the caller's string need not outlive
    // the call. ClearTextures frees it.
    const size_t bytes = std::strlen(name) + 1;
    entry.name = new char[bytes];
    std::memcpy(entry.name, name, bytes);
    entry.id = id;
    m_Textures.Append(entry);
    return id;
}

const char* CMapOverview::TextureName(int32_t id) const {
    for (const TextureEntry& entry : m_Textures)
        if (entry.id == id) return entry.name;
    return nullptr;
}

// Empties only the name table. Ids held elsewhere are unknown to TextureName afterwards, and the
// next lookup of the same name creates a new id.
void CMapOverview::ClearTextures() {
    for (TextureEntry& entry : m_Textures) delete[] entry.name;
    m_Textures.RemoveAll();
}

// Clearing first makes the lookups below create new ids instead of finding old ones. Icons that
// share a picture name also share an id.
void CMapOverview::LoadIconSet() {
    ClearTextures();
    m_Icons.upgradeLocked = LookupTexture("minimaps/icon_upgrade_locked");
    m_Icons.upgradeUnlocked = LookupTexture("minimaps/icon_upgrade_unlocked");
    m_Icons.upgradeCaptured = LookupTexture("minimaps/icon_upgrade_captured");
    m_Icons.resourceLocked = LookupTexture("minimaps/icon_resource_locked");
    m_Icons.resourceUnlocked = LookupTexture("minimaps/icon_resource_unlocked");
    m_Icons.resourceCaptured = LookupTexture("minimaps/icon_resource_captured");
    for (int32_t i = 0; i < 4; ++i) m_Icons.capturePoint[i] = LookupTexture(kCapturePointIcons[i]);
    for (int32_t i = 0; i < 8; ++i) m_Icons.ant[i] = LookupTexture(kAntIcons[i]);
    for (int32_t i = 0; i < 8; ++i) m_Icons.termite[i] = LookupTexture(kTermiteIcons[i]);
}

int32_t CMapOverview::CapturePointIcon(int32_t team) const {
    if (team == 2) return m_Icons.capturePoint[0];
    if (team == 3) return m_Icons.capturePoint[1];
    if (team == 4) return m_Icons.capturePoint[2];
    return m_Icons.capturePoint[3];
}

// ============================================================================
// Map objects
// ============================================================================

int32_t CMapOverview::AddObject(const char* textureName, int32_t entityIndex, float lifetime) {
    MapObject object;
    // Ids only count up and are not handed out again on removal, so an old id does not come to
    // mean a newer object.
    object.id = m_nNextObjectId++;
    object.entityIndex = entityIndex;
    object.icon = textureName ? LookupTexture(textureName) : -1;
    object.size = m_flIconSize;
    object.status = -1.0f;
    object.iconColor = Color(255, 255, 255, 255);
    // An object tied to an existing entity takes that entity's team and is drawn at three quarters
    // of the icon size: 6 instead of 8, for example.
    if (C_BaseEntity* entity = entityIndex > 0 ? C_BaseEntity::GetEntityAtIndex(entityIndex) : nullptr) {
        object.team = entity->GetTeamIndex();
        object.size = 0.75f * m_flIconSize;
    }
    // A lifetime of zero or less means no expiry, stored as -1, which UpdateObjects passes over. A
    // lifetime of 5 given at time 100 stores 105.
    object.endTime = lifetime > 0.0f ? engineglobals::Now() + lifetime : -1.0f;
    m_Objects.Append(object);
    return object.id;
}

// The pointer leads into the object array, so use it before the next append or removal. An unknown
// id gives null, and the setters then do nothing.
CMapOverview::MapObject* CMapOverview::FindObjectMutable(int32_t id) {
    for (MapObject& object : m_Objects)
        if (object.id == id) return &object;
    return nullptr;
}

const CMapOverview::MapObject* CMapOverview::FindObject(int32_t id) const {
    for (const MapObject& object : m_Objects)
        if (object.id == id) return &object;
    return nullptr;
}

void CMapOverview::SetObjectIcon(int32_t id, const char* textureName, float size) {
    if (MapObject* object = FindObjectMutable(id)) {
        object->icon = textureName ? LookupTexture(textureName) : -1;
        object->size = size;
    }
}

void CMapOverview::SetObjectText(int32_t id, const char* text, Color color) {
    if (MapObject* object = FindObjectMutable(id)) {
        CopyText(object->text, text);
        object->textColor = color;
    }
}

void CMapOverview::SetObjectStatus(int32_t id, float value, Color color) {
    if (MapObject* object = FindObjectMutable(id)) {
        object->status = value;
        object->statusColor = color;
    }
}

void CMapOverview::SetObjectPosition(int32_t id, const Vector& position, const QAngle& angles) {
    if (MapObject* object = FindObjectMutable(id)) {
        object->position = position;
        object->angles = angles;
        // The same quarter turn that UpdateObjects applies to entity angles. For an object tied to
        // a live entity, the next UpdateObjects replaces both values set here.
        object->angles.y -= 90.0f;
    }
}

void CMapOverview::RemoveObject(int32_t id) {
    for (int32_t i = 0; i < m_Objects.Count(); ++i) {
        if (m_Objects[i].id != id) continue;
        m_Objects.RemoveAt(i);
        // Ids are unique, so the search ends here and the shifted array is not walked any further.
        return;
    }
}

// ============================================================================
// Mode, centre and the transforms
// ============================================================================

void CMapOverview::SetMode(int32_t mode) {
    IViewPort* viewport = g_pViewPort;
    // Showing goes through the viewport when there is one; otherwise the panel switches itself.
    auto show = [&](bool state) {
        if (viewport)
            viewport->ShowPanel(this, state);
        else
            ShowPanel(state);
    };
    if (mode == kModeOff) {
        show(false);
        if (tessel::AnimationController* animator = Animator()) animator->StartEvent("MapOff");
    } else if (mode == kModeSmall) {
        // Without a local player the previously followed entity stays.
        if (C_BasePlayer* local = C_BasePlayer::LocalPlayer()) m_nFollowEntity = local->GetEntityIndex();
        show(true);
    } else if (mode == kModeLarge) {
        // Entity 0 stands for the whole map: UpdateFollowEntity then centres the picture with a
        // view angle of 0. Once a local player exists, Update puts a real entity here again.
        m_nFollowEntity = 0;
        show(true);
    }
    // Stored before the next call, because UpdateSizeAndPosition chooses the rectangle from
    // m_nMode.
    m_nMode = mode;
    UpdateSizeAndPosition();
}

void CMapOverview::SetCenter(float x, float y) {
    // The wish is kept as given, while m_flCenterX and m_flCenterY below get the limited value.
    m_flWantedCenterX = x;
    m_flWantedCenterY = y;
    const float zoom = m_flFullZoom * m_fZoom;
    // Avoids dividing by zero further down; the centre is then taken without limits.
    if (zoom == 0.0f) {
        m_flCenterX = x;
        m_flCenterY = y;
        return;
    }
    // At this zoom or below, the picture stays centred and does not follow the wanted point.
    if (m_fZoom <= 1.0f) {
        m_flCenterX = m_flCenterY = kMapSize / 2.0f;
        return;
    }
    // Half the span of map units that fits the panel's height, so clamping by it keeps the view
    // from running past the picture's edge. At a combined zoom of 2 it is a quarter of kMapSize,
    // and the centre stays between one and three quarters.
    const float k = std::trunc(kMapSize / (2.0f * zoom));
    auto clamp = [k](float v) {
        if (v < k) v = k;
        if (v > kMapSize - k) v = kMapSize - k;
        return v;
    };
    m_flCenterX = clamp(x);
    m_flCenterY = clamp(y);
}

Vector CMapOverview::WorldToMap(const Vector& world) const {
    Vector map;
    const float dx = world.x - m_flOriginX;
    const float dy = world.y - m_flOriginY;
    // A scale of zero cannot be divided by, so the plain offset is used and y is not flipped.
    if (m_flScale == 0.0f) {
        map.x = dx;
        map.y = dy;
    } else {
        map.x = dx / m_flScale;
        // World y grows upwards and map y downwards, hence the sign. With origin (-2000, 3000) and
        // scale 4, the world point (0, 1000) becomes (500, 500) on the map.
        map.y = -dy / m_flScale;
    }
    return map;
}

Vector CMapOverview::MapToPanel(const Vector& map) const {
    // The turn is made around the centre, so the offset from it is taken first and the middle of
    // the panel is added last.
    Vector offset(map.x - m_flCenterX, map.y - m_flCenterY, 0.0f);
    float turn = 0.0f;
    if (m_bFollowAngle)
        turn = m_flViewAngle - 90.0f;
    else if (m_bRotated)
        turn = 90.0f;
    Vector turned;
    Vector_RotateYaw(offset, turn, turned);
    // Whole pixels, cut the same way as in the SetRect call of UpdateSizeAndPosition, so the maths
    // agrees with the panel's real size.
    const float w = std::trunc(m_flBounds[2]);
    const float h = std::trunc(m_flBounds[3]);
    // Both axes scale by the panel's height, which keeps the picture square on a wide panel. At
    // height 768 and zoom 1, an unturned point a quarter of the map right of the centre lands 192
    // pixels right of the middle.
    const float f = m_flFullZoom * m_fZoom / kMapSize;
    return Vector(h * f * turned.x + w / 2.0f, h * f * turned.y + h / 2.0f, 0.0f);
}

// The left and top edges count as inside, the right and bottom ones as outside.
bool CMapOverview::IsInPanel(const Vector& p) const {
    return p.x >= 0.0f && p.x < std::trunc(m_flBounds[2]) && p.y >= 0.0f && p.y < std::trunc(m_flBounds[3]);
}

// The off mode matches neither branch and keeps the last bounds. In small mode on a 1920 by 1080
// screen the margin is 2 * 1080 / 480 = 4.5, so x is 1440 - 4.5 = 1435.5 and the panel is placed
// at (1435, 4).
void CMapOverview::UpdateSizeAndPosition() {
    int32_t screenWide = 0, screenTall = 0;
    if (tessel::ISurfaceService* surface = tessel::GetSurfaceService()) surface->GetScreenSize(screenWide, screenTall);
    if (m_nMode == kModeSmall) {
        const float rows = static_cast<float>(Get_ScreenHeight());
        const int32_t wide = screenWide / kSmallWidthDivisor;
        m_flBounds[2] = static_cast<float>(wide);
        m_flBounds[3] = static_cast<float>(wide) * kSmallHeightFactor;
        m_flBounds[0] = static_cast<float>(screenWide - wide) - kSmallMarginRows * rows / 480.0f;
        m_flBounds[1] = kSmallMarginRows * rows / 480.0f;
    } else if (m_nMode == kModeLarge) {
        m_flBounds[0] = 0.0f;
        m_flBounds[1] = 0.0f;
        m_flBounds[2] = static_cast<float>(screenWide);
        m_flBounds[3] = static_cast<float>(screenTall);
    }
    SetRect(static_cast<int32_t>(m_flBounds[0]), static_cast<int32_t>(m_flBounds[1]),
            static_cast<int32_t>(m_flBounds[2]), static_cast<int32_t>(m_flBounds[3]));
}

// ============================================================================
// Settings
// ============================================================================

const char* CMapOverview::MapName() const { return m_pSettings ? m_pSettings->GetName() : ""; }

void CMapOverview::SetMap(const char* mapName, bool force) {
    // Objects and icons are reset even when the map turns out to be the loaded one. Objects go
    // first, as their icon ids come from the table that LoadIconSet clears.
    RemoveAllObjects();
    LoadIconSet();
    if (!mapName) mapName = "";
    if (!force && m_pSettings && std::strcmp(m_pSettings->GetName(), mapName) == 0) return;

    // The name is still needed below, so it must not point into these settings.
    if (m_pSettings) m_pSettings->Destroy();
    m_pSettings = nullptr;
    // Reset up front, so that each early return below leaves the panel without a picture instead
    // of with the previous level's.
    m_nMapTexture = -1;
    if (!IsSafeMapName(mapName)) {
        DevMsg(1, "CMapOverview::SetMap: refusing map name \"%.64s\".\n", mapName);
        return;
    }
    char path[kPathBytes];
    std::snprintf(path, sizeof path, kSettingsPath, mapName);
    KeyValues* settings = new KeyValues(mapName);
    if (!g_pFileSystem || !settings->LoadFromFile(g_pFileSystem, path, "GAME")) {
        settings->Destroy();
        DevMsg(1, "Error! CMapOverview::SetMap: couldn't load file %s.\n", path);
        return;
    }
    // The map name replaces whatever root name loading left, because MapName and the same-map test
    // above compare against it.
    settings->SetName(mapName);
    // Kept from here on even if the picture fails, so MapName already answers the new level.
    m_pSettings = settings;

    tessel::ISurfaceService* surface = tessel::GetSurfaceService();
    if (!surface) return;
    const int32_t texture = surface->CreateNewTextureID(false);
    surface->DrawSetTextureFile(texture, settings->GetString("material", ""), 1, false);
    int32_t wide = 0, tall = 0;
    surface->DrawGetTextureSize(texture, wide, tall);
    // MapToPanel uses one scale for both axes, which fits only a square picture. On refusal the
    // origin, scale and zoom are left unchanged.
    if (wide != tall) {
        DevMsg(1, "Error! CMapOverview::SetMap: map image must be a square.\n");
        return;
    }
    m_nMapTexture = texture;
    m_flOriginX = static_cast<float>(settings->GetInt("pos_x", 0));
    m_flOriginY = static_cast<float>(settings->GetInt("pos_y", 0));
    m_flScale = settings->GetFloat("scale", 1.0f);
    m_bRotated = settings->GetInt("rotate", 0) != 0;
    m_flFullZoom = settings->GetFloat("zoom", 1.0f);
}

// ============================================================================
// Updates
// ============================================================================

void CMapOverview::SetData(KeyValues* data) {
    if (!data) return;
    // A missing key falls back to the current value, so the data may carry just one of the two.
    m_fZoom = data->GetFloat("zoom", m_fZoom);
    m_nFollowEntity = data->GetInt("entity", m_nFollowEntity);
}

bool CMapOverview::NeedsUpdate() { return m_flNextUpdate < engineglobals::Now(); }

void CMapOverview::Update() {
    m_bShowNames = overview_names.GetInt() != 0;
    m_bShowHealth = overview_health.GetInt() != 0;
    m_bFollowAngle = overview_locked.GetInt() == 0;
    // Set before the player check, so the interval also holds while there is no local player.
    m_flNextUpdate = engineglobals::Now() + kUpdateInterval;
    C_BasePlayer* local = C_BasePlayer::LocalPlayer();
    if (!local) return;
    const int32_t observerMode = Get_LocalObserverMode();
    // While looking through or chasing someone, the map follows that entity instead of the local
    // player.
    if (observerMode == kObserverInEye || observerMode == kObserverChase)
        m_nFollowEntity = Get_LocalObserverTargetIndex();
    else
        m_nFollowEntity = local->GetEntityIndex();
}

void CMapOverview::UpdateFollowEntity() {
    C_BaseEntity* entity = m_nFollowEntity ? C_BaseEntity::GetEntityAtIndex(m_nFollowEntity) : nullptr;
    // An index whose entity cannot be found leaves the last centre and angle in place; only index
    // 0 returns to the whole map.
    if (!entity) {
        if (m_nFollowEntity == 0) {
            SetCenter(kMapSize / 2.0f, kMapSize / 2.0f);
            m_flViewAngle = 0.0f;
        }
        return;
    }
    Vector position;
    QAngle angles;
    // Players are tracked by their eyes, so the map turns with where they look; other entities use
    // their own position and rotation.
    if (auto* player = dynamic_cast<C_BasePlayer*>(entity)) {
        position = player->ComputeEyeOrigin();
        angles = player->ComputeEyeAngles();
    } else {
        position = entity->GetWorldPosition();
        angles = entity->GetWorldRotation();
    }
    // Player entities are numbered from 1 and the records from 0. Higher indexes are not players
    // and have no record.
    if (m_nFollowEntity <= kMaxPlayers) {
        PlayerRecord& record = m_Players[m_nFollowEntity - 1];
        record.position = position;
        record.angles = angles;
    }
    const Vector map = WorldToMap(position);
    SetCenter(map.x, map.y);
    m_flViewAngle = angles.y;
}

void CMapOverview::UpdateObjects() {
    const float now = engineglobals::Now();
    // The index moves on only past an object that stays, since a removal shifts the next one into
    // the same place.
    for (int32_t i = 0; i < m_Objects.Count();) {
        MapObject& object = m_Objects[i];
        if (object.endTime > 0.0f && object.endTime < now) {
            m_Objects.RemoveAt(i);
            continue;
        }
        // If the entity is gone, the object stays at its last known position until it expires or
        // is removed.
        if (object.entityIndex > 0)
            if (C_BaseEntity* entity = C_BaseEntity::GetEntityAtIndex(object.entityIndex)) {
                object.position = entity->GetWorldPosition();
                object.angles = entity->GetWorldRotation();
                object.angles.y -= 90.0f;
            }
        ++i;
    }
}

void CMapOverview::UpdatePlayers() {
    IGameResources* resources = GameResources();
    if (!resources) return;
    // The loop below overwrites the teams, so the old ones are saved first to detect a change
    // further down. Slots without a connected player keep the reset values, team 1 and health 0.
    int32_t previousTeam[kMaxPlayers];
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        previousTeam[i] = m_Players[i].team;
        m_Players[i].team = 1;
        m_Players[i].health = 0;
    }
    int32_t slots = g_pGlobals ? g_pGlobals->maxClients : 0;
    // The records are a fixed array, so a server with more slots is cut to its size.
    if (slots > kMaxPlayers) slots = kMaxPlayers;
    for (int32_t i = 1; i <= slots; ++i) {
        if (!resources->PlayerIsConnected(i)) continue;
        auto* player = dynamic_cast<C_BasePlayer*>(C_BaseEntity::GetEntityAtIndex(i));
        if (!player) continue;
        PlayerRecord& record = m_Players[i - 1];
        auto* qmPlayer = dynamic_cast<c_qm_player*>(player);
        record.index = i;
        record.maxHealth = qmPlayer ? qmPlayer->m_iMaxHealth : player->GetMaxHealthAmount();
        record.health = resources->PlayerIsAlive(i) ? player->GetHealthAmount() : 0;
        record.team = resources->PlayerTeamOf(i);
        // Changing team sets the name's colour back to white, as the player_team event does.
        if (record.team != previousTeam[i - 1]) record.textColor = Color(255, 255, 255, 255);
        // Team and health are already up to date here; only the icon, position and angles stay as
        // last seen.
        if (player->IsOutOfView()) continue;
        if (qmPlayer && (record.team == 2 || record.team == 3)) {
            const int32_t* icons = record.team == 2 ? m_Icons.ant : m_Icons.termite;
            const int32_t firstClass = record.team == 2 ? 1 : 8;
            // Ant classes run from 1 to 7 and termite classes from 8 to 14. Termite class 10 gives
            // 10 - 8 + 1 = 3, the medic; a class outside its team's range falls back to the larva
            // icon.
            const int32_t slot = qmPlayer->m_current_class - firstClass + 1;
            record.icon = qmPlayer->m_status == kStatusLarva || slot < 1 || slot > 7 ? icons[0] : icons[slot];
        }
        record.position = player->GetWorldPosition();
        record.angles = player->GetWorldRotation();
        record.angles.y -= 90.0f;
    }
}

// ============================================================================
// Game events
// ============================================================================

void CMapOverview::FireGameEvent(IGameEvent* event) {
    if (!event) return;
    const char* type = event->GetName();
    if (!type) return;
    if (std::strcmp(type, "game_newmap") == 0) {
        // Not forced, so news of the level already loaded clears the objects but does not read the
        // settings again.
        SetMap(event->GetString("mapname", ""), false);
        return;
    }
    if (std::strcmp(type, "round_start") == 0) {
        RemoveAllObjects();
        return;
    }
    const bool connect = std::strcmp(type, "player_connect") == 0;
    if (connect || std::strcmp(type, "player_info") == 0) {
        // A missing index becomes -1 and is refused by the range check, which also keeps the array
        // access in bounds.
        const int32_t index = event->GetInt("index", -1);
        if (index < 0 || index >= kMaxPlayers) return;
        PlayerRecord& record = m_Players[index];
        record.index = index;
        record.userid = event->GetInt("userid", 0);
        CopyText(record.name, event->GetString("name", "unknown"));
        // Only a new connection clears team and health; player_info updates the identity of
        // someone already playing.
        if (connect) {
            record.team = 0;
            record.health = 0;
        }
        return;
    }
    // The remaining events name the player by userid, which player_connect or player_info must
    // have stored before. An unknown id is ignored.
    const int32_t userid = event->GetInt("userid", 0);
    PlayerRecord* record = nullptr;
    for (PlayerRecord& r : m_Players)
        if (r.userid == userid) {
            record = &r;
            break;
        }
    if (!record) return;
    if (std::strcmp(type, "player_team") == 0) {
        record->team = event->GetInt("team", 0);
        record->textColor = Color(255, 255, 255, 255);
    } else if (std::strcmp(type, "player_death") == 0) {
        record->health = 0;
    } else if (std::strcmp(type, "player_spawn") == 0) {
        // Holds only until the next UpdatePlayers, which overwrites it with the polled health.
        record->health = 100;
    } else if (std::strcmp(type, "player_disconnect") == 0) {
        *record = PlayerRecord{};
    }
}

CMapOverview* Get_MapOverview() { return g_pMapOverview; }
