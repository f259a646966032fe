#include "host/viewmodelmodel.h"

namespace host {

namespace {

// Activities as the weapons ask for them: draw 169, idle 171, primary
// attack 178, reload 180.
const ModelSequenceEntry kEntries[kViewModelSequenceCount] = {
    {169, 0.5f, false},
    {171, 2.0f, true},
    {178, 0.25f, false},
    {180, 1.5f, false},
};
const ModelSequenceTable kTable = {kEntries, kViewModelSequenceCount};

}  // namespace

const ModelSequenceTable& ViewModelSequences() { return kTable; }

int32_t AddViewModelModel(ModelTable& models, const char* name) {
    const int32_t index = models.AddStudio(name, Vector(-8.0f, -4.0f, -2.0f), Vector(8.0f, 4.0f, 2.0f));
    if (model_t* model = models.Edit(index)) model->sequences = &kTable;
    return index;
}

}  // namespace host
