// The client interface object the engine drives, and the module-wide state
// start-up fills: the engine's interfaces (bound by version string, valid
// until shutdown) and the engine's globals record.
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "frame/entityclasslist.h"
#include "frame/levelstate.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "lattice/utlvector.h"

class C_BaseEntity;
class IMaterial;

// Set when the "Materials" table gains an entry; read and cleared at the end
// of the network update.
extern bool g_bMaterialsChanged;

// Its only data member is the list of precached materials; the rest of its work goes through
// globals and singletons. The expected order of calls is Init, then for each level
// LevelInitBeforeEntities, LevelInitAfterEntities and ShutdownLevel, and finally Shutdown. Apart
// from PrecacheMaterialByName, the public methods override IBaseClientDLL, so a changed signature
// has to change there as well.
class CQXClient : public IBaseClientDLL {
public:
    // A result of 0 means the client did not start; the caller must not go on to use it.
    int32_t Init(CreateInterfaceFn appSystemFactory, CreateInterfaceFn physicsFactory,
                 EngineGlobals* globals) override;
    int32_t Shutdown() override;
    void LevelInitBeforeEntities(const char* mapName) override;
    void LevelInitAfterEntities() override;
    void ShutdownLevel() override;
    NetClassEntry* GetClientClassList() override;
    int32_t InitHudForVideoMode() override;
    void ProcessHudInput(bool active) override;
    void UpdateHud(bool active) override;
    void ResetHud() override;
    void HudShowText(const char* text) override;
    void EngageMouse() override;
    void DisengageMouse() override;
    void MouseButtonsEvent(int32_t buttonMask) override;
    void GatherMouseMotion() override;
    void ClearMouseStates() override;
    // Returns false for an unknown name and then leaves *state untouched, so callers should test
    // the result before reading it.
    bool IsNamedButtonDown(const char* name, int32_t* state) override;
    int32_t HandleKeyEvent(int32_t down, int32_t keyCode, const char* binding) override;
    void CreateUserCommand(int32_t sequenceNumber, float frameTime, bool active) override;
    void SampleMouseBetweenCommands(float frameTime, bool active) override;
    bool WriteUserCommandDelta(CBitStreamWriter* writer, int32_t from, int32_t to,
                               bool isNewCommand) override;
    void EncodeUserCommand(CBitStreamWriter* writer, int32_t sequenceNumber) override;
    void DecodeUserCommand(CBitStreamReader* reader, int32_t sequenceNumber) override;
    void RenderFrame(const ClientViewRect* rect) override;
    void RenderSceneView(ViewSetup& view, int32_t clearFlags, bool drawViewModel) override;
    void ApplyScreenFade(ScreenFade* fade) override;
    void SetCrosshairAim(const QAngle& angles) override;
    // The sprite memory must hold at least GetSpriteModelSize bytes. Null gives false.
    bool InitSpriteModel(void* sprite, const char* fileName) override;
    void ReleaseSpriteModel(void* sprite) override;
    int32_t GetSpriteModelSize() override;
    void SetPlayerTalking(int32_t entityIndex, bool talking) override;
    void HookStringTable(const char* tableName) override;
    void OnFrameStage(int32_t stage) override;
    bool DispatchUserMessage(int32_t messageType, CBitStreamReader& reader) override;
    CSaveRestoreBuffer* BeginSave(int32_t size) override;
    void WriteSaveFields(CSaveRestoreBuffer* save, const char* fieldSetName, void* object,
                         datadesc_t* dataDesc, fielddesc_t* fields, int32_t fieldCount) override;
    void ReadSaveFields(CSaveRestoreBuffer* save, const char* fieldSetName, void* object,
                        datadesc_t* dataDesc, fielddesc_t* fields, int32_t fieldCount) override;
    void PrepareSave(CSaveRestoreBuffer* save) override;
    void SaveBlocks(CSaveRestoreBuffer* save) override;
    void WriteBlockHeaders(CSaveRestoreBuffer* save) override;
    void ReadBlockHeaders(CSaveRestoreBuffer* save) override;
    // Needs ReadBlockHeaders first. The entities it brings back are told later, through
    // NotifyRestoredEntities.
    void RestoreBlocks(CSaveRestoreBuffer* save, bool createPlayers) override;
    void NotifyRestoredEntities() override;
    const StandardReceiveProxies* GetStandardReceiveProxies() override;
    void WriteSaveScreenshot(const char* fileName) override;
    void EmitSentenceCaption(const char* sentence) override;
    void EmitCaption(const char* captionName, float duration) override;
    bool MayRecordDemo(char* errorText, int32_t length) override;
    void WriteScreenshotFile(const char* fileName, int32_t width, int32_t height) override;
    void DrawSceneFromSetup(const ViewSetup& view, int32_t clearFlags, int32_t drawFlags) override;
    bool CopyPlayerView(ViewSetup& out) override;

    // Finds the material (".kmt" stripped) in the "Precached" group and keeps
    // one reference on it until the level ends; error materials are skipped.
    void PrecacheMaterialByName(const char* name);

private:
    // Called at the end of a level and again from Shutdown, so it must stay harmless on an empty
    // list.
    void ReleasePrecachedMaterials();

    // Holds one counted reference per entry. Appending without taking a reference, or removing
    // without giving it back, would upset the material's count.
    CUtlVector<IMaterial*> m_CachedMaterials;
};

// Returns the address of a static object, so the result is not null and must not be deleted.
CQXClient* CQXClient_Get();
