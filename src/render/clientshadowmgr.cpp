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

void CClientShadowMgr::AttachShadowToReceiver(ClientShadowHandle_t handle, IClientRenderable* receiver,
                                              int32_t receiverKind) {
    Record(Op::Attach, handle, receiver, receiverKind);
}

void CClientShadowMgr::DetachAllShadowsFromReceiver(IClientRenderable* receiver, int32_t receiverKind) {
    Record(Op::DetachAll, CLIENTSHADOW_INVALID_HANDLE, receiver, receiverKind);
}

void CClientShadowMgr::Record(Op op, ClientShadowHandle_t handle, IClientRenderable* renderable,
                              int32_t value) {
    m_Calls[m_Next] = RecordedCall{op, handle, renderable, value};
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
