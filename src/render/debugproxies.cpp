/*
 * Every traced call becomes one DevMsg line at level 1. Init reads the material's name, so it
 * needs a material, while OnBind prints the bound object's address and never looks inside it.
 */
#include "render/debugproxies.h"

#include "engine/materialsystem.h"
#include "plinth/dbg.h"

CDummyMaterialProxy::CDummyMaterialProxy() { DevMsg(1, "CDummyMaterialProxy::CDummyMaterialProxy()\n"); }

CDummyMaterialProxy::~CDummyMaterialProxy() { DevMsg(1, "CDummyMaterialProxy::~CDummyMaterialProxy()\n"); }

bool CDummyMaterialProxy::Init(IMaterial* material, KeyValues*) {
    DevMsg(1, "CDummyMaterialProxy::Init( material = \"%s\" )\n", material->GetName());
    return true;
}

void CDummyMaterialProxy::OnBind(void* boundObject) {
    DevMsg(1, "CDummyMaterialProxy::OnBind( %p )\n", boundObject);
}
