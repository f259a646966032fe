/*
 * Attaches optional records to entities: a lookup goes from the kind's index to a table, then to a
 * bucket chosen by the entity's address, then to the matching pair. CDataObjectAccessSystem builds
 * the tables in Init and drops them in Shutdown; outside that span requests yield null or do
 * nothing. Position watchers live apart in one shared multi-list, of which a record holds just a
 * list handle, so destroying such a record must also give back its list.
 */
#include "entities/dataobjects.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "entities/c_baseentity.h"
#include "lattice/utlmultilist.h"

// ---------------------------------------------------------------------------
// Position watchers

namespace {

// Grows as lists fill; the client makes none of its own, so it stays empty
// unless something registers watchers.
CUtlMultiLinkedList<EHandle>& Watchers() {
    static CUtlMultiLinkedList<EHandle> watchers;
    return watchers;
}

}  // namespace

uint16_t PositionWatchers_CreateList() { return Watchers().CreateList(); }

// The list is checked first so that a refused call takes no element. The element is filled before
// it is linked, so the list does not show an entry that lacks its watcher.
bool PositionWatchers_Add(uint16_t list, EHandle watcher) {
    if (!Watchers().IsValidList(list)) return false;
    const uint16_t node = Watchers().TakeElement();
    Watchers()[node] = watcher;
    Watchers().LinkToTail(list, node);
    return true;
}

int32_t PositionWatchers_Count(uint16_t list) {
    return Watchers().IsValidList(list) ? Watchers().Count(list) : 0;
}

int32_t PositionWatchers_TotalCount() { return Watchers().TotalCount(); }

// ---------------------------------------------------------------------------
// The per-kind tables

namespace {

// What a kind's object needs before it goes, beyond its memory.
template <class T>
void ReleaseObject(T*) {}

// Must be declared before the instantiations below first use it, as the language requires of a
// specialisation. Freeing the record alone would leave its list behind in the shared multi-list.
template <>
void ReleaseObject<CPositionWatcherList>(CPositionWatcherList* object) {
    if (object->listHandle != kNoWatcherList) Watchers().DestroyList(object->listHandle);
    object->listHandle = kNoWatcherList;
}

}  // namespace

// The release step reads the object, so it has to come before the destructor and the return of the
// block to the pool. Dropping the bucket entry is left to the caller.
template <class T>
void CEntityDataInstantiator<T>::DeleteObject(T* object) {
    ReleaseObject(object);
    object->~T();
    m_Objects.Free(object);
}

template <class T>
CEntityDataInstantiator<T>::~CEntityDataInstantiator() {
    // This runs in the destructor body, while m_Objects still exists, because the blocks go back
    // into that pool.
    for (CUtlVector<Entry>& bucket : m_Buckets) {
        for (int32_t i = 0; i < bucket.Count(); ++i) DeleteObject(bucket[i].object);
        bucket.ClearAndFree();
    }
}

// The address serves only as a key and is not dereferenced: 0x1050 & 63 picks bucket 16, and the
// full pointer is then compared because different addresses can share a bucket. An object must be
// destroyed before its entity's address is reused, or the next entity there would find it.
template <class T>
void* CEntityDataInstantiator<T>::GetInstance(const C_BaseEntity* entity) {
    const CUtlVector<Entry>& bucket = m_Buckets[BucketOf(entity)];
    for (int32_t i = 0; i < bucket.Count(); ++i)
        if (bucket[i].entity == entity) return bucket[i].object;
    return nullptr;
}

template <class T>
void* CEntityDataInstantiator<T>::CreateInstance(const C_BaseEntity* entity) {
    // A repeated create returns the present object with its contents untouched. This keeps one
    // pair at most per entity, which DestroyInstance relies on when it stops at the first match.
    if (void* existing = GetInstance(entity)) return existing;
    static_assert(std::is_trivially_copyable_v<T>, "objects are zero-filled after construction");
    void* block = m_Objects.Alloc();
    if (!block) return nullptr;
    T* object = new (block) T;
    // Zero everything, the link heads' own pointers included: their users
    // make an empty head point at itself when they first take it.
    std::memset(static_cast<void*>(object), 0, sizeof(T));
    m_Buckets[BucketOf(entity)].Append(Entry{entity, object});
    return object;
}

template <class T>
void CEntityDataInstantiator<T>::DestroyInstance(const C_BaseEntity* entity) {
    CUtlVector<Entry>& bucket = m_Buckets[BucketOf(entity)];
    for (int32_t i = 0; i < bucket.Count(); ++i) {
        if (bucket[i].entity != entity) continue;
        DeleteObject(bucket[i].object);
        bucket.SwapRemoveAt(i);
        return;
    }
}

template <class T>
int32_t CEntityDataInstantiator<T>::Count() const {
    int32_t count = 0;
    for (const CUtlVector<Entry>& bucket : m_Buckets) count += bucket.Count();
    return count;
}

// The member bodies are defined in this source file, so other files can link against them only for
// the types instantiated here. A new kind needs a line here as well as a slot in Init.
template class CEntityDataInstantiator<groundlink_t>;
template class CEntityDataInstantiator<touchlink_t>;
template class CEntityDataInstantiator<StepSimulationData>;
template class CEntityDataInstantiator<ModelWidthScale>;
template class CEntityDataInstantiator<CPositionWatcherList>;
template class CEntityDataInstantiator<physicspushlist_t>;

// ---------------------------------------------------------------------------
// The access system

CDataObjectAccessSystem::CDataObjectAccessSystem() : CAutoGameSystem(nullptr) {
    // The watcher lists must outlive this system: its shutdown at unload
    // gives their lists back.
    Watchers();
}

CDataObjectAccessSystem::~CDataObjectAccessSystem() { Shutdown(); }

// Each table must sit at the index of its own kind, because records come back as void* and the
// kind is all that tells a caller their type. A second Init keeps the existing tables and their
// objects.
bool CDataObjectAccessSystem::Init() {
    IEntityDataInstantiator** slots = m_Instantiators;
    if (!slots[GROUNDLINK]) slots[GROUNDLINK] = new CEntityDataInstantiator<groundlink_t>;
    if (!slots[TOUCHLINK]) slots[TOUCHLINK] = new CEntityDataInstantiator<touchlink_t>;
    if (!slots[STEPSIMULATION]) slots[STEPSIMULATION] = new CEntityDataInstantiator<StepSimulationData>;
    if (!slots[MODELSCALE]) slots[MODELSCALE] = new CEntityDataInstantiator<ModelWidthScale>;
    if (!slots[POSITIONWATCHER]) slots[POSITIONWATCHER] = new CEntityDataInstantiator<CPositionWatcherList>;
    if (!slots[PHYSICSPUSHLIST]) slots[PHYSICSPUSHLIST] = new CEntityDataInstantiator<physicspushlist_t>;
    return true;
}

void CDataObjectAccessSystem::Shutdown() {
    for (IEntityDataInstantiator*& instantiator : m_Instantiators) {
        delete instantiator;
        // With the entry null, later lookups find no table, Init can build a new one, and the
        // destructor's own call to Shutdown has nothing left to delete.
        instantiator = nullptr;
    }
}

IEntityDataInstantiator* CDataObjectAccessSystem::Instantiator(int32_t type) {
    if (type < 0 || type >= kMaxDataObjectKinds) return nullptr;
    return m_Instantiators[type];
}

void* CDataObjectAccessSystem::GetDataObject(int32_t type, const C_BaseEntity* entity) {
    IEntityDataInstantiator* instantiator = Instantiator(type);
    return instantiator ? instantiator->GetInstance(entity) : nullptr;
}

void* CDataObjectAccessSystem::CreateDataObject(int32_t type, C_BaseEntity* entity) {
    IEntityDataInstantiator* instantiator = Instantiator(type);
    return instantiator ? instantiator->CreateInstance(entity) : nullptr;
}

void CDataObjectAccessSystem::DestroyDataObject(int32_t type, C_BaseEntity* entity) {
    if (IEntityDataInstantiator* instantiator = Instantiator(type)) instantiator->DestroyInstance(entity);
}

CDataObjectAccessSystem& DataObjectAccessSystem() {
    // Constructed at module load so that it joins the automatic systems
    // before start-up initialises them.
    static CDataObjectAccessSystem system;
    return system;
}

namespace {
// Forces the construction at load.
[[maybe_unused]] CDataObjectAccessSystem& g_LoadTimeDataObjects = DataObjectAccessSystem();
}  // namespace

// ---------------------------------------------------------------------------
// Entity removal

void C_BaseEntity::DestroyAllDataObjects() {
    for (int32_t type = 0; type < NUM_DATAOBJECT_TYPES; ++type) {
        const int32_t bit = 1 << type;
        // The bits alone decide which tables are visited: a state of 0x3 destroys the ground and
        // touch records and ends at 0. A record whose creator did not set the bit is passed over
        // and stays in its table.
        if (!(m_TouchLinkState & bit)) continue;
        DataObjectAccessSystem().DestroyDataObject(type, this);
        m_TouchLinkState &= ~bit;
    }
}
