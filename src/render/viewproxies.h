// Material proxies that hand view and world values to materials at every
// bind: the distances over which water turns from its expensive look to its
// cheap one, and the bounds of the world.
#pragma once
#include "engine/materialproxy.h"
#include "engine/materialsystem.h"

// "$CHEAPWATERSTARTDISTANCE" and "$CHEAPWATERENDDISTANCE" from the view
// renderer's cheap-water range (units).
class CWaterLODMaterialProxy : public IMaterialProxy {
public:
    // False unless the material has both variables.
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
    void Release() override { delete this; }

private:
    IMaterialVar* m_pCheapWaterStartDistanceVar = nullptr;
    IMaterialVar* m_pCheapWaterEndDistanceVar = nullptr;
};

// "$world_mins" and "$world_maxs" from the world entity; until the world
// exists they keep the values the material file gave them.
class CWorldDimsProxy : public IMaterialProxy {
public:
    // Always true: a material without the variables gets ones of undefined
    // kind from the material system, which nothing reads.
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    void OnBind(void* boundObject) override;
    void Release() override { delete this; }

private:
    IMaterialVar* m_pMinsVar = nullptr;
    IMaterialVar* m_pMaxsVar = nullptr;
};
