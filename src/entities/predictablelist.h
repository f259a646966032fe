// The predictables list: every predicted and prediction-created entity, in
// entity-index order with client-only entities last, so prediction runs
// networked entities in the server's order. Prediction walks it by index
// each time, because entities join it while commands run.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "lattice/utlvector.h"

class C_BaseEntity;

class IPredictableList {
public:
    // Null for a position out of range or an entity already gone.
    virtual C_BaseEntity* GetPredictable(int32_t slot) = 0;
    virtual int32_t GetPredictableCount() = 0;
};

class CPredictableList : public IPredictableList {
public:
    C_BaseEntity* GetPredictable(int32_t slot) override;
    int32_t GetPredictableCount() override { return m_Predictables.Count(); }

    // Appends the handle when absent, then restores the order.
    void AddToPredictableList(EHandle handle);
    // Frees the list's storage once it empties.
    void RemoveFromPredictableList(EHandle handle);

private:
    CUtlVector<EHandle> m_Predictables;
};

CPredictableList* Predictables();

class PredictableId;
// The first entity of the predictables list, from first to last, that is
// predicted and carries `id`; null when none does.
C_BaseEntity* FindPredictedEntityById(const PredictableId& id);
