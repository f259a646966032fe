/*
 * Puts the stub in the place of the real material system for the life of one scope object. The
 * constructor remembers the real system and points both module pointers and the engine client at
 * the stub; the destructor puts them back, and does nothing when the swap never took place.
 */
#include "frame/matstubscope.h"

#include "engine/engineclient.h"
#include "engine/materialstub.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"

ConVar mat_stub("mat_stub", "0", 0x4000);

namespace {

// The module reads its material system through both pointers.
void SetModuleMaterialSystem(IMaterialSystem* system) {
    materials = system;
    g_pMaterialSystem = system;
}

}  // namespace

CMatStubScope::CMatStubScope() {
    if (!mat_stub.GetInt() || !g_pMaterialSystemStub || !materials) return;
    m_pOldMaterialSystem = materials;
    g_pMaterialSystemStub->SetRealMaterialSystem(m_pOldMaterialSystem);
    m_pOldMaterialSystem->SetInStubMode(true);
    SetModuleMaterialSystem(g_pMaterialSystemStub);
    if (g_pEngineClient) g_pEngineClient->UseMaterialSystem(g_pMaterialSystemStub);
}

CMatStubScope::~CMatStubScope() {
    if (!m_pOldMaterialSystem) return;
    IMaterialSystem* real = m_pOldMaterialSystem;
    SetModuleMaterialSystem(real);
    real->SetInStubMode(false);
    if (g_pEngineClient) g_pEngineClient->UseMaterialSystem(real);
    m_pOldMaterialSystem = nullptr;
    // Last, once the pointers and the stub mode are back, so the clear goes to the real system.
    real->ClearBuffers(true, true, false);
}
