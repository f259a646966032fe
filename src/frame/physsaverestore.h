// Saved games and the physics module's objects. Entities hold physics
// objects in custom fields; while the entities are saved those fields only
// queue themselves, and the "Physics" block writes every queued object
// afterwards, in a fixed order, through the physics environment. On restore
// the fields queue their destinations and the "Physics" block fills them,
// rebuilding collision models from a model name, a box or a sphere.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "frame/datadesc.h"
#include "math/vector.h"

class CPhysCollide;
class IPhysicsObject;
class ISaveRestoreOps;

// The physics module's object kinds as saved games number them. Only two
// mean anything to the client; the rest are the module's.
constexpr int32_t kPhysObjTypeNone = 0;  // never saved
constexpr int32_t kPhysObjTypeObject = 1;
constexpr int32_t kPhysObjTypeMotionController = 8;
constexpr int32_t kPhysObjTypeCount = 11;

// Format of the block; another value skips the whole block on restore.
constexpr int16_t kPhysSaveRestoreBlockVersion = 5;

// Heads the "Physics" block.
struct PhysBlockHeader_t {
    int32_t nSaved = 0;  // object records that follow
    // The low 32 bits of the world's physics object at save time: a value
    // to compare, never a pointer to follow.
    int32_t pWorldObject = 0;

    static datadesc_t* DataDescription();
};

// Heads each object record of the block. An item of the save queue is this
// record and the field's array of object pointers.
struct PhysObjectHeader_t {
    int32_t type = kPhysObjTypeNone;  // kPhysObjType*, 0..10
    EHandle hEntity;                  // the entity owning the field
    const char* fieldName = nullptr;  // pooled; compared by pointer
    int32_t nObjects = 0;             // elements of the field saved
    const char* modelName = nullptr;  // pooled; null when not built from a model
    struct {
        Vector mins;
        Vector maxs;
    } bbox;  // both zero: not built from a box
    struct {
        float radius = 0.0f;  // units; 0: not a sphere
    } sphere;
    int32_t iCollide = 0;  // the solid within the model's collision data

    static datadesc_t* DataDescription();
};

// What the physics creation functions tell saved games about each object.
class IPhysSaveRestoreManager {
public:
    // The box a collision model was built from; null or known models are
    // ignored.
    virtual void NoteBBox(const Vector& mins, const Vector& maxs, CPhysCollide* collide) = 0;
    virtual void AssociateModel(IPhysicsObject* object, const CPhysCollide* collide) = 0;
    virtual void AssociateModelIndex(IPhysicsObject* object, int32_t modelIndex) = 0;
    virtual void ForgetModel(IPhysicsObject* object) = 0;
    virtual void ForgetAllModels() = 0;

protected:
    ~IPhysSaveRestoreManager() = default;
};

IPhysSaveRestoreManager* PhysSaveRestoreManager();

// The custom-field operations of one physics object type; out-of-range
// types give null.
ISaveRestoreOps* PhysicsObjectSaveOps(int32_t type);
