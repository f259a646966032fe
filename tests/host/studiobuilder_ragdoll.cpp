// Ragdoll models: a bone chain, its collision text and its collision boxes.
#include <string>

#include "host/fakephysics.h"
#include "tests/host/studiobuilder.h"

namespace studiotest {

// Each bone hangs from the one before it. Bone 0 gets parent -1 and so becomes the root.
StudioModelBuilder RagdollModel(int32_t bones) {
    StudioModelBuilder m("ragdoll" + std::to_string(bones) + ".mdl");
    for (int32_t b = 0; b < bones; ++b) {
        const std::string name = "rd" + std::to_string(b);
        BoneDesc bone = MakeBone(name.c_str(), b - 1, b == 0 ? Vector() : Vector(0, 0, 10));
        // The inverse of the rest placement: bone 3 stands at z = 30, so its matrix moves by -30.
        bone.poseToBone[2][3] = -10.0f * static_cast<float>(b);  // the bone stands 10 * b up
        m.AddBone(bone);
    }
    AnimDesc anim;
    anim.name = "idle_anim";
    anim.frames = 2;
    anim.fps = 10.0f;
    SequenceDesc seq;
    seq.label = "idle";
    seq.flags = studio::seq::kLooping;
    seq.grid = {static_cast<int16_t>(m.AddAnimation(anim))};
    m.AddSequence(seq);
    return m;
}

// Solid i carries the name RagdollModel gives bone i, and that text must stay the same in both.
// Three solids get masses 1, 2 and 3 and two constraints, 0 to 1 and 1 to 2.
std::string RagdollCollisionText(int32_t solids, bool constraints, const std::string& extraBlocks) {
    std::string text;
    for (int32_t i = 0; i < solids; ++i) {
        text += "solid { index " + std::to_string(i) + " name \"rd" + std::to_string(i) +
                "\" surfaceprop flesh mass " + std::to_string(i + 1) + " }\n";
    }
    if (constraints) {
        for (int32_t i = 1; i < solids; ++i) {
            text += "ragdollconstraint { parent " + std::to_string(i - 1) + " child " + std::to_string(i) +
                    " xfriction 1 yfriction 2 zfriction 3 }\n";
        }
    }
    return text + extraBlocks;
}

std::string RagdollFrictionBlock() {
    return "animatedfriction { animfrictionmin 20 animfrictionmax 80 animfrictiontimein 0.5 "
           "animfrictiontimehold 1 animfrictiontimeout 2 }\n";
}

// The boxes belong to this object, while m_data merely points into m_boxes and m_text. Neither
// member may change after construction, or those pointers would go stale.
RagdollCollision::RagdollCollision(int32_t solids, std::string text) : m_text(std::move(text)) {
    for (int32_t i = 0; i < solids; ++i) {
        auto* box = new CPhysCollide();
        box->mins = Vector(-2, -2, -2);
        box->maxs = Vector(2, 2, 2);
        box->index = i;
        m_boxes.push_back(box);
    }
    m_data.solidCount = static_cast<uint16_t>(solids);
    // Taken after the loop, because push_back can move the array while it grows.
    m_data.solids = m_boxes.empty() ? nullptr : m_boxes.data();
    m_data.keyValues = m_text.c_str();
}

RagdollCollision::~RagdollCollision() {
    for (CPhysCollide* box : m_boxes) delete box;
}

}  // namespace studiotest
