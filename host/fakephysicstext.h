// The host's key parser over a model's collision text.
#pragma once
#include <string>

#include "engine/physics.h"

namespace host {

// Reports no blocks yet; it keeps the text and counts what it is asked.
class FakeKeyParser final : public IPhysicsKeyParser {
public:
    explicit FakeKeyParser(const char* text) : keyValues(text ? text : "") {}
    bool Finished() override { return true; }
    const char* GetCurrentBlockName() override { return ""; }
    void ParseSolid(PhysSolid*, IDravixKeyHandler*) override { ++parses; }
    void ParseFluid(PhysFluid*, IDravixKeyHandler*) override { ++parses; }
    void ParseRagdollConstraint(PhysRagdollConstraint*, IDravixKeyHandler*) override { ++parses; }
    void ParseCustom(void*, IDravixKeyHandler*) override { ++parses; }
    void ParseMaterialTable(uint8_t*) override { ++parses; }
    void SkipBlock() override { ++skips; }

    std::string keyValues;
    int parses = 0;
    int skips = 0;
};

}  // namespace host
