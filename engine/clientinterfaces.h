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
    virtual bool WriteUserCommandDelta(CBitStreamWriter* writer, int32_t from, int32_t to, bool isNewCommand) = 0;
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

class IClientLeafSystem {
protected:
    ~IClientLeafSystem() = default;
};

class IPrediction {
protected:
    ~IPrediction() = default;
};

class IGameMovement {
protected:
    ~IGameMovement() = default;
};

class IEffects {
protected:
    ~IEffects() = default;
};

class ICenterPrint {
protected:
    ~ICenterPrint() = default;
};

class IClientTools {
protected:
    ~IClientTools() = default;
};
