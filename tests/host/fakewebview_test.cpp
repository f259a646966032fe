// The surface's fake web view: navigations asked of the panel, the scripted
// content size, the generated page image and the view's life; and the file
// system's local paths on the sandbox drive.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/fakefilesystem.h"
#include "host/fakewebview.h"
#include "host/guisurface.h"
#include "support/filesandbox.h"

namespace {

using host::GuiSurface;
using host::PanelPlacement;
using host::SurfaceOp;

// The panel's side: answers navigations as told and records every event.
class Events final : public tessel::IHTMLEvents {
public:
    // The return value is the panel's decision: false keeps the page from loading. A null target
    // is logged as "-", so it can be told from a named one such as "_blank".
    bool OnNavigationStart(const char* address, const char* target, bool) override {
        log.push_back(std::string("start ") + address + " " + (target ? target : "-"));
        return allow;
    }
    void OnNavigationDone(const char* address) override { log.push_back(std::string("done ") + address); }
    void OnNavigationProgress(int32_t done, int32_t total) override {
        log.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    }
    void OnStatusText(const char* text) override { log.push_back(std::string("status ") + text); }
    void OnWebViewUpdate() override { log.push_back("update"); }
    void OnPointerOverLink() override { log.push_back("over"); }
    void OnPointerLeftLink() override { log.push_back("left"); }

    bool allow = true;
    std::vector<std::string> log;
};

// Knows panel 5 alone and refuses a placement for other handles. The panel sits at 100,50 on the
// screen, is 200 pixels square and is clipped to the 640 by 480 screen, so nothing these tests
// paint is cut by the clip.
class OnePanel final : public host::SurfacePanels {
public:
    bool Placement(tessel::PanelHandle panel, PanelPlacement& out) override {
        if (panel != 5) return false;
        out.x = 100;
        out.y = 50;
        out.wide = out.tall = 200;
        out.clip = {0, 0, 640, 480};
        return true;
    }
    void PaintTree(tessel::PanelHandle) override {}
    void SolveTree(tessel::PanelHandle, bool) override {}
};

class FakeWebViewTest : public ::testing::Test {
protected:
    FakeWebViewTest() {
        surface.SetScreenSize(640, 480);
        surface.AttachPanels(&panels);
        surface.BeginFrame();
        // The surface keeps the view in its records, so this pointer is only borrowed. It can
        // still be used after DeleteWebView, but not once ForgetDeletedWebViews has dropped the
        // record.
        view = static_cast<host::FakeWebView*>(surface.CreateWebView(&events, 5));
    }
    // Fills of the page image painted into panel 5, relative to the panel.
    std::vector<std::vector<int32_t>> PaintPage() {
        // A new frame empties the log, so the fills collected below belong to this one paint even
        // when a test paints several times.
        surface.BeginFrame();
        // Makes the panel's corner the origin for the paint, and the matching pop below must name
        // the same panel.
        surface.PushMakeCurrent(5, false);
        tessel::IImage* image = view->GetPaintImage();
        image->SetPosition(0, 0);
        image->Paint();
        surface.PopMakeCurrent(5);
        std::vector<std::vector<int32_t>> fills;
        // The log holds screen coordinates. Taking off the panel's corner at 100,50 turns a fill
        // from 100,50 to 200,110 into 0,0 to 100,60.
        for (const SurfaceOp& op : surface.Log())
            if (op.kind == SurfaceOp::Kind::Fill) fills.push_back({op.x0 - 100, op.y0 - 50, op.x1 - 100, op.y1 - 50});
        return fills;
    }

    // Declared ahead of the surface, which is given its address, so C++ destroys it after the
    // surface.
    OnePanel panels;
    GuiSurface surface;
    Events events;
    host::FakeWebView* view = nullptr;
};

}  // namespace

// OpenAddress only notes an address. LoadPending or Navigate then asks the panel through
// OnNavigationStart, and the page changes only if that returns true.
TEST_F(FakeWebViewTest, ANavigationLoadsOnlyWhenThePanelAllowsIt) {
    view->SetBounds(0, 0, 120, 80);
    view->SetPageSize("http://tall/", 120, 900);
    view->OpenAddress("http://tall/");
    EXPECT_EQ(view->Page(), "");  // nothing loads by itself

    events.allow = false;
    EXPECT_FALSE(view->LoadPending());
    // The refused first call has already taken the noted address, so this one fails without asking
    // the panel. The event log below therefore shows a single start without a target for this
    // page.
    EXPECT_FALSE(view->LoadPending());  // the open was used up
    EXPECT_EQ(view->Page(), "");
    int32_t w = 0, h = 0;
    view->GetContentSize(w, h);
    // Until a page has loaded the content size is -1 by -1, even though a size was scripted for
    // the address.
    EXPECT_EQ(std::vector<int32_t>({w, h}), std::vector<int32_t>({-1, -1}));

    events.allow = true;
    // Navigate needs no earlier OpenAddress. It asks the panel at once and passes the target on.
    EXPECT_TRUE(view->Navigate("http://tall/", "_blank"));
    view->GetContentSize(w, h);
    EXPECT_EQ(std::vector<int32_t>({w, h}), std::vector<int32_t>({120, 900}));
    // A page without a scripted size fits the bounds.
    EXPECT_TRUE(view->Navigate("http://other/", nullptr));
    view->GetContentSize(w, h);
    EXPECT_EQ(std::vector<int32_t>({w, h}), std::vector<int32_t>({120, 80}));
    EXPECT_EQ(view->Page(), "http://other/");
    // The refused start has no "done" after it, while each allowed navigation gives a start and
    // then a done.
    EXPECT_EQ(events.log, (std::vector<std::string>{"start http://tall/ -", "start http://tall/ _blank",
                                                    "done http://tall/", "start http://other/ -",
                                                    "done http://other/"}));
    // Only what a panel would call on its view is recorded: bounds, open and the three size
    // queries. The test's own steering through SetPageSize, Navigate and LoadPending leaves no
    // entry.
    EXPECT_EQ(std::vector<std::string>(view->Calls().begin(), view->Calls().end()),
              (std::vector<std::string>{"bounds 0 0 120 80", "open http://tall/", "size", "size", "size"}));
}

TEST_F(FakeWebViewTest, ThePageImageScrollsWithTheBoundsOriginAndStaysInsideThem) {
    view->SetBounds(0, 0, 100, 60);
    // Before any page: only the blank sheet.
    EXPECT_EQ(PaintPage(), (std::vector<std::vector<int32_t>>{{0, 0, 100, 60}}));

    // A page 400 pixels high in bounds of 60 has far more to draw than fits, which puts the
    // cutting at the lower edge to the test.
    view->SetPageSize("http://a/", 100, 400);
    ASSERT_TRUE(view->Navigate("http://a/", nullptr));
    std::vector<std::vector<int32_t>> fills = PaintPage();
    // At least the sheet, the header and one line are expected, in that order.
    ASSERT_GE(fills.size(), 3u);
    EXPECT_EQ(fills[1], (std::vector<int32_t>{0, 0, 100, host::FakeWebView::kPageHeaderPixels}));
    // Each fill is left, top, right, bottom relative to the panel, so none may pass the bounds of
    // 100 by 60.
    for (const auto& f : fills) {
        EXPECT_GE(f[0], 0);
        EXPECT_GE(f[1], 0);
        EXPECT_LE(f[2], 100);
        EXPECT_LE(f[3], 60);
    }

    // Scrolled past the header: the first fill after the sheet is a line.
    view->SetBounds(0, 100, 100, 60);
    // The bounds' y of 100 is a scroll offset into the page, not a move of the picture within the
    // panel. The header has gone off the top by then.
    fills = PaintPage();
    ASSERT_GE(fills.size(), 2u);
    // Lines are indented by 8 pixels while the header starts at 0, so the left edge tells them
    // apart. A line is also lower than the row it stands in, which leaves a gap before the next.
    EXPECT_EQ(fills[1][0], 8);
    EXPECT_LT(fills[1][3] - fills[1][1], host::FakeWebView::kPageRowPixels);
}

TEST_F(FakeWebViewTest, ScriptedEventsReachThePanelUntilTheSurfaceDeletesTheView) {
    view->Update();
    view->PointerOverLink();
    view->PointerLeftLink();
    view->Progress(3, 9);
    view->Status("ready");
    // A refresh goes through the surface and is counted twice, by the view and in the surface's
    // record. It sends the panel no event, so the log keeps its five entries.
    surface.RefreshWebView(view);
    EXPECT_EQ(events.log, (std::vector<std::string>{"update", "over", "left", "progress 3/9", "status ready"}));
    EXPECT_EQ(view->Refreshes(), 1);
    EXPECT_EQ(surface.WebViews().back().refreshes, 1);

    // Deleting marks the view and its record but leaves the object in place, so that later calls
    // on it can still be noticed.
    surface.DeleteWebView(view);
    EXPECT_TRUE(view->Deleted());
    EXPECT_FALSE(surface.WebViews().back().live);
    events.log.clear();
    view->Update();
    // A deleted view refuses the navigation without asking the panel, so the event log stays
    // empty.
    EXPECT_FALSE(view->Navigate("http://a/", nullptr));
    EXPECT_TRUE(events.log.empty());
    view->SetShown(true);  // a panel that keeps using a deleted view is caught
    // The count is 1 because only SetShown is a call of the panel's. Update and Navigate above
    // come from the test's side and do not add to it.
    EXPECT_EQ(view->CallsAfterDelete(), 1);
    // The record of a deleted view is still found by its panel until it is forgotten.
    EXPECT_EQ(surface.WebViewOf(5), view);
}

TEST_F(FakeWebViewTest, ForgettingDeletedViewsDropsOnlyTheirRecords) {
    Events second;
    // A second view on the same panel, so the records hold two entries for panel 5 and the older
    // one is deleted first.
    auto* live = static_cast<host::FakeWebView*>(surface.CreateWebView(&second, 5));
    surface.DeleteWebView(view);
    surface.ForgetDeletedWebViews();
    ASSERT_EQ(surface.WebViews().size(), 1u);
    EXPECT_EQ(surface.WebViews()[0].view.get(), live);
    EXPECT_TRUE(surface.WebViews()[0].live);
    // With the dead record gone, the lookup by panel gives the live view.
    EXPECT_EQ(surface.WebViewOf(5), live);
    surface.DeleteWebView(live);
    surface.ForgetDeletedWebViews();
    EXPECT_TRUE(surface.WebViews().empty());
    EXPECT_EQ(surface.WebViewOf(5), nullptr);
}

TEST(FakeFileSystemLocalPath, FilesOfTheSandboxAreOnItsDriveAndNothingElseIs) {
    qmtest::FileSandbox box;
    box.Write("pages/help.html", "<html/>");
    // Names must be relative and name an existing file. The result needs 3 + 6 + 9 = 18 characters
    // and a terminator, so 19 bytes are enough and 18 are not. The dotted name works although no
    // folder x exists, because the steps are resolved as text.
    struct Case {
        const char* name;
        int32_t bytes;
        const char* path;  // null: refused
    } cases[] = {
        {"pages/help.html", 260, "C:\\pages\\help.html"},
        {"pages\\.\\x\\..\\help.html", 260, "C:\\pages\\help.html"},
        {"pages/help.html", 19, "C:\\pages\\help.html"},  // exactly fits with its terminator
        {"pages/help.html", 18, nullptr},
        {"pages/missing.html", 260, nullptr},
        {"pages", 260, nullptr},
        {"../pages/help.html", 260, nullptr},
        {"C:\\pages\\help.html", 260, nullptr},
        {"/pages/help.html", 260, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[260];
        // Filled with 'x' so that an empty string after a refusal must have been written by the
        // call itself.
        std::memset(buffer, 'x', sizeof(buffer));
        // The size told to the call is the case's own and never more than the real 260 bytes, so a
        // short buffer can be tried without risk to the stack.
        const char* answer = box.files.GetLocalPath(c.name, buffer, c.bytes);
        if (c.path) {
            // Success returns the caller's own buffer, not a string kept elsewhere.
            EXPECT_EQ(answer, buffer) << c.name;
            EXPECT_STREQ(buffer, c.path) << c.name;
        } else {
            EXPECT_EQ(answer, nullptr) << c.name << " " << c.bytes;
            EXPECT_EQ(buffer[0], '\0') << c.name;
        }
    }
    box.files.GetLocalCopy("pages/help.html");
    // Only GetLocalCopy adds to this list. The path queries in the loop above have left no trace
    // in it.
    EXPECT_EQ(box.files.LocalCopies(), std::vector<std::string>{"pages/help.html"});
}
