// Feeds arbitrary bytes to the key-value text reader, with and without
// escapes, then walks, converts, copies, writes and releases what it built,
// and reads every tree as a weapon script, the engine's and the game's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "entities/weaponscript.h"
#include "game/weapons/weapon_info.h"
#include "lattice/keyvalues.h"
#include "lattice/utldatabuffer.h"
#include "plinth/dbg.h"

namespace {

void Quiet(SpewType, int, const char*) {}

void Exercise(KeyValues* kv, int depth) {
    for (KeyValues* child = kv->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (child->GetFirstChild()) {
            if (depth < 8) Exercise(child, depth + 1);
            continue;
        }
        child->IntAt();
        child->FloatAt();
        child->Uint64At();
        child->ColorAt();
        child->WideStringAt();
        child->StringAt();
    }
    kv->LookupPath(kv->GetFirstChild() ? kv->GetFirstChild()->NameText() : "x");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_quiet = (SpewOutput_Set(&Quiet), true);
    (void)s_quiet;
    if (size > (1u << 20)) return 0;
    for (int escapes = 0; escapes < 2; ++escapes) {
        CUtlDataBuffer text(data, static_cast<int>(size), CUtlDataBuffer::READ_ONLY | CUtlDataBuffer::TEXT_MODE);
        KeyValues* kv = new KeyValues("fuzz");
        kv->SetEscapes(escapes != 0);
        kv->LoadFromBuffer("fuzz.txt", text);

        CUtlDataBuffer out(0, 0, CUtlDataBuffer::TEXT_MODE);
        for (KeyValues* top = kv; top; top = top->GetNextSibling()) {
            Exercise(top, 0);
            FileWeaponInfo_t info;
            info.ParseScript(top, top->NameText());
            // Every text of the game's record stays terminated within its
            // field, whatever the script held.
            qm::weapon::info game;
            game.ParseScript(top, top->NameText());
            if (std::memchr(game.szAnimationPrefix, 0, sizeof game.szAnimationPrefix) == nullptr) __builtin_trap();
            for (const qm::weapon::attack* a : {&game.primary, &game.secondary}) {
                if (std::memchr(a->prefix, 0, sizeof a->prefix) == nullptr) __builtin_trap();
                if (std::memchr(a->projectile_model, 0, sizeof a->projectile_model) == nullptr) __builtin_trap();
                for (const auto& sound : a->sounds)
                    if (std::memchr(sound, 0, sizeof sound) == nullptr) __builtin_trap();
            }
            top->RecursiveSaveToFile(nullptr, nullptr, &out, 0);
        }
        KeyValues* copy = kv->Clone();
        // What was written reads back without trouble.
        KeyValues* again = new KeyValues("again");
        again->SetEscapes(escapes != 0);
        CUtlDataBuffer reread(out.Base(), out.MaxPut(), CUtlDataBuffer::READ_ONLY | CUtlDataBuffer::TEXT_MODE);
        again->LoadFromBuffer("again.txt", reread);

        again->Destroy();
        copy->Destroy();
        kv->Destroy();
    }
    return 0;
}
