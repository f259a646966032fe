// An in-memory stand-in for the engine's material system: named materials
// with reference counts, one error material for names it does not know, and
// render targets that remember how they were made.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/materialsystem.h"

namespace host {

class FakeMaterial final : public IMaterial {
public:
    FakeMaterial(std::string name, bool isError) : m_name(std::move(name)), m_isError(isError) {}
    void IncrementReferenceCount() override { ++m_refs; }
    void DecrementReferenceCount() override { --m_refs; }
    bool IsErrorMaterial() const override { return m_isError; }

    const std::string& Name() const { return m_name; }
    bool IsError() const { return m_isError; }
    int References() const { return m_refs; }

private:
    std::string m_name;
    bool m_isError;
    int m_refs = 0;
};

struct RenderTargetParams {
    std::string name;  // "" when made without a name
    int32_t width = 0, height = 0, sizeMode = 0, imageFormat = 0, depthMode = 0;
    uint32_t textureFlags = 0, renderTargetFlags = 0;
};

class FakeTexture final : public ITexture {
public:
    explicit FakeTexture(RenderTargetParams params) : m_params(std::move(params)) {}
    void IncrementReferenceCount() override { ++m_refs; }
    void DecrementReferenceCount() override { --m_refs; }

    const RenderTargetParams& Params() const { return m_params; }
    int References() const { return m_refs; }

private:
    RenderTargetParams m_params;
    int m_refs = 1;  // the creator's reference
};

class FakeMaterialSystem final : public IMaterialSystem {
public:
    FakeMaterialSystem();

    IMaterial* FindMaterial(const char* name, const char* textureGroup, bool complain,
                            const char* complainPrefix) override;
    ITexture* CreateRenderTargetTexture(const char* name, int32_t width, int32_t height, int32_t sizeMode,
                                        int32_t imageFormat, int32_t depthMode, uint32_t textureFlags,
                                        uint32_t renderTargetFlags) override;
    void CacheUsedMaterials() override { ++m_cacheCalls; }

    // Makes a material findable by name (case-insensitive, / and \ alike).
    FakeMaterial* AddMaterial(const std::string& name);
    FakeMaterial* Material(const std::string& name) const;
    FakeMaterial* ErrorMaterial() const { return m_error.get(); }
    const std::vector<std::unique_ptr<FakeTexture>>& RenderTargets() const { return m_targets; }
    // Texture groups of every lookup, in order.
    const std::vector<std::string>& LookupGroups() const { return m_groups; }
    // Warnings printed for names that were not found with complain set.
    int Complaints() const { return m_complaints; }
    int CacheCalls() const { return m_cacheCalls; }

private:
    static std::string Key(const std::string& name);
    std::map<std::string, std::unique_ptr<FakeMaterial>> m_materials;
    std::unique_ptr<FakeMaterial> m_error;
    std::vector<std::unique_ptr<FakeTexture>> m_targets;
    std::vector<std::string> m_groups;
    int m_complaints = 0;
    int m_cacheCalls = 0;
};

}  // namespace host
