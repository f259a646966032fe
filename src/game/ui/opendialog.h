// The game's file-open window: the toolkit's file dialog started in the
// game's folder, which remembers the path the player chose so its owner can
// read it once the dialog has reported the choice.
#pragma once
#include <cstdint>

#include "tessel/fileopendialog.h"

namespace qm::dialog {

class open : public tessel::FileOpenDialog {
public:
    // Folder and name are read into this many bytes each; the joined path
    // gets the same room.
    static constexpr int32_t kPathBytes = 260;

    open(tessel::Panel* parent, const char* title, bool open_file);

    tessel::MessageMap* GetMessageMap() override;
    // Notes the chosen path, then the file dialog's own OK handling.
    void OnOpen() override;

    // Empty when nothing was chosen (or the folder and name did not fit).
    const char* get_chosen_path() const { return m_chosen; }

private:
    static const char* OpenClassName() { return "open"; }

    char m_chosen[kPathBytes] = {};
};

}  // namespace qm::dialog
