// The map overview: a top-down picture of the current map with the players,
// structures, queens, resource and upgrade spots and capture points on it.
// It is the viewport panel "overview", off, as a small inset in the top-right
// corner that follows the local player, or covering the whole screen. Each
// map has a settings file that places its picture in world coordinates; the
// game's structures and queens mark themselves on it as map objects.
//
// Coordinates: world units; "map" units, where the picture spans 0..1024 on
// both axes; and panel pixels.
#pragma once
#include <cstdint>

#include "engine/gameevents.h"
#include "engine/tesselsurface.h"
#include "hud/baseviewport.h"
#include "lattice/color.h"
#include "lattice/utlvector.h"
#include "math/vector.h"
#include "tessel/panel.h"

class ConVar;
class IViewPort;
class KeyValues;

class CMapOverview : public tessel::Panel, public IViewPortPanel, public IGameEventListener2 {
public:
    // Modes: 0 off, 1 small (an inset following the local player), 2 large.
    static constexpr int32_t kModeOff = 0;
    static constexpr int32_t kModeSmall = 1;
    static constexpr int32_t kModeLarge = 2;
    // One record per player slot (entity indexes 1..80).
    static constexpr int32_t kMaxPlayers = 80;
    // Names and object texts, terminator included.
    static constexpr int32_t kTextBytes = 32;
    // The picture's side in map units.
    static constexpr float kMapSize = 1024.0f;
    // Seconds between two updates of the followed entity and the options.
    static constexpr float kUpdateInterval = 0.2f;
    // Map object flag: drawn at yaw 90 on a rotated map.
    static constexpr int32_t kFlagRotateWithMap = 1;
    // A map name longer than this cannot be a level of the game.
    static constexpr int32_t kMapNameBytes = 64;

    struct PlayerRecord {
        int32_t index = 0;
        int32_t userid = 0;
        int32_t icon = 0;  // texture id
        Color textColor;
        char name[kTextBytes] = {};
        int32_t team = 0;
        int32_t health = 0;
        int32_t maxHealth = 0;
        Vector position;
        QAngle angles;  // yaw stored minus 90
    };

    struct MapObject {
        int32_t id = 0;
        int32_t entityIndex = 0;  // 0 none
        int32_t icon = 0;         // texture id; -1 none
        int32_t team = 0;
        Color textColor;
        Color iconColor;
        char text[kTextBytes] = {};
        Vector position;
        QAngle angles;         // yaw stored minus 90
        float endTime = -1.0f;  // game time; -1 never
        float size = 0.0f;      // world units
        float status = -1.0f;   // bar fraction 0..1; -1 no bar
        Color statusColor;
        int32_t flags = 0;
        const char* textPointer = nullptr;  // set only on the copy being drawn
    };

    // The texture ids of the icon set.
    struct IconSet {
        int32_t upgradeLocked = -1, upgradeUnlocked = -1, upgradeCaptured = -1;
        int32_t resourceLocked = -1, resourceUnlocked = -1, resourceCaptured = -1;
        int32_t capturePoint[4] = {-1, -1, -1, -1};  // teams 2, 3, 4, others
        int32_t ant[8] = {-1, -1, -1, -1, -1, -1, -1, -1};      // larva, classes 1..7
        int32_t termite[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // larva, classes 8..14
    };

    // Hidden, mode off; while it lives Get_MapOverview answers it.
    explicit CMapOverview(IViewPort* viewport);
    ~CMapOverview() override;

    tessel::MessageMap* GetMessageMap() override;
    tessel::AnimationVarMap* GetAnimationMap() override;
    // The per-paint refresh and the drawing.
    void Paint() override;
    void ApplyScheme(tessel::IScheme* scheme) override;

    // ---- IViewPortPanel ----
    const char* GetName() override { return "overview"; }
    // "zoom" and "entity", each defaulting to the current value.
    void SetData(KeyValues* data) override;
    void Reset() override { m_flNextUpdate = 0.0f; }
    void Update() override;
    bool NeedsUpdate() override;
    // The map takes no input: showing it never displaces a menu.
    bool HasInputElements() override { return false; }
    void ShowPanel(bool state) override { SetShown(state); }
    tessel::PanelHandle GetVPanel() override { return GetHandle(); }
    bool IsVisible() override { return IsShown(); }
    void SetParent(tessel::PanelHandle parent) override { ReparentToHandle(parent); }

    // ---- IGameEventListener2 ----
    void FireGameEvent(IGameEvent* event) override;

    // ---- Map objects ----
    // Returns the new object's id. A lifetime of 0 or less keeps it until it
    // is removed; a null texture name gives no icon.
    int32_t AddObject(const char* textureName, int32_t entityIndex, float lifetime);
    void SetObjectIcon(int32_t id, const char* textureName, float size);
    // Null clears the text; longer texts are cut to 31 bytes.
    void SetObjectText(int32_t id, const char* text, Color color);
    void SetObjectStatus(int32_t id, float value, Color color);
    void SetObjectPosition(int32_t id, const Vector& position, const QAngle& angles);
    // Nothing when no object has the id.
    void RemoveObject(int32_t id);
    void RemoveAllObjects() { m_Objects.RemoveAll(); }
    int32_t ObjectCount() const { return m_Objects.Count(); }
    const MapObject* FindObject(int32_t id) const;
    const MapObject& ObjectAt(int32_t i) const { return m_Objects[i]; }
    // The texture id cached for a name, made and bound on first use; -1
    // without a surface.
    int32_t LookupTexture(const char* name);
    // The name a cached texture id was made for; null for an unknown id.
    const char* TextureName(int32_t id) const;

    // ---- Mode, centre and zoom ----
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_nMode; }
    float GetZoom() const { return m_fZoom; }
    void SetFollowEntity(int32_t entityIndex) { m_nFollowEntity = entityIndex; }
    int32_t GetFollowEntity() const { return m_nFollowEntity; }
    void SetViewAngle(float yaw) { m_flViewAngle = yaw; }
    // Map units; clamped so the panel never shows past the picture's edge.
    void SetCenter(float x, float y);
    float CenterX() const { return m_flCenterX; }
    float CenterY() const { return m_flCenterY; }
    Vector WorldToMap(const Vector& world) const;
    // Map point to panel pixels (x, y); z carries nothing.
    Vector MapToPanel(const Vector& map) const;
    bool IsInPanel(const Vector& panelPoint) const;

    // ---- Settings ----
    // Loads the map's settings and picture; with force even when the
    // settings already name that map. Objects are removed either way.
    void SetMap(const char* mapName, bool force);
    // Name of the map the settings were loaded for; "" without settings.
    const char* MapName() const;
    int32_t MapTexture() const { return m_nMapTexture; }
    float OriginX() const { return m_flOriginX; }
    float OriginY() const { return m_flOriginY; }
    float Scale() const { return m_flScale; }
    bool IsRotated() const { return m_bRotated; }
    float FullZoom() const { return m_flFullZoom; }
    const IconSet& Icons() const { return m_Icons; }
    const PlayerRecord& PlayerAt(int32_t i) const { return m_Players[i]; }
    float IconSize() const { return m_flIconSize; }
    void GetPanelBounds(float& x, float& y, float& w, float& h) const {
        x = m_flBounds[0], y = m_flBounds[1], w = m_flBounds[2], h = m_flBounds[3];
    }

    // ---- Drawing ----
    // One mark; false when its position lies outside the panel.
    bool DrawIcon(const MapObject& record);
    bool CanPlayerBeSeen(const PlayerRecord& record) const;
    bool CanPlayerNameAndHealthBeSeen(const PlayerRecord& record) const;

    // The per-paint refresh before drawing, and its steps apart.
    void UpdateSizeAndPosition();
    void UpdateFollowEntity();
    void UpdateObjects();
    void UpdatePlayers();

private:
    void LoadIconSet();
    void DrawMapTexture();
    void DrawSpots();
    void DrawCapturePoints();
    void DrawObjects();
    void DrawOtherPlayers();
    void DrawOwnMarker();
    MapObject* FindObjectMutable(int32_t id);
    int32_t CapturePointIcon(int32_t team) const;
    void ClearTextures();

    // The animated zoom; first so the animation variable finds it through
    // the panel base.
    float m_fZoom = 3.0f;

    int32_t m_nMode = kModeOff;
    float m_flBounds[4] = {0.0f, 0.0f, 256.0f, 256.0f};  // x, y, width, height in pixels
    float m_flIconSize = 420.0f;                          // world units
    PlayerRecord m_Players[kMaxPlayers];
    CUtlVector<MapObject> m_Objects;
    int32_t m_nNextObjectId = 0;

    struct TextureEntry {
        char* name = nullptr;  // owned, freed by ClearTextures
        int32_t id = -1;
    };
    CUtlVector<TextureEntry> m_Textures;
    IconSet m_Icons;

    int32_t m_nMapTexture = -1;
    KeyValues* m_pSettings = nullptr;  // owned
    float m_flOriginX = 0.0f, m_flOriginY = 0.0f;  // world position of the picture's upper-left corner
    float m_flScale = 1.0f;                        // world units per map unit
    bool m_bRotated = false;
    float m_flFullZoom = 1.0f;

    float m_flWantedCenterX = 512.0f, m_flWantedCenterY = 512.0f;
    float m_flCenterX = 512.0f, m_flCenterY = 512.0f;
    float m_flViewAngle = 0.0f;  // degrees
    bool m_bFollowAngle = false;
    int32_t m_nFollowEntity = 0;
    bool m_bShowNames = true;
    bool m_bShowHealth = true;
    float m_flNextUpdate = 0.0f;  // game time
    HFont m_hFont = 0;
    bool m_bListening = false;
};

// The live overview; null while the viewport has none.
CMapOverview* Get_MapOverview();

// The overview's options, read by its drawing.
extern ConVar overview_health;
extern ConVar overview_names;
extern ConVar overview_tracks;
extern ConVar overview_locked;
extern ConVar overview_alpha;
