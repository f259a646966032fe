// The editable panel's user configuration: records of the system service
// applied to its named children and filled from them again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/fakeengine.h"
#include "lattice/keyvalues.h"
#include "support/guiruntime.h"
#include "tessel/editablepanel.h"

namespace {

using tessel::EditablePanel;
using tessel::Panel;

// A control with one user value: the width of a column, say.
class Column : public Panel {
public:
    Column() : Panel(nullptr, nullptr) {}
    Column(Panel* parent, const char* name) : Panel(parent, name) {}
    bool HasUserValues() override { return m_bKeeps; }
    void ApplyUserValues(KeyValues* record) override { m_nValue = record->GetInt("value", -1); }
    void StoreUserValues(KeyValues* record) override { record->SetInt("value", m_nValue); }

    bool m_bKeeps = true;
    int32_t m_nValue = 0;
};

// A dialog that makes the column class itself, as a derived panel with
// controls of its own does; the module's factory list stays the module's.
class ColumnDialog : public EditablePanel {
public:
    ColumnDialog(Panel* parent, const char* name) : EditablePanel(parent, name) {}
    Panel* CreateChildByClass(const char* className) override {
        if (className && std::strcmp(className, "TestUserColumn") == 0) return new Column();
        return EditablePanel::CreateChildByClass(className);
    }
};

class UserConfig : public ::testing::Test {
protected:
    UserConfig() {
        m_dir = std::filesystem::temp_directory_path() / ("qm_userconfig_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(m_dir / "ui");
        m_engine.fileSystem.SetRoot(m_dir.string());
        std::ofstream(m_dir / "ui/list.res", std::ios::binary) << R"("list"
        {
            "Name"  { "ControlName" "TestUserColumn" }
            "Score" { "ControlName" "TestUserColumn" }
        })";
    }
    ~UserConfig() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    static Column* ColumnOf(EditablePanel& panel, const char* name) {
        return dynamic_cast<Column*>(panel.LookupChild(name));
    }

    host::FakeEngine m_engine;
    qmtest::GuiRuntime m_gui{m_engine};
    std::filesystem::path m_dir;
};

// Values written by one panel come back in the next panel that reads the
// same name and id; the layout's controls take part like the program's.
TEST_F(UserConfig, RoundTripThroughTheSystemServiceRecord) {
    {
        ColumnDialog panel(nullptr, "list");
        auto* silent = new Column(&panel, "Silent");
        silent->m_bKeeps = false;
        new Column(&panel, "");  // no name: no record
        panel.LoadLayoutAndUserConfig("ui/list.res", 3);
        EXPECT_STREQ(panel.UserConfigName(), "ui/list.res");
        EXPECT_EQ(panel.UserConfigDialogId(), 3);
        Column* name = ColumnOf(panel, "Name");
        Column* score = ColumnOf(panel, "Score");
        ASSERT_TRUE(name && score);
        // The first read finds an empty record: each keeper gets a new,
        // empty sub-record.
        EXPECT_EQ(name->m_nValue, -1);
        name->m_nValue = 120;
        score->m_nValue = 45;
        silent->m_nValue = 9;
        // A frame closing runs the hook, which writes the configuration.
        panel.CloseHook();
    }

    KeyValues* record = m_engine.system.GetUserConfigFileData("ui/list.res", 3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetInt("Name/value", 0), 120);
    EXPECT_EQ(record->GetInt("Score/value", 0), 45);
    EXPECT_EQ(record->FindKey("Silent"), nullptr);
    int32_t subRecords = 0;
    for (KeyValues* sub = record->GetFirstChild(); sub; sub = sub->GetNextSibling()) ++subRecords;
    EXPECT_EQ(subRecords, 2);

    ColumnDialog again(nullptr, "list");
    again.LoadLayoutFile("ui/list.res");
    again.ReadUserConfig("ui/list.res", 3);
    EXPECT_EQ(ColumnOf(again, "Name")->m_nValue, 120);
    EXPECT_EQ(ColumnOf(again, "Score")->m_nValue, 45);

    // Another dialog id is another record.
    ColumnDialog other(nullptr, "list");
    other.LoadLayoutFile("ui/list.res");
    other.ReadUserConfig("ui/list.res", 4);
    EXPECT_EQ(ColumnOf(other, "Name")->m_nValue, -1);
}

// Without a name held, writing asks nothing of the system service.
TEST_F(UserConfig, WriteWithoutANameStoresNothing) {
    EditablePanel panel(nullptr, "list");
    auto* column = new Column(&panel, "Name");
    column->m_nValue = 5;
    KeyValues* record = m_engine.system.GetUserConfigFileData("list", 0);
    panel.WriteUserConfig();
    EXPECT_EQ(panel.UserConfigName(), nullptr);
    EXPECT_EQ(record->GetFirstChild(), nullptr);
}

}  // namespace
