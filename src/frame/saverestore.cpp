// The buffer, the record format and the entity and physics blocks come with
// the save code; until then a save is empty and a restore reads nothing.
#include "frame/saverestore.h"

CSaveRestoreBuffer* SaveRestoreBuffer_Create(int32_t) { return nullptr; }

int32_t CSave::WriteFieldSet(const char*, void*, datadesc_t*, fielddesc_t*, int32_t) { return 0; }
int32_t CRestore::ReadFieldSet(const char*, void*, datadesc_t*, fielddesc_t*, int32_t) { return 0; }

namespace {

class CEntitySaveRestoreBlockHandler : public CDefSaveRestoreBlockHandler {
public:
    const char* GetBlockName() override { return "Entities"; }
};

class CPhysSaveRestoreBlockHandler : public CDefSaveRestoreBlockHandler {
public:
    const char* GetBlockName() override { return "Physics"; }
};

CSaveRestoreBlockSet g_SaveRestoreBlockSet;
CEntitySaveRestoreBlockHandler g_EntitySaveRestoreBlockHandler;
CPhysSaveRestoreBlockHandler g_PhysSaveRestoreBlockHandler;

}  // namespace

ISaveRestoreBlockSet* g_pGameSaveRestoreBlockSet = &g_SaveRestoreBlockSet;

ISaveRestoreBlockHandler* EntitySaveBlockHandler() { return &g_EntitySaveRestoreBlockHandler; }
ISaveRestoreBlockHandler* PhysicsSaveBlockHandler() { return &g_PhysSaveRestoreBlockHandler; }
