/*
 * Registers a projectile class under its map name and sets it up on spawn as an undrawn, solid box
 * with fixed movement, health and collision settings. Its prediction description adds no fields to
 * the base class's.
 */
#include "game/world/predicted_projectile.h"

#include "entities/collisionproperty.h"
#include "frame/classmap.h"
#include "frame/datadesc.h"

namespace {

C_BaseEntity* CreatePredictedProjectile() { return new c_predicted_projectile; }

CClassMapRegistration g_PredictedProjectileMapClass("weapon_predicted_projectile", "predicted_projectile",
                                                    static_cast<int32_t>(sizeof(c_predicted_projectile)),
                                                    &CreatePredictedProjectile);

}  // namespace

datadesc_t* c_predicted_projectile::GetPredictionFieldList() {
    // One blank entry, since the class has no predicted fields of its own to list.
    static fielddesc_t s_Fields[] = {fielddesc_t{}};
    static datadesc_t s_Desc =
        DataDesc_Make(s_Fields, "predicted_projectile", C_BaseAnimating::GetPredictionFieldList());
    return &s_Desc;
}

void c_predicted_projectile::OnNetworkSpawn() {
    C_BaseAnimating::LoadAssets();
    CollisionProp()->SetSolidKind(SOLID_KIND_AXIS_BOX);

    AddEffectBits(EF_NODRAW);
    // Centred on the origin, so each side is twice kHalfSize.
    SetBoxSize(Vector(-kHalfSize, -kHalfSize, -kHalfSize), Vector(kHalfSize, kHalfSize, kHalfSize));

    // Only the not-solid bit is cleared; the rest stay as they were. The cast narrows the promoted
    // result back to 16 bits.
    CollisionProp()->SetSolidBits(
        static_cast<uint16_t>(CollisionProp()->GetSolidBits() & ~SOLIDBIT_NOT_SOLID));
    SetMovementKind(kMoveType, 0);

    m_nDamageMode = kDamageMode;
    m_iHealth = kHealth;
    m_lifeState = 0;

    SetCollisionClass(kCollisionClass);

    AddFlagBits(kProjectileFlag);
    AddEffectBits(EF_NOSHADOW);
}
