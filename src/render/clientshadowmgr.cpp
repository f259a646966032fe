// Shadow creation, projection and drawing come with the shadow code.
#include "render/clientshadowmgr.h"

namespace {
CClientShadowMgr g_ClientShadowMgr;
}

CClientShadowMgr* ClientShadowMgr() { return &g_ClientShadowMgr; }

void CClientShadowMgr::MarkShadowTextureDirty(ClientShadowHandle_t handle) {
    Record(Op::MarkTextureDirty, handle, nullptr, 0);
}

void CClientShadowMgr::QueueRenderableShadow(IClientRenderable* renderable, bool force) {
    Record(Op::QueueRenderable, CLIENTSHADOW_INVALID_HANDLE, renderable, force ? 1 : 0);
}

void CClientShadowMgr::QueueShadow(ClientShadowHandle_t handle, bool force) {
    Record(Op::QueueShadow, handle, nullptr, force ? 1 : 0);
}

void CClientShadowMgr::AttachShadowToReceiver(ClientShadowHandle_t handle, IClientRenderable* receiver,
                                              int32_t receiverKind) {
    Record(Op::Attach, handle, receiver, receiverKind);
}

void CClientShadowMgr::DetachAllShadowsFromReceiver(IClientRenderable* receiver, int32_t receiverKind) {
    Record(Op::DetachAll, CLIENTSHADOW_INVALID_HANDLE, receiver, receiverKind);
}

ClientShadowHandle_t CClientShadowMgr::CreateCasterShadow(uint32_t casterHandle, int32_t flags) {
    ClientShadowHandle_t handle = CLIENTSHADOW_INVALID_HANDLE;
    for (int32_t i = 0; i < kMaxShadows; ++i) {
        if (m_Live[i]) continue;
        m_Live[i] = true;
        ++m_LiveCount;
        handle = static_cast<ClientShadowHandle_t>(i);
        break;
    }
    Record(Op::Create, handle, nullptr, flags, casterHandle);
    return handle;
}

void CClientShadowMgr::DestroyShadowRecord(ClientShadowHandle_t handle) {
    if (IsShadowLive(handle)) {
        m_Live[handle] = false;
        --m_LiveCount;
    }
    Record(Op::Destroy, handle, nullptr, 0);
}

void CClientShadowMgr::SetShadowFade(ClientShadowHandle_t handle, uint8_t fade) {
    Record(Op::Fade, handle, nullptr, fade);
}

void CClientShadowMgr::SetShadowDisabled(ClientShadowHandle_t handle, bool disabled) {
    Record(Op::Disable, handle, nullptr, disabled ? 1 : 0);
}

bool CClientShadowMgr::IsShadowLive(ClientShadowHandle_t handle) const {
    return handle < kMaxShadows && m_Live[handle];
}

void CClientShadowMgr::Record(Op op, ClientShadowHandle_t handle, IClientRenderable* renderable,
                              int32_t value, uint32_t caster) {
    m_Calls[m_Next] = RecordedCall{op, handle, renderable, value, caster};
    m_Next = (m_Next + 1) % kRecordedCalls;
    if (m_Count < kRecordedCalls) ++m_Count;
    ++m_Totals[static_cast<int32_t>(op)];
}

int32_t CClientShadowMgr::RecordedCallCount() const { return m_Count; }

const CClientShadowMgr::RecordedCall& CClientShadowMgr::RecordedCallAt(int32_t i) const {
    const int32_t first = (m_Next - m_Count + kRecordedCalls) % kRecordedCalls;
    return m_Calls[(first + i) % kRecordedCalls];
}

void CClientShadowMgr::ClearRecordedCalls() {
    m_Next = m_Count = 0;
    for (int32_t& total : m_Totals) total = 0;
}
