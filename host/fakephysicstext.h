// The host physics module's text formats: collision text (a model's solids,
// fluids, material table and so on) and surface-property files. Both are a
// run of blocks, each a name and a braced list of key/value pairs:
//
//     solid { index 0  name "pelvis"  surfaceprop metal  mass 12.5  contents 1 }
//     fluid { index 2  surfaceprop water  normal "0 0 1"  distance 64 }
//     materialtable { 0 3  7 12 }     // map material 0 -> surface 3, 7 -> 12
//     virtualterrain { }
//
// Tokens are separated by white space. A token is a word (anything but white
// space, braces and '"') or a "quoted string" (no escapes, no line breaks).
// "//" starts a comment that runs to the end of the line. A token longer than
// kMaxPhysTextTokenBytes, a block that does not close, a key without a value or a
// brace inside a block ends the text: the blocks before it stay, the rest is
// dropped. Numbers saturate at the ends of their range; text that is not a
// number reads as 0.
//
// Collision blocks and the fields the module itself fills (keys compare
// without regard to case; any other key reaches only the key handler):
//   solid              index, name, parent, surfaceprop, mass, inertia,
//                      damping, rotdamping, drag, volume
//   fluid              index, surfaceprop, normal (three numbers), distance
//   ragdollconstraint  parent, child, xfriction, yfriction, zfriction
//   materialtable      pairs of numbers; an index outside 0..127 is dropped,
//                      a surface saturates to 0..255
// With a key handler, the handler sets the record's defaults first and then
// sees every key and value in order, after the module has read it. Without
// one, the record is zeroed and a solid gets the module's default parameters
// (mass 1, name "DEFAULT", collisions enabled).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics.h"

namespace host {

// Longer tokens end the text: no name or value the module keeps is this long.
constexpr size_t kMaxPhysTextTokenBytes = 1024;

struct PhysTextBlock {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;  // in text order
};

// The blocks of a text up to the first fault; false when a fault cut it
// short. A null text has no blocks.
bool ReadPhysTextBlocks(const char* text, std::vector<PhysTextBlock>& blocks);

// Saturating number reads of a value: leading white space is skipped, the
// longest number prefix is read, NaN gives 0.
int32_t PhysTextInt(const std::string& value);
float PhysTextFloat(const std::string& value);

// The collision interface's key parser over one collision text.
class FakeKeyParser final : public IPhysicsKeyParser {
public:
    explicit FakeKeyParser(const char* text);

    bool Finished() override { return m_current >= m_blocks.size(); }
    // Empty once finished.
    const char* GetCurrentBlockName() override;
    void ParseSolid(PhysSolid* solid, IDravixKeyHandler* handler) override;
    void ParseFluid(PhysFluid* fluid, IDravixKeyHandler* handler) override;
    void ParseRagdollConstraint(PhysRagdollConstraint* constraint, IDravixKeyHandler* handler) override;
    // Without a handler the block is only passed over.
    void ParseCustom(void* data, IDravixKeyHandler* handler) override;
    void ParseMaterialTable(uint8_t* table) override;
    void SkipBlock() override;

    std::string keyValues;  // the text as given
    int parses = 0;         // Parse* calls that consumed a block
    int skips = 0;
    bool truncated = false;  // a fault cut the text short

private:
    // The current block, or null when finished; moves past it.
    const PhysTextBlock* Take();

    std::vector<PhysTextBlock> m_blocks;
    size_t m_current = 0;
};

}  // namespace host
