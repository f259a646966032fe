// The part of an entity the client think list talks to. `this` is the
// thinkable part, not the entity.
#pragma once
#include <cstdint>

class IClientUnknown;

// Index of the entity's entry in the client think list; 0xFFFF is none.
using ClientThinkHandle_t = uint16_t;
constexpr ClientThinkHandle_t INVALID_THINK_HANDLE = 0xFFFF;

class IClientThinkable {
public:
    virtual IClientUnknown* GetOwnerUnknown() = 0;
    virtual void RunClientThink() = 0;
    virtual ClientThinkHandle_t GetThinkSlot() = 0;
    virtual void SetThinkSlot(ClientThinkHandle_t handle) = 0;
    // Releases the whole entity, as the networkable release does.
    virtual void ReleaseThinkable() = 0;

protected:
    ~IClientThinkable() = default;
};
