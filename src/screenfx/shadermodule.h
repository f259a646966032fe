// The screen-shader module's frame: its interface registry and export, the
// module object with its list of shaders, and the engine interfaces it binds.
#pragma once
#include <cstdint>

#include "engine/shaderapi.h"
#include "frame/interfacereg.h"
#include "plinth/platform.h"

// ---- a growable array of pointers on the run-time library's heap ----

// The module's lists grow with the C run-time's realloc, not through any
// allocator a host process installs: to 8 entries first, then doubling.
// Storage is freed when the list is destroyed (at module exit).
class SfxPtrList {
public:
    SfxPtrList() = default;
    ~SfxPtrList();
    SfxPtrList(const SfxPtrList&) = delete;
    SfxPtrList& operator=(const SfxPtrList&) = delete;

    // False (and the list unchanged) when the storage cannot grow.
    bool Append(void* item);
    int32_t Count() const { return m_count; }
    int32_t Allocated() const { return m_allocated; }
    // Null outside 0 .. Count() - 1.
    void* At(int32_t index) const { return index >= 0 && index < m_count ? m_items[index] : nullptr; }

    static constexpr int32_t kFirstAllocation = 8;

private:
    void** m_items = nullptr;
    int32_t m_allocated = 0;
    int32_t m_growSize = 0;  // 0: double
    int32_t m_count = 0;
};

// ---- the module object ----

class ShaderModule final : public IShaderModule, public IShaderModuleInternal {
public:
    ShaderModule();

    bool Connect(CreateInterfaceFn factory) override;
    void Disconnect() override;
    int32_t CountShaders() const override;
    IShader* ShaderAt(int32_t index) const override;

    void AddShader(IShader* shader) override;

    int32_t ShaderStorage() const { return m_shaders.Allocated(); }

private:
    SfxPtrList m_shaders;
};

// The module's single instance, made on the first call (null when it cannot
// be allocated); registered as "ShaderDLL002".
void* GetShaderModuleSingleton();
// The same instance's internal table.
IShaderModuleInternal* GetShaderModuleInternal();

// Keeps the optional console service; the module registers no console
// variables or commands of its own.
void ConnectConsoleVariables(CreateInterfaceFn factory);

// ---- engine interfaces: set by Connect, null before it and after Disconnect ----

extern IMaterialSystemHardwareConfig* g_pHardwareConfig;
extern IMaterialSystemConfig* g_pConfig;
extern IShaderSystem* g_pShaderSystem;
// The console service ("VEngineCvar002"); opaque, as nothing is registered.
extern void* g_pShaderCVar;

// Registers the module object under "ShaderDLL002". It must come after every
// shader's definition in the same translation unit: static initialisers of
// one file run in order, so the shaders are listed first and in file order.
#define SHADER_MODULE_REGISTRATION() \
    static CInterfaceRegistration s_ShaderModuleReg(GetShaderModuleSingleton, SHADER_DLL_INTERFACE_VERSION)
