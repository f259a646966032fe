/*
 * Reads the decal script into weighted lists and a table from surface type to list, then answers
 * impact requests from them. Init loads the script, and LevelInitBeforeEntities later asks the
 * engine for each entry's index; a choice made before that gives -1. A name from
 * TranslateDecalName can be handed to ChooseDecalIndex. Lists hold positions in m_AllDecals and
 * translations hold positions in m_DecalLists, so FreeAll empties them all together.
 */
#include "render/decalemitter.h"

#include <cstring>

#include "engine/enginerender.h"
#include "frame/engineinterfaces.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "trellis/trellis.h"

namespace {

constexpr const char* kTranslationSection = "TranslationData";
// The one logical name that surfaces translate; every other impact keeps its
// own name.
constexpr const char* kTranslatedImpact = "Impact.Concrete";

constexpr const char* kUnableToLoad = "CDecalEmitterSystem::LoadDecalsFromScript:  Unable to load '%s'\n";
constexpr const char* kMissingSection =
    "CDecalEmitterSystem::LoadDecalsFromScript:  Script '%s' missing section '%s'\n";

CDecalEmitterSystem g_DecalEmitterSystem;

// Draws from the engine's stream so a seeded engine repeats its choices;
// before start-up binds it, the platform's stream stands in.
float DrawUpTo(float high) {
    return g_pEngineRandom ? g_pEngineRandom->RandomFloat(0.0f, high) : RandomFloat(0.0f, high);
}

// A section, as opposed to a key with a value.
bool IsSection(KeyValues* node) { return node->GetValueType() == KeyValues::TYPE_NONE; }

}  // namespace

IDecalEmitterSystem* decalsystem() { return &g_DecalEmitterSystem; }

CDecalEmitterSystem::CDecalEmitterSystem()
    : CAutoGameSystem("CDecalEmitterSystem"),
      m_DecalLists(StringPtr_LessNoCase),
      m_GameMaterialTranslation(StringPtr_LessNoCase) {}

CDecalEmitterSystem::~CDecalEmitterSystem() { FreeAll(); }

bool CDecalEmitterSystem::Init() {
    LoadDecalsFromScript(kScriptFile);
    return true;
}

void CDecalEmitterSystem::Shutdown() { FreeAll(); }

// Runs from both Shutdown and the destructor; the second run finds empty tables. Deleting the keys
// leaves them dangling in each map until its nodes are dropped, so nothing may search a map in
// between.
void CDecalEmitterSystem::FreeAll() {
    m_DecalNames.Purge();
    for (auto i = m_DecalLists.LeftmostNode(); i != DecalListMap::InvalidIndex();
         i = m_DecalLists.SuccessorOf(i)) {
        delete[] m_DecalLists.Key(i);
        delete m_DecalLists[i];
    }
    m_DecalLists.FreeAll();
    m_AllDecals.ClearAndFree();
    for (auto i = m_GameMaterialTranslation.LeftmostNode(); i != TranslationMap::InvalidIndex();
         i = m_GameMaterialTranslation.SuccessorOf(i))
        delete[] m_GameMaterialTranslation.Key(i);
    m_GameMaterialTranslation.FreeAll();
}

char* CDecalEmitterSystem::CopyText(const char* text) {
    const size_t length = std::strlen(text) + 1;
    char* copy = new char[length];
    std::memcpy(copy, text, length);
    return copy;
}

void CDecalEmitterSystem::LevelInitBeforeEntities() {
    // Without the engine's effects interface the entries keep the index they had, -1 at first. A
    // material used by several lists is asked for once per entry, since each entry stores its own
    // index.
    if (!g_pEngineEffects) return;
    for (DecalEntry& entry : m_AllDecals)
        entry.index = g_pEngineEffects->Draw_DecalIndexFromName(m_DecalNames.String(entry.name));
}

// ---- The script ----------------------------------------------------------------

void CDecalEmitterSystem::LoadDecalsFromScript(const char* path) {
    KeyValues* script = new KeyValues(path);
    if (!script->LoadFromFile(g_pFileSystem, path)) {
        Msg(kUnableToLoad, path);
        Msg(kMissingSection, path, kTranslationSection);
        script->Destroy();
        return;
    }

    // Translations wait until the lists are in, because AddTranslations looks lists up by name and
    // the section may stand before them in the script.
    KeyValues* translations = nullptr;
    for (KeyValues* section = script->GetFirstChild(); section; section = section->GetNextSibling()) {
        if (!IsSection(section)) continue;
        if (V_CompareNoCase(section->GetName(), kTranslationSection) == 0) {
            translations = section;
            continue;
        }
        if (!AddDecalList(path, section)) break;
    }

    if (!translations)
        Msg(kMissingSection, path, kTranslationSection);
    else
        AddTranslations(path, translations);
    script->Destroy();
}

bool CDecalEmitterSystem::AddDecalList(const char* path, KeyValues* section) {
    if (m_DecalLists.Count() >= kMaxRecords) {
        Msg("CDecalEmitterSystem::LoadDecalsFromScript:  Script '%s' has more than %d decal lists; '%s' and "
            "the rest are ignored\n",
            path, kMaxRecords, section->GetName());
        return false;
    }
    auto* indexes = new CUtlVector<int32_t>();
    bool complete = true;
    for (KeyValues* key = section->GetFirstChild(); key; key = key->GetNextSibling()) {
        const char* material = key->GetName();
        // A material already in the pool takes no new number, so it is still accepted when the
        // pool is full; only a new name ends the list.
        if (m_DecalNames.Find(material) == UTL_INVAL_SYMBOL && m_DecalNames.Count() >= kMaxRecords) {
            Msg("CDecalEmitterSystem::LoadDecalsFromScript:  Script '%s' names more than %d decal materials; "
                "'%s' and the rest are ignored\n",
                path, kMaxRecords, material);
            // The entries read so far still go in as a shorter list; returning false makes the
            // caller stop reading sections.
            complete = false;
            break;
        }
        DecalEntry entry;
        entry.name = m_DecalNames.AddString(material);
        entry.weight = key->GetFloat();
        indexes->Append(m_AllDecals.Append(entry));
    }
    // A second list of the same name goes in beside the first; a lookup
    // finds one of them.
    m_DecalLists.Insert(CopyText(section->GetName()), indexes);
    return complete;
}

void CDecalEmitterSystem::AddTranslations(const char* path, KeyValues* section) {
    for (KeyValues* key = section->GetFirstChild(); key; key = key->GetNextSibling()) {
        const char* listName = key->GetString();
        if (!listName[0]) continue;
        const auto list = m_DecalLists.Find(listName);
        if (list == DecalListMap::InvalidIndex()) {
            Msg("CDecalEmitterSystem::LoadDecalsFromScript:  Translation for game material type '%s' "
                "references unknown decal '%s'\n",
                key->GetName(), listName);
            continue;
        }
        if (m_GameMaterialTranslation.Count() >= kMaxRecords) {
            Msg("CDecalEmitterSystem::LoadDecalsFromScript:  Script '%s' has more than %d translations; the "
                "rest are ignored\n",
                path, kMaxRecords);
            return;
        }
        // The value is the list's position in m_DecalLists, so a list must not be removed while a
        // translation refers to it.
        m_GameMaterialTranslation.Insert(CopyText(key->GetName()), list);
    }
}

// ---- Choices -------------------------------------------------------------------

int32_t CDecalEmitterSystem::ChooseDecalIndex(const char* name) {
    if (!name || !name[0]) return -1;
    const auto list = m_DecalLists.Find(name);
    if (list == DecalListMap::InvalidIndex()) return -1;
    const CUtlVector<int32_t>& indexes = *m_DecalLists[list];
    if (indexes.IsEmpty()) return -1;

    // One pass keeps each entry with chance weight / (sum so far), which
    // picks every entry with chance weight / total.
    float sum = 0.0f;
    // With weights 1 and 3, the first entry is taken outright; the second raises the sum to 4 and
    // replaces it when a draw from 0 to 4 falls below 3, a chance of 3/4. An entry of weight 0
    // loses to an earlier weighted one, and if all weights are 0 the last entry is chosen.
    int32_t chosen = -1;
    for (int32_t entry : indexes) {
        const float weight = m_AllDecals[entry].weight;
        const int32_t previous = chosen;
        chosen = entry;
        // Before any weight, the entry has nothing to lose to.
        const int32_t fallback = sum != 0.0f ? previous : entry;
        sum += weight;
        if (sum != 0.0f && !(DrawUpTo(sum) < weight)) chosen = fallback;
    }
    return m_AllDecals[chosen].index;
}

const char* CDecalEmitterSystem::TranslateDecalName(const char* name, char gameMaterial) {
    // These cases hand back the caller's own pointer, as does a type with no translation below.
    // Otherwise the result is a literal or a key owned by m_DecalLists, valid until FreeAll.
    if (!name || gameMaterial == 'C' || V_CompareNoCase(name, kTranslatedImpact) != 0) return name;
    if (gameMaterial == '-') return "";
    // The map is keyed by text, so the single character becomes a one-letter string for the
    // lookup.
    const char type[2] = {gameMaterial, '\0'};
    const auto translation = m_GameMaterialTranslation.Find(type);
    if (translation == TranslationMap::InvalidIndex()) return name;
    return m_DecalLists.Key(m_GameMaterialTranslation[translation]);
}
