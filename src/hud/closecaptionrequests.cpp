// The request side of the caption element: caption files and language,
// queueing tokens and sentences, the "CloseCaption" message, the pending
// list that waits for blocks, the no-repeat rules, and the caption console
// variables and commands.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/engineclient.h"
#include "engine/filesystem.h"
#include "engine/globals.h"
#include "engine/tesselsurface.h"
#include "frame/engineinterfaces.h"
#include "frame/usermessages.h"
#include "hud/captionmanager.h"
#include "hud/captionrequest.h"
#include "hud/captionvars.h"
#include "hud/closecaption.h"
#include "hud/hudmanager.h"
#include "lattice/bitstream.h"
#include "lattice/checksum_crc.h"
#include "lattice/strtools.h"
#include "plinth/dbg.h"
#include "tessel/toolkit.h"
#include "trellis/trellis.h"

namespace {

// Path texts: a search path and the caption file's name together.
constexpr int32_t kMaxCaptionPath = 512;
constexpr int32_t kMaxSearchPathText = 512;
// Joined token names and copied direct tokens.
constexpr int32_t kMaxTokenNamesBytes = 512;
constexpr int32_t kMaxLocalizeNameBytes = 256;
// Seconds a stream (sentence) caption shows per token, plus one.
constexpr float kStreamSecondsPerToken = 0.75f;

// Declared ahead because cc_lang below names it as its change callback, while the body stands near
// the end beside the commands.
void CloseCaptionLanguage_Changed(ConVar* var, const char* oldValue);

// Order for both hash-keyed maps, m_NoRepeat and m_TokenHashes. InitRequests has to set it before
// the first Find.
bool UInt32Less(const uint32_t& a, const uint32_t& b) { return a < b; }

// Looks the element up afresh on each call and keeps no pointer. The result is null when there is
// no such element or it has another type, so callers test it.
CHudCloseCaption* FindCloseCaption() {
    return dynamic_cast<CHudCloseCaption*>(g_HudManager.FindHudElement("CHudCloseCaption"));
}

int32_t TickCount() { return g_pGlobals ? g_pGlobals->tickcount : 0; }

// Null text hashes like empty text, since no bytes are fed in. The bytes are taken as they stand,
// so case matters: BuildTokenHashMap lower-cases a name before hashing it.
uint32_t Caption_HashString(const char* text) {
    CRC32_t crc;
    CRC32_Start(&crc);
    if (text) CRC32_Update(&crc, text, static_cast<int32_t>(std::strlen(text)));
    CRC32_Finish(&crc);
    return crc;
}

// The value of the first "norepeat" tag of a caption text; false when the
// text has none. Tags are "<name>" or "<name:value>".
bool Caption_GetNoRepeat(const char16_t* text, float& seconds) {
    static const char kName[] = "norepeat";
    seconds = 0.0f;
    if (!text) return false;
    for (const char16_t* p = text; *p; ++p) {
        if (*p != u'<') continue;
        const char16_t* name = p + 1;
        // The name runs up to a colon, a closing bracket, white space or the end of the text.
        const char16_t* end = name;
        while (*end && *end != u':' && *end != u'>' && !IsCLocaleSpace(*end)) ++end;
        // The length is compared first, so the loop below stays inside the name and a longer name
        // that merely starts with "norepeat" does not match.
        bool match = end - name == static_cast<std::ptrdiff_t>(sizeof(kName) - 1);
        for (int32_t i = 0; match && i < static_cast<int32_t>(sizeof(kName) - 1); ++i) {
            char16_t c = name[i];
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
            match = c == static_cast<char16_t>(kName[i]);
        }
        // The scan goes on from the next character, so another tag later in the text can still
        // match.
        if (!match) continue;
        if (*end == u':') {
            const char16_t* v = end + 1;
            bool negative = false;
            if (*v == u'-') {
                negative = true;
                ++v;
            }
            float value = 0.0f;
            // The limit stops a long digit run from growing the number without end. "12345678"
            // stops at 1234567, and as the next character is then a digit and not a point, no
            // fraction is read either.
            while (*v >= u'0' && *v <= u'9' && value < 1.0e6f)
                value = value * 10.0f + static_cast<float>(*v++ - u'0');
            // For "<norepeat:2.5>" the whole part leaves 2, then the 5 is weighted by 0.1, which
            // gives 2.5 seconds.
            if (*v == u'.') {
                float scale = 0.1f;
                for (++v; *v >= u'0' && *v <= u'9'; ++v, scale *= 0.1f)
                    value += scale * static_cast<float>(*v - u'0');
            }
            seconds = negative ? -value : value;
        }
        // The first matching tag decides. A bare "<norepeat>" also returns true, with seconds left
        // at 0.
        return true;
    }
    return false;
}

// The message hook takes a plain function, so this one passes the reader on to the element. With
// no element the message is dropped unread.
void CloseCaption_OnMessage(CBitStreamReader& reader) {
    if (CHudCloseCaption* element = FindCloseCaption()) element->OnCloseCaptionMessage(reader);
}

}  // namespace

// ---- Console variables ------------------------------------------------------

ConVar closecaption("closecaption", "0", 640, "Enable close captioning.");
ConVar cc_linger_time("cc_linger_time", "1.0", 128, "Close caption linger time.");
ConVar cc_predisplay_time("cc_predisplay_time", "0.25", 128, "Close caption delay before showing caption.");
ConVar cc_captiontrace("cc_captiontrace", "1", 0,
                       "Show missing closecaptions (0 = no, 1 = devconsole, 2 = show in hud)");
ConVar cc_subtitles(
    "cc_subtitles", "0", 16777344,
    "If set, don't show sound effect captions, just voice overs (i.e., won't help hearing impaired "
    "players).");
ConVar english("english", "1", 512, "If set to 1, running the english language set of assets.");
ConVar cc_minvisibleitems("cc_minvisibleitems", "1", 0, "Minimum number of caption items to show.");
ConVar cc_sentencecaptionnorepeat("cc_sentencecaptionnorepeat", "4", 0, "How often a sentence can repeat.");
ConVar cc_lang("cc_lang", "english", 128, "Current close caption language (emtpy = use game UI language)",
               &CloseCaptionLanguage_Changed);

// Accepts one or more ASCII letters, digits or underscores. Path separators, dots and percent
// signs are refused, because the name is put into "resource/closecaption_%s" file names.
bool Caption_IsValidLanguage(const char* language) {
    if (!language || !*language) return false;
    int32_t n = 0;
    for (const char* p = language; *p; ++p, ++n) {
        const char c = *p;
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        // n is the number of characters before this one, so a name of exactly
        // kMaxCaptionLanguageChars passes and one more character fails.
        if (!ok || n >= kMaxCaptionLanguageChars) return false;
    }
    return true;
}

// ---- Set-up, caption files --------------------------------------------------

void CHudCloseCaption::InitRequests() {
    m_NoRepeat.SetLessFunc(&UInt32Less);
    m_TokenHashes.SetLessFunc(&UInt32Less);
    if (tessel::ILocalizeService* localize = tessel::GetLocalizeService())
        localize->AddFile(g_pFileSystem, "resource/closecaption_%language%.txt", "GAME");
    // One handler serves every element made: it finds the element by name.
    static bool s_hooked = false;
    if (!s_hooked) {
        Get_UserMessages()->HookMessage("CloseCaption", &CloseCaption_OnMessage);
        s_hooked = true;
    }
    BuildTokenHashMap();

    char language[64] = "";
    if (g_pEngineClient) g_pEngineClient->GetUILanguage(language, static_cast<int32_t>(sizeof(language)));
    // Any UI language other than "english", in whatever case, sets the variable to 0.
    english.SetIntValue(V_CompareNoCase(language, "english") == 0 ? 1 : 0);
    char fileName[kMaxCaptionPath];
    V_FormatN(fileName, static_cast<int32_t>(sizeof(fileName)), "resource/closecaption_%s.dat", language);
    LoadCaptionFiles(fileName);
}

// Maps the hash of each lower-cased token name to its localize index, because the "CloseCaption"
// message carries a hash and not the name. Only names known to the localize service at the time of
// the call get in.
void CHudCloseCaption::BuildTokenHashMap() {
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    if (!localize) return;
    for (int32_t index = 0;; ++index) {
        const char* name = localize->GetNameByIndex(index);
        // Indices run from 0 without gaps as far as this loop is concerned: the first null name
        // ends it.
        if (!name) break;
        char lowered[kMaxLocalizeNameBytes];
        V_CopyN(lowered, name, static_cast<int32_t>(sizeof(lowered)));
        V_LowerCase(lowered);
        const uint32_t hash = Caption_HashString(lowered);
        // When two names share a hash, the one with the lower index keeps it.
        if (m_TokenHashes.Find(hash) == m_TokenHashes.InvalidIndex()) m_TokenHashes.Insert(hash, index);
    }
}

// Replaces the whole set of caption files with those called fileName under each "GAME" search
// path. Asking for the current name again, in any case, returns early and leaves the files and
// cached blocks alone.
void CHudCloseCaption::LoadCaptionFiles(const char* fileName) {
    if (!fileName) return;
    if (m_CurrentCaptionFile.IsValid() && V_CompareNoCase(m_CurrentCaptionFile.String(), fileName) == 0)
        return;
    m_CurrentCaptionFile = CUtlSymbolId(fileName);
    m_CaptionFiles.clear();
    CAsyncCaptionResourceManager& manager = Get_CaptionResourceManager();
    // Blocks are identified by file index and block number, so blocks from the old list would be
    // mistaken for blocks of the new one if they stayed.
    manager.Clear();

    char searchPaths[kMaxSearchPathText] = "";
    if (g_pFileSystem)
        g_pFileSystem->GetSearchPath("GAME", true, searchPaths, static_cast<int32_t>(sizeof(searchPaths)));

    std::vector<uint8_t> directory;
    // Cuts the semicolon-separated list in place: "a;b" yields "a", then "b". After the last piece
    // next is null, which ends the loop.
    for (char* entry = searchPaths; entry && *entry;) {
        char* next = std::strchr(entry, ';');
        if (next) *next++ = '\0';
        const char* path = entry;
        entry = next;
        if (!*path || !g_pFileSystem) continue;
        // The sum must leave room for the terminator: 511 characters pass and 512 are skipped. A
        // truncated path could name a different file.
        if (std::strlen(path) + std::strlen(fileName) >= static_cast<size_t>(kMaxCaptionPath)) continue;
        char fullPath[kMaxCaptionPath];
        // Nothing is put between the two parts, so a search path has to bring its own trailing
        // slash.
        V_FormatN(fullPath, static_cast<int32_t>(sizeof(fullPath)), "%s%s", path, fileName);
        V_ReplaceSlashes(fullPath, '\\');
        V_LowerCase(fullPath);
        FsHandle file = g_pFileSystem->Open(fullPath, "rb");
        if (!file) continue;

        // The record joins the list as soon as the file opens, so a file from which no captions
        // are taken still has its place in the index order.
        m_CaptionFiles.push_back(std::make_unique<CaptionFile_t>());
        CaptionFile_t& record = *m_CaptionFiles.back();
        uint8_t header[kCaptionHeaderBytes] = {};
        const int32_t got = g_pFileSystem->Read(header, kCaptionHeaderBytes, file);
        // The number of bytes read goes along with the buffer, so the parser can tell a short
        // header from a full one.
        const CaptionFileStatus status = CaptionFile_ParseHeader(header, got, record.header);
        switch (status) {
            case CaptionFileStatus::BadId:
                g_pFileSystem->Close(file);
                Error("Invalid file id for %s\n", fullPath);
            case CaptionFileStatus::BadVersion:
                g_pFileSystem->Close(file);
                Error("Invalid file version for %s\n", fullPath);
            case CaptionFileStatus::BadDirectorySize:
                g_pFileSystem->Close(file);
                Error("Invalid directory size %d for %s\n", record.header.directorySize, fullPath);
            // BadBlockSize lands here too. It is not fatal: the file is closed as usual, and
            // further down a warning takes the place of parsing its directory.
            default:
                break;
        }
        const int32_t wanted = record.header.directorySize * kCaptionEntryBytes;
        directory.assign(static_cast<size_t>(wanted), 0);
        // May return fewer bytes than wanted, or a negative value on failure. The latter is passed
        // on as 0 below, and the count of kept entries then shows the shortfall.
        const int32_t read = wanted > 0 ? g_pFileSystem->Read(directory.data(), wanted, file) : 0;
        g_pFileSystem->Close(file);
        if (status == CaptionFileStatus::BadBlockSize) {
            // Every block would have to fit the cache section on its own.
            Warning("%s: block size %d is outside 1..%d; no captions from this file\n", fullPath,
                    record.header.blockSize, kCaptionMaxBlockBytes);
        } else {
            const int32_t kept = CaptionFile_ParseDirectory(directory.data(), read > 0 ? read : 0, record);
            if (kept < record.header.directorySize)
                Warning("%s: only %d of %d directory entries could be read\n", fullPath, kept,
                        record.header.directorySize);
        }
        record.path = CUtlSymbolId(fullPath);
    }
    // Handed over only now that every record is in the list with its directory and path, since
    // file indices refer to places in this list.
    manager.SetFiles(m_CaptionFiles);
}

// ---- Queueing ---------------------------------------------------------------

void CHudCloseCaption::ProcessCaption(const char* text, bool split, float duration, bool fromPlayer,
                                      bool direct) {
    // Turns one text into a request and queues it; nothing is shown here. ProcessPendingRequests
    // shows it once its text is available.
    if (!text) return;
    auto request = std::make_unique<CCaptionRequest>();
    request->SetFlag(CCaptionRequest::kStream, split);
    request->SetFlag(CCaptionRequest::kDirect, direct);
    if (!split) {
        // Without split the whole text is a single token, spaces included.
        request->AddToken(m_CaptionFiles, text);
    } else {
        // The first word names the sentence; its words follow, up to the
        // first empty one.
        const char* p = text;
        // "s1 a b" gives the tokens a and b, as s1 only names the sentence. In "s1 a  b" the
        // double space makes an empty word after a, so b is left out.
        bool first = true;
        for (;;) {
            const char* start = p;
            while (*p && *p != ' ') ++p;
            const std::string word(start, static_cast<size_t>(p - start));
            if (*p == ' ') ++p;
            if (first) {
                first = false;
                // An empty text ends here, and the request is queued without tokens.
                if (!*start) break;
                continue;
            }
            if (word.empty()) break;
            request->AddToken(m_CaptionFiles, word.c_str());
        }
    }
    request->m_flDuration = duration;
    request->SetFlag(CCaptionRequest::kFromPlayer, fromPlayer);
    QueueRequest(std::move(request))->RequestBlocks(Get_CaptionResourceManager(), this);
}

// The list owns the request and the returned pointer is borrowed. It stays good while the list
// grows, since only the owning pointers move, and ends when the request is dropped or shown.
CCaptionRequest* CHudCloseCaption::QueueRequest(std::unique_ptr<CCaptionRequest> request) {
    std::unique_ptr<CCaptionRequest> dropped;
    // At the limit the front request makes room for the new one, so this method never lets the
    // list grow past kMaxPendingRequests.
    if (static_cast<int32_t>(m_Requests.size()) >= kMaxPendingRequests) {
        if (!m_bWarnedFullQueue) {
            Warning("CHudCloseCaption: %d waiting captions already; the oldest are dropped\n",
                    kMaxPendingRequests);
            // Keeps a queue that stays full from printing the warning for each further caption.
            m_bWarnedFullQueue = true;
        }
        // Taken out of the list but kept alive in a local, because its blocks are released only
        // after the new request has been added.
        dropped = std::move(m_Requests.front());
        m_Requests.erase(m_Requests.begin());
    }
    m_Requests.push_back(std::move(request));
    // After the newest is in: a block both want stays held for it.
    if (dropped) dropped->ReleaseBlocks(Get_CaptionResourceManager(), m_Requests);
    return m_Requests.back().get();
}

void CHudCloseCaption::QueueCaptionToken(const char* token, float duration, bool fromPlayer, bool direct) {
    ProcessCaption(token, false, duration, fromPlayer, direct);
}

// Limits how often a sentence is queued, keyed by its first word alone: the same name with other
// words after it counts as a repeat. The check is made here because ProcessPendingRequests shows
// sentences without passing through AddTextUnlessRepeated.
void CHudCloseCaption::ProcessSentenceCaption(const char* sentence) {
    if (!sentence) return;
    float interval = cc_sentencecaptionnorepeat.GetFloat();
    // Written as a negated test so that NaN also becomes 0.1. The interval ends up within 0.1 to
    // 60 seconds.
    if (!(interval >= 0.1f)) interval = 0.1f;
    if (interval > 60.0f) interval = 60.0f;
    const char* space = std::strchr(sentence, ' ');
    const std::string firstWord(sentence,
                                space ? static_cast<size_t>(space - sentence) : std::strlen(sentence));
    // A sentence that is empty or starts with a space has no name to use as a key, so it skips the
    // repeat check.
    if (!firstWord.empty()) {
        const uint32_t key = Caption_HashString(firstWord.c_str());
        const int32_t found = m_NoRepeat.Find(key);
        if (found == m_NoRepeat.InvalidIndex()) {
            // The interval is stored with the first showing. A later change of
            // cc_sentencecaptionnorepeat applies to names not yet in the map.
            m_NoRepeat.Insert(key, NoRepeatEntry{TickCount(), engineglobals::Now(), interval});
        } else {
            NoRepeatEntry& entry = m_NoRepeat[found];
            // With the default of 4 and a last time of 10, a try at 13 is refused because 14 is
            // still ahead, while one at 14 passes and moves the last time to 14. A refused try
            // changes nothing, so it does not lengthen the wait.
            if (entry.lastTime + entry.interval > engineglobals::Now()) return;
            entry.lastTime = engineglobals::Now();
            entry.tickCount = TickCount();
        }
    }
    // The duration of 0 is not used for showing: for a stream, ProcessPendingRequests works it out
    // from the number of tokens.
    ProcessCaption(sentence, true, 0.0f, false, false);
}

void CHudCloseCaption::ProcessCaptionDirect(const char* token, float duration, bool fromPlayer) {
    if (!token) return;
    m_bForcedVisible = true;
    char copy[kMaxTokenNamesBytes];
    V_CopyN(copy, token, static_cast<int32_t>(sizeof(copy)));
    // Turns each backslash followed by n into a line break, inside the same buffer. Two characters
    // become one, so out never overtakes in. A backslash before anything else, or at the very end,
    // is copied as it is.
    if (std::strchr(copy, '\\')) {
        char* out = copy;
        for (const char* in = copy; *in; ++in) {
            if (in[0] == '\\' && in[1] == 'n') {
                *out++ = '\n';
                ++in;
            } else {
                *out++ = *in;
            }
        }
        *out = '\0';
    }
    ProcessCaption(copy, false, duration, fromPlayer, true);
}

// The fields must be read in the order and widths they are sent: 32 bits of name hash, 16 signed
// bits of duration in tenths of a second, 8 bits of flags.
void CHudCloseCaption::OnCloseCaptionMessage(CBitStreamReader& reader) {
    const uint32_t hash = reader.ReadUnsigned(32);
    const int32_t tenths = reader.ReadSigned(16);
    const uint32_t flags = reader.ReadUnsigned(8);
    // One test after all three reads is enough, because nothing read so far has been used.
    if (reader.overflowed) return;
    // A sent value of 25 becomes 2.5 seconds.
    const float duration = static_cast<float>(tenths) * 0.1f;
    // Find gives a position in the map; the value stored there is the localize index, from which
    // the token name is fetched back.
    const int32_t found = m_TokenHashes.Find(hash);
    if (found != m_TokenHashes.InvalidIndex()) {
        const int32_t index = m_TokenHashes[found];
        tessel::ILocalizeService* localize = tessel::GetLocalizeService();
        const char* name = localize ? localize->GetNameByIndex(index) : nullptr;
        if (!name) {
            Warning("MsgFunc_CloseCaption to find token name for index %i\n", index);
            return;
        }
        char token[kMaxLocalizeNameBytes];
        V_CopyN(token, name, static_cast<int32_t>(sizeof(token)));
        // Bit 0x4 asks for the male variant and 0x8 for the female one; with both set, male wins.
        const char* gender = (flags & 0x4) ? "male" : (flags & 0x8) ? "female" : nullptr;
        if (gender) {
            char variant[kMaxLocalizeNameBytes];
            V_FormatN(variant, static_cast<int32_t>(sizeof(variant)), "%s_%s", token, gender);
            // The variant replaces the plain token only when it exists as a localized name, so
            // "token_male" falls back to "token" otherwise. localize cannot be null here, since a
            // name was obtained from it.
            if (localize->FindIndex(variant) >= 0)
                V_CopyN(token, variant, static_cast<int32_t>(sizeof(token)));
        }
        // Bit 0x2 marks the caption as coming from the player.
        ProcessCaption(token, false, duration, (flags & 0x2) != 0, false);
    } else if (flags & 0x1) {
        // The hash matches no known name. With bit 0x1 set it is passed on in a cc_lookup_crc
        // command; without that bit the message is dropped silently.
        char command[64];
        V_FormatN(command, static_cast<int32_t>(sizeof(command)), "cc_lookup_crc %u\n", hash);
        if (g_pEngineClient) g_pEngineClient->ClientCmd(command);
    }
}

void CHudCloseCaption::AddRandomCaption() {
    auto request = std::make_unique<CCaptionRequest>();
    // The stream flag is not set, so this caption later takes the AddTextUnlessRepeated path and
    // uses the random duration below.
    request->AddRandomToken(m_CaptionFiles);
    request->m_flDuration = RandomFloat(1.0f, 3.0f);
    request->SetFlag(CCaptionRequest::kFromPlayer, RandomInt(0, 1) == 0);
    // Queued before its blocks are asked for, so a cached block fills it at
    // once.
    QueueRequest(std::move(request))->RequestBlocks(Get_CaptionResourceManager(), this);
}

// ---- Blocks and the pending list --------------------------------------------

void CHudCloseCaption::OnBlockLoaded(int32_t fileIndex, int32_t block, const AsyncCaptionData_t* record) {
    // Several waiting captions may need the same block, so the result is offered to all of them
    // and each request sorts out what concerns it.
    for (const std::unique_ptr<CCaptionRequest>& request : m_Requests)
        request->OnBlockLoaded(m_CaptionFiles, fileIndex, block, record);
}

void CHudCloseCaption::OnBlockFailed(int32_t fileIndex, int32_t block) {
    for (const std::unique_ptr<CCaptionRequest>& request : m_Requests)
        request->OnBlockFailed(m_CaptionFiles, fileIndex, block);
}

// The swap empties m_Requests first. ReleaseBlocks is then given an empty list of remaining
// requests, so no block is held back for a caption that is itself being dropped.
void CHudCloseCaption::ClearPendingRequests() {
    std::vector<std::unique_ptr<CCaptionRequest>> dropped;
    dropped.swap(m_Requests);
    for (const std::unique_ptr<CCaptionRequest>& request : dropped)
        request->ReleaseBlocks(Get_CaptionResourceManager(), m_Requests);
}

// Shows captions strictly in the order they were queued. One whose text is not available yet holds
// back those behind it, even if they are ready.
void CHudCloseCaption::ProcessPendingRequests() {
    CAsyncCaptionResourceManager& manager = Get_CaptionResourceManager();
    // Asks for the whole list and not just the front, so blocks for later captions can load while
    // the first one waits.
    for (size_t i = 0; i < m_Requests.size(); ++i) m_Requests[i]->RequestMissingBlocks(manager, this);

    std::u16string text;
    while (!m_Requests.empty()) {
        if (!m_Requests.front()->GetText(text)) break;  // later captions keep their order
        // Out of the list before it is shown: showing may clear the list.
        std::unique_ptr<CCaptionRequest> request = std::move(m_Requests.front());
        m_Requests.erase(m_Requests.begin());
        // The request has already left the list, so a caption that came out empty is discarded and
        // does not block the next one.
        if (text.empty()) continue;
        char names[kMaxTokenNamesBytes];
        request->GetTokenNames(names, static_cast<int32_t>(sizeof(names)));
        if (request->IsStream()) {
            // Three tokens give (3 + 1) * 0.75 = 3 seconds.
            const float duration = static_cast<float>(request->m_Tokens.size() + 1) * kStreamSecondsPerToken;
            AddCaptionText(text.c_str(), duration, names, false, false);
        } else {
            AddTextUnlessRepeated(text.c_str(), request->m_flDuration, names, request->IsFromPlayer(),
                                  request->IsDirect());
        }
    }
}

// Returns whether the caption was shown. The joined token names are the key, in the same
// m_NoRepeat map that holds the sentence names, and the first showing always passes.
bool CHudCloseCaption::AddTextUnlessRepeated(const char16_t* text, float duration, const char* tokenNames,
                                             bool fromPlayer, bool direct) {
    float noRepeat = 0.0f;
    const bool hasNoRepeat = Caption_GetNoRepeat(text, noRepeat);
    const uint32_t key = Caption_HashString(tokenNames);
    const int32_t found = m_NoRepeat.Find(key);
    if (found == m_NoRepeat.InvalidIndex()) {
        m_NoRepeat.Insert(key, NoRepeatEntry{TickCount(), engineglobals::Now(), noRepeat});
    } else {
        NoRepeatEntry& entry = m_NoRepeat[found];
        // A positive interval comes from the tag seen at the first showing. With "<norepeat:5>"
        // first shown at 100, a repeat at 103 is refused and one at 105 is shown. If the text no
        // longer has the tag, the interval is not applied.
        if (entry.interval > 0.0f) {
            if (hasNoRepeat && entry.lastTime + entry.interval > engineglobals::Now()) return false;
        } else if (TickCount() <= entry.tickCount) {
            return false;  // a second showing in the same tick
        }
        // Reached only when the caption is shown, so refused repeats do not push the next showing
        // further away.
        entry.tickCount = TickCount();
        entry.lastTime = engineglobals::Now();
    }
    AddCaptionText(text, duration, tokenNames, fromPlayer, direct);
    return true;
}

// ---- Commands ---------------------------------------------------------------

namespace {

void CC_CloseCaptionEmit() {
    CHudCloseCaption* element = FindCloseCaption();
    if (!element || !g_pEngineClient) return;
    // The command name counts as an argument, so 2 means exactly one token name.
    if (g_pEngineClient->Cmd_Argc() != 2) {
        Msg("usage:  cc_emit tokenname\n");
        return;
    }
    element->ProcessCaption(g_pEngineClient->Cmd_Argv(1), false, 5.0f, false, false);
}

// Fills suggestions with localized token names that begin with what has been typed after the
// command, and returns how many rows were filled.
int CC_CloseCaptionEmitCompletion(
    const char* partial, char suggestions[COMPLETION_MAX_SUGGESTIONS][COMPLETION_SUGGESTION_LENGTH]) {
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    if (!localize || !partial) return 0;
    static const char kCommand[] = "cc_emit";
    // Stays null while nothing follows "cc_emit ", in which case names are offered unfiltered.
    const char* prefix = nullptr;
    if (const char* at = std::strstr(partial, kCommand)) {
        const char* after = at + sizeof(kCommand) - 1;
        if (*after == ' ' && after[1]) prefix = after + 1;
    }
    const int32_t prefixLength = prefix ? static_cast<int32_t>(std::strlen(prefix)) : 0;
    int count = 0;
    // index walks the names and count the filled rows. They drift apart as names are skipped, and
    // whichever runs out first ends the loop.
    for (int32_t index = 0; count < COMPLETION_MAX_SUGGESTIONS; ++index) {
        const char* name = localize->GetNameByIndex(index);
        if (!name) break;
        // Only as many characters as were typed are compared, ignoring case.
        if (prefix && V_CompareNoCaseBounded(name, prefix, prefixLength) != 0) continue;
        V_FormatN(suggestions[count], COMPLETION_SUGGESTION_LENGTH, "%s %s", kCommand, name);
        ++count;
    }
    return count;
}

void CC_CloseCaptionRandom() {
    CHudCloseCaption* element = FindCloseCaption();
    if (!element) return;
    int32_t count = 1;
    if (g_pEngineClient && g_pEngineClient->Cmd_Argc() == 2) {
        const int32_t asked = V_ParseInt(g_pEngineClient->Cmd_Argv(1));
        // Zero or a negative number leaves the count at 1. Each caption goes through QueueRequest,
        // so a large count pushes out the oldest waiting ones.
        if (asked > 0) count = asked;
    }
    for (int32_t i = 0; i < count; ++i) element->AddRandomCaption();
}

// Reverting a refused value calls the handler again; that call does nothing.
bool g_bRevertingLanguage = false;

// Checks the new value, adds the matching localized text and loads the matching caption data. An
// empty value stands for the UI language.
void CloseCaptionLanguage_Changed(ConVar* var, const char* oldValue) {
    if (g_bRevertingLanguage) return;
    tessel::ILocalizeService* localize = tessel::GetLocalizeService();
    if (!localize) return;
    const char* language = var ? var->GetString() : "";
    // The value becomes part of file names: only a plain name is taken.
    if (*language && !Caption_IsValidLanguage(language)) {
        Warning("cc_lang: \"%s\" is not a language name (letters, digits and _ only, at most %d)\n", language,
                kMaxCaptionLanguageChars);
        g_bRevertingLanguage = true;
        // The old value is put back only if it is empty or would pass the same check; otherwise
        // the variable is emptied. var is not null here, as a null one yields an empty language,
        // which is not refused.
        var->SetString(oldValue && (!*oldValue || Caption_IsValidLanguage(oldValue)) ? oldValue : "");
        g_bRevertingLanguage = false;
        return;
    }

    localize->AddFile(g_pFileSystem, "resource/closecaption_%language%.txt", "GAME");
    char uiLanguage[64] = "";
    if (g_pEngineClient) g_pEngineClient->GetUILanguage(uiLanguage, static_cast<int32_t>(sizeof(uiLanguage)));

    CHudCloseCaption* element = FindCloseCaption();
    char fileName[kMaxCaptionPath];
    // An empty value, or one equal to the UI language in any case, uses the UI language's data
    // file and needs no extra text file.
    if (*language && V_CompareNoCase(language, uiLanguage) != 0) {
        char textFile[kMaxCaptionPath];
        V_FormatN(textFile, static_cast<int32_t>(sizeof(textFile)), "resource/closecaption_%s.txt", language);
        if (g_pFileSystem && g_pFileSystem->FileExists(textFile, "GAME")) {
            localize->AddFile(g_pFileSystem, textFile, "GAME");
        } else {
            char uiFile[kMaxCaptionPath];
            V_FormatN(uiFile, static_cast<int32_t>(sizeof(uiFile)), "resource/closecaption_%s.txt",
                      uiLanguage);
            Msg("%s not found\n", textFile);
            Msg("%s will be used\n", uiFile);
        }
        V_FormatN(fileName, static_cast<int32_t>(sizeof(fileName)), "resource/closecaption_%s.dat", language);
    } else {
        V_FormatN(fileName, static_cast<int32_t>(sizeof(fileName)), "resource/closecaption_%s.dat",
                  uiLanguage);
    }
    // LoadCaptionFiles compares names itself, so a change that leads to the same file does not
    // reload anything.
    if (element) element->LoadCaptionFiles(fileName);
    DevMsg("cc_lang = %s\n", language);
}

}  // namespace

ConCommand cc_emit("cc_emit", &CC_CloseCaptionEmit, "Emits a closed caption", 0,
                   &CC_CloseCaptionEmitCompletion);
ConCommand cc_random("cc_random", &CC_CloseCaptionRandom, "Emits a random caption");
