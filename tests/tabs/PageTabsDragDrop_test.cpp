/*
 * Drives tab drag-and-drop between two TPageTabs strips in a real, shown form, using posted mouse
 * and key messages. The fixture builds an upper and a lower strip of three tabs each, with
 * captions a0 to a2 and b0 to b2, and sends every message to the upper strip's window. That window
 * keeps receiving the messages while a drag crosses onto the lower strip or leaves the form. Each
 * post is followed by pumping the message loop, so every step is handled before the next. A drag
 * needs a press, a move past the threshold, further moves, and then a release or Escape. Drop and
 * end handlers record named events in order, and tests check tab order, drag state, widths, drawn
 * pixels and the drag image window.
 */
#include "tabs/PageTabsDragDrop.h"

#include "framework/Conversions.h"
#include "framework/Forms.h"
#include "framework/GdiPlus.h"
#include "framework/Win32Handles.h"
#include "tabs/PageTabs.h"

#include "tests/framework/visual/VisualFixture.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kq {

namespace {

// Counts the threads of this process: the snapshot covers every thread in the system, and the loop
// keeps those whose owner is the current process.
unsigned thread_count() {
    // With TH32CS_SNAPTHREAD the process argument is ignored, so 0 is passed.
    const unique_snapshot snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    unsigned count = 0;
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    return count;
}

// Two strips of three tabs, one above the other in a shown form, driven by mouse and key messages posted
// to the upper strip's window, as the system delivers them while that strip holds the capture.
struct drag_fixture : test::visual_test {
    // Owned by Application, and deleted explicitly in TearDown so the strips and their windows go
    // before the base teardown.
    TForm* form = nullptr;
    TPageTabs* upper = nullptr;
    TPageTabs* lower = nullptr;
    // Filled by the drop and end handlers as "<strip name> drop", "<strip name> end" and so on,
    // with "cancelled" added on a cancel.
    std::vector<String> events;
    // Set only after gdiplus_startup returns, so TearDown shuts GDI+ down only if it was started.
    bool gdiplus_started = false;

    // GDI+ is started before any strip exists and stays up for the whole test.
    void SetUp() override {
        test::visual_test::SetUp();
        gdiplus_startup();
        gdiplus_started = true;
        form = CreateForm<TForm>(Application);
        form->SetBounds(0, 0, 760, 140);
        upper = make_strip(u"upper", 0, u"a");
        lower = make_strip(u"lower", 60, u"b");
        // Shown, then pumped, so the strips have real windows and have laid out their tabs before
        // any test measures them.
        form->Show();
        pump();
    }
    // Pumping after the delete lets the messages posted during destruction run before GDI+ is shut
    // down.
    void TearDown() override {
        if (form) {
            delete form;
            pump();
        }
        if (gdiplus_started) gdiplus_shutdown();
        test::visual_test::TearDown();
    }

    // The strip is 724 by 35 pixels at the given top, with upper at 0 and lower at 60. Tags are
    // top plus the index, so the upper strip's are 0 to 2 and the lower strip's are 60 to 62.
    TPageTabs* make_strip(const String& name, int top, const String& prefix) {
        auto* strip = new TPageTabs(form);
        strip->SetName(name);
        strip->SetBounds(0, top, 724, 35);
        strip->SetParent(form);
        for (int i = 0; i < 3; ++i) {
            TPageTab* tab = strip->Tabs().Add();
            tab->SetCaption(prefix + IntToStr(i));
            tab->SetTag(top + i);
        }
        // The sender is cast to TComponent to get the strip's Name, so events tell the two strips
        // apart.
        strip->OnTabDragDrop = [this](TObject* sender, int, int, IDragTabObject*, bool cancelled, TTabDropOptions&) {
            events.push_back(static_cast<TComponent*>(sender)->Name() + (cancelled ? u" drop cancelled" : u" drop"));
        };
        strip->OnTabDragEnd = [this](TObject* sender, int, int, bool cancelled) {
            events.push_back(static_cast<TComponent*>(sender)->Name() + (cancelled ? u" end cancelled" : u" end"));
        };
        return strip;
    }

    // Ten rounds of processing, with 5 ms sleeps, give posted messages and short timers a chance
    // to run.
    void pump() {
        for (int i = 0; i < 10; ++i) {
            Application->ProcessMessages();
            ::Sleep(5);
        }
    }
    // Until no tab moves any more: presses must find the tabs where they end up.
    void settle() {
        // Waits until neither strip is still animating tab movement; otherwise middle_of would
        // measure a tab that is still sliding.
        pump_until([&] {
            return !upper->HasState(TPageTabState::stsAnimatingMovement) &&
                   !lower->HasState(TPageTabState::stsAnimatingMovement);
        });
    }
    // Points are the upper strip's client coordinates.
    void post(UINT msg, WPARAM keys, TPoint pt) {
        ::PostMessageW(upper->Handle(), msg, keys, MAKELPARAM(pt.X, pt.Y));
        // Pumped at once, so the strip's state can be checked after each single message.
        pump();
    }
    // A plain move comes first, so the strip sees the mouse over the tab before the button goes
    // down, as real input arrives.
    void press(TPoint pt) {
        post(WM_MOUSEMOVE, 0, pt);
        post(WM_LBUTTONDOWN, MK_LBUTTON, pt);
    }
    // MK_LBUTTON marks the button as held, which is what makes a move count toward the drag.
    void move(TPoint pt) { post(WM_MOUSEMOVE, MK_LBUTTON, pt); }
    // The button is up by the time the release arrives, so no key flags are given.
    void release(TPoint pt) { post(WM_LBUTTONUP, 0, pt); }
    void escape() {
        ::PostMessageW(upper->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
        // The key-down carries a repeat count of 1 in lParam; the pump lets the strip cancel
        // before the test looks.
        pump();
    }

    // Returns the tab's centre, moved 20 pixels left on tabs wider than 100 pixels, so a press
    // lands clear of the close button. For example, a tab spanning 0 to 160 and 0 to 34 gives (60,
    // 17).
    static TPoint middle_of(TPageTabs& strip, int index) {
        const TRect r = strip.Tabs().Items(index)->TabControl()->ControlRect();
        // Narrower tabs are pressed at their exact centre.
        const int clear_of_close_button = r.Right - r.Left > 100 ? 20 : 0;
        return {(r.Left + r.Right) / 2 - clear_of_close_button, (r.Top + r.Bottom) / 2};
    }
    // A point over the lower strip, in the upper strip's client coordinates.
    TPoint over_lower(int x) const { return {x, lower->Top() - upper->Top() + 17}; }
    // Captions in index order, so an order check is a single vector comparison.
    static std::vector<String> captions(TPageTabs& strip) {
        std::vector<String> result;
        for (int i = 0; i < strip.Tabs().Count(); ++i) result.push_back(strip.Tabs().Items(i)->Caption());
        return result;
    }
    // A drag counts as running while either the dragging state is set or a drag object still
    // exists, so a drag is over only when both are gone.
    bool dragging() const { return upper->HasState(TPageTabState::stsDragging) || upper->DragTabObject(); }
};

using strings = std::vector<String>;

// The rows show the threshold: a move of 1 pixel on either axis, or on both, starts nothing, while
// 2 pixels on either axis starts a drag, also leftward. Each row releases, and the order must stay
// unchanged.
TEST_F(drag_fixture, AMoveBelowTheThresholdStartsNothingAndOneAtItStartsADrag) {
    struct row {
        int dx, dy;
        bool starts;
    } const rows[] = {{1, 0, false}, {0, 1, false}, {1, 1, false}, {2, 0, true}, {0, 2, true}, {-2, 1, true}};
    // Reset per row, so each row sees how many times its own press and move asked to start.
    int started = 0;
    // Must be asked only once per started drag, and always for the pressed middle tab.
    upper->OnTabDragStart = [&](TObject*, TPageTab* tab, bool&) {
        ++started;
        EXPECT_EQ(tab, upper->Tabs().Items(1));
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.dx << ", " << r.dy);
        started = 0;
        const TPoint down = middle_of(*upper, 1);
        press(down);
        // The move is measured from the press point, so the offsets in the row are the full
        // distance.
        move(TPoint{down.X + r.dx, down.Y + r.dy});
        EXPECT_EQ(dragging(), r.starts);
        EXPECT_EQ(started, r.starts ? 1 : 0);
        // Released at the moved point; after a drag the release must end it, and after none it is
        // a plain click.
        release(TPoint{down.X + r.dx, down.Y + r.dy});
        EXPECT_FALSE(dragging());
        EXPECT_EQ(captions(*upper), (strings{u"a0", u"a1", u"a2"}));
    }
}

// Both drag types behave alike within one strip. Dropping a0 just past the middle of tab 1's place
// swaps it with a1 and enters the completing state. Dropping it on its own place enters the
// cancelling state instead, and the order is left alone.
TEST_F(drag_fixture, WithinAStripTheFirstTabMovesPastTheSecondAndADropAtItsOwnIndexCancels) {
    struct row {
        TPageTabDragType type;
        // The drop point is 40 pixels right of that tab's middle, past it, as the move below
        // shows.
        int to_tab; // the drop point: the middle of this tab's place
        strings order;
        TPageTabState ending;
    } const rows[] = {
        {TPageTabDragType::dtBetweenContainers, 1, {u"a1", u"a0", u"a2"}, TPageTabState::stsCompletingDrag},
        {TPageTabDragType::dtWithinContainer, 1, {u"a1", u"a0", u"a2"}, TPageTabState::stsCompletingDrag},
        {TPageTabDragType::dtBetweenContainers, 0, {u"a0", u"a1", u"a2"}, TPageTabState::stsCancellingDrag},
        {TPageTabDragType::dtWithinContainer, 0, {u"a0", u"a1", u"a2"}, TPageTabState::stsCancellingDrag},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(r.type) << " to " << r.to_tab);
        // The setting is per strip, and only the upper strip's drag is driven.
        upper->Options().DragDrop()->SetDragType(r.type);
        // Tab 2 is made active first, so the check that a0 ends up active shows that the drag
        // activates the dragged tab.
        upper->Tabs().Items(2)->SetActive(true);
        pump();
        // Positions must be settled before middle_of measures them.
        settle();
        std::vector<TPageTabState> entered;
        // Records only entries into the cancelling or completing state, so each row must show
        // exactly one, and the right one.
        upper->OnStateChange = [&](TObject*, TPageTabStates before, TPageTabStates now) {
            for (TPageTabState s : {TPageTabState::stsCancellingDrag, TPageTabState::stsCompletingDrag})
                if (now.contains(s) && !before.contains(s)) entered.push_back(s);
        };
        const TPoint down = middle_of(*upper, 0);
        const TPoint to = middle_of(*upper, r.to_tab);
        press(down);
        // 3 pixels crosses the drag threshold, so the drag starts before the long move.
        move(TPoint{down.X + 3, down.Y});
        // Landing past the middle of tab 1's place makes the drop index 1; a point past tab 0's
        // middle keeps it at 0.
        move(TPoint{to.X + 40, to.Y}); // a little past the middle of that tab's place
        ASSERT_TRUE(dragging());
        EXPECT_EQ(upper->DragTabObject()->DropTabIndex(), r.to_tab);
        release(TPoint{to.X + 40, to.Y});
        // Cleared before the next row, because entered belongs to this iteration.
        upper->OnStateChange = nullptr;
        EXPECT_FALSE(dragging());
        EXPECT_EQ(captions(*upper), r.order);
        EXPECT_EQ(entered, (std::vector<TPageTabState>{r.ending}));
        // In both the moved and the cancelled rows, a0 is now the active tab.
        EXPECT_EQ(upper->ActiveTab()->Caption(), u"a0") << "the dragged tab stays active";
        EXPECT_EQ(captions(*lower), (strings{u"b0", u"b1", u"b2"}));
        // Back to the start for the next row.
        upper->Tabs().Move(upper->Tabs().IndexOf(upper->ActiveTab()), 0);
        pump();
    }
}

TEST_F(drag_fixture, ADropOnTheOtherStripMovesTheTabThereWithItsCaptionTagAndPin) {
    // Filled only in the second, pinned pass. By then the threads the system keeps after a first
    // drag already exist, so what is left to check is that the per-move threads are gone.
    unsigned threads_before = 0;
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "unpinned");
        // Counted once the system has made the threads it keeps for itself after a first drag.
        if (pinned) threads_before = thread_count();
        // Tab 1 of the upper strip is moved in both passes; after the first pass the upper strip
        // has one tab fewer.
        TPageTab* source = upper->Tabs().Items(1);
        // A pinned tab may only go to the front, so its drop index below is 0.
        source->SetPinned(pinned); // a pinned tab goes to the front
        // A distinctive tag that must arrive unchanged on the tab made in the lower strip.
        source->SetTag(4711);
        pump();
        // Pinning moves the tab, so the tabs must settle before its middle is measured.
        settle();
        const String caption = source->Caption();
        const int upper_count = upper->Tabs().Count();
        const int lower_count = lower->Tabs().Count();
        TPageTab* dropped = nullptr;
        IDragTabObject* reported = nullptr;
        // Reports the tab created in the lower strip and the drag object; both are checked below.
        upper->OnTabDragDropped = [&](TObject* sender, IDragTabObject* drag, TPageTab* tab) {
            EXPECT_EQ(sender, upper);
            reported = drag;
            dropped = tab;
        };
        // Cleared so the expected events belong to this pass alone.
        events.clear();

        const TPoint down = middle_of(*upper, source->Index());
        press(down);
        // 5 pixels starts the drag while still over the upper strip.
        move(TPoint{down.X + 5, down.Y});
        // Over the lower strip its three tabs make room for a fourth and narrow: this point lies left of
        // the middle of the second tab's narrowed place.
        const TPoint target = over_lower(middle_of(*lower, 1).X - 40);
        // Two moves: the first brings the drag over the lower strip, and the second lands on the
        // target once it has made room.
        move(TPoint{target.X - 10, target.Y});
        move(target);
        ASSERT_TRUE(dragging());
        // The lower strip becomes the dock control while the mouse is over it, even though every
        // message goes to the upper strip's window.
        EXPECT_EQ(upper->DragTabObject()->DockControl(), static_cast<IPageTabDockControl*>(lower));
        EXPECT_EQ(upper->DragTabObject()->DragOverType(), TDragOverType::dotRemoteContainer);
        // The lower strip holds the drag object while the tab is over it and must give it up once
        // the drop is done.
        EXPECT_TRUE(lower->HasActiveDragObject());
        const int drop_index = upper->DragTabObject()->DropTabIndex();
        // The tab is dropped in front of the tab whose end lies past the point's middle; a pinned
        // tab always goes to the front.
        EXPECT_EQ(drop_index, pinned ? 0 : 1); // in front of the tab whose end lies past its middle
        release(target);

        // Neither strip may still hold the drag once the release is handled.
        EXPECT_FALSE(dragging());
        EXPECT_FALSE(lower->HasActiveDragObject());
        // A drop on the other strip moves the tab: it leaves the upper strip and one more tab
        // appears in the lower one.
        EXPECT_EQ(upper->Tabs().Count(), upper_count - 1);
        EXPECT_EQ(upper->Tabs().IndexOf(source), -1);
        ASSERT_EQ(lower->Tabs().Count(), lower_count + 1);
        ASSERT_NE(dropped, nullptr);
        EXPECT_NE(reported, nullptr);
        EXPECT_EQ(lower->Tabs().IndexOf(dropped), drop_index);
        EXPECT_EQ(dropped->Caption(), caption);
        EXPECT_EQ(dropped->Tag(), 4711);
        EXPECT_EQ(dropped->Pinned(), pinned);
        EXPECT_EQ(lower->ActiveTab(), dropped);
        // The target strip reports drop and end first, then the source strip reports its own end.
        EXPECT_EQ(events, (strings{u"lower drop", u"lower end", u"upper end"}));
        // Cleared, because the lambda refers to locals of this pass.
        upper->OnTabDragDropped = nullptr;
    }
    // The strip under the mouse is found by a thread per move, each gone by the time the move is handled.
    EXPECT_TRUE(pump_until([&] { return thread_count() <= threads_before; }, 1000))
        << thread_count() << " threads, " << threads_before << " before the drag";
}

// A tab from the other strip takes its share of the width there, with one overlap more for the twelve
// tabs and it; dropped behind the last tab, the scroll width grows by the last tab's width.
TEST_F(drag_fixture, ATabDraggedInFromAnotherStripTakesItsShareOfTheWidth) {
    // Nine more tabs give the lower strip 12.
    for (int i = 3; i < 12; ++i) lower->Tabs().Add()->SetCaption(u"b" + IntToStr(i));
    pump();
    settle();
    // The area the tabs share is 656 pixels wide.
    const TRect container = lower->TabContainerRect();
    ASSERT_EQ(container.Right - container.Left, 656);
    // (656 - 15) / 12 tabs
    EXPECT_EQ(lower->AdjustedTabWidth(), 53);
    // 641 = 656 - 15 divided among 12 tabs gives 53 pixels each (12 × 53 = 636), leaving 5 at the
    // end.
    EXPECT_EQ(lower->TabEndSpace(), 5);
    // The scroll width is twelve advances plus the end space: 636 + 5 = 641.
    EXPECT_EQ(lower->ScrollWidth(), 12 * 53 + 5);

    const TPoint down = middle_of(*upper, 1);
    press(down);
    move(TPoint{down.X + 5, down.Y});
    // Two pixels inside the container's right edge, behind the last tab.
    const TPoint target = over_lower(container.Right - 2);
    move(TPoint{target.X - 10, target.Y});
    move(target);
    ASSERT_TRUE(lower->HasActiveDragObject());
    // 656 / 13 tabs: the dragged one counts, and so does its overlap
    EXPECT_EQ(lower->AdjustedTabWidth(), 50);
    // 656 - 650 leaves 6 at the end.
    EXPECT_EQ(lower->TabEndSpace(), 6);
    // Index 12 is one past the last of the 12 existing tabs.
    EXPECT_EQ(upper->DragTabObject()->DropTabIndex(), 12) << "behind the last tab";
    // 12 × 50 + 6 + (50 + 15) = 671; the last tab's width is its advance plus the overlap.
    EXPECT_EQ(lower->ScrollWidth(), 12 * 50 + 6 + (50 + 15)) << "the advances and the last tab's width";
    // Escape cancels, so the lower strip keeps its 12 tabs.
    escape();
    EXPECT_FALSE(dragging());
}

// While a strip drags its own tab over itself the others keep their widths, whatever happens to the
// strip meanwhile; the widths follow it again once the drag ends.
TEST_F(drag_fixture, TabsKeepTheirWidthsWhileTheirStripDragsOneOfThemOverItself) {
    // With twelve tabs the upper strip's width is 53, as in the lower strip above.
    for (int i = 3; i < 12; ++i) upper->Tabs().Add()->SetCaption(u"a" + IntToStr(i));
    pump();
    settle();
    // The width before the drag, which must hold while the strip is resized during the drag.
    const int before = upper->AdjustedTabWidth();
    ASSERT_EQ(before, 53);
    const TPoint down = middle_of(*upper, 2);
    press(down);
    move(TPoint{down.X + 5, down.Y});
    ASSERT_TRUE(dragging());
    // Shrinks the strip during the drag; without the drag, the layout would narrow the tabs.
    upper->SetBounds(0, 0, 600, 35);
    upper->LayoutAll();
    // The tabs keep the width they had when the drag started.
    EXPECT_EQ(upper->AdjustedTabWidth(), before);
    release(TPoint{down.X + 5, down.Y});
    ASSERT_FALSE(dragging());
    upper->LayoutAll();
    // Once the drag is over, the same layout narrows the tabs to the new width.
    EXPECT_LT(upper->AdjustedTabWidth(), before);
}

// While the strip's active tab is dragged away, the tabs that close up over its old place are drawn
// whole: nothing of the absent tab's shape is kept out of its neighbours.
TEST_F(drag_fixture, NeighboursOfAnActiveTabDraggedAwayAreDrawnWhole) {
    // Tabs are opaque here; the pixel comparison below relies on that.
    ASSERT_FALSE(upper->Options().Display()->Tabs()->SeeThroughTabs());
    upper->Tabs().Items(1)->SetActive(true);
    pump();
    settle();
    const TPoint down = middle_of(*upper, 1);
    press(down);
    move(TPoint{down.X + 5, down.Y});
    // y 300 lies below the 140-pixel form, away from both strips, so no strip is the dock control.
    move(TPoint{down.X + 5, 300}); // below the form, far from both strips
    ASSERT_TRUE(dragging());
    // No strip under the mouse, so the dragged tab is out of the upper strip and its neighbours
    // close up.
    EXPECT_EQ(upper->DragTabObject()->DockControl(), nullptr);
    settle();

    BITMAPINFO info{};
    // A negative height gives a top-down 724 by 35 DIB, so row y begins at y × 724 in the pixel
    // array.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 724, -35, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const unique_hbitmap dib(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    ASSERT_TRUE(dib);
    {
        const unique_hdc dc(::CreateCompatibleDC(nullptr));
        const HGDIOBJ old = ::SelectObject(dc.get(), dib.get());
        // The strip paints into the supplied DC passed in wParam, so its drawing lands in the DIB
        // instead of on the screen.
        upper->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc.get()), 0);
        ::GdiFlush();
        ::SelectObject(dc.get(), old);
    }
    // Below the captions, two fifths into each inactive tab: the same body colour in both.
    const auto body = [&](int index) {
        const TRect r = upper->Tabs().Items(index)->TabControl()->ControlRect();
        // Samples 4 rows above the tab's bottom and two fifths across, below the caption text, in
        // the strip's client coordinates.
        return static_cast<const std::uint32_t*>(bits)[(r.Bottom - 4) * 724 + r.Left + (r.Right - r.Left) * 2 / 5];
    };
    // Tab 2 now fills the space the dragged active tab left; its body must match tab 0, which was
    // never beside that space.
    EXPECT_EQ(body(2), body(0)) << "the right neighbour, now where the dragged tab was";
    escape();
    EXPECT_FALSE(dragging());
}

TEST_F(drag_fixture, EscCancelsWhereverTheMouseIsAndEveryTabStaysWhereItWas) {
    struct row {
        const char* where;
        TPoint at;
    } const rows[] = {
        {"over its own strip", TPoint{500, 17}},
        {"over the other strip", over_lower(300)},
        {"outside every strip", TPoint{300, 400}},
    };
    // The same press and cancel is tried over the own strip, over the other strip, and outside
    // both. Each time, both strips must keep their original order.
    for (const row& r : rows) {
        SCOPED_TRACE(r.where);
        events.clear();
        const TPoint down = middle_of(*upper, 0);
        press(down);
        move(TPoint{down.X + 5, down.Y});
        move(r.at);
        ASSERT_TRUE(dragging());
        // Escape arrives while the button is still held.
        escape();
        EXPECT_FALSE(dragging());
        EXPECT_FALSE(lower->HasActiveDragObject());
        EXPECT_EQ(captions(*upper), (strings{u"a0", u"a1", u"a2"}));
        EXPECT_EQ(captions(*lower), (strings{u"b0", u"b1", u"b2"}));
        ASSERT_FALSE(events.empty());
        // The source strip reports a cancelled end as its last event.
        EXPECT_EQ(events.back(), u"upper end cancelled");
        // The real release that follows is a plain mouse-up.
        release(r.at);
        // A mouse-up after the cancel starts no drop and moves no tab.
        EXPECT_EQ(captions(*upper), (strings{u"a0", u"a1", u"a2"}));
    }
}

// The last tab is dragged out and released away from every strip. It is deleted unless the drop
// handler takes tdDeleteDraggedTab out of the options.
TEST_F(drag_fixture, ReleasedOutsideEveryStripTheTabGoesUnlessAHandlerKeepsIt) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "deleted");
        // Replaces the fixture's event-recording drop handler for this test.
        upper->OnTabDragDrop = [&](TObject*, int, int, IDragTabObject*, bool, TTabDropOptions& options) {
            if (keep) options.exclude(TTabDropOption::tdDeleteDraggedTab);
        };
        const int count = upper->Tabs().Count();
        // Taken from the current count; after the deleting pass the strip has two tabs, so the
        // second pass drags a1.
        TPageTab* tab = upper->Tabs().Items(count - 1);
        const TPoint down = middle_of(*upper, count - 1);
        press(down);
        move(TPoint{down.X - 5, down.Y});
        // First 5 pixels leftward to start the drag, then straight down below the form.
        move(TPoint{down.X, 300});
        ASSERT_TRUE(dragging());
        EXPECT_EQ(upper->DragTabObject()->DockControl(), nullptr);
        release(TPoint{down.X, 300});
        EXPECT_FALSE(dragging());
        // IndexOf gives -1 for a tab no longer in the strip.
        EXPECT_EQ(upper->Tabs().IndexOf(tab) >= 0, keep);
        // A tab released outside every strip is never added to the other strip.
        EXPECT_EQ(lower->Tabs().Count(), 3);
    }
}

// Outside every strip the drag image is a visible layered window the size of the tab. Its top-left
// corner sits at the cursor minus the drag offset, and it hides again once the mouse returns over
// the strip.
TEST_F(drag_fixture, OutsideEveryStripALayeredImageOfTheTabFollowsTheMouse) {
    const TPoint down = middle_of(*upper, 1);
    press(down);
    move(TPoint{down.X + 5, down.Y});
    const TPoint outside{down.X + 40, 250};
    move(outside);
    ASSERT_TRUE(dragging());
    // The drag image window exists only while the drag is away from every strip.
    TCustomForm* image = upper->DragTabObject()->DragForm();
    ASSERT_NE(image, nullptr);
    const HWND window = image->Handle();
    EXPECT_TRUE(::IsWindowVisible(window));
    EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED);
    const POINT cursor = upper->ClientToScreen(to_system<POINT>(outside));
    // The offset between the cursor and the image's corner; it is used to place the image as the
    // mouse moves.
    const TPoint offset = upper->DragTabObject()->DragFormOffset();
    RECT r{};
    ::GetWindowRect(window, &r);
    // The cursor's screen position minus the offset gives the image's top-left corner.
    EXPECT_EQ(r.left, cursor.x - offset.X);
    EXPECT_EQ(r.top, cursor.y - offset.Y);
    const TRect tab = upper->Tabs().Items(1)->TabControl()->ControlRect();
    EXPECT_EQ(r.right - r.left, tab.Right - tab.Left);
    EXPECT_EQ(r.bottom - r.top, tab.Bottom - tab.Top);

    // For a person to look at: the screen around the image.
    {
        // Captures 420 by 120 pixels of the screen, starting 100 to the left of the image and 40
        // above it, clamped at the screen's edge.
        const int w = 420, h = 120;
        const int x = std::max(0, static_cast<int>(r.left) - 100), y = std::max(0, static_cast<int>(r.top) - 40);
        const window_dc screen;
        unique_hbitmap shot(::CreateCompatibleBitmap(screen.get(), w, h));
        unique_hdc memory(::CreateCompatibleDC(screen.get()));
        {
            select_object selected(memory.get(), shot.get());
            ::BitBlt(memory.get(), 0, 0, w, h, screen.get(), x, y, SRCCOPY);
        }
        // The captured bitmap is saved as a file for inspection only; only the save's result is
        // checked.
        const TGPBitmap picture = TGPBitmap::FromHBITMAP(shot.get());
        const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        // Written to the current working directory.
        const std::wstring path = (std::filesystem::current_path() / "tab_drag_image.png").wstring();
        EXPECT_EQ(Gdiplus::DllExports::GdipSaveImageToFile(picture.Handle(), path.c_str(), &png, nullptr),
                  Gdiplus::Ok);
    }

    // Back over its strip the image hides and the tab is drawn in the strip again.
    move(TPoint{down.X + 40, down.Y});
    // Back over its own strip, the same window is hidden rather than moved.
    EXPECT_FALSE(::IsWindowVisible(window));
    // The upper strip is again the dock control, since the mouse is back over it.
    EXPECT_EQ(upper->DragTabObject()->DockControl(), static_cast<IPageTabDockControl*>(upper));
    escape();
    EXPECT_FALSE(dragging());
}

// ddCursor makes no image. ddTab shows the tab at its own size. ddControl shows the control scaled
// by 0.5, and ddTabAndControl shows the tab over the control, scaled the same way. Without a
// control, ddTabAndControl falls back to the tab alone, at its own size.
TEST_F(drag_fixture, TheDragImageShowsTheTabTheOwnersControlOrBothScaledByTheFactor) {
    const TRect tab = upper->Tabs().Items(1)->TabControl()->ControlRect();
    const int tab_width = tab.Right - tab.Left, tab_height = tab.Bottom - tab.Top;
    // Rounds the scaled size the same way as the expected window sizes in the rows.
    const auto half = [](int pixels) { return static_cast<int>(Round(pixels * 0.5)); };
    using enum TPageTabDragDisplay;
    struct row {
        TPageTabDragDisplay display;
        bool control_supplied;
        bool shown;
        int width, height;
    } const rows[] = {
        {ddCursor, true, false, 0, 0},
        {ddTab, true, true, tab_width, tab_height},
        {ddTabAndControl, false, true, tab_width, tab_height}, // no control: the tab alone, unscaled
        {ddTabAndControl, true, true, half(lower->ClientWidth()), half(tab_height + lower->ClientHeight())},
        {ddControl, true, true, half(lower->ClientWidth()), half(lower->ClientHeight())},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(r.display) << (r.control_supplied ? " with" : " without")
                                        << " a control");
        // Set on the upper strip only, since only its drag is driven.
        upper->Options().DragDrop()->SetDragDisplay(r.display);
        // Supplies the lower strip as the control to show in the image, when the row asks for one.
        upper->OnNeedDragImageControl = [&](TObject*, TPageTab*, TWinControl*& control) {
            if (r.control_supplied) control = lower;
        };
        int created = 0;
        // Must fire once for each image made, and never in the ddCursor row.
        upper->OnAfterDragImageCreated = [&](TObject*) { ++created; };
        const TPoint down = middle_of(*upper, 1);
        press(down);
        move(TPoint{down.X + 5, down.Y});
        // Below the form, so the image window, if any, is shown.
        move(TPoint{down.X, 300});
        ASSERT_TRUE(dragging());
        TCustomForm* image = upper->DragTabObject()->DragForm();
        // Only ddCursor leaves the drag without an image window.
        EXPECT_EQ(image != nullptr, r.shown);
        EXPECT_EQ(created, r.shown ? 1 : 0);
        if (image) {
            RECT bounds{};
            ::GetWindowRect(image->Handle(), &bounds);
            EXPECT_EQ(bounds.right - bounds.left, r.width);
            EXPECT_EQ(bounds.bottom - bounds.top, r.height);
        }
        escape();
        // After Escape the release is a plain mouse-up, and the order stays unchanged.
        release(TPoint{down.X, 300});
        EXPECT_EQ(captions(*upper), (strings{u"a0", u"a1", u"a2"}));
    }
}

// With dtNone, no move starts a drag or asks the start handler, even one that crosses onto the
// other strip. The press still makes tab 0 active.
TEST_F(drag_fixture, WithDragTypeNoneNothingStartsAndAPressStillSelects) {
    upper->Options().DragDrop()->SetDragType(TPageTabDragType::dtNone);
    bool asked = false;
    upper->OnTabDragStart = [&](TObject*, TPageTab*, bool&) { asked = true; };
    const TPoint down = middle_of(*upper, 0);
    press(down);
    // Thirty pixels is far past the threshold that starts a drag under the other drag types.
    move(TPoint{down.X + 30, down.Y});
    move(over_lower(300));
    EXPECT_FALSE(dragging());
    EXPECT_FALSE(lower->HasActiveDragObject());
    release(over_lower(300));
    EXPECT_FALSE(asked);
    // The press alone selects the tab even though no drag follows.
    EXPECT_EQ(upper->ActiveTab(), upper->Tabs().Items(0));
    EXPECT_EQ(captions(*upper), (strings{u"a0", u"a1", u"a2"}));
    EXPECT_EQ(captions(*lower), (strings{u"b0", u"b1", u"b2"}));
}

// Runs without the fixture, so no strip of this process is anywhere near the point.
TEST(FindTabStripAtPoint, NothingOutsideTheApplicationsStrips) {
    EXPECT_EQ(FindTabStripAtPoint(TPoint{-5000, -5000}, 30, 5), nullptr);
    // A third argument of 0 must still return instead of looping forever.
    EXPECT_EQ(FindTabStripAtPoint(TPoint{-5000, -5000}, 7, 0), nullptr); // a step of 0 still ends
}

} // namespace

} // namespace kq
