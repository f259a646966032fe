// Proxies that set a material's "$alpha" from the entity it is drawn for:
// the entity's own render alpha, and the two lamp effects that fade with
// the angle between the view and the vertical through the lamp.
#pragma once
#include "render/materialproxybase.h"

class CAlphaMaterialProxy : public CEntityMaterialProxy {
public:
    // Looks "$alpha" up without complaint: plenty of materials name the
    // proxy for entities only.
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    using CEntityMaterialProxy::OnBind;
    // "$alpha" = the render colour's alpha byte, 0..255 as it is.
    void OnBind(C_BaseEntity* entity) override;

private:
    IMaterialVar* m_AlphaVar = nullptr;
};

// Shared by both lamp proxies: "$alpha" looked up with complaint, and the
// steepness of the line from the view to the lamp.
class CLampProxyBase : public CEntityMaterialProxy {
public:
    bool Init(IMaterial* material, KeyValues* keyValues) override;
    using CEntityMaterialProxy::OnBind;

protected:
    // |z| of the unit direction from the current view origin to the entity:
    // 1 straight above or below, 0 level (also when the view is at it).
    static float VerticalAlignment(C_BaseEntity* entity);

    IMaterialVar* m_AlphaVar = nullptr;
};

// The beam fades out as the view lines up with the vertical.
class CLampBeamProxy : public CLampProxyBase {
public:
    void OnBind(C_BaseEntity* entity) override;
};

// The halo shows only from steep angles: none below a quarter, full a bit
// above three quarters.
class CLampHaloProxy : public CLampProxyBase {
public:
    void OnBind(C_BaseEntity* entity) override;
};
