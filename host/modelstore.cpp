/*
 * Holds studio model files as raw bytes in the model table and answers the questions an engine's
 * model cache would: headers, animation blocks, autoplay lists and the virtual model that merges a
 * model with its includes. Register puts the bytes in; the derived answers are built on first
 * request, kept in the model's entry and thrown away when bytes are registered or dropped. Callers
 * name a model by the address of its header, so an address taken before the bytes moved no longer
 * finds its entry. Counts and offsets in the files are checked against the buffer before use, and
 * a model that fails gets no virtual model.
 */
#include "host/modelstore.h"

#include <cstring>

#include "animation/studio.h"
#include "host/modeltable.h"
#include "host/samename.h"

namespace host {

namespace {

// The records' field offsets are the file format's: the module's own
// offset table is header-only, so the store reads through it without
// linking the module and the two cannot drift.
namespace hdr = studio::hdr;
constexpr int32_t kHdrLength = hdr::kLength;
constexpr int32_t kHdrNumBones = hdr::kNumBones, kHdrBoneIndex = hdr::kBoneIndex;
constexpr int32_t kHdrNumAnims = hdr::kNumLocalAnim, kHdrAnimIndex = hdr::kLocalAnimIndex;
constexpr int32_t kHdrNumSeqs = hdr::kNumLocalSeq, kHdrSeqIndex = hdr::kLocalSeqIndex;
constexpr int32_t kHdrNumAttachments = hdr::kNumLocalAttachments,
                  kHdrAttachmentIndex = hdr::kLocalAttachmentIndex;
constexpr int32_t kHdrNumNodes = hdr::kNumLocalNodes, kHdrNodeNameIndex = hdr::kLocalNodeNameIndex;
constexpr int32_t kHdrNumPoses = hdr::kNumLocalPoseParams, kHdrPoseIndex = hdr::kLocalPoseParamIndex;
constexpr int32_t kHdrNumIKLocks = hdr::kNumLocalIKAutoplayLocks;
constexpr int32_t kHdrNumIncludes = hdr::kNumIncludeModels, kHdrIncludeIndex = hdr::kIncludeModelIndex;
constexpr int32_t kAnimBytes = studio::kAnimDescBytes, kSeqBytes = studio::kSequenceBytes;
constexpr int32_t kPoseBytes = studio::kPoseParamBytes;
constexpr int32_t kSeqLabel = studio::seq::kLabel, kSeqFlags = studio::seq::kFlags;
constexpr int32_t kAnimName = studio::anim::kName, kIncludeName = studio::include::kName;
constexpr int32_t kSeqAutoplay = studio::seq::kAutoplay;
// More groups than any real model includes; bounds a cycle of includes.
constexpr int32_t kMaxGroups = 16;
// Counts past these are not a model the store merges.
constexpr int32_t kMaxItems = 65536;

// The three floats at `at`; zero when the bytes end first.
Vector BoxCorner(const std::vector<uint8_t>& bytes, int32_t at) {
    if (at < 0 || static_cast<size_t>(at) + 12 > bytes.size()) return Vector();
    return Vector(studio::ReadF32(bytes.data() + at), studio::ReadF32(bytes.data() + at + 4),
                  studio::ReadF32(bytes.data() + at + 8));
}

// Bounded reads over one model's bytes.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    // Offsets are 64-bit so that adding a file's 32-bit offset to a record's position cannot wrap
    // around and slip past the check.
    bool I32(int64_t at, int32_t& out) const {
        if (at < 0 || at + 4 > static_cast<int64_t>(m_bytes.size())) return false;
        out = studio::ReadI32(m_bytes.data() + at);
        return true;
    }
    // The text at an offset (from `record`) held in the field at `record + field`.
    bool Name(int64_t record, int32_t field, std::string& out) const {
        // The stored offset counts from the start of its record, not of the file.
        int32_t off = 0;
        if (!I32(record + field, off)) return false;
        return TextAt(record + off, out);
    }
    bool TextAt(int64_t at, std::string& out) const {
        if (at < 0 || at >= static_cast<int64_t>(m_bytes.size())) return false;
        // The terminator must lie inside the buffer; otherwise the copy below would read past its
        // end.
        const void* end = std::memchr(m_bytes.data() + at, 0, m_bytes.size() - static_cast<size_t>(at));
        if (!end) return false;
        out.assign(reinterpret_cast<const char*>(m_bytes.data() + at));
        return true;
    }
    // Names of `count` records of `size` bytes at the header offset held in
    // `indexField`, each name offset at `nameField` from its record.
    bool Names(int32_t countField, int32_t indexField, int32_t size, int32_t nameField,
               std::vector<std::string>& out) const {
        int32_t count = 0, index = 0;
        if (!I32(countField, count) || count < 0 || count > kMaxItems) return false;
        // With a count of zero the index is never read, so an empty list is valid whatever its
        // index field holds.
        if (count > 0 && !I32(indexField, index)) return false;
        out.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            if (!Name(static_cast<int64_t>(index) + static_cast<int64_t>(i) * size, nameField,
                      out[static_cast<size_t>(i)]))
                return false;
        return true;
    }

private:
    const std::vector<uint8_t>& m_bytes;
};

// What the store merges of one model.
struct ModelNames {
    // sequenceFlags runs parallel to sequences: the same position describes the same sequence.
    std::vector<std::string> bones, sequences, animations, poses, attachments, nodes, includes;
    std::vector<int32_t> sequenceFlags;
    int32_t ikLocks = 0;
};

// Gives up at the first list that is out of bounds or over the item limit. The output may then be
// partly filled, so a caller must not use it as a whole model.
bool ReadNames(const std::vector<uint8_t>& bytes, ModelNames& out) {
    const Reader r(bytes);
    if (bytes.size() < static_cast<size_t>(studio::kHeaderBytes)) return false;
    if (!r.Names(kHdrNumBones, kHdrBoneIndex, studio::kBoneBytes, 0, out.bones)) return false;
    if (!r.Names(kHdrNumSeqs, kHdrSeqIndex, kSeqBytes, kSeqLabel, out.sequences)) return false;
    if (!r.Names(kHdrNumAnims, kHdrAnimIndex, kAnimBytes, kAnimName, out.animations)) return false;
    if (!r.Names(kHdrNumPoses, kHdrPoseIndex, kPoseBytes, 0, out.poses)) return false;
    if (!r.Names(kHdrNumAttachments, kHdrAttachmentIndex, studio::kAttachmentBytes, 0, out.attachments))
        return false;
    if (!r.Names(kHdrNumIncludes, kHdrIncludeIndex, studio::kIncludeBytes, kIncludeName, out.includes))
        return false;
    int32_t nodes = 0, nodeNames = 0, seqIndex = 0;
    if (!r.I32(kHdrNumNodes, nodes) || nodes < 0 || nodes > kMaxItems) return false;
    if (nodes > 0 && !r.I32(kHdrNodeNameIndex, nodeNames)) return false;
    out.nodes.resize(static_cast<size_t>(nodes));
    for (int32_t i = 0; i < nodes; ++i) {
        int32_t off = 0;
        // Node names have no records: the index leads to a plain array of 4-byte offsets, and
        // these count from the start of the file.
        if (!r.I32(static_cast<int64_t>(nodeNames) + 4 * i, off) ||
            !r.TextAt(off, out.nodes[static_cast<size_t>(i)]))
            return false;
    }
    // The result needs no check: with sequences present, Names has already read this same field,
    // and without them the index is not used.
    r.I32(kHdrSeqIndex, seqIndex);
    out.sequenceFlags.resize(out.sequences.size());
    for (size_t i = 0; i < out.sequences.size(); ++i)
        if (!r.I32(static_cast<int64_t>(seqIndex) + static_cast<int64_t>(i) * kSeqBytes + kSeqFlags,
                   out.sequenceFlags[i]))
            return false;
    // IK locks have no names to merge, so their count is all that is kept.
    if (!r.I32(kHdrNumIKLocks, out.ikLocks) || out.ikLocks < 0 || out.ikLocks > kMaxItems) return false;
    return true;
}

// Returns the first match, so of two equal names the lower number wins; -1 means not found.
int32_t FindName(const std::vector<std::string>& names, const std::string& name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (SameName(names[i], name.c_str())) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

// ---- Per-model state ---------------------------------------------------------

struct ModelStore::Virtual {
    // Its tables are pointers into the vectors below, so those must not grow once the pointers are
    // set. Allocating the whole struct on the heap keeps them in place for as long as it lives.
    StudioVirtualModel model;
    std::vector<StudioVirtualEntry> sequences, animations, attachments, poses, nodes, ikLocks;
    std::vector<StudioModelGroup> groups;
    // Per group: the six remap tables, in StudioModelGroup's order.
    std::vector<std::vector<int32_t>> remaps;
};

struct ModelStore::Entry {
    int32_t index = 0;
    // blocks and loaded run in parallel. Callers number blocks from 1, so block 1 is element 0.
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<bool> loaded;
    std::unique_ptr<Virtual> vmodel;
    bool autoplayBuilt = false;
    std::vector<uint16_t> autoplay;
};

ModelStore::ModelStore(ModelTable& table) : m_table(table) {}
// Defined here because destroying the entries needs the full Entry and Virtual types, which exist
// only in this file.
ModelStore::~ModelStore() = default;

void ModelStore::Clear() {
    m_entries.clear();
    // The serial goes up whenever pointers handed out earlier may have stopped being valid, here
    // as in Register and DropData.
    ++m_serial;
}

int32_t ModelStore::Register(const char* name, std::vector<uint8_t> bytes,
                             std::vector<std::vector<uint8_t>> blocks) {
    // A known name keeps its index, so indexes and handles already given out then stand for the
    // new bytes. A new name starts with empty boxes, which are filled in below.
    int32_t index = m_table.GetModelIndex(name);
    if (index < 0) index = m_table.AddStudio(name, Vector(), Vector());
    model_t* model = m_table.Edit(index);
    model->studioBytes = std::move(bytes);
    // The engine answers the hull and view boxes from the file it loaded.
    model->hullMins = BoxCorner(model->studioBytes, hdr::kHullMin);
    model->hullMaxs = BoxCorner(model->studioBytes, hdr::kHullMax);
    model->viewMins = BoxCorner(model->studioBytes, hdr::kViewMin);
    model->viewMaxs = BoxCorner(model->studioBytes, hdr::kViewMax);
    auto entry = std::make_unique<Entry>();
    entry->index = index;
    // Must come before the move on the next line, which takes the blocks away. Each block starts
    // unloaded until LoadAnimBlock marks it.
    entry->loaded.assign(blocks.size(), false);
    entry->blocks = std::move(blocks);
    m_entries[index] = std::move(entry);
    // New bytes under a known name: whatever was built from the old ones is gone.
    for (auto& e : m_entries) {
        // Resets the other models too, since one of them may include this one and have its old
        // names merged in.
        e.second->vmodel.reset();
        e.second->autoplayBuilt = false;
    }
    ++m_serial;
    return index;
}

// An unknown name or a number outside 1 to the block count is refused. Loading only sets the flag
// that GetAnimBlock checks; the bytes have been here since Register.
bool ModelStore::LoadAnimBlock(const char* name, int32_t block) {
    Entry* e = FindByIndex(m_table.GetModelIndex(name));
    if (!e || block < 1 || block > static_cast<int32_t>(e->blocks.size())) return false;
    e->loaded[static_cast<size_t>(block - 1)] = true;
    return true;
}

void ModelStore::DropData() {
    for (auto& it : m_entries) {
        Entry& e = *it.second;
        model_t* model = m_table.Edit(e.index);
        if (model) {
            // The copy is allocated while the old buffer still exists, so after the swap the same
            // data sits at a different address. The old buffer is freed at the end of this block,
            // and a header pointer kept from before is then stale.
            std::vector<uint8_t> moved(model->studioBytes);
            model->studioBytes.swap(moved);
        }
        e.vmodel.reset();
        e.autoplayBuilt = false;
        e.autoplay.clear();
        // Blocks count as unloaded again, though their bytes stay in the entry.
        e.loaded.assign(e.blocks.size(), false);
    }
    ++m_serial;
}

ModelStore::Entry* ModelStore::FindByIndex(int32_t index) {
    const auto it = m_entries.find(index);
    return it == m_entries.end() ? nullptr : it->second.get();
}

ModelStore::Entry* ModelStore::FindByHeader(const uint8_t* header) {
    if (!header) return nullptr;
    for (auto& it : m_entries) {
        const model_t* model = m_table.GetModel(it.first);
        // Compares addresses, not contents. Empty models are passed over because an empty vector's
        // data pointer says nothing about which model it is.
        if (model && !model->studioBytes.empty() && model->studioBytes.data() == header)
            return it.second.get();
    }
    return nullptr;
}

const model_t* ModelStore::FindModelByName(const char* name) {
    return m_table.GetModel(m_table.GetModelIndex(name));
}

uint8_t* ModelStore::GetStudioModel(const model_t* model) {
    if (!model || model->type != MODEL_TYPE_STUDIO ||
        model->studioBytes.size() < static_cast<size_t>(studio::kHeaderBytes))
        return nullptr;
    // The cache refuses a file shorter than its header says it is.
    int32_t length = 0;
    // A failed read would leave the length at 0, which the next test refuses. Bytes beyond the
    // stated length are accepted.
    Reader(model->studioBytes).I32(kHdrLength, length);
    if (length < studio::kHeaderBytes || static_cast<size_t>(length) > model->studioBytes.size())
        return nullptr;
    return const_cast<uint8_t*>(model->studioBytes.data());
}

uint8_t* ModelStore::GetGroupHeader(MDLHandle_t handle) {
    if (handle == MDLHANDLE_INVALID) return nullptr;
    // A handle is simply the model's index in the table, which is also what Build stores for each
    // group.
    return GetStudioModel(m_table.GetModel(handle));
}

const StudioVirtualModel* ModelStore::GetVirtualModel(const uint8_t* header) {
    Entry* e = FindByHeader(header);
    if (!e || m_withheld) return nullptr;
    if (!e->vmodel) {
        // A failed build is not remembered, so the next request tries again and can succeed once
        // the included models are registered. m_builds counts only the successful ones.
        e->vmodel = Build(e->index);
        if (e->vmodel) ++m_builds;
    }
    return e->vmodel ? &e->vmodel->model : nullptr;
}

// Works in two passes: first it collects the groups and reads their names, then it merges them
// group by group. One group that is missing or unreadable makes the whole result null rather than
// a partial model.
std::unique_ptr<ModelStore::Virtual> ModelStore::Build(int32_t modelIndex) {
    // Groups: the model, then its includes breadth first, each model once.
    std::vector<int32_t> groupModels{modelIndex};
    std::vector<ModelNames> names;
    // The list grows while it is walked, so it is indexed instead of iterated. If A includes B and
    // C, and B includes D, the groups come out as A, B, C, D.
    for (size_t g = 0; g < groupModels.size(); ++g) {
        const model_t* model = m_table.GetModel(groupModels[g]);
        if (!model || !GetStudioModel(model)) return nullptr;
        ModelNames n;
        if (!ReadNames(model->studioBytes, n)) return nullptr;
        for (const std::string& inc : n.includes) {
            const int32_t index = m_table.GetModelIndex(inc.c_str());
            // The index must fit a model handle, because it is narrowed to one when stored in the
            // group.
            if (index < 0 || index >= MDLHANDLE_INVALID) return nullptr;
            bool seen = false;
            // A model already listed is skipped, which also stops models that include each other
            // from going round forever.
            for (int32_t m : groupModels) seen = seen || m == index;
            if (!seen) {
                // A seventeenth group fails the build instead of being left out.
                if (static_cast<int32_t>(groupModels.size()) >= kMaxGroups) return nullptr;
                groupModels.push_back(index);
            }
        }
        // Keeps names[g] in step with groupModels[g], which the merge relies on.
        names.push_back(std::move(n));
    }

    auto v = std::make_unique<Virtual>();
    const size_t groups = groupModels.size();
    v->groups.resize(groups);
    // Sized once, before pointers into it are handed to the groups; growing it later would leave
    // them dangling.
    v->remaps.assign(groups * 6, {});
    std::vector<std::string> seqNames, animNames, poseNames, attNames, nodeNames;

    // Merges one kind of item of group g into the master list.
    auto merge = [&](size_t g, const std::vector<std::string>& local, std::vector<std::string>& masterNames,
                     std::vector<StudioVirtualEntry>& master, std::vector<int32_t>& toMaster) {
        // For the model's "idle, walk" and an include's "walk, run", the master list becomes idle,
        // walk, run. The include's table is then {1, 2}, and run is stored as group 1, item 1.
        toMaster.assign(local.size(), -1);
        for (size_t i = 0; i < local.size(); ++i) {
            // The model's own items are never looked up, so they keep their own numbers even when
            // two share a name. For the includes, the earliest group that has a name wins.
            const int32_t found = g == 0 ? -1 : FindName(masterNames, local[i]);
            if (found >= 0) {
                toMaster[i] = found;
                continue;
            }
            toMaster[i] = static_cast<int32_t>(master.size());
            master.push_back(StudioVirtualEntry{static_cast<int32_t>(g), static_cast<int32_t>(i)});
            masterNames.push_back(local[i]);
        }
    };

    for (size_t g = 0; g < groups; ++g) {
        const ModelNames& n = names[g];
        std::vector<int32_t>* r = &v->remaps[g * 6];
        // Bones: master numbering is the model's own.
        r[0].assign(names[0].bones.size(), -1);
        // Bones are matched, not merged: a bone that only an include has gets no master number. In
        // both directions -1 marks a bone the other side lacks.
        for (size_t m = 0; m < names[0].bones.size(); ++m) r[0][m] = FindName(n.bones, names[0].bones[m]);
        r[1].assign(n.bones.size(), -1);
        for (size_t b = 0; b < n.bones.size(); ++b) r[1][b] = FindName(names[0].bones, n.bones[b]);
        merge(g, n.sequences, seqNames, v->sequences, r[2]);
        merge(g, n.animations, animNames, v->animations, r[3]);
        merge(g, n.poses, poseNames, v->poses, r[4]);
        merge(g, n.nodes, nodeNames, v->nodes, r[5]);
        // Groups carry no remap table for attachments, so this one is dropped.
        std::vector<int32_t> unused;
        merge(g, n.attachments, attNames, v->attachments, unused);
        // Locks are listed one after another for each group, without looking for duplicates.
        for (int32_t i = 0; i < n.ikLocks; ++i)
            v->ikLocks.push_back(StudioVirtualEntry{static_cast<int32_t>(g), i});

        StudioModelGroup& grp = v->groups[g];
        grp.cacheHandle = static_cast<MDLHandle_t>(groupModels[g]);
        // The order must match the meaning of r[0] to r[5] above; a swap would hand out the wrong
        // table without an error.
        StudioRemapTable* tables[6] = {&grp.masterBoneToGroup,     &grp.groupBoneToMaster,
                                       &grp.groupSequenceToMaster, &grp.groupAnimationToMaster,
                                       &grp.groupPoseToMaster,     &grp.groupNodeToMaster};
        for (int k = 0; k < 6; ++k) {
            tables[k]->entries = r[k].data();
            tables[k]->count = static_cast<int32_t>(r[k].size());
        }
    }

    auto table = [](const std::vector<StudioVirtualEntry>& e) {
        return StudioVirtualTable{e.data(), static_cast<int32_t>(e.size())};
    };
    // Taken only after the last group is merged, since each push_back before that could have moved
    // the vectors' storage.
    v->model.sequences = table(v->sequences);
    v->model.animations = table(v->animations);
    v->model.attachments = table(v->attachments);
    v->model.poseParameters = table(v->poses);
    v->model.nodes = table(v->nodes);
    v->model.ikLocks = table(v->ikLocks);
    v->model.groups = v->groups.data();
    v->model.groupCount = static_cast<int32_t>(groups);
    return v;
}

const uint8_t* ModelStore::GetAnimBlock(const uint8_t* header, int32_t block, int32_t* bytes) {
    // Zeroed first, so each failing path below reports a size of 0 along with its null.
    if (bytes) *bytes = 0;
    Entry* e = FindByHeader(header);
    if (!e || block < 1 || block > static_cast<int32_t>(e->blocks.size())) return nullptr;
    // A block that exists but is not loaded yields null, so a caller must be ready to ask again
    // after LoadAnimBlock.
    if (!e->loaded[static_cast<size_t>(block - 1)]) return nullptr;
    const std::vector<uint8_t>& data = e->blocks[static_cast<size_t>(block - 1)];
    if (bytes) *bytes = static_cast<int32_t>(data.size());
    return data.data();
}

int32_t ModelStore::GetAutoplayList(const uint8_t* header, const uint16_t** list) {
    if (list) *list = nullptr;
    Entry* e = FindByHeader(header);
    if (!e) return 0;
    if (!e->autoplayBuilt) {
        e->autoplay.clear();
        const model_t* model = m_table.GetModel(e->index);
        ModelNames own;
        const StudioVirtualModel* vm = nullptr;
        if (model && GetStudioModel(model) && ReadNames(model->studioBytes, own)) {
            // A model without includes needs no virtual model: its own sequence numbers are
            // already the master numbers.
            if (!own.includes.empty()) vm = GetVirtualModel(header);
            if (!vm) {
                // Also the stopgap when a model has includes but its virtual model cannot be had:
                // only its own sequences are listed. The limit keeps each number within 16 bits.
                for (size_t i = 0; i < own.sequenceFlags.size() && i < 0xFFFF; ++i)
                    if (own.sequenceFlags[i] & kSeqAutoplay) e->autoplay.push_back(static_cast<uint16_t>(i));
            } else {
                // Master sequences: look each up in its group's model.
                for (int32_t i = 0; i < vm->sequences.count && i < 0xFFFF; ++i) {
                    // An entry says which group and which item there a master sequence comes from.
                    // The flag is read from that group's file, while the list stores the master
                    // number i.
                    const StudioVirtualEntry& se = vm->sequences.entries[i];
                    const model_t* gm = m_table.GetModel(vm->groups[se.group].cacheHandle);
                    ModelNames gn;
                    if (!gm || !ReadNames(gm->studioBytes, gn)) continue;
                    if (se.index < static_cast<int32_t>(gn.sequenceFlags.size()) &&
                        (gn.sequenceFlags[static_cast<size_t>(se.index)] & kSeqAutoplay))
                        e->autoplay.push_back(static_cast<uint16_t>(i));
                }
            }
        }
        // Without its virtual model yet, the list is built again next time.
        e->autoplayBuilt = !vm && !own.includes.empty() ? false : true;
    }
    // The pointer leads into the entry's own vector and holds only until the list is rebuilt or
    // dropped. An empty list is given as null with a count of 0.
    if (list) *list = e->autoplay.empty() ? nullptr : e->autoplay.data();
    return static_cast<int32_t>(e->autoplay.size());
}

}  // namespace host
