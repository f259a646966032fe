// Detail props: loading the map's lumps, the objects as renderables, their
// lighting and the per-frame fade pass. Sprite drawing is in detailsprites.cpp.
//
// Sections: half floats | lump reader | objects | system: start-up and level
// | loading | fade pass | controller and variables
#include "render/detailobjectsystem.h"

#include <cmath>
#include <cstring>

#include "animation/studio.h"
#include "engine/engineclient.h"
#include "engine/enginerender.h"
#include "engine/icvar.h"
#include "engine/materialsystem.h"
#include "engine/shaderapi.h"
#include "entities/c_baseplayer.h"
#include "entities/c_world.h"
#include "frame/engineinterfaces.h"
#include "frame/stringtablehooks.h"
#include "frame/viewclient.h"
#include "lattice/convar.h"
#include "lattice/libconnect.h"
#include "math/fastmath.h"
#include "math/mathlib.h"
#include "plinth/dbg.h"
#include "plinth/profile.h"
#include "render/c_envdetailcontroller.h"
#include "render/clientleafsystem.h"
#include "render/viewrender.h"
#include "render/viewvectors.h"

// Init saves this value and cl_detailfade's; LevelInitAfterEntities then writes both variables on
// each level, so a value set during play lasts only until the next level starts.
ConVar cl_detaildist("cl_detaildist", "1200", 0, "Distance at which detail props are no longer visible");
ConVar cl_detailfade("cl_detailfade", "400", 0, "Distance across which detail props fade in");
// 1 lights every detail prop white.
ConVar mat_fullbright("mat_fullbright", "0", 0x4000);
// The view renderer's switch for detail props (0 gathers none): it belongs
// to the view renderer's variables, flags included, though it lives beside
// the props it turns off.
ConVar r_DrawDetailProps("r_DrawDetailProps", "1", 0x4000, "0=Off, 1=Normal, 2=Wireframe");

namespace {

constexpr const char* kDetailSpriteMaterial = "detail/detailsprites";
constexpr const char* kDetailWireframeMaterial = "debug/debugspritewireframe";
constexpr const char* kTextureGroupOther = "Other textures";
constexpr const char* kErrorModel = "models/error.mdl";
// Detail indexes travel as 16 bits through the leaf system's ranges.
constexpr int32_t kMaxDetailObjects = 0xFFFF;

CDetailObjectSystem g_DetailObjectSystem;

// The signed exponent runs from -128 to 127, and adding 128 maps it onto table positions 0 to 255.
float ColorComponent(uint8_t component, int8_t exponent) {
    return static_cast<float>(component) * g_ExponentTable[exponent + 128];
}

}  // namespace

CDetailObjectSystem* DetailObjectSystem() { return &g_DetailObjectSystem; }

// ---- Half floats -------------------------------------------------------------

uint16_t DetailProp_FloatToHalf(float value) {
    // Rebuilds the number with 1 sign bit, 5 exponent bits and 10 mantissa bits, dropping the low
    // 13 mantissa bits rather than rounding. Copying the bytes reads the bit pattern without
    // breaking the aliasing rules.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // Infinity has the same exponent but an empty mantissa, so it passes this test and is clamped
    // below to plus or minus 65504.
    if (exponent == 0xFF && mantissa != 0) return 0;  // NaN
    // 65504 is the largest finite half: 2^15 x (1 + 1023/1024).
    if (exponent >= 127 + 16 || (exponent == 127 + 15 && (mantissa >> 13) > 0x3FF))
        return static_cast<uint16_t>(sign | 0x7BFF);
    // Below 2^-14 a half has no normal form: the value becomes zero.
    if (exponent < 127 - 14) return sign;
    // Taking 112 off turns an exponent bias of 127 into a bias of 15. For 1.5 the exponent is 127
    // and the mantissa 0x400000, giving 15 << 10 | 0x200 = 0x3E00.
    return static_cast<uint16_t>(sign | ((exponent - 112) << 10) | (mantissa >> 13));
}

// ---- Lump reader ---------------------------------------------------------------

// Little-endian reads over the lump's bytes; a read past the end fails and
// leaves the reader failed.
class CDetailLumpReader {
public:
    // Keeps only a pointer, so the bytes must outlive the reader. A negative size counts as empty.
    CDetailLumpReader(const uint8_t* data, int32_t size) : m_pData(data), m_nSize(size < 0 ? 0 : size) {}

    int32_t Remaining() const { return m_nSize - m_nPos; }
    bool Failed() const { return m_bFailed; }
    // True when `count` records of `bytes` each fit in what is left.
    bool Holds(int32_t count, int32_t bytes) const {
        // The product is taken in 64 bits: 100,000,000 records of 32 bytes make 3,200,000,000,
        // which does not fit in 32 signed bits. The loaders test this before their loops, so the
        // Take calls inside them cannot fail.
        return count >= 0 && static_cast<int64_t>(count) * bytes <= static_cast<int64_t>(Remaining());
    }
    const uint8_t* Take(int32_t n) {
        // Comparing n with what remains, rather than adding it to the position, cannot overflow.
        // After one failure even a read that would fit returns null.
        if (m_bFailed || n < 0 || n > Remaining()) {
            m_bFailed = true;
            return nullptr;
        }
        const uint8_t* p = m_pData + m_nPos;
        m_nPos += n;
        return p;
    }
    bool ReadI32(int32_t& out) {
        const uint8_t* p = Take(4);
        if (!p) return false;
        out = static_cast<int32_t>(U32(p));
        return true;
    }
    // Built byte by byte, so neither the alignment of p nor the machine's byte order matters: 01
    // 02 00 00 gives 513.
    static uint32_t U32(const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    static uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
    static float F32(const uint8_t* p) {
        const uint32_t bits = U32(p);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const uint8_t* m_pData;
    int32_t m_nSize;
    int32_t m_nPos = 0;
    bool m_bFailed = false;
};

// ---- Objects -------------------------------------------------------------------

CDetailModel::~CDetailModel() {
    if (HasLightStyles()) g_DetailObjectSystem.RemoveLightStyleLink(this);
}

// Fills what models and sprites share; InitModel or InitSprite must complete the object. The
// lighting argument points at four bytes, three colours and a signed exponent, which are copied
// here.
void CDetailModel::InitCommon(const Vector& origin, const QAngle& angles, const uint8_t lighting[4],
                              uint32_t firstLightStyle, int32_t lightStyleCount, uint8_t orientation) {
    std::memcpy(m_Lighting, lighting, sizeof m_Lighting);
    if (lightStyleCount != 0) {
        m_Flags |= kFlagHasLightStyles;
        g_DetailObjectSystem.AddLightStyleLink(this, firstLightStyle, lightStyleCount);
        if (firstLightStyle >= kDetailLightStyleFirstLimit || lightStyleCount >= kDetailLightStyleCountLimit)
            Error("Light style overflow\n");
    }
    m_Origin = origin;
    m_Angles = angles;
    m_Alpha = 255;
    // Bits 0 and 1 hold the orientation and bits 2 and 3 the kind. Each setter replaces only its
    // own pair, so the light-style flag set above survives.
    m_Flags = static_cast<uint8_t>((m_Flags & ~0x3) | (orientation & 0x3));
}

void CDetailModel::InitModel(const model_t* model) {
    m_Flags = static_cast<uint8_t>(m_Flags & ~0x0C);
    m_pModel = model;
}

// The scale shrinks to 16 bits, so about three decimal digits of it survive. A kind of 2 is stored
// as 8, in bits 2 and 3.
void CDetailModel::InitSprite(uint16_t spriteIndex, float scale, uint8_t kind, bool notMirrored) {
    m_Sprite.index = spriteIndex;
    m_Sprite.scale = DetailProp_FloatToHalf(scale);
    m_Flags = static_cast<uint8_t>((m_Flags & ~0x0C) | ((kind & 0x3) << 2));
    if (notMirrored) m_Flags |= kFlagNotMirrored;
}

void CDetailModel::UpdateFacing(const Vector& viewOrigin) {
    const uint8_t orientation = Orientation();
    if (orientation != DETAIL_PROP_ORIENT_SCREEN_ALIGNED && orientation != DETAIL_PROP_ORIENT_Z_AXIS) return;
    Vector toView = viewOrigin - m_Origin;
    // Without the height difference the direction is level, so the prop turns about the vertical
    // axis and stays upright.
    if (orientation == DETAIL_PROP_ORIENT_Z_AXIS) toView.z = 0.0f;
    Vector_ToAngles(toView, m_Angles);
}

// Adds up, in linear light, the engine's lighting at the origin, the prop's own map lighting
// scaled by style 0, and one term for each linked style that is not at zero. Conversion comes
// last, because values converted first would no longer add up correctly.
void CDetailModel::GetColorModulation(Vector& color) const {
    if (mat_fullbright.GetInt() == 1) {
        color = Vector(1.0f, 1.0f, 1.0f);
        return;
    }
    const Vector normal(1.0f, 0.0f, 0.0f);
    g_pEngineClient->ComputeLighting(m_Origin, &normal, false, color);
    const int8_t exponent = static_cast<int8_t>(m_Lighting[3]);
    const float base = g_pEngineClient->LightStyleValue(0);
    color.x += base * ColorComponent(m_Lighting[0], exponent);
    color.y += base * ColorComponent(m_Lighting[1], exponent);
    color.z += base * ColorComponent(m_Lighting[2], exponent);

    uint32_t first = 0;
    int32_t count = 0;
    if (HasLightStyles() && g_DetailObjectSystem.GetLightStyleLink(this, first, count)) {
        // Entries past the table (a map whose lighting lump is shorter than
        // its objects claim) are skipped.
        const int64_t tableSize = g_DetailObjectSystem.LightStyleCount();
        for (int32_t i = 0; i < count; ++i) {
            const int64_t entry = static_cast<int64_t>(first) + i;
            if (entry >= tableSize) break;
            const DetailPropLightStyle& style =
                g_DetailObjectSystem.LightStyleAt(static_cast<int32_t>(entry));
            const float v = g_pEngineClient->LightStyleValue(style.style);
            if (v == 0.0f) continue;
            color.x += v * ColorComponent(style.r, style.exponent);
            color.y += v * ColorComponent(style.g, style.exponent);
            color.z += v * ColorComponent(style.b, style.exponent);
        }
    }
    g_pEngineClient->LinearToRenderColor(color);
}

// The returned reference must outlive the call, so all detail props share one default handle that
// is never set.
const EHandle& CDetailModel::GetOwnHandle() const {
    static const EHandle s_None;
    return s_None;
}

ClientRenderHandle_t& CDetailModel::LeafHandleRef() {
    // Detail props are filed by leaf range, never as renderables: every
    // object shares one handle that stays invalid.
    static ClientRenderHandle_t s_None = INVALID_CLIENT_RENDER_HANDLE;
    // Callers get a writable reference, so a value one of them stored is wiped before the next one
    // reads it.
    s_None = INVALID_CLIENT_RENDER_HANDLE;
    return s_None;
}

bool CDetailModel::WantsToDraw() { return ViewClient().DrawsDetailObjects(); }

bool CDetailModel::IsSeeThrough() {
    if (m_Alpha < 255) return true;
    return g_pModelInfo && g_pModelInfo->IsTranslucent(Model());
}

int32_t CDetailModel::DrawModel(int32_t flags) {
    const model_t* model = Model();
    // EnumerateLeaf gives alpha 0 to props out of range, and a dictionary entry can hold a null
    // model; both draw nothing and return 0.
    if (m_Alpha == 0 || !model || !g_pModelRender) return 0;
    return g_pModelRender->DrawModel(flags, this, MODEL_INSTANCE_INVALID, -1, model, m_Origin, m_Angles, 0, 0,
                                     0);
}

bool CDetailModel::SetupBones(Matrix3x4* boneToWorld, int32_t maxBones, int32_t, float) {
    const model_t* model = Model();
    if (!boneToWorld || !model || !g_pModelInfo) return false;
    uint8_t* studio = g_pModelInfo->GetStudioModel(model);
    if (!studio) return false;
    int32_t bones = StudioModelHeader(studio).NumBones();
    // All bones get the same matrix, so the model stays rigid. A caller's smaller array limits the
    // number written; the result is still true.
    if (bones > maxBones) bones = maxBones;
    if (bones < 0) bones = 0;
    Matrix3x4 transform;
    QAngle_ToMatrix3x4WithOrigin(m_Angles, m_Origin, transform);
    for (int32_t i = 0; i < bones; ++i) boneToWorld[i] = transform;
    return true;
}

void CDetailModel::GetDrawBounds(Vector& mins, Vector& maxs) {
    const model_t* model = Model();
    const int32_t type = g_pModelInfo && model ? g_pModelInfo->GetModelType(model) : 0;
    if (type == MODEL_TYPE_BRUSH || type == MODEL_TYPE_STUDIO) {
        g_pModelInfo->GetModelBounds(model, mins, maxs);
        return;
    }
    mins = Vector();
    maxs = Vector();
}

void CDetailModel::GetDrawBoundsInWorld(Vector& mins, Vector& maxs) {
    GetDrawBounds(mins, maxs);
    mins = mins + m_Origin;
    maxs = maxs + m_Origin;
}

// One matrix serves all detail props, so the reference holds this prop's transform only until the
// next call on any of them.
const Matrix3x4& CDetailModel::GetDrawTransform() {
    static Matrix3x4 s_Transform;
    QAngle_ToMatrix3x4WithOrigin(m_Angles, m_Origin, s_Transform);
    return s_Transform;
}

bool CDetailModel::GetAttachmentPose(int32_t, Vector& origin, QAngle& angles) {
    origin = m_Origin;
    angles = m_Angles;
    return true;
}

// ---- System: start-up and level --------------------------------------------------

CDetailObjectSystem::CDetailObjectSystem() { ColorRGBExp_BuildTable(); }

CDetailObjectSystem::~CDetailObjectSystem() {
    // The module is going: the material system may be gone before us.
    m_DetailSpriteMaterial.Abandon();
    m_DetailWireframeMaterial.Abandon();
}

// Must run before LevelInitAfterEntities, which overwrites both variables: the values saved here
// are what it restores, or compares with the controller's distances.
bool CDetailObjectSystem::Init() {
    m_flDefaultFadeStart = cl_detailfade.GetFloat();
    m_flDefaultFadeEnd = cl_detaildist.GetFloat();
    return true;
}

// Clearing the objects runs their destructors, which take their entries out of m_LightStyleLinks,
// so the links need no clearing of their own.
void CDetailObjectSystem::LevelShutdownBeforeEntities() {
    // A level's storage goes with it: the next level sizes its own, and a
    // module between levels holds nothing of the last one.
    m_DetailObjects.ClearAndFree();
    m_DetailObjectDict.ClearAndFree();
    m_DetailSpriteDict.ClearAndFree();
    m_DetailLighting.ClearAndFree();
    m_SortScratch.ClearAndFree();
    m_DetailSpriteMaterial.Release();
    ResetTranslucentLeafState();
}

void CDetailObjectSystem::LevelShutdownAfterEntities() { m_DetailWireframeMaterial.Release(); }

// Sprites give null, as do indexes out of range. The pointer aims into m_DetailObjects and is good
// until the level shuts down.
IClientRenderable* CDetailObjectSystem::GetDetailModel(int32_t index) {
    if (index < 0 || index >= m_DetailObjects.Count()) return nullptr;
    CDetailModel& model = m_DetailObjects[index];
    return model.Kind() == DETAIL_PROP_TYPE_MODEL ? &model : nullptr;
}

bool CDetailObjectSystem::GetLightStyleLink(const CDetailModel* model, uint32_t& first,
                                            int32_t& count) const {
    const auto it = m_LightStyleLinks.find(model);
    if (it == m_LightStyleLinks.end()) return false;
    first = it->second & 0xFFFFFFu;
    count = static_cast<int32_t>(it->second >> 24);
    return true;
}

void CDetailObjectSystem::AddLightStyleLink(const CDetailModel* model, uint32_t first, int32_t count) {
    // Packs the pair into one 32-bit value, position in the low 24 bits and count in the top 8:
    // 0x123 and 4 become 0x04000123, which GetLightStyleLink splits again. Larger values would
    // lose their high bits.
    m_LightStyleLinks[model] = (first & 0xFFFFFFu) | (static_cast<uint32_t>(count & 0xFF) << 24);
}

void CDetailObjectSystem::RemoveLightStyleLink(const CDetailModel* model) { m_LightStyleLinks.erase(model); }

// ---- Loading -------------------------------------------------------------------

void CDetailObjectSystem::LevelInitBeforeEntities() {
    // These are the defaults; LevelInitAfterEntities loads the sprite material again once the
    // world entity can name its own.
    if (g_pMaterialSystem) {
        m_DetailSpriteMaterial.Init(kDetailSpriteMaterial, kTextureGroupOther, true);
        m_DetailWireframeMaterial.Init(kDetailWireframeMaterial, kTextureGroupOther, true);
    }
    if (!g_pEngineClient) return;

    const int32_t version = g_pEngineClient->GetGameLumpVersion(GAMELUMP_DETAIL_PROPS);
    if (version < kDetailPropLumpVersion) {
        Warning("Map uses old detail prop file format.. ignoring detail props\n");
        return;
    }

    CUtlVector<uint8_t> buffer;
    const int32_t size = g_pEngineClient->GetGameLumpSize(GAMELUMP_DETAIL_PROPS);
    if (size > 0) {
        buffer.InsertRunBefore(0, size);
        if (g_pEngineClient->LoadGameLump(GAMELUMP_DETAIL_PROPS, buffer.Base(), size)) {
            CDetailLumpReader reader(buffer.Base(), size);
            // The reader only moves forward, so models, sprites and objects must be read in lump
            // order, and the objects need both dictionaries to check their indexes. A version
            // newer than kDetailPropLumpVersion gets its model dictionary loaded but no sprites or
            // objects.
            if (UnserializeModelDict(reader) && version == kDetailPropLumpVersion) {
                if (UnserializeSpriteDict(reader)) UnserializeObjects(reader);
            }
        }
    }
    if (m_DetailObjects.Count() > 0) ViewClient().PrecacheMaterial(kDetailSpriteMaterial);

    // The objects and dictionaries hold copies, so the buffer can be overwritten with the second
    // lump.
    LoadLightingLump(buffer);
}

bool CDetailObjectSystem::UnserializeModelDict(CDetailLumpReader& reader) {
    int32_t count = 0;
    if (!reader.ReadI32(count) || !reader.Holds(count, kDetailModelNameBytes)) {
        Warning("Detail prop lump: model dictionary of %d names does not fit the lump\n", count);
        return false;
    }
    m_DetailObjectDict.ReserveCapacity(count);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* record = reader.Take(kDetailModelNameBytes);
        char name[kDetailModelNameBytes];
        std::memcpy(name, record, sizeof name);
        const char* path = name;
        // The terminator is looked for before the bytes are used as text. A bad name is swapped
        // for the error model instead of being skipped.
        if (!std::memchr(name, '\0', sizeof name)) {
            name[sizeof name - 1] = '\0';
            Warning("Detail prop model name %d is not terminated\n", i);
            path = kErrorModel;
        } else if (!StringTables_IsSafeResourceName(name)) {
            Warning("Detail prop model %s is not a game path\n", name);
            path = kErrorModel;
        }
        const model_t* model = g_pEngineClient->LoadModel(path, true);
        if (model && g_pModelInfo && g_pModelInfo->UsesVertexLitMaterials(model)) {
            Warning("Detail prop model %s is using vertex-lit materials!\nIt must use unlit materials!\n",
                    path);
            model = g_pEngineClient->LoadModel(kErrorModel, true);
        }
        // Appended even when null: objects name models by position, so leaving one out would shift
        // all later ones.
        m_DetailObjectDict.Append(model);
    }
    return true;
}

bool CDetailObjectSystem::UnserializeSpriteDict(CDetailLumpReader& reader) {
    int32_t count = 0;
    if (!reader.ReadI32(count) || !reader.Holds(count, kDetailSpriteRecordBytes)) {
        Warning("Detail prop lump: sprite dictionary of %d sprites does not fit the lump\n", count);
        return false;
    }
    m_DetailSpriteDict.ReserveCapacity(count);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = reader.Take(kDetailSpriteRecordBytes);
        DetailSpriteDict sprite;
        sprite.upperLeft = Vector2D(CDetailLumpReader::F32(p), CDetailLumpReader::F32(p + 4));
        sprite.lowerRight = Vector2D(CDetailLumpReader::F32(p + 8), CDetailLumpReader::F32(p + 12));
        sprite.texUpperLeft = Vector2D(CDetailLumpReader::F32(p + 16), CDetailLumpReader::F32(p + 20));
        sprite.texLowerRight = Vector2D(CDetailLumpReader::F32(p + 24), CDetailLumpReader::F32(p + 28));
        m_DetailSpriteDict.Append(sprite);
    }
    return true;
}

bool CDetailObjectSystem::UnserializeObjects(CDetailLumpReader& reader) {
    int32_t count = 0;
    if (!reader.ReadI32(count) || !reader.Holds(count, kDetailObjectRecordBytes)) {
        Warning("Detail prop lump: %d objects do not fit the lump\n", count);
        return false;
    }
    // Objects are built in place and never move: their light-style links are
    // keyed by address.
    m_DetailObjects.ReserveCapacity(count < kMaxDetailObjects ? count : kMaxDetailObjects);
    const int32_t leafCount = g_pEngineClient->GetLeafCount();
    // Neighbouring objects with the same leaf form a run, and each run is handed to the leaf
    // system as a first index and a count. Leaves 5, 5, 9 give leaf 5 the range 0, 2 and leaf 9
    // the range 2, 1. A leaf's objects therefore have to be consecutive in the lump to share one
    // range.
    int32_t runLeaf = -1;
    int32_t runFirst = 0;
    int32_t rejected = 0;
    int32_t unknownKinds = 0;
    for (int32_t i = 0; i < count; ++i) {
        // By byte offset, the record holds: 0 origin, 12 angles, 24 dictionary index, 26 leaf, 28
        // four lighting bytes, 32 first light style, 36 light-style count, 40 orientation, 44
        // kind, 48 sprite scale.
        const uint8_t* p = reader.Take(kDetailObjectRecordBytes);
        const uint16_t dictIndex = CDetailLumpReader::U16(p + 24);
        const int32_t leaf = CDetailLumpReader::U16(p + 26);
        const uint8_t kind = p[44];
        // The kind decides whether the object's last field is a model pointer
        // or a sprite index and scale; a kind no compiler writes must not
        // turn a sprite into a model.
        if (kind > DETAIL_PROP_TYPE_SHAPE_TRI) {
            ++unknownKinds;
            continue;
        }
        const bool isModel = kind == DETAIL_PROP_TYPE_MODEL;
        const int32_t dictSize = isModel ? m_DetailObjectDict.Count() : m_DetailSpriteDict.Count();
        // Refused objects take no index, so the ranges given to leaves have no holes. The
        // dictionary index and leaf come from unsigned 16-bit fields, which leaves just the upper
        // bound to test.
        if (dictIndex >= dictSize || leaf >= leafCount || m_DetailObjects.Count() >= kMaxDetailObjects) {
            ++rejected;
            continue;
        }
        if (leaf != runLeaf) {
            // The old run must be closed before the new object is added, while the count still
            // marks that run's end.
            if (runLeaf >= 0)
                ClientLeafSystem()->SetLeafDetailRange(
                    runLeaf, static_cast<uint16_t>(runFirst),
                    static_cast<uint16_t>(m_DetailObjects.Count() - runFirst));
            runLeaf = leaf;
            runFirst = m_DetailObjects.Count();
        }

        // The capacity reserved above covers each accepted object, so adding one does not move the
        // others and their addresses stay good as link keys.
        const int32_t index = m_DetailObjects.InsertEmptyAt(m_DetailObjects.Count());
        CDetailModel& object = m_DetailObjects[index];
        const Vector origin(CDetailLumpReader::F32(p), CDetailLumpReader::F32(p + 4),
                            CDetailLumpReader::F32(p + 8));
        const QAngle angles(CDetailLumpReader::F32(p + 12), CDetailLumpReader::F32(p + 16),
                            CDetailLumpReader::F32(p + 20));
        object.InitCommon(origin, angles, p + 28, CDetailLumpReader::U32(p + 32), p[36], p[40]);
        // Sprites at odd positions in m_DetailObjects are flagged as not mirrored, so consecutive
        // sprites alternate.
        if (isModel)
            object.InitModel(m_DetailObjectDict[dictIndex]);
        else
            object.InitSprite(dictIndex, CDetailLumpReader::F32(p + 48), kind, (index & 1) != 0);
    }
    // No change of leaf follows the last run, so it is closed here; runLeaf is still -1 if no
    // object was accepted.
    if (runLeaf >= 0)
        ClientLeafSystem()->SetLeafDetailRange(runLeaf, static_cast<uint16_t>(runFirst),
                                               static_cast<uint16_t>(m_DetailObjects.Count() - runFirst));
    if (unknownKinds > 0) Warning("Detail prop lump: %d objects of an unknown kind skipped\n", unknownKinds);
    if (rejected > 0)
        Warning("Detail prop lump: %d objects refused (dictionary or leaf out of range, or too many)\n",
                rejected);
    return true;
}

void CDetailObjectSystem::LoadLightingLump(CUtlVector<uint8_t>& buffer) {
    const bool hdr = g_pMaterialSystemHardwareConfig && g_pMaterialSystemHardwareConfig->GetHDREnabled();
    const int32_t id = hdr ? GAMELUMP_DETAIL_PROP_LIGHTING_HDR : GAMELUMP_DETAIL_PROP_LIGHTING;
    const int32_t size = g_pEngineClient->GetGameLumpSize(id);
    if (size <= 0) return;
    // The buffer is only lengthened here and may be longer than this lump; the reader is given the
    // lump's own size, so leftover bytes are not read.
    if (buffer.Count() < size) buffer.InsertRunBefore(buffer.Count(), size - buffer.Count());
    if (!g_pEngineClient->LoadGameLump(id, buffer.Base(), size)) return;
    CDetailLumpReader reader(buffer.Base(), size);
    int32_t count = 0;
    if (!reader.ReadI32(count) || !reader.Holds(count, kDetailLightStyleRecordBytes)) {
        Warning("Detail prop lighting lump: %d entries do not fit the lump\n", count);
        return;
    }
    m_DetailLighting.ReserveCapacity(m_DetailLighting.Count() + count);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = reader.Take(kDetailLightStyleRecordBytes);
        m_DetailLighting.Append(DetailPropLightStyle{p[0], p[1], p[2], static_cast<int8_t>(p[3]), p[4]});
    }
}

void CDetailObjectSystem::LevelInitAfterEntities() {
    const char* spriteMaterial = kDetailSpriteMaterial;
    // An empty name in the world entity leaves the default material in place.
    if (C_World* world = GetClientWorldEntity(); world && world->m_iszDetailSpriteMaterial[0] != '\0')
        spriteMaterial = world->m_iszDetailSpriteMaterial;
    if (g_pMaterialSystem) m_DetailSpriteMaterial.Init(spriteMaterial, kTextureGroupOther, true);

    if (const C_EnvDetailController* controller = GetDetailController()) {
        // A controller can shorten the saved distances but not lengthen them: with 400 saved, 300
        // gives 300 and 600 gives 400.
        cl_detailfade.SetFloatValue(std::fmin(m_flDefaultFadeStart, controller->m_flFadeStartDist));
        cl_detaildist.SetFloatValue(std::fmin(m_flDefaultFadeEnd, controller->m_flFadeEndDist));
    } else {
        // Undoes the limits a controller may have set on an earlier level.
        cl_detailfade.SetFloatValue(m_flDefaultFadeStart);
        cl_detaildist.SetFloatValue(m_flDefaultFadeEnd);
    }
}

// ---- Fade pass -------------------------------------------------------------------

void CDetailObjectSystem::ComputeFadeParameters(DetailFadeContext& context) const {
    // Works in squared distances so that EnumerateLeaf needs no square root. With 1200 visible, a
    // fade of 400 and a zoom of 1, the limits are 1,440,000 and 640,000 and the scale is 255 /
    // 800,000; a prop 1000 units away gets 440,000 x 255 / 800,000 = 140.25, stored as alpha 140.
    float zoom = 1.0f;
    if (C_BasePlayer* player = C_BasePlayer::LocalPlayer()) zoom = player->GetFOVZoomRatio();
    const float visible = cl_detaildist.GetFloat();
    const float fade = cl_detailfade.GetFloat();
    context.maxDistSqr = visible * visible / zoom;
    const float fadeStart = (visible - fade) / zoom;
    // Zero tells EnumerateLeaf not to fade at all, which happens when the fade is as long as the
    // visible distance or longer.
    context.fadeStartDistSqr = fadeStart > 0.0f ? fadeStart * fadeStart : 0.0f;
    context.fadeScale = 255.0f / (context.maxDistSqr - context.fadeStartDistSqr);
}

void CDetailObjectSystem::BuildDetailObjectRenderLists() {
    PROFILE_SCOPE("CDetailObjectSystem::BuildDetailObjectRenderLists", kBudgetDetailProps);
    if (!ViewClient().DrawsDetailObjects() || r_DrawDetailProps.GetInt() == 0 || m_DetailObjects.Count() == 0)
        return;
    m_EnumContext.frame = view ? view->GetFrameCount() : 0;

    if (g_pModelInfo) {
        for (int32_t i = m_DetailObjectDict.Count(); i-- > 0;) {
            const model_t* model = m_DetailObjectDict[i];
            if (g_pModelInfo->IsTranslucent(model)) g_pModelInfo->RecomputeTranslucency(model);
        }
    }

    // Has to come before the query, whose calls to VisitLeaf read m_EnumContext.
    ComputeFadeParameters(m_EnumContext);
    ISpatialQuery* query = g_pEngineClient ? g_pEngineClient->GetSpatialQuery() : nullptr;
    if (!query) return;
    // The query calls VisitLeaf on this object for leaves the sphere touches. Such a leaf can
    // reach beyond the sphere, so EnumerateLeaf tests each prop's own distance again.
    query->EnumerateLeavesInSphere(View_CurrentOrigin(), cl_detaildist.GetFloat(), this, 0);
}

bool CDetailObjectSystem::VisitLeaf(int32_t leaf, int32_t) { return EnumerateLeaf(leaf, m_EnumContext); }

bool CDetailObjectSystem::EnumerateLeaf(int32_t leaf, const DetailFadeContext& context) {
    PROFILE_SCOPE("CDetailObjectSystem::EnumerateLeaf", kBudgetDetailProps);
    uint16_t first = 0, count = 0;
    ClientLeafSystem()->MarkLeafDetailFrame(leaf, context.frame, first, count);
    const Vector& viewOrigin = View_CurrentOrigin();
    const int32_t end = first + count;
    // Keeps a range that runs past the table from indexing outside it.
    const int32_t last = end < m_DetailObjects.Count() ? end : m_DetailObjects.Count();
    for (int32_t i = first; i < last; ++i) {
        CDetailModel& model = m_DetailObjects[i];
        const Vector delta = model.GetRenderPosition() - viewOrigin;
        const float distSqr = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
        // Written as a negated less-than so that a NaN distance counts as out of range and hides
        // the prop.
        if (!(distSqr < context.maxDistSqr)) {
            model.SetAlpha(0);
            continue;
        }
        uint8_t alpha = 255;
        // Inside this branch the squared distance lies between the two limits, so the product
        // stays between 0 and 255 and fits the byte.
        if (context.fadeStartDistSqr > 0.0f && distSqr > context.fadeStartDistSqr)
            alpha = static_cast<uint8_t>((context.maxDistSqr - distSqr) * context.fadeScale);
        model.SetAlpha(alpha);
        model.UpdateFacing(viewOrigin);
    }
    return true;
}

// ---- Controller and variables --------------------------------------------------
