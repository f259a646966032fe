// A small world for the sampling and pose tests: the host engine with its
// model store, and helpers that build one-sequence models and bind them.
#pragma once
#include <cmath>
#include <memory>

#include "animation/studio.h"
#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "tests/host/studiobuilder.h"

namespace studiotest {

class PoseWorld {
public:
    PoseWorld() { g_pModelInfo = &engine.modelInfo; }
    ~PoseWorld() {
        g_pModelInfo = nullptr;
        Studio_ForgetModelChecks();
    }

    // Registers the model (and its blocks) and returns a bound wrapper.
    CStudioHeader* Bind(const char* name, const BuiltModel& built) {
        const int32_t index = engine.modelInfo.Studio().Register(name, built.bytes, built.blocks);
        uint8_t* bytes = engine.modelInfo.GetStudioModel(engine.modelInfo.GetModel(index));
        m_hdr = std::make_unique<CStudioHeader>(&engine.modelCache);
        m_hdr->Bind(bytes);
        return m_hdr->IsValid() ? m_hdr.get() : nullptr;
    }
    void Register(const char* name, const BuiltModel& built) {
        engine.modelInfo.Studio().Register(name, built.bytes, built.blocks);
    }

    host::FakeEngine engine;

private:
    std::unique_ptr<CStudioHeader> m_hdr;
};

// Two bones: "root" at the origin and "child" 10 units up, both at rest.
inline StudioModelBuilder TwoBoneModel(const char* name = "two.mdl") {
    StudioModelBuilder m(name);
    m.AddBone(MakeBone("root", -1, Vector(0, 0, 0)));
    m.AddBone(MakeBone("child", 0, Vector(0, 0, 10)));
    return m;
}

// Rotation angle in degrees of a unit quaternion, and its axis' z sign.
inline float AngleDegrees(const Quaternion& q) {
    const float w = std::fabs(q.w) > 1.0f ? 1.0f : std::fabs(q.w);
    return 2.0f * std::acos(w) * 57.29578f;
}

inline Quaternion AboutZ(float degrees) {
    Quaternion q;
    Quaternion_FromAxisAngle(Vector(0, 0, 1), degrees, q);
    return q;
}

}  // namespace studiotest
