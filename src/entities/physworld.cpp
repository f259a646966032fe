/*
 * Turns the world model's collision text into static physics objects owned by the world entity.
 * PhysCreateWorld makes the object for the first collision model, then walks the text block by
 * block and adds solids, fluids and the material table; virtual terrain is only noted during the
 * walk and built after it. Solid blocks are parsed through the shared handler g_SolidSetup, whose
 * contents mask belongs to the last solid parsed and must be read before the next parse. Without a
 * physics environment nothing is made.
 */
#include "entities/physworld.h"

#include <cstring>

#include "engine/enginerender.h"
#include "entities/physics.h"
#include "entities/physobjectutil.h"
#include "frame/engineinterfaces.h"
#include "lattice/keyvalues_text.h"
#include "lattice/strtools.h"

CSolidSetDefaults g_SolidSetup;

void CSolidSetDefaults::ReadKey(void*, const char* key, const char* value) {
    if (!key || !value) return;
    if (V_CompareNoCase(key, "contents") == 0) m_contentsMask = static_cast<uint32_t>(kvtext::AtoI(value));
}

void CSolidSetDefaults::SetDefaults(void* data) {
    if (data) static_cast<PhysSolid*>(data)->params = g_PhysDefaultObjectParams;
    // Resetting the mask here stops one solid's "contents" from carrying over to the next record,
    // as the handler is shared.
    m_contentsMask = 1;
}

namespace {

// A world-owned static object of one collision model, flagged as the world's.
IPhysicsObject* CreateWorldStatic(IPhysicsEnvironment* environment, const CPhysCollide* collide,
                                  int32_t surfaceIndex, PhysObjectParams* params) {
    IPhysicsObject* object =
        environment->CreateStaticObject(collide, surfaceIndex, Vector(), QAngle(), params);
    // The flag is added to those already set, so the object keeps the callbacks it was created
    // with.
    if (object) object->SetCallbackFlags(object->GetCallbackFlags() | kPhysCallbackWorldObject);
    return object;
}

// The collision model at an index of the data; null outside it.
const CPhysCollide* CollideAt(const PhysCollisionData* collide, int32_t index) {
    // Only the low 15 bits are the count: 0x8003 gives 3, so indices 0 to 2 pass.
    const int32_t count = collide->solidCount & 0x7FFF;
    if (!collide->solids || index < 0 || index >= count) return nullptr;
    return collide->solids[index];
}

int32_t SurfaceIndex(const char* name) {
    return g_pPhysicsSurfaceProps ? g_pPhysicsSurfaceProps->GetSurfaceIndex(name) : -1;
}

}  // namespace

IPhysicsObject* PhysCreateWorld(C_BaseEntity* world, const PhysCollisionData* collide,
                                const PhysObjectParams& defaults) {
    IPhysicsEnvironment* environment = ClientPhysics().environment;
    if (!environment || !collide) return nullptr;
    const int32_t defaultSurface = SurfaceIndex("default");

    PhysObjectParams params = defaults;
    params.gameData = world;
    params.name = "world";
    IPhysicsObject* result = nullptr;
    // Model 0 becomes the object handed back; if it is absent, the first solid block that yields
    // an object takes its place below.
    if (const CPhysCollide* first = CollideAt(collide, 0))
        result = CreateWorldStatic(environment, first, defaultSurface, &params);

    if (!g_pPhysicsCollision || !collide->keyValues) return result;
    bool virtualTerrain = false;
    IPhysicsKeyParser* parser = g_pPhysicsCollision->CreateKeyParser(collide->keyValues);
    // Each branch has to consume its block, by a parse or by SkipBlock, or the parser would stay
    // on it and the loop would not end.
    while (!parser->Finished()) {
        const char* block = parser->GetCurrentBlockName();
        if (!std::strcmp(block, "solid") || !std::strcmp(block, "staticsolid")) {
            PhysSolid solid{};
            parser->ParseSolid(&solid, &g_SolidSetup);
            PhysObjectParams solidParams = defaults;
            solidParams.gameData = world;
            solidParams.enableCollisions = true;
            solidParams.name = "world";
            if (const CPhysCollide* model = CollideAt(collide, solid.index)) {
                IPhysicsObject* object = CreateWorldStatic(environment, model, defaultSurface, &solidParams);
                if (object) {
                    // The mask is the one the parse just above left in the shared handler.
                    object->SetContents(g_SolidSetup.m_contentsMask);
                    if (!result) result = object;
                }
            } else {
                // A solid the world's data has no model for lies in the
                // virtual terrain.
                virtualTerrain = true;
            }
        } else if (!std::strcmp(block, "fluid")) {
            PhysFluid fluid{};
            parser->ParseFluid(&fluid, nullptr);
            // A fluid needs an index of at least 1; model 0 is the world's own.
            const CPhysCollide* model = fluid.index > 0 ? CollideAt(collide, fluid.index) : nullptr;
            if (model) {
                // The forced terminator bounds the name before it is looked up as a string.
                fluid.surfaceprop[sizeof(fluid.surfaceprop) - 1] = 0;
                PhysObjectParams fluidParams = defaults;
                fluidParams.gameData = world;
                fluidParams.enableCollisions = true;
                fluidParams.name = "fluid";
                IPhysicsObject* object =
                    CreateWorldStatic(environment, model, SurfaceIndex(fluid.surfaceprop), &fluidParams);
                if (object) environment->CreateFluidController(object, &fluid.params);
            }
        } else if (!std::strcmp(block, "materialtable")) {
            uint8_t table[128] = {};
            parser->ParseMaterialTable(table);
            if (g_pPhysicsSurfaceProps) g_pPhysicsSurfaceProps->SetWorldMaterialIndexTable(table, 128);
        } else if (!std::strcmp(block, "virtualterrain")) {
            virtualTerrain = true;
            parser->SkipBlock();
        } else {
            parser->SkipBlock();
        }
    }
    g_pPhysicsCollision->DestroyKeyParser(parser);

    // Built once, after the walk, however many blocks asked for it.
    if (virtualTerrain && g_pPhysicsCollision->SupportsVirtualTerrain())
        PhysCreateVirtualTerrain(world, defaults);
    return result;
}

void PhysCreateVirtualTerrain(C_BaseEntity* world, const PhysObjectParams& defaults) {
    IPhysicsEnvironment* environment = ClientPhysics().environment;
    if (!environment || !g_pModelInfo) return;
    PhysObjectParams params = defaults;
    params.gameData = world;
    params.name = "world";
    params.enableCollisions = true;
    const int32_t defaultSurface = SurfaceIndex("default");
    for (int32_t i = 0; i < kMaxVirtualTerrainPieces; ++i) {
        // A missing piece is skipped and the search goes on, so gaps in the numbering do no harm.
        if (CPhysCollide* piece = g_pModelInfo->GetCollideForVirtualTerrain(i))
            CreateWorldStatic(environment, piece, defaultSurface, &params);
    }
}
