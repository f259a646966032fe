/*
 * Fills a sectioned list with two small score tables, one per section, each sorted by score and
 * drawn with text, image and highlighted columns. Every row is a set of key values whose keys
 * match the column names, and the sort function reads the same score the column shows. The icons
 * come from one shared image set that is created on first use.
 */
#include "host/gallery/sectionedlistdemo.h"

#include "host/fakeengine.h"
#include "host/schemeedges.h"
#include "lattice/keyvalues.h"
#include "tessel/image.h"
#include "tessel/imageset.h"
#include "tessel/sectionedlistpanel.h"

namespace host {

namespace {

// Over the stock scheme: the page, and header, divider and bright-column
// colours that tell those parts apart on the screenshot.
const std::string kListScheme = SchemeText({R"("Scheme"
{
    "BaseSettings"
    {
        "Panel.FgColor"                         "200 200 210 255"
        "Panel.BgColor"                         "30 32 40 255"
        "SectionedListPanel.BgColor"            "30 32 40 255"
        "SectionedListPanel.BrightTextColor"    "255 230 120 255"
        "SectionedListPanel.HeaderTextColor"    "150 200 255 255"
        "SectionedListPanel.DividerColor"       "150 200 255 255"
    }
}
)"});

// A small filled square standing for a caste's icon.
class Swatch final : public tessel::Image {
public:
    // The size set here equals the square that Paint fills, so the image takes up just what it
    // draws.
    explicit Swatch(Color colour) {
        SetSize(12, 12);
        m_Fill = colour;
    }
    void Paint() override {
        UseDrawColor(m_Fill);
        FillRectangle(0, 0, 12, 12);
    }

private:
    Color m_Fill;
};

// Lives for the run: the list borrows it and never frees it.
tessel::ImageSet& CasteIcons() {
    // The initialiser runs on the first call only; later calls return the same set, so several
    // lists can share it.
    static tessel::ImageSet* icons = [] {
        auto* set = new tessel::ImageSet(true);
        set->AddImage(new Swatch(Color(220, 80, 60, 255)));
        set->AddImage(new Swatch(Color(90, 200, 90, 255)));
        set->AddImage(new Swatch(Color(230, 200, 60, 255)));
        return set;
    }();
    return *icons;
}

// Higher scores first.
bool ByScore(tessel::SectionedListPanel* list, int32_t a, int32_t b) {
    // The strict comparison puts neither of two equal scores before the other, as an ordering
    // needs. A row without data never goes before another.
    KeyValues* first = list->ItemData(a);
    KeyValues* second = list->ItemData(b);
    return first && second && first->GetInt("score") > second->GetInt("score");
}

// The keys written here must stay the same as the column names given to AddSectionColumn, and
// "score" is also what ByScore reads.
int32_t AddPlayer(tessel::SectionedListPanel* list, int32_t section, const char* name, int32_t score,
                  int32_t caste, int32_t ping) {
    auto* data = new KeyValues("player", "name", name);
    data->SetInt("score", score);
    data->SetInt("caste", caste);
    data->SetInt("ping", ping);
    const int32_t id = list->AddItem(section, data);
    data->Destroy();
    return id;
}

}  // namespace

void BuildSectionedListDemo(tessel::Panel* parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* list = new tessel::SectionedListPanel(parent, "SectionedList");
    // With no current engine there is nothing to load the scheme from, and the list is built
    // without one of its own.
    if (FakeEngine* engine = FakeEngine::Current())
        list->SetSchemeHandle(engine->schemes.LoadSchemeOverStock("GallerySectionedList", kListScheme.c_str()));
    list->SetRect(x, y, w, h);
    list->SetImageSet(&CasteIcons(), false);

    const struct {
        int32_t id;
        const char* title;
    } sections[] = {{2, "Ants"}, {3, "Termites"}};
    for (const auto& s : sections) {
        list->CreateSection(s.id, s.title, &ByScore);
        // The section title doubles as the heading of the name column. The four columns are 140 +
        // 24 + 60 + 50 = 274 wide together.
        list->AddSectionColumn(s.id, "name", s.title, 0, 140);
        list->AddSectionColumn(s.id, "caste", "", tessel::ColumnImage, 24);
        list->AddSectionColumn(s.id, "score", "Score", tessel::ColumnBright | tessel::ColumnRightAligned, 60);
        list->AddSectionColumn(s.id, "ping", "Ping", tessel::ColumnRightAligned, 50);
    }
    AddPlayer(list, 2, "Forager", 12, 1, 48);
    // The id is kept because sorting moves the row: the ants are added with scores 12, 31 and 7,
    // and ByScore orders them 31, 12, 7, so the second one added is shown first.
    const int32_t selected = AddPlayer(list, 2, "Sentinel", 31, 2, 35);
    AddPlayer(list, 2, "Nurse", 7, 3, 60);
    AddPlayer(list, 3, "Mound builder", 22, 2, 41);
    AddPlayer(list, 3, "Soldier", 18, 1, 77);
    list->SetSelectedItem(selected);
}

}  // namespace host
