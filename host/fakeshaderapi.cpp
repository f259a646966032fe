/*
 * Turns calls on the shader interfaces into text lines of one shared log, each prefixed with the
 * interface it came through, so the order across interfaces is kept. Textures are made by name
 * when an instance loads them and turned back into names when they are bound. ShaderHost owns the
 * fakes and hands them out by interface name through a static function, which finds its host in a
 * file-level pointer; Factory() has to run first to set it. ShaderMaterial stands apart from the
 * log and builds variables from a shader's parameter defaults.
 */
#include "host/fakeshaderapi.h"

#include "host/hostformat.h"
#include "plinth/platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

const char* OnOff(bool on) { return on ? "on" : "off"; }

// Floats as the shortest text that reads back the same, so reports pin them.
std::string FloatText(float value) {
    char buffer[32];
    // Tries 1 to 8 significant digits and stops at the first text that parses back equal: 0.1f
    // already ends at "0.1". Nine digits are enough for any finite float, so the last attempt
    // needs no check. NaN compares unequal to itself and so also ends there.
    for (int precision = 1; precision < 9; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
        if (std::strtof(buffer, nullptr) == value) return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value));
    return buffer;
}

// The factory is a bare function pointer with no room for an object, so Answer finds its host
// here. Null while no host serves.
ShaderHost* s_currentHost = nullptr;

}  // namespace

// An empty prefix returns every line. A line shorter than the prefix never matches, because
// compare clamps to the line's length.
std::vector<std::string> ShaderCallLog::Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : m_lines)
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
}

// ---- textures ----

FakeTexture* ShaderTextures::Load(const std::string& name) {
    // Indexing leaves a null slot for a new name, which is filled once below. Later loads of the
    // name get the same pointer, and it stays valid as the map grows.
    auto& slot = m_byName[name];
    if (!slot) {
        RenderTargetParams params;
        params.name = name;
        slot = std::make_unique<FakeTexture>(std::move(params), 0);
    }
    return slot.get();
}

// Compares addresses and never reads through the argument, so a texture from elsewhere can be
// asked about too.
std::string ShaderTextures::NameOf(const ITexture* texture) const {
    if (!texture) return "(none)";
    for (const auto& [name, owned] : m_byName)
        if (owned.get() == texture) return name.empty() ? "(unnamed)" : name;
    return "(unknown)";
}

void FakeShaderInit::LoadTexture(IMaterialVar* var, const char* textureGroupName) {
    auto* fake = static_cast<FakeMaterialVar*>(var);
    const std::string name = fake->StringValue();
    m_log.Add(FormatText("init: load-texture %s \"%s\" group \"%s\"", fake->Name().c_str(), name.c_str(),
                         textureGroupName ? textureGroupName : "(null)"));
    fake->SetTextureValue(m_textures.Load(name));
}

// ---- shadow state ----

void FakeShaderShadow::SetDefaultState() { m_log.Add("shadow: default-state"); }
void FakeShaderShadow::EnableDepthTest(bool on) { m_log.Add(FormatText("shadow: depth-test %s", OnOff(on))); }
void FakeShaderShadow::EnableDepthWrites(bool on) {
    m_log.Add(FormatText("shadow: depth-writes %s", OnOff(on)));
}
void FakeShaderShadow::DepthFunc(int32_t func) { m_log.Add(FormatText("shadow: depth-func %d", func)); }
void FakeShaderShadow::EnablePolyOffset(bool on) {
    m_log.Add(FormatText("shadow: poly-offset %s", OnOff(on)));
}
void FakeShaderShadow::EnableCulling(bool on) { m_log.Add(FormatText("shadow: culling %s", OnOff(on))); }
void FakeShaderShadow::PolyMode(int32_t face, int32_t mode) {
    m_log.Add(FormatText("shadow: poly-mode %d %d", face, mode));
}
void FakeShaderShadow::EnableVertexBlend(bool on) {
    m_log.Add(FormatText("shadow: vertex-blend %s", OnOff(on)));
}
void FakeShaderShadow::FogMode(int32_t mode) { m_log.Add(FormatText("shadow: fog-mode %d", mode)); }
void FakeShaderShadow::EnableTexture(int32_t stage, bool on) {
    m_log.Add(FormatText("shadow: stage %d %s", stage, OnOff(on)));
}
void FakeShaderShadow::VertexShaderVertexFormat(uint32_t flags, int32_t texCoordCount,
                                                const int32_t* texCoordDimensions, int32_t boneWeightCount,
                                                int32_t userDataSize) {
    // Only the presence of the dimension array is logged; its elements are not read.
    m_log.Add(FormatText("shadow: vertex-format flags 0x%x texcoords %d dimensions %s bones %d user %d",
                         flags, texCoordCount, texCoordDimensions ? "given" : "none", boneWeightCount,
                         userDataSize));
}
void FakeShaderShadow::SetVertexShader(const char* name, int32_t variant) {
    m_log.Add(FormatText("shadow: vertex-program %s %d", name ? name : "(null)", variant));
}
void FakeShaderShadow::SetPixelShader(const char* name, int32_t variant) {
    m_log.Add(FormatText("shadow: pixel-program %s %d", name ? name : "(null)", variant));
}
void FakeShaderShadow::EnableFinishingSwitch(bool on) {
    m_log.Add(FormatText("shadow: finishing-switch %s", OnOff(on)));
}

// ---- dynamic state ----

void FakeShaderDynamic::GetBackBufferDimensions(int32_t& width, int32_t& height) const {
    width = m_width;
    height = m_height;
    m_log.Add(FormatText("dynamic: back-buffer %d %d", m_width, m_height));
}

void FakeShaderDynamic::Constant(bool vertex, int32_t reg, const float* data, int32_t count, bool force) {
    ShaderConstantCall call;
    call.vertex = vertex;
    call.reg = reg;
    call.count = count;
    call.force = force;
    // The engine reads count registers of four floats: so does the fake, so
    // that a short buffer shows up under the sanitizer.
    std::string text;
    // Null data stores no values, though count is still recorded. With count 2, eight floats are
    // stored but the log line shows just the first four; the rest are found through Constants().
    for (int32_t i = 0; i < count * 4 && data; ++i) {
        call.values.push_back(data[i]);
        if (i < 4) {
            if (i) text += ' ';
            text += FloatText(data[i]);
        }
    }
    m_log.Add(FormatText("dynamic: %s-constant %d (%s) count %d force %d", vertex ? "vertex" : "pixel", reg,
                         text.c_str(), count, force ? 1 : 0));
    m_constants.push_back(std::move(call));
}

void FakeShaderDynamic::SetVertexShaderConstant(int32_t reg, const float* data, int32_t count, bool force) {
    Constant(true, reg, data, count, force);
}
void FakeShaderDynamic::SetPixelShaderConstant(int32_t reg, const float* data, int32_t count, bool force) {
    Constant(false, reg, data, count, force);
}
void FakeShaderDynamic::SetVertexShaderIndex(int32_t variant, int32_t skinning) {
    m_log.Add(FormatText("dynamic: vertex-variant %d %d", variant, skinning));
}
void FakeShaderDynamic::SetPixelShaderIndex(int32_t variant) {
    m_log.Add(FormatText("dynamic: pixel-variant %d", variant));
}

// ---- shader system ----

void FakeShaderSystem::BindTexture(int32_t stage, ITexture* texture) {
    m_log.Add(FormatText("system: bind-texture %d %s", stage, m_textures.NameOf(texture).c_str()));
}
void FakeShaderSystem::TakeSnapshot() { m_log.Add("system: snapshot"); }
void FakeShaderSystem::DrawSnapshot() { m_log.Add("system: draw"); }

// ---- the factory ----

ShaderHost::ShaderHost() = default;

ShaderHost::~ShaderHost() {
    // Only the serving host clears the pointer, so destroying an older host leaves a newer one in
    // service. Once cleared, Answer fails instead of reaching a dead host.
    if (s_currentHost == this) s_currentHost = nullptr;
}

CreateInterfaceFn ShaderHost::Factory() {
    // The returned function is the same for all hosts, so calling this on a second host also
    // redirects pointers handed out earlier.
    s_currentHost = this;
    return &ShaderHost::Answer;
}

void ShaderHost::Refuse(const std::string& name, bool refuse) {
    if (refuse)
        m_refused.insert(name);
    else
        m_refused.erase(name);
}

void* ShaderHost::Answer(const char* name, int32_t* returnCode) {
    ShaderHost* host = s_currentHost;
    void* object = nullptr;
    if (host && name) {
        const std::string key = name;
        // Noted before the refusal check, so refused and unknown names also appear in Asked().
        host->m_asked.push_back(key);
        if (!host->m_refused.count(key)) {
            if (key == MATERIALSYSTEM_HARDWARECONFIG_INTERFACE_VERSION)
                object = static_cast<IMaterialSystemHardwareConfig*>(&host->hardware);
            else if (key == MATERIALSYSTEM_CONFIG_INTERFACE_VERSION)
                object = static_cast<IMaterialSystemConfig*>(&host->config);
            else if (key == SHADERSYSTEM_INTERFACE_VERSION)
                object = static_cast<IShaderSystem*>(&host->system);
            else if (key == SHADER_CVAR_INTERFACE_VERSION)
                object = &host->m_consoleStandIn;
        }
    }
    // Refused, unknown and null names and a missing host all arrive here with a null object. The
    // return code is optional.
    if (returnCode) *returnCode = object ? IFACE_OK : IFACE_FAILED;
    return object;
}

// ---- a material's variables ----

ShaderMaterial::ShaderMaterial(const IShader& shader) {
    const int32_t count = shader.ParamCount();
    for (int32_t i = 0; i < count; ++i) {
        const char* name = shader.ParamName(i);
        const char* text = shader.ParamDefault(i);
        auto var = std::make_unique<FakeMaterialVar>(name ? name : "");
        const std::string value = text ? text : "";
        switch (shader.ParamType(i)) {
            case SHADER_PARAM_TYPE_INTEGER:
            case SHADER_PARAM_TYPE_BOOL:
                // Reading stops at the first character that is no digit, so "0.5" gives 0, as does
                // an empty default.
                var->SetIntValue(std::atoi(value.c_str()));
                break;
            case SHADER_PARAM_TYPE_FLOAT:
                var->SetFloatValue(std::strtof(value.c_str(), nullptr));
                break;
            case SHADER_PARAM_TYPE_COLOR: {
                // Starts at zero so that components the scan does not reach stay 0: "[1 0.5" gives
                // 1, 0.5, 0, and text without the opening bracket gives all zeros.
                float rgb[3] = {};
                std::sscanf(value.c_str(), " [ %f %f %f", &rgb[0], &rgb[1], &rgb[2]);
                var->SetVecValue(rgb, 3);
                break;
            }
            default:
                if (!value.empty()) var->SetStringValue(value);
                break;
        }
        // Comes after the value setters, so the variable ends up undefined while still holding its
        // default.
        var->SetDefined(false);
        m_vars.push_back(std::move(var));
    }
    // Same order as the shader's parameters, so entry i of Params() is parameter i.
    for (auto& var : m_vars) m_params.push_back(var.get());
}

// With duplicate names the earliest parameter wins.
FakeMaterialVar* ShaderMaterial::Var(const std::string& name) const {
    for (const auto& var : m_vars)
        if (var->Name() == name) return var.get();
    return nullptr;
}

}  // namespace host
