// A client-only entity that saves a physics object, standing in for the
// ragdolls that will be the first entities to do so. It keeps its object in
// a custom field of the physics save operations, so a save writes the object
// through the physics block and a load rebuilds it into the field of the
// entity re-created by class name.
//
// Header-only: the host program reaches the client only through the loaded
// module, so only binaries that link the client's code (tests, fuzz targets)
// can make one; nothing here is compiled into the host library.
#pragma once
#include <cstddef>
#include <cstdint>

#include "entities/c_baseentity.h"
#include "entities/physobjectutil.h"
#include "frame/classmap.h"
#include "frame/cliententitylist.h"
#include "frame/datadesc.h"
#include "frame/physsaverestore.h"

namespace host {

constexpr const char* kPhysSaveEntityClass = "host_phys_save_entity";
// The physics save operations of a plain object.
constexpr int32_t kPhysSaveObjectType = 1;

class PhysSaveEntity : public C_BaseEntity {
public:
    PhysSaveEntity() {
        m_ClassNameText = kPhysSaveEntityClass;
        ++s_Live;
        s_pLastMade = this;
    }
    ~PhysSaveEntity() override {
        DestroyObject();
        --s_Live;
        if (s_pLastMade == this) s_pLastMade = nullptr;
    }

    // Counted like a networked entity, so the entity block tables it and a
    // load re-creates it by class name.
    int32_t GetCapabilityBits() override { return ENTITY_CAP_COUNTS_AS_NETWORKED; }
    bool SavesPhysicsObjects() override { return true; }
    datadesc_t* GetSaveFieldList() override {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        static fielddesc_t s_Fields[] = {
            fielddesc_t{},
            [] {
                fielddesc_t f;
                f.m_Type = FIELD_CUSTOM;
                f.m_pName = "m_pPhysicsObject";
                f.m_Offset[FIELD_OFFSET_OBJECT] = static_cast<int32_t>(offsetof(PhysSaveEntity, object));
                f.m_nCount = 1;
                f.m_Flags = FIELDDESC_SAVE;
                f.m_pSaveRestoreOps = PhysicsObjectSaveOps(kPhysSaveObjectType);
                f.m_nSizeInBytes = static_cast<int32_t>(sizeof(IPhysicsObject*));
                return f;
            }(),
        };
#pragma GCC diagnostic pop
        static datadesc_t s_Desc =
            DataDesc_Make(s_Fields, "PhysSaveEntity", C_BaseEntity::GetSaveFieldList());
        return &s_Desc;
    }

    // A movable box made through the client's creation function, so that the
    // physics save manager notes the box it was built from.
    IPhysicsObject* MakeBox(const Vector& mins, const Vector& maxs, const Vector& origin) {
        DestroyObject();
        object = PhysModelCreateBox(this, mins, maxs, origin, QAngle(), false);
        return object;
    }
    void DestroyObject() {
        PhysDestroyObject(object, this);
        object = nullptr;
    }

    IPhysicsObject* object = nullptr;  // owned: destroyed with the entity

    // Entities of the class alive now, and the one made last (null once it
    // is gone).
    static inline int s_Live = 0;
    static inline PhysSaveEntity* s_pLastMade = nullptr;
};

inline C_BaseEntity* MakePhysSaveEntity() { return new PhysSaveEntity; }
inline CClassMapRegistration g_PhysSaveEntityRegistration(kPhysSaveEntityClass, "C_PhysSaveEntity",
                                                          static_cast<int32_t>(sizeof(PhysSaveEntity)),
                                                          &MakePhysSaveEntity);

}  // namespace host
