/*
 * Answers questions about a model's sequences and binds the activity and event names stored in the
 * model to numbers. Binding is lazy: a getter tests a resolved bit in the sequence's flags word
 * and, when it is clear, calls a resolver that writes the looked-up number into the loaded model
 * bytes, where later queries find it. Sequence selection compares the header's oldest stamped
 * activity list version with the current one first, and rebinds the whole model when they differ.
 */
#include "animation/studio_sequence.h"

#include <algorithm>
#include <climits>

#include "animation/activitylist.h"
#include "animation/eventlist.h"
#include "animation/studio_motion.h"
#include "entities/c_baseentity.h"
#include "frame/sharedutil.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "trellis/trellis.h"

namespace {

// Messages GetSequenceLinearMotion has printed since module load.
int32_t s_LinearMotionMessages = 0;

// A header whose sequences can be read: bound, current, includes loaded.
bool IsUsable(CStudioHeader* hdr) { return hdr && hdr->IsValid() && hdr->IsVirtualModelReady(); }

// The record views read; resolution writes into the same loaded bytes,
// which the model cache hands out writable.
uint8_t* Writable(const StudioRecord& record) { return const_cast<uint8_t*>(record.Base()); }

void SetSequenceFlags(const StudioSequenceDesc& seqdesc, int32_t flags) {
    studio::WriteI32(Writable(seqdesc) + studio::seq::kFlags, flags);
}

const char* SequenceActivityName(CStudioHeader* hdr, int32_t sequence) {
    if (!hdr) return "Unknown";
    if (sequence < 0 || sequence >= hdr->SequenceCount()) {
        Msg("Bad sequence in GetSequenceActivityName() for model '%s'!\n", hdr->Header().Name());
        return "Unknown";
    }
    return hdr->Sequence(sequence).ActivityName();
}

// Whether a predicted user command is being run: its seed is recorded for
// the run and cleared to -1 outside it.
bool IsRunningPredictedCommand() { return C_BaseEntity::GetPredictionRandomSeed() != -1; }

}  // namespace

int32_t Sequence_GetFlags(CStudioHeader* hdr, int32_t sequence) {
    if (!IsUsable(hdr) || sequence < 0 || sequence >= hdr->SequenceCount()) return 0;
    return hdr->Sequence(sequence).Flags();
}

const char* GetSequenceName(CStudioHeader* hdr, int32_t sequence) {
    // A null header returns without a message, because the message below asks the header for the
    // model's name.
    if (!hdr) return "Unknown";
    if (!IsUsable(hdr) || sequence < 0 || sequence >= hdr->SequenceCount()) {
        Msg("Bad sequence in GetSequenceName() for model '%s'!\n",
            hdr->Header().IsValid() ? hdr->Header().Name() : "");
        return "Unknown";
    }
    return hdr->Sequence(sequence).Label();
}

// Sets the resolved bit before the lookup, so a sequence with an empty activity name returns with
// the bit set and its stored number untouched, and is not looked up on each query.
void Sequence_ResolveActivity(CStudioHeader* hdr, int32_t sequence) {
    if (!IsUsable(hdr)) return;
    const StudioSequenceDesc seqdesc = hdr->Sequence(sequence);
    SetSequenceFlags(seqdesc, seqdesc.Flags() | studio::seq::kActivityResolved);
    const char* name = SequenceActivityName(hdr, sequence);
    if (!name[0]) return;
    const int32_t activity = ActivityList_IndexForName(name);
    if (activity == -1) {
        // Not registered (yet): with the flag cleared, the next activity query
        // on this sequence looks the name up again.
        SetSequenceFlags(seqdesc, seqdesc.Flags() & ~studio::seq::kActivityResolved);
        return;
    }
    studio::WriteI32(Writable(seqdesc) + studio::seq::kActivity, activity);
}

// Old-style events keep the number they came with. A named event the registry knows gets that id
// and has the registry's type bits added to its own; an unknown name is registered as private and
// its type stays as it was. Either way a number is stored, so the bit set up front is not taken
// back.
void Sequence_ResolveEvents(const StudioSequenceDesc& seqdesc) {
    if (!seqdesc.IsValid()) return;
    SetSequenceFlags(seqdesc, seqdesc.Flags() | studio::seq::kEventsResolved);
    for (int32_t i = 0; i < seqdesc.NumEvents(); ++i) {
        const StudioEvent ev = seqdesc.Event(i);
        if (!(ev.Type() & kEventTypeNamed)) continue;
        uint8_t* bytes = Writable(ev);
        const int32_t id = EventList_IndexForName(ev.Name());
        if (id == -1) {
            studio::WriteI32(bytes + studio::event::kEvent, EventList_RegisterPrivateEvent(ev.Name()));
        } else {
            studio::WriteI32(bytes + studio::event::kEvent, id);
            studio::WriteI32(bytes + studio::event::kType, ev.Type() | EventList_GetEventType(id));
        }
    }
}

int32_t Sequence_GetEvents(const StudioSequenceDesc& seqdesc) {
    if (!seqdesc.IsValid()) return 0;
    if (!(seqdesc.Flags() & studio::seq::kEventsResolved)) Sequence_ResolveEvents(seqdesc);
    return seqdesc.NumEvents();
}

// Neither resolver tests its own resolved bit, so this pass overwrites numbers bound against an
// older list. The version is stamped after the loop, once the sequences have been through it.
void Studio_ResolveAllSequences(CStudioHeader* hdr) {
    if (!IsUsable(hdr)) return;
    for (int32_t i = 0; i < hdr->SequenceCount(); ++i) {
        Sequence_ResolveActivity(hdr, i);
        Sequence_ResolveEvents(hdr->Sequence(i));
    }
    hdr->StampActivityListVersion(ActivityList_Version());
}

int32_t Sequence_GetActivity(CStudioHeader* hdr, int32_t sequence, int32_t* weight) {
    if (!IsUsable(hdr)) {
        if (weight) *weight = 0;
        return 0;
    }
    const StudioSequenceDesc seqdesc = hdr->Sequence(sequence);
    if (!(seqdesc.Flags() & studio::seq::kActivityResolved)) Sequence_ResolveActivity(hdr, sequence);
    if (weight) *weight = seqdesc.ActivityWeight();
    // seqdesc is a view onto the model bytes, so this reads the number the resolver has just
    // written.
    return seqdesc.Activity();
}

// Draws in one pass without knowing the final sum: each match replaces the choice with probability
// weight / sum so far. With weights 1 and 3, the first draws from 0..0 and is chosen; the second
// draws from 0..3 and takes over on 0, 1 or 2, three times in four.
int32_t Studio_SelectWeightedSequence(CStudioHeader* hdr, int32_t activity, int32_t currentSequence) {
    if (!IsUsable(hdr)) return 0;
    if (hdr->OldestActivityListVersion() != ActivityList_Version()) Studio_ResolveAllSequences(hdr);

    // Weights come from the model file: summed wide so that large ones
    // cannot overflow, and the draw's range held to what a draw can take.
    int64_t total = 0;
    int32_t chosen = -1;
    for (int32_t i = 0; i < hdr->SequenceCount(); ++i) {
        int32_t weight = 0;
        if (Sequence_GetActivity(hdr, i, &weight) != activity) continue;
        if (i == currentSequence && weight < 0) return i;
        // Widened before negating, since the negative of INT32_MIN does not fit in 32 bits.
        const int64_t w = weight < 0 ? -static_cast<int64_t>(weight) : weight;
        total += w;
        const int32_t high = static_cast<int32_t>(std::min<int64_t>(total - 1, INT32_MAX));
        // One draw per matching sequence, also at weight 0, so a predicted
        // command consumes the same draws on every machine.
        const int32_t r = IsRunningPredictedCommand() ? SharedRandom_Int("SelectWeightedSequence", 0, high, i)
                                                      : RandomInt(0, high);
        // While the sum is 0 the latest match is taken whatever was drawn, so an activity with
        // only zero weights yields its last match. Once the sum is positive, a match of weight 0
        // can no longer win.
        if (total == 0 || r < w) chosen = i;
    }
    return chosen;
}

int32_t Studio_FindActivityByName(CStudioHeader* hdr, const char* name) {
    if (!hdr) return 0;
    if (!IsUsable(hdr) || !name) return -1;
    for (int32_t i = 0; i < hdr->SequenceCount(); ++i) {
        const StudioSequenceDesc seqdesc = hdr->Sequence(i);
        if (V_CompareNoCase(seqdesc.ActivityName(), name) == 0) return seqdesc.Activity();
    }
    return -1;
}

int32_t Studio_LookupSequence(CStudioHeader* hdr, const char* label) {
    if (!IsUsable(hdr)) return 0;
    if (!label) return -1;
    for (int32_t i = 0; i < hdr->SequenceCount(); ++i)
        if (V_CompareNoCase(hdr->Sequence(i).Label(), label) == 0) return i;
    const int32_t activity = Studio_FindActivityByName(hdr, label);
    if (activity == -1) return -1;
    // No loop index equals -1, so the keep-playing case for negative weights cannot apply.
    return Studio_SelectWeightedSequence(hdr, activity, -1);
}

int32_t Sequence_FindTransition(CStudioHeader* hdr, int32_t current, int32_t goal, int32_t& direction) {
    if (!IsUsable(hdr)) return goal;
    const int32_t count = hdr->SequenceCount();
    if (current < 0 || current >= count || goal < 0 || goal >= count) return goal;

    const int32_t goalEntry = hdr->SequenceEntryNode(goal);
    // Node 0 means the sequence is outside the graph, so the goal is played at once.
    if (hdr->SequenceEntryNode(current) == 0 || goalEntry == 0) {
        direction = 1;
        return goal;
    }
    // Played forward, a sequence arrives at its exit node; played backward, at its entry node.
    const int32_t node = direction > 0 ? hdr->SequenceExitNode(current) : hdr->SequenceEntryNode(current);
    if (node == goalEntry) {
        direction = 1;
        return goal;
    }
    // The table gives only the next node on the way. From node 1 to node 3 by way of 2, this finds
    // a sequence joining 1 and 2; the following hop needs another call with that sequence as
    // `current`.
    const int32_t next = hdr->NodeTransition(node, goalEntry);
    if (next == 0) return goal;

    for (int32_t i = 0; i < count; ++i) {
        const int32_t entry = hdr->SequenceEntryNode(i);
        const int32_t exit = hdr->SequenceExitNode(i);
        if (entry == node && exit == next) {
            direction = 1;
            return i;
        }
        // Only a sequence with nonzero node flags may be played in reverse to bridge the two
        // nodes.
        if (hdr->Sequence(i).NodeFlags() != 0 && exit == node && entry == next) {
            direction = -1;
            return i;
        }
    }
    DevMsg(2, "error in transition graph: %s to %s\n", hdr->NodeName(node), hdr->NodeName(goalEntry));
    return goal;
}

void GetSequenceLinearMotion(CStudioHeader* hdr, int32_t sequence, const float* poseParameters,
                             Vector* motion) {
    if (!hdr) {
        Msg("Bad pstudiohdr in GetSequenceLinearMotion()!\n");
        return;
    }
    // Here `*motion` keeps its old value, whereas an index out of range sets it to zero.
    if (!IsUsable(hdr) || !motion) return;
    const int32_t count = hdr->SequenceCount();
    if (sequence < 0 || sequence >= count) {
        if (count > 0 && s_LinearMotionMessages < kMaxLinearMotionMessages) {
            ++s_LinearMotionMessages;
            Msg("Bad sequence (%i out of %i max) in GetSequenceLinearMotion() for "
                "model '%s'!\n",
                sequence, count, hdr->Header().Name());
        }
        *motion = Vector();
        return;
    }
    QAngle angles;
    Studio_SequenceMotionBetween(hdr, sequence, 0.0f, 1.0f, poseParameters, *motion, angles);
}

// `out` is written only when the attachment's record is valid, so a caller should give it a usable
// value beforehand.
void Studio_AttachmentLocalMatrix(CStudioHeader* hdr, int32_t attachment, Matrix3x4& out) {
    if (!hdr || attachment < 0) return;
    const StudioAttachment a = hdr->Attachment(attachment);
    if (a.IsValid()) out = a.Local();
}
