// Random bytes as an expression file (".kfe"). A file the load check accepts
// is read in place: every setting is applied to a test face by name, with
// and without a new random choice, and every viseme code of its index table
// (and the codes just outside it) is added through all three viseme
// classes. The check is what makes the reads safe, so anything it lets
// through must survive the walks.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "animation/c_baseflex.h"
#include "animation/flexscenefile.h"
#include "frame/engineinterfaces.h"
#include "frame/modelcache.h"
#include "host/fakeengine.h"
#include "plinth/dbg.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/host/facebuilder.h"

namespace {

void Quiet(SpewType, int, const char*) {}

// Index tables may be as long as the file allows; the walk covers the first
// codes, which is where a code's handling could differ.
constexpr int32_t kMaxCodes = 2048;

struct Face {
    host::FakeEngine engine;
    const model_t* model = nullptr;

    Face() {
        g_pModelInfo = &engine.modelInfo;
        g_pGlobals = &engine.globals;
        g_pMDLCache = &engine.modelCache;
        g_pModelRender = &engine.modelRender;
        g_pEngineRandom = &engine.random;
        engine.modelCache.AttachLog(nullptr);
        studiotest::BuiltModel built = studiotest::FaceModel().Build();
        const int32_t index = engine.modelInfo.Studio().Register("face.mdl", built.bytes);
        model = engine.modelInfo.GetModel(index);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Face* world = new Face();
    if (size > (1u << 20)) return 0;
    SpewOutput_Set(&Quiet);
    // The file's own copy: random settings write their choice into it.
    std::vector<uint8_t> bytes(data, data + size);
    if (CFlexSceneFile::Validate(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr)) {
        CFlexSceneFile file(bytes.data(), static_cast<int32_t>(bytes.size()));
        // A face of its own per file: translations are keyed by the file's
        // address, which the next input may reuse.
        auto owned = std::make_unique<C_BaseFlex>();
        C_BaseFlex* face = owned.get();
        face->SetModelObject(world->model);
        face->BuildFlexTranslation(&file);
        for (int32_t s = 0; s < file.SettingCount(); ++s) {
            face->ApplyExpressionSetting(file.SettingName(s), 1.0f, &file, true);
            face->ApplyExpressionSetting(file.SettingName(s), 0.5f, &file, false);
            const FlexSettingValues v = SettingValues(&file, s);
            for (int32_t i = 0; i < v.count; ++i)
                (void)face->FlexControllerLocalToGlobal(&file, file.ValueEntryController(v.setting, i));
        }
        Emphasized_Phoneme* classes = face->VisemeClasses();
        for (int32_t k = 0; k < NUM_PHONEME_CLASSES; ++k) {
            classes[k].basechecked = true;
            classes[k].exp = &file;
        }
        int32_t codes = file.IndexCount();
        if (codes > kMaxCodes) codes = kMaxCodes;
        for (int32_t code = -1; code <= codes; ++code)
            for (float emphasis : {0.0f, 0.5f, 1.0f})
                face->AddViseme(classes, emphasis, code, 1.0f, code & 1);
        for (int32_t k = 0; k < NUM_PHONEME_CLASSES; ++k) classes[k].exp = nullptr;
        face->ComputeFlexWeights();
    }
    fuzzworld::Forget(world->engine);
    SpewOutput_Set(nullptr);
    return 0;
}
