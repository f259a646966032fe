/*
 * Keeps the list of live effects, the cache of particle materials and the budget of particle
 * blocks. Init must supply a material system first: without one Simulate does nothing and material
 * lookups return null. AddEffect lists a binding, Simulate then updates and steps it, and a
 * binding flagged for removal is unlisted after that walk. Unlisting ends with a notice to the
 * effect, which may delete itself and its binding, so neither is touched afterwards. Sub-textures
 * and page groups belong to the manager and stay valid until the materials are freed.
 */
#include "effects/particlemgr.h"

#include <cstdlib>
#include <cstring>

#include "effects/particleeffectbinding.h"
#include "engine/materialsystem.h"
#include "frame/clientutil.h"
#include "frame/engineinterfaces.h"
#include "lattice/convar.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/clientleafsystem.h"
#include "trellis/trellis.h"

// ---- Console variables ----------------------------------------------------

constexpr int32_t kParticleCvarFlags = 0x4000;

ConVar r_drawparticles("r_drawparticles", "1", kParticleCvarFlags, "Enable/disable particle rendering");
ConVar particle_simulateoverflow("particle_simulateoverflow", "0", kParticleCvarFlags,
                                 "Used for stress-testing particle systems. Randomly denies creation of particles.");
ConVar cl_particleeffect_aabb_buffer(
    "cl_particleeffect_aabb_buffer", "2", kParticleCvarFlags,
    "Add this amount to a particle effect's bbox in the leaf system so if it's growing slowly, it won't have to "
    "be reinserted as often.");
ConVar cl_particles_show_bbox("cl_particles_show_bbox", "0", kParticleCvarFlags);

namespace {
void DumpEffectsCommand() { ParticleMgr()->DumpEffects(); }
ConCommand cl_particles_dump_effects("cl_particles_dump_effects", DumpEffectsCommand);
}  // namespace

// ---- Shared functions -----------------------------------------------------

float GetGlobalFrameTime() { return g_pGlobals ? g_pGlobals->frametime : 0.0f; }

IMaterial* ParticleMaterial_Get(const CParticleSubTexture* subTexture) {
    return subTexture ? subTexture->m_pMaterial : nullptr;
}

// ---- The manager ----------------------------------------------------------

bool CParticleMgr::SubTextureLess(const SubTextureEntry& a, const SubTextureEntry& b) {
    // Ignores case, so spellings of a material name that differ only in case share one entry.
    return V_CompareNoCase(a.name, b.name) < 0;
}

bool CParticleMgr::FactoryLess(const FactoryEntry& a, const FactoryEntry& b) {
    return std::strcmp(a.className, b.className) < 0;
}

CParticleMgr::CParticleMgr() : m_SubTextures(&SubTextureLess), m_Factories(&FactoryLess) {
    Matrix4x4_SetIdentity(m_mModelView);
}

CParticleMgr::~CParticleMgr() {
    // Treats the leaf system as already gone: render handles are dropped without a call to it.
    UnlistAllEffects(false);
    FreeMaterials();
}

bool CParticleMgr::Init(int32_t, IMaterialSystem* materials) {
    // Makes a second Init start from empty; it also clears the material system pointer, so the
    // assignment has to come after it.
    Term();
    m_pMaterialSystem = materials;
    return true;
}

void CParticleMgr::Term() {
    UnlistAllEffects(true);
    FreeMaterials();
}

void CParticleMgr::UnlistAllEffects(bool leafSystemAlive) {
    // Effects are told one by one; a self-deleting effect takes its binding
    // off the list through its destructor, so the head is read again each
    // time.
    while (m_Effects.Head() != m_Effects.InvalidIndex()) {
        const uint16_t head = m_Effects.Head();
        CParticleEffectBinding* binding = m_Effects[head];
        // Set before the notice below, so a RemoveEffectBits call made from there returns at once.
        binding->m_Flags |= FLAGS_REMOVED;
        m_Effects.ReleaseNode(head);
        binding->m_ListIndex = 0xFFFF;
        if (binding->m_hRender != INVALID_CLIENT_RENDER_HANDLE) {
            if (leafSystemAlive) ClientLeafSystem()->UnregisterRenderable(binding->m_hRender);
            binding->m_hRender = INVALID_CLIENT_RENDER_HANDLE;
        }
        if (!leafSystemAlive) {
            // The manager is going: its particles come back now and the
            // binding forgets it, so an effect its creator still holds never
            // reaches a manager that is gone.
            Particle* particles[64];
            // GetParticles only lists particles; the removals are what end the loop. With 150
            // particles the passes take 64, 64 and 22, and a fourth finds none. This has to finish
            // before the manager pointer is cleared.
            for (int32_t n; (n = binding->GetParticles(64, particles)) > 0;)
                for (int32_t i = 0; i < n; ++i) binding->RemoveParticle(particles[i]);
            binding->m_pParticleMgr = nullptr;
        }
        if (binding->m_pSim) binding->m_pSim->OnEffectRemoved();
    }
}

// Frees the name copies and sub-textures made by FindParticleMaterial, then the page groups. A
// sub-texture's default group is a member of it and goes with it.
void CParticleMgr::FreeMaterials() {
    for (uint16_t i = m_SubTextures.LeftmostNode(); i != m_SubTextures.InvalidIndex();
         i = m_SubTextures.SuccessorOf(i)) {
        delete[] m_SubTextures[i].name;
        delete m_SubTextures[i].subTexture;
    }
    m_SubTextures.FreeAll();
    for (int32_t i = 0; i < m_PageMaterials.Count(); ++i) delete m_PageMaterials[i];
    m_PageMaterials.ClearAndFree();
    m_pMaterialSystem = nullptr;
    // Sub-texture and group pointers handed out earlier dangle from here on; a generation number
    // saved beside one no longer matches.
    ++m_nMaterialGeneration;
}

bool CParticleMgr::AddEffect(CParticleEffectBinding* binding, IParticleEffect* effect) {
    // When the list is full the binding is marked removed and gets no effect or manager pointer,
    // so a later RemoveEffectBits on it does nothing. The warning appears once until
    // RemoveAllEffects resets it.
    if (m_Effects.Count() >= kMaxParticleEffects) {
        if (!m_bWarnedEffectsFull) {
            Warning("CParticleMgr: %d particle effects already; no more are made this level\n",
                    kMaxParticleEffects);
            m_bWarnedEffectsFull = true;
        }
        binding->m_Flags |= FLAGS_REMOVED;
        return false;
    }
    binding->m_pSim = effect;
    binding->m_pParticleMgr = this;
    ClientLeafSystem()->RegisterRenderable(binding, static_cast<RenderGroup_t>(0));
    binding->m_ListIndex = m_Effects.Append(binding);
    return true;
}

// Can be called repeatedly: the removed flag turns later calls away. Order matters here: the leaf
// system and the list let go of the binding first, and the notice comes last.
void CParticleMgr::RemoveEffectBits(CParticleEffectBinding* binding) {
    if (binding->m_Flags & FLAGS_REMOVED) return;
    binding->m_Flags |= FLAGS_REMOVED;
    if (binding->m_hRender != INVALID_CLIENT_RENDER_HANDLE) {
        ClientLeafSystem()->UnregisterRenderable(binding->m_hRender);
        binding->m_hRender = INVALID_CLIENT_RENDER_HANDLE;
    }
    // The effect may delete itself (and so the binding) on the notice.
    const uint16_t handle = binding->m_ListIndex;
    binding->m_ListIndex = 0xFFFF;
    if (m_Effects.IsValidIndex(handle)) m_Effects.ReleaseNode(handle);
    if (binding->m_pSim) binding->m_pSim->OnEffectRemoved();
}

void CParticleMgr::RemoveAllEffects() {
    for (uint16_t i = m_Effects.Head(); i != m_Effects.InvalidIndex();) {
        // Read before the removal, which releases node i.
        const uint16_t next = m_Effects.Next(i);
        RemoveEffectBits(m_Effects[i]);
        i = next;
    }
    // The level's effects are gone: the list gives its storage back, so a
    // level leaves no blocks behind.
    if (m_Effects.Count() == 0) m_Effects.ClearAndFree();
    m_bWarnedEffectsFull = false;
    m_bWarnedMaterialsFull = false;
    m_bWarnedMaterialListsFull = false;
}

void CParticleMgr::Simulate(float dt) {
    if (!m_pMaterialSystem) return;
    // A long hitch (a load, a breakpoint) must not throw particles through
    // walls in one step.
    if (dt > 0.1f) dt = 0.1f;
    m_bUpdatingEffects = true;
    // The next index is read after the effect has run, so an effect that wants to go sets
    // FLAGS_REMOVE rather than leaving the list here. One appended during the walk is still
    // reached in the same pass.
    for (uint16_t i = m_Effects.Head(); i != m_Effects.InvalidIndex(); i = m_Effects.Next(i)) {
        CParticleEffectBinding* binding = m_Effects[i];
        if (binding->m_Flags & FLAGS_REMOVE) continue;
        if (binding->m_Flags & FLAGS_NEED_RECALC_BOUNDS) {
            // With automatic bounds off the request is dropped without a rebuild. With them on, an
            // effect that has no particles keeps the flag and tries again at the next Simulate.
            if (!(binding->m_Flags & FLAGS_AUTOUPDATEBBOX) || binding->RecalculateBoundingBox())
                binding->m_Flags &= ~FLAGS_NEED_RECALC_BOUNDS;
        }
        binding->m_Flags &= ~FLAGS_DRAWN;
        binding->m_pSim->Update(dt);
        // Update still runs on the first frame, so the effect can emit, but its particles stay
        // where they were placed until the next step.
        if (binding->m_Flags & FLAGS_FIRST_FRAME)
            binding->m_Flags &= ~FLAGS_FIRST_FRAME;
        else
            binding->SimulateParticles(dt);
        // Comes after the step, so the leaf system's box is compared with the bounds the particles
        // have now.
        binding->DetectChanges();
    }
    m_bUpdatingEffects = false;

    // Bindings flagged before or during the first walk leave here, where releasing a node can't
    // upset the updates.
    for (uint16_t i = m_Effects.Head(); i != m_Effects.InvalidIndex();) {
        const uint16_t next = m_Effects.Next(i);
        if (m_Effects[i]->m_Flags & FLAGS_REMOVE) RemoveEffectBits(m_Effects[i]);
        i = next;
    }
}

void CParticleMgr::AdvanceFrameCode() {
    ++m_FrameCode;
    if (m_FrameCode == 0) {
        // 0 is what a binding that never drew holds; after the wrap no
        // binding may look drawn in the new frame.
        for (uint16_t i = m_Effects.Head(); i != m_Effects.InvalidIndex(); i = m_Effects.Next(i))
            m_Effects[i]->m_LastDrawnFrameCode = 0;
        m_FrameCode = 1;
    }
}

// Belongs after a frame's drawing and before the next Simulate, which clears FLAGS_DRAWN; run
// later, it would record the effect as not drawn. It also ends the first frame, so an effect made
// after the last Simulate moves its particles in the next one.
void CParticleMgr::RollDrawnFlags() {
    for (uint16_t i = m_Effects.Head(); i != m_Effects.InvalidIndex(); i = m_Effects.Next(i)) {
        CParticleEffectBinding* binding = m_Effects[i];
        binding->SetFlag(FLAGS_DRAWN_PREVFRAME, binding->HasFlag(FLAGS_DRAWN));
        binding->m_Flags &= ~FLAGS_FIRST_FRAME;
    }
}

void CParticleMgr::DrawManualEffects() {
    PROFILE_SCOPE("CParticleMgr::DrawManualEffects", BUDGETGROUP_PARTICLE_RENDERING);
    // Effects are drawn in list order, with no depth sort between them.
    for (uint16_t i = m_Effects.Head(); i != m_Effects.InvalidIndex(); i = m_Effects.Next(i)) {
        CParticleEffectBinding* binding = m_Effects[i];
        if (binding->HasFlag(FLAGS_DRAW_MANUALLY)) binding->DrawModel(1);
    }
}

// Gives one group per page material, so sub-textures on the same page share a group and with it
// one material list in a binding. Groups are allocated singly, so pointers to them survive growth
// of the array.
CParticleTextureGroup* CParticleMgr::FindOrAddPage(IMaterial* pageMaterial) {
    for (int32_t i = 0; i < m_PageMaterials.Count(); ++i)
        if (m_PageMaterials[i]->m_pPageMaterial == pageMaterial) return m_PageMaterials[i];
    CParticleTextureGroup* group = new CParticleTextureGroup;
    group->m_pPageMaterial = pageMaterial;
    m_PageMaterials.Append(group);
    return group;
}

CParticleSubTexture* CParticleMgr::FindParticleMaterial(const char* name) {
    if (!m_pMaterialSystem) return nullptr;
    if (name) {
        // The search key borrows the caller's string; a copy is made only when a new entry is
        // stored.
        const uint16_t found = m_SubTextures.FindKey(SubTextureEntry{name, nullptr});
        if (found != m_SubTextures.InvalidIndex()) return m_SubTextures[found].subTexture;
    }
    IMaterial* material = m_pMaterialSystem->FindMaterial(name ? name : "", "Particle textures", true);
    // A failed lookup isn't cached, so asking for the same missing name searches the material
    // system again.
    if (!material || material->IsErrorMaterial()) return nullptr;
    // Checked after the cache, so materials already known are still found when the table is full.
    if (m_SubTextures.Count() >= kMaxParticleMaterials) {
        if (!m_bWarnedMaterialsFull) {
            m_bWarnedMaterialsFull = true;
            Warning("CParticleMgr: %d particle materials already; \"%.64s\" and further new ones are refused this "
                    "level\n",
                    kMaxParticleMaterials, name ? name : "");
        }
        return nullptr;
    }
    m_pMaterialSystem->Bind(material);

    const int32_t length = static_cast<int32_t>(std::strlen(name ? name : ""));
    // The tree's key needs a string that outlives the call; FreeMaterials deletes this copy.
    char* copy = new char[static_cast<size_t>(length) + 1];
    V_CopyN(copy, name ? name : "", length + 1);
    CParticleSubTexture* sub = new CParticleSubTexture;
    sub->m_pMaterial = material;
    m_SubTextures.InsertKey(SubTextureEntry{copy, sub});

    float width = 0.0f;
    float height = 0.0f;
    IMaterial* page = material->InMaterialPage() ? material->GetMaterialPage() : nullptr;
    if (page) {
        float offset[2] = {0.0f, 0.0f};
        float scale[2] = {1.0f, 1.0f};
        material->GetMaterialOffset(offset);
        material->GetMaterialScale(scale);
        width = static_cast<float>(page->GetMappingWidth());
        height = static_cast<float>(page->GetMappingHeight());
        // Offset and scale are fractions of the page, turned into texels here so the half-texel
        // inset can be applied below. On a page 1024 wide, offset 0.25 and scale 0.125 give 256 to
        // 384.
        sub->m_tCoordMins[0] = width * offset[0];
        sub->m_tCoordMaxs[0] = width * (offset[0] + scale[0]);
        sub->m_tCoordMins[1] = height * offset[1];
        sub->m_tCoordMaxs[1] = height * (offset[1] + scale[1]);
        sub->m_pGroup = FindOrAddPage(page);
    } else {
        // A material that isn't on a page forms a group by itself. The group lives inside the
        // sub-texture, so the sub-texture must stay at its address.
        sub->m_DefaultGroup.m_pPageMaterial = material;
        sub->m_pGroup = &sub->m_DefaultGroup;
        width = static_cast<float>(material->GetMappingWidth());
        height = static_cast<float>(material->GetMappingHeight());
        sub->m_tCoordMins[0] = 0.0f;
        sub->m_tCoordMins[1] = 0.0f;
        sub->m_tCoordMaxs[0] = width;
        sub->m_tCoordMaxs[1] = height;
    }
    // Half a texel in from each edge, so bilinear filtering never reads the
    // neighbouring material on a page. A material file may give no size: then
    // the whole rectangle is kept rather than dividing by zero.
    if (width > 0.0f && height > 0.0f) {
        // Back from texels to 0..1: the 256 to 384 span on a 1024 page becomes 256.5 / 1024 to
        // 383.5 / 1024, about 0.2505 to 0.3745.
        sub->m_tCoordMins[0] = (sub->m_tCoordMins[0] + 0.5f) / width;
        sub->m_tCoordMins[1] = (sub->m_tCoordMins[1] + 0.5f) / height;
        sub->m_tCoordMaxs[0] = (sub->m_tCoordMaxs[0] - 0.5f) / width;
        sub->m_tCoordMaxs[1] = (sub->m_tCoordMaxs[1] - 0.5f) / height;
    } else {
        sub->m_tCoordMins[0] = sub->m_tCoordMins[1] = 0.0f;
        sub->m_tCoordMaxs[0] = sub->m_tCoordMaxs[1] = 1.0f;
    }
    return sub;
}

// The name is stored as passed, not copied, so it has to outlive the manager's table; a string
// literal does.
void CParticleMgr::RegisterEffectFactory(const char* className, ParticleEffectFactory factory) {
    m_Factories.InsertKey(FactoryEntry{className, factory});
}

int32_t CParticleMgr::FactoryCount(const char* className) const {
    // Walks the whole table and compares exactly, case included, so repeated registrations of one
    // name are all counted.
    int32_t n = 0;
    for (uint16_t i = m_Factories.LeftmostNode(); i != m_Factories.InvalidIndex(); i = m_Factories.SuccessorOf(i))
        if (std::strcmp(m_Factories[i].className, className) == 0) ++n;
    return n;
}

void CParticleMgr::DumpEffects() {
    DevMsg("Particle Effect Systems:\n");
    for (uint16_t i = m_Effects.Head(); i != m_Effects.InvalidIndex(); i = m_Effects.Next(i)) {
        CParticleEffectBinding* binding = m_Effects[i];
        DevMsg("%3d: NumActive: %3d, AutoBBox: %3s \"%s\" \n", static_cast<int32_t>(i),
               static_cast<int32_t>(binding->GetLiveParticleCount()),
               binding->HasFlag(FLAGS_AUTOUPDATEBBOX) ? "on" : "off", binding->m_pSim->GetEffectName());
    }
}

// ---- The budget -----------------------------------------------------------

Particle* CParticleMgr::AllocParticleBlock(int32_t size) {
    // Blocks have one fixed size whatever was asked for, so a larger request is refused and the
    // budget can be a plain count of blocks.
    if (size > kParticleBlockBytes) return nullptr;
    // Stress test: remainders 0 to 6 out of ten are refused, about 70 percent of requests.
    if (particle_simulateoverflow.GetInt() != 0 && Random_Int0To32767() % 10 <= 6) return nullptr;
    if (m_nCurrentParticlesAllocated >= kMaxTotalParticles) return nullptr;
    // The memory comes back uninitialised, so the caller has to fill in the particle, links
    // included.
    void* block = std::malloc(kParticleBlockBytes);
    if (!block) return nullptr;
    // Counted only once the allocation has succeeded, so a failure uses up none of the budget.
    ++m_nCurrentParticlesAllocated;
    return static_cast<Particle*>(block);
}

void CParticleMgr::FreeParticleBlock(Particle* particle) {
    // Expects one block from AllocParticleBlock, given back once: the count drops whatever pointer
    // is passed.
    --m_nCurrentParticlesAllocated;
    std::free(particle);
}

CParticleMgr* ParticleMgr() {
    // Built on the first call and destroyed at program exit, where the destructor detaches effects
    // that are still listed.
    static CParticleMgr s_ParticleMgr;
    return &s_ParticleMgr;
}
