#include "host/fakematerialsystem.h"

#include <cctype>

#include "plinth/dbg.h"

namespace host {

FakeMaterialSystem::FakeMaterialSystem() : m_error(std::make_unique<FakeMaterial>("__error", true)) {}

std::string FakeMaterialSystem::Key(const std::string& name) {
    std::string key;
    for (char c : name)
        key += c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

IMaterial* FakeMaterialSystem::FindMaterial(const char* name, const char* textureGroup, bool complain,
                                            const char* complainPrefix) {
    m_groups.push_back(textureGroup ? textureGroup : "");
    if (name) {
        auto it = m_materials.find(Key(name));
        if (it != m_materials.end()) return it->second.get();
    }
    if (complain) {
        ++m_complaints;
        Warning("%smaterial \"%s\" not found\n", complainPrefix ? complainPrefix : "", name ? name : "");
    }
    return m_error.get();
}

ITexture* FakeMaterialSystem::CreateRenderTargetTexture(const char* name, int32_t width, int32_t height,
                                                        int32_t sizeMode, int32_t imageFormat,
                                                        int32_t depthMode, uint32_t textureFlags,
                                                        uint32_t renderTargetFlags) {
    RenderTargetParams params{name ? name : "", width,     height,       sizeMode,
                              imageFormat,      depthMode, textureFlags, renderTargetFlags};
    m_targets.push_back(std::make_unique<FakeTexture>(std::move(params)));
    return m_targets.back().get();
}

FakeMaterial* FakeMaterialSystem::AddMaterial(const std::string& name) {
    auto& slot = m_materials[Key(name)];
    if (!slot) slot = std::make_unique<FakeMaterial>(name, false);
    return slot.get();
}

FakeMaterial* FakeMaterialSystem::Material(const std::string& name) const {
    auto it = m_materials.find(Key(name));
    return it == m_materials.end() ? nullptr : it->second.get();
}

}  // namespace host
