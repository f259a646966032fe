// Feeds an arbitrary key-value block to the float input, result and function
// proxies' Init against a material with variables of every kind (one of
// them reporting more components than any vector has), then reads and
// writes through what they bound. Every registered proxy with behaviour is
// then made from the same block, initialised against variables whose kinds,
// sizes and values come from the bytes after the text's first NUL, and
// bound with and without an entity at a clock those bytes set too. A text
// block rarely names what a proxy needs, so each proxy is also made from a
// second block those bytes build: every key any of them reads, each absent,
// a number, an integer, a variable (most often) or a component of one.
// Those bytes also decide whether there is a local player, a view renderer
// and a world, the light at the entity and the player index a decal binds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "effects/particlemgr.h"
#include "entities/c_baseentity.h"
#include "entities/c_baseplayer.h"
#include "entities/c_world.h"
#include "frame/engineinterfaces.h"
#include "frame/gaussianstream.h"
#include "frame/interface.h"
#include "host/fakeengine.h"
#include "host/fakematerialsystem.h"
#include "host/fakerandom.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "math/matrix4x4.h"
#include "lattice/utldatabuffer.h"
#include "plinth/dbg.h"
#include "render/materialproxybase.h"
#include "render/viewrender.h"
#include "tests/fuzz/fuzzreset.h"

namespace {

void Quiet(SpewType, int, const char*) {}

class FuzzResultProxy : public CResultProxy {
public:
    void OnBind(void*) override { SetFloatResult(1.5f); }
};

class FuzzFunctionProxy : public CFunctionProxy {
public:
    void OnBind(void*) override {
        MaterialVarType_t kind = MATERIAL_VAR_TYPE_UNDEFINED;
        int32_t size = 0;
        ComputeResultKind(kind, size);
        if (size < 0 || size > kMaterialProxyMaxComponents) __builtin_trap();
        SetFloatResult(-2.0f);
    }
};

void FillMaterial(host::FakeMaterial& material) {
    material.AddVar("$f")->SetFloatValue(2.0f);
    material.AddVar("$i")->SetIntValue(3);
    material.AddVar("$undef");
    material.AddVar("$tex")->SetTextureValue(nullptr);
    const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    material.AddVar("$v1")->SetVecValue(values, 1);
    material.AddVar("$v3")->SetVecValue(values, 3);
    host::FakeMaterialVar* big = material.AddVar("$big");
    big->SetVecValue(values, 4);
    big->ForceReportedSize(1000);
    material.AddVar("$neg")->ForceReportedSize(-7);
}

// ---- every proxy, against variables the input shapes ----

// The names proxies of this family are registered under.
const char* const kProxyNames[] = {
    "Alpha",       "AnimatedTexture", "AnimatedEntityTexture", "AnimatedOffsetTexture", "Dummy",
    "lampbeam",    "lamphalo",        "Add",                   "Subtract",              "Multiply",
    "Divide",      "Clamp",           "Sine",                  "Equals",                "Frac",
    "LinearRamp",  "UniformNoise",    "GaussianNoise",         "Exponential",           "Abs",
    "Empty",       "LessOrEqual",
    // Entity, player, clock and texture-frame proxies, and the view's.
    "Health", "PlayerProximity", "PlayerView", "PlayerSpeed", "PlayerPosition", "EntitySpeed", "EntityRandom",
    "PlayerLogo", "Pupil", "TextureScroll", "CurrentTime", "ToggleTexture", "TextureTransform", "MatrixRotate",
    "WaterLOD", "WorldDims",
    // Lit smoke: reads the particle manager's light when bound with it.
    "ParticleSphereProxy",
};

// Values a material file or a broken clock can hold.
const float kFloats[] = {0.0f,
                         -0.0f,
                         1.0f,
                         -1.0f,
                         0.5f,
                         -1.25f,
                         15.0f,
                         1e30f,
                         -1e30f,
                         2147483648.0f,
                         -2147483904.0f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::max()};
const int32_t kInts[] = {0, 1, -1, 2, 7, -2, 10, std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max()};

// The bytes after the text, read one at a time from the end; zeros once
// they run out.
class Tail {
public:
    Tail(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_size ? m_data[--m_size] : 0; }
    float Float() { return kFloats[Byte() % (sizeof(kFloats) / sizeof(kFloats[0]))]; }
    int32_t Int() { return kInts[Byte() % (sizeof(kInts) / sizeof(kInts[0]))]; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// Variables "$a" .. "$h", "$alpha", "$frame" and "$tex" of kinds, sizes and
// values from the tail; the texture's frame count too.
void ShapeMaterial(host::FakeMaterial& material, host::FakeTexture& texture, Tail& tail) {
    texture.SetAnimationFrames(static_cast<int8_t>(tail.Byte()));
    const char* names[] = {"$a",        "$b",     "$c",     "$d",          "$e",
                           "$f",        "$g",     "$h",     "$alpha",      "$frame",
                           "$tex",      "$lighting", "$basetexture", "$CHEAPWATERSTARTDISTANCE",
                           "$CHEAPWATERENDDISTANCE", "$world_mins", "$world_maxs",
                           "$light_position", "$light_color"};
    for (const char* name : names) {
        host::FakeMaterialVar* var = material.AddVar(name);
        const uint8_t kind = tail.Byte();
        switch (kind % 8) {
            case 0:
                var->SetFloatValue(tail.Float());
                break;
            case 1:
                var->SetIntValue(tail.Int());
                break;
            case 2: {
                const float values[4] = {tail.Float(), tail.Float(), tail.Float(), tail.Float()};
                var->SetVecValue(values, 1 + (kind >> 3) % 4);
                break;
            }
            case 3:
                var->SetTextureValue((kind >> 3) % 2 ? &texture : nullptr);
                break;
            case 4:
                var->SetStringValue("text");
                break;
            case 5: {
                // A size the material system should never report.
                const float values[4] = {tail.Float(), 0.0f, 0.0f, 0.0f};
                var->SetVecValue(values, 4);
                var->ForceReportedSize((kind >> 3) % 2 ? 100 : -3);
                break;
            }
            case 6: {
                Matrix4x4 m;
                for (int32_t r = 0; r < 4; ++r)
                    for (int32_t c = 0; c < 4; ++c) m[r][c] = tail.Float();
                var->SetMatrixValue(m);
                break;
            }
            default:
                break;  // undefined
        }
    }
}

// Every key a proxy of this family reads.
const char* const kProxyKeys[] = {
    "resultVar", "srcVar1", "srcVar2", "lessEqualVar", "greaterVar", "animatedTextureVar",
    "animatedTextureFrameNumVar", "animatedTextureFrameRate", "animationNoWrap", "min", "max",
    "sinePeriod", "sineMax", "sineMin", "timeOffset", "rate", "initialValue",
    "minVal", "maxVal", "mean", "halfwidth", "scale", "offset",
    "centerVar", "scaleVar", "rotateVar", "translateVar", "axisVar", "angle",
    "textureScrollVar", "textureScrollRate", "textureScrollAngle", "textureScale",
    "toggleTextureVar", "toggleTextureFrameNumVar", "toggleShouldWrap",
    "TextureVar", "TextureFrameNumVar", "PupilCloseRate", "PupilOpenRate",
};
// The shaped material's variables and one it does not have.
const char* const kVarNames[] = {
    "$a", "$b", "$c", "$d", "$e", "$f", "$g", "$h", "$alpha", "$frame", "$tex", "$lighting", "$gone",
};

// A block from the tail; once the tail runs out every key names "$a", so
// short inputs still initialise every proxy.
KeyValues* ShapedBlock(Tail& tail) {
    KeyValues* kv = new KeyValues("proxy");
    for (const char* key : kProxyKeys) {
        const uint8_t pick = tail.Byte();
        const char* var = kVarNames[tail.Byte() % (sizeof(kVarNames) / sizeof(kVarNames[0]))];
        switch (pick % 8) {
            case 4: {
                char text[32];
                std::snprintf(text, sizeof text, "%s[%u]", var, static_cast<unsigned>(tail.Byte() % 6));
                kv->SetString(key, text);
                break;
            }
            case 5:
                kv->SetFloat(key, tail.Float());
                break;
            case 6:
                kv->SetInt(key, tail.Int());
                break;
            case 7:
                break;  // absent
            default:
                kv->SetString(key, var);
                break;
        }
    }
    return kv;
}

class FuzzEntity : public C_BaseEntity {
public:
    const Vector& GetWorldPosition() override { return position; }
    float GetNetworkSpawnTime() const override { return startTime; }
    int32_t GetHealthAmount() const override { return health; }
    int32_t GetMaxHealthAmount() const override { return maxHealth; }
    Vector position;
    float startTime = 0.0f;
    int32_t health = 0;
    int32_t maxHealth = 1;
};

// What the player, logo, pupil, water and world proxies reach beyond the
// material: made once, reshaped by each input.
struct FuzzWorld {
    FuzzWorld() {
        engine.materialSystem.AddTexture("decals/YBlood1");
        engine.materialSystem.AddTexture("temp/01020304");
        PlayerInfo info;
        info.hasCustomFile = true;
        for (int32_t i = 0; i < PlayerInfo::kChecksumBytes; ++i) info.customFileChecksum[i] = uint8_t(i + 1);
        engine.engineClient.SetPlayerInfo(1, info);
        info.customFileChecksum[0] = 0xEE;  // a logo that is not there
        engine.engineClient.SetPlayerInfo(2, info);
    }
    host::FakeEngine engine;
    CViewRender renderer;
    C_BasePlayer player;
};

void BindEveryProxy(KeyValues* kv, const uint8_t* tailData, size_t tailSize) {
    static EngineGlobals s_globals{};
    static host::FakeEngineRandom s_random;
    g_pGlobals = &s_globals;
    g_pEngineRandom = &s_random;
    if (g_GaussianRandomStream.AttachedStream() != &s_random) g_GaussianRandomStream.AttachToStream(&s_random);

    static FuzzWorld* s_world = new FuzzWorld;  // lives as long as the process
    g_pEngineClient = &s_world->engine.engineClient;
    materials = &s_world->engine.materialSystem;
    s_globals.maxClients = 4;
    IViewRender* savedView = view;

    Tail tail(tailData, tailSize);
    host::FakeMaterial material("fuzz/shaped", false);
    host::FakeTexture texture{host::RenderTargetParams{"flipbook"}, 0};
    ShapeMaterial(material, texture, tail);
    FuzzEntity entity;
    entity.position = Vector(tail.Float(), tail.Float(), tail.Float());
    entity.startTime = tail.Float();
    entity.m_clrRender[3] = tail.Byte();
    entity.health = tail.Int();
    entity.maxHealth = tail.Int();
    entity.m_iTextureFrameIndex = tail.Byte();
    entity.m_flProxyRandomValue = tail.Float();
    entity.SetWorldVelocity(Vector(tail.Float(), tail.Float(), tail.Float()));
    View_SetupCurrentView(Vector(tail.Float(), 0.0f, tail.Float()), QAngle(), 0);
    const uint8_t worldBits = tail.Byte();
    C_BasePlayer::SetLocalPlayer(worldBits & 1 ? &s_world->player : nullptr);
    s_world->player.SetWorldVelocity(Vector(tail.Float(), tail.Float(), tail.Float()));
    s_world->player.SetWorldRotation(QAngle(tail.Float(), tail.Float(), tail.Float()));
    view = worldBits & 2 ? &s_world->renderer : nullptr;
    s_world->renderer.SetCheapWaterStart(tail.Float());
    if (worldBits & 4) {
        if (C_World* world = GetClientWorldEntity() ? GetClientWorldEntity() : CreateClientWorldEntity())
            world->m_WorldMins = Vector(tail.Float(), tail.Float(), tail.Float());
    } else {
        DestroyClientWorldEntity();
    }
    s_world->engine.engineClient.pointLight = Vector(tail.Float(), tail.Float(), tail.Float());

    KeyValues* shaped = ShapedBlock(tail);
    for (const char* name : kProxyNames) {
        const std::string full = std::string(name) + IMATERIAL_PROXY_INTERFACE_VERSION;
        for (KeyValues* block : {kv, shaped}) {
            auto* proxy = static_cast<IMaterialProxy*>(CreateInterface(full.c_str(), nullptr));
            if (!proxy) __builtin_trap();  // every one of them is registered
            if (proxy->Init(&material, block)) {
                for (int32_t bind = 0; bind < 3; ++bind) {
                    s_globals.curtime = tail.Float();
                    s_globals.frametime = tail.Float();
                    proxy->OnBind(bind == 1 ? nullptr : static_cast<IClientRenderable*>(&entity));
                }
                // Decals bind with a player's index in place of a renderable.
                proxy->OnBind(reinterpret_cast<void*>(static_cast<intptr_t>(tail.Byte() % 6)));
                // Particle materials bind with the particle manager.
                ParticleLightInfo light;
                light.m_vPos = Vector(tail.Float(), tail.Float(), tail.Float());
                light.m_vColor = Vector(tail.Float(), tail.Float(), tail.Float());
                light.m_flIntensity = tail.Float();
                ParticleMgr()->SetDirectionalLight(light);
                ParticleMgr()->ModelView().m[tail.Byte() % 4][tail.Byte() % 4] = tail.Float();
                proxy->OnBind(ParticleMgr());
            }
            proxy->Release();
        }
    }
    shaped->Destroy();
    g_pGlobals = nullptr;
    g_pEngineRandom = nullptr;
    g_pEngineClient = nullptr;
    materials = nullptr;
    view = savedView;
    C_BasePlayer::SetLocalPlayer(nullptr);
    DestroyClientWorldEntity();
    View_SetupCurrentView(Vector(), QAngle(), 0);
    // The proxies' texture lookups and the client's questions went to the
    // kept engine's records.
    fuzzworld::Forget(s_world->engine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_quiet = (SpewOutput_Set(&Quiet), true);
    (void)s_quiet;
    if (size > (1u << 16)) return 0;
    // The block is the text up to the first NUL; what follows shapes the
    // material and the clock.
    const void* nul = size ? std::memchr(data, 0, size) : nullptr;
    const size_t textSize = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    const size_t tailSize = nul ? size - textSize - 1 : 0;
    CUtlDataBuffer text(data, static_cast<int>(textSize), CUtlDataBuffer::READ_ONLY | CUtlDataBuffer::TEXT_MODE);
    KeyValues* kv = new KeyValues("proxy");
    kv->LoadFromBuffer("fuzz.vmt", text);

    host::FakeMaterial material("fuzz", false);
    FillMaterial(material);

    // Every key of the block as a float input, plus the usual names.
    CMaterialFloatInput input;
    for (KeyValues* child = kv->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (input.Init(&material, kv, child->NameText(), 0.5f)) (void)input.GetFloat();
    }
    for (const char* key : {"min", "max", "resultVar", "srcVar1"})
        if (input.Init(&material, kv, key, 1.0f)) (void)input.GetFloat();

    FuzzResultProxy result;
    if (result.Init(&material, kv)) result.OnBind(nullptr);
    FuzzFunctionProxy function;
    if (function.Init(&material, kv)) function.OnBind(nullptr);

    BindEveryProxy(kv, nul ? data + textSize + 1 : data, tailSize);

    kv->Destroy();
    return 0;
}
