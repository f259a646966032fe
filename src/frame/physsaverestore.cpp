// The "Physics" block: the custom-field operations of physics object fields,
// the handler that writes and reads the queued objects, and the manager that
// remembers what each object was built from.
#include "frame/physsaverestore.h"

#include <cstddef>
#include <cstring>

#include "engine/enginerender.h"
#include "engine/physics.h"
#include "entities/c_baseentity.h"
#include "entities/physics.h"
#include "entities/physobjectutil.h"
#include "frame/cliententitylist.h"
#include "frame/clientsystems.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "frame/saverestore.h"
#include "lattice/utlmap.h"
#include "lattice/utlvector.h"
#include "plinth/dbg.h"

// ---- Descriptions of the two headers ---------------------------------------

datadesc_t* PhysBlockHeader_t::DataDescription() {
    // Built on the first call and shared by later ones, so the returned pointer stays good. The
    // same table serves the writing and the reading of the header, and a change here changes both.
    static fielddesc_t s_fields[] = {
        {},
        DataDesc_Field(FIELD_INTEGER, "nSaved", offsetof(PhysBlockHeader_t, nSaved), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "pWorldObject", offsetof(PhysBlockHeader_t, pWorldObject), 1,
                       FIELDDESC_SAVE),
    };
    static datadesc_t s_desc = DataDesc_Make(s_fields, "PhysBlockHeader_t");
    return &s_desc;
}

datadesc_t* PhysObjectHeader_t::DataDescription() {
    // One record per queued field. The shape members are alternatives: RestoreWithModel tries the
    // model name, then the box, then the sphere radius, and stops at the first one that is set.
    static fielddesc_t s_fields[] = {
        {},
        DataDesc_Field(FIELD_INTEGER, "type", offsetof(PhysObjectHeader_t, type), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_EHANDLE, "hEntity", offsetof(PhysObjectHeader_t, hEntity), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_STRING, "fieldName", offsetof(PhysObjectHeader_t, fieldName), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "nObjects", offsetof(PhysObjectHeader_t, nObjects), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_STRING, "modelName", offsetof(PhysObjectHeader_t, modelName), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "bbox.mins", offsetof(PhysObjectHeader_t, bbox.mins), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_VECTOR, "bbox.maxs", offsetof(PhysObjectHeader_t, bbox.maxs), 1, FIELDDESC_SAVE),
        DataDesc_Field(FIELD_FLOAT, "sphere.radius", offsetof(PhysObjectHeader_t, sphere.radius), 1,
                       FIELDDESC_SAVE),
        DataDesc_Field(FIELD_INTEGER, "iCollide", offsetof(PhysObjectHeader_t, iCollide), 1, FIELDDESC_SAVE),
    };
    static datadesc_t s_desc = DataDesc_Make(s_fields, "PhysObjectHeader_t");
    return &s_desc;
}

namespace {

// ---- Queued items ----------------------------------------------------------

struct QueuedItem {
    // While saving, this is the record to be written. While restoring, it only holds the field's
    // name and count, against which a stored record is matched.
    PhysObjectHeader_t header;
    void** objects = nullptr;  // the field's nObjects pointers, in the owning entity
};

// The save queue's order: lower type first, then lower entity index.
bool HigherPriority(const QueuedItem& a, const QueuedItem& b) {
    // The type decides before the entity does: type 1 of entity 90 comes before type 2 of entity
    // 5. Two fields of the same type and entity rank equal, so their order in the file is not
    // fixed.
    if (a.header.type != b.header.type) return a.header.type < b.header.type;
    return a.header.hEntity.GetEntryIndex() < b.header.hEntity.GetEntryIndex();
}

// A binary heap in a vector, highest priority at the head.
class SaveQueue {
public:
    int32_t Count() const { return m_items.Count(); }
    void Push(const QueuedItem& item) {
        // The new item starts at the end and climbs while it beats its parent, which keeps the
        // best item at index 0.
        int32_t i = m_items.Append(item);
        while (i > 0) {
            // Same as (i - 1) / 2 for i above 0: items 1 and 2 have parent 0, items 3 and 4 have
            // parent 1, item 5 has parent 2.
            const int32_t parent = (i + 1) / 2 - 1;
            if (!HigherPriority(m_items[i], m_items[parent])) break;
            Swap(i, parent);
            i = parent;
        }
    }
    QueuedItem PopHead() {
        // The queue must not be empty. The head is copied out first because the last item is about
        // to overwrite its slot.
        const QueuedItem head = m_items[0];
        const int32_t last = m_items.Count() - 1;
        m_items[0] = m_items[last];
        // With a single item, last is 0: the item is assigned to itself and removed, and the loop
        // below finds no children and stops.
        m_items.RemoveAt(last);
        int32_t i = 0;
        for (;;) {
            const int32_t left = 2 * i + 1;
            const int32_t right = left + 1;
            int32_t best = i;
            if (left < m_items.Count() && HigherPriority(m_items[left], m_items[best])) best = left;
            // Compared with the best so far, not with item i, so the better of the two children
            // moves up. Swapping in the lesser one would leave it above its better sibling.
            if (right < m_items.Count() && HigherPriority(m_items[right], m_items[best])) best = right;
            if (best == i) break;
            Swap(i, best);
            i = best;
        }
        return head;
    }
    void Clear() { m_items.RemoveAll(); }
    void Free() { m_items.ClearAndFree(); }

private:
    void Swap(int32_t a, int32_t b) {
        const QueuedItem t = m_items[a];
        m_items[a] = m_items[b];
        m_items[b] = t;
    }
    CUtlVector<QueuedItem> m_items;
};

// Maps keyed by a pointer, ordered by its unsigned value.
template <class K>
bool PointerLess(const K& a, const K& b) {
    // The built-in comparison of pointers to unrelated objects has no specified result, so the
    // maps order the addresses as integers.
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
}

// The corners a collision box was made from. They are kept because the collision model is stored
// only as these numbers and built again from them.
struct Box {
    Vector mins;
    Vector maxs;
};

using RestoreList = CUtlVector<QueuedItem>;

// The entity a field belongs to while it is saved or restored. A client-only
// entity is looked up again through its handle so that one no longer listed
// is left alone.
C_BaseEntity* FieldOwner(SaveGameInfo* info) {
    C_BaseEntity* entity = info ? info->pCurrentEntity : nullptr;
    if (!entity) return nullptr;
    const int32_t index = entity->GetEntityIndex();
    // Indexes from 0 to MAX_NETWORKED_ENTITIES - 1 return at once; any other index, a negative one
    // included, goes through the handle, and the result may be null.
    if (index >= 0 && index < MAX_NETWORKED_ENTITIES) return entity;
    return ClientEntityList().BaseEntityFromHandle(entity->GetOwnHandle());
}

// ---- The handler -----------------------------------------------------------

class CPhysSaveRestoreBlockHandler final : public CDefSaveRestoreBlockHandler,
                                           public IPhysSaveRestoreManager {
public:
    CPhysSaveRestoreBlockHandler()
        : m_models(PointerLess<const IPhysicsObject*>),
          m_collides(PointerLess<const IPhysicsObject*>),
          m_boxes(PointerLess<const CPhysCollide*>),
          m_restores(PointerLess<const C_BaseEntity*>) {}
    // Covers lists left over when a restore never got as far as PostRestore.
    ~CPhysSaveRestoreBlockHandler() { FreeRestores(); }

    // ISaveRestoreBlockHandler
    const char* GetBlockName() override { return "Physics"; }
    void PreSave(CSaveRestoreBuffer*) override;
    void Save(CSave* save) override;
    void WriteSaveHeaders(CSave* save) override;
    void PostSave() override { m_queue.Free(); }
    void PreRestore() override;
    void ReadRestoreHeaders(CRestore* restore) override;
    void Restore(CRestore* restore, bool createPlayers) override;
    void PostRestore() override;

    // IPhysSaveRestoreManager
    void NoteBBox(const Vector& mins, const Vector& maxs, CPhysCollide* collide) override;
    void AssociateModel(IPhysicsObject* object, const CPhysCollide* collide) override;
    void AssociateModelIndex(IPhysicsObject* object, int32_t modelIndex) override;
    void ForgetModel(IPhysicsObject* object) override;
    void ForgetAllModels() override;

    // From the field operations.
    void QueueSave(int32_t type, const SaveRestoreFieldInfo& field, SaveGameInfo* info);
    void QueueRestore(int32_t type, const SaveRestoreFieldInfo& field, SaveGameInfo* info);

private:
    void DescribeModel(PhysObjectHeader_t& header, IPhysicsObject* object, C_BaseEntity* owner);
    void RestoreRecord(IRestore* restore, const PhysObjectHeader_t& header, C_BaseEntity* entity);
    void RestoreWithModel(IRestore* restore, const PhysObjectHeader_t& header, const QueuedItem& item,
                          C_BaseEntity* entity, int32_t count);
    void FreeRestores();

    // The items point into the entities' own fields, so Save checks each entity's handle before it
    // follows those pointers.
    SaveQueue m_queue;
    // The object is only an address here. An entry stays until it is forgotten, so ForgetModel has
    // to be called when an object goes away, or a later object at the same address would inherit
    // its model.
    CUtlMap<const IPhysicsObject*, int32_t> m_models;                // object -> model index
    CUtlMap<const IPhysicsObject*, const CPhysCollide*> m_collides;  // object -> collision model
    // Filled by NoteBBox. ForgetModel leaves these entries in place; ForgetAllModels is what
    // empties them.
    CUtlMap<const CPhysCollide*, Box> m_boxes;                       // collision model -> its box
    // The lists are allocated by QueueRestore and owned by this map; FreeRestores deletes them.
    CUtlMap<const C_BaseEntity*, RestoreList*> m_restores;           // entity -> its queued destinations
    // Shared by both directions: Save fills it for WriteSaveHeaders, ReadRestoreHeaders fills it
    // for Restore.
    PhysBlockHeader_t m_header;
    bool m_loaded = false;  // the stored block's version matched
};

// One object is both the block handler and the manager, so the models noted when objects are
// created are at hand when their fields are queued for saving.
CPhysSaveRestoreBlockHandler g_PhysSaveRestoreBlockHandler;

// ---- Saving ------------------------------------------------------------------

void CPhysSaveRestoreBlockHandler::QueueSave(int32_t type, const SaveRestoreFieldInfo& field,
                                             SaveGameInfo* info) {
    // Writes nothing yet: the field is only queued, and its pointers are read again in Save. The
    // entity's field must therefore stay where it is until then.
    C_BaseEntity* owner = FieldOwner(info);
    if (!owner || type == kPhysObjTypeNone) return;
    const fielddesc_t* desc = field.pTypeDesc;
    QueuedItem item;
    item.header.type = type;
    item.header.hEntity = owner->GetOwnHandle();
    item.header.fieldName = GameStrings_Intern(desc->m_pName);
    const bool savesObjects = owner->SavesPhysicsObjects();
    // An owner that does not save its objects is queued all the same, with a count of zero. That
    // record is what makes RestoreRecord call OnPhysicsNotRestored on the entity.
    item.header.nObjects = savesObjects ? desc->m_nCount : 0;
    item.objects = static_cast<void**>(field.pField);
    // The type test comes first because the pointers are untyped, and the cast holds only for this
    // type. The header has room for one shape, so only the first object of an array is described.
    if (savesObjects && type == kPhysObjTypeObject && item.objects[0])
        DescribeModel(item.header, static_cast<IPhysicsObject*>(item.objects[0]), owner);
    m_queue.Push(item);
}

// What the restore needs to rebuild the object's collision model: the model
// it came from, else its box, else its sphere.
void CPhysSaveRestoreBlockHandler::DescribeModel(PhysObjectHeader_t& header, IPhysicsObject* object,
                                                 C_BaseEntity* owner) {
    const uint16_t m = m_models.Find(object);
    if (m_models.IsValidIndex(m) && g_pModelInfo) {
        const model_t* model = g_pModelInfo->GetModel(m_models[m]);
        // The name is stored, not the index: the restore looks the index up again, so the number
        // may differ between sessions.
        if (model) header.modelName = GameStrings_Intern(g_pModelInfo->GetModelName(model));
    }
    const CPhysCollide* collide = object->GetCollide();
    // The collision model's place among the model's solids, which RestoreWithModel uses to index
    // them.
    if (g_pPhysicsCollision) header.iCollide = g_pPhysicsCollision->CollideIndex(collide);
    // The restore looks at the name before any other shape, so nothing more is needed once there
    // is one.
    if (header.modelName) return;

    const uint16_t c = m_collides.Find(object);
    if (m_collides.IsValidIndex(c)) {
        // Two steps, object to collision model to box. An object whose collision model was never
        // passed to NoteBBox falls through to the sphere.
        const uint16_t b = m_boxes.Find(m_collides[c]);
        if (m_boxes.IsValidIndex(b)) {
            header.bbox.mins = m_boxes[b].mins;
            header.bbox.maxs = m_boxes[b].maxs;
            return;
        }
    }
    // A radius of zero means "no sphere" to the restore, so such a record is still written but
    // cannot bring the object back.
    header.sphere.radius = object->GetSphereRadius();
    if (header.sphere.radius == 0.0f)
        DevMsg("Don't know how to save model for physics object (class \"%s\")\n",
               owner->m_ClassNameText ? owner->m_ClassNameText : "");
}

void CPhysSaveRestoreBlockHandler::PreSave(CSaveRestoreBuffer*) {
    // The header is also filled by a restore, so it is cleared lest a new save start from old
    // values.
    m_header.nSaved = 0;
    m_header.pWorldObject = 0;
}

// Empties the queue in priority order. Each item becomes a header followed by an outer block,
// which holds one inner block per pointer. WriteSaveHeaders has to come after this, because the
// number of records is known only once the queue is empty.
void CPhysSaveRestoreBlockHandler::Save(CSave* save) {
    // Only the pointer's low 32 bits fit the record; the restore only
    // compares it.
    m_header.pWorldObject = static_cast<int32_t>(reinterpret_cast<uintptr_t>(ClientPhysics().worldObject));
    // Counted as written: a record left out for a vanished entity must not
    // leave the reader looking for one that is not there.
    m_header.nSaved = 0;
    IPhysicsEnvironment* environment = ClientPhysics().environment;
    while (m_queue.Count() > 0) {
        QueuedItem item = m_queue.PopHead();
        // Tested before item.objects is touched, since those pointers lay inside the entity that
        // is now gone.
        if (!item.header.hEntity.Get()) continue;
        save->WriteWholeObject(&item.header, PhysObjectHeader_t::DataDescription());
        save->OpenBlock();
        for (int32_t i = 0; i < item.header.nObjects; ++i) {
            // Opened for null pointers too, so that block i always belongs to pointer i. With
            // three pointers and the middle one null, three blocks are written and the second is
            // empty.
            save->OpenBlock();
            if (environment && item.objects[i]) {
                PhysSaveParams params{save, item.header.type, item.objects[i]};
                environment->Save(params);
            }
            save->CloseBlock();
        }
        save->CloseBlock();
        ++m_header.nSaved;
    }
}

void CPhysSaveRestoreBlockHandler::WriteSaveHeaders(CSave* save) {
    // The version goes ahead of the header, in the order ReadRestoreHeaders takes them.
    int16_t version = kPhysSaveRestoreBlockVersion;
    save->PutShorts(&version, 1);
    save->WriteWholeObject(&m_header, PhysBlockHeader_t::DataDescription());
}

// ---- Restoring ---------------------------------------------------------------

void CPhysSaveRestoreBlockHandler::PreRestore() {
    // The first of two preparing calls. It names no world object, because the stored one is
    // unknown until the header has been read; Restore makes the second call with both the stored
    // and the present one.
    if (IPhysicsEnvironment* environment = ClientPhysics().environment) {
        PhysPrepareRestoreParams params{0, nullptr, nullptr};
        environment->PrepareRestore(params);
    }
}

void CPhysSaveRestoreBlockHandler::QueueRestore(int32_t type, const SaveRestoreFieldInfo& field,
                                                SaveGameInfo* info) {
    C_BaseEntity* owner = FieldOwner(info);
    if (!owner || type == kPhysObjTypeNone) return;
    const fielddesc_t* desc = field.pTypeDesc;
    // Each entity gets one list, made at its first physics field and added to by the others, so
    // RestoreRecord can find them all from the entity.
    uint16_t i = m_restores.Find(owner);
    if (!m_restores.IsValidIndex(i)) i = m_restores.Insert(owner, new RestoreList);
    QueuedItem item;
    item.header.type = type;
    item.header.hEntity = owner->GetOwnHandle();
    item.header.fieldName = GameStrings_Intern(desc->m_pName);
    item.header.nObjects = desc->m_nCount;
    item.objects = static_cast<void**>(field.pField);
    m_restores[i]->Append(item);
    // The list's copy of the item shares this array, so it sees the nulls too. RestoreWithModel
    // relies on them: it makes an object only where the pointer is null.
    for (int32_t k = 0; k < desc->m_nCount; ++k) item.objects[k] = nullptr;
}

void CPhysSaveRestoreBlockHandler::ReadRestoreHeaders(CRestore* restore) {
    const int16_t version = restore->TakeShorts();
    m_loaded = version == kPhysSaveRestoreBlockVersion;
    m_header = PhysBlockHeader_t{};
    // Read even when the version differs; m_loaded alone keeps Restore from using what it says.
    restore->ReadWholeObject(&m_header, PhysBlockHeader_t::DataDescription());
}

void CPhysSaveRestoreBlockHandler::Restore(CRestore* restore, bool) {
    if (!m_loaded) return;
    if (IPhysicsEnvironment* environment = ClientPhysics().environment) {
        // The stored value passes through an unsigned 32-bit type so that its top bit is not
        // spread upward: 0x80001000 stays that value in a 64-bit pointer instead of becoming
        // 0xFFFFFFFF80001000.
        PhysPrepareRestoreParams params{
            1, reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(m_header.pWorldObject))),
            ClientPhysics().worldObject};
        environment->PrepareRestore(params);
    }
    // nSaved comes from the file: the walk ends at the first place that
    // holds no record (a used-up buffer holds none), whatever it claims.
    for (int32_t n = 0; n < m_header.nSaved; ++n) {
        // Fresh for each record, so nothing carries over from the one before.
        PhysObjectHeader_t header;
        if (!restore->ReadWholeObject(&header, PhysObjectHeader_t::DataDescription())) {
            DevMsg("Physics block ends after %d of %d records\n", n, m_header.nSaved);
            break;
        }
        // Opened and closed around every outcome below. A skipped or partly read record relies on
        // the close to bring the reader to the next header.
        restore->OpenBlock();
        // Type and solid number come from the file. A negative solid number is refused here; the
        // upper limit depends on the model and is checked in RestoreWithModel.
        if (header.type < 0 || header.type >= kPhysObjTypeCount || header.iCollide < 0)
            DevMsg("Skipping physics record of type %d, solid %d\n", header.type, header.iCollide);
        else if (header.hEntity.Get())
            RestoreRecord(restore, header, ClientEntityList().BaseEntityFromHandle(header.hEntity));
        restore->CloseBlock();
    }
}

namespace {

// What the environment needs to make one object of a record again: no
// collision model yet, the paths that find one fill it in.
PhysRestoreParams RestoreParamsFor(IRestore* restore, void** destination, const PhysObjectHeader_t& header,
                                   C_BaseEntity* entity) {
    // The destination is the address of the entity's own pointer, which callers read afterwards to
    // see whether an object was made. A missing model name is passed on as empty text, not as
    // null.
    return PhysRestoreParams{restore,
                             destination,
                             header.type,
                             entity,
                             header.modelName ? header.modelName : "",
                             nullptr,
                             ClientPhysics().environment,
                             ClientPhysics().context,
                             0.0f};
}

}  // namespace

// Finds the entity's queued field that a stored record belongs to and has its objects made in
// place. Records with no matching entity, list or field are dropped without a message.
void CPhysSaveRestoreBlockHandler::RestoreRecord(IRestore* restore, const PhysObjectHeader_t& header,
                                                 C_BaseEntity* entity) {
    if (!entity) return;
    const uint16_t r = m_restores.Find(entity);
    if (!m_restores.IsValidIndex(r)) return;
    RestoreList& items = *m_restores[r];

    CModelCacheLock lock;
    // Either side can rule the objects out: the entity as it is now, or a record saved with a
    // count of zero. The entity is told, so it can act on having no restored object.
    if (!entity->SavesPhysicsObjects() || header.nObjects <= 0) {
        entity->OnPhysicsNotRestored();
        return;
    }
    // Field names are compared as pointers, not as text. That works only while both sides hold the
    // interned string, as QueueRestore's side does.
    const QueuedItem* item = nullptr;
    for (const QueuedItem& candidate : items)
        if (candidate.header.fieldName == header.fieldName) {
            item = &candidate;
            break;
        }
    if (!item) return;
    // The smaller count keeps the writes inside the field. If 4 were stored and the field now has
    // 2, two are restored and the caller's CloseBlock passes the rest; if 2 were stored and it has
    // 4, the last two stay null.
    const int32_t count = header.nObjects < item->header.nObjects ? header.nObjects : item->header.nObjects;

    // A single physics object needs a collision model found for it first. Everything else is
    // restored below without one.
    if (header.type == kPhysObjTypeObject && count == 1) {
        RestoreWithModel(restore, header, *item, entity, count);
        return;
    }
    IPhysicsEnvironment* environment = ClientPhysics().environment;
    for (int32_t i = 0; i < count; ++i) {
        // Matches the inner block Save wrote for this pointer, and is consumed even when there is
        // no environment to restore into.
        restore->OpenBlock();
        if (environment) {
            PhysRestoreParams params = RestoreParamsFor(restore, &item->objects[i], header, entity);
            environment->Restore(params);
        }
        restore->CloseBlock();
        // The handler is the entity itself, so it is set again on the new controller. An entity
        // that does not implement IMotionEvent leaves the controller without this call.
        if (header.type == kPhysObjTypeMotionController && item->objects[i])
            if (IMotionEvent* handler = dynamic_cast<IMotionEvent*>(entity))
                static_cast<IPhysicsMotionController*>(item->objects[i])->SetEventHandler(handler);
    }
}

void CPhysSaveRestoreBlockHandler::RestoreWithModel(IRestore* restore, const PhysObjectHeader_t& header,
                                                    const QueuedItem& item, C_BaseEntity* entity,
                                                    int32_t count) {
    if (count != 1) {
        DevMsg("Don't know how to reconsitite models for physobj array \n");
        return;
    }
    IPhysicsEnvironment* environment = ClientPhysics().environment;
    void** destination = &item.objects[0];
    PhysRestoreParams params = RestoreParamsFor(restore, destination, header, entity);

    // The one inner block of this pointer. Every path below reaches the CloseBlock at the end,
    // whether or not a shape is found.
    restore->OpenBlock();
    const CPhysCollide* collide = nullptr;
    int32_t modelIndex = -1;
    bool fromBox = false;
    if (header.modelName) {
        modelIndex = g_pModelInfo ? g_pModelInfo->GetModelIndex(header.modelName) : -1;
        // An index other than -1 also proves g_pModelInfo is not null, since a missing interface
        // yields -1 above.
        PhysCollisionData* data = modelIndex != -1 ? g_pModelInfo->GetCollisionData(modelIndex) : nullptr;
        // Only the low fifteen bits count: 0x8003 gives 3 solids.
        const int32_t solids = data ? (data->solidCount & 0x7FFF) : 0;
        // Valid solid numbers run from 0 to solids - 1, so number 3 of a model with 3 solids is
        // refused.
        if (!data || solids == 0 || header.iCollide >= solids || !data->solids)
            DevMsg("Failed to reestablish collision model for object\n");
        else
            collide = data->solids[header.iCollide];
    } else if (header.bbox.mins != Vector(0.0f, 0.0f, 0.0f) || header.bbox.maxs != Vector(0.0f, 0.0f, 0.0f)) {
        collide = Phys_CreateBoxCollide(header.bbox.mins, header.bbox.maxs);
        // Remembered for the end, where it decides which map the new object is entered in.
        fromBox = true;
        if (!collide) DevMsg("Failed to reestablish collision model for object\n");
    } else if (header.sphere.radius != 0.0f) {
        // A sphere is made from its radius alone, without a collision model. It is entered in no
        // map, because DescribeModel asks the object itself for the radius at the next save.
        if (!*destination && environment) {
            params.sphereRadius = header.sphere.radius;
            environment->Restore(params);
        }
    } else {
        DevMsg("Failed to reestablish collision model for object\n");
    }

    if (collide) {
        // An object already there is kept and the stored one dropped; restoring over it would lose
        // the only pointer the field has to it.
        if (*destination) {
            DevMsg(
                "Physics object pointer unexpectedly non-null before restore. Should be creating physics "
                "object "
                "in CreatePhysics()?\n");
        } else {
            params.collide = collide;
            if (environment) environment->Restore(params);
            // Read back from the entity's field, where the environment puts the new object. It is
            // then entered in a map, so that the next save can describe its shape again; without
            // an environment it is still null and only the message follows.
            IPhysicsObject* object = static_cast<IPhysicsObject*>(*destination);
            if (!object)
                DevMsg("Failed to restore physics object\n");
            else if (fromBox)
                AssociateModel(object, collide);
            else
                AssociateModelIndex(object, modelIndex);
        }
    }
    restore->CloseBlock();
}

void CPhysSaveRestoreBlockHandler::PostRestore() {
    if (IPhysicsEnvironment* environment = ClientPhysics().environment) environment->PostRestore();
    // The queued destinations point into entity fields and are of no use once the restore is over.
    FreeRestores();
}

void CPhysSaveRestoreBlockHandler::FreeRestores() {
    // The map holds bare pointers, so the lists are deleted before the map is emptied. Afterwards
    // the map is empty and a second call, as from the destructor, finds nothing to delete.
    for (uint16_t i = m_restores.LeftmostNode(); m_restores.IsValidIndex(i); i = m_restores.SuccessorOf(i))
        delete m_restores[i];
    m_restores.FreeAll();
}

// ---- Manager -------------------------------------------------------------------

void CPhysSaveRestoreBlockHandler::NoteBBox(const Vector& mins, const Vector& maxs, CPhysCollide* collide) {
    // The first box noted for a collision model stands; later calls for the same one, and null,
    // are ignored.
    if (!collide || m_boxes.IsValidIndex(m_boxes.Find(collide))) return;
    m_boxes.Insert(collide, Box{mins, maxs});
}

void CPhysSaveRestoreBlockHandler::AssociateModel(IPhysicsObject* object, const CPhysCollide* collide) {
    // Helps a save only if NoteBBox has also been given this collision model; otherwise
    // DescribeModel finds no box for it.
    m_collides.Insert(object, collide);
}

void CPhysSaveRestoreBlockHandler::AssociateModelIndex(IPhysicsObject* object, int32_t modelIndex) {
    // Outranks AssociateModel: DescribeModel looks for a model index first and for a box only when
    // no name came of it.
    m_models.Insert(object, modelIndex);
}

void CPhysSaveRestoreBlockHandler::ForgetModel(IPhysicsObject* object) {
    // Assumes an object is in one of the two maps at most: the collision map is tried only when
    // the model map had no entry to remove.
    if (!m_models.Remove(object)) m_collides.Remove(object);
}

void CPhysSaveRestoreBlockHandler::ForgetAllModels() {
    m_models.FreeAll();
    m_collides.FreeAll();
    m_boxes.FreeAll();
}

// ---- Field operations ------------------------------------------------------------

class CPhysObjSaveRestoreOps final : public CDefSaveRestoreOps {
public:
    void SetType(int32_t type) { m_type = type; }

    void Save(const SaveRestoreFieldInfo& field, ISave* save) override {
        // The stream is used only to learn the current entity. The objects themselves are written
        // later, by the handler's Save.
        g_PhysSaveRestoreBlockHandler.QueueSave(m_type, field, save->GetGameInfo());
    }
    void Restore(const SaveRestoreFieldInfo& field, IRestore* restore) override {
        // Like Save, this only queues the field and clears its pointers; they are filled once the
        // handler reads the matching record.
        g_PhysSaveRestoreBlockHandler.QueueRestore(m_type, field, restore->GetGameInfo());
    }
    bool IsEmpty(const SaveRestoreFieldInfo& field) override {
        // Empty means that each pointer of the array is null; one object anywhere is enough to
        // have the field count as filled.
        void** objects = static_cast<void**>(field.pField);
        for (int32_t i = 0; i < field.pTypeDesc->m_nCount; ++i)
            if (objects[i]) return false;
        return true;
    }
    void MakeEmpty(const SaveRestoreFieldInfo& field) override {
        void** objects = static_cast<void**>(field.pField);
        // Only forgets the objects; none is destroyed here.
        for (int32_t i = 0; i < field.pTypeDesc->m_nCount; ++i) objects[i] = nullptr;
    }

private:
    // Until a type is set, queueing through this object does nothing, as the handler ignores
    // kPhysObjTypeNone.
    int32_t m_type = kPhysObjTypeNone;
};

// Indexed by type, so each element's place and its m_type agree once PhysicsObjectSaveOps has run.
CPhysObjSaveRestoreOps g_PhysObjSaveRestoreOps[kPhysObjTypeCount];

}  // namespace

ISaveRestoreBlockHandler* PhysicsSaveBlockHandler() { return &g_PhysSaveRestoreBlockHandler; }

IPhysSaveRestoreManager* PhysSaveRestoreManager() { return &g_PhysSaveRestoreBlockHandler; }

ISaveRestoreOps* PhysicsObjectSaveOps(int32_t type) {
    // Runs once, at the first call, before any element is handed out, so a caller cannot get one
    // that does not know its type yet.
    static bool s_typed = [] {
        for (int32_t i = 0; i < kPhysObjTypeCount; ++i) g_PhysObjSaveRestoreOps[i].SetType(i);
        return true;
    }();
    (void)s_typed;
    if (type < 0 || type >= kPhysObjTypeCount) return nullptr;
    // A static object, the same one at each call for a type; the caller must not delete it.
    return &g_PhysObjSaveRestoreOps[type];
}
