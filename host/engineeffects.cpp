/*
 * Keeps records of the lights and decals the client asks for, where a real engine would draw them.
 * Light requests are logged and then served from one of two keyed pools, whose used records stay
 * packed at the front. Decal names are numbered in order of first appearance, and a shot looks up
 * its name in that numbering when it is fired. Forget empties all of this, and HoldsNothing tells
 * whether it is empty.
 */
#include "host/engineeffects.h"

namespace {

// The engine's decal names compare in ASCII without regard to case.
std::string DecalKey(const char* name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

}  // namespace

namespace host {

// The returned pointer leads into the pool's array. DropExpired may move another light into that
// slot, so a caller must not count on it still being the same light after an expiry pass.
dlight_t* FakeEngineEffects::Pool::Alloc(int32_t key) {
    dlight_t* light = nullptr;
    for (int32_t i = 0; i < used; ++i) {
        if (lights[i].key == key) {
            light = &lights[i];
            break;
        }
    }
    if (!light) {
        // Reached only for a new key; a full pool still serves the keys it holds.
        if (used >= kMaxDlights) return nullptr;
        light = &lights[used++];
    }
    *light = dlight_t{};
    // Set after the reset, which wipes the key along with the rest, even for a light that is being
    // reused.
    light->key = key;
    return light;
}

const dlight_t* FakeEngineEffects::Pool::Find(int32_t key) const {
    for (int32_t i = 0; i < used; ++i)
        if (lights[i].key == key) return &lights[i];
    return nullptr;
}

void FakeEngineEffects::Pool::DropExpired(float now) {
    // Keeps the used records packed at the front, in their order.
    int32_t kept = 0;
    // A light whose die time equals now survives. With now at 5.0 and die times 4.9, 5.0 and 6.0,
    // the last two move to slots 0 and 1 and used becomes 2.
    for (int32_t i = 0; i < used; ++i)
        if (!(lights[i].die < now)) lights[kept++] = lights[i];
    // Clears the slots behind the kept lights, which still hold stale copies.
    for (int32_t i = kept; i < used; ++i) lights[i] = dlight_t{};
    used = kept;
}

dlight_t* FakeEngineEffects::CL_AllocDlight(int32_t key) {
    // Logged ahead of the allocation, so a request that a full pool refuses is recorded as well.
    m_allocations.push_back(key);
    if (m_frameLog) m_frameLog->push_back("AllocDlight " + std::to_string(key));
    return m_dlights.Alloc(key);
}

dlight_t* FakeEngineEffects::CL_AllocElight(int32_t key) {
    m_elightAllocations.push_back(key);
    if (m_frameLog) m_frameLog->push_back("AllocElight " + std::to_string(key));
    return m_elights.Alloc(key);
}

const dlight_t* FakeEngineEffects::Find(int32_t key) const { return m_dlights.Find(key); }

const dlight_t* FakeEngineEffects::FindElight(int32_t key) const { return m_elights.Find(key); }

void FakeEngineEffects::DropExpired(float now) {
    m_dlights.DropExpired(now);
    m_elights.DropExpired(now);
}

// Pointers handed out earlier now lead to cleared records. The attached frame log and the count of
// active-light queries are left alone.
void FakeEngineEffects::Forget() {
    m_dlights = Pool{};
    m_elights = Pool{};
    m_allocations.clear();
    m_elightAllocations.clear();
    m_decalShots.clear();
    m_playerDecalShots.clear();
    ClearDecals();
}

void FakeEngineEffects::DecalShoot(int32_t decalIndex, int32_t entityIndex, const model_t* model,
                                   const Vector& origin, const QAngle& angles) {
    DecalShot shot;
    shot.decalIndex = decalIndex;
    shot.entityIndex = entityIndex;
    shot.model = model;
    shot.origin = origin;
    shot.angles = angles;
    // The name is copied into the shot, so it survives a later ClearDecals; an unknown index
    // leaves it empty.
    if (const char* name = Draw_DecalNameFromIndex(decalIndex)) shot.name = name;
    m_decalShots.push_back(shot);
}

void FakeEngineEffects::DecalShootAt(int32_t decalIndex, int32_t entityIndex, const model_t* model,
                                     const Vector& origin, const QAngle& angles, const Vector& position,
                                     const Vector* sAxis, int32_t flags) {
    // DecalShoot appends the common part, and the point details are then filled in on that same
    // last entry, so one call makes one shot.
    DecalShoot(decalIndex, entityIndex, model, origin, angles);
    DecalShot& shot = m_decalShots.back();
    shot.atPoint = true;
    shot.position = position;
    shot.hasSAxis = sAxis != nullptr;
    if (sAxis) shot.sAxis = *sAxis;
    shot.flags = flags;
}

int32_t FakeEngineEffects::DecalIndexOf(const char* name) const {
    if (!name) return -1;
    const auto found = m_decalIndexes.find(DecalKey(name));
    return found == m_decalIndexes.end() ? -1 : found->second;
}

int32_t FakeEngineEffects::AddDecal(const char* name) {
    if (!name) name = "";
    const int32_t known = DecalIndexOf(name);
    if (known >= 0) return known;
    // The map's size before insertion is the new index, and it matches the name's place in
    // m_decalNames because both grow together. "Blood" followed by "BLOOD" gives 0 twice, and the
    // stored spelling stays "Blood".
    const auto index = static_cast<int32_t>(m_decalIndexes.size());
    m_decalIndexes.emplace(DecalKey(name), index);
    m_decalNames.emplace_back(name);
    return index;
}

const char* FakeEngineEffects::Draw_DecalNameFromIndex(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= m_decalNames.size()) return nullptr;
    // Good until the next name is added or the numbering is cleared, since either may move or free
    // the string.
    return m_decalNames[static_cast<size_t>(index)].c_str();
}

int32_t FakeEngineEffects::Draw_DecalIndexFromName(const char* name) {
    // Lookups are logged here and not in AddDecal, so names added ahead of time don't appear as
    // asked for.
    m_decalLookups.emplace_back(name ? name : "");
    return AddDecal(name);
}

void FakeEngineEffects::ClearDecals() {
    m_decalIndexes.clear();
    m_decalLookups.clear();
    m_decalNames.clear();
}

std::vector<FakeEngineEffects::DecalShot> FakeEngineEffects::PointDecalShots() const {
    std::vector<DecalShot> shots;
    for (const DecalShot& shot : m_decalShots)
        if (shot.atPoint) shots.push_back(shot);
    return shots;
}

void FakeEngineEffects::PlayerDecalShoot(IMaterial* material, int32_t userData, int32_t entityIndex,
                                         const model_t* model, const Vector& modelOrigin, const QAngle& modelAngles,
                                         const Vector& position, const Vector*, int32_t flags, uint8_t r, uint8_t g,
                                         uint8_t b, uint8_t a) {
    // Filled by position, so the order must follow the fields of PlayerDecalShot. The texture axis
    // is not recorded.
    PlayerDecalShot shot{material, userData, entityIndex, model, modelOrigin, modelAngles, position, flags, {}};
    shot.rgba[0] = r;
    shot.rgba[1] = g;
    shot.rgba[2] = b;
    shot.rgba[3] = a;
    m_playerDecalShots.push_back(shot);
}

int32_t FakeEngineEffects::CL_GetActiveDLights(dlight_t* out[kMaxActiveDynamicLights]) {
    ++m_activeLightQueries;
    int32_t n = 0;
    // Stops at the room in `out`; entries past the returned count are left untouched. The pointers
    // are to the pool's own records, not copies.
    for (int32_t i = 0; i < m_dlights.used && n < kMaxActiveDynamicLights; ++i) out[n++] = &m_dlights.lights[i];
    return n;
}

// Has to test the same members that Forget clears, so a container added to one belongs in the
// other.
bool FakeEngineEffects::HoldsNothing() const {
    return m_dlights.used == 0 && m_elights.used == 0 && m_allocations.empty() &&
           m_elightAllocations.empty() && m_decalShots.empty() && m_playerDecalShots.empty() &&
           m_decalIndexes.empty() && m_decalLookups.empty() && m_decalNames.empty();
}

}  // namespace host
