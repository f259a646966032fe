// The material system's side of a shader module: the interfaces the module
// binds at Connect (each of the four names can be refused), recording fakes
// of every interface a shader calls while it works, all writing to one
// ordered log, and a material whose variables hold a shader's defaults.
//
// Nothing is drawn: the log stands in for the GPU. Log lines hold names and
// numbers only, never addresses, so reports compare across platforms.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/shaderapi.h"
#include "host/fakematerialsystem.h"
#include "host/fakematerialvar.h"

namespace host {

class ShaderCallLog {
public:
    void Add(std::string line) { m_lines.push_back(std::move(line)); }
    void Add(const char* line) { m_lines.emplace_back(line); }
    const std::vector<std::string>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }
    // Lines starting with prefix, in order.
    std::vector<std::string> Matching(const std::string& prefix) const;

private:
    std::vector<std::string> m_lines;
};

// Textures by name: what instance set-up loads and drawing binds.
class ShaderTextures {
public:
    // The texture of that name, made on first use.
    FakeTexture* Load(const std::string& name);
    // "(none)" for null, "(unknown)" for a texture not made here.
    std::string NameOf(const ITexture* texture) const;

private:
    std::map<std::string, std::unique_ptr<FakeTexture>> m_byName;
};

class FakeShaderInit final : public IShaderInit {
public:
    FakeShaderInit(ShaderCallLog& log, ShaderTextures& textures) : m_log(log), m_textures(textures) {}
    // Loads the texture the variable names (its string value) into it.
    void LoadTexture(IMaterialVar* var, const char* textureGroupName) override;

private:
    ShaderCallLog& m_log;
    ShaderTextures& m_textures;
};

class FakeShaderShadow final : public IShaderShadow {
public:
    explicit FakeShaderShadow(ShaderCallLog& log) : m_log(log) {}
    void SetDefaultState() override;
    void EnableDepthTest(bool on) override;
    void EnableDepthWrites(bool on) override;
    void DepthFunc(int32_t func) override;
    void EnablePolyOffset(bool on) override;
    void EnableCulling(bool on) override;
    void PolyMode(int32_t face, int32_t mode) override;
    void EnableVertexBlend(bool on) override;
    void FogMode(int32_t mode) override;
    void EnableTexture(int32_t stage, bool on) override;
    void VertexShaderVertexFormat(uint32_t flags, int32_t texCoordCount, const int32_t* texCoordDimensions,
                                  int32_t boneWeightCount, int32_t userDataSize) override;
    void SetVertexShader(const char* name, int32_t variant) override;
    void SetPixelShader(const char* name, int32_t variant) override;
    void EnableFinishingSwitch(bool on) override;

private:
    ShaderCallLog& m_log;
};

// One program-constant call with every float the engine would read from it.
struct ShaderConstantCall {
    bool vertex = true;
    int32_t reg = 0;
    int32_t count = 0;
    bool force = false;
    std::vector<float> values;  // count x 4
};

class FakeShaderDynamic final : public IShaderDynamic {
public:
    explicit FakeShaderDynamic(ShaderCallLog& log) : m_log(log) {}
    void GetBackBufferDimensions(int32_t& width, int32_t& height) const override;
    void SetVertexShaderConstant(int32_t reg, const float* data, int32_t count, bool force) override;
    void SetPixelShaderConstant(int32_t reg, const float* data, int32_t count, bool force) override;
    void SetVertexShaderIndex(int32_t variant, int32_t skinning) override;
    void SetPixelShaderIndex(int32_t variant) override;

    void SetBackBufferSize(int32_t width, int32_t height) {
        m_width = width;
        m_height = height;
    }
    const std::vector<ShaderConstantCall>& Constants() const { return m_constants; }
    void ClearConstants() { m_constants.clear(); }

private:
    void Constant(bool vertex, int32_t reg, const float* data, int32_t count, bool force);

    ShaderCallLog& m_log;
    int32_t m_width = 1024, m_height = 768;
    std::vector<ShaderConstantCall> m_constants;
};

class FakeShaderSystem final : public IShaderSystem {
public:
    FakeShaderSystem(ShaderCallLog& log, const ShaderTextures& textures) : m_log(log), m_textures(textures) {}
    void BindTexture(int32_t stage, ITexture* texture) override;
    void TakeSnapshot() override;
    void DrawSnapshot() override;

private:
    ShaderCallLog& m_log;
    const ShaderTextures& m_textures;
};

class FakeHardwareConfig final : public IMaterialSystemHardwareConfig {
public:
    bool SupportsVertexAndPixelShaders20() const override { return m_shaders20; }
    int32_t MaxBlendMatrices() const override { return m_blendMatrices; }

    // Answered as set; each question goes to the attached frame log.
    int32_t GetHDRType() const override {
        Asked("GetHDRType");
        return m_hdrType;
    }
    bool UseFastClipping() const override {
        Asked("UseFastClipping");
        return m_fastClipping;
    }
    // Whether lighting is kept in high dynamic range; off unless set.
    bool GetHDREnabled() const override { return hdrEnabled; }
    bool hdrEnabled = false;
    bool PrefersLowFillRate() const override { return lowFillRate; }
    bool lowFillRate = false;
    void AttachFrameLog(std::vector<std::string>* log) { m_frameLog = log; }

    void SetSupportsShaders20(bool on) { m_shaders20 = on; }
    void SetMaxBlendMatrices(int32_t count) { m_blendMatrices = count; }
    void SetHDRType(int32_t type) { m_hdrType = type; }
    void SetFastClipping(bool on) { m_fastClipping = on; }

private:
    void Asked(const char* query) const {
        if (m_frameLog) m_frameLog->emplace_back(query);
    }
    std::vector<std::string>* m_frameLog = nullptr;
    bool m_shaders20 = true;
    int32_t m_blendMatrices = 4;
    int32_t m_hdrType = 0;
    bool m_fastClipping = true;
};

class FakeMaterialSystemConfig final : public IMaterialSystemConfig {
public:
    uint8_t FinishingSwitch() const override { return m_switch; }
    void SetFinishingSwitch(uint8_t value) { m_switch = value; }

private:
    uint8_t m_switch = 0;
};

// Everything a shader module reaches in the material system. One host at a
// time serves Factory(): the factory is a plain function, as the engine's is.
class ShaderHost {
public:
    ShaderHost();
    ~ShaderHost();
    ShaderHost(const ShaderHost&) = delete;
    ShaderHost& operator=(const ShaderHost&) = delete;

    // Answers "MaterialSystemHardwareConfig012", "VMaterialSystemConfig002",
    // "ShaderSystem002" and "VEngineCvar002" from the current host.
    CreateInterfaceFn Factory();
    // A refused name is answered with null and code 1.
    void Refuse(const std::string& name, bool refuse = true);
    // Names asked of the factory, in order.
    const std::vector<std::string>& Asked() const { return m_asked; }

    ShaderCallLog log;
    ShaderTextures textures;
    FakeShaderInit init{log, textures};
    FakeShaderShadow shadow{log};
    FakeShaderDynamic dynamic{log};
    FakeShaderSystem system{log, textures};
    FakeHardwareConfig hardware;
    FakeMaterialSystemConfig config;

private:
    static void* Answer(const char* name, int32_t* returnCode);

    std::set<std::string> m_refused;
    std::vector<std::string> m_asked;
    // Stands in for the console service; the module only keeps the pointer.
    int32_t m_consoleStandIn = 0;
};

// A material drawn with one shader: a variable per parameter, holding the
// parameter's default as the material system parses it (integer and boolean
// as integers, float, colour as a three-vector, texture names and transforms
// as strings), none of them defined by the material.
class ShaderMaterial {
public:
    explicit ShaderMaterial(const IShader& shader);

    IMaterialVar** Params() { return m_params.data(); }
    int32_t Count() const { return static_cast<int32_t>(m_vars.size()); }
    // Null when the shader has no parameter of that name.
    FakeMaterialVar* Var(const std::string& name) const;
    FakeMaterialVar* At(int32_t index) const { return m_vars[index].get(); }

private:
    std::vector<std::unique_ptr<FakeMaterialVar>> m_vars;
    std::vector<IMaterialVar*> m_params;
};

}  // namespace host
