/*
 * Serves an engine's file calls from real files kept under one sandbox folder, and records what
 * was asked so that tests can check it. A name passes through Resolve, which cleans it or refuses
 * it; ResolveIn then moves it below a path id's folder, and ResolveAny also takes full drive
 * paths. Open, the finds, the folder calls and the queued reads build on those three, and the host
 * path they yield is the key for read counts, read-only marks and read limits. SetRoot has to come
 * first, since names without a drive are refused while the root is empty. Asynchronous reads only
 * wait in a queue until ServiceAsyncReads runs.
 */
#include "host/fakefilesystem.h"

#ifndef _WIN32
#include "os/posixdirectories.h"
#endif

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace host {

namespace {

// What an FsHandle points at. OpenIn allocates it and Close frees it, so a handle must not be used
// after Close.
struct OpenFile {
    std::FILE* fp;
};

// The cast is unchecked: h must be a handle that OpenIn made and Close has not yet taken.
OpenFile* AsFile(FsHandle h) { return static_cast<OpenFile*>(h); }

// fopen modes only: r, w or a, then any of b, t and +.
// '*' matches any run of characters; letters match whatever their case, as
// the engine's file names do.
bool WildcardMatch(const char* pattern, const char* name) {
    // The pattern is used up, so the name must be too: "a" does not match "ab".
    if (!*pattern) return !*name;
    if (*pattern == '*') {
        // Tries the rest of the pattern against every tail of the name, the empty one included.
        // For "*.txt" and "A.TXT" the star first takes nothing, then "A", after which ".txt"
        // matches letter by letter. The loop always returns, so a star never reaches the letter
        // comparison below.
        for (const char* rest = name;; ++rest) {
            if (WildcardMatch(pattern + 1, rest)) return true;
            if (!*rest) return false;
        }
    }
    if (!*name || std::tolower(static_cast<unsigned char>(*pattern)) != std::tolower(static_cast<unsigned char>(*name)))
        return false;
    return WildcardMatch(pattern + 1, name + 1);
}

// Builds the mode given to fopen by keeping b and + and dropping t, so "rt+" becomes "r+". An
// empty mode, or one with any other letter, fails; out may then hold part of a mode and must not
// be used.
bool ModeToHost(const char* mode, std::string& out) {
    if (!mode || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) return false;
    out.assign(1, mode[0]);
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == 'b' || *p == '+')
            out += *p;
        else if (*p != 't')
            return false;
    }
    return true;
}

}  // namespace

FakeFileSystem::~FakeFileSystem() {
    // The members are destroyed after this body, so an installed layer has to be withdrawn here or
    // os would keep a pointer to a dead object. A layer installed by someone else is left in
    // place.
    if (m_folders && &os::Directories() == m_folders.get()) os::UseDirectoryLayer(nullptr);
}

// Replaces the folder layer along with the root. Read counts, read-only marks and read limits are
// keyed by host path, so those made under the old root do not carry over to the same names under a
// new one. Path id folders are relative to the root and do carry over.
void FakeFileSystem::SetRoot(const std::string& folder) {
    m_root = folder;
    // A program that installed the folder layer keeps one, now over the new
    // sandbox.
    const bool installed = m_folders && &os::Directories() == m_folders.get();
    // Withdrawn before the reset, so os never holds a pointer to a deleted layer.
    if (installed) os::UseDirectoryLayer(nullptr);
    m_folders.reset();
#ifndef _WIN32
    if (!folder.empty()) m_folders = std::make_unique<os::PosixDirectoryLayer>(folder);
#endif
    // With an empty folder there is no layer to install, and the program is left without this one.
    if (installed && m_folders) os::UseDirectoryLayer(m_folders.get());
}

// Works on the text alone and never looks at the disk, so a missing file still resolves.
// Components are gathered in a stack: "a\\./b/../c.txt" pushes a, skips the dot, pushes b, pops it
// and pushes c.txt, giving root/a/c.txt. hostPath is written only on success.
bool FakeFileSystem::Resolve(const char* fileName, std::string& hostPath) const {
    auto refuse = [this] {
        // m_refused is mutable so that this const method can count.
        ++m_refused;
        return false;
    };
    if (m_root.empty() || !fileName || !*fileName) return refuse();
    // "//MOD/" names the game's own folder, which the sandbox stands for.
    if (std::strncmp(fileName, "//MOD/", 6) == 0) fileName += 6;
    // Absolute paths and anything naming a drive or stream never reach the host.
    if (fileName[0] == '/' || fileName[0] == '\\' || std::strchr(fileName, ':')) return refuse();
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = fileName;; ++p) {
        // The closing zero counts as a separator, so the last component is stored before the loop
        // ends.
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (part == "..") {
                // Nothing is left to pop, so the name climbs above the sandbox: "a/../../b" is
                // refused at its second "..".
                if (parts.empty()) return refuse();
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
            if (!*p) break;
        } else {
            part += *p;
        }
    }
    // Names such as "." or "a/.." come down to the sandbox folder itself, which is refused as
    // well.
    if (parts.empty()) return refuse();
    hostPath = m_root;
    for (const std::string& s : parts) {
        hostPath += '/';
        hostPath += s;
    }
    return true;
}

// Logs the call once, however many folders are then tried. Each try resolves the name anew, so a
// refused name opened without a path id while two folders are set adds three to m_refused.
FsHandle FakeFileSystem::Open(const char* fileName, const char* mode, const char* pathId) {
    ++m_openRequests;
    m_openQueries.push_back(std::string(pathId ? pathId : "") + ":" + (fileName ? fileName : ""));
    // A given path id settles the matter in one try. Without one, the sandbox itself is tried
    // first, so a file opened for writing is normally made there.
    if (FsHandle file = OpenIn(fileName, mode, pathId); file || pathId) return file;
    // No path id searches every search path, as the engine does; a skin's
    // folder comes before the game's.
    if (m_pathIdFolders.count("SKIN"))
        if (FsHandle file = OpenIn(fileName, mode, "SKIN")) return file;
    // The remaining folders are tried in the map's sorted order of path ids, not in the order they
    // were set.
    for (const auto& entry : m_pathIdFolders)
        if (entry.first != "SKIN")
            if (FsHandle file = OpenIn(fileName, mode, entry.first.c_str())) return file;
    return nullptr;
}

FsHandle FakeFileSystem::OpenIn(const char* fileName, const char* mode, const char* pathId) {
    std::string path, hostMode;
    if (!ModeToHost(mode, hostMode) || !ResolveIn(fileName, pathId, path)) return nullptr;
    // Modes w and a, and r with +, can all change the file, so only a plain read gets past a
    // read-only mark.
    if (hostMode[0] != 'r' || hostMode.find('+') != std::string::npos)
        if (m_readOnly.count(path)) return nullptr;
    std::error_code ec;
    // On some hosts fopen opens a folder for reading and only the reads fail, so folders are
    // turned away here.
    if (std::filesystem::is_directory(path, ec)) return nullptr;
    // A file rewritten from the start is made anew rather than cut to
    // nothing: some host file systems write a file cut that way through to
    // the disk when it closes, a hundred times the cost of the write, and a
    // suite or fuzz run that saves often pays it on every save.
    if (hostMode[0] == 'w') std::filesystem::remove(path, ec);
    std::FILE* fp = std::fopen(path.c_str(), hostMode.c_str());
    if (!fp) return nullptr;
    ++m_openFiles;
    // "r+" counts as a read too, while "w+" and "a+" do not. The count follows a successful fopen,
    // so missing files never appear.
    if (hostMode[0] == 'r') ++m_reads[path];
    return new OpenFile{fp};
}

void FakeFileSystem::Close(FsHandle file) {
    // Null is ignored, so m_openFiles only falls for handles that were really open.
    if (!file) return;
    std::fclose(AsFile(file)->fp);
    delete AsFile(file);
    --m_openFiles;
}

// Returns the bytes read, which are fewer than size at the end of the file, and 0 for a null
// argument or a size of zero or less.
int32_t FakeFileSystem::Read(void* output, int32_t size, FsHandle file) {
    if (!file || !output || size <= 0) return 0;
    return static_cast<int32_t>(std::fread(output, 1, static_cast<size_t>(size), AsFile(file)->fp));
}

// The bytes may stay in the stdio buffer until Flush or Close, so another reader of the file may
// not see them before that.
int32_t FakeFileSystem::Write(const void* input, int32_t size, FsHandle file) {
    if (!file || !input || size <= 0) return 0;
    return static_cast<int32_t>(std::fwrite(input, 1, static_cast<size_t>(size), AsFile(file)->fp));
}

void FakeFileSystem::Flush(FsHandle file) {
    if (file) std::fflush(AsFile(file)->fp);
}

uint32_t FakeFileSystem::Size(FsHandle file) {
    if (!file) return 0;
    std::FILE* fp = AsFile(file)->fp;
    // The position is saved and put back, so asking the size between two reads does not disturb
    // the second.
    const long here = std::ftell(fp);
    std::fseek(fp, 0, SEEK_END);
    const long end = std::ftell(fp);
    std::fseek(fp, here, SEEK_SET);
    // ftell gives -1 on failure, which would turn into a huge unsigned size; it is reported as 0.
    return end < 0 ? 0u : static_cast<uint32_t>(end);
}

bool FakeFileSystem::FileExists(const char* fileName, const char* pathId) {
    m_existsQueries.push_back(std::string(pathId ? pathId : "") + ":" + (fileName ? fileName : ""));
    std::string path;
    // ResolveAny also takes a full path on the sandbox drive, which Open refuses for its colon.
    // Only regular files count, not folders.
    if (!ResolveAny(fileName, pathId, path)) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool FakeFileSystem::ReadSizeAlignment(FsHandle file, uint32_t* alignment) {
    // An alignment of 0, the default, means none is offered, and the caller's variable is left
    // untouched.
    if (!file || m_alignment == 0) return false;
    if (alignment) *alignment = m_alignment;
    return true;
}

void* FakeFileSystem::AllocReadBuffer(FsHandle file, uint32_t size) {
    m_lastBufferSize = size;
    // malloc(0) may return null, so one byte is asked for instead; null then only means that
    // memory ran out.
    void* block = std::malloc(size ? size : 1);
    if (block) ++m_liveBuffers;
    return block;
}

void FakeFileSystem::FreeReadBuffer(void* buffer) {
    // A null must not lower the count, as AllocReadBuffer did not count a failed allocation
    // either.
    if (!buffer) return;
    std::free(buffer);
    --m_liveBuffers;
}

// On success the caller owns the buffer and gives it back through FreeReadBuffer. An empty file
// succeeds with size 0 and a buffer that is not null. No closing zero is added after the data.
bool FakeFileSystem::ReadWholeFile(const char* fileName, const char* pathId, void** buffer, int32_t* size) {
    ++m_wholeFileReads;
    // Both outputs are cleared before any check, so every failure leaves null and 0 behind.
    if (buffer) *buffer = nullptr;
    if (size) *size = 0;
    if (!buffer || !size) return false;
    FsHandle file = Open(fileName, "rb", pathId);
    if (!file) return false;
    const uint32_t bytes = Size(file);
    // Whole-file reads are for small data files; anything past 2^30 bytes
    // would not fit the signed size.
    if (bytes > (1u << 30)) {
        Close(file);
        return false;
    }
    void* block = AllocReadBuffer(file, bytes);
    // -1 stands for a failed allocation, and it can never equal the byte count compared below.
    const int32_t n = block ? Read(block, static_cast<int32_t>(bytes), file) : -1;
    Close(file);
    // A short read counts as a failure. The block may be null here, which FreeReadBuffer ignores.
    if (n != static_cast<int32_t>(bytes)) {
        FreeReadBuffer(block);
        return false;
    }
    *buffer = block;
    *size = n;
    return true;
}

void FakeFileSystem::SetPathIdFolder(const std::string& pathId, const std::string& folder) {
    if (folder.empty())
        m_pathIdFolders.erase(pathId);
    else
        m_pathIdFolders[pathId] = folder;
}

// Resolves first and puts the folder in afterwards, so ".." cannot climb out of a path id's
// folder. With root "/s" and folder "game", "a.txt" becomes "/s/a.txt" and then "/s/game/a.txt".
// An unknown path id leaves the sandbox path as it is.
bool FakeFileSystem::ResolveIn(const char* fileName, const char* pathId, std::string& hostPath) const {
    if (!Resolve(fileName, hostPath)) return false;
    if (!pathId) return true;
    const auto folder = m_pathIdFolders.find(pathId);
    if (folder != m_pathIdFolders.end()) hostPath = m_root + "/" + folder->second + hostPath.substr(m_root.size());
    return true;
}

// Reads the whole folder now and hands the names out one by one, so files made later do not show
// up in this find. Subfolders are listed along with files.
const char* FakeFileSystem::FindFirst(const char* wildcard, int32_t* findHandle, const char* pathId) {
    if (!findHandle) return nullptr;
    Find find;
    if (wildcard && *wildcard) {
        const char* slash = nullptr;
        for (const char* p = wildcard; *p; ++p)
            if (*p == '/' || *p == '\\') slash = p;
        const char* pattern = slash ? slash + 1 : wildcard;
        // The folder goes through the same refusals as any other name.
        std::string folder;
        bool found = false;
        if (slash) {
            found = ResolveIn((std::string(wildcard, slash) + "/.").c_str(), pathId, folder);
        } else if (!m_root.empty()) {
            // A bare pattern has no folder part to resolve, and Resolve would refuse the sandbox
            // folder itself, so the folder is built directly.
            const auto own = pathId ? m_pathIdFolders.find(pathId) : m_pathIdFolders.end();
            folder = own != m_pathIdFolders.end() ? m_root + "/" + own->second : m_root;
            found = true;
        }
        if (found) {
            std::error_code ec;
            // The error code forms do not throw: a missing folder simply gives no names.
            for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (WildcardMatch(pattern, name.c_str())) find.names.push_back(name);
            }
            std::sort(find.names.begin(), find.names.end());
        }
    }
    *findHandle = m_nextFind++;
    // A find is stored even when nothing matched or the name was refused, so the caller has to
    // call FindClose after a null result too.
    m_finds[*findHandle] = std::move(find);
    return FindNext(*findHandle);
}

const char* FakeFileSystem::FindNext(int32_t findHandle) {
    const auto found = m_finds.find(findHandle);
    if (found == m_finds.end() || found->second.next >= found->second.names.size()) return nullptr;
    // The text belongs to the stored find and stays valid until FindClose for this handle, even
    // while other finds are opened.
    return found->second.names[found->second.next++].c_str();
}

void FakeFileSystem::FindClose(int32_t findHandle) { m_finds.erase(findHandle); }

// Takes no path id, so a file read through a path id whose folder is "game" is counted under
// "game/a.txt".
int FakeFileSystem::ReadsOf(const char* fileName) const {
    std::string path;
    const int refusedBefore = m_refused;
    const bool resolved = Resolve(fileName, path);
    // Asking about a name is not a refusal of a real request.
    m_refused = refusedBefore;
    if (!resolved) return 0;
    const auto found = m_reads.find(path);
    return found == m_reads.end() ? 0 : found->second;
}

void FakeFileSystem::PresentResourceFile(const char* fileName, const char* pathId) {
    m_presented.push_back(std::string(pathId ? pathId : "") + ":" + (fileName ? fileName : ""));
}

// ---- Folders and local files ------------------------------------------------

namespace {
// The second character is read only after a letter was found first, so an empty name is not read
// past its end.
bool NamesDrive(const char* name) {
    return name && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':';
}

// Copies all of the text or none: "C:\\" is three characters and needs four bytes, and with three
// the result is an empty string and false.
bool CopyBounded(char* out, int32_t outBytes, const std::string& text) {
    if (!out || outBytes <= 0) return false;
    if (text.size() >= static_cast<size_t>(outBytes)) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}
}  // namespace

// Sends full drive paths to the folder layer, ignoring the path id, and every other name to
// ResolveIn. Where there is no such layer, as on Windows or before SetRoot, each drive path is
// counted as refused.
bool FakeFileSystem::ResolveAny(const char* fileName, const char* pathId, std::string& hostPath) const {
    if (!NamesDrive(fileName)) return ResolveIn(fileName, pathId, hostPath);
#ifndef _WIN32
    // The cast holds because SetRoot never puts another kind of layer in m_folders.
    if (m_folders && static_cast<const os::PosixDirectoryLayer*>(m_folders.get())->MapPath(fileName, hostPath))
        return true;
#endif
    ++m_refused;
    return false;
}

bool FakeFileSystem::GetCurrentDirectory(char* buffer, int32_t bufferBytes) {
    return CopyBounded(buffer, bufferBytes, m_currentDirectory);
}

bool FakeFileSystem::IsDirectory(const char* fileName, const char* pathId) {
    std::string path;
    if (!ResolveAny(fileName, pathId, path)) return false;
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

void FakeFileSystem::CreateDirHierarchy(const char* path, const char* pathId) {
    // Recorded before resolving, so refused paths appear in the list as well.
    m_createdHierarchies.emplace_back(path ? path : "");
    std::string hostPath;
    if (!ResolveAny(path, pathId, hostPath)) return;
    std::error_code ec;
    std::filesystem::create_directories(hostPath, ec);
}

void FakeFileSystem::GetFileTypeForFullPath(const char* fullPath, char16_t* buffer, int32_t bufferBytes) {
    // The size comes in bytes: 16 bytes hold 8 characters, so "TXT File" is cut to "TXT Fil" and
    // its closing zero. The cast keeps the division signed, so a negative size stays negative and
    // is caught below.
    const int32_t chars = bufferBytes / static_cast<int32_t>(sizeof(char16_t));
    if (!buffer || chars <= 0) return;
    buffer[0] = u'\0';
    std::string path;
    std::error_code ec;
    if (!ResolveAny(fullPath, nullptr, path)) return;
    std::string type;
    if (std::filesystem::is_directory(path, ec)) {
        type = "File folder";
    } else if (std::filesystem::is_regular_file(path, ec)) {
        const std::string name = std::filesystem::path(path).filename().string();
        const size_t dot = name.rfind('.');
        // Only the last dot counts, so "a.tar.gz" gives "GZ File"; a name ending in a dot has no
        // extension.
        if (dot == std::string::npos || dot + 1 == name.size()) {
            type = "File";
        } else {
            for (size_t i = dot + 1; i < name.size(); ++i)
                type += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
            type += " File";
        }
    } else {
        return;
    }
    int32_t n = 0;
    for (; n + 1 < chars && n < static_cast<int32_t>(type.size()); ++n)
        buffer[n] = static_cast<char16_t>(static_cast<unsigned char>(type[n]));
    buffer[n] = u'\0';
}

void FakeFileSystem::GetLocalCopy(const char* fileName) { m_localCopies.emplace_back(fileName ? fileName : ""); }

const char* FakeFileSystem::GetLocalPath(const char* fileName, char* localPath, int32_t localPathBytes) {
    if (localPath && localPathBytes > 0) localPath[0] = '\0';
    // Names come through the search paths; a full path is no such name.
    if (NamesDrive(fileName)) return nullptr;
    std::string path;
    std::error_code ec;
    if (!ResolveAny(fileName, nullptr, path) || !std::filesystem::is_regular_file(path, ec)) return nullptr;
    // Back onto the drive: the sandbox root is "C:\\".
    std::string root = m_root;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The root is compared without its closing slashes, and what follows it becomes the drive
    // path. With root "/s/", the path "/s//a/b.txt" gives "C:\\a\\b.txt", as repeated slashes are
    // folded into one backslash.
    if (path.compare(0, root.size(), root) != 0) return nullptr;
    std::string full = "C:\\";
    for (size_t i = root.size(); i < path.size(); ++i) {
        if (path[i] == '/') {
            if (full.back() != '\\') full += '\\';
        } else {
            full += path[i];
        }
    }
    return CopyBounded(localPath, localPathBytes, full) ? localPath : nullptr;
}

// The mark is kept by host path and the file need not exist yet. It does not follow a path id
// whose folder is changed later, so set the folder first.
void FakeFileSystem::SetReadOnly(const char* fileName, const char* pathId, bool readOnly) {
    std::string path;
    if (!ResolveIn(fileName, pathId, path)) return;
    if (readOnly)
        m_readOnly.insert(path);
    else
        m_readOnly.erase(path);
}

// ---- Search paths and asynchronous reads ----

int32_t FakeFileSystem::GetSearchPath(const char* pathId, bool, char* buffer, int32_t bufferBytes) {
    if (!buffer || bufferBytes <= 0) return 0;
    std::string joined;
    const auto set = m_searchPaths.find(pathId ? pathId : "");
    // A list set by a test wins even when it is empty; the result is then an empty string, not the
    // default entry.
    if (set != m_searchPaths.end()) {
        for (const std::string& entry : set->second) {
            if (!joined.empty()) joined += ';';
            joined += entry;
        }
    } else {
        const auto folder = pathId ? m_pathIdFolders.find(pathId) : m_pathIdFolders.end();
        joined = (folder != m_pathIdFolders.end() ? folder->second : std::string(".")) + "\\";
    }
    // Long text is cut rather than refused: "game\\" in four bytes gives "gam" and returns 3, the
    // length without the closing zero.
    const size_t n = std::min(joined.size(), static_cast<size_t>(bufferBytes - 1));
    std::memcpy(buffer, joined.data(), n);
    buffer[n] = '\0';
    return static_cast<int32_t>(n);
}

void FakeFileSystem::SetSearchPaths(const std::string& pathId, const std::vector<std::string>& entries) {
    m_searchPaths[pathId] = entries;
}

// Checks only the request itself. A missing file or a refused name still returns true and is
// reported later through the callback.
bool FakeFileSystem::AsyncRead(const FileAsyncRequest& request, FileAsyncHandle* handle) {
    if (handle) *handle = 0;
    AsyncReadRecord record;
    record.fileName = request.fileName ? request.fileName : "";
    record.pathId = request.pathId ? request.pathId : "";
    record.offset = request.offset;
    record.bytes = request.bytes;
    record.priority = request.priority;
    record.flags = request.flags;
    record.specificFile = request.specificFile;
    // Logged before the checks, so rejected requests are recorded too.
    m_asyncLog.push_back(record);
    if (!request.fileName || !request.data || request.bytes < 0 || request.offset < 0) return false;
    QueuedRead read;
    read.handle = m_nextAsync++;
    // A rejected request leaves 0 in the handle, so 0 is never given out as a real one.
    if (m_nextAsync == 0) m_nextAsync = 1;
    read.request = request;
    // The request holds the caller's own text pointers, which may be gone by the time the read
    // runs, so the texts are copied. The data buffer is not copied and must live until the read is
    // done or aborted.
    read.fileName = request.fileName;
    // Null and an empty path id differ: Open searches all folders for null but tries just once for
    // an empty id.
    read.hasPathId = request.pathId != nullptr;
    if (request.pathId) read.pathId = request.pathId;
    m_asyncQueue.push_back(read);
    m_asyncLive.insert(read.handle);
    if (handle) *handle = read.handle;
    return true;
}

// Takes a waiting read out of the queue without calling back. The handle stays live until
// AsyncRelease, as it does after a completed read.
void FakeFileSystem::AsyncAbort(FileAsyncHandle handle) {
    m_asyncQueue.erase(std::remove_if(m_asyncQueue.begin(), m_asyncQueue.end(),
                                      [handle](const QueuedRead& read) { return read.handle == handle; }),
                       m_asyncQueue.end());
}

void FakeFileSystem::AsyncRelease(FileAsyncHandle handle) {
    // Aborts first, so that no queued read completes for a handle already given back.
    AsyncAbort(handle);
    m_asyncLive.erase(handle);
}

void FakeFileSystem::RemoveFile(const char* fileName, const char* pathId) {
    m_removed.push_back(std::string(pathId ? pathId : "") + ":" + (fileName ? fileName : ""));
    std::string path;
    if (!fileName || !ResolveIn(fileName, pathId, path)) return;
    // Read-only files survive removal, just as they refuse to be opened for writing.
    if (m_readOnly.count(path)) return;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
}

// Keyed by the name without its path id, so the limit applies to requests for that name under any
// path id. It holds for every later read until a negative value clears it.
void FakeFileSystem::SetAsyncReadLimit(const char* fileName, int32_t bytes) {
    std::string path;
    if (!Resolve(fileName, path)) return;
    if (bytes < 0)
        m_asyncLimits.erase(path);
    else
        m_asyncLimits[path] = bytes;
}

int32_t FakeFileSystem::ServiceAsyncReads() {
    // Reads queued by a callback wait for the next frame.
    std::vector<QueuedRead> reads;
    // The queue is emptied before any callback runs; a callback that queued a read into the list
    // being walked could invalidate the loop.
    reads.swap(m_asyncQueue);
    int32_t completed = 0;
    for (QueuedRead& read : reads) {
        // Works on a copy whose text pointers lead to the kept strings. These stay valid during
        // the callback but not after this method returns.
        FileAsyncRequest request = read.request;
        request.fileName = read.fileName.c_str();
        request.pathId = read.hasPathId ? read.pathId.c_str() : nullptr;
        int32_t got = 0;
        FileAsyncStatus status = kFileAsyncFailed;
        int32_t limit = request.bytes;
        std::string path;
        if (Resolve(request.fileName, path)) {
            const auto forced = m_asyncLimits.find(path);
            if (forced != m_asyncLimits.end()) limit = std::min(limit, forced->second);
        }
        // A limit of 0 skips the file altogether and leaves the status as failed.
        if (limit > 0) {
            if (FsHandle file = Open(request.fileName, "rb", request.pathId)) {
                std::FILE* fp = AsFile(file)->fp;
                // Seeking past the end succeeds but then reads nothing, so such a request ends as
                // failed with 0 bytes.
                if (std::fseek(fp, request.offset, SEEK_SET) == 0) got = Read(request.data, limit, file);
                Close(file);
            }
        }
        // A request for 100 bytes under a limit of 40 gets at most 40 and is reported as short,
        // just like one that meets the end of the file.
        if (got > 0) status = got < request.bytes ? kFileAsyncShort : kFileAsyncOk;
        // A request for no bytes succeeds without opening anything, so it does not show that the
        // file exists.
        if (request.bytes == 0 && limit == 0) status = kFileAsyncOk;
        ++completed;
        // Runs after the file is closed. Failed reads call back too, and count as completed.
        if (request.callback) request.callback(request, got, status);
    }
    return completed;
}

// The lists cleared here are the same ones HoldsNothing checks, so a new record has to be added to
// both.
void FakeFileSystem::Forget() {
    ClearQueryLogs();
    m_reads.clear();
    m_presented.clear();
    m_localCopies.clear();
    m_createdHierarchies.clear();
    m_asyncLog.clear();
    m_removed.clear();
}

// Queued reads and live asynchronous handles are not looked at; PendingAsyncReads and
// LiveAsyncHandles tell of those.
bool FakeFileSystem::HoldsNothing() const {
    return m_existsQueries.empty() && m_openQueries.empty() && m_reads.empty() && m_presented.empty() &&
           m_localCopies.empty() && m_createdHierarchies.empty() && m_asyncLog.empty() && m_removed.empty() &&
           m_openFiles == 0 && m_liveBuffers == 0 && m_finds.empty();
}

}  // namespace host
