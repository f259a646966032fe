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
    void AttachShadowToReceiver(ClientShadowHandle_t handle, IClientRenderable* receiver,
                                int32_t receiverKind);
    void DetachAllShadowsFromReceiver(IClientRenderable* receiver, int32_t receiverKind);

    enum class Op : uint8_t { MarkTextureDirty, QueueRenderable, Attach, DetachAll };
    struct RecordedCall {
        Op op;
        ClientShadowHandle_t handle;    // 0xFFFF where the operation takes none
        IClientRenderable* renderable;  // null where the operation takes none
        int32_t value;                  // receiver kind, or force as 0/1
    };
    // The last kRecordedCalls calls, oldest first, and the count of all.
    static constexpr int32_t kRecordedCalls = 256;
    int32_t RecordedCallCount() const;
    const RecordedCall& RecordedCallAt(int32_t i) const;
    int32_t TotalCalls(Op op) const { return m_Totals[static_cast<int32_t>(op)]; }
    void ClearRecordedCalls();

private:
    void Record(Op op, ClientShadowHandle_t handle, IClientRenderable* renderable, int32_t value);

    // A fixed ring: recording must not allocate inside a steady frame.
    RecordedCall m_Calls[kRecordedCalls] = {};
    int32_t m_Next = 0;
    int32_t m_Count = 0;
    int32_t m_Totals[4] = {};
};

CClientShadowMgr* ClientShadowMgr();
