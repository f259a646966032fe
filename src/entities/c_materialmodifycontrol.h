// The material-modify control: an invisible entity the server attaches as a
// child of a model entity to change one of that model's materials. The
// change itself is made by the "MaterialModify" and "MaterialModifyAnimated"
// proxies (render/materialmodifyproxies.cpp), which look for these controls
// among the move children of the entity being drawn.
//
// Names and values arrive from the server; the accessors hand out only what
// is terminated within its field, and names only when they stay inside the
// game's material tree.
#pragma once
#include <cstdint>

#include "entities/c_baseentity.h"

class IMaterial;

DECLARE_NET_RECV_TABLE(DT_MaterialModifyControl)

// What a control asks its proxies to do.
constexpr int32_t kMaterialModifySetVar = 1;
constexpr int32_t kMaterialModifyAnimateFrames = 2;
constexpr int32_t kMaterialModifyFloatLerp = 3;

// Field size of the names and the value, terminator included.
constexpr int32_t kMaterialModifyTextBytes = 255;

// True when the field holds a terminated text naming something inside the
// material tree: no "..", no drive and no absolute path.
bool MaterialModify_IsUsableName(const char (&field)[kMaterialModifyTextBytes]);

class C_MaterialModifyControl : public C_BaseEntity {
public:
    static IClientNetworkable* CreateNetworked(int32_t entityIndex, int32_t serial);
    NetClassEntry* GetNetClassEntry() override;

    const char* GetClassTypeName() const override { return "C_MaterialModifyControl"; }  // 13
    const char* GetTypeLabel() const override { return "C_MaterialModifyControl"; }      // 16

    bool WantsToDraw() override { return false; }
    // Remembers the semaphore the update starts from.
    void BeforeDataUpdate(int32_t updateType) override;
    // Finds the material on creation; a changed semaphore asks the proxies
    // to restart. None of the base entity's handling runs.
    void OnDataChanged(int32_t updateType) override;

    // The material found on creation (the error material when the name
    // named nothing); null before, or when the name was refused.
    IMaterial* GetMaterial() const { return m_pMaterial; }
    // Null when the field is unterminated or the name is refused.
    const char* GetMaterialVariableName() const;
    // Empty when the field is unterminated.
    const char* GetMaterialVariableValue() const;
    int32_t GetModifyMode() const { return m_nModifyMode; }

    // The proxies take the restart request and stamp its time.
    bool HasNewAnimationCommands() const { return m_bHasNewAnimationCommands != 0; }
    void ClearAnimationCommands() { m_bHasNewAnimationCommands = 0; }
    float GetAnimationStartTime() const { return m_flAnimationStartTime; }
    void SetAnimationStartTime(float time) { m_flAnimationStartTime = time; }

    // ---- Networked fields, in this order ----
    char m_szMaterialName[kMaterialModifyTextBytes] = {};
    char m_szMaterialVar[kMaterialModifyTextBytes] = {};
    char m_szMaterialVarValue[kMaterialModifyTextBytes] = {};
    int32_t m_iFrameStart = 0;  // -1: the whole texture
    int32_t m_iFrameEnd = 0;    // -1: the texture's frame count
    uint8_t m_bWrap = 0;
    float m_flFramerate = 0.0f;  // frames/s
    uint8_t m_bNewAnimCommandsSemaphore = 0;
    float m_flFloatLerpStartValue = 0.0f;
    float m_flFloatLerpEndValue = 0.0f;
    float m_flFloatLerpTransitionTime = 0.0f;  // seconds
    uint8_t m_bFloatLerpWrap = 0;              // kept as received; nothing reads it
    int32_t m_nModifyMode = 0;

    // ---- Client fields ----
    IMaterial* m_pMaterial = nullptr;  // the material system's; not owned
    uint8_t m_bHasNewAnimationCommands = 0;
    uint8_t m_bOldAnimCommandsSemaphore = 0;
    float m_flAnimationStartTime = 0.0f;  // client seconds
};
