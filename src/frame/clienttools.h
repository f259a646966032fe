// The interface through which the engine's tools see client entities
// ("VCLIENTTOOLS001"). Tools hold tool handles, never entity pointers: a
// handle maps back to the entity's own handle while the entity lives and
// stops being valid when it is deleted. While recording mode is on, entity
// creation and deletion are posted to the tools as "created" and "deleted".
#pragma once
#include <cstdint>

#include "engine/clientinterfaces.h"
#include "entities/ehandle.h"
#include "frame/cliententitylist.h"
#include "lattice/utlmap.h"
#include "lattice/utlvector.h"

class CClientTools : public IClientTools, public IClientEntityListener {
public:
    // Registers with the client entity list, which therefore exists first.
    CClientTools();
    ~CClientTools() override;
    CClientTools(const CClientTools&) = delete;
    CClientTools& operator=(const CClientTools&) = delete;

    // IClientTools
    ToolHandle_t AttachToEntity(C_BaseEntity* entity) override;
    bool IsValidHandle(ToolHandle_t handle) override;
    int32_t GetNumRecordables() override;
    ToolHandle_t GetRecordable(int32_t index) override;
    C_BaseEntity* NextEntity(C_BaseEntity* entity) override;
    void SetEnabled(ToolHandle_t handle, bool enabled) override;
    void SetRecording(ToolHandle_t handle, bool recording) override;
    ToolHandle_t GetToolHandleForEntityByIndex(int32_t entityIndex) override;
    int32_t GetModelIndex(ToolHandle_t handle) override;
    const char* GetModelName(ToolHandle_t handle) override;
    const char* GetClassname(ToolHandle_t handle) override;
    void AddClientRenderable(IClientRenderable* renderable, int32_t renderGroup) override;
    void RemoveClientRenderable(IClientRenderable* renderable) override;
    void SetRenderGroup(IClientRenderable* renderable, int32_t renderGroup) override;
    void MarkClientRenderableDirty(IClientRenderable* renderable) override;
    bool DrawSprite(IClientRenderable* renderable, float scale, float frame, int32_t renderMode,
                    int32_t renderFx, const uint8_t* rgba, int32_t* visHandle) override;
    C_BasePlayer* GetLocalPlayer() override;
    bool GetLocalPlayerEyePosition(Vector& origin, QAngle& angles, float& fov) override;
    uint16_t CreateShadow(ToolHandle_t handle, int32_t flags) override;
    void DestroyShadow(uint16_t shadow) override;
    void AddToDirtyShadowList(uint16_t shadow, bool force) override;
    void MarkRenderToTextureShadowDirty(uint16_t shadow) override;
    void EnableRecordingMode(bool enable) override { m_bInRecordingMode = enable; }
    bool IsInRecordingMode() override { return m_bInRecordingMode; }
    void TriggerTempEntity(KeyValues* description) override;
    int32_t GetOwningWeaponEntIndex(int32_t entityIndex) override;
    int32_t GetEntIndex(C_BaseEntity* entity) override;
    int32_t FindGlobalFlexcontroller(const char* name) override;
    const char* GetGlobalFlexControllerName(int32_t index) override;
    C_BaseEntity* GetOwnerEntity(C_BaseEntity* entity) override;
    bool IsPlayer(C_BaseEntity* entity) override;
    bool IsCombatCharacter(C_BaseEntity* entity) override;
    bool IsNPC(C_BaseEntity* entity) override;
    Vector GetAbsOrigin(ToolHandle_t handle) override;
    QAngle GetAbsAngles(ToolHandle_t handle) override;

    // IClientEntityListener
    void OnEntityCreated(C_BaseEntity* entity) override;
    void OnEntityDeleted(C_BaseEntity* entity) override;

private:
    // The live entity behind a handle; null for an unknown handle or a
    // deleted entity.
    C_BaseEntity* LookupEntity(ToolHandle_t handle);

    CUtlMap<ToolHandle_t, EHandle, int32_t> m_Handles;
    CUtlVector<ToolHandle_t> m_HandleList;  // in order of attachment
    bool m_bInRecordingMode = false;
};

// The module's one tools object.
CClientTools* ClientTools();
