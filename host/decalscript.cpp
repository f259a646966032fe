/*
 * Supplies a small decal script as a literal and writes it, or a caller's own text, to its place
 * under a root folder.
 */
#include "host/decalscript.h"

#include <filesystem>
#include <fstream>

namespace host {

const char* DecalScriptText() {
    // The lists hold 3 + 2 + 1 + 2 + 1 = 9 materials, which kDecalScriptMaterials must match when
    // one is added or removed.
    return "\"decals\"\n"
           "{\n"
           "  \"Impact.Concrete\"\n"
           "  {\n"
           "    \"decals/concrete/shot1\" \"1\"\n"
           "    \"decals/concrete/shot2\" \"1\"\n"
           "    \"decals/concrete/shot3\" \"2\"\n"
           "  }\n"
           "  \"Impact.Metal\" { \"decals/metal/shot1\" \"3\" \"decals/metal/shot2\" \"1\" }\n"
           "  \"Impact.Wood\" { \"decals/wood/shot1\" \"1\" }\n"
           "  \"Blood\" { \"decals/blood1\" \"1\" \"decals/blood2\" \"1\" }\n"
           "  \"YellowBlood\" { \"decals/yblood1\" \"1\" }\n"
           "  \"TranslationData\"\n"
           "  {\n"
           "    \"M\" \"Impact.Metal\"\n"
           "    \"W\" \"Impact.Wood\"\n"
           "    \"G\" \"\"\n"
           "  }\n"
           "}\n";
}

bool WriteDecalScript(const std::string& root, const char* text) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(root) / "scripts" / "decals_subrect.txt";
    std::error_code error;
    // The error is not examined: without the folder the file does not open, and the result below
    // turns false.
    fs::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

}  // namespace host
