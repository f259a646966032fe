// The part of an entity the engine's network layer talks to. `this` is the
// networkable part, not the entity.
#pragma once
#include <cstdint>

class IClientUnknown;
class NetClassEntry;
class CBitStreamReader;

// Update types handed to the data hooks; any value other than created is
// treated as changed.
enum DataUpdateType : int32_t {
    DATA_UPDATE_CREATED = 0,
    DATA_UPDATE_DATATABLE_CHANGED = 1,
};

// States handed to OnTransmitStateChanged.
enum ShouldTransmitState : int32_t {
    SHOULDTRANSMIT_START = 0,
    SHOULDTRANSMIT_END = 1,
};

class IClientNetworkable {
public:
    virtual IClientUnknown* GetOwnerUnknown() = 0;
    // The engine drops the entity: the entity destroys itself.
    virtual void NetworkRelease() = 0;
    virtual NetClassEntry* GetNetClassEntry() = 0;
    virtual void OnTransmitStateChanged(int32_t state) = 0;
    virtual void OnBeforeDataChange(int32_t updateType) = 0;
    virtual void OnDataChanged(int32_t updateType) = 0;
    virtual void BeforeDataUpdate(int32_t updateType) = 0;
    virtual void PostDataUpdate(int32_t updateType) = 0;
    // Dormant: outside the player's view set. Client-only entities never are.
    virtual bool IsOutOfView() = 0;
    virtual int32_t GetEntityIndex() const = 0;
    virtual void HandleEntityMessage(int32_t classID, CBitStreamReader& reader) = 0;
    // Where receive tables address fields from: the start of the entity object.
    virtual void* GetReceiveBase() = 0;

protected:
    ~IClientNetworkable() = default;
};
