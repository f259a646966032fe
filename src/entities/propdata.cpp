// Prop data, break-model parsing and the making of break pieces.
//
//   Interactions and console limits
//   The prop-data file (CPropData)
//   Break models (ResolveModelPath, CBreakParser, BuildBreakModelList)
//   Break pieces (PropBreakableCreateAll, BreakModelCreateSingle)
#include "entities/propdata.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "animation/c_baseanimating.h"
#include "animation/studio.h"
#include "engine/enginerender.h"
#include "engine/filesystem.h"
#include "entities/c_baseentity.h"
#include "entities/ibreakablewithpropdata.h"
#include "entities/physics.h"
#include "entities/physpropclientside.h"
#include "frame/engineinterfaces.h"
#include "frame/gamestringpool.h"
#include "frame/modelcache.h"
#include "frame/sharedutil.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/keyvalues_text.h"
#include "lattice/strtools.h"
#include "math/mathlib.h"
#include "math/matrix.h"
#include "plinth/dbg.h"
#include "trellis/trellis.h"

// ---- Interactions and console limits ------------------------------------------

const PropInteractionRow g_PropInteractions[kPropInteractionCount] = {
    {"physgun_interactions", "onworldimpact", "stick"},
    {"physgun_interactions", "onfirstimpact", "break"},
    {"physgun_interactions", "onfirstimpact", "paintsplat"},
    {"physgun_interactions", "onfirstimpact", "impale"},
    {"physgun_interactions", "onlaunch", "spin_none"},
    {"physgun_interactions", "onlaunch", "spin_zaxis"},
    {"physgun_interactions", "onbreak", "explode_fire"},
    {"physgun_interactions", "damage", "none"},
    {"fire_interactions", "flammable", "yes"},
    {"fire_interactions", "explosive_resist", "yes"},
    {"fire_interactions", "ignite", "halfhealth"},
    {"physgun_interactions", "onpickup", "create_flare"},
};

// PropBreakableCreateAll applies this to one break unless its caller passes ignoreLimit; by
// default a request for 10 pieces is cut to 3.
ConVar props_break_max_pieces("props_break_max_pieces", "3", 0,
                              "Maximum prop breakable piece count (-1 = model default)");
// Counts across all breaks of one frame that use break blocks; at -1 PerFrameLimitReached stops
// nothing.
ConVar props_break_max_pieces_perframe("props_break_max_pieces_perframe", "-1", 0x2000,
                                       "Maximum prop breakable piece count per frame (-1 = model default)");

namespace {

constexpr const char* kPropDataFile = "scripts/propdata.txt";
// Largest break size: the box volume with its thinnest side taken as 1, in
// units of this many cubic units.
constexpr float kBreakSizeUnit = 1024.0f;

// Classes whose health the map sets, not the prop data.
bool KeepsOwnHealth(const char* className) {
    // The whole name must match, case included; a null class name counts as an ordinary prop.
    return className && (std::strcmp(className, "prop_physics_override") == 0 ||
                         std::strcmp(className, "prop_dynamic_override") == 0);
}

// Server is 1, client 2 and both 3. Prop data accepts "both"; a break block does not, so there the
// word gives the fallback like any unknown one.
int32_t MultiplayerModeOf(const char* text, int32_t fallback, bool allowBoth) {
    if (V_CompareNoCase(text, "server") == 0) return 1;
    if (V_CompareNoCase(text, "client") == 0) return 2;
    if (allowBoth && V_CompareNoCase(text, "both") == 0) return 3;
    return fallback;
}

// The smallest component's index; on ties y wins over x and z over both.
int32_t SmallestAxis(const Vector& size) {
    // A 32 x 32 x 32 box answers 2, a 16 x 16 x 40 box answers 1.
    if (size.z <= size.x && size.z <= size.y) return 2;
    if (size.y <= size.x) return 1;
    return 0;
}

}  // namespace

// ---- The prop-data file --------------------------------------------------------

namespace {
CPropData g_PropData;
}  // namespace

CPropData& PropData() { return g_PropData; }

CPropData::CPropData() : CAutoGameSystem("CPropData") {}

CPropData::~CPropData() {
    ReleaseChunks();
    if (m_pKVPropData) m_pKVPropData->Destroy();
    m_pKVPropData = nullptr;
}

void CPropData::ReleaseChunks() {
    // Only the records are deleted; the names in them are interned strings and not theirs to free.
    for (int32_t i = 0; i < m_Chunks.Count(); ++i) delete m_Chunks[i];
    m_Chunks.ClearAndFree();
}

void CPropData::LevelInitBeforeEntities() {
    // Drops what an earlier level left, so that the lists and the tree come from the same load.
    ReleaseChunks();
    if (m_pKVPropData) m_pKVPropData->Destroy();
    m_pKVPropData = new KeyValues("PropDatafile");
    // Without the file the tree goes back to null and there are no lists: base lookups then return
    // a failure code and chunk lookups null.
    if (!m_pKVPropData->LoadFromFile(g_pFileSystem, kPropDataFile)) {
        m_pKVPropData->Destroy();
        m_pKVPropData = nullptr;
        return;
    }
    m_bLoaded = true;
    KeyValues* lists = m_pKVPropData->FindKey("BreakableModels");
    if (!lists) return;
    // Each child is a named list whose keys are the model names; their values are not read. The
    // order in the file matters, because GetRandomChunkModel limits its draw by position.
    for (KeyValues* child = lists->GetFirstChild(); child; child = child->GetNextSibling()) {
        Chunk* chunk = new Chunk;
        chunk->name = GameStrings_Intern(child->GetName());
        for (KeyValues* model = child->GetFirstChild(); model; model = model->GetNextSibling()) {
            const char* name = GameStrings_Intern(model->GetName());
            if (name) chunk->models.Append(name);
        }
        m_Chunks.Append(chunk);
    }
}

void CPropData::LevelShutdownAfterEntities() {
    // No piece is made between levels: the lists go with the tree.
    ReleaseChunks();
    if (m_pKVPropData) m_pKVPropData->Destroy();
    m_pKVPropData = nullptr;
}

// Draws one model from the first list that matches. largestIndex is a position, not a count: 2 on
// a list of six draws from positions 0 to 2, while -1 or a number past the end leaves the whole
// list open.
const char* CPropData::GetRandomChunkModel(const char* chunkName, int32_t largestIndex) {
    if (!m_bLoaded || !chunkName) return nullptr;
    const int32_t length = static_cast<int32_t>(std::strlen(chunkName));
    for (int32_t i = 0; i < m_Chunks.Count(); ++i) {
        const Chunk* chunk = m_Chunks[i];
        // Only the length of chunkName is compared, so "Wood" also matches a list called
        // "WoodChunks", and the order in the file decides between two such lists.
        if (!chunk->name || V_CompareN(chunk->name, chunkName, length) != 0) continue;
        // An empty list has no index to draw from.
        if (chunk->models.Count() == 0) return nullptr;
        int32_t highest = chunk->models.Count() - 1;
        if (largestIndex != -1 && largestIndex < highest) highest = largestIndex;
        // A cap below -1 ends up here and draws the first model.
        if (highest < 0) highest = 0;
        return chunk->models[RandomInt(0, highest)];
    }
    return nullptr;
}

int32_t CPropData::ReadPropData(C_BaseEntity* entity, KeyValues* section, KeyValues* tree) {
    return ReadPropDataAtDepth(entity, section, tree, 0);
}

int32_t CPropData::ReadBaseData(C_BaseEntity* entity, const char* baseName) {
    return ReadBaseDataAtDepth(entity, baseName, 0);
}

// Applies one section to the entity, its base first, so that the section's own keys come later and
// override it. Reads that pass the current value as their default leave it alone when the key is
// missing. Recursion alternates with ReadBaseDataAtDepth, which finds the named base and comes
// back here, the depth growing by one for each base.
int32_t CPropData::ReadPropDataAtDepth(C_BaseEntity* entity, KeyValues* section, KeyValues* tree,
                                       int32_t depth) {
    IBreakableWithPropData* breakable = dynamic_cast<IBreakableWithPropData*>(entity);
    if (!breakable || !section) return kPropDataBad;

    int32_t baseResult = kPropDataRead;
    const char* base = section->GetString("base", "");
    if (base[0]) {
        baseResult = ReadBaseDataAtDepth(entity, base, depth + 1);
        // A base that fails ends the read before the section's own keys are applied, and its code
        // goes to the caller.
        if (baseResult != kPropDataRead && baseResult != kPropDataReadMayBeStatic) return baseResult;
    }

    // -1 stands for a missing key; the setter is then not called and the answer of a base holds.
    const int32_t blocksSight = static_cast<int32_t>(section->GetFloat("blockLOS", -1.0f));
    if (blocksSight != -1) breakable->SetPropDataBlocksLOS(blocksSight != 0);
    const int32_t walkable = static_cast<int32_t>(section->GetFloat("AIWalkable", -1.0f));
    if (walkable != -1) breakable->SetPropDataIsAIWalkable(walkable != 0);

    const char* table = section->GetString("damage_table", breakable->GetPhysicsDamageTable());
    // An empty name is stored as null, so code that reads the table has one form of "none" to
    // test.
    breakable->SetPhysicsDamageTable(table && table[0] ? GameStrings_Intern(table) : nullptr);

    // C_PhysPropClientside accepts a mode only while its own is 0, so for it a base's mode,
    // applied first, wins over this section's: the reverse of the damage keys below.
    breakable->SetPhysicsMode(section->GetInt("physicsmode", breakable->GetPhysicsMode()));
    if (section->FindKey("multiplayer_break"))
        breakable->SetMultiplayerBreakMode(
            MultiplayerModeOf(section->GetString("multiplayer_break", ""), 0, true));

    breakable->SetDmgModBullet(section->GetFloat("dmg.bullets", breakable->GetDmgModBullet()));
    breakable->SetDmgModClub(section->GetFloat("dmg.club", breakable->GetDmgModClub()));
    breakable->SetDmgModExplosive(section->GetFloat("dmg.explosive", breakable->GetDmgModExplosive()));

    // The explosion keys sit under the same test, so the override classes keep those values as
    // well as their health.
    if (!KeepsOwnHealth(entity->GetEntityClassName())) {
        entity->m_iHealth = section->GetInt("health", entity->m_iHealth);
        breakable->SetExplosiveDamage(section->GetFloat("explosive_damage", breakable->GetExplosiveDamage()));
        breakable->SetExplosiveRadius(section->GetFloat("explosive_radius", breakable->GetExplosiveRadius()));
    }

    const char* model = section->GetString("breakable_model", breakable->GetBreakableModel());
    breakable->SetBreakableModel(model && model[0] ? GameStrings_Intern(model) : nullptr);
    breakable->SetBreakableSkin(section->GetInt("breakable_skin", breakable->GetBreakableSkin()));
    breakable->SetBreakableCount(section->GetInt("breakable_count", breakable->GetBreakableCount()));

    Vector size = entity->CollisionProp()->GetBoxSize();
    // Flattening the thinnest side measures the prop by its broad face: 64 x 64 x 10 becomes 64 x
    // 64 x 1, and 4096 / 1024 gives 4. GetRandomChunkModel later takes this as its highest
    // position, so larger props can draw from further down a list.
    size[SmallestAxis(size)] = 1.0f;
    breakable->SetMaxBreakableSize(
        kvtext::TruncateToInt(std::floor(static_cast<double>(size.x) * size.y * size.z / kBreakSizeUnit)));

    // Without a tree no interactions are read. This loop only adds them, so those a base has set
    // stay. The number passed on is the row's position in g_PropInteractions, which ties callers
    // to the order of that table.
    if (tree) {
        for (int32_t i = 0; i < kPropInteractionCount; ++i) {
            const PropInteractionRow& row = g_PropInteractions[i];
            KeyValues* group = tree->FindKey(row.section);
            if (!group) continue;
            const char* value = group->GetString(row.key, "");
            if (value[0] && V_CompareNoCase(value, row.value) == 0) breakable->SetInteraction(i);
        }
    }

    // Once a base allows a static prop the section cannot withdraw it; its own "allowstatic" is
    // not read in that case.
    if (baseResult == kPropDataReadMayBeStatic) return kPropDataReadMayBeStatic;
    return section->GetInt("allowstatic", 0) != 0 ? kPropDataReadMayBeStatic : kPropDataRead;
}

int32_t CPropData::ReadBaseDataAtDepth(C_BaseEntity* entity, const char* baseName, int32_t depth) {
    if (!m_bLoaded) return kPropDataNone;
    IBreakableWithPropData* breakable = dynamic_cast<IBreakableWithPropData*>(entity);
    if (!breakable || !m_pKVPropData || !baseName) return kPropDataBad;
    // This also ends a base that names itself, directly or through others, which would otherwise
    // recurse without end.
    if (depth > kMaxPropDataBaseDepth) {
        Warning("%s '%s' has a chain of bases deeper than %d at '%s' in propdata.txt.\n",
                entity->GetEntityClassName(), entity->GetModelFileName() ? entity->GetModelFileName() : "",
                kMaxPropDataBaseDepth, baseName);
        return kPropDataBad;
    }
    KeyValues* section = m_pKVPropData->FindKey(baseName);
    if (!section) {
        Warning("%s '%s' has a base specified as '%s', but there is no matching entry in propdata.txt.\n",
                entity->GetEntityClassName(), entity->GetModelFileName() ? entity->GetModelFileName() : "",
                baseName);
        return kPropDataBad;
    }
    // Stored before going deeper and only when none is set, so the prop remembers the base nearest
    // to it and not the root of the chain.
    if (!breakable->GetBasePropData()) breakable->SetBasePropData(GameStrings_Intern(baseName));
    // The entry serves as section and as tree, so a base's interaction groups are looked up inside
    // its own entry.
    return ReadPropDataAtDepth(entity, section, section, depth);
}

// ---- Break models --------------------------------------------------------------

namespace {

constexpr int32_t kModelPathTextBytes = 1024;  // the text is taken up to 1023 characters

bool EndsWithNoCase(const char* text, const char* ending) {
    const size_t n = std::strlen(text), m = std::strlen(ending);
    return n >= m && V_CompareNoCase(text + n - m, ending) == 0;
}

// A name that stays inside the game's model folders.
bool IsSafeModelName(const char* text) {
    // Refuses an empty name, one that starts at a root, and one with a colon anywhere in it.
    if (!text[0] || text[0] == '/' || text[0] == '\\' || std::strchr(text, ':')) return false;
    const char* component = text;
    for (const char* p = text;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            // A component of exactly two dots is refused: "props/../a" fails, "props/a..b" passes.
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*p == '\0') break;
            component = p + 1;
        }
    }
    return true;
}

}  // namespace

// Adds whichever of the folder and the suffix the name lacks. On failure out is left empty and no
// shortened path is written. Since out is emptied before text is read, the two must not overlap.
bool ResolveModelPath(char* out, int32_t size, const char* text) {
    if (!out || size <= 0) return false;
    out[0] = '\0';
    if (!text || !IsSafeModelName(text)) return false;
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (length >= kModelPathTextBytes) return false;

    constexpr const char* kPrefix = "models/";
    constexpr int32_t kPrefixLength = 7;
    const bool prefixed = V_CompareNoCaseN(text, kPrefix, kPrefixLength) == 0;
    const int32_t total = length + (prefixed ? 0 : kPrefixLength);
    const bool suffixed = total >= 4 && EndsWithNoCase(text, ".mdl");
    // The comparison leaves room for the terminator: "crate" needs 7 + 5 + 4 = 16 characters, so
    // size must be at least 17.
    if (total + (suffixed ? 0 : 4) >= size) return false;

    V_FormatN(out, size, prefixed ? "%s" : "models/%s", text);
    // The first write put its terminator at total, and the suffix starts by replacing it.
    if (!suffixed) V_FormatN(out + total, size - total, ".mdl");
    return true;
}

void CBreakParser::SetDefaults(void* record) {
    BreakModel* model = static_cast<BreakModel*>(record);
    *model = BreakModel();
    model->burstScale = m_flDefaultBurstScale;
    model->collisionGroup = m_nDefaultCollisionGroup;
    // The flag speaks for one block only, so it is reset together with the record.
    m_bDebrisGiven = false;
}

// Handles one key of a "break" block. Keys act in the order they are read, so a repeated key
// overwrites the earlier one, and an unknown key is ignored.
void CBreakParser::ReadKey(void* record, const char* key, const char* value) {
    BreakModel* model = static_cast<BreakModel*>(record);
    if (!model || !key || !value) return;
    if (!V_CompareNoCase(key, "model") || !V_CompareNoCase(key, "ragdoll")) {
        // A refused name leaves modelName empty, but the block still yields a list entry.
        if (!ResolveModelPath(model->modelName, kBreakModelNameBytes, value))
            Warning("Break model \"%.64s\" is not a usable model name\n", value);
        if (!V_CompareNoCase(key, "ragdoll")) model->isRagdoll = true;
    } else if (!V_CompareNoCase(key, "motiondisabled")) {
        // The key alone is enough; its value is not looked at.
        model->motionDisabled = true;
    } else if (!V_CompareNoCase(key, "offset")) {
        Parse_Vector3(model->offset, value);
    } else if (!V_CompareNoCase(key, "health")) {
        model->health = static_cast<float>(kvtext::AtoF(value));
    } else if (!V_CompareNoCase(key, "fademindist")) {
        model->fadeMinDist = static_cast<float>(kvtext::AtoF(value));
    } else if (!V_CompareNoCase(key, "fademaxdist")) {
        model->fadeMaxDist = static_cast<float>(kvtext::AtoF(value));
    } else if (!V_CompareNoCase(key, "burst")) {
        model->burstScale = static_cast<float>(kvtext::AtoF(value));
    } else if (!V_CompareNoCase(key, "fadetime")) {
        model->fadeTime = static_cast<float>(kvtext::AtoF(value));
        // A fading piece is debris unless the block said otherwise first.
        if (!m_bDebrisGiven) model->collisionGroup = 1;
    } else if (!V_CompareNoCase(key, "debris")) {
        // An explicit "debris" wins in either order: read after "fadetime" it overwrites the
        // group, and read before it raises the flag that keeps "fadetime" from changing it.
        model->collisionGroup = kvtext::AtoI(value) <= 0 ? 4 : 1;
        m_bDebrisGiven = true;
    } else if (!V_CompareNoCase(key, "placementbone") || !V_CompareNoCase(key, "placementattachment")) {
        // Both keys share one field, so the later of the two decides the name and whether it is a
        // bone.
        V_CopyN(model->placementName, value, kBreakModelNameBytes);
        model->placementIsBone = !V_CompareNoCase(key, "placementbone");
    } else if (!V_CompareNoCase(key, "multiplayer_break")) {
        // An unknown word keeps the mode the record already has.
        model->multiplayerBreak = MultiplayerModeOf(value, model->multiplayerBreak, false);
    }
}

// Appends one record for each "break" block of the model's collision text, in text order, without
// emptying the list first. PropBreakableCreateAll relies on that order, as its count applies to
// list positions. A model without collision text adds nothing.
void BuildBreakModelList(CUtlVector<BreakModel>& list, int32_t modelIndex, float defaultBurstScale,
                         int32_t defaultCollisionGroup) {
    if (!g_pModelInfo || !g_pPhysicsCollision) return;
    PhysCollisionData* collide = g_pModelInfo->GetCollisionData(modelIndex);
    if (!collide || !collide->keyValues) return;
    IPhysicsKeyParser* parser = g_pPhysicsCollision->CreateKeyParser(collide->keyValues);
    if (!parser) return;
    CBreakParser handler(defaultBurstScale, defaultCollisionGroup);
    while (!parser->Finished()) {
        if (std::strcmp(parser->GetCurrentBlockName(), "break") == 0) {
            BreakModel model;
            parser->ParseCustom(&model, &handler);
            list.Append(model);
        } else {
            // Blocks of other kinds still have to be consumed for the parser to move on.
            parser->SkipBlock();
        }
    }
    g_pPhysicsCollision->DestroyKeyParser(parser);
}

// ---- Break pieces ----------------------------------------------------------------

namespace {

// Pieces made in the frame `g_PieceFrame`; restarts with each new frame.
int32_t g_PiecesThisFrame = 0;
// Starts at -1 so that the first limited break sees a new frame and begins its count at 0.
int32_t g_PieceFrame = -1;

constexpr int32_t kEffectNoInterp = 0x10;

// The local translation of a model's "placementOrigin" attachment.
bool PlacementOriginOf(const model_t* model, Vector& origin) {
    // Cleared first, so a caller that ignores the result, as PropBreakableCreateAll does for the
    // broken model, works with a zero origin.
    origin = Vector();
    if (!model || !g_pModelInfo) return false;
    uint8_t* bytes = g_pModelInfo->GetStudioModel(model);
    if (!bytes) return false;
    CStudioHeader header(g_pMDLCache);
    header.Init(bytes, g_pMDLCache);
    if (!header.IsValid()) return false;
    const int32_t attachment = Studio_FindAttachmentByName(&header, "placementOrigin");
    if (attachment < 0) return false;
    origin = Matrix3x4_GetOrigin(header.Attachment(attachment).Local());
    return true;
}

// The number of skin families of a model; 0 when it has no studio data.
int32_t SkinFamiliesOf(const model_t* model) {
    if (!model || !g_pModelInfo) return 0;
    uint8_t* bytes = g_pModelInfo->GetStudioModel(model);
    if (!bytes) return 0;
    CStudioHeader header(g_pMDLCache);
    header.Init(bytes, g_pMDLCache);
    return header.IsValid() ? header.Header().NumSkinFamilies() : 0;
}

// Attachment index (0-based) of a name in a model; -1 when none.
int32_t AttachmentOf(const model_t* model, const char* name) {
    if (!model || !g_pModelInfo) return -1;
    uint8_t* bytes = g_pModelInfo->GetStudioModel(model);
    if (!bytes) return -1;
    CStudioHeader header(g_pMDLCache);
    header.Init(bytes, g_pMDLCache);
    return header.IsValid() ? Studio_FindAttachmentByName(&header, name) : -1;
}

bool PerFrameLimitReached() {
    const int32_t limit = props_break_max_pieces_perframe.GetInt();
    // A limit of 0 counts as reached at once.
    return limit != -1 && g_PiecesThisFrame >= limit;
}

// Axes from the largest to the smallest extent.
void AxesBySize(const Vector& size, int32_t order[3]) {
    // Extents 10, 40, 5 give the order 1, 0, 2.
    order[0] = 0, order[1] = 1, order[2] = 2;
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = i + 1; j < 3; ++j)
            if (size[order[j]] > size[order[i]]) {
                const int32_t t = order[i];
                order[i] = order[j];
                order[j] = t;
            }
}

// Turns a generic chunk so its longest side follows the broken prop's
// longest side, and its second longest the second.
void AlignChunk(C_BaseEntity* piece, C_BaseEntity* broken, const QAngle& angles) {
    // The columns of a rotation are the local axes seen in the world, so turning the chunk means
    // handing it the prop's columns in another order. A 10 x 40 x 5 chunk (order 1, 0, 2) from an
    // 80 x 20 x 8 prop (order 0, 1, 2) gets the prop's x column as its y and the prop's y column
    // as its x.
    int32_t pieceAxes[3], brokenAxes[3];
    AxesBySize(piece->CollisionProp()->GetBoxSize(), pieceAxes);
    AxesBySize(broken->CollisionProp()->GetBoxSize(), brokenAxes);
    Matrix3x4 frame;
    QAngle_ToMatrix3x4(angles, frame);
    Matrix3x4 turned = frame;
    int32_t moved[3];
    for (int32_t k = 0; k < 3; ++k) {
        Vector column;
        Matrix3x4_GetColumn(frame, brokenAxes[k], column);
        Matrix3x4_SetColumn(column, pieceAxes[k], turned);
        // Notes which of the prop's columns each chunk axis received; the result is a permutation
        // of 0, 1, 2.
        moved[pieceAxes[k]] = brokenAxes[k];
    }
    // An odd exchange of columns mirrors the frame; one negated column
    // makes it a rotation again.
    int32_t swaps = 0;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = i + 1; j < 3; ++j)
            if (moved[i] > moved[j]) ++swaps;
    // In the example above moved is 1, 0, 2, which has one pair out of order, so a column is
    // negated. The shortest axis is chosen, and the two longer ones keep their direction.
    if (swaps & 1) {
        Vector column;
        Matrix3x4_GetColumn(turned, pieceAxes[2], column);
        Matrix3x4_SetColumn(column * -1.0f, pieceAxes[2], turned);
    }
    QAngle newAngles;
    Matrix3x4_ToAngles(turned, newAngles);
    // The physics object and the entity get the same angles, since turning only one would leave
    // them disagreeing. The position is read back because SetPosition sets both at once.
    if (IPhysicsObject* object = piece->GetPhysicsObject()) {
        Vector position;
        object->GetPosition(&position, nullptr);
        object->SetPosition(position, newAngles, true);
    }
    piece->SetWorldRotation(newAngles);
}

}  // namespace

// Takes one of two roads. If the model's text has break blocks, each entry may become a piece,
// placed by offset, bone or attachment; otherwise the prop data of the entity supplies random
// chunks. A count of -1 means the caller sets no cap. Both roads make their pieces through
// BreakModelCreateSingle.
void PropBreakableCreateAll(int32_t modelIndex, IPhysicsObject* object, const BreakParams& params,
                            C_BaseEntity* entity, int32_t count, bool ignoreLimit, bool clientByDefault) {
    if (!params.origin || !params.angles || !g_pModelInfo) return;
    if (props_break_max_pieces_perframe.GetInt() != -1) {
        const int32_t frame = g_pGlobals ? g_pGlobals->framecount : 0;
        if (frame != g_PieceFrame) {
            g_PieceFrame = frame;
            g_PiecesThisFrame = 0;
        }
        if (PerFrameLimitReached()) return;
    }
    const int32_t limit = ignoreLimit ? -1 : props_break_max_pieces.GetInt();
    // With a limit of 3, a count of -1 or 10 becomes 3 and a count of 2 stays 2.
    if (limit != -1 && (count == -1 || count > limit)) count = limit;

    if (!g_pModelInfo->GetCollisionData(modelIndex)) return;

    // When an object is given, its game data names the owner, and entity then matters only to the
    // road without break blocks.
    C_BaseEntity* owner = object ? static_cast<C_BaseEntity*>(object->GetGameData()) : entity;
    if (!owner) return;
    C_BaseAnimating* animatedOwner = owner->AsAnimating();
    const int32_t ownerSkin = animatedOwner ? animatedOwner->m_nSkin : 0;

    Vector placementOrigin;
    PlacementOriginOf(g_pModelInfo->GetModel(modelIndex), placementOrigin);

    CUtlVector<BreakModel> list;
    BuildBreakModelList(list, modelIndex, params.defaultBurstScale, params.defaultCollisionGroup);

    const bool multiplayer = g_pGlobals && g_pGlobals->maxClients > 1;
    if (list.Count() > 0) {
        for (int32_t i = 0; i < list.Count(); ++i) {
            const BreakModel& entry = list[i];
            const int32_t pieceIndex = g_pModelInfo->GetModelIndex(entry.modelName);
            if (pieceIndex <= 0) continue;
            // With more than one player, entries marked for the server (1) are left out, and
            // unmarked ones (0) too unless clientByDefault is set. In single player no entry is
            // dropped here.
            if (multiplayer &&
                (entry.multiplayerBreak == 1 || (entry.multiplayerBreak == 0 && !clientByDefault)))
                continue;
            // The count is held against the position in the list, so skipped entries use it up:
            // with count 3 and entry 0 skipped, only entries 1 and 2 can become pieces.
            if (PerFrameLimitReached() || (count != -1 && i >= count)) break;

            Matrix3x4 frame;
            QAngle_ToMatrix3x4WithOrigin(*params.angles, *params.origin, frame);
            // Counted before the piece is made, so a failed attempt also uses up the frame's
            // allowance. The bound prevents overflow while the limit is off, as the counter is not
            // restarted then.
            if (g_PiecesThisFrame < INT32_MAX) ++g_PiecesThisFrame;
            QAngle angles = *params.angles;
            Vector position;
            const model_t* pieceModel = g_pModelInfo->GetModel(pieceIndex);

            if (!animatedOwner || !entry.placementName[0]) {
                Vector w = placementOrigin;
                Vector pieceOrigin;
                // If the broken model has no placement origin, a piece with one at (0, 0, 4) and
                // an offset of (0, 0, 10) is put at (0, 0, 6) in the prop's frame, and the
                // transform carries that into the world.
                if (PlacementOriginOf(pieceModel, pieceOrigin)) w = pieceOrigin - placementOrigin;
                Matrix3x4_TransformPoint(entry.offset - w, frame, position);
            } else if (entry.placementIsBone) {
                const int32_t bone = animatedOwner->FindBone(entry.placementName);
                if (bone >= 0) animatedOwner->GetBoneTransform(bone, position, angles);
            } else {
                const int32_t attachment = AttachmentOf(pieceModel, entry.placementName);
                if (attachment >= 0) {
                    Vector where;
                    QAngle turned;
                    if (animatedOwner->GetAttachmentTransform(attachment + 1, where, turned)) {
                        position = where;
                        angles = turned;
                    }
                }
            }

            Vector velocity = params.velocity ? *params.velocity : Vector();
            // Replaces params.velocity with the object's own velocity at this point, which
            // includes the share from its spin, so position has to be settled before this call.
            if (object) object->GetVelocityAtPoint(position, &velocity);
            int32_t skin = ownerSkin;
            if (skin > SkinFamiliesOf(pieceModel)) skin = 0;

            const Vector angular = params.angularVelocity ? *params.angularVelocity : Vector();
            C_BaseEntity* piece =
                BreakModelCreateSingle(owner, entry, position, angles, velocity, angular, skin, params);
            if (!piece) continue;
            // A client-side prop as owner has already passed on its effects in
            // BreakModelCreateSingle; this covers owners of other classes.
            if (owner->m_fEffects & kEffectNoInterp) piece->AddEffectBits(kEffectNoInterp);
            if (entry.burstScale != 0.0f) {
                Vector direction = position - *params.origin;
                // A piece lying exactly on the origin has no direction away from it, so its centre
                // is tried instead. If that coincides too, the length test prevents a division by
                // zero and the push is zero.
                if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)
                    direction = piece->GetWorldCenter() - *params.origin;
                const float length = Vector_Length(direction);
                if (length > 0.0f) direction = direction / length;
                piece->AddVelocityImpulse(direction * entry.burstScale);
            }
            if (entry.motionDisabled && piece->GetPhysicsObject())
                piece->GetPhysicsObject()->EnableMotion(false);
        }
        // A model with break blocks never goes on to random chunks, even when none of its entries
        // gave a piece.
        return;
    }

    IBreakableWithPropData* breakable = dynamic_cast<IBreakableWithPropData*>(entity);
    // A null entity ends here as well, because the cast of null gives null.
    if (!breakable || !breakable->GetBreakableModel() || breakable->GetBreakableCount() <= 0) return;
    const int32_t chunks = breakable->GetBreakableCount();
    // The smaller of count and chunks decides: for 5 chunks, a count of 3 makes 3 attempts, and
    // with -1 the test at the loop's end stops after 5.
    for (int32_t i = 0; count == -1 || i < count; ++i) {
        const char* name =
            PropData().GetRandomChunkModel(breakable->GetBreakableModel(), breakable->GetMaxBreakableSize());
        BreakModel entry;
        V_CopyN(entry.modelName, name ? name : "", kBreakModelNameBytes);
        // A health of 1 keeps the chunk out of the zero-health branch of BreakModelCreateSingle.
        entry.health = 1.0f;
        // Drawn anew for each chunk, so that they do not all vanish together.
        entry.fadeTime = RandomFloat(5.0f, 10.0f);
        entry.burstScale = params.defaultBurstScale;
        entry.collisionGroup = 1;

        // A point of the box, halfway through its thinnest side.
        const Vector size = entity->CollisionProp()->GetBoxSize();
        // On a tie the later axis wins, the same choice SmallestAxis makes.
        int32_t thinnest = 0;
        for (int32_t axis = 1; axis < 3; ++axis)
            if (size[axis] <= size[thinnest]) thinnest = axis;
        Vector unitMins, unitMaxs(1.0f, 1.0f, 1.0f);
        // The bounds are fractions of the box: for 40 x 20 x 4, z is fixed at 0.5 while x and y
        // range over 0 to 1.
        unitMins[thinnest] = unitMaxs[thinnest] = 0.5f;
        Vector offset;
        entity->CollisionProp()->RandomPointInBox(unitMins, unitMaxs, &offset);

        Vector velocity = offset - *params.origin;
        const float length = Vector_Length(velocity);
        if (length > 0.0f) velocity = velocity / length;
        // The chunk flies out from params.origin at the burst speed; on this road the prop's own
        // velocity is not added.
        velocity = velocity * params.defaultBurstScale;
        const QAngle angles = entity->GetWorldRotation();
        C_BaseEntity* piece = BreakModelCreateSingle(owner, entry, offset, angles, velocity, Vector(),
                                                     breakable->GetBreakableSkin(), params);
        if (piece) {
            // Has to follow creation, because the turn needs the chunk's box and physics object.
            AlignChunk(piece, entity, angles);
            if (owner->m_fEffects & kEffectNoInterp) piece->AddEffectBits(kEffectNoInterp);
        } else {
            DevWarning("PropBreakableCreateAll: Could not create model %s\n", entry.modelName);
        }
        if (i + 1 >= chunks) break;
    }
}

// Makes one client-side prop from a break entry and sets it moving. The order matters: model,
// place and physics mode come before Initialize, while skin, health and fading follow it. Null
// means that no piece is left behind, so callers need no cleanup.
C_BaseEntity* BreakModelCreateSingle(C_BaseEntity* owner, const BreakModel& model, const Vector& position,
                                     const QAngle& angles, const Vector& velocity,
                                     const Vector& angularVelocity, int32_t skin, const BreakParams& params) {
    (void)params;
    // CreateNew is forced below and so does not apply the limit; the test has to be made here.
    if (C_PhysPropClientside::PropCount() >= cl_phys_props_max.GetInt()) {
        DevMsg("Warning! Client physic props overflow *max %i).\n", cl_phys_props_max.GetInt());
        return nullptr;
    }
    C_PhysPropClientside* piece = C_PhysPropClientside::CreateNew(true);
    if (!piece) return nullptr;
    // A piece of a client-side prop takes over its damage factors, fade distances and break data;
    // with an owner of another class the piece keeps its own defaults.
    if (C_PhysPropClientside* from = dynamic_cast<C_PhysPropClientside*>(owner)) {
        piece->m_fEffects = from->m_fEffects;
        // Clearing the flag lets the pieces of a prop that was held still move.
        piece->m_spawnflags = from->m_spawnflags & ~kPropSpawnMotionDisabled;
        piece->m_flDmgModBullet = from->m_flDmgModBullet;
        piece->m_flDmgModClub = from->m_flDmgModClub;
        piece->m_flDmgModExplosive = from->m_flDmgModExplosive;
        piece->m_fadeMinDist = from->m_fadeMinDist;
        piece->m_fadeMaxDist = from->m_fadeMaxDist;
        piece->m_flFadeScale = from->m_flFadeScale;
        piece->CopyBreakData(from);
    }
    piece->m_ModelName = GameStrings_Intern(model.modelName);
    piece->SetParentRelativePosition(position);
    piece->SetParentRelativeRotation(angles);
    piece->SetOwningEntity(owner);
    // Set ahead of Initialize: SetPhysicsMode fills only a mode that is still 0, so prop data read
    // for the piece cannot replace it.
    piece->m_iPhysicsMode = kPhysicsModeClientOnly;
    if (!piece->Initialize()) {
        // The prop already exists, and Initialize leaves its release to the caller.
        piece->NetworkRelease();
        return nullptr;
    }
    piece->m_nSkin = skin;
    // Assigned after Initialize so that the entry's health has the last word. The cast truncates,
    // so 0.5 becomes 0 and takes the branch below.
    piece->m_iHealth = static_cast<int32_t>(model.health);
    if (piece->m_iHealth == 0) {
        piece->m_nDamageMode = 0;
        piece->SetCollisionClass(0);
    }
    // A fadeTime of 5 starts the fade after 5 seconds, and the fade itself then takes one more.
    if (model.fadeTime > 0.0f) piece->BeginFadeOut(model.fadeTime);
    // A pair that is unset or reversed is ignored, which leaves the distances copied from the
    // owner in force.
    if (model.fadeMinDist > 0.0f && model.fadeMaxDist >= model.fadeMinDist)
        piece->SetFadeDistances(model.fadeMinDist, model.fadeMaxDist);
    if (model.isRagdoll) DevMsg("BreakModelCreateSingle: clientside doesn't support ragdoll breakmodels.\n");

    IPhysicsObject* object = piece->GetPhysicsObject();
    // Guards the push below; a piece without a physics object is given up even when Initialize
    // succeeded.
    if (!object) {
        piece->NetworkRelease();
        return nullptr;
    }
    // One random factor scales all three components, so the direction stays the same and only the
    // speed varies: 400 becomes something from 390 to 410.
    Vector push = velocity * (1.0f + RandomFloat(-0.025f, 0.025f));
    object->AddVelocity(&push, &angularVelocity);
    return piece;
}
