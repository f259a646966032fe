// Per-entity data objects: state that few entities need lives in side
// tables, one per kind, keyed by the entity's address. The entity keeps one
// bit per kind (1 << kind) saying that it has an object of that kind; the
// callers that create or destroy an object set or clear that bit themselves.
#pragma once
#include <cstdint>

#include "entities/ehandle.h"
#include "frame/gamesystem.h"
#include "lattice/mempool.h"
#include "lattice/utlvector.h"
#include "math/vector.h"

class C_BaseEntity;

// Kinds by index; the entity's bit for a kind is 1 << index.
enum DataObjectType_t : int32_t {
    GROUNDLINK = 0,      // head of the list of entities standing on this one
    TOUCHLINK = 1,       // head of the list of entities this one touches
    STEPSIMULATION = 2,  // never created on the client
    MODELSCALE = 3,      // never created on the client
    POSITIONWATCHER = 4,
    PHYSICSPUSHLIST = 5,  // never created on the client
    NUM_DATAOBJECT_TYPES = 6,
};

// Room for kinds beyond the six; the entries above them stay empty.
constexpr int32_t kMaxDataObjectKinds = 32;

// One contact of a touch list; the list head is a link of its own whose next
// and previous point at itself while the list is empty.
struct touchlink_t {
    C_BaseEntity* entityTouched;  // borrowed
    int32_t touchStamp;           // kTouchStampPermanent: touched on every check
    touchlink_t* nextLink;
    touchlink_t* prevLink;
    int32_t flags;  // TOUCHLINK_START_SENT: the end-touch is due
};
constexpr int32_t kTouchStampPermanent = -1;
constexpr int32_t TOUCHLINK_START_SENT = 0x1;

// One entity standing on the list's owner; circular like the touch list.
struct groundlink_t {
    EHandle entity;  // the entity standing; none when it was null
    groundlink_t* nextLink;
    groundlink_t* prevLink;
};

// Records of kinds only the server fills; the client keeps the table for
// them so an entity's bits mean the same on both sides.
struct StepSimulationData {
    int32_t lastProcessTick;
    Vector previousOrigin;
    QAngle previousAngles;
};
struct ModelWidthScale {
    float currentValue;
    float targetValue;
    float startTime;  // seconds
    float endTime;    // seconds
};
struct physicspushlist_t {
    float localTime;  // seconds
    int32_t pushedCount;
    C_BaseEntity* pushed[32];  // borrowed
};

// An entity's watchers: a list inside the module-wide watcher multi-list.
struct CPositionWatcherList {
    uint16_t listHandle;  // kNoWatcherList while none was made
};
constexpr uint16_t kNoWatcherList = 0xFFFF;

// The watcher multi-list: entries are the watching entities' handles.
// A list is made on first use; the kind's destroy gives it back.
uint16_t PositionWatchers_CreateList();
// False for an unknown list.
bool PositionWatchers_Add(uint16_t list, EHandle watcher);
int32_t PositionWatchers_Count(uint16_t list);
// Entries handed out over all lists.
int32_t PositionWatchers_TotalCount();

class IEntityDataInstantiator {
public:
    // Empties every bucket and frees the table.
    virtual ~IEntityDataInstantiator() = default;
    virtual void* GetInstance(const C_BaseEntity* entity) = 0;
    // The entity's object, made zero-filled when it has none; null only when
    // memory ran out.
    virtual void* CreateInstance(const C_BaseEntity* entity) = 0;
    // Nothing when the entity has no object.
    virtual void DestroyInstance(const C_BaseEntity* entity) = 0;
};

// The table of one kind: 64 buckets chosen by the entity's address masked by
// 63, each a short vector of (entity, object) pairs searched in order.
// Objects come from a pool of the kind, so contacts that make and drop link
// lists every tick reuse the same blocks instead of allocating.
template <class T>
class CEntityDataInstantiator final : public IEntityDataInstantiator {
public:
    static constexpr uint32_t kBuckets = 64;  // a power of two: the bucket is a mask away
    static constexpr int32_t kObjectsPerBlob = 32;
    CEntityDataInstantiator()
        : m_Objects(sizeof(T), kObjectsPerBlob, CMemPool::GROW_SLOW, "CEntityDataInstantiator") {}
    ~CEntityDataInstantiator() override;
    void* GetInstance(const C_BaseEntity* entity) override;
    void* CreateInstance(const C_BaseEntity* entity) override;
    void DestroyInstance(const C_BaseEntity* entity) override;
    // Pairs held over all buckets.
    int32_t Count() const;

private:
    struct Entry {
        const C_BaseEntity* entity;
        T* object;  // owned
    };
    static uint32_t BucketOf(const C_BaseEntity* entity) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entity)) & (kBuckets - 1);
    }
    void DeleteObject(T* object);
    CUtlVector<Entry> m_Buckets[kBuckets];
    CMemPool m_Objects;
};

// Owns one table per kind from game-system start-up to shutdown.
class CDataObjectAccessSystem final : public CAutoGameSystem {
public:
    CDataObjectAccessSystem();
    ~CDataObjectAccessSystem() override;
    // Makes the six tables, each only where no table is yet.
    bool Init() override;
    // Deletes the tables of all 32 entries.
    void Shutdown() override;

    void* GetDataObject(int32_t type, const C_BaseEntity* entity);
    void* CreateDataObject(int32_t type, C_BaseEntity* entity);
    void DestroyDataObject(int32_t type, C_BaseEntity* entity);
    // Null before Init, after Shutdown and for a kind out of range.
    IEntityDataInstantiator* Instantiator(int32_t type);

private:
    IEntityDataInstantiator* m_Instantiators[kMaxDataObjectKinds] = {};
};

CDataObjectAccessSystem& DataObjectAccessSystem();
