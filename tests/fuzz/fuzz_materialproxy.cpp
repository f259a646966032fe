// Feeds an arbitrary key-value block to the float input, result and function
// proxies' Init against a material with variables of every kind (one of
// them reporting more components than any vector has), then reads and
// writes through what they bound.
#include <cstddef>
#include <cstdint>

#include "host/fakematerialsystem.h"
#include "lattice/keyvalues.h"
#include "lattice/utldatabuffer.h"
#include "plinth/dbg.h"
#include "render/materialproxybase.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_quiet = (SpewOutput_Set(&Quiet), true);
    (void)s_quiet;
    if (size > (1u << 16)) return 0;
    CUtlDataBuffer text(data, static_cast<int>(size), CUtlDataBuffer::READ_ONLY | CUtlDataBuffer::TEXT_MODE);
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

    kv->Destroy();
    return 0;
}
