// Decodes arbitrary material-modify control values (names that may be
// unterminated or leave the material tree, frame ranges, rates, lerp ends
// and times of any float) into controls attached to an entity, then binds
// both material-modify proxies over a few frames of a clock the bytes move,
// the semaphore toggling as they say. Nothing may crash or trip a
// sanitizer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "engine/materialproxy.h"
#include "entities/c_materialmodifycontrol.h"
#include "frame/cliententitylist.h"
#include "frame/engineinterfaces.h"
#include "frame/interface.h"
#include "host/fakematerialsystem.h"
#include "host/netlayer.h"
#include "lattice/convar.h"
#include "lattice/keyvalues.h"
#include "lattice/libconnect.h"
#include "plinth/dbg.h"
#include "render/materialmodifyproxies.h"

namespace {

void Quiet(SpewType, int, const char*) {}

// The two values near 2^31 are the closest floats outside the int32_t range on each side:
// 2147483648 is one past the maximum, and -2147483904 is the next float below -2147483648.
// Infinities and NaN have no integer value either.
const float kFloats[] = {0.0f,
                         -0.0f,
                         0.25f,
                         1.0f,
                         -1.0f,
                         4.0f,
                         0.9f,
                         10.7f,
                         1e30f,
                         -1e30f,
                         2147483648.0f,
                         -2147483904.0f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::max()};
const int32_t kInts[] = {
    -1, 0, 1, 2, 5, 7, 8, -2, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
// The first four are variables the material below is given, and "$gone" is not. Of the paths, just
// "models/fuzz/faceandhair" names a material that is added.
const char* const kNames[] = {"$warp",      "$frame", "$tex", "$color", "$gone",
                              "",           "../x",   "c:/x", "/abs",   "models/fuzz/faceandhair",
                              "models/none"};

// The input read front to back; zeros once it runs out.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Exhausted input still yields values: a zero pick makes Float() return 0.0f, Int() return -1
    // and Text() return "$warp", the first entry of each table.
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    float Float() {
        const uint8_t pick = Byte();
        // Picks 0 to 199 choose from the table, for example 24 % 17 = 7 gives 10.7f. Picks from
        // 200 up spend four more bytes on a raw pattern.
        if (pick < 200) return kFloats[pick % (sizeof(kFloats) / sizeof(kFloats[0]))];
        // Any bit pattern, little-endian.
        uint32_t bits = 0;
        for (int32_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(Byte()) << (8 * i);
        float value;
        // Copying the bytes reinterprets them without breaking the aliasing rules, so NaN payloads
        // and denormals can come out too.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    int32_t Int() {
        const uint8_t pick = Byte();
        if (pick < 200) return kInts[pick % (sizeof(kInts) / sizeof(kInts[0]))];
        uint32_t bits = 0;
        for (int32_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(Byte()) << (8 * i);
        return static_cast<int32_t>(bits);
    }
    std::string Text() {
        const uint8_t pick = Byte();
        if (pick < 160) return kNames[pick % (sizeof(kNames) / sizeof(kNames[0]))];
        std::string text;
        const uint8_t length = Byte();
        // Setting the low bit turns 0 into 1 and '@' into 'A', so the text keeps its full length
        // of up to 255 characters when read as a C string.
        for (uint8_t i = 0; i < length; ++i) text.push_back(static_cast<char>(Byte() | 1));  // no NUL inside
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

class FuzzEntity : public C_BaseEntity {
public:
    float GetNetworkSpawnTime() const override { return startTime; }
    float startTime = 0.0f;
};

host::ServerPropList ControlValues(Reader& in) {
    using host::ServerProp;
    // A braced list is evaluated left to right, so each field takes its bytes in this order.
    // Reordering or inserting an entry changes what an existing input decodes to.
    return {ServerProp::String("m_szMaterialName", in.Text()),
            ServerProp::String("m_szMaterialVar", in.Text()),
            ServerProp::String("m_szMaterialVarValue", in.Text()),
            ServerProp::Int("m_iFrameStart", in.Int()),
            ServerProp::Int("m_iFrameEnd", in.Int()),
            ServerProp::Int("m_bWrap", in.Byte() & 1),
            ServerProp::Float("m_flFramerate", in.Float()),
            ServerProp::Int("m_bNewAnimCommandsSemaphore", in.Byte() & 1),
            ServerProp::Float("m_flFloatLerpStartValue", in.Float()),
            ServerProp::Float("m_flFloatLerpEndValue", in.Float()),
            ServerProp::Float("m_flFloatLerpTransitionTime", in.Float()),
            ServerProp::Int("m_bFloatLerpWrap", in.Byte() & 1),
            ServerProp::Int("m_nModifyMode", in.Byte() % 5)};
}

IMaterialProxy* MakeProxy(const char* name) {
    const std::string full = std::string(name) + IMATERIAL_PROXY_INTERFACE_VERSION;
    auto* proxy = static_cast<IMaterialProxy*>(CreateInterface(full.c_str(), nullptr));
    // Trapping here makes a lost registration fail loudly; skipping the proxy would leave it
    // untested without notice.
    if (!proxy) __builtin_trap();  // both are registered
    return proxy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_quiet = (SpewOutput_Set(&Quiet), true);
    (void)s_quiet;
    if (size > 4096) return 0;
    Reader in(data, size);

    static EngineGlobals s_globals{};
    g_pGlobals = &s_globals;
    host::FakeMaterialSystem materials;
    g_pMaterialSystem = &materials;
    // The same path is in kNames, so a decoded control can name exactly this material.
    host::FakeMaterial* material = materials.AddMaterial("models/fuzz/faceandhair");
    host::FakeTexture* texture = materials.AddTexture("fuzz/flip");
    // The signed cast lets the count be zero or negative: byte 0x80 becomes -128.
    texture->SetAnimationFrames(static_cast<int8_t>(in.Byte()));
    material->AddVar("$tex")->SetTextureValue(in.Byte() & 1 ? texture : nullptr);
    host::FakeMaterialVar* frame = material->AddVar("$frame");
    material->AddVar("$warp")->SetFloatValue(0.0f);
    material->AddVar("$color");
    debug_materialmodifycontrol_client.SetIntValue(in.Byte() & 1);

    auto* model = new FuzzEntity;
    model->startTime = in.Float();
    ClientEntityList().AddNonNetworkableEntity(model);

    constexpr int32_t kControls = 2;
    C_MaterialModifyControl* controls[kControls] = {};
    for (C_MaterialModifyControl*& control : controls) {
        control = new C_MaterialModifyControl;
        ClientEntityList().AddNonNetworkableEntity(control);
        // OnBind is handed the model's renderable and not a control, so this parent link is what
        // ties the controls to the bound entity.
        control->SetNetworkMoveParent(model);
        host::DecodeStats stats;
        host::DecodeProps(&DT_MaterialModifyControl::g_RecvTable, control, 0, ControlValues(in), stats);
        // Fields the decoder terminates may still arrive full from a
        // server that writes them another way.
        if (in.Byte() % 4 == 0) std::memset(control->m_szMaterialVar, 'w', sizeof control->m_szMaterialVar);
        // Filling the whole array leaves no terminator, so a reader has to stop at the array's
        // size. Exhausted input reads 0 here and takes this branch.
        if (in.Byte() % 4 == 0) std::memset(control->m_szMaterialName, 'm', sizeof control->m_szMaterialName);
        // Runs after the overwrites above, so the control sees the fields in their final state.
        control->OnDataChanged(0);
    }

    IMaterialProxy* modify = MakeProxy("MaterialModify");
    IMaterialProxy* animated = MakeProxy("MaterialModifyAnimated");
    KeyValues* kv = new KeyValues("MaterialModifyAnimated");
    kv->SetString("animatedTextureVar", "$tex");
    kv->SetString("animatedTextureFrameNumVar", "$frame");
    kv->SetFloat("animatedTextureFrameRate", in.Float());
    kv->SetInt("animationNoWrap", in.Byte() & 1);
    // The results are kept because a proxy is bound below only if its Init succeeded.
    const bool modifyReady = modify->Init(material, nullptr);
    const bool animatedReady = animated->Init(material, kv);
    // Destroyed before the first bind, so a proxy that kept a pointer into the block would read
    // freed memory in OnBind.
    kv->Destroy();

    s_globals.curtime = in.Float();
    for (int32_t step = 0; step < 6; ++step) {
        s_globals.frametime = in.Float();
        // The step may be negative, huge or NaN. Once the clock is NaN it stays so for the
        // remaining steps, and at 1e30 adding 0.25 does not move it.
        s_globals.curtime += s_globals.frametime;
        for (C_MaterialModifyControl* control : controls) {
            // Saving the old value before the toggle makes the two differ only in a step that
            // flips it. From 1, an odd byte gives old 1 and new 0; an even byte next gives 0 and
            // 0.
            control->m_bOldAnimCommandsSemaphore = control->m_bNewAnimCommandsSemaphore;
            if (in.Byte() & 1) control->m_bNewAnimCommandsSemaphore ^= 1;
            control->OnDataChanged(1);
        }
        // OnBind takes a void pointer, so the conversion to the interface must happen first; the
        // entity's own address could differ from that of its renderable base.
        void* bound = in.Byte() % 8 == 0 ? nullptr : static_cast<IClientRenderable*>(model);
        if (modifyReady) modify->OnBind(bound);
        if (animatedReady) {
            // Each animated bind starts from frame 0, whatever the previous step left in the
            // variable.
            frame->SetIntValue(0);
            animated->OnBind(bound);
        }
    }

    // The proxies were initialised with a material owned by the local material system, so they go
    // while it still exists.
    modify->Release();
    animated->Release();
    // Controls are deleted before the model that is their move parent.
    for (C_MaterialModifyControl* control : controls) delete control;
    delete model;
    // The material system is a local about to be destroyed, so the global must not keep pointing
    // at it.
    g_pMaterialSystem = nullptr;
    g_pGlobals = nullptr;
    return 0;
}
