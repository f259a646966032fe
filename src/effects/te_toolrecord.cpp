/*
 * Collects one temp-entity call as key/value pairs and hands it to the tools when the object goes
 * out of scope. Whether tools record is asked once, in the constructor; a null record then turns
 * every setter into a no-op that still returns the object, so calls can be chained
 * unconditionally.
 */
#include "effects/te_toolrecord.h"

#include <cstdio>

#include "engine/enginerender.h"
#include "engine/globals.h"
#include "frame/clienttools.h"
#include "frame/engineinterfaces.h"
#include "frame/toolframework.h"
#include "lattice/color.h"
#include "lattice/keyvalues.h"

CTEToolRecord::CTEToolRecord(int32_t code, const char* name) {
    if (!ClientTools()->IsInRecordingMode()) return;
    m_pRecord = new KeyValues("TempEntity");
    m_pRecord->SetInt("te", code);
    m_pRecord->SetString("name", name ? name : "");
    m_pRecord->SetFloat("time", g_pGlobals ? g_pGlobals->curtime : 0.0f);
}

CTEToolRecord::~CTEToolRecord() {
    if (!m_pRecord) return;
    // Posting comes before Destroy because the message carries the pointer itself.
    ToolFramework_PostMessage(0, m_pRecord);
    m_pRecord->Destroy();
}

CTEToolRecord& CTEToolRecord::Vec(const char* prefix, const Vector& v) {
    if (!m_pRecord) return *this;
    // Room for a prefix of up to 30 characters plus the axis letter and terminator; a longer one
    // would lose the letter that keeps the three keys apart.
    char key[32];
    const float parts[3] = {v.x, v.y, v.z};
    const char axes[3] = {'x', 'y', 'z'};
    for (int32_t i = 0; i < 3; ++i) {
        std::snprintf(key, sizeof key, "%s%c", prefix, axes[i]);
        m_pRecord->SetFloat(key, parts[i]);
    }
    return *this;
}

CTEToolRecord& CTEToolRecord::Angles(const QAngle& a) { return Vec("angles", Vector(a.x, a.y, a.z)); }

CTEToolRecord& CTEToolRecord::Float(const char* key, float value) {
    if (m_pRecord) m_pRecord->SetFloat(key, value);
    return *this;
}

CTEToolRecord& CTEToolRecord::Int(const char* key, int32_t value) {
    if (m_pRecord) m_pRecord->SetInt(key, value);
    return *this;
}

CTEToolRecord& CTEToolRecord::String(const char* key, const char* value) {
    if (m_pRecord) m_pRecord->SetString(key, value ? value : "");
    return *this;
}

CTEToolRecord& CTEToolRecord::Model(int32_t modelIndex) {
    if (!m_pRecord) return *this;
    // A missing model interface, an unknown index and a nameless model all end as an empty string,
    // so the key is present in every record.
    const model_t* model = g_pModelInfo ? g_pModelInfo->GetModel(modelIndex) : nullptr;
    const char* name = model ? g_pModelInfo->GetModelName(model) : nullptr;
    return String("model", name ? name : "");
}

CTEToolRecord& CTEToolRecord::Rgba(const char* key, int32_t r, int32_t g, int32_t b, int32_t a) {
    if (!m_pRecord) return *this;
    // Clamps instead of wrapping: 300 becomes 255 and -5 becomes 0.
    const auto byte = [](int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    m_pRecord->SetColor(key, Color(byte(r), byte(g), byte(b), byte(a)));
    return *this;
}
