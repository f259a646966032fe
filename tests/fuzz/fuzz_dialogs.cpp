// The file dialog over random in-memory folders: names from an alphabet
// rich in separators, dots, colons and wildcards, random sizes, times and
// attributes; then scripts of typed names opened, folder-up presses, header
// clicks, completions, row choices and filter changes, each followed by the
// posts it caused. Then an HTML view with random protocol targets is asked
// about random addresses and frame targets, and its fake web view reports
// random content sizes and scrolls.
// After every step: the dialog's folder lies on the drive "C:\" with no ".."
// segment and ends with "\"; every folder search the dialog made was on that
// drive without ".."; and every path it reported, unless the typed name was
// itself absolute, lies on that drive without "..". The view never lets a
// page load a "file://" address it did not open itself, nor an address of a
// registered protocol, and with new windows only never a navigation outside
// a new window.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/fakeengine.h"
#include "host/fakewebview.h"
#include "lattice/keyvalues.h"
#include "lattice/strtools.h"
#include "os/directory.h"
#include "os/memorydirectories.h"
#include "tessel/combobox.h"
#include "tessel/filecompletionedit.h"
#include "tessel/fileopendialog.h"
#include "tessel/html.h"
#include "tessel/keycode.h"
#include "tessel/listpanel.h"
#include "tests/fuzz/guifuzzworld.h"
#include "tests/fuzz/toolkitfuzzworld.h"
#include "tests/host/randomprops.h"

namespace {

// Writes the reason and the offending path to stderr before aborting, so the message explains the
// stop. It never returns, which lets a caller go on as if its check had held.
[[noreturn]] void Fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "fuzz_dialogs: %s: \"%s\"\n", what, path.c_str());
    std::abort();
}

// On the drive "C:\" and free of ".." segments.
bool InsideSandbox(const std::string& path) {
    // The length test comes first because the three index reads need it. Only a backslash counts
    // after the colon: "C:" and "C:/a" are both refused, while the bare root "C:\" passes.
    if (path.size() < 3 || (path[0] != 'C' && path[0] != 'c') || path[1] != ':' || path[2] != '\\')
        return false;
    // Two dots count only when a separator or an end of the string stands on both sides. In
    // "C:\..\x" the pair at index 3 has backslashes at 2 and 5, so the path is refused; "C:\a..b"
    // and "C:\..." pass. Stopping at i + 1 < size keeps path[i + 1] in range, and the size test in
    // end guards path[i + 2].
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const bool start = i == 0 || path[i - 1] == '\\' || path[i - 1] == '/';
        const bool end = i + 2 >= path.size() || path[i + 2] == '\\' || path[i + 2] == '/';
        if (path[i] == '.' && path[i + 1] == '.' && start && end) return false;
    }
    return true;
}

// Passes every call to the in-memory layer and checks each search's folder.
class CheckingLayer final : public os::DirectoryLayer {
public:
    // Borrows the in-memory layer by reference, so that layer has to outlive this one.
    explicit CheckingLayer(os::MemoryDirectoryLayer& layer) : m_layer(layer) {}
    int32_t FindFirst(const char* pattern, os::DirectoryEntry& entry) override {
        // The whole pattern is tested, wildcards included, and before the search is forwarded. A
        // folder "C:\" joined to the filter "..\*" would stop the run here.
        if (!InsideSandbox(pattern)) Fail("search outside the drive", pattern);
        return m_layer.FindFirst(pattern, entry);
    }
    bool FindNext(int32_t search, os::DirectoryEntry& entry) override {
        return m_layer.FindNext(search, entry);
    }
    void FindClose(int32_t search) override { m_layer.FindClose(search); }
    bool CreateFolder(const char* path) override {
        if (!InsideSandbox(path)) Fail("folder created outside the drive", path);
        return m_layer.CreateFolder(path);
    }
    bool FileTimeToLocal(uint64_t fileTime, os::LocalTime& local) override {
        return m_layer.FileTimeToLocal(fileTime, local);
    }
    bool GetEnvironment(const char* name, char* value, int32_t valueSize) override {
        return m_layer.GetEnvironment(name, value, valueSize);
    }
    int32_t DriveRoots(char* buffer, int32_t bytes) override { return m_layer.DriveRoots(buffer, bytes); }

private:
    os::MemoryDirectoryLayer& m_layer;
};

// Hears "FileSelected".
class Listener : public tessel::Panel {
public:
    Listener() : Panel(nullptr, "listener") {}
    void OnMessage(const KeyValues* message, tessel::PanelHandle from) override {
        auto* m = const_cast<KeyValues*>(message);
        // The path is copied into a std::string, so it stays readable once the message is gone.
        // Messages of every name, this one included, still go on to the base panel.
        if (std::strcmp(m->GetName(), "FileSelected") == 0)
            reported.emplace_back(m->GetString("fullpath", ""));
        Panel::OnMessage(message, from);
    }
    // Grows over the whole input and is not cleared between steps; the step loop remembers the
    // earlier size to tell new reports from old.
    std::vector<std::string> reported;
};

// Built on the first call and never deleted, so one world serves all inputs of the process and no
// destructor runs for it at exit.
qmfuzz::ToolkitWorld& TheWorld() {
    static auto* world = new qmfuzz::ToolkitWorld;
    return *world;
}

// Gives 1 to 10 characters. The modulus leaves out the array's terminator, so no name holds a zero
// byte, but a name can be ".." or contain separators of its own.
std::string RandomName(qmtest::ByteSource& src) {
    static const char kAlphabet[] = "abAB.1\\/:*? #~";
    const int32_t length = 1 + src.Byte() % 10;
    std::string name;
    for (int32_t i = 0; i < length; ++i) name += kAlphabet[src.Byte() % (sizeof(kAlphabet) - 1)];
    return name;
}

// Typed names: listed-looking ones, dot runs, absolute and long ones.
std::string RandomTyped(qmtest::ByteSource& src) {
    // Values 7 and 8 both reach the default, so plain random names come up twice as often as each
    // other kind.
    switch (src.Byte() % 9) {
        case 0:
            return "..";
        case 1:
            return "..\\..\\..\\x";
        case 2:
            return "C:\\..\\..\\" + RandomName(src);
        case 3:
            return "C:\\" + RandomName(src) + "\\";
        case 4:
            // 200 to 455 characters.
            return std::string(200 + src.Byte(), 'n');
        case 5:
            return "";
        case 6:
            return RandomName(src) + "\\" + RandomName(src);
        default:
            return RandomName(src);
    }
}

const char* const kFilters[] = {"*", "*.*", "*.txt", "*.b?;*.a", "a*,b* *.", "..\\*", "", "*.*.*", "C:*"};

// Delivering a post may queue another, so the rounds are capped at 8: a panel that keeps posting
// to itself cannot hang the run. Posts still pending after that wait for the next call.
void Deliver(host::FakeEngine& engine) {
    for (int32_t round = 0; round < 8 && engine.toolkit.PendingPosts() > 0; ++round)
        engine.toolkit.DeliverDuePosts();
}

void CheckFolder(tessel::FileOpenDialog& dialog) {
    char folder[tessel::filedialog::kPathBytes];
    dialog.GetFolder(folder, sizeof(folder));
    const std::string text = folder;
    // InsideSandbox has to come first: it refuses anything shorter than three characters, so
    // back() is never called on an empty string.
    if (!InsideSandbox(text) || text.back() != '\\') Fail("dialog folder outside the drive", text);
}

// Bytes as they come, any value but the terminator: addresses and frame
// names from a page are outside data.
std::string RandomBytes(qmtest::ByteSource& src, int32_t maxLength) {
    const int32_t length = src.Byte() % (maxLength + 1);
    std::string text;
    for (int32_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(src.Byte());
        // A zero byte would end the C string the view receives while the std::string used in the
        // checks went on, and the two would then disagree about the address.
        text += c ? c : 'x';
    }
    return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    // An empty prefix matches every text. The size test keeps a text shorter than the prefix from
    // matching.
    return text.size() >= prefix.size() &&
           V_CompareNoCaseN(text.c_str(), prefix.c_str(), static_cast<int32_t>(prefix.size())) == 0;
}

std::string RandomAddress(qmtest::ByteSource& src, const std::vector<std::string>& protocols) {
    static const char* const kStarts[] = {
        "file://", "FILE:", "http://", "p:", "p:/", "://", "", "file:///c:/x"};
    std::string address;
    if (!protocols.empty() && (src.Byte() & 1))
        address = protocols[src.Byte() % protocols.size()];
    else
        address = kStarts[src.Byte() % (sizeof(kStarts) / sizeof(kStarts[0]))];
    if (src.Byte() & 1) address += "://";
    return address + RandomBytes(src, 12);
}

// Drives one HTML view through 1 to 16 steps with the bytes the dialog part left over. The parent
// panel and the protocol listener live on the stack, so the view is deleted before the function
// returns and they go away.
void RunView(qmfuzz::ToolkitWorld& world, qmtest::ByteSource& src) {
    host::FakeEngine& engine = world.engine;
    tessel::Panel parent(nullptr, "parent");
    parent.ReparentToHandle(engine.guiRoots.Get(ENGINE_PANEL_ROOT));
    parent.SetRect(0, 0, 640, 480);
    auto* html = new tessel::HTML(&parent, "page");
    html->SetRect(src.Byte() % 64, src.Byte() % 64, src.Byte() * 2, src.Byte() * 2);
    const bool newWindowsOnly = src.Byte() & 1;
    html->SetNewWindowsOnly(newWindowsOnly);
    html->SetScrollBarsAllowed(src.Byte() & 1);
    Listener target;
    std::vector<std::string> protocols;
    const int32_t targets = src.Byte() % 3;
    for (int32_t i = 0; i < targets; ++i) {
        // Protocol names run from 0 to 6 bytes and may repeat or be empty, in which case the
        // checks below look for a bare "://".
        protocols.push_back(RandomBytes(src, 6));
        html->AddProtocolTarget(protocols.back().c_str(), &target);
    }
    host::FakeWebView* view = engine.surface.WebViewOf(html->GetHandle());

    const int32_t steps = 1 + src.Byte() % 16;
    for (int32_t step = 0; step < steps; ++step) {
        switch (src.Byte() % 4) {
            case 0:
            case 1: {
                const std::string address = RandomAddress(src, protocols);
                const std::string frame = RandomBytes(src, 6);
                const bool noFrame = src.Byte() & 1;
                const bool allowed =
                    html->OnNavigationStart(address.c_str(), noFrame ? nullptr : frame.c_str(), false);
                // This leaves the switch, not the loop: a refused navigation still has its posts
                // delivered below. The three checks that follow apply only to navigations the view
                // allowed.
                if (!allowed) break;
                if (StartsWithNoCase(address, "file://")) Fail("a page loaded a local address", address);
                for (const std::string& protocol : protocols)
                    if (StartsWithNoCase(address, protocol + "://"))
                        Fail("a protocol address loaded", address);
                // The null frame is tested first because the view was given nullptr then, whatever
                // the random frame text says. Otherwise the frame must equal "_blank" or "_new" in
                // any letter case: "_BLANK" passes and "_blank2" fails.
                if (newWindowsOnly && (noFrame || (V_CompareNoCase(frame.c_str(), "_blank") != 0 &&
                                                   V_CompareNoCase(frame.c_str(), "_new") != 0)))
                    Fail("a navigation outside a new window", address);
                break;
            }
            case 2:
                if (view) {
                    // Sizes run from -10 to 4989, so negative and zero content sizes occur as well
                    // as ones far larger than the view.
                    view->SetContentSize(static_cast<int32_t>(src.U32() % 5000) - 10,
                                         static_cast<int32_t>(src.U32() % 5000) - 10);
                    view->Update();
                }
                break;
            default:
                html->HandleMouseWheeled(static_cast<int8_t>(src.Byte()));
                html->NotifySizeChanged(src.Byte() * 3, src.Byte() * 3);
                break;
        }
        Deliver(engine);
    }
    // Deleted directly while its parent and target still exist; the deferred deletes then run so
    // that none queued here wait for the next input.
    delete html;
    engine.toolkit.RunDeferredDeletes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qmfuzz::ToolkitWorld& world = TheWorld();
    host::FakeEngine& engine = world.engine;
    // The order in this body matters: the directory layer goes in before the dialog is made and
    // comes out only after the dialog is deleted, and the view then reads on from the same byte
    // source.
    return qmfuzz::RunInput(engine, "fuzz_dialogs", [&] {
        qmtest::BufferSource src(data, size);

        os::MemoryDirectoryLayer folders;
        const int32_t entries = src.Byte() % 24;
        for (int32_t i = 0; i < entries; ++i) {
            std::string path = "C:\\";
            if (src.Byte() & 1) path += RandomName(src) + "\\";
            path += RandomName(src);
            const uint64_t created = (uint64_t{src.U32()} << 32) | src.U32();
            const uint64_t written = (uint64_t{src.U32()} << 32) | src.U32();
            const uint32_t attributes = src.U32();
            // A folder always gets the folder attribute added. A file's attributes are passed on
            // as drawn, so a file entry can carry that bit too.
            if (src.Byte() & 1)
                folders.AddFolder(path.c_str(), created, written, attributes | os::kAttributeFolder);
            else
                folders.AddFile(path.c_str(), (uint64_t{src.U32()} << 32) | src.U32(), created, written,
                                attributes);
        }
        CheckingLayer layer(folders);
        // Installs a pointer to a local object, so it has to be taken out again before this body
        // ends.
        os::UseDirectoryLayer(&layer);

        Listener listener;
        auto* dialog = new tessel::FileOpenDialog(nullptr, "Fuzz", (src.Byte() & 1) != 0);
        dialog->AddActionTarget(&listener);
        const int32_t filters = src.Byte() % 4;
        for (int32_t i = 0; i < filters; ++i)
            dialog->AddFilter(kFilters[src.Byte() % (sizeof(kFilters) / sizeof(kFilters[0]))], "filter",
                              src.Byte() & 1, "info");
        Deliver(engine);
        // Checks the starting folder too, before any step has run.
        CheckFolder(*dialog);

        // What the name field holds when the dialog reads it: a refresh keeps
        // what was typed, so a later folder-up opens it again.
        auto field = [dialog] {
            char text[tessel::filedialog::kNameBytes];
            dialog->GetFileName(text, sizeof(text));
            return std::string(text);
        };
        const int32_t steps = 1 + src.Byte() % 24;
        for (int32_t step = 0; step < steps; ++step) {
            // Steps that type nothing are judged by the name already in the field; those that type
            // or choose a row replace this value.
            std::string typed = field();
            switch (src.Byte() % 7) {
                case 0:
                case 1:
                    typed = RandomTyped(src);
                    dialog->FileNameField()->SetText(typed.c_str());
                    dialog->OnOpen();
                    break;
                case 2:
                    dialog->OnFolderUp();
                    break;
                case 3:
                    dialog->FileList()->OnSetSortColumn(src.Byte() % 7);
                    break;
                case 4:
                    typed = RandomTyped(src);
                    dialog->FileNameField()->SetText(typed.c_str());
                    dialog->PopulateFileNameCompletion();
                    dialog->FileNameField()->HandleKeyCodeTyped(src.Byte() & 1 ? tessel::KEY_DOWN
                                                                               : tessel::KEY_UP);
                    break;
                case 5: {
                    tessel::ListPanel* list = dialog->FileList();
                    // An empty list would make the modulus divide by zero. The selection and open
                    // calls below run even then.
                    if (list->GetItemCount() > 0)
                        list->SelectOnly(list->GetItemIDAtRow(src.Byte() % list->GetItemCount()));
                    dialog->OnItemSelected();
                    // Read between selecting and opening, since the selection can change the field
                    // and the check below needs the name that the open works from.
                    typed = field();
                    dialog->OnOpen();
                    break;
                }
                default:
                    // Draws 0 to 3 although 0 to 3 filters were added, so the number may match
                    // none of them.
                    dialog->FilterBox()->ActivateItem(src.Byte() % 4);
                    break;
            }
            // Taken after the action and before the posts go out, so the loop below covers just
            // what arrives during delivery. With two earlier reports and one new one, only
            // reported[2] is checked.
            const size_t before = listener.reported.size();
            Deliver(engine);
            CheckFolder(*dialog);
            // An absolute typed name lifts only this check on the reported path; the folder check
            // above and the layer's search check hold for every step.
            for (size_t i = before; i < listener.reported.size(); ++i)
                if (!V_PathIsAbsolute(typed.c_str()) && !InsideSandbox(listener.reported[i]))
                    Fail("reported path outside the drive", listener.reported[i]);
        }

        dialog->DeletePanel();
        // Carries out pending deletes while the listener and the directory layer still exist, in
        // case a panel uses either on its way out.
        engine.toolkit.RunDeferredDeletes();
        os::UseDirectoryLayer(nullptr);

        RunView(world, src);
        return 0;
    });
}
