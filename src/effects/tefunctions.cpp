/*
 * Logs temp-entity calls in a fixed ring that can be searched by function name. Each TE_ function
 * builds a temporary Call, which claims a slot and appends the arguments to separate vector,
 * integer and float lists in the order they are chained. The query functions walk the ring from
 * its oldest record, and once it is full each new call replaces the oldest one.
 */
#include "effects/tefunctions.h"

#include <cstring>

#include "effects/recipientfilter.h"

namespace {

TempEntCallRecord g_Calls[kTempEntCallRecords];
// Slot of the oldest record; record i lives at (g_First + i) modulo the capacity, for i below
// g_Count.
int32_t g_First = 0;
int32_t g_Count = 0;

// Builds one record in the ring; arguments past a kind's room are dropped.
class Call {
public:
    // Until the ring is full, the slot after the newest record is taken. When full with g_First at
    // 0, slot 0 is reused and g_First becomes 1, so slot 0 is now reached last and counts as the
    // newest.
    Call(const char* function, const C_RecipientFilter& filter, float delay) {
        int32_t slot;
        if (g_Count < kTempEntCallRecords) {
            slot = (g_First + g_Count++) % kTempEntCallRecords;
        } else {
            slot = g_First;
            g_First = (g_First + 1) % kTempEntCallRecords;
        }
        // The slot is reset before filling so that nothing of an evicted call shows through in the
        // new record.
        m_r = &g_Calls[slot];
        *m_r = TempEntCallRecord();
        // Only the pointer is kept, so the name must outlive the record; the callers below pass
        // string literals.
        m_r->function = function;
        // The number of recipients is kept, not who they are.
        m_r->recipients = filter.GetRecipientCount();
        m_r->delay = delay;
    }
    Call& V(const Vector& v) {
        if (m_r->vectorCount < TempEntCallRecord::kMaxVectors) m_r->vectors[m_r->vectorCount++] = v;
        return *this;
    }
    // A null vector is stored as zeros rather than skipped, so the vectors after it keep their
    // index.
    Call& V(const Vector* v) { return V(v ? *v : Vector(0.0f, 0.0f, 0.0f)); }
    // Angles share the vector list, as x, y and z unchanged.
    Call& V(const QAngle& a) { return V(Vector(a.x, a.y, a.z)); }
    Call& V(const QAngle* a) { return a ? V(*a) : V(Vector(0.0f, 0.0f, 0.0f)); }
    Call& I(int32_t value) {
        if (m_r->intCount < TempEntCallRecord::kMaxInts) m_r->ints[m_r->intCount++] = value;
        return *this;
    }
    Call& F(float value) {
        if (m_r->floatCount < TempEntCallRecord::kMaxFloats) m_r->floats[m_r->floatCount++] = value;
        return *this;
    }

private:
    // Points into the ring, so it is good only while the chain runs; a later Call may claim the
    // same slot.
    TempEntCallRecord* m_r;
};

}  // namespace

void TE_ArmorRicochet(const C_RecipientFilter& filter, float delay, const Vector* position, const Vector* direction) {
    Call("TE_ArmorRicochet", filter, delay).V(position).V(direction);
}

// The colour takes ints 0 to 3 and the amount int 4.
void TE_BloodStream(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* direction,
                    int32_t r, int32_t g, int32_t b, int32_t a, int32_t amount) {
    Call("TE_BloodStream", filter, delay).V(origin).V(direction).I(r).I(g).I(b).I(a).I(amount);
}

void TE_BloodSprite(const C_RecipientFilter& filter, float delay, const Vector* origin, const Vector* direction,
                    int32_t r, int32_t g, int32_t b, int32_t a, int32_t size) {
    Call("TE_BloodSprite", filter, delay).V(origin).V(direction).I(r).I(g).I(b).I(a).I(size);
}

// Position in a list counts only arguments of that type: flags follows lifetime in the call but is
// int 3, right after count, while lifetime is float 0.
void TE_BreakModel(const C_RecipientFilter& filter, float delay, const Vector& origin, const QAngle& angles,
                   const Vector& size, const Vector& velocity, int32_t modelIndex, int32_t randomization,
                   int32_t count, float lifetime, int32_t flags) {
    Call("TE_BreakModel", filter, delay).V(origin).V(angles).V(size).V(velocity).I(modelIndex).I(randomization)
        .I(count).F(lifetime).I(flags);
}


// Height is float 0 and speed float 1, although two integers stand between them.
void TE_Bubbles(const C_RecipientFilter& filter, float delay, const Vector* mins, const Vector* maxs, float height,
                int32_t modelIndex, int32_t count, float speed) {
    Call("TE_Bubbles", filter, delay).V(mins).V(maxs).F(height).I(modelIndex).I(count).F(speed);
}

void TE_BubbleTrail(const C_RecipientFilter& filter, float delay, const Vector* mins, const Vector* maxs,
                    float waterHeight, int32_t modelIndex, int32_t count, float speed) {
    Call("TE_BubbleTrail", filter, delay).V(mins).V(maxs).F(waterHeight).I(modelIndex).I(count).F(speed);
}

void TE_DynamicLight(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t r, int32_t g,
                     int32_t b, int32_t exponent, float radius, float lifetime, float decay, int32_t lightIndex) {
    Call("TE_DynamicLight", filter, delay).V(origin).I(r).I(g).I(b).I(exponent).F(radius).F(lifetime).F(decay)
        .I(lightIndex);
}

// The normal is vector 1, and the last two integers are the material type and the local flag as 1
// or 0.
void TE_Explosion(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                  float scale, int32_t frameRate, int32_t flags, int32_t radius, int32_t magnitude,
                  const Vector* normal, uint8_t materialType, bool local) {
    Call("TE_Explosion", filter, delay).V(origin).I(modelIndex).F(scale).I(frameRate).I(flags).I(radius)
        .I(magnitude).V(normal).I(materialType).I(local ? 1 : 0);
}

// Vectors hold origin, angles, force and force position in that order. The surface type comes
// first among the integers, then the front colour and the back colour, each widened from bytes.
void TE_ShatterSurface(const C_RecipientFilter& filter, float delay, const Vector* origin, const QAngle* angles,
                       const Vector* force, const Vector* forcePosition, float width, float height,
                       float shardSize, int32_t surfaceType, uint8_t frontR, uint8_t frontG, uint8_t frontB,
                       uint8_t backR, uint8_t backG, uint8_t backB) {
    Call("TE_ShatterSurface", filter, delay).V(origin).V(angles).V(force).V(forcePosition).F(width).F(height)
        .F(shardSize).I(surfaceType).I(frontR).I(frontG).I(frontB).I(backR).I(backG).I(backB);
}

void TE_GlowSprite(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                   float lifetime, float size, float brightness) {
    Call("TE_GlowSprite", filter, delay).V(origin).I(modelIndex).F(lifetime).F(size).F(brightness);
}

// The entity is reduced to 1 for present or 0 for null, so the log holds no pointer to something
// that may be deleted.
void TE_Fizz(const C_RecipientFilter& filter, float delay, const C_BaseEntity* entity, int32_t modelIndex,
             int32_t density, int32_t current) {
    Call("TE_Fizz", filter, delay).I(entity ? 1 : 0).I(modelIndex).I(density).I(current);
}

void TE_KillPlayerAttachments(const C_RecipientFilter& filter, float delay, int32_t player) {
    Call("TE_KillPlayerAttachments", filter, delay).I(player);
}

void TE_LargeFunnel(const C_RecipientFilter& filter, float delay, const Vector* origin, int32_t modelIndex,
                    int32_t reversed) {
    Call("TE_LargeFunnel", filter, delay).V(origin).I(modelIndex).I(reversed);
}

void TE_MetalSparks(const C_RecipientFilter& filter, float delay, const Vector* position, const Vector* direction) {
    Call("TE_MetalSparks", filter, delay).V(position).V(direction);
}

void TE_EnergySplash(const C_RecipientFilter& filter, float delay, const Vector* position, const Vector* direction,
                     bool explosive) {
    Call("TE_EnergySplash", filter, delay).V(position).V(direction).I(explosive ? 1 : 0);
}











// Records held now, not calls ever made: it stops growing at the ring's capacity.
int32_t TempEntCalls_Count() { return g_Count; }

// Index 0 is the oldest record. The pointer refers to the slot itself, so a later call can
// overwrite what it shows once the ring is full.
const TempEntCallRecord* TempEntCalls_At(int32_t i) {
    if (i < 0 || i >= g_Count) return nullptr;
    return &g_Calls[(g_First + i) % kTempEntCallRecords];
}

// Searches from the newest backwards and compares the text of the names, so the most recent match
// wins. A null name or no match gives null.
const TempEntCallRecord* TempEntCalls_Last(const char* function) {
    for (int32_t i = g_Count - 1; i >= 0; --i) {
        const TempEntCallRecord* r = TempEntCalls_At(i);
        if (function && std::strcmp(r->function, function) == 0) return r;
    }
    return nullptr;
}

// Evicted calls are not counted, so after many calls the result can be lower than the number made.
// A null name gives 0.
int32_t TempEntCalls_CountOf(const char* function) {
    int32_t n = 0;
    for (int32_t i = 0; i < g_Count; ++i)
        if (function && std::strcmp(TempEntCalls_At(i)->function, function) == 0) ++n;
    return n;
}

// Old contents stay in the slots but cannot be reached, since TempEntCalls_At refuses every index
// while the count is 0; each slot is reset when it is next claimed.
void TempEntCalls_Clear() {
    g_First = 0;
    g_Count = 0;
}
