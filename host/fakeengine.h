// The engine as the client's start-up sees it: an application factory and a
// physics factory that hand out in-memory engine objects by version string,
// with a log of every name asked for and the power to refuse any of them.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/datacache.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/enginesound.h"
#include "engine/enginetessel.h"
#include "engine/enginetools.h"
#include "engine/enginetrace.h"
#include "engine/gameui.h"
#include "engine/globals.h"
#include "engine/inputsystem.h"
#include "engine/interface.h"
#include "engine/materialstub.h"
#include "engine/media.h"
#include "engine/physics.h"
#include "engine/spatialpartition.h"
#include "engine/stringtables.h"
#include "engine/tessel.h"
#include "host/debugoverlay.h"
#include "host/engineeffects.h"
#include "host/fakeavi.h"
#include "host/fakecolorcorrection.h"
#include "host/fakecvar.h"
#include "host/fakedatacache.h"
#include "host/fakefilesystem.h"
#include "host/fakegameui.h"
#include "host/fakeinputdevices.h"
#include "host/fakematerialstub.h"
#include "host/fakematerialsystem.h"
#include "host/fakemodelrender.h"
#include "host/fakepartition.h"
#include "host/fakephysics.h"
#include "host/fakerandom.h"
#include "host/fakesentences.h"
#include "host/fakeshaderapi.h"
#include "host/fakeshadowmgr.h"
#include "host/fakesound.h"
#include "host/fakestaticprops.h"
#include "host/gameevents.h"
#include "host/guiinput.h"
#include "host/guilocalize.h"
#include "host/guipanels.h"
#include "host/guipump.h"
#include "host/guischeme.h"
#include "host/guisurface.h"
#include "host/guisystem.h"
#include "host/guitoolkit.h"
#include "host/leafworld.h"
#include "host/modeltable.h"
#include "host/occluderlog.h"
#include "host/scenefilecache.h"
#include "host/stringtables.h"
#include "host/textmessages.h"
#include "host/toolframework.h"
#include "host/traceworld.h"
#include "math/vector.h"
#include "trellis/trellis.h"

namespace host {

// One ordered log of the engine calls whose order the frame relies on
// (locks, partition suppression, event firing); tests add their own marks.
// Read and written as the list of lines it is; forgotten like every fake's
// records.
struct CallLog : std::vector<std::string> {
    void Forget() { clear(); }
    bool HoldsNothing() const { return empty(); }
};

// Objects by version string. Every request is logged in order, answered or
// not; a refused name is answered with null and return code 1.
class FakeFactory {
public:
    void Add(const std::string& name, void* object) { m_objects[name] = object; }
    void Refuse(const std::string& name) { m_refused.insert(name); }
    void Get(const char* name, void** out, int32_t* returnCode);
    const std::vector<std::string>& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }

private:
    std::map<std::string, void*> m_objects;
    std::set<std::string> m_refused;
    std::vector<std::string> m_log;
};

class FakeEngineClient final : public IVEngineClient {
public:
    // Logs the command, then runs it on the console when one is attached,
    // as the engine's console would.
    void ClientCmd(const char* command) override;
    bool IsSpectatorTV() override {
        Asked("IsSpectatorTV");
        return m_spectatorTV;
    }
    // The arguments of the command the attached console runs now.
    int32_t Cmd_Argc() override;
    const char* Cmd_Argv(int32_t index) override;
    void GetViewAngles(QAngle& angles) override;
    void SetViewAngles(const QAngle& angles) override;
    float GetLastTimeStamp() override { return m_lastTimeStamp; }
    void FireEvents() override;
    // Players are known by user id only once the host names them.
    int32_t GetPlayerForUserID(int32_t userID) override;
    int32_t GetViewEntity() override {
        Asked("GetViewEntity");
        return m_viewEntity;
    }
    float GetTime() override { return m_time; }
    bool EngineKeepsKeyInput() override { return m_keepsKeys; }
    // The world operations answer from the attached leaf world (leafworld.cpp).
    int32_t GetLeafCount() override;
    ISpatialQuery* GetSpatialQuery() override;
    int32_t GetLeavesArea(const int32_t* leaves, int32_t count) override;
    bool CullBox(const Vector& mins, const Vector& maxs) override;
    bool DoesBoxTouchAreaFrustum(const Vector& mins, const Vector& maxs, int32_t area) override;
    bool IsOccluded(const Vector& mins, const Vector& maxs) override;
    // Recorded, not shown.
    void Con_NPrintf(int32_t line, const char* format, ...) override QM_PRINTF_FORMAT(3, 4);
    // The interpolation states answer what the host set; all false at first.
    bool KeepsFullInterpolationLag() override { return m_fullInterpolationLag; }
    bool SuspendsInterpolation() override { return m_suspendsInterpolation; }
    bool SuspendsExtrapolation() override { return m_suspendsExtrapolation; }
    bool SuppressesViewScreenFade() override { return m_suppressesViewFade; }
    // Recorded; "UseMaterialSystem" also goes to the material log.
    void UseMaterialSystem(IMaterialSystem* materials) override;
    // Answered from the attached store; null without one.
    ClientTextMessage* TextMessageGet(const char* name) override;
    // Save memory comes from the host's heap and is counted (savememory.cpp).
    void* SaveAllocMemory(uint32_t count, uint32_t size) override;
    void SaveFreeMemory(void* memory) override;
    // Mouse input: the engine window's size (1024 x 768 unless set), and the
    // key events the client sends, logged.
    void GetScreenSize(int32_t& wide, int32_t& tall) override {
        wide = m_screenWide;
        tall = m_screenTall;
    }
    void KeyEvent(int32_t keyCode, int32_t down) override { m_keyEvents.Record(keyCode, down); }
    // The real tokenizer of host/texttokenizer.h.
    const char* ParseText(const char* data, char* token, int32_t size) override;
    void SetScreenSize(int32_t wide, int32_t tall) {
        m_screenWide = wide;
        m_screenTall = tall;
    }
    KeyEventLog& KeyEvents() { return m_keyEvents; }

    // ---- The local player ----
    // The index the engine names as this client's player; 0 (the world, so
    // no player) unless set.
    int32_t GetLocalPlayer() override { return m_localPlayerIndex; }
    bool IsPaused() override {
        Asked("IsPaused");
        return m_paused;
    }
    void SetLocalPlayerIndex(int32_t index) { m_localPlayerIndex = index; }
    void SetPaused(bool paused) { m_paused = paused; }

    // ---- Demo playback, player slots, server commands, file copy ----
    // Demo playback is off unless set.
    bool IsPlayingDemo() override {
        Asked("IsPlayingDemo");
        return m_playingDemo;
    }
    void SetPlayingDemo(bool playing) { m_playingDemo = playing; }
    // Answers the information a test set for the slot; other slots are empty.
    bool GetPlayerInfo(int32_t entityIndex, PlayerInfo* info) override;
    void SetPlayerInfo(int32_t entityIndex, const PlayerInfo& info) { m_playerInfo[entityIndex] = info; }
    void ClearPlayerInfo(int32_t entityIndex) { m_playerInfo.erase(entityIndex); }
    // Every player-information question, answered or not.
    int32_t PlayerInfoQueries() const { return m_playerInfoQueries; }
    // Recorded in order, not run.
    void ServerCmd(const char* command, bool reliable = true) override {
        m_serverCommands.emplace_back(command ? command : "");
        m_serverCommandReliable.push_back(reliable);
    }
    const std::vector<std::string>& ServerCommands() const { return m_serverCommands; }
    // Whether each of ServerCommands() was sent reliably, in the same order.
    const std::vector<bool>& ServerCommandReliability() const { return m_serverCommandReliable; }
    void ClearServerCommands() {
        m_serverCommands.clear();
        m_serverCommandReliable.clear();
    }
    // Copies through the attached file system (its sandbox rules apply);
    // false without one. Every request is recorded as "source>destination".
    bool CopyLocalFile(const char* source, const char* destination) override;
    void AttachFileSystem(FakeFileSystem* fileSystem) { m_fileSystem = fileSystem; }
    const std::vector<std::string>& FileCopies() const { return m_fileCopies; }

    struct NotifyLine {
        int32_t line;
        std::string text;
    };
    void AttachLeafWorld(LeafWorld* world) { m_leafWorld = world; }
    void AttachTextMessages(TextMessageStore* store) { m_textMessages = store; }
    // The engine's notify lines are fixed slots that a print overwrites; the
    // fake keeps the prints in order for tests, but only the first
    // kMaxNotifyRecords since the last clear, so code that warns per item in
    // a steady loop costs nothing here once the record is full.
    static constexpr size_t kMaxNotifyRecords = 256;
    const std::vector<NotifyLine>& NotifyLines() const { return m_notifyLines; }
    int64_t NotifyLinesDropped() const { return m_notifyDropped; }
    void ClearNotifyLines() {
        m_notifyLines.clear();
        m_notifyDropped = 0;
    }

    void AttachConsole(FakeEngineCvar* console) { m_console = console; }
    void AttachLog(CallLog* log) { m_log = log; }
    // The engine states a drawn frame depends on (spectator TV, demo, pause,
    // view entity, screen aspect, HDR, feature level, sky) answer what was
    // set, and every question goes to the log under the operation's name, so
    // a frame's log shows where the module asked.
    void Asked(const char* query) {
        if (m_log) m_log->emplace_back(query);
    }
    void SetSpectatorTV(bool on) { m_spectatorTV = on; }
    void SetLastTimeStamp(float time) { m_lastTimeStamp = time; }
    // Where the network layer writes each snapshot's time stamp.
    float* LastTimeStampSlot() { return &m_lastTimeStamp; }
    void SetViewEntity(int32_t index) { m_viewEntity = index; }
    void SetKeepsFullInterpolationLag(bool keeps) { m_fullInterpolationLag = keeps; }
    void SetSuspendsInterpolation(bool suspends) { m_suspendsInterpolation = suspends; }
    void SetSuspendsExtrapolation(bool suspends) { m_suspendsExtrapolation = suspends; }
    void SetSuppressesViewScreenFade(bool suppresses) { m_suppressesViewFade = suppresses; }
    // Every material system the client named, in order.
    const std::vector<IMaterialSystem*>& MaterialSystemsUsed() const { return m_materialSystemsUsed; }
    void AttachMaterialLog(CallLog* log) { m_materialLog = log; }
    void SetTime(float time) { m_time = time; }
    void SetKeepsKeyInput(bool keeps) { m_keepsKeys = keeps; }
    void SetUserIdPlayer(int32_t userID, int32_t entityIndex) { m_userIds[userID] = entityIndex; }
    const std::vector<std::string>& Commands() const { return m_commands; }
    void ClearCommands() { m_commands.clear(); }
    // Drops what the client was recorded asking for: commands, server
    // commands, file copies, notify lines and records, key events, material
    // systems named, collision draws, occluder switches, occlusion pairs and
    // models loaded. What a test set up (answers, players, lumps, lights)
    // and the plain counts stay.
    void Forget();
    // True when none of what Forget drops is held.
    bool HoldsNothing() const;
    // Times the client read and wrote the view angles.
    int ViewAngleReads() const { return m_angleReads; }
    int ViewAngleWrites() const { return m_angleWrites; }
    // The angles as they stand, without counting a read.
    const QAngle& ViewAngles() const { return m_viewAngles; }
    int FireEventsCalls() const { return m_fireEvents; }
    // Save-memory blocks handed out and returned so far.
    int SaveAllocations() const { return m_saveAllocs; }
    int SaveFrees() const { return m_saveFrees; }

private:
    FakeEngineCvar* m_console = nullptr;
    CallLog* m_log = nullptr;
    bool m_spectatorTV = false;
    QAngle m_viewAngles;
    int m_angleReads = 0;
    int m_angleWrites = 0;
    bool m_keepsKeys = false;
    float m_lastTimeStamp = 0.0f;
    float m_time = 0.0f;
    int32_t m_viewEntity = 0;
    bool m_fullInterpolationLag = false;
    bool m_suspendsInterpolation = false;
    bool m_suspendsExtrapolation = false;
    bool m_suppressesViewFade = false;
    std::vector<IMaterialSystem*> m_materialSystemsUsed;
    CallLog* m_materialLog = nullptr;
    int m_fireEvents = 0;
    int m_saveAllocs = 0;
    int m_saveFrees = 0;
    std::map<int32_t, int32_t> m_userIds;
    std::vector<std::string> m_commands;
    LeafWorld* m_leafWorld = nullptr;
    std::vector<NotifyLine> m_notifyLines;
    int64_t m_notifyDropped = 0;
    TextMessageStore* m_textMessages = nullptr;
    int32_t m_screenWide = 1024;
    int32_t m_screenTall = 768;
    KeyEventLog m_keyEvents;
    int32_t m_localPlayerIndex = 0;
    bool m_paused = false;
    bool m_playingDemo = false;
    std::map<int32_t, PlayerInfo> m_playerInfo;
    int32_t m_playerInfoQueries = 0;
    std::vector<std::string> m_serverCommands;
    std::vector<bool> m_serverCommandReliable;
    FakeFileSystem* m_fileSystem = nullptr;
    std::vector<std::string> m_fileCopies;

public:
    // ---- Collision debug drawing ----
    struct CollideDraw {
        const CPhysCollide* collide = nullptr;
        IMaterial* material = nullptr;
        Matrix3x4 transform;
        uint8_t r = 0, g = 0, b = 0, a = 0;
    };
    // Recorded in order, not drawn.
    void DebugDrawPhysCollide(const CPhysCollide* collide, IMaterial* material, const Matrix3x4& transform,
                              uint8_t r, uint8_t g, uint8_t b, uint8_t a) override {
        m_collideDraws.push_back(CollideDraw{collide, material, transform, r, g, b, a});
    }
    const std::vector<CollideDraw>& CollideDraws() const { return m_collideDraws; }
    void ClearCollideDraws() { m_collideDraws.clear(); }

private:
    std::vector<CollideDraw> m_collideDraws;

public:
    // ---- Prediction (notifyarea.cpp) ----
    // In game unless set otherwise.
    bool IsInGame() override { return m_inGame; }
    void SetInGame(bool inGame) { m_inGame = inGame; }
    // Recorded with the line's duration, colour and font, not shown.
    void Con_NXPrintf(const NotifyPrintInfo* info, const char* format, ...) override QM_PRINTF_FORMAT(3, 4);
    void GetLevelColor(Vector& rgb) override { rgb = levelColor; }
    // The last box IsBoxVisible was asked about (boxtests.cpp).
    Vector lastVisibleBoxMins{0.0f, 0.0f, 0.0f};
    Vector lastVisibleBoxMaxs{0.0f, 0.0f, 0.0f};
    // What GetLevelColor answers; a test sets it before a level starts.
    Vector levelColor{0.0f, 0.0f, 0.0f};
    struct NotifyRecord {
        int32_t line;
        float duration;  // seconds
        float colour[3];
        bool fixedWidth;
        std::string text;
    };
    const std::vector<NotifyRecord>& NotifyRecords() const { return m_notifyRecords; }
    void ClearNotifyRecords() { m_notifyRecords.clear(); }

private:
    bool m_inGame = true;
    std::vector<NotifyRecord> m_notifyRecords;

public:
    // ---- Speech ----
    // Answered from the sentences set here; none without.
    const SentenceData* GetSentence(int32_t soundHandle) override {
        return sentences ? sentences->Sentence(soundHandle) : nullptr;
    }
    float GetSentenceLength(int32_t soundHandle) override {
        return sentences ? sentences->Length(soundHandle) : 0.0f;
    }
    FakeSentences* sentences = nullptr;  // not owned
    // ---- Ragdoll retirement (boxtests.cpp) ----
    // A region set by SetBoxTests answers what was set for it when the box
    // asked about touches it (the first such region, in the order set;
    // setting the same region again replaces its answers); any other box
    // answers the defaults: visible (1) and not in the view cluster (0).
    // Every question is counted.
    int32_t IsBoxVisible(const Vector& mins, const Vector& maxs) override;
    int32_t IsBoxInViewCluster(const Vector& mins, const Vector& maxs) override;
    void SetBoxTests(const Vector& mins, const Vector& maxs, int32_t visible, int32_t inViewCluster);
    void SetDefaultBoxTests(int32_t visible, int32_t inViewCluster) {
        m_defaultBoxAnswers = {visible, inViewCluster};
    }
    void ClearBoxTests() { m_boxAnswers.clear(); }
    int BoxTestCalls() const { return m_boxTestCalls; }
    // ---- Level name ----
    // "" until a test or the session names the level.
    const char* GetLevelName() override { return levelName.c_str(); }
    std::string levelName;
    // ---- Client-side props ----
    // The level's entity text as a test or the session sets it.
    const char* GetMapEntitiesString() override { return mapEntities.c_str(); }
    std::string mapEntities;
    bool RefusesClientProps() override { return refuseClientProps; }
    bool refuseClientProps = false;
    // ---- Lighting ----
    // A point answers the colour of the last scripted region holding it
    // (bounds included), else `light`; clamped to 0..1 per channel when
    // asked. The last point asked and the number of questions are kept.
    void GetLightForPoint(const Vector& position, bool clamped, Vector& out) override;
    void ScriptLight(const Vector& mins, const Vector& maxs, const Vector& colour) {
        lightRegions.push_back({mins, maxs, colour});
    }
    void ScriptLightAt(const Vector& point, const Vector& colour) { ScriptLight(point, point, colour); }
    struct LightRegion {
        Vector mins, maxs, colour;
    };
    std::vector<LightRegion> lightRegions;
    Vector light{0.5f, 0.5f, 0.5f};
    Vector lastLightPoint;
    bool lastLightClamped = false;  // whether the last question asked for clamping
    int lightQueries = 0;
    // ---- World settings ----
    // Every occlusion pair the client sent, in order.
    void SetOcclusionParameters(float maxOccludeeArea, float minOccluderArea) override {
        occlusionParameters.push_back({maxOccludeeArea, minOccluderArea});
    }
    struct OcclusionParameters {
        float maxOccludeeArea;
        float minOccluderArea;
    };
    std::vector<OcclusionParameters> occlusionParameters;

private:
    struct BoxAnswer {
        Vector mins;
        Vector maxs;
        int32_t visible;
        int32_t inViewCluster;
    };
    const BoxAnswer* FindBoxAnswer(const Vector& mins, const Vector& maxs) const;
    std::vector<BoxAnswer> m_boxAnswers;
    struct {
        int32_t visible = 1;
        int32_t inViewCluster = 0;
    } m_defaultBoxAnswers;
    int m_boxTestCalls = 0;

public:
    // ---- Game directory ----
    // What SetGameDirectory set; without it, the attached file system's
    // sandbox folder, as an engine names its game folder absolutely; "" when
    // neither is there.
    const char* GetGameDirectory() override;
    void SetGameDirectory(const std::string& folder) { m_gameDirectory = folder; }
    // ---- Occluders: recorded, nothing is culled ----
    void SetOccluderActive(int32_t occluderIndex, bool active) override {
        occluders.Add(occluderIndex, active);
    }
    OccluderLog occluders;

private:
    std::string m_gameDirectory;

public:
    // ---- View frame (viewframe.cpp) ----
    // Width over height of the screen size set (4:3 at first).
    float GetScreenAspectRatio() override {
        Asked("GetScreenAspectRatio");
        return m_screenTall ? static_cast<float>(m_screenWide) / static_cast<float>(m_screenTall) : 1.0f;
    }
    bool SupportsHDR() override {
        Asked("SupportsHDR");
        return supportsHdr;
    }
    int32_t GetDXSupportLevel() override {
        Asked("GetDXSupportLevel");
        return dxLevel;
    }
    bool IsSkyboxVisibleFromPoint(const Vector&) override {
        Asked("IsSkyboxVisibleFromPoint");
        return skyVisible;
    }
    // The attached render view's matrix; identity without one.
    const Matrix4x4& WorldToScreenMatrix() override;
    void SetListenerView(const Vector& origin, const QAngle& angles) override {
        listenerOrigin = origin;
        listenerAngles = angles;
    }
    // The notices go to the frame log in order.
    void FrameBegin() override;
    void FrameEnd() override;
    void SceneDone() override;
    void PostProcessBegin() override;
    void ScreenEffectsRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool SkipsScreenEffects() override { return skipsScreenEffects; }

    void AttachRenderView(const FakeRenderView* renderView) { m_renderView = renderView; }
    bool supportsHdr = false;
    int32_t dxLevel = 90;
    bool skyVisible = false;
    bool skipsScreenEffects = false;
    Vector listenerOrigin;
    QAngle listenerAngles;

private:
    const FakeRenderView* m_renderView = nullptr;

public:
    // ---- Detail props (gamelumps.cpp) ----
    // The map's game lumps by identifier, as a test or the session set them;
    // a missing one answers version and size 0 and does not load.
    struct GameLump {
        int32_t version = 0;
        std::vector<uint8_t> bytes;
    };
    void SetGameLump(int32_t id, int32_t version, std::vector<uint8_t> bytes) {
        gameLumps[id] = GameLump{version, std::move(bytes)};
    }
    int32_t GetGameLumpVersion(int32_t id) override;
    int32_t GetGameLumpSize(int32_t id) override;
    bool LoadGameLump(int32_t id, void* buffer, int32_t size) override;
    std::map<int32_t, GameLump> gameLumps;
    // Models load from the attached model table by name; an unknown name is
    // added there as a studio model with small bounds (a ".kmt" name as a
    // sprite). Each name asked is kept in order.
    const model_t* LoadModel(const char* name, bool prop) override;
    void AttachModelTable(ModelTable* table) { m_modelTable = table; }
    std::vector<std::string> modelsLoaded;
    // Lighting: every point answers pointLight unless lightAt is set; light
    // styles answer their lightStyles entry (style 0 is 1 and others 0 unless
    // set); the conversion to render colour multiplies by renderColorScale.
    void LinearToRenderColor(Vector& color) override { color = color * renderColorScale; }
    float LightStyleValue(int32_t style) override;
    void ComputeLighting(const Vector& point, const Vector* normal, bool clamped, Vector& color) override;
    // The world's surfaces all answer worldMaterialColor under worldLighting
    // wherever the trace goes; the last segment asked is kept.
    void TraceLineMaterialAndLighting(const Vector& start, const Vector& end, Vector& diffuseLight,
                                      Vector& baseColor) override {
        ++materialTraces;
        lastMaterialTrace[0] = start;
        lastMaterialTrace[1] = end;
        diffuseLight = worldLighting;
        baseColor = worldMaterialColor;
    }
    Vector worldMaterialColor{1.0f, 1.0f, 1.0f};
    Vector worldLighting{1.0f, 1.0f, 1.0f};
    Vector lastMaterialTrace[2];
    int32_t materialTraces = 0;
    bool IsDrawingLoadingImage() override {
        Asked("IsDrawingLoadingImage");
        return drawingLoadingImage;
    }
    bool HoldsBackPausedImage() override {
        Asked("HoldsBackPausedImage");
        return holdsBackPausedImage;
    }
    bool drawingLoadingImage = false;
    bool holdsBackPausedImage = false;
    // The light as ComputeLighting gives it; each side answers sideLights
    // when set, else the light itself.
    void ComputeLightingSides(const Vector& point, const Vector* normal, bool clamped, Vector& color,
                              Vector* sides) override;
    Vector (*sideLights)(const Vector& point, int32_t side) = nullptr;
    // Borrowed; null answers "not connected".
    INetChannelInfo* GetNetChannelInfo() override {
        Asked("GetNetChannelInfo");
        return netChannel;
    }
    INetChannelInfo* netChannel = nullptr;
    // "english" unless a test sets another.
    void GetUILanguage(char* destination, int32_t bytes) override;
    std::string uiLanguage = "english";
    // Connected unless set otherwise.
    bool IsConnected() override { return connected; }
    bool connected = true;
    Vector pointLight{0.0f, 0.0f, 0.0f};
    Vector (*lightAt)(const Vector& point) = nullptr;
    std::map<int32_t, float> lightStyles;
    float renderColorScale = 1.0f;
    int lightingQueries = 0;

private:
    ModelTable* m_modelTable = nullptr;
};

// Counts lock pairs; a lock that is ended more often than begun is counted
// as unbalanced.
class FakeMDLCache final : public IMDLCache {
public:
    void BeginLock() override;
    void EndLock() override;
    const uint32_t* GetSerialAddress() override { return m_serial; }

    void AttachLog(CallLog* log) { m_log = log; }
    // The serial the cache answers with: the model store's once attached.
    void AttachSerial(const uint32_t* serial) { m_serial = serial ? serial : &m_ownSerial; }

    int Begins() const { return m_begins; }
    int Ends() const { return m_ends; }
    int Depth() const { return m_depth; }
    int MaxDepth() const { return m_maxDepth; }
    int Unbalanced() const { return m_unbalanced; }

private:
    CallLog* m_log = nullptr;
    int m_begins = 0, m_ends = 0, m_depth = 0, m_maxDepth = 0, m_unbalanced = 0;
    uint32_t m_ownSerial = 1;
    const uint32_t* m_serial = &m_ownSerial;
};

class FakeInputSystem final : public IInputSystem {
public:
    void StopRumble() override { ++m_stopRumbles; }
    int StopRumbles() const { return m_stopRumbles; }
    // The scripted joystick answers presence and readings.
    bool IsJoystickPresent() override { return joystick.present; }
    int32_t GetAnalogValue(int32_t axisCode) override { return joystick.Reading(axisCode); }
    FakeJoystick joystick;

private:
    int m_stopRumbles = 0;
};

// The engine's root panels by number, from the host's panel tree.
class FakeEngineTessel final : public IEngineTessel {
public:
    uint32_t GetPanel(int32_t rootPanel) override;
    bool IsGameUIVisible() override { return m_gameUIVisible; }
    void SetGameUIVisible(bool visible) { m_gameUIVisible = visible; }
    void AttachRoots(const EngineRootPanels* roots) { m_roots = roots; }
    std::vector<int32_t> PanelsAsked() const { return m_asked; }
    // An absent root panel answers 0.
    void SetAbsent(int32_t rootPanel, bool absent) {
        if (absent)
            m_absent.insert(rootPanel);
        else
            m_absent.erase(rootPanel);
    }

private:
    const EngineRootPanels* m_roots = nullptr;
    std::vector<int32_t> m_asked;
    std::set<int32_t> m_absent;
    bool m_gameUIVisible = false;
};

// Engine objects the start-up only binds: distinct, non-null, no behaviour.
template <typename Interface>
class BoundOnly final : public Interface {};

// One engine: every object start-up binds, the two factories over them and
// the globals record handed to the client. The factory functions answer for
// the engine made current last.
class FakeEngine {
public:
    FakeEngine();
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    void MakeCurrent();
    // The engine made current last; null when it is gone.
    static FakeEngine* Current();
    static CreateInterfaceFn AppSystemFactory();
    static CreateInterfaceFn PhysicsFactory();

    // Every name the client's start-up asks of the application factory when
    // all are present, in the order it asks them.
    static const std::vector<std::string>& StartupBindingOrder();
    static const std::vector<std::string>& PhysicsBindingOrder();

    FakeFactory app;
    FakeFactory physics;
    EngineGlobals globals{};

    // Lock, partition and event-firing calls in order (see CallLog), and
    // the frame's drawing: render view, material system and engine client
    // calls and the module's profiler scopes entered while a view is pushed
    // ("scope <name>").
    CallLog frameLog;

    FakeEngineCvar console;
    FakeFileSystem fileSystem;
    FakeMaterialSystem materialSystem;
    FakeMaterialSystemStub materialStub;
    // The switch between the material system and its stub, across the
    // material system, the stub and the engine client, in order.
    CallLog materialLog;
    // The two logs above are kept from the start. Every entry costs the call
    // that writes it, inside the module's time, and the frame log takes two
    // model-cache lock entries for each entity updated: a level whose frames
    // are timed and that never reads the logs stops them, and then no fake
    // writes them or formats a line for them.
    void KeepCallLogs(bool keep);
    bool KeepsCallLogs() const { return m_keepsCallLogs; }

    // The engine-wide reset between a fuzz target's inputs: every fake that
    // keeps records for tests forgets them (the call logs above, the GUI's
    // fakes among them), each checked first so that a target pays only for
    // the records its input made (some forgets rebuild whole pools). What a
    // test set up stays. Only once the input's entities and effects are
    // gone: the material variables made for missing names and the dynamic
    // lights go with the records.
    void Forget();
    // True when no fake holds a record Forget drops.
    bool HoldsNothing() const;
    FakeEngineClient engineClient;
    FakeMDLCache modelCache;
    FakeInputSystem inputSystem;
    FakeEngineTessel engineTessel;
    // The drawing surface: draws for real into its image.
    GuiSurface surface;
    // The GUI cursor, read and moved through the toolkit's input service.
    FakeCursor cursor;
    // The GUI services: the panel tree, the toolkit core on the GUI clock,
    // input over the cursor (and the in-world screens' directed input, into
    // the screen record), the engine's root panels and the frame pump.
    ScreenCallLog screenCalls;
    GuiClock guiClock;
    HostPanelService panels;
    HostToolkitService toolkit{panels, guiClock};
    HostInput input{cursor, screenCalls};
    EngineRootPanels guiRoots{panels, input};
    GuiPump guiPump{panels, toolkit, input, guiClock};
    // The engine's client text messages: the six network channels, and
    // whatever a test adds.
    TextMessageStore textMessages;
    FakeNetworkStringTableContainer stringTables;
    // Shares the platform library's stream (see fakerandom.h).
    FakeEngineRandom random;
    FakeSpatialPartition partition;
    FakeEngineSound engineSound;
    FakeSoundEmitter soundEmitter;
    FakeGameEventManager gameEvents;
    // The loaded world: no leaves until a test or the session builds them.
    LeafWorld leafWorld;
    FakeRenderView renderView;
    ModelTable modelInfo;
    FakeModelRender modelRender;
    FakeEngineEffects engineEffects;
    // Traces against the entities of the list the session attaches.
    TraceWorld trace;
    FakeDebugOverlay debugOverlay;
    // Offered under "VCLIENTENGINETOOLS001" unless a test refuses the name.
    FakeClientEngineTools tools;
    // The toolkit's localisation tokens, empty until a test adds some.
    GuiLocalize localize;
    // Schemes over the surface's fonts and screen; the default one is built in.
    GuiSchemeService schemes{surface};
    // The GUI clock, clipboard, registry and configuration records.
    GuiSystem system;
    // Sentences of playing sounds the engine client answers with.
    FakeSentences sentences;

private:
    void Register();
    bool m_keepsCallLogs = true;

public:
    // HDR none and fast clipping unless a test sets them.
    FakeHardwareConfig hardwareConfig;
    // Movies opened as materials of materialSystem.
    FakeAvi avi;
    // The colour-correction system the utility library connects.
    FakeColorCorrection colorCorrection;

private:
public:
    // The physics module the physics factory hands out.
    FakePhysics physicsModule;
    FakePhysicsSurfaceProps physicsSurfaceProps;
    FakePhysicsCollision physicsCollision;
    // The map's static props; their boxes come from the collision interface.
    FakeStaticPropMgr staticProps{physicsCollision};
    // Projected shadows and flashlights as the client hands them over.
    FakeShadowMgr shadowMgr;
    // Scene files of the engine's "Ravelin001" module, empty until a test or
    // the session adds some.
    FakeSceneFileCache sceneFiles;
    // The data cache's sections (the captions' blocks among them).
    FakeDataCache dataCache;
    // The keys the game's menus look their bindings up on.
    FakeGameUIFuncs gameUIFuncs;
};

}  // namespace host
