// The engine client: console commands, screen, players, level data, time.
#pragma once
#include <cstdint>

#include "plinth/platform.h"

#define VENGINE_CLIENT_INTERFACE_VERSION "VEngineClient012"

struct QAngle;
struct Vector;
class ISpatialQuery;
class IMaterialSystem;
class IMaterial;
class CPhysCollide;
struct Matrix3x4;
struct Matrix4x4;
struct SentenceData;
struct model_t;
class INetChannelInfo;

// One of the engine's client text messages (its titles file): shown by
// name, with an effect number whose negative values name a message
// destination. The engine owns the record and its texts; the six network
// channels "__NETMESSAGE__1" to "__NETMESSAGE__6" are rewritten by the
// module, their text buffers holding kNetMessageTextBytes.
struct ClientTextMessage {
    static constexpr int32_t kNetMessageTextBytes = 512;
    static constexpr int32_t kNetMessageChannels = 6;
    int32_t effect = 0;  // 0 and 1 fade, 2 types out
    uint8_t r1 = 255, g1 = 255, b1 = 255, a1 = 255;  // main colour
    uint8_t r2 = 255, g2 = 255, b2 = 255, a2 = 255;  // effect 2's highlight
    float x = -1.0f, y = -1.0f;  // screen fractions; -1 centres, other negatives count from the far edge
    float fadein = 0.0f;   // seconds; effect 2: between two characters
    float fadeout = 0.0f;  // seconds
    float holdtime = 0.0f;
    float fxtime = 0.0f;  // effect 2: a new character's settling time
    const char* pFont = nullptr;  // scheme font name, or null for the default
    const char* title = nullptr;  // the message's name
    char* text = nullptr;
};

// What the engine knows of a player slot.
struct PlayerInfo {
    static constexpr int32_t kChecksumBytes = 4;
    static constexpr int32_t kNameBytes = 32;
    // The player's name as the engine has it; not trusted to be terminated.
    char name[kNameBytes] = {};
    bool fakePlayer = false;  // a bot the server runs
    bool isTVRelay = false;   // the spectator-TV relay's slot
    // The checksum of the player's uploaded custom file, in the order the
    // engine keeps its bytes; meaningful only when hasCustomFile is set.
    bool hasCustomFile = false;
    uint8_t customFileChecksum[kChecksumBytes] = {};
    // The player's unique id: 32 raw bytes, compared and stored as bytes.
    static constexpr int32_t kUniqueIdBytes = 32;
    uint8_t uniqueId[kUniqueIdBytes] = {};
};

// How a notify-area line is shown.
struct NotifyPrintInfo {
    int32_t index;       // the line
    float time_to_live;  // seconds
    float color[3];      // 0-1 each
    bool fixed_width_font;
};

class IVEngineClient {
public:
    // Runs the text as if typed at the console.
    virtual void ClientCmd(const char* command) = 0;
    // True when this client watches the game as a spectator-TV relay.
    virtual bool IsSpectatorTV() = 0;
    // The arguments of the console command running now, the command's own
    // name being argument 0; an index past the last gives "".
    virtual int32_t Cmd_Argc() = 0;
    virtual const char* Cmd_Argv(int32_t index) = 0;
    // The local player's view angles as the engine keeps them.
    virtual void GetViewAngles(QAngle& angles) = 0;
    virtual void SetViewAngles(const QAngle& angles) = 0;
    // The engine's time stamp of the latest network update, seconds.
    virtual float GetLastTimeStamp() = 0;
    // Delivers the events the engine has queued for the client.
    virtual void FireEvents() = 0;
    // The entity index of the player with that user id; 0 when none.
    virtual int32_t GetPlayerForUserID(int32_t userID) = 0;
    // The entity index the view is drawn from.
    virtual int32_t GetViewEntity() = 0;
    // The engine's clock, seconds.
    virtual float GetTime() = 0;
    // While true the engine keeps keyboard input for itself (its own
    // meaning); the client then routes every key back to it.
    virtual bool EngineKeepsKeyInput() = 0;
    // Leaves of the loaded world; 0 without a world.
    virtual int32_t GetLeafCount() = 0;
    // The query over the world's leaves (engine-owned); null without a world.
    virtual ISpatialQuery* GetSpatialQuery() = 0;
    // The area that holds all of the given leaves, as the engine decides it.
    virtual int32_t GetLeavesArea(const int32_t* leaves, int32_t count) = 0;
    // True when the box lies outside the current view frustum.
    virtual bool CullBox(const Vector& mins, const Vector& maxs) = 0;
    // True when the box is in the view frustum as seen through the portals
    // of the given area.
    virtual bool DoesBoxTouchAreaFrustum(const Vector& mins, const Vector& maxs, int32_t area) = 0;
    // True when occluders hide the whole box.
    virtual bool IsOccluded(const Vector& mins, const Vector& maxs) = 0;
    // Prints a formatted line on the numbered line of the console's notify
    // area.
    virtual void Con_NPrintf(int32_t line, const char* format, ...) QM_PRINTF_FORMAT(3, 4) = 0;
    // Engine states the client only knows by their effect on interpolation.
    // While true, a single-player game still gives entities that are
    // simulated or animated every tick the full "cl_interp" lag (operation 76).
    virtual bool KeepsFullInterpolationLag() = 0;
    // While true, entities are not interpolated: they stand at their received
    // origin and angles (operation 78).
    virtual bool SuspendsInterpolation() = 0;
    // While true, a history that ran out is held, never carried forward
    // (operation 79).
    virtual bool SuspendsExtrapolation() = 0;
    // True while renderables must not fade by the view's screen-size setting.
    virtual bool SuppressesViewScreenFade() = 0;
    // The material system the engine draws through from now on.
    virtual void UseMaterialSystem(IMaterialSystem* materials) = 0;
    // The client text message of that name; null when the engine has none.
    virtual ClientTextMessage* TextMessageGet(const char* name) = 0;
    // Zeroed memory for save data, count elements of size bytes; null when refused.
    virtual void* SaveAllocMemory(uint32_t count, uint32_t size) = 0;
    // Returns memory from SaveAllocMemory; null is ignored.
    virtual void SaveFreeMemory(void* memory) = 0;
    // Mouse and joystick input: the engine window's size in pixels, and a
    // key event for the engine's own key handling (down 1, up 0).
    virtual void GetScreenSize(int32_t& wide, int32_t& tall) = 0;
    virtual void KeyEvent(int32_t keyCode, int32_t down) = 0;
    // Reads one token of zero-terminated text from `data` into `token`
    // (at most size - 1 characters, always terminated): blanks and line ends
    // separate tokens, "{" and "}" stand alone, a double-quoted text is one
    // token without its quotes, "//" comments are skipped. Returns where
    // reading goes on; null once the text is used up (the token is then
    // empty). A null `data` gives an empty token and null.
    virtual const char* ParseText(const char* data, char* token, int32_t size) = 0;

    // ---- The local player ----
    // The entity index of this client's own player.
    virtual int32_t GetLocalPlayer() = 0;
    // True while the game is paused.
    virtual bool IsPaused() = 0;

    // ---- Demo playback, players' information, server commands, file copy ----
    // True while a recorded demo plays back.
    virtual bool IsPlayingDemo() = 0;
    // The engine's information on the player in entity index `entityIndex`;
    // false (and `info` untouched) for an empty or unknown slot.
    virtual bool GetPlayerInfo(int32_t entityIndex, PlayerInfo* info) = 0;
    // Sends a console command to the server; an unreliable one may be lost
    // on the way.
    virtual void ServerCmd(const char* command, bool reliable = true) = 0;
    // Copies one game file to another name; false when the source is missing
    // or the copy fails.
    virtual bool CopyLocalFile(const char* source, const char* destination) = 0;

    // ---- Collision debug drawing (appended) ----
    // Draws a collision model as a wireframe at the transform, in the
    // material (null: the engine's own wireframe material) and colour.
    virtual void DebugDrawPhysCollide(const CPhysCollide* collide, IMaterial* material,
                                      const Matrix3x4& transform, uint8_t r, uint8_t g, uint8_t b,
                                      uint8_t a) = 0;

    // ---- Prediction ----
    // True once the client is connected, signed on and receiving updates.
    virtual bool IsInGame() = 0;
    // Prints a formatted line on a numbered line of the notify area, for the
    // record's duration in its colour.
    virtual void Con_NXPrintf(const NotifyPrintInfo* info, const char* format, ...)
        QM_PRINTF_FORMAT(3, 4) = 0;

    // ---- Shadows (appended) ----
    // The level's light colour as the map sets it, three factors 0..1; the
    // shadow tint is derived from it.
    virtual void GetLevelColor(Vector& rgb) = 0;
    // ---- Speech (appended) ----
    // The sentence data of a playing sound (the handle the voice system put
    // into an entity's mouth record); null when the sound has none. The
    // engine owns the record.
    virtual const SentenceData* GetSentence(int32_t soundHandle) = 0;
    // Length of the playing sound in seconds; 0 when unknown.
    virtual float GetSentenceLength(int32_t soundHandle) = 0;

    // ---- Box tests (appended) ----
    // The engine's two tests of a world box against what the player can see
    // (operations 34 and 35): each answers 1 or 0, by the engine's own rules.
    // A beam ring is drawn only when the first answers 1 (its frustum cull
    // follows); a ragdoll goes when the first answers 0 or the second 1.
    virtual int32_t IsBoxVisible(const Vector& mins, const Vector& maxs) = 0;
    virtual int32_t IsBoxInViewCluster(const Vector& mins, const Vector& maxs) = 0;

    // ---- Game directory (appended) ----
    // The game's own folder as the operating system names it (an absolute
    // path on a real installation); never null.
    virtual const char* GetGameDirectory() = 0;
    // ---- Level name (appended; the engine's operation 52) ----
    // The loaded level's path as the server named it (for example
    // "maps/Hill.bsp"); "" without a level. The engine owns the text.
    virtual const char* GetLevelName() = 0;
    // ---- Client-side props (appended; the engine's operations 87 and 88) ----
    // The loaded level's entity text; never null ("" without a level). The
    // engine owns the text until the level ends.
    virtual const char* GetMapEntitiesString() = 0;
    // True when the engine wants no client-side props made; what it weighs
    // is its own.
    virtual bool RefusesClientProps() = 0;
    // ---- Occluders (appended) ----
    // Switches the map's occluder of that number on or off.
    virtual void SetOccluderActive(int32_t occluderIndex, bool active) = 0;
    // ---- Lighting (appended) ----
    // The light arriving at a world point, linear colour per channel;
    // clamped keeps each channel within 0..1.
    virtual void GetLightForPoint(const Vector& position, bool clamped, Vector& light) = 0;
    // ---- World settings (appended) ----
    // The occlusion system's thresholds: occludees larger than the first
    // screen area are never culled, occluders smaller than the second are
    // not used.
    virtual void SetOcclusionParameters(float maxOccludeeArea, float minOccluderArea) = 0;
    // ---- View frame (appended) ----
    // Screen width over height.
    virtual float GetScreenAspectRatio() = 0;
    virtual bool SupportsHDR() = 0;
    // The graphics feature level the engine runs at (for example 80, 90).
    virtual int32_t GetDXSupportLevel() = 0;
    // Whether the 3-D sky box can be seen from a point.
    virtual bool IsSkyboxVisibleFromPoint(const Vector& point) = 0;
    // The matrix of the view being drawn from world to screen (-1..1).
    virtual const Matrix4x4& WorldToScreenMatrix() = 0;
    // Where the listener and the engine's own view-dependent work stand.
    virtual void SetListenerView(const Vector& origin, const QAngle& angles) = 0;
    // Notices around a drawn frame, in the order the view renderer gives them.
    virtual void FrameBegin() = 0;
    virtual void FrameEnd() = 0;
    virtual void SceneDone() = 0;
    virtual void PostProcessBegin() = 0;
    virtual void ScreenEffectsRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
    // True when the engine draws the screen-space effects of this view itself.
    virtual bool SkipsScreenEffects() = 0;
    // ---- Detail props (appended) ----
    // The loaded map's game lump of that identifier (four characters as a
    // big-endian number): its version and size in bytes, 0 for both when the
    // map has none. LoadGameLump copies the lump into the buffer when size
    // is at least the lump's; false when missing or too small.
    virtual int32_t GetGameLumpVersion(int32_t id) = 0;
    virtual int32_t GetGameLumpSize(int32_t id) = 0;
    virtual bool LoadGameLump(int32_t id, void* buffer, int32_t size) = 0;
    // Loads a model by path; prop marks one the engine keeps for static
    // drawing. Null when the engine has no such model.
    virtual const model_t* LoadModel(const char* name, bool prop) = 0;
    // Operation 45: turns a linear lighting sum into the colour the
    // renderer multiplies with, in place.
    virtual void LinearToRenderColor(Vector& color) = 0;
    // Operation 46: the current brightness of a light style (0 = off).
    virtual float LightStyleValue(int32_t style) = 0;
    // Operation 47: the world's light at a point as seen along a direction
    // (null: from every side), linear; clamped keeps each channel in 0..1.
    virtual void ComputeLighting(const Vector& point, const Vector* normal, bool clamped, Vector& color) = 0;
    // ---- Surface colour at a hit (appended) ----
    // Traces the world from start to end and gives the light falling on the
    // first surface hit and that surface's material colour, linear 0..1;
    // both (0, 0, 0) when nothing is hit.
    virtual void TraceLineMaterialAndLighting(const Vector& start, const Vector& end, Vector& diffuseLight,
                                              Vector& baseColor) = 0;

    // ---- The engine's own pictures ----
    // True while the engine draws its loading screen.
    virtual bool IsDrawingLoadingImage() = 0;
    // True while the engine wants the paused picture held back.
    virtual bool HoldsBackPausedImage() = 0;
    // The channel to the server; null while not connected.
    virtual INetChannelInfo* GetNetChannelInfo() = 0;

    // ---- Lighting from each side (appended) ----
    // As ComputeLighting, and the light arriving along each axis into
    // `sides` (+x, -x, +y, -y, +z, -z; six entries).
    virtual void ComputeLightingSides(const Vector& point, const Vector* normal, bool clamped, Vector& color,
                                      Vector* sides) = 0;
    // ---- Connection (appended) ----
    // True while the client has a connection to a server, signed on or not.
    virtual bool IsConnected() = 0;

    // ---- The user interface's language (appended) ----
    // The language the game's menus use ("english"), cut to fit and always
    // terminated.
    virtual void GetUILanguage(char* destination, int32_t bytes) = 0;

protected:
    ~IVEngineClient() = default;
};
