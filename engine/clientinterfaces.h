// Interfaces the client module implements and hands to the engine by
// version string. Operations are declared as the code that implements them
// is written.
#pragma once
#include <cstdint>

#include "engine/globals.h"
#include "engine/interface.h"

#define CLIENT_DLL_INTERFACE_VERSION "VClient013"
#define VCLIENTENTITYLIST_INTERFACE_VERSION "VClientEntityList003"
#define CLIENTLEAFSYSTEM_INTERFACE_VERSION "ClientLeafSystem002"
#define VCLIENT_PREDICTION_INTERFACE_VERSION "VClientPrediction001"
#define INTERFACENAME_GAMEMOVEMENT "GameMovement001"
#define GAMECLIENTEXPORTS_INTERFACE_VERSION "GameClientExports001"
#define CLIENT_DLL_SHARED_APPSYSTEMS "VClientDllSharedAppSystems001"
#define IEFFECTS_INTERFACE_VERSION "IEffects001"
#define VCENTERPRINT_INTERFACE_VERSION "VCENTERPRINT002"
#define VCLIENTTOOLS_INTERFACE_VERSION "VCLIENTTOOLS001"

class NetClassEntry;
struct StandardReceiveProxies;
class CBitStreamReader;
class CBitStreamWriter;
class CSaveRestoreBuffer;
struct datadesc_t;
struct fielddesc_t;
struct ViewSetup;
struct ScreenFade;
struct QAngle;
class C_BasePlayer;
struct PlayerMoveState;

// The rectangle the engine asks the client to draw a frame into.
struct ClientViewRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The object the engine drives: start-up, level events, shutdown, and the
// per-frame, input, rendering, save/restore and HUD calls.
class IBaseClientDLL {
public:
    // 1 on success, 0 when start-up failed.
    virtual int32_t Init(CreateInterfaceFn appSystemFactory, CreateInterfaceFn physicsFactory,
                         EngineGlobals* globals) = 0;
    virtual int32_t Shutdown() = 0;
    virtual void LevelInitBeforeEntities(const char* mapName) = 0;
    virtual void LevelInitAfterEntities() = 0;
    virtual void ShutdownLevel() = 0;
    virtual NetClassEntry* GetClientClassList() = 0;
    virtual int32_t InitHudForVideoMode() = 0;
    virtual void ProcessHudInput(bool active) = 0;
    virtual void UpdateHud(bool active) = 0;
    virtual void ResetHud() = 0;
    virtual void HudShowText(const char* text) = 0;
    virtual void EngageMouse() = 0;
    virtual void DisengageMouse() = 0;
    virtual void MouseButtonsEvent(int32_t buttonMask) = 0;
    virtual void GatherMouseMotion() = 0;
    virtual void ClearMouseStates() = 0;
    virtual bool IsNamedButtonDown(const char* name, int32_t* state) = 0;
    virtual int32_t HandleKeyEvent(int32_t down, int32_t keyCode, const char* binding) = 0;
    virtual void CreateUserCommand(int32_t sequenceNumber, float frameTime, bool active) = 0;
    virtual void SampleMouseBetweenCommands(float frameTime, bool active) = 0;
    virtual bool WriteUserCommandDelta(CBitStreamWriter* writer, int32_t from, int32_t to,
                                       bool isNewCommand) = 0;
    virtual void EncodeUserCommand(CBitStreamWriter* writer, int32_t sequenceNumber) = 0;
    virtual void DecodeUserCommand(CBitStreamReader* reader, int32_t sequenceNumber) = 0;
    virtual void RenderFrame(const ClientViewRect* rect) = 0;
    virtual void RenderSceneView(ViewSetup& view, int32_t clearFlags, bool drawViewModel) = 0;
    virtual void ApplyScreenFade(ScreenFade* fade) = 0;
    virtual void SetCrosshairAim(const QAngle& angles) = 0;
    virtual bool InitSpriteModel(void* sprite, const char* fileName) = 0;
    virtual void ReleaseSpriteModel(void* sprite) = 0;
    virtual int32_t GetSpriteModelSize() = 0;
    virtual void SetPlayerTalking(int32_t entityIndex, bool talking) = 0;
    virtual void HookStringTable(const char* tableName) = 0;
    virtual void OnFrameStage(int32_t stage) = 0;
    virtual bool DispatchUserMessage(int32_t messageType, CBitStreamReader& reader) = 0;
    virtual CSaveRestoreBuffer* BeginSave(int32_t size) = 0;
    virtual void WriteSaveFields(CSaveRestoreBuffer* save, const char* fieldSetName, void* object,
                                 datadesc_t* dataDesc, fielddesc_t* fields, int32_t fieldCount) = 0;
    virtual void ReadSaveFields(CSaveRestoreBuffer* save, const char* fieldSetName, void* object,
                                datadesc_t* dataDesc, fielddesc_t* fields, int32_t fieldCount) = 0;
    virtual void PrepareSave(CSaveRestoreBuffer* save) = 0;
    virtual void SaveBlocks(CSaveRestoreBuffer* save) = 0;
    virtual void WriteBlockHeaders(CSaveRestoreBuffer* save) = 0;
    virtual void ReadBlockHeaders(CSaveRestoreBuffer* save) = 0;
    virtual void RestoreBlocks(CSaveRestoreBuffer* save, bool createPlayers) = 0;
    virtual void NotifyRestoredEntities() = 0;
    virtual const StandardReceiveProxies* GetStandardReceiveProxies() = 0;
    virtual void WriteSaveScreenshot(const char* fileName) = 0;
    virtual void EmitSentenceCaption(const char* sentence) = 0;
    virtual void EmitCaption(const char* captionName, float duration) = 0;
    virtual bool MayRecordDemo(char* errorText, int32_t length) = 0;
    virtual void WriteScreenshotFile(const char* fileName, int32_t width, int32_t height) = 0;
    virtual void DrawSceneFromSetup(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) = 0;
    virtual bool CopyPlayerView(ViewSetup& out) = 0;

protected:
    ~IBaseClientDLL() = default;
};

// ---- Leaf system ----------------------------------------------------------

class IClientRenderable;
struct Vector;
struct Vector2D;
struct Matrix4x4;
struct CRenderList;
struct LeafCollectInfo;
template <class T>
class CUtlVector;

// Index of a renderable record of the leaf system; 0xFFFF none. In render
// lists 0xFFFE marks a detail prop, which has no record.
using RenderHandle = uint16_t;
constexpr RenderHandle INVALID_RENDER_HANDLE = 0xFFFF;
constexpr RenderHandle DETAIL_PROP_RENDER_HANDLE = 0xFFFE;

// Index of a shadow record of the leaf system; 0xFFFF none.
using LeafShadowHandle = uint16_t;
constexpr LeafShadowHandle INVALID_LEAF_SHADOW_HANDLE = 0xFFFF;

// A render group, 0 to RENDER_GROUP_COUNT - 1.
using RenderGroup_t = uint8_t;
constexpr RenderGroup_t RENDER_GROUP_OPAQUE_ENTITY = 0;
constexpr RenderGroup_t RENDER_GROUP_TRANSLUCENT_ENTITY = 1;
// Accepted as input only: stored as RENDER_GROUP_TRANSLUCENT_ENTITY with the
// two-pass flag.
constexpr RenderGroup_t RENDER_GROUP_TWOPASS = 2;
constexpr RenderGroup_t RENDER_GROUP_VIEW_MODEL_OPAQUE = 3;
constexpr RenderGroup_t RENDER_GROUP_VIEW_MODEL_TRANSLUCENT = 4;
// Translucent entities drawn with render mode 6.
constexpr RenderGroup_t RENDER_GROUP_TRANSLUCENT_RENDER_MODE = 5;
constexpr RenderGroup_t RENDER_GROUP_OTHER = 6;
constexpr RenderGroup_t RENDER_GROUP_OPAQUE_STATIC_PROP = 7;
constexpr RenderGroup_t RENDER_GROUP_OPAQUE_BRUSH = 8;
constexpr int32_t RENDER_GROUP_COUNT = 9;

// Told each shadow filed in a set of leaves (the shadow manager's handle).
class IClientLeafShadowEnum {
public:
    virtual void EnumShadow(uint16_t ownerHandle) = 0;

protected:
    ~IClientLeafShadowEnum() = default;
};

// The base the engine knows the leaf system by; the operations are all
// declared, in table order, on IClientLeafSystem.
class IClientLeafSystemEngine {
protected:
    ~IClientLeafSystemEngine() = default;
};

// "ClientLeafSystem002": files renderables and shadows into the world's
// leaves and fills render lists from them. Leaf arrays hold world leaf
// numbers; leaves outside the loaded world are ignored.
class IClientLeafSystem : public IClientLeafSystemEngine {
public:
    // Static props of the engine and particle effects; filed by the caller
    // (FileInLeaves or MarkRenderableMoved), never at registration.
    virtual RenderHandle RegisterEngineRenderable(IClientRenderable* renderable, bool isStaticProp) = 0;
    virtual void UnregisterRenderable(RenderHandle handle) = 0;
    virtual void FileInLeaves(RenderHandle handle, int32_t leafCount, const uint16_t* leaves) = 0;
    // Stores the group as given: no two-pass conversion, no view-model list.
    virtual void SetGroupDirect(RenderHandle handle, RenderGroup_t group) = 0;
    // Writes the handle into the renderable; filed at the next pre-render.
    virtual void RegisterRenderable(IClientRenderable* renderable, RenderGroup_t group) = 0;
    virtual bool IsInVisibleLeaf(IClientRenderable* renderable) = 0;
    virtual void SetLeafDetailRange(int32_t leaf, uint16_t first, uint16_t count) = 0;
    virtual void GetLeafDetailRange(int32_t leaf, uint16_t& first, uint16_t& count) = 0;
    virtual void MarkLeafDetailFrame(int32_t leaf, int32_t frame, uint16_t& first, uint16_t& count) = 0;
    virtual bool LeafHasDetailForFrame(int32_t leaf, int32_t frame) = 0;
    // The renderable moved: it is refiled once, at the next pre-render.
    virtual void MarkRenderableMoved(RenderHandle handle) = 0;
    virtual void ChangeGroup(RenderHandle handle, RenderGroup_t group) = 0;
    // `key` must differ from every earlier build's. The render leaf chosen
    // for each translucent renderable is kept in its record, shared by all
    // views: it holds for the build made with this key, until the next call.
    virtual void AssignTranslucentLeaves(int32_t leafCount, const uint16_t* leaves, int32_t unused,
                                         int32_t key) = 0;
    // `leafOrder`: the leaf's position in the view's visible-leaf list. The
    // list stamp a renderable keeps in its record holds for one build only.
    virtual void CollectLeafRenderables(int32_t leaf, int32_t leafOrder, const LeafCollectInfo& info) = 0;
    // Appends the view models' renderables to the two arrays.
    virtual void CollectViewModels(CUtlVector<IClientRenderable*>& opaque,
                                   CUtlVector<IClientRenderable*>& translucent) = 0;
    virtual void SetStaticPropsDrawn(bool drawn) = 0;
    virtual void SetSecondDrawSwitch(bool on) = 0;
    virtual LeafShadowHandle CreateShadowEntry(uint16_t ownerHandle, uint16_t flags) = 0;
    virtual void DestroyShadowEntry(LeafShadowHandle shadow) = 0;
    // `size`: the shadow's width and height; the larger one sets the swept
    // box.
    virtual void FileShadowAlongSweep(LeafShadowHandle shadow, const Vector& origin, const Vector& direction,
                                      const Vector2D& size, float maxDistance) = 0;
    virtual void FileShadowInFrustum(LeafShadowHandle shadow, const Matrix4x4& worldToShadow) = 0;
    // Each shadow filed in any of the leaves is reported once.
    virtual void VisitShadowsInLeaves(int32_t leafCount, const uint16_t* leaves,
                                      IClientLeafShadowEnum* visitor) = 0;
    // Fills up to kMaxCopiedRenderableLeaves leaves, newest filed first; -1
    // for an invalid handle or a renderable in no leaf.
    virtual int32_t CopyRenderableLeaves(RenderHandle handle, int32_t* leaves) = 0;
    // Walks a renderable's leaves: a null `cursorIn` starts at the first.
    virtual bool NextRenderableLeaf(RenderHandle handle, int32_t* leaf, const uint16_t* cursorIn,
                                    uint16_t* cursorOut) = 0;
    // Sorts a translucent renderable in the last of its visible leaves
    // instead of the first.
    virtual void SetSortInLastLeaf(RenderHandle handle, bool last) = 0;

    // The room CopyRenderableLeaves needs.
    static constexpr int32_t kMaxCopiedRenderableLeaves = 128;

protected:
    ~IClientLeafSystem() = default;
};

// Client-side prediction of the local player, exposed as
// "VClientPrediction001". The engine calls it after packets arrive and once
// per frame with the command range to re-run.
class IPrediction {
public:
    virtual ~IPrediction() = default;
    virtual void InitPrediction() = 0;
    virtual void ShutdownPrediction() = 0;
    // startFrame: the engine's frame the entity state dates from; validFrame:
    // false while no world state was received; incomingAcknowledged: the last
    // command the server acknowledged; outgoingCommand: the newest command.
    virtual void UpdatePrediction(int32_t startFrame, bool validFrame, int32_t incomingAcknowledged,
                                  int32_t outgoingCommand) = 0;
    virtual void BeforeEntityPacket(int32_t commandsAcknowledged, int32_t worldUpdatePacket) = 0;
    virtual void AfterEntityPacket() = 0;
    // Returns the "cl_predict" setting.
    virtual bool AfterNetworkData(int32_t commandsAcknowledged) = 0;
    // A full (uncompressed) update resets the counters.
    virtual void OnUncompressedPacket() = 0;
    virtual int32_t GetLocalWaterLevel() = 0;
    virtual void ReadViewOrigin(Vector& origin) = 0;
    virtual void WriteViewOrigin(const Vector& origin) = 0;
    virtual void ReadViewAngles(QAngle& angles) = 0;
    virtual void WriteViewAngles(const QAngle& angles) = 0;
    virtual void ReadLocalViewAngles(QAngle& angles) = 0;
    virtual void WriteLocalViewAngles(const QAngle& angles) = 0;
};

// Shared player movement, exposed by the module as "GameMovement001".
class IGameMovement {
public:
    virtual ~IGameMovement() = default;
    // Runs one command of `player` described by `move`.
    virtual void MovePlayer(C_BasePlayer* player, PlayerMoveState* move) = 0;
    virtual const Vector& GetHullMins(bool ducked) = 0;
    virtual const Vector& GetHullMaxs(bool ducked) = 0;
    virtual const Vector& GetEyeOffset(bool ducked) = 0;
};

// Common effects that code shared with the server spawns. Other modules
// call through the table, so slot 0 is one named operation where our
// compiler would put two destructor entries, and the destructor stays
// protected and non-virtual.
class IEffects {
public:
    // 0: never called; the object lives in static storage.
    virtual void ReleaseEffectsSlot() = 0;
    // 1: a beam between two points (sixteen argument words).
    virtual void Beam(const Vector& start, const Vector& end, int32_t modelIndex, int32_t haloIndex,
                      uint8_t frameStart, uint8_t frameRate, float life, uint8_t width, uint8_t endWidth,
                      uint8_t fadeLength, uint8_t noise, uint8_t red, uint8_t green, uint8_t blue,
                      uint8_t brightness, uint8_t speed) = 0;
    // 2: a puff of smoke.
    virtual void Smoke(const Vector& origin, int32_t modelIndex, float scale, float frameRate) = 0;
    // 3: electric sparks; the direction may be null.
    virtual void Sparks(const Vector& position, int32_t magnitude, int32_t trailLength,
                        const Vector* direction) = 0;
    virtual void Dust(const Vector& position, const Vector& direction, float size, float speed) = 0;  // 4
    // 5: type 1 a flash, 2 the large single sprite, 4 blue-spark lines.
    virtual void MuzzleFlash(const Vector& origin, const QAngle& angles, float scale, int32_t type) = 0;
    virtual void MetalSparks(const Vector& position, const Vector& direction) = 0;  // 6
    virtual void EnergySplash(const Vector& position, const Vector& direction, bool explosive) = 0;  // 7
    // 8: metal sparks and, unless sounds are suppressed, the ricochet sound.
    virtual void Ricochet(const Vector& position, const Vector& direction) = 0;
    virtual float GetCurrentTime() = 0;  // 9: seconds
    virtual bool RunsOnServer() = 0;     // 10
    // 11: non-zero silences the ricochet sound (temp-entity playback).
    virtual void SetSoundsSuppressed(int32_t suppressed) = 0;

protected:
    ~IEffects() = default;
};

class ICenterPrint {
public:
    // Shows an 8-bit text centred in white.
    virtual void Print(const char* text) = 0;

protected:
    ~ICenterPrint() = default;
};

// What the engine's tools hold instead of entity pointers: a small number
// the client hands out and maps back to the entity while it lives. 0 is none.
using ToolHandle_t = uint32_t;

class C_BaseEntity;
class IClientRenderable;
class KeyValues;
struct Vector;

// How the engine's tools find client entities, follow them, place client
// renderables, draw sprites and drive shadows and temporary entities.
// Operations keep the slot order the engine calls them by.
class IClientTools {
public:
    virtual ~IClientTools() = default;  // 0
    // 0 for null; an entity keeps the handle it was given first.
    virtual ToolHandle_t AttachToEntity(C_BaseEntity* entity) = 0;  // 1
    virtual bool IsValidHandle(ToolHandle_t handle) = 0;            // 2
    virtual int32_t GetNumRecordables() = 0;                        // 3
    // 0 outside 0..count-1.
    virtual ToolHandle_t GetRecordable(int32_t index) = 0;  // 4
    // The listed entity after `entity`; the first one for null.
    virtual C_BaseEntity* NextEntity(C_BaseEntity* entity) = 0;                                // 5
    virtual void SetEnabled(ToolHandle_t handle, bool enabled) = 0;                            // 6
    virtual void SetRecording(ToolHandle_t handle, bool recording) = 0;                        // 7
    virtual ToolHandle_t GetToolHandleForEntityByIndex(int32_t entityIndex) = 0;               // 8
    virtual int32_t GetModelIndex(ToolHandle_t handle) = 0;                                    // 9
    virtual const char* GetModelName(ToolHandle_t handle) = 0;                                 // 10
    virtual const char* GetClassname(ToolHandle_t handle) = 0;                                 // 11
    virtual void AddClientRenderable(IClientRenderable* renderable, int32_t renderGroup) = 0;  // 12
    virtual void RemoveClientRenderable(IClientRenderable* renderable) = 0;                    // 13
    virtual void SetRenderGroup(IClientRenderable* renderable, int32_t renderGroup) = 0;       // 14
    virtual void MarkClientRenderableDirty(IClientRenderable* renderable) = 0;                 // 15
    // `rgba` is four bytes; `visHandle` the caller's pixel-visibility handle.
    virtual bool DrawSprite(IClientRenderable* renderable, float scale, float frame, int32_t renderMode,
                            int32_t renderFx, const uint8_t* rgba, int32_t* visHandle) = 0;  // 16
    virtual C_BasePlayer* GetLocalPlayer() = 0;                                              // 17
    virtual bool GetLocalPlayerEyePosition(Vector& origin, QAngle& angles, float& fov) = 0;  // 18
    virtual uint16_t CreateShadow(ToolHandle_t handle, int32_t flags) = 0;                   // 19
    virtual void DestroyShadow(uint16_t shadow) = 0;                                         // 20
    virtual void AddToDirtyShadowList(uint16_t shadow, bool force) = 0;                      // 21
    virtual void MarkRenderToTextureShadowDirty(uint16_t shadow) = 0;                        // 22
    virtual void EnableRecordingMode(bool enable) = 0;                                       // 23
    virtual bool IsInRecordingMode() = 0;                                                    // 24
    virtual void TriggerTempEntity(KeyValues* description) = 0;                              // 25
    // -1 when the entity is no view model or has no weapon.
    virtual int32_t GetOwningWeaponEntIndex(int32_t entityIndex) = 0;    // 26
    virtual int32_t GetEntIndex(C_BaseEntity* entity) = 0;               // 27
    virtual int32_t FindGlobalFlexcontroller(const char* name) = 0;      // 28
    virtual const char* GetGlobalFlexControllerName(int32_t index) = 0;  // 29
    virtual C_BaseEntity* GetOwnerEntity(C_BaseEntity* entity) = 0;      // 30
    virtual bool IsPlayer(C_BaseEntity* entity) = 0;                     // 31
    virtual bool IsCombatCharacter(C_BaseEntity* entity) = 0;            // 32
    virtual bool IsNPC(C_BaseEntity* entity) = 0;                        // 33
    virtual Vector GetAbsOrigin(ToolHandle_t handle) = 0;                // 34
    virtual QAngle GetAbsAngles(ToolHandle_t handle) = 0;                // 35
};
