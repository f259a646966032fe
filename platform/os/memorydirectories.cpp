/*
 * Keeps a tree of folder and file nodes for each drive and answers searches, folder creation and
 * drive listings from it. Paths are split into a drive and components, then followed through maps
 * keyed by lower-case name, so matching ignores case while a node keeps the spelling it was added
 * with. A search copies its matches when it starts and hands them out by id, so later changes to
 * the tree do not alter an open search. Nothing here locks, so callers on several threads must
 * take turns.
 */
#include "os/memorydirectories.h"

#include <algorithm>
#include <cstring>

#include "os/directorypath.h"

namespace os {

MemoryDirectoryLayer::MemoryDirectoryLayer() { AddDrive("C:\\"); }

void MemoryDirectoryLayer::AddDrive(const char* root) {
    DrivePath split;
    if (!SplitDrivePath(root, split) || !split.components.empty()) return;
    // Adding a drive again keeps its tree and its single place in m_driveOrder, the order
    // DriveRoots follows.
    if (m_drives.count(split.drive)) return;
    Node& node = m_drives[split.drive];
    node.isFolder = true;
    node.attributes = kAttributeFolder;
    node.name = split.drive;
    m_driveOrder.push_back(split.drive);
}

MemoryDirectoryLayer::Node* MemoryDirectoryLayer::Find(const char* path, bool wantFolder) {
    // Shares the const walk; casting const away is allowed because this overload runs on a
    // non-const object.
    return const_cast<Node*>(static_cast<const MemoryDirectoryLayer*>(this)->Find(path, wantFolder));
}

const MemoryDirectoryLayer::Node* MemoryDirectoryLayer::Find(const char* path, bool wantFolder) const {
    DrivePath split;
    if (!SplitDrivePath(path, split)) return nullptr;
    auto drive = m_drives.find(split.drive);
    if (drive == m_drives.end()) return nullptr;
    // A path without components, such as "C:\\", skips the loop and yields the drive's own node,
    // which counts as a folder.
    const Node* node = &drive->second;
    for (const std::string& part : split.components) {
        if (!node->isFolder) return nullptr;
        auto child = node->children.find(LowerAscii(part));
        if (child == node->children.end()) return nullptr;
        node = &child->second;
    }
    if (wantFolder && !node->isFolder) return nullptr;
    return node;
}

// Walks down from the drive and makes what is missing on the way: for "C:\\a\\b" with isFolder
// false, a becomes a folder and b a file. An existing entry of the right kind is returned as it
// stands, children included, so AddFolder and AddFile can overwrite its fields.
MemoryDirectoryLayer::Node* MemoryDirectoryLayer::Add(const char* path, bool isFolder) {
    DrivePath split;
    if (!SplitDrivePath(path, split) || split.components.empty()) return nullptr;
    auto drive = m_drives.find(split.drive);
    if (drive == m_drives.end()) return nullptr;
    Node* node = &drive->second;
    for (size_t i = 0; i < split.components.size(); ++i) {
        const bool last = i + 1 == split.components.size();
        const std::string& part = split.components[i];
        if (part.size() >= static_cast<size_t>(kMaxDirectoryPath)) return nullptr;
        auto found = node->children.find(LowerAscii(part));
        if (found == node->children.end()) {
            Node child;
            child.name = part;
            child.isFolder = last ? isFolder : true;
            child.attributes = child.isFolder ? kAttributeFolder : kAttributeArchive;
            found = node->children.emplace(LowerAscii(part), std::move(child)).first;
        } else if (found->second.isFolder != (last ? isFolder : true)) {
            return nullptr;  // a file where a folder is wanted, or the other way round
        }
        node = &found->second;
    }
    return node;
}

bool MemoryDirectoryLayer::AddFolder(const char* path, uint64_t creationTime, uint64_t lastWriteTime,
                                     uint32_t attributes) {
    Node* node = Add(path, true);
    if (!node) return false;
    node->creationTime = creationTime;
    node->lastWriteTime = lastWriteTime;
    // The folder bit is forced on here and masked out in AddFile, so the attributes a search
    // reports agree with isFolder.
    node->attributes = attributes | kAttributeFolder;
    return true;
}

bool MemoryDirectoryLayer::AddFile(const char* path, uint64_t size, uint64_t creationTime,
                                   uint64_t lastWriteTime, uint32_t attributes) {
    Node* node = Add(path, false);
    if (!node) return false;
    node->size = size;
    node->creationTime = creationTime;
    node->lastWriteTime = lastWriteTime;
    node->attributes = attributes & ~static_cast<uint32_t>(kAttributeFolder);
    return true;
}

bool MemoryDirectoryLayer::Exists(const char* path) const { return Find(path, false) != nullptr; }

bool MemoryDirectoryLayer::IsFolder(const char* path) const { return Find(path, true) != nullptr; }

int32_t MemoryDirectoryLayer::SearchesOf(const char* folder) const {
    auto it = m_searchesOf.find(LowerAscii(folder ? folder : ""));
    return it == m_searchesOf.end() ? 0 : it->second;
}

int32_t MemoryDirectoryLayer::FindFirst(const char* pattern, DirectoryEntry& entry) {
    ++m_searches;
    if (pattern) {
        const char* end = pattern + std::strlen(pattern);
        const char* last = end;
        while (last > pattern && last[-1] != '\\' && last[-1] != '/') --last;
        // Counted under the text up to the last separator: "C:\\Music\\*.mp3" counts for
        // "c:\\music\\". This happens before the pattern is checked, so searches that fail are
        // counted too.
        ++m_searchesOf[LowerAscii(std::string(pattern, last))];
    }
    DrivePath folder;
    std::string wildcard;
    if (!SplitSearchPattern(pattern, folder, wildcard)) return kNoSearch;
    auto drive = m_drives.find(folder.drive);
    if (drive == m_drives.end()) return kNoSearch;
    const Node* node = &drive->second;
    for (const std::string& part : folder.components) {
        auto child = node->children.find(LowerAscii(part));
        if (child == node->children.end() || !child->second.isFolder) return kNoSearch;
        node = &child->second;
    }

    std::vector<DirectoryEntry> found;
    auto add = [&](const std::string& name, const Node& from) {
        if (!WildcardMatch(wildcard.c_str(), name.c_str())) return;
        DirectoryEntry e{};
        if (!CopyEntryName(e.name, name)) return;
        e.isFolder = from.isFolder;
        e.size = from.isFolder ? 0 : from.size;
        e.attributes = from.attributes;
        e.creationTime = from.creationTime;
        e.lastWriteTime = from.lastWriteTime;
        found.push_back(e);
    };
    // As the system does, a folder below the root lists itself and its
    // parent first.
    if (!folder.components.empty()) {
        add(".", *node);
        // The parent entry carries this folder's own times and attributes, since a node holds no
        // link upward.
        add("..", *node);
    }
    // Children come in the order of their lower-case names, because the map is sorted by its key.
    for (const auto& child : node->children) add(child.second.name, child.second);
    if (found.empty()) return kNoSearch;

    entry = found[0];
    const int32_t id = m_nextSearch++;
    m_open[id] = std::move(found);
    // Entry 0 has just been returned, so FindNext goes on from index 1. With three matches it
    // gives entries 1 and 2, then false.
    m_openNext[id] = 1;
    return id;
}

bool MemoryDirectoryLayer::FindNext(int32_t search, DirectoryEntry& entry) {
    auto it = m_open.find(search);
    if (it == m_open.end()) return false;
    size_t& next = m_openNext[search];
    // Running out does not close the search; it stays in OpenSearches until FindClose.
    if (next >= it->second.size()) return false;
    entry = it->second[next++];
    return true;
}

void MemoryDirectoryLayer::FindClose(int32_t search) {
    m_open.erase(search);
    m_openNext.erase(search);
}

bool MemoryDirectoryLayer::CreateFolder(const char* path) {
    // Recorded before any check, so refused requests appear in the list as well.
    m_createRequests.emplace_back(path ? path : "");
    if (m_failCreate) return false;
    DrivePath split;
    if (!SplitDrivePath(path, split) || split.components.empty()) return false;
    const std::string& name = split.components.back();
    if (name.size() >= static_cast<size_t>(kMaxDirectoryPath)) return false;
    auto drive = m_drives.find(split.drive);
    if (drive == m_drives.end()) return false;
    Node* parent = &drive->second;
    // Unlike Add, only the last component is created: "C:\\a\\b" fails unless a is already a
    // folder.
    for (size_t i = 0; i + 1 < split.components.size(); ++i) {
        auto child = parent->children.find(LowerAscii(split.components[i]));
        if (child == parent->children.end() || !child->second.isFolder) return false;
        parent = &child->second;
    }
    const std::string key = LowerAscii(name);
    // A file of this name blocks the folder too, and names that differ only in case count as the
    // same.
    if (parent->children.count(key)) return false;
    Node child;
    child.name = name;
    child.isFolder = true;
    child.attributes = kAttributeFolder;
    parent->children.emplace(key, std::move(child));
    return true;
}

bool MemoryDirectoryLayer::FileTimeToLocal(uint64_t fileTime, LocalTime& local) {
    // File times count 100-nanosecond units, so an offset of 60 minutes adds 36000000000. A
    // negative offset can take an early time below zero, which is refused because the cast back to
    // unsigned would turn it into a huge time.
    const int64_t shift = static_cast<int64_t>(m_zoneMinutes) * 60 * 10000000ll;
    const int64_t shifted = static_cast<int64_t>(fileTime) + shift;
    if (shifted < 0) return false;
    FileTimeToUtc(static_cast<uint64_t>(shifted), local);
    return true;
}

bool MemoryDirectoryLayer::GetEnvironment(const char* name, char* value, int32_t valueSize) {
    if (!value || valueSize <= 0) return false;
    value[0] = '\0';
    auto it = m_environment.find(name ? name : "");
    // The value must fit with its terminator, so "abc" needs a valueSize of 4; otherwise the
    // buffer stays empty. Unlike path components, the variable's name is matched with its case.
    if (it == m_environment.end() || it->second.size() >= static_cast<size_t>(valueSize)) return false;
    std::memcpy(value, it->second.c_str(), it->second.size() + 1);
    return true;
}

int32_t MemoryDirectoryLayer::DriveRoots(char* buffer, int32_t bytes) {
    int32_t written = 0;
    for (const std::string& drive : m_driveOrder) {
        // Each root takes 4 bytes with its terminator, and one that does not fit is left out
        // whole: with two drives, 7 bytes hold one root and 4 is returned. No extra terminator
        // follows the list.
        if (!buffer || written + 4 > bytes) break;
        buffer[written] = static_cast<char>(drive[0] - 'a' + 'A');
        buffer[written + 1] = ':';
        buffer[written + 2] = '\\';
        buffer[written + 3] = '\0';
        written += 4;
    }
    return written;
}

}  // namespace os
