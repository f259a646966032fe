// The entities that record their state for the tools: a list of handles, so
// an entity released while still listed only leaves a stale slot behind.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "lattice/utlvector.h"

class C_BaseEntity;

class IRecordingList {
public:
    virtual ~IRecordingList() = default;
    // Appends the handle unless it is listed; its position either way.
    virtual int32_t AddToList(EHandle handle) = 0;
    virtual void RemoveFromList(EHandle handle) = 0;
    virtual int32_t Count() const = 0;
    // The entity at a position; null when its handle went stale or the
    // position is out of range.
    virtual C_BaseEntity* Get(int32_t index) const = 0;
};

class CRecordingList final : public IRecordingList {
public:
    int32_t AddToList(EHandle handle) override;
    void RemoveFromList(EHandle handle) override;
    int32_t Count() const override { return m_Handles.Count(); }
    C_BaseEntity* Get(int32_t index) const override;

private:
    CUtlVector<EHandle> m_Handles;
};

IRecordingList* ClientRecordingList();
