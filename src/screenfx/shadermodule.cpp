#include "screenfx/shadermodule.h"

#include <cstdlib>
#include <new>

#include "math/fastmath.h"

// ---- pointer list ----

SfxPtrList::~SfxPtrList() {
    std::free(m_items);
    m_items = nullptr;
    m_allocated = m_count = 0;
}

bool SfxPtrList::Append(void* item) {
    if (m_count == m_allocated) {
        int32_t grown = m_growSize > 0 ? m_allocated + m_growSize : m_allocated * 2;
        if (grown < kFirstAllocation) grown = kFirstAllocation;
        void* storage = std::realloc(m_items, static_cast<size_t>(grown) * sizeof(void*));
        if (!storage) return false;
        m_items = static_cast<void**>(storage);
        m_allocated = grown;
    }
    m_items[m_count++] = item;
    return true;
}

// ---- module object ----

IMaterialSystemHardwareConfig* g_pHardwareConfig = nullptr;
IMaterialSystemConfig* g_pConfig = nullptr;
IShaderSystem* g_pShaderSystem = nullptr;
void* g_pShaderCVar = nullptr;

ShaderModule::ShaderModule() { Math_Init(2.2f, 2.2f, 0.0f, 2, true, true, true, true); }

bool ShaderModule::Connect(CreateInterfaceFn factory) {
    if (!factory) return false;
    g_pHardwareConfig = static_cast<IMaterialSystemHardwareConfig*>(
        factory(MATERIALSYSTEM_HARDWARECONFIG_INTERFACE_VERSION, nullptr));
    g_pConfig =
        static_cast<IMaterialSystemConfig*>(factory(MATERIALSYSTEM_CONFIG_INTERFACE_VERSION, nullptr));
    g_pShaderSystem = static_cast<IShaderSystem*>(factory(SHADERSYSTEM_INTERFACE_VERSION, nullptr));
    ConnectConsoleVariables(factory);
    return g_pHardwareConfig && g_pConfig && g_pShaderSystem;
}

void ShaderModule::Disconnect() {
    g_pHardwareConfig = nullptr;
    g_pConfig = nullptr;
    g_pShaderSystem = nullptr;
    g_pShaderCVar = nullptr;
}

int32_t ShaderModule::CountShaders() const { return m_shaders.Count(); }

IShader* ShaderModule::ShaderAt(int32_t index) const { return static_cast<IShader*>(m_shaders.At(index)); }

void ShaderModule::AddShader(IShader* shader) { m_shaders.Append(shader); }

namespace {

// Made on first use and never freed: shaders list themselves during static
// initialisation, before any order among files could be relied on.
ShaderModule* s_pShaderModule = nullptr;

ShaderModule* ShaderModuleInstance() {
    if (!s_pShaderModule) {
        void* storage = std::malloc(sizeof(ShaderModule));
        if (!storage) return nullptr;
        s_pShaderModule = new (storage) ShaderModule;
    }
    return s_pShaderModule;
}

}  // namespace

void* GetShaderModuleSingleton() { return static_cast<IShaderModule*>(ShaderModuleInstance()); }

IShaderModuleInternal* GetShaderModuleInternal() {
    ShaderModule* module = ShaderModuleInstance();
    return module ? static_cast<IShaderModuleInternal*>(module) : nullptr;
}

void ConnectConsoleVariables(CreateInterfaceFn factory) {
    // The module has no console variables or commands, so a present console
    // service is only kept; its absence changes nothing. Set either way, so
    // no connection keeps the service of an earlier one.
    g_pShaderCVar = factory(SHADER_CVAR_INTERFACE_VERSION, nullptr);
}
