// What ragdoll code asks of non-player characters. The character entity
// itself comes later; until then no character's ragdoll is important.
#pragma once

class C_BaseEntity;

class C_AI_BaseNPC {
public:
    // Whether the ragdoll `npc` turns into is kept among the important
    // ones by the ragdoll retirement.
    static bool HasImportantRagdoll(const C_BaseEntity* npc) {
        (void)npc;
        return false;
    }
};
