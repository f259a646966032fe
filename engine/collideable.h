// How the engine sees an entity's collision: its box, solid kind and bits,
// its placement and ray tests, and the box it occupies in the world.
#pragma once
#include <cstdint>

class IHandleEntity;
class IClientUnknown;
struct model_t;
struct RaySweep;
struct TraceResult;
struct Vector;
struct QAngle;
struct Matrix3x4;
struct datadesc_t;

class ICollideable {
public:
    virtual IHandleEntity* GetOwnerHandle() = 0;
    // The collision box, in collision space.
    virtual const Vector& GetBoxMins() const = 0;
    virtual const Vector& GetBoxMaxs() const = 0;
    // The world box that triggers test against, bloated when the entity
    // uses its trigger box.
    virtual void GetWorldTriggerBox(Vector* mins, Vector* maxs) = 0;
    virtual bool TestRayCollision(const RaySweep& ray, uint32_t contentsMask, TraceResult& trace) = 0;
    virtual bool TestRayHitboxes(const RaySweep& ray, uint32_t contentsMask, TraceResult& trace) = 0;
    virtual int32_t GetCollisionModelSlot() = 0;
    virtual const model_t* GetCollisionModel() = 0;
    virtual const Vector& GetCollisionOrigin() = 0;
    virtual const QAngle& GetCollisionAngles() = 0;
    virtual const Matrix3x4& GetCollisionTransform() = 0;
    virtual int32_t GetSolidKind() const = 0;
    virtual int32_t GetSolidBits() const = 0;
    virtual IClientUnknown* GetOwnerUnknown() = 0;
    virtual int32_t GetCollisionClass() = 0;
    // Everything the entity may occupy, in world space.
    virtual void GetWorldSurroundingBox(Vector* mins, Vector* maxs) = 0;
    virtual bool CanTouchTriggers() const = 0;
    // Null unless the box is aligned to the hierarchy root.
    virtual const Matrix3x4* GetRootParentTransform() = 0;
    virtual const char* GetTypeName() = 0;
    // Told before a networked field changes.
    virtual void NoteFieldChanged(void* field) = 0;
    virtual void NoteStateChanged() = 0;
    virtual datadesc_t* GetPredictionFields() = 0;

protected:
    ~ICollideable() = default;
};
