// A small world for the face tests: the host engine bound into the module,
// a sandbox folder behind the engine file system for expression files, face
// entities made from the face model, and the bone access faces need for
// their attachments.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "animation/c_baseflex.h"
#include "animation/flexcontrollernames.h"
#include "animation/flexscenefile.h"
#include "animation/studio.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "lattice/convar.h"
#include "tests/entities/enginebinding.h"
#include "tests/host/facebuilder.h"

extern ConVar flex_rules, flex_smooth, blink_duration, phonemedelay, phonemefilter, phonemesnap;

namespace facetest {

// The face's controllers take their global slots before any test runs: a
// test elsewhere in the program fills the global name table, after which
// new names would all share the overflow slot.
inline const bool kFaceNamesRegistered = [] {
    for (const char* name :
         {"jaw_drop", "right_smile", "left_smile", "blink", "eyes_updown", "eyes_rightleft", "brow", "raw"})
        RegisterGlobalFlexController(name);
    return true;
}();

inline int32_t Slot(const char* name) { return RegisterGlobalFlexController(name); }

class FaceWorld : public ::testing::Test {
protected:
    void SetUp() override {
        Studio_ForgetModelChecks();
        qmtest::BindEngineInterfaces(engine);
        g_pFileSystem = &engine.fileSystem;
        m_root =
            std::filesystem::temp_directory_path() / ("qm_face_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_root / "expressions");
        engine.fileSystem.SetRoot(m_root.string());
        engine.globals.curtime = 10.0f;
        engine.globals.frametime = 0.015f;
        C_BaseAnimating::SetBoneAccess(true, false);
        C_BaseAnimating::BumpBoneSetupCounter();
    }
    void TearDown() override {
        m_faces.clear();
        FlexSceneFileManager().Shutdown();
        C_BaseAnimating::SetBoneAccess(false, false);
        g_pFileSystem = nullptr;
        qmtest::UnbindEngineInterfaces();
        Studio_ForgetModelChecks();
        for (ConVar* v :
             {&flex_rules, &flex_smooth, &blink_duration, &phonemedelay, &phonemefilter, &phonemesnap})
            v->ResetToDefault();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // A face entity of the model (registered under `name`), at the origin.
    C_BaseFlex* MakeFace(const studiotest::StudioModelBuilder& model = studiotest::FaceModel(),
                         const char* name = "face.mdl") {
        studiotest::BuiltModel built = model.Build();
        const int32_t index =
            engine.modelInfo.Studio().Register(name, std::move(built.bytes), std::move(built.blocks));
        m_faces.push_back(std::make_unique<C_BaseFlex>());
        C_BaseFlex* face = m_faces.back().get();
        face->SetModelObject(engine.modelInfo.GetModel(index));
        return face;
    }

    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::filesystem::path path = m_root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteKfe(const std::string& name, const studiotest::KfeDesc& desc) {
        WriteFile("expressions/" + name + ".kfe", studiotest::BuildKfe(desc));
    }

    static void ClearWeights() {
        float* w = GlobalFlexWeights();
        for (int32_t i = 0; i < kGlobalFlexWeights; ++i) w[i] = 0.0f;
    }

    host::FakeEngine engine;

private:
    std::filesystem::path m_root;
    std::vector<std::unique_ptr<C_BaseFlex>> m_faces;
};

}  // namespace facetest
