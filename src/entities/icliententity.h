// One object carrying all four parts of a client entity. The main table is
// IClientUnknown's followed by the operations below; the renderable,
// networkable and thinkable parts follow it in that order, and each part's
// first operation leads back to the same IClientUnknown.
#pragma once
#include "entities/iclientnetworkable.h"
#include "entities/iclientrenderable.h"
#include "entities/iclientthinkable.h"
#include "entities/iclientunknown.h"

class CMouthInfo;
struct SpatializationInfo_t;

class IClientEntity : public IClientUnknown,
                      public IClientRenderable,
                      public IClientNetworkable,
                      public IClientThinkable {
public:
    virtual const Vector& GetWorldPosition() = 0;
    virtual const QAngle& GetWorldRotation() = 0;
    virtual CMouthInfo* GetMouthPart() = 0;
    // Fills the engine's spatialization record; false for a dormant entity.
    virtual bool GetSoundSpatialInfo(SpatializationInfo_t& info) = 0;

    // The four parts share the owner operation.
    IClientUnknown* GetOwnerUnknown() override = 0;
};
