// Decal scripts from arbitrary text: the input is the whole of
// "scripts/decals_subrect.txt". The system reads it, a level start numbers
// its decals through the host's effects, and names taken from the text
// itself are chosen and translated; shutdown must leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame/engineinterfaces.h"
#include "host/fakeengine.h"
#include "plinth/dbg.h"
#include "render/decalemitter.h"
#include "tests/fuzz/fuzzreset.h"
#include "tests/fuzz/scratchfolder.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void Check(bool condition) {
    if (!condition) std::abort();
}

struct DecalLevel {
    DecalLevel() {
        SpewOutput_Set(Quiet);
        root = fuzzworld::ScratchFolder("decalscript");
        std::filesystem::create_directories(root / "scripts");
        engine.fileSystem.SetRoot(root.string());
        g_pFileSystem = &engine.fileSystem;
        g_pEngineEffects = &engine.engineEffects;
        g_pEngineRandom = &engine.random;
        engine.random.SetSeed(1);
    }

    host::FakeEngine engine;
    std::filesystem::path root;
    CDecalEmitterSystem decals;
};

// Up to a few words of the text, split at quotes, braces and white space:
// the names a script of this text would most likely define.
std::string WordAt(const std::string& text, size_t& cursor) {
    constexpr const char* kBreaks = " \t\r\n{}\"";
    const size_t start = text.find_first_not_of(kBreaks, cursor);
    if (start == std::string::npos) {
        cursor = text.size();
        return "";
    }
    const size_t stop = text.find_first_of(kBreaks, start);
    cursor = stop == std::string::npos ? text.size() : stop;
    return text.substr(start, cursor - start);
}

// Translations are keyed by a one-character name from the text, matched
// without regard to ASCII case; every other material is found in no script
// of this text and answers the name it was given. The nameable ones are
// those bytes, the empty name (material 0) and the two materials with a
// meaning of their own ('C' keeps the name, '-' clears it).
std::vector<char> NameableMaterials(const std::string& text) {
    auto fold = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c; };
    bool inText[256] = {};
    for (const char c : text) inText[fold(static_cast<uint8_t>(c))] = true;
    inText[0] = inText[fold('C')] = inText[static_cast<uint8_t>('-')] = true;
    std::vector<char> materials;
    for (int32_t m = 0; m < 256; ++m)
        if (inText[fold(static_cast<uint8_t>(m))]) materials.push_back(static_cast<char>(m));
    return materials;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DecalLevel s_Level;
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzworld::ReplaceFile(s_Level.root / "scripts" / "decals_subrect.txt", text.data(), text.size());

    CDecalEmitterSystem& decals = s_Level.decals;
    s_Level.engine.engineEffects.ClearDecals();
    decals.Init();
    Check(decals.ListCount() <= CDecalEmitterSystem::kMaxRecords);
    Check(decals.TranslationCount() <= CDecalEmitterSystem::kMaxRecords);
    decals.LevelInitBeforeEntities();
    Check(static_cast<int32_t>(s_Level.engine.engineEffects.DecalLookups().size()) == decals.EntryCount());

    size_t cursor = 0;
    for (int32_t word = 0; word < 8 && cursor < text.size(); ++word) {
        const std::string name = WordAt(text, cursor);
        for (int32_t draw = 0; draw < 4; ++draw) {
            const int32_t index = decals.ChooseDecalIndex(name.c_str());
            Check(index == -1 || (index >= 0 && index < s_Level.engine.engineEffects.DecalCount()));
        }
    }
    const std::vector<char> materials = NameableMaterials(text);
    for (const char* impact : {"Impact.Concrete", "impact.CONCRETE"}) {
        for (const char material : materials) {
            const char* translated = decals.TranslateDecalName(impact, material);
            Check(translated != nullptr);
            // A translation is the name of a list the system owns, so
            // it can be read and chosen from.
            if (translated != impact && translated[0]) {
                const int32_t index = decals.ChooseDecalIndex(translated);
                Check(index >= -1 && index < s_Level.engine.engineEffects.DecalCount());
            }
        }
    }

    decals.Shutdown();
    Check(decals.EntryCount() == 0 && decals.ListCount() == 0 && decals.TranslationCount() == 0);
    // The engine's decals numbered by this level go with its records.
    fuzzworld::Forget(s_Level.engine);
    return 0;
}
