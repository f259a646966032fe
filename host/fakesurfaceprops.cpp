/*
 * Turns surface-property text into records in the physics module's surface table, and sets up a
 * temporary folder with the files a client needs at start-up. The parser splits the text into
 * blocks, builds one record and one set of move factors per new name, and adds them in file order,
 * so later blocks can build on earlier ones. The sandbox writes its files first and then points
 * the file system at the folder, which lives as long as the sandbox object.
 */
#include "host/fakesurfaceprops.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "host/commandmenufiles.h"
#include "host/fakefilesystem.h"
#include "host/fakephysics.h"
#include "host/fakephysicstext.h"
#include "host/samename.h"

namespace host {

int32_t ParseSurfaceText(FakePhysicsSurfaceProps& props, const char*, const char* text) {
    int32_t added = 0;
    std::vector<PhysTextBlock> blocks;
    ReadPhysTextBlocks(text, blocks);
    for (const PhysTextBlock& block : blocks) {
        // Skipped before any key is read, so a repeated name neither adds strings nor counts
        // towards the result.
        if (props.GetSurfaceIndex(block.name.c_str()) >= 0) continue;
        PhysSurfaceRecord record{};
        SurfaceMoveFactors factors;
        for (const auto& entry : block.keys) {
            const std::string& key = entry.first;
            const std::string& value = entry.second;
            const auto is = [&key](const char* name) { return SameName(key, name); };
            // The whole record is replaced, so base belongs first in a block: after "friction 0.6"
            // it would put the base's friction back. The move factors are not part of the record
            // and come from this block's own keys.
            if (is("base")) {
                if (const PhysSurfaceRecord* base =
                        props.GetSurfaceData(props.GetSurfaceIndex(value.c_str())))
                    record = *base;
            } else if (is("friction")) {
                record.friction = PhysTextFloat(value);
            } else if (is("elasticity")) {
                record.elasticity = PhysTextFloat(value);
            } else if (is("hardness")) {
                record.hardness = PhysTextFloat(value);
            } else if (is("roughness")) {
                record.roughness = PhysTextFloat(value);
            } else if (is("roughthreshold")) {
                record.roughThreshold = PhysTextFloat(value);
            } else if (is("hardthreshold")) {
                record.hardThreshold = PhysTextFloat(value);
            } else if (is("hardvelocitythreshold")) {
                record.hardVelocityThreshold = PhysTextFloat(value);
            } else if (is("gamematerial")) {
                // The first character is stored as its byte value, so M becomes 77; an empty value
                // gives 0.
                record.gameMaterial = static_cast<uint8_t>(value.empty() ? 0 : value[0]);
            } else if (is("impactsoft")) {
                record.impactSoft = props.AddString(value);
            } else if (is("impacthard")) {
                record.impactHard = props.AddString(value);
            } else if (is("bulletimpact")) {
                record.bulletImpact = props.AddString(value);
            } else if (is("scraperough")) {
                record.scrapeRough = props.AddString(value);
            } else if (is("scrapesmooth")) {
                record.scrapeSmooth = props.AddString(value);
            } else if (is("maxspeedfactor")) {
                factors.maxSpeedFactor = PhysTextFloat(value);
            } else if (is("jumpfactor")) {
                factors.jumpFactor = PhysTextFloat(value);
            } else if (is("climbable")) {
                factors.climbable = PhysTextInt(value) != 0;
            }
        }
        props.AddSurface(block.name, record, factors);
        ++added;
    }
    return added;
}

// ---- Start-up sandbox --------------------------------------------------------

namespace {

void WriteSandboxFile(const std::filesystem::path& path, const char* text) {
    // Opening an output stream does not create folders, so the parent has to exist first. Binary
    // mode keeps the line ends as written on every platform.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

const char* SurfaceSandbox::SurfaceFileText() {
    return "// The host's surfaces, in its own surface-file syntax.\n"
           "metal { friction 0.6 elasticity 0.2 hardness 0.9 gamematerial M }\n"
           "wood  { friction 0.8 elasticity 0.3 hardness 0.4 gamematerial W }\n"
           "flesh { friction 0.9 elasticity 0.1 hardness 0.1 gamematerial F }\n"
           "water { friction 0.1 gamematerial S }\n";
}

SurfaceSandbox::SurfaceSandbox(FakeFileSystem& files) {
    namespace fs = std::filesystem;
    static std::random_device s_random;
    fs::path root;
    // create_directory answers false when the folder is already there, so another number is drawn
    // until this object has a folder of its own. Other failures throw and end the loop.
    do {
        root = fs::temp_directory_path() / ("qm_surfaces_" + std::to_string(s_random()));
    } while (!fs::create_directory(root));
    m_root = root.string();
    WriteSandboxFile(root / "scripts" / "surfaceproperties_manifest.txt",
                     "surfaceproperties_manifest\n{\n    \"file\" \"scripts/surfaceproperties.txt\"\n}\n");
    WriteSandboxFile(root / "scripts" / "surfaceproperties.txt", SurfaceFileText());
    WriteCommandMenuFiles(m_root);
    files.SetRoot(m_root);
}

SurfaceSandbox::~SurfaceSandbox() {
    // The overload taking an error code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

}  // namespace host
