// Shadows of renderables and the flashlight's projection.
#pragma once
#include <cstdint>

#include "entities/iclientrenderable.h"
#include "frame/gamesystem.h"

// Receiver kinds the leaf system reports a shadow's receivers as.
constexpr int32_t SHADOW_RECEIVER_BRUSH_MODEL = 0;
constexpr int32_t SHADOW_RECEIVER_STATIC_PROP = 1;
constexpr int32_t SHADOW_RECEIVER_STUDIO_MODEL = 2;

class CClientShadowMgr : public CBaseGameSystemPerFrame {
public:
    const char* Name() override { return "CCLientShadowMgr"; }

    // The shadow code projects, renders and ties shadows to receivers; until
    // it exists these operations only keep a record of their calls, which is
    // what the leaf system and the collision property need of them.
    void MarkShadowTextureDirty(ClientShadowHandle_t handle);
    void QueueRenderableShadow(IClientRenderable* renderable, bool force);
    // Queues the shadow itself for re-projection at the next pre-render.
    void QueueShadow(ClientShadowHandle_t handle, bool force);
    void AttachShadowToReceiver(ClientShadowHandle_t handle, IClientRenderable* receiver,
                                int32_t receiverKind);
    void DetachAllShadowsFromReceiver(IClientRenderable* receiver, int32_t receiverKind);
    // A shadow for the entity of that handle (its ToInt value); flags 0x02
    // ordinary, 0x04 render to texture, 0x08 redrawn every frame. 0xFFFF
    // when every handle is taken.
    ClientShadowHandle_t CreateCasterShadow(uint32_t casterHandle, int32_t flags);
    void DestroyShadowRecord(ClientShadowHandle_t handle);
    // 0 opaque .. 255 faded out.
    void SetShadowFade(ClientShadowHandle_t handle, uint8_t fade);
    void SetShadowDisabled(ClientShadowHandle_t handle, bool disabled);
    // Whether the handle belongs to a live shadow.
    bool IsShadowLive(ClientShadowHandle_t handle) const;
    int32_t LiveShadowCount() const { return m_LiveCount; }

    enum class Op : uint8_t {
        MarkTextureDirty,
        QueueRenderable,
        Attach,
        DetachAll,
        Create,
        Destroy,
        Fade,
        Disable,
        QueueShadow
    };
    struct RecordedCall {
        Op op;
        ClientShadowHandle_t handle;    // 0xFFFF where the operation takes none
        IClientRenderable* renderable;  // null where the operation takes none
        int32_t value;                  // receiver kind, force or disabled as 0/1, flags, fade
        uint32_t caster;                // the caster's entity handle for Create
    };
    // The last kRecordedCalls calls, oldest first, and the count of all.
    static constexpr int32_t kRecordedCalls = 256;
    int32_t RecordedCallCount() const;
    const RecordedCall& RecordedCallAt(int32_t i) const;
    int32_t TotalCalls(Op op) const { return m_Totals[static_cast<int32_t>(op)]; }
    void ClearRecordedCalls();

private:
    void Record(Op op, ClientShadowHandle_t handle, IClientRenderable* renderable, int32_t value,
                uint32_t caster = 0);

    // Enough for every entity of a full entity list to cast one.
    static constexpr int32_t kMaxShadows = 4096;
    bool m_Live[kMaxShadows] = {};
    int32_t m_LiveCount = 0;

    // A fixed ring: recording must not allocate inside a steady frame.
    RecordedCall m_Calls[kRecordedCalls] = {};
    int32_t m_Next = 0;
    int32_t m_Count = 0;
    int32_t m_Totals[9] = {};
};

CClientShadowMgr* ClientShadowMgr();
