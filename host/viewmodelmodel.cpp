#include "host/viewmodelmodel.h"

#include <string>
#include <utility>

#include "tests/host/studiobuilder.h"

namespace host {

namespace {

// Activities as the weapons ask for them: draw 169, idle 171, primary
// attack 178, reload 180.
const ViewModelSequenceDesc kViewModelSequences[kViewModelSequenceCount] = {
    {"draw", 169, 0.5f, false},
    {"idle", 171, 2.0f, true},
    {"fire", 178, 0.25f, false},
    {"reload", 180, 1.5f, false},
};

}  // namespace

int32_t AddStudioViewModel(ModelTable& models, const char* name, const ViewModelSequenceDesc* sequences,
                           int32_t count) {
    const Vector mins(-8.0f, -4.0f, -2.0f);
    const Vector maxs(8.0f, 4.0f, 2.0f);
    studiotest::StudioModelBuilder m(name);
    m.SetHull(mins, maxs);
    m.SetViewBox(mins, maxs);
    m.AddBone(studiotest::MakeBone("root", -1, Vector()));
    for (int32_t i = 0; i < count; ++i) {
        const ViewModelSequenceDesc& d = sequences[i];
        // Two frames one sequence length apart: one cycle per length.
        studiotest::AnimDesc anim;
        anim.name = std::string(d.label) + "_anim";
        anim.frames = 2;
        anim.fps = 1.0f / d.seconds;
        studiotest::SequenceDesc seq;
        seq.label = d.label;
        seq.activity = d.activity;
        seq.activityWeight = 1;
        seq.flags = d.looping ? studio::seq::kLooping : 0;
        seq.grid = {static_cast<int16_t>(m.AddAnimation(anim))};
        seq.bbMin = mins;
        seq.bbMax = maxs;
        m.AddSequence(seq);
    }
    // The box first, so that the registered model keeps it.
    if (models.GetModelIndex(name) < 0) models.AddStudio(name, mins, maxs);
    studiotest::BuiltModel built = m.Build();
    return models.Studio().Register(name, std::move(built.bytes), std::move(built.blocks));
}

int32_t AddViewModelModel(ModelTable& models, const char* name) {
    return AddStudioViewModel(models, name, kViewModelSequences, kViewModelSequenceCount);
}

}  // namespace host
