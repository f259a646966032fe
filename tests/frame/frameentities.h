// An entity with a real entity base, for the frame stages and the think
// list: it thinks, simulates and hears data changes into a shared log, and
// it can be given a move parent.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "entities/c_baseentity.h"
#include "frame/cliententitylist.h"
#include "frame/datachangedqueue.h"

namespace qmtest {

class FrameEntity : public C_BaseEntity {
public:
    explicit FrameEntity(std::string name, std::vector<std::string>* log = nullptr)
        : m_Name(std::move(name)), m_pLog(log) {
        // The frame's tests start from entities in view.
        m_bDormant = 0;
    }

    // Enters the list as a networked entity at `index`, or client-only.
    void Enter(int32_t entityIndex = -1) {
        index = entityIndex;
        if (entityIndex >= 0)
            ClientEntityList().AddNetworkableEntity(this, entityIndex);
        else
            ClientEntityList().AddNonNetworkableEntity(this);
    }
    EHandle Handle() const { return GetOwnHandle(); }
    void SetParent(FrameEntity* parent) { SetNetworkMoveParent(parent); }

    // Dormancy as the test sets it, for client-only entities too.
    bool IsOutOfView() override { return m_bDormant != 0; }
    ClientThinkHandle_t GetThinkSlot() override { return m_ThinkSlot; }
    void SetThinkSlot(ClientThinkHandle_t slot) override { m_ThinkSlot = slot; }
    void RunClientThink() override {
        ++m_Thinks;
        Log("think " + m_Name);
        if (m_OnThink) m_OnThink();
    }
    void OnDataChanged(int32_t) override { Log("changed " + m_Name); }
    void StepFrame() override { Log("step " + m_Name); }
    // Queues a data change as the entity's pre-update hook does.
    void QueueChange(int32_t type) { DataChangedQueue_Add(this, type, &m_ChangeQueueSlot); }

    std::string m_Name;
    std::vector<std::string>* m_pLog;
    std::function<void()> m_OnThink;
    ClientThinkHandle_t m_ThinkSlot = INVALID_THINK_HANDLE;
    int m_Thinks = 0;

private:
    void Log(const std::string& line) {
        if (m_pLog) m_pLog->push_back(line);
    }
};

}  // namespace qmtest
