/*
 * Starts a file dialog in the engine's game directory and, on OK, joins folder and name into one
 * stored path before the base dialog acts.
 */
#include "game/ui/opendialog.h"

#include <cstring>

#include "engine/engineclient.h"
#include "frame/engineinterfaces.h"
#include "tessel/messagemap.h"

namespace qm::dialog {

open::open(tessel::Panel* parent, const char* title, bool open_file)
    : tessel::FileOpenDialog(parent, title, open_file) {
    GetMessageMap();
    SetStartFolder(g_pEngineClient ? g_pEngineClient->GetGameDirectory() : "");
}

tessel::MessageMap* open::GetMessageMap() {
    static tessel::MessageMap* map = [this] {
        tessel::MessageMap* m = tessel::GetOrCreateMessageMap("open");
        tessel::LinkMessageMap(m, tessel::FileOpenDialog::GetMessageMap(), &OpenClassName);
        return m;
    }();
    return map;
}

void open::OnOpen() {
    // Cleared first, so a choice that fails the length test leaves no earlier path behind.
    m_chosen[0] = '\0';
    char folder[kPathBytes];
    char name[kPathBytes];
    GetFolder(folder, kPathBytes);
    GetFileName(name, kPathBytes);
    // A path that does not fit is no choice: cut, it would name another
    // file.
    if (name[0] && std::strlen(folder) + std::strlen(name) < static_cast<size_t>(kPathBytes)) {
        // The strict test above keeps a byte for the terminator: at most 259 characters go into
        // 260 bytes.
        std::strcpy(m_chosen, folder);
        std::strcat(m_chosen, name);
    }
    tessel::FileOpenDialog::OnOpen();
}

}  // namespace qm::dialog
