/*
 * Evaluates IK rules at a cycle: how strongly a rule acts and where its end bone belongs relative
 * to the rule's reference. Studio_BuildIKRule averages the windows of the weighted animations,
 * ramps the merged window, then gathers error samples through Studio_IKRuleError and averages
 * those. That sampler ramps each animation's own window, so one animation can drop out while the
 * merged rule is active. `out` is filled along the way and is meaningful only when true is
 * returned.
 */
#include "animation/studio_ikrules.h"

#include <cmath>

#include "animation/studio_packed.h"
#include "animation/studio_pose.h"

namespace {

// Eases a linear ramp so that it starts and ends with zero slope: 0.25 gives 0.156, 0.5 stays 0.5.
// There is no clamp, so r must already lie in 0..1.
float SmoothStep(float r) { return 3.0f * r * r - 2.0f * r * r * r; }

// Frame and fraction of cycle position x. Rule fields are floats from a
// file: a NaN or absurd window must not reach the integer conversion.
void FrameAt(float x, float start, int32_t frames, int32_t first, int32_t& frame, float& fraction) {
    // The window's start maps to the first frame and a whole cycle spans frames - 1. With 31
    // frames, start 0.2 and first frame 6, x = 0.5 gives 0.3 * 30 + 6 = 15.
    const float f = (x - start) * static_cast<float>(frames - 1) + static_cast<float>(first);
    // Written as a negated comparison because NaN compares false and so also takes the fallback.
    if (!(std::fabs(f) < 1.0e7f)) {
        frame = first;
        fraction = 0.0f;
        return;
    }
    frame = static_cast<int32_t>(f);
    fraction = f - static_cast<float>(frame);
}

}  // namespace

float Studio_IKRuleFrameAndRamp(const StudioIKRule& rule, const StudioAnimDesc& anim, float cycle,
                                int32_t& frame, float& fraction) {
    const float start = rule.Start(), peak = rule.Peak(), tail = rule.Tail(), end = rule.End();
    float x = cycle;
    // A window may run past the loop point. With start 0.9, tail 1.05 and end 1.1, cycle 0.075 is
    // read as 1.075, halfway down the ramp, and gives 0.5.
    if (end > 1.0f && x < start) x += 1.0f;
    const int32_t frames = anim.NumFrames();
    const int32_t first = rule.FirstFrame();
    FrameAt(x, start, frames, first, frame, fraction);
    float r;
    // Before the window the first frame is held, replacing the earlier frame FrameAt extrapolated.
    if (x < start) {
        frame = first;
        fraction = 0.0f;
        return 0.0f;
    } else if (x < peak) {
        // Reaching this branch proves peak is above start, so the division cannot be by zero; the
        // falling ramp gets the same guarantee from its own two tests.
        r = (x - start) / (peak - start);
    } else if (x < tail) {
        return 1.0f;
    } else if (x < end) {
        r = 1.0f - (x - tail) / (end - tail);
    } else {
        // Past the window the frame for its end is held, which matters to ground rules, as their
        // error is read even at weight 0.
        FrameAt(end, start, frames, first, frame, fraction);
        r = 0.0f;
    }
    return SmoothStep(r);
}

// Same ramp as Studio_IKRuleFrameAndRamp but without a frame, since a merged window belongs to no
// single animation's timeline.
float Studio_IKInstanceRamp(const IKActiveRule& rule, float cycle) {
    float x = cycle;
    if (rule.end > 1.0f && x < rule.start) x += 1.0f;
    if (rule.start > x) return 0.0f;
    float r;
    if (x < rule.peak) {
        r = (x - rule.start) / (rule.peak - rule.start);
    } else if (x < rule.tail) {
        return 1.0f;
    } else if (x < rule.end) {
        r = 1.0f - (x - rule.tail) / (rule.end - rule.tail);
    } else {
        return 0.0f;
    }
    return SmoothStep(r);
}

bool Studio_IKRuleError(CStudioHeader*, const StudioIKRule& rule, const StudioAnimDesc& anim, float cycle,
                        Vector& pos, Quaternion& q, float& weight) {
    int32_t frame = 0;
    float s = 0.0f;
    weight = Studio_IKRuleFrameAndRamp(rule, anim, cycle, frame, s);
    weight = weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight);
    if (rule.Type() != studio::ikrule::kGround && weight < 0.0001f) return false;

    // Error data starts at the rule's first frame, so that frame reads sample 0.
    int32_t k = frame - rule.FirstFrame();
    if (const uint8_t* samples = rule.Error()) {
        // The checks proved samples for every frame from the first frame to
        // the animation's last; a window reaching past that holds the last.
        const int32_t count = anim.NumFrames() - rule.FirstFrame();
        k = k < 0 ? 0 : (k > count - 1 ? count - 1 : k);
        // The last sample is its own successor. With 20 frames and first frame 5 there are 15
        // samples, and frame 19 blends sample 14 with itself.
        const int32_t k1 = k + 1 < count ? k + 1 : count - 1;
        auto samplePos = [&](int32_t i) {
            return StudioIKError(samples + i * studio::ikrule::kErrorBytes).Pos();
        };
        auto sampleQuat = [&](int32_t i) {
            return StudioIKError(samples + i * studio::ikrule::kErrorBytes).Quat();
        };
        if (s < 0.001f) {
            pos = samplePos(k);
            q = sampleQuat(k);
        } else {
            Quaternion_Blend(sampleQuat(k), sampleQuat(k1), s, q);
            pos = samplePos(k) * (1.0f - s) + samplePos(k1) * s;
        }
        return true;
    }
    if (const uint8_t* record = rule.CompressedError()) {
        if (k < 0) k = 0;
        auto stream = [&](int axis) -> const uint8_t* {
            // Six 16-bit offsets, three for position and then three for rotation, count from the
            // start of the record. Zero or a negative offset yields a null stream.
            const int16_t off = studio::ReadI16(record + studio::ikrule::kCompressedOffsets + 2 * axis);
            return off > 0 ? record + off : nullptr;
        };
        auto scale = [&](int axis) {
            return studio::ReadF32(record + studio::ikrule::kCompressedScales + 4 * axis);
        };
        for (int axis = 0; axis < 3; ++axis) {
            float p0 = 0.0f, p1 = 0.0f;
            // p0 and p1 are the axis values at k and k + 1, mixed by the frame fraction.
            Studio_ReadAnimStream(k, stream(axis), scale(axis), p0, p1);
            pos[axis] = p0 * (1.0f - s) + p1 * s;
        }
        EulerRadians a, b;
        for (int axis = 0; axis < 3; ++axis) {
            float r0 = 0.0f, r1 = 0.0f;
            Studio_ReadAnimStream(k, stream(3 + axis), scale(3 + axis), r0, r1);
            (&a.x)[axis] = r0;
            (&b.x)[axis] = r1;
        }
        // Angles are turned into quaternions before blending; when both frames agree, one
        // conversion is enough.
        if (a.x != b.x || a.y != b.y || a.z != b.z) {
            Quaternion qa, qb;
            Quaternion_FromEulerRadians(a, qa);
            Quaternion_FromEulerRadians(b, qb);
            Quaternion_Blend(qa, qb, s, q);
        } else {
            Quaternion_FromEulerRadians(a, q);
        }
        return true;
    }
    // Without error data the computed ramp weight is discarded, and pos and q stay as the caller
    // passed them.
    weight = 0.0f;
    return false;
}

bool Studio_BuildIKRule(CStudioHeader* hdr, const StudioSequenceDesc&, int32_t sequence, float cycle,
                        int32_t ruleIndex, const float*, const StudioAnimDesc animations[4],
                        const float weights[4], IKActiveRule& out) {
    out = IKActiveRule{};
    out.index = ruleIndex;
    // The first animation supplies the reference rule count, so it must be valid even when its
    // weight is 0.
    if (!hdr || !animations[0].IsValid()) return false;
    const int32_t ruleCount = animations[0].NumIKRules();

    // Window: the weighted average of the animations' windows, each moved
    // by a whole cycle when it lies on the other side of the loop point
    // from the first one, so 0.95 and 0.05 average to 1.0 and not 0.5.
    bool haveFirst = false;
    float firstStart = 0.0f;
    StudioIKRule rules[4];  // of the animations with a weight
    for (int i = 0; i < 4; ++i) {
        if (weights[i] == 0.0f) continue;
        if (!animations[i].IsValid()) return false;
        const int32_t n = animations[i].NumIKRules();
        // A rule index must name a rule in every weighted animation, and differing rule counts
        // mean the lists cannot be paired up.
        if (n <= ruleIndex || n != ruleCount) return false;
        rules[i] = hdr->AnimIKRule(animations[i], ruleIndex);
        const StudioIKRule& rule = rules[i];
        if (!rule.IsValid()) return false;
        if (!haveFirst) {
            haveFirst = true;
            firstStart = rule.Start();
        }
        float f = 0.0f;
        if (rule.Start() - firstStart > 0.5f)
            f = -1.0f;
        else if (firstStart - rule.Start() > 0.5f)
            f = 1.0f;
        const float w = weights[i];
        // The four times shift together, so the window keeps its length. Nothing divides by the
        // weight sum here, so the weights must add up to 1.
        out.start += (rule.Start() + f) * w;
        out.peak += (rule.Peak() + f) * w;
        out.tail += (rule.Tail() + f) * w;
        out.end += (rule.End() + f) * w;
    }
    if (!haveFirst) return false;
    // Shifting can push the average out of 0..1. Starts 0.98 and 0.06 at equal weights average as
    // 0.98 and 1.06 to 1.02, which becomes 0.02. This has to precede the ramp, which reads these
    // fields.
    if (out.start > 1.0f) {
        out.start -= 1.0f, out.peak -= 1.0f, out.tail -= 1.0f, out.end -= 1.0f;
    } else if (out.start < 0.0f) {
        out.start += 1.0f, out.peak += 1.0f, out.tail += 1.0f, out.end += 1.0f;
    }

    out.weight = Studio_IKInstanceRamp(out, cycle);
    if (out.weight <= 0.001f) {
        // With a zero first weight the loop above never loaded rules[0], so the rule is fetched
        // here and may turn out null.
        const StudioIKRule rule0 = weights[0] != 0.0f ? rules[0] : hdr->AnimIKRule(animations[0], ruleIndex);
        // Ground rules covering most of the cycle stay present outside their
        // window, so the foot keeps its ground contact between steps.
        if (!rule0.IsValid() || rule0.Type() != studio::ikrule::kGround || out.end - out.start <= 0.75f)
            return false;
        out.weight = 0.001f;
        // Error data is now read just before the window's end, where the contact was last held.
        cycle = out.end - 0.001f;
    }

    out.pos = Vector();
    out.q = Quaternion();
    // Same unwrapping as in the ramps, so x compares directly with a window that passes 1.
    const float x = (out.end > 1.0f && cycle < out.start) ? cycle + 1.0f : cycle;
    out.inWindow = (x >= out.peak && x < out.end) ? 1.0f : 0.0f;

    float total = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float w = weights[i];
        if (w == 0.0f) continue;
        const StudioIKRule& rule = rules[i];
        // Type, chain, bone and slot cannot be averaged, so the last weighted animation decides
        // them, while height, floor and radius are weighted sums.
        out.type = rule.Type();
        out.chain = rule.Chain();
        out.bone = rule.Bone();
        out.slot = rule.Slot();
        out.height += w * rule.Height();
        out.floor += w * rule.Floor();
        out.radius += w * rule.Radius();
        // With tail 0.6 and end 0.8, x = 0.65 contributes a quarter of this animation's weight.
        if (x > out.tail && x < out.end) out.release += w * (x - out.tail) / (out.end - out.tail);
        switch (rule.Type()) {
            case studio::ikrule::kBoneRelative:
            case studio::ikrule::kLock:
            case studio::ikrule::kGround:
            case studio::ikrule::kAttachmentRule: {
                Vector p;
                Quaternion rq;
                float ruleWeight = 0.0f;
                // False here means this animation's own window is ramped out or has no data; its
                // weight then stays out of the total.
                if (Studio_IKRuleError(hdr, rule, animations[i], cycle, p, rq, ruleWeight)) {
                    out.pos = out.pos + p * w;
                    Quaternion_AddAligned(out.q, w, rq, out.q);
                    total += w;
                }
                break;
            }
            default:
                // Other types need no error sample, but their weight must count or the total check
                // below would drop the rule.
                total += w;
                break;
        }
        out.latched = out.inWindow * out.weight;
        if (rule.Type() == studio::ikrule::kAttachmentRule) out.attachment = rule.AttachmentName();
    }
    if (total <= 0.0001f) return false;
    // Makes up for animations that gave no sample: if just one with weight 0.75 did, its position
    // was summed as 0.75 p and dividing by 0.75 restores p. Height, floor and radius need no
    // rescaling, as every weighted animation added to them.
    if (total < 0.999f) {
        out.pos = out.pos * (1.0f / total);
        Quaternion_Scale(out.q, 1.0f / total, out.q);
    }
    // The rule stores a bone index local to the sequence's model, while the pose is indexed by
    // master bone. A stored -1 means the root and is kept; -1 from the lookup means no such bone,
    // so the rule is dropped.
    if (out.type == studio::ikrule::kBoneRelative && out.bone != -1) {
        out.bone = hdr->MasterBoneOfSequence(sequence, out.bone);
        if (out.bone == -1) return false;
    }
    Quaternion_Normalize(out.q);
    // Error samples are the file's own floats: NaN or overflowing values
    // would carry into the pose through every chain the rule moves.
    for (int k = 0; k < 3; ++k)
        if (!std::isfinite(out.pos[k])) return false;
    // Tested after normalising, so a bad value produced by that step is caught as well.
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(out.q[k])) return false;
    return true;
}
