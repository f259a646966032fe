// `qmhost --help` lists the scenes `--show` takes from the table the program
// dispatches on: every scene has its line with what the picture shows, and
// every line names a scene the program builds.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "host/clientscenes.h"
#include "host/guiscene.h"

namespace {

// name -> summary, from lines of six spaces, the name, then the summary.
std::map<std::string, std::string> HelpLines(const std::string& help, int& malformed) {
    std::map<std::string, std::string> lines;
    std::istringstream in(help);
    std::string line;
    malformed = 0;
    while (std::getline(in, line)) {
        const std::string indent = "      ";
        const size_t nameEnd = line.find(' ', indent.size());
        const size_t summary = line.find_first_not_of(' ', nameEnd);
        if (line.compare(0, indent.size(), indent) || line[indent.size()] == ' ' ||
            nameEnd == std::string::npos || summary == std::string::npos) {
            ++malformed;
            continue;
        }
        lines[line.substr(indent.size(), nameEnd - indent.size())] = line.substr(summary);
    }
    return lines;
}

TEST(ShowSceneHelp, ListsEverySceneTheProgramDispatchesOnAndNoOther) {
    int malformed = 0;
    const std::map<std::string, std::string> lines = HelpLines(host::ShowSceneHelp(), malformed);
    EXPECT_EQ(malformed, 0) << host::ShowSceneHelp();

    std::istringstream names(host::ClientSceneNames());
    std::string name;
    size_t clientScenes = 0;
    while (std::getline(names, name, ',')) {
        name.erase(0, name.find_first_not_of(' '));
        ++clientScenes;
        const auto line = lines.find(name);
        ASSERT_NE(line, lines.end()) << name << " is missing from the help";
        EXPECT_GE(line->second.size(), 20u) << name << ": " << line->second;
    }
    EXPECT_GE(clientScenes, 14u);
    ASSERT_TRUE(lines.count(host::kHostPanelsScene));

    for (const auto& [scene, summary] : lines)
        EXPECT_TRUE(scene == host::kHostPanelsScene || host::FindClientScene(scene))
            << "the help names \"" << scene << "\", which no scene builds";
    EXPECT_EQ(lines.size(), clientScenes + 1);
}

}  // namespace
