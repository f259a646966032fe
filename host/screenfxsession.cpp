#include "host/screenfxsession.h"

#include "host/fakeshaderapi.h"
#include "host/hostmodule.h"

namespace host {

namespace {

// The material system's texture group for what shaders load at set-up.
constexpr const char* kShaderTextureGroup = "Other textures";

struct PassCounts {
    int init = 0, shadow = 0, dynamic = 0;
};

// The two Draw calls differ in which interface is null: the first gets only the shadow one, the
// second only the dynamic one. Set-up has to come first, as both passes work on the parameters it
// prepares.
PassCounts DrawShader(IShader& shader, ShaderHost& engine) {
    ShaderMaterial material(shader);
    const std::string materialName = std::string("screenfx/") + shader.Name();
    PassCounts counts;
    engine.log.Clear();
    shader.InitParams(material.Params(), materialName.c_str());
    shader.InitInstance(material.Params(), &engine.init, materialName.c_str(), kShaderTextureGroup);
    counts.init = static_cast<int>(engine.log.Lines().size());
    shader.Draw(material.Params(), 0, &engine.shadow, nullptr);
    // The log keeps growing, so each count is the total less the earlier parts: totals of 4, 9 and
    // 15 lines give 4, 5 and 6.
    counts.shadow = static_cast<int>(engine.log.Lines().size()) - counts.init;
    shader.Draw(material.Params(), 0, nullptr, &engine.dynamic);
    counts.dynamic = static_cast<int>(engine.log.Lines().size()) - counts.init - counts.shadow;
    return counts;
}

}  // namespace

bool RunScreenFxSession(const std::string& binDir, bool verbose, std::FILE* out) {
    // The material system keeps a shader module loaded until the process
    // ends: its shaders and its module object live that long.
    static HostModule& module = *new HostModule;
    // The module outlives the call, so a second run skips the loading and goes on with the one
    // already there.
    if (!module.IsLoaded() && !module.Load(binDir, "screenfx")) {
        std::fprintf(out, "screenfx: cannot load the module: %s\n", module.Error().c_str());
        return false;
    }
    std::fprintf(out, "screenfx: loaded %s\n", module.Path().c_str());

    int32_t code = -1;
    auto* shaders = static_cast<IShaderModule*>(module.Get(SHADER_DLL_INTERFACE_VERSION, &code));
    if (!shaders || code != IFACE_OK) {
        std::fprintf(out, "screenfx: \"%s\" not answered\n", SHADER_DLL_INTERFACE_VERSION);
        return false;
    }
    int32_t wrongCaseCode = -1;
    // Both a null pointer and the failure code are required. An accepted name does not end the run
    // here, but makes the final result false.
    const bool wrongCaseRejected =
        module.Get("shaderdll002", &wrongCaseCode) == nullptr && wrongCaseCode == IFACE_FAILED;
    std::fprintf(out, "screenfx: \"%s\" answered; \"shaderdll002\" %s\n", SHADER_DLL_INTERFACE_VERSION,
                 wrongCaseRejected ? "rejected" : "ACCEPTED");

    ShaderHost engine;
    const bool connected = shaders->Connect(engine.Factory());
    std::fprintf(out, "screenfx: connect %s\n", connected ? "ok" : "FAILED");
    if (!connected) return false;

    const int32_t count = shaders->CountShaders();
    std::fprintf(out, "screenfx: %d shaders\n", count);
    bool drawnOk = true;
    for (int32_t i = 0; i < count; ++i) {
        IShader* shader = shaders->ShaderAt(i);
        if (!shader) {
            std::fprintf(out, "  %2d MISSING\n", i);
            drawnOk = false;
            continue;
        }
        // Asked on a material of its own: a shader may change the material
        // when it falls back.
        ShaderMaterial probe(*shader);
        // Switched off only for the fallback question and back on before DrawShader, so that the
        // passes are drawn with 2.0 support. The answer is printed and has no effect on the
        // result.
        engine.hardware.SetSupportsShaders20(false);
        const char* fallback = shader->FallbackName(probe.Params());
        engine.hardware.SetSupportsShaders20(true);
        const PassCounts counts = DrawShader(*shader, engine);
        // Each pass ends in exactly one snapshot or one draw.
        const bool passesOk = engine.log.Matching("system: snapshot").size() == 1 &&
                              engine.log.Matching("system: draw").size() == 1;
        drawnOk = drawnOk && passesOk;
        std::fprintf(out,
                     "  %2d %-18s %2d parameters; without 2.0 programs falls back to %s; set-up %d calls, "
                     "shadow pass %d, dynamic pass %d%s\n",
                     i, shader->Name(), shader->ParamCount(), fallback ? fallback : "(none)", counts.init,
                     counts.shadow, counts.dynamic, passesOk ? "" : " (UNFINISHED PASS)");
        if (verbose)
            for (const std::string& line : engine.log.Lines()) std::fprintf(out, "      %s\n", line.c_str());
    }
    // Comes while engine, whose factory the module was connected with, is still alive.
    shaders->Disconnect();
    std::fprintf(out,
                 "screenfx: disconnected; nothing is drawn: the call log stands in for the GPU, and the "
                 "_vs20/_ps20 programs the shaders name are outside the module\n");
    return wrongCaseRejected && drawnOk;
}

}  // namespace host
