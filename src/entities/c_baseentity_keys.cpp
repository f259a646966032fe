// Settings a client-only entity reads from its block of the map's entity
// text. Subclasses take their own keys in SetKeyValue and hand the rest to
// the base.
#include <cstring>

#include "entities/c_baseentity.h"
#include "frame/mapentities.h"
#include "frame/sharedutil.h"
#include "lattice/strtools.h"

namespace {

// Room for three floats printed with "%f" at the far end of their range
// (about 47 characters each) with their separators.
constexpr int32_t kKeyFormatBytes = 256;

// `key` holds `length` characters that count; letter case does not.
bool KeyIs(const char* key, size_t length, const char* name) {
    if (std::strlen(name) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char a = key[i];
        char b = name[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

int32_t ReadKeyInt(const char* value) {
    int32_t v = 0;
    Parse_IntArray(&v, 1, value);
    return v;
}

}  // namespace

bool C_BaseEntity::ReadMapKeys(CEntityMapData* mapData) {
    if (!mapData) return false;
    MapToken key;
    MapToken value;
    if (!mapData->RewindAndGetKey(key, value)) return false;
    do {
        SetKeyValue(key, value);
    } while (mapData->GetNextKey(key, value));
    return false;
}

bool C_BaseEntity::SetKeyVector(const char* key, float x, float y, float z) {
    char text[kKeyFormatBytes];
    V_FormatN(text, sizeof text, "%f %f %f", x, y, z);
    return SetKeyValue(key, text);
}

bool C_BaseEntity::SetKeyFloat(const char* key, float value) {
    char text[kKeyFormatBytes];
    V_FormatN(text, sizeof text, "%f", value);
    return SetKeyValue(key, text);
}

bool C_BaseEntity::SetKeyValue(const char* key, const char* value) {
    if (!key) return false;
    // Editors tell apart repeated keys with "#" and a suffix; only the part
    // before it names the setting. The key is measured rather than cut in
    // place, so callers may pass texts they cannot have written to.
    const size_t length = std::strcspn(key, "#");

    if (KeyIs(key, length, "rendercolor") || KeyIs(key, length, "rendercolor32")) {
        uint8_t rgba[4];
        Parse_Color32(rgba, value);
        SetRenderTint(rgba[0], rgba[1], rgba[2], m_clrRender[3]);
        return true;
    }
    if (KeyIs(key, length, "renderamt")) {
        SetRenderTintAlpha(static_cast<uint8_t>(ReadKeyInt(value) & 0xFF));
        return true;
    }
    if (KeyIs(key, length, "disableshadows")) {
        // Set directly: the shadow follows at the entity's next refresh.
        if (ReadKeyInt(value) != 0) m_fEffects |= EF_NOSHADOW;
        return true;
    }
    if (KeyIs(key, length, "mins")) {
        Vector mins;
        Parse_Vector3(mins, value);
        const Vector maxs = m_Collision.GetBoxMaxs();
        m_Collision.SetCollisionBox(mins, maxs);
        return true;
    }
    if (KeyIs(key, length, "maxs")) {
        Vector maxs;
        Parse_Vector3(maxs, value);
        const Vector mins = m_Collision.GetBoxMins();
        m_Collision.SetCollisionBox(mins, maxs);
        return true;
    }
    if (KeyIs(key, length, "disablereceiveshadows")) {
        if (ReadKeyInt(value) != 0) m_fEffects |= EF_NORECEIVESHADOW;
        return true;
    }
    if (KeyIs(key, length, "nodamageforces")) {
        if (ReadKeyInt(value) != 0) m_iEFlags |= EFL_NO_DAMAGE_FORCES;
        return true;
    }
    if (KeyIs(key, length, "angle")) {
        // A single yaw that keeps the pitch and roll already set. A value
        // whose whole part is -1 means straight up, any other negative one
        // straight down.
        float yaw = 0.0f;
        Parse_FloatArray(&yaw, 1, value);
        char angles[kKeyFormatBytes];
        if (yaw >= 0.0f)
            V_FormatN(angles, sizeof angles, "%f %f %f", m_angRotation.x, yaw, m_angRotation.z);
        else if (yaw > -2.0f && yaw <= -1.0f)
            V_FormatN(angles, sizeof angles, "-90 0 0");
        else
            V_FormatN(angles, sizeof angles, "90 0 0");
        return SetKeyValue("angles", angles);
    }
    if (KeyIs(key, length, "angles")) {
        Vector v;
        Parse_Vector3(v, value);
        SetWorldRotation(QAngle(v.x, v.y, v.z));
        return true;
    }
    if (KeyIs(key, length, "origin")) {
        Vector origin;
        Parse_Vector3(origin, value);
        SetWorldPosition(origin);
        return true;
    }
    return false;
}

void C_BaseEntity::SetRenderTint(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint8_t tint[4] = {r, g, b, a};
    if (std::memcmp(m_clrRender, tint, sizeof tint) != 0) std::memcpy(m_clrRender, tint, sizeof tint);
}

void C_BaseEntity::SetRenderTintAlpha(uint8_t a) {
    SetRenderTint(m_clrRender[0], m_clrRender[1], m_clrRender[2], a);
}
