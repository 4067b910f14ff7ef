/*
 * Tests the tab strip in four settings: a detached strip sized like the main window's, a strip in
 * a shown form driven by sent mouse and window messages, descendants that override the strip's
 * event raisers, and form text read into and written back from a strip. The detached tests set the
 * resizing state and call LayoutAll so tabs jump straight to their end rectangles, then compare
 * exact pixels derived from a 690-pixel tab container and a 15-pixel tab overlap. The window tests
 * send messages synchronously and pump the queue afterwards, so anything the strip posts or
 * animates has run before the checks.
 */
#include "tabs/PageTabs.h"

#include "tests/tabs/MainWindowStrip.h"

#include "framework/ComponentText.h"
#include "framework/Conversions.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/Messages.h"
#include "framework/Object.h"
#include "framework/Properties.h"

#include "tests/framework/visual/VisualFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace kq {

// Found by argument lookup, so failures show rectangles.
static void PrintTo(const TRect& r, std::ostream* out) {
    *out << '(' << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ')';
}

namespace {

using PageTabsWindow = test::visual_test;

// A strip of the main window's size with its options, no window needed for layout.
struct strip_fixture : ::testing::Test {
    // Owned by no component and given no parent; the unique_ptr frees the strip at the end of each
    // test.
    std::unique_ptr<TPageTabs> strip = std::make_unique<TPageTabs>(nullptr);

    void SetUp() override {
        test::apply_main_window_settings(*strip);
        // Every expected rectangle below follows from this size, which leaves a tab container
        // running from 0 to 690 and 3 to 35.
        strip->SetBounds(0, 0, 724, 35);
    }
    // Captions are each tab's index as text ("0", "1", ...), which the menu, hint and event tests
    // later read back.
    void add_tabs(int Count) {
        for (int i = 0; i < Count; ++i) strip->Tabs().Add()->SetCaption(IntToStr(i));
    }
    // Tabs jump to their places, as after a resize.
    void layout() {
        // EndRect, read by tab_rect, is where a control is heading, while ControlRect is where it
        // is now; with the resizing state set they agree once LayoutAll returns.
        strip->IncludeState(TPageTabState::stsResizing);
        strip->LayoutAll();
    }
    // Throws nothing on a bad index itself; callers only pass indices of tabs they added.
    TRect tab_rect(int Index) { return strip->Tabs().Items(Index)->TabControl()->EndRect(); }
};

// Each tab is drawn 215 wide and advances 200, so neighbours overlap by 15; three advances give
// ScrollWidth 600, inside the 690-pixel container, so the state stays normal and no scroll buttons
// show.
TEST_F(strip_fixture, ThreeTabsTakeTheMaximumWidthAndTheAddButtonFollowsThem) {
    add_tabs(3);
    layout();
    EXPECT_EQ(strip->MaxAddButtonRight(), 691);
    EXPECT_EQ(strip->TabContainerRect(), (TRect{0, 3, 690, 35}));
    EXPECT_EQ(tab_rect(0), (TRect{0, 3, 215, 35}));
    EXPECT_EQ(tab_rect(1), (TRect{200, 3, 415, 35}));
    EXPECT_EQ(tab_rect(2), (TRect{400, 3, 615, 35}));
    EXPECT_EQ(strip->ScrollWidth(), 600);
    EXPECT_EQ(strip->AddButtonControl().ControlRect(), (TRect{612, 8, 643, 22}));
    EXPECT_EQ(strip->GetTabDisplayState(), TTabDisplayState::tdNormal);
    EXPECT_FALSE(strip->ScrollButtonsVisible());
}

// The container's 690 pixels less the 15-pixel overlap leave 675 to share: 675 / 10 = 67 remainder
// 5, so the first five tabs advance 68 and the rest 67, each drawn 67 + 15 = 82 wide; tab 9 starts
// at 5*68 + 4*67 = 608 and ends at 690.
TEST_F(strip_fixture, TenTabsShareTheRemainderOverTheFirstAdvances) {
    add_tabs(10);
    layout();
    EXPECT_EQ(strip->AdjustedTabWidth(), 67);
    EXPECT_EQ(strip->TabEndSpace(), 5);
    int left = 0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tab_rect(i), (TRect{left, 3, left + 82, 35}));
        left += i < 5 ? 68 : 67;
    }
    EXPECT_EQ(strip->ScrollWidth(), 675);
    // The last tab reaches the container's end: compressed, and the add button sits at its limit.
    EXPECT_EQ(strip->GetTabDisplayState(), TTabDisplayState::tdCompressed);
    EXPECT_EQ(strip->AddButtonControl().ControlRect().Left, 691);
}

// The left padding moves the add button to x 4; with no tabs the adjusted width reads 25, the same
// width forty tabs get in the scrolling test below.
TEST_F(strip_fixture, WithoutTabsTheAddButtonSitsAtThePaddingAndNothingScrolls) {
    strip->Options().Display()->TabContainer()->SetPaddingLeft(4);
    layout();
    EXPECT_EQ(strip->AdjustedTabWidth(), 25);
    EXPECT_EQ(strip->AddButtonControl().ControlRect().Left, 4);
    EXPECT_EQ(strip->MaxScrollOffset(), 0);
    EXPECT_EQ(strip->GetTabDisplayState(), TTabDisplayState::tdNormal);
}

// Pinned tabs are drawn 54 wide and advance 54 - 15 = 39, so two make ScrollWidth 78; no unpinned
// tab shares the room, so the adjusted width stays at 25.
TEST_F(strip_fixture, OnlyPinnedTabsArePinnedWidthWide) {
    add_tabs(2);
    strip->Tabs().Items(0)->SetPinned(true);
    strip->Tabs().Items(1)->SetPinned(true);
    layout();
    EXPECT_EQ(strip->AdjustedTabWidth(), 25);
    EXPECT_EQ(tab_rect(0), (TRect{0, 3, 54, 35}));
    EXPECT_EQ(tab_rect(1), (TRect{39, 3, 93, 35}));
    EXPECT_EQ(strip->ScrollWidth(), 78);
}

TEST_F(strip_fixture, ManyTabsScrollWithClampedOffsetsAndScrollIntoViewBringsATabsEndIn) {
    add_tabs(40); // 40 x 25 = 1000 pixels in a 690-pixel container
    layout();
    ASSERT_EQ(strip->GetTabDisplayState(), TTabDisplayState::tdScrolling);
    layout(); // the scroll buttons now take their room
    // The largest offset is the overflow of ScrollWidth past the container's width plus 15 pixels,
    // read after the second layout so the scroll buttons' room is counted.
    const int maximum = strip->MaxScrollOffset();
    EXPECT_EQ(maximum, strip->ScrollWidth() - (strip->TabContainerRect().Right - strip->TabContainerRect().Left) + 15);

    struct {
        int set, expected;
    } const cases[] = {{100, 100}, {-5, 0}, {maximum + 50, maximum}, {3, 3}};
    for (const auto& c : cases) {
        strip->SetScrollOffset(c.set);
        EXPECT_EQ(strip->ScrollOffset(), c.expected) << c.set;
    }

    strip->SetScrollOffset(0);
    TPageTab* distant = strip->Tabs().Items(30);
    // From offset 0, tab 30 lies far to the right; scrolling it into view moves just far enough
    // that its end lies inside the visible right edge (container right plus offset) and less than
    // one 25-pixel tab short of it.
    strip->ScrollIntoView(distant);
    const TRect& container = strip->TabContainerRect();
    EXPECT_LE(distant->TabControl()->EndRect().Right, container.Right + strip->ScrollOffset());
    EXPECT_GT(distant->TabControl()->EndRect().Right, container.Right + strip->ScrollOffset() - 25);
    // Bringing the first tab into view scrolls back all the way to 0.
    strip->ScrollIntoView(strip->Tabs().Items(0));
    EXPECT_EQ(strip->ScrollOffset(), 0);

    // One scroll step moves 20 pixels; the second step left from 0 is clamped, so two steps left
    // end at 0, not -20.
    strip->ScrollTabs(TScrollDirection::mdsRight, false);
    EXPECT_EQ(strip->ScrollOffset(), 20);
    strip->ScrollTabs(TScrollDirection::mdsLeft, false);
    strip->ScrollTabs(TScrollDirection::mdsLeft, false);
    EXPECT_EQ(strip->ScrollOffset(), 0);
}

TEST_F(strip_fixture, WithScrollingOffTheOffsetNeverChanges) {
    add_tabs(40);
    layout();
    // Turned off after layout, so the offset already set by that layout is the one that must
    // survive the three attempts below.
    strip->Options().Scrolling()->SetEnabled(false);
    const int before = strip->ScrollOffset();
    for (int value : {0, 50, -1}) strip->SetScrollOffset(value);
    EXPECT_EQ(strip->ScrollOffset(), before);
}

// --- Events and states

struct event_log_fixture : strip_fixture {
    // Entries in the order the handlers fire, one line per event.
    std::vector<std::string> events;
    void SetUp() override {
        strip_fixture::SetUp();
        // Only additions: styles and look report their own changes on the way.
        strip->OnChange = [this](TObject*, TPageTab*, TTabChangeType type) {
            if (type == TTabChangeType::tcAdded) events.push_back("added");
        };
        strip->OnActiveTabChanging = [this](TObject*, TPageTab*, TPageTab* tab, bool&) {
            // A tab added without a caption logs "changing " with a trailing space.
            events.push_back("changing " + string_to_utf8(tab->Caption()));
        };
        strip->OnActiveTabChanged = [this](TObject*, TPageTab* tab) {
            events.push_back("changed " + string_to_utf8(tab->Caption()));
        };
    }
};

TEST_F(event_log_fixture, TheFirstTabIsActivatedBetweenItsTwoAddedChanges) {
    TPageTab* tab = strip->Tabs().Add();
    EXPECT_EQ(strip->ActiveTab(), tab);
    // Add reports the tab as added twice, with the activation of this first tab between the two
    // reports; the captions are still empty, hence the trailing spaces.
    const std::vector<std::string> expected{"added", "changing ", "changed ", "added"};
    EXPECT_EQ(events, expected);
}

TEST_F(event_log_fixture, ActiveTabIndexIgnoresValuesOutOfRangeAndMinusOneClearsIt) {
    add_tabs(3);
    strip->SetActiveTabIndex(1);
    ASSERT_EQ(strip->ActiveTabIndex(), 1);
    events.clear();
    // 3 is one past the last index and -2 below -1; both are dropped without raising any event.
    for (int value : {3, -2}) {
        strip->SetActiveTabIndex(value);
        EXPECT_EQ(strip->ActiveTabIndex(), 1) << value;
    }
    EXPECT_TRUE(events.empty());
    // A neighbour takes over, as when the active tab is deactivated otherwise.
    strip->SetActiveTabIndex(-1);
    // Clearing index 1 of three tabs hands activity to the tab at index 2.
    EXPECT_EQ(strip->ActiveTabIndex(), 2);
}

TEST_F(event_log_fixture, DeletingTheOnlyTabLeavesNoneActive) {
    strip->Options().Animation()->MovementAnimations()->TabDelete()->SetUseDefaultEaseType(false);
    // With no easing the delete finishes inside the call, so the tab leaves the list at once
    // instead of staying marked as in the close-animation test below.
    strip->Options().Animation()->MovementAnimations()->TabDelete()->SetEaseType(TPageTabsEaseType::ttNone);
    add_tabs(1);
    strip->Tabs().DeleteTab(0, false);
    EXPECT_EQ(strip->Tabs().Count(), 0);
    EXPECT_EQ(strip->ActiveTabIndex(), -1);
}

// IncludeState and ExcludeState return true only when the set actually changes, and only those
// calls reach OnStateChange with the sets before and after: two reports from four calls.
TEST_F(strip_fixture, StatesReportOnlyEffectiveChanges) {
    std::vector<std::pair<bool, bool>> reports;
    strip->OnStateChange = [&](TObject*, TPageTabStates previous, TPageTabStates current) {
        reports.emplace_back(previous.contains(TPageTabState::stsMouseDown),
                             current.contains(TPageTabState::stsMouseDown));
    };
    EXPECT_TRUE(strip->IncludeState(TPageTabState::stsMouseDown));
    EXPECT_FALSE(strip->IncludeState(TPageTabState::stsMouseDown));
    EXPECT_TRUE(strip->ExcludeState(TPageTabState::stsMouseDown));
    EXPECT_FALSE(strip->ExcludeState(TPageTabState::stsMouseDown));
    const std::vector<std::pair<bool, bool>> expected{{false, true}, {true, false}};
    EXPECT_EQ(reports, expected);
}

TEST_F(strip_fixture, DescriptionsNameEmptyCaptionsAndNothingOutsideTheList) {
    // Tab 0 gets caption "0"; tab 1 is added with none, and indices 2 and -1 lie outside the
    // two-tab list.
    add_tabs(1);
    strip->Tabs().Add();
    EXPECT_EQ(strip->GetTabDescription(0), u"0");
    EXPECT_EQ(strip->GetTabDescription(1), u"<No Caption>");
    EXPECT_EQ(strip->GetTabDescription(2), u"");
    EXPECT_EQ(strip->GetTabDescription(-1), u"");
}

TEST_F(strip_fixture, TheAddButtonAddsATabUnlessHandled) {
    struct probe : TPageTabs {
        using TPageTabs::TPageTabs;
        // Exposes the protected raiser the add button calls.
        void click() { DoOnButtonAddClick(); }
    };
    probe p(nullptr);
    bool handle = true;
    // Setting Handled to true stops the default action; with false the raiser adds a tab itself.
    p.OnButtonAddClick = [&](TObject*, bool& Handled) { Handled = handle; };
    p.click();
    EXPECT_EQ(p.Tabs().Count(), 0);
    handle = false;
    p.click();
    EXPECT_EQ(p.Tabs().Count(), 1);
}

TEST_F(strip_fixture, AClosedTabShrinksToTheAnimationWidthBeforeItGoes) {
    add_tabs(3);
    layout();
    // With the default animation the tab stays in the list, so the count is still 3, marked for
    // deletion and shrinking to the minimum animation width until the close animation ends.
    strip->Tabs().DeleteTab(1, false);
    ASSERT_EQ(strip->Tabs().Count(), 3);
    TPageTab* closing = strip->Tabs().Items(1);
    EXPECT_TRUE(closing->MarkedForDeletion());
    EXPECT_TRUE(strip->HasState(TPageTabState::stsAnimatingCloseTab));
    const TRect end = closing->TabControl()->EndRect();
    EXPECT_EQ(end.Right - end.Left, strip->Options().Animation()->MinimumTabAnimationWidth());
    // The active tab handed over to a neighbour that is not going.
    EXPECT_NE(strip->ActiveTab(), closing);
    EXPECT_NE(strip->ActiveTab(), nullptr);
}

TEST_F(PageTabsWindow, TheWindowStartsUnscrolledAndItsFirstPaintLaysOut) {
    TForm* form = CreateForm<TForm>(Application);
    auto destroy = scope_exit([&] { delete form; });
    form->SetBounds(0, 0, 800, 80);
    auto* strip = new TPageTabs(form);
    test::apply_main_window_settings(*strip);
    strip->SetBounds(0, 0, 724, 35);
    strip->SetParent(form);
    // Before the strip has ever painted, the offset reads -1; the first paint lays out and sets it
    // to 0, clearing the first-paint and invalidated-positions states.
    EXPECT_EQ(strip->ScrollOffset(), -1);
    for (int i = 0; i < 3; ++i) strip->Tabs().Add()->SetCaption(IntToStr(i));
    form->Show();
    // About a hundred milliseconds of message pumping so that showing and the first paint both
    // run.
    for (int i = 0; i < 20; ++i) {
        Application->ProcessMessages();
        ::Sleep(5);
    }
    EXPECT_EQ(strip->ScrollOffset(), 0);
    EXPECT_FALSE(strip->HasState(TPageTabState::stsFirstPaint));
    EXPECT_FALSE(strip->HasState(TPageTabState::stsControlPositionsInvalidated));
    EXPECT_EQ(strip->TabContainerRect(), (TRect{0, 3, 690, 35}));
    EXPECT_EQ(strip->Tabs().Items(2)->TabControl()->EndRect(), (TRect{400, 3, 615, 35}));
    // The last tab added ends up active.
    EXPECT_EQ(strip->ActiveTabIndex(), 2);
}

// A strip of the main window in a shown form, clicked with posted mouse messages.
struct window_fixture : test::visual_test {
    // The form owns the strip, so deleting the form in TearDown frees the strip too.
    TForm* form = nullptr;
    TPageTabs* strip = nullptr;
    void SetUp() override {
        test::visual_test::SetUp();
        form = CreateForm<TForm>(Application);
        form->SetBounds(0, 0, 800, 80);
        strip = new TPageTabs(form);
        test::apply_main_window_settings(*strip);
        // Keeps a press on the empty strip from moving the test form.
        strip->Options().Behaviour()->SetBackgroundDragMovesForm(false);
        // Right clicks would pop the menu up and wait for a choice; tests build it instead.
        strip->Options().Behaviour()->SetUseBuiltInPopupMenu(false);
        strip->SetBounds(0, 0, 724, 35);
        strip->SetParent(form);
        for (int i = 0; i < 3; ++i) strip->Tabs().Add()->SetCaption(IntToStr(i));
        form->Show();
        // Lets showing and the first layout finish, so each test starts from the rectangles the
        // layout tests check.
        pump();
    }
    void TearDown() override {
        delete form;
        test::visual_test::TearDown();
    }
    void pump() {
        for (int i = 0; i < 10; ++i) {
            Application->ProcessMessages();
            ::Sleep(5);
        }
    }
    // SendMessageW runs the strip's handler before returning; MAKELPARAM packs the client x and y
    // the way mouse messages carry them.
    void send(UINT Msg, WPARAM WParam, TPoint Pt) {
        ::SendMessageW(strip->Handle(), Msg, WParam, MAKELPARAM(Pt.X, Pt.Y));
    }
    // The first move puts the pointer over the press point before the button goes down; the move
    // to Up carries the held button's flag, and the release carries none, as a real drag does.
    void click(TPoint Down, TPoint Up, bool Right = false) {
        send(WM_MOUSEMOVE, 0, Down);
        send(Right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, Right ? MK_RBUTTON : MK_LBUTTON, Down);
        send(WM_MOUSEMOVE, Right ? MK_RBUTTON : MK_LBUTTON, Up);
        send(Right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, Up);
        pump();
    }
    // The centre of the tab's close button, computed fresh each call because closing and layout
    // move the buttons.
    TPoint close_button_of(int Index) {
        const TRect r = strip->Tabs().Items(Index)->TabControl()->GetCloseButonRect();
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
};

TEST_F(window_fixture, TheCloseButtonClosesOnlyWhenPressedAndReleasedOnIt) {
    std::vector<TPageTab*> asked;
    bool allow = true;
    strip->OnButtonCloseTabClick = [&](TObject*, TPageTab* tab, bool& Close) {
        asked.push_back(tab);
        Close = allow;
    };
    // A point at x -1 lies left of the strip and hits nothing.
    EXPECT_EQ(strip->HitTest(close_button_of(0), false).HitTestArea, THitTestArea::htCloseButton);
    EXPECT_EQ(strip->HitTest(TPoint{-1, 5}, false).HitTestArea, THitTestArea::htNowhere);

    // Pressed on the close button but released over another tab: the close handler is never asked.
    click(close_button_of(0), TPoint{300, 20}); // released elsewhere
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(strip->Tabs().Count(), 3);

    // A right press and release on the close button only selects tab 0.
    click(close_button_of(0), close_button_of(0), true); // right click selects
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(strip->ActiveTabIndex(), 0);

    allow = false;
    // The handler refuses, so it is asked once and tab 1 stays unmarked.
    click(close_button_of(1), close_button_of(1));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], strip->Tabs().Items(1));
    EXPECT_FALSE(strip->Tabs().Items(1)->MarkedForDeletion());

    allow = true;
    TPageTab* closed = strip->Tabs().Items(1);
    // Allowed this time: the tab is either already gone or marked for deletion, and the strip
    // enters the state that holds the remaining tabs' widths.
    click(close_button_of(1), close_button_of(1));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(strip->Tabs().IndexOf(closed) < 0 || closed->MarkedForDeletion());
    EXPECT_TRUE(strip->HasState(TPageTabState::stsDeletingUnPinnedTabs));

    // Widths come back only after the mouse has left for the delay.
    strip->Perform(CM_MOUSELEAVE, 0, 0);
    pump();
    // One pump of about fifty milliseconds after the leave is shorter than the delay, so the state
    // is still set.
    EXPECT_TRUE(strip->HasState(TPageTabState::stsDeletingUnPinnedTabs));
    // Waits up to a hundred more pumps, several seconds, for the delay to end and the widths to
    // come back.
    for (int i = 0; i < 100 && strip->HasState(TPageTabState::stsDeletingUnPinnedTabs); ++i) pump();
    EXPECT_FALSE(strip->HasState(TPageTabState::stsDeletingUnPinnedTabs));
}

// A close button lit by the mouse goes dark once the mouse has left the strip, the active tab's too (a
// tab sliding under a resting cursor lights it without any move).
TEST_F(window_fixture, ACloseButtonLitByTheMouseGoesDarkWhenTheMouseLeaves) {
    // Making tab 0 active lets the two cases cover an active tab and an inactive one.
    strip->Tabs().Items(0)->SetActive(true);
    pump();
    const struct {
        int tab;
        TDrawState after;
    } cases[] = {{0, TDrawState::dsActive}, {1, TDrawState::dsNotActive}};
    for (const auto& c : cases) {
        const TPageTabControl* control = strip->Tabs().Items(c.tab)->TabControl();
        // Moving onto a close button lights it hot; after the leave it returns to the plain state
        // of its own tab.
        send(WM_MOUSEMOVE, 0, close_button_of(c.tab));
        pump();
        EXPECT_EQ(control->CloseButtonState(), TDrawState::dsHot) << c.tab;
        strip->Perform(CM_MOUSELEAVE, 0, 0);
        pump();
        EXPECT_EQ(control->CloseButtonState(), c.after) << c.tab;
    }
}

TEST_F(window_fixture, TheBuiltInMenuListsItsCommandsAndTheTabsWithTheActiveChecked) {
    // An empty caption shows in the menu as "<No Caption>".
    strip->Tabs().Items(1)->SetCaption(u"");
    const auto captions = [&] {
        std::vector<std::pair<String, bool>> items;
        for (int i = 0; i < strip->TabPopupMenu()->Items().Count(); ++i) {
            const TMenuItem* item = strip->TabPopupMenu()->Items().Items(i);
            items.emplace_back(item->Caption(), item->Checked());
        }
        return items;
    };
    // The background: no tab commands.
    send(WM_RBUTTONDOWN, MK_RBUTTON, TPoint{700, 2});
    send(WM_RBUTTONUP, 0, TPoint{700, 2});
    // The fixture turned the built-in popup off, so the menu is built here for the last right
    // click instead of being shown.
    strip->BuildTabPopupMenu();
    // On the background: the new-tab command, a separator, then one item per tab with the active
    // tab, "2", checked.
    const std::vector<std::pair<String, bool>> background{
        {u"New tab", false}, {u"-", false}, {u"0", false}, {u"<No Caption>", false}, {u"2", true}};
    EXPECT_EQ(captions(), background);

    // A right click on a tab selects it and offers to delete and pin it.
    click(TPoint{100, 20}, TPoint{100, 20}, true);
    strip->BuildTabPopupMenu();
    const std::vector<std::pair<String, bool>> on_tab{
        {u"New tab", false},     {u"-", false}, {u"Delete Tab", false}, {u"-", false},
        {u"Pin this tab", false}, {u"-", false}, {u"0", true},          {u"<No Caption>", false},
        {u"2", false}};
    EXPECT_EQ(captions(), on_tab);

    bool asked = false;
    strip->OnButtonCloseTabClick = [&](TObject*, TPageTab*, bool&) { asked = true; };
    TPageTab* first = strip->Tabs().Items(0);
    // Deleting from the menu goes around the close-button handler, so asked stays false.
    strip->TabPopupMenu()->Items().Items(2)->OnClick(nullptr); // "Delete Tab"
    EXPECT_FALSE(asked);
    EXPECT_TRUE(strip->Tabs().IndexOf(first) < 0 || first->MarkedForDeletion());
}

// Closes the popup menu once it shows: a cancel before the menu loop would be lost.
std::thread cancel_menu_once_shown() {
    return std::thread([] {
        const auto menu_shows = [] {
            // "#32768" is the system's window class for popup menus.
            const HWND shown = ::FindWindowW(L"#32768", nullptr);
            return shown && ::IsWindowVisible(shown);
        };
        // Polls every 20 milliseconds for at most 1000 tries, about twenty seconds, then cancels
        // whether or not a menu showed, so Popup always returns.
        for (int i = 0; i < 1000 && !menu_shows(); ++i) ::Sleep(20);
        ::SendMessageW(PopupList->Window(), WM_CANCELMODE, 0, 0);
    });
}

// The system keeps what it draws separators and radio checks with from the first menu that shows them:
// such a menu is shown before the handles are counted.
struct radio_menu_fixture : window_fixture {
    void SetUp() override {
        {
            // Held only inside this block, together with the warm-up menu, so both are gone before
            // the base SetUp runs.
            const test::warm_up_forms forms;
            TPopupMenu menu(nullptr);
            for (const char16_t* caption : {u"warm-up", u"-", u"checked"}) {
                auto* item = new TMenuItem(&menu);
                item->SetCaption(caption);
                item->SetRadioItem(true);
                // Only "checked" begins with 'c', so the menu has one checked radio item and a
                // separator, the two things the system draws with kept resources.
                item->SetChecked(caption[0] == u'c');
                menu.Items().Add(item);
            }
            // Started before Popup, which does not return until the menu closes.
            std::thread user = cancel_menu_once_shown();
            menu.Popup(10, 10);
            user.join();
        }
        // After the warm-up, so whatever the system kept is already there when the base fixture
        // starts counting.
        window_fixture::SetUp();
    }
};

TEST_F(radio_menu_fixture, TheBuiltInMenuIsHandedToItsHandlerWithTheTabUnderTheMouseBeforeItShows) {
    strip->Options().Behaviour()->SetUseBuiltInPopupMenu(true);
    TPageTab* seen_tab = nullptr;
    std::vector<String> seen_items;
    bool shown_before = false;
    strip->OnTabPopupMenu = [&](TObject*, TPageTab* tab, TPopupMenu* menu) {
        seen_tab = tab;
        for (int i = 0; i < menu->Items().Count(); ++i) seen_items.push_back(menu->Items().Items(i)->Caption());
        // True only if a menu window was already visible when the handler ran; the handler must
        // run before the menu shows.
        shown_before = ::FindWindowW(L"#32768", nullptr) && ::IsWindowVisible(::FindWindowW(L"#32768", nullptr));
    };
    std::thread user = cancel_menu_once_shown();
    // Tab 0 lies under x 100, so it is the tab the menu is for.
    send(WM_MOUSEMOVE, 0, TPoint{100, 20});
    ::SendMessageW(strip->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(strip->Handle()), -1);
    user.join();
    EXPECT_EQ(seen_tab, strip->Tabs().Items(0));
    // Even with a tab under the mouse the handler sees no tab commands here, just the new-tab
    // command and the three tabs.
    EXPECT_EQ(seen_items, (std::vector<String>{u"New tab", u"-", u"0", u"1", u"2"}));
    EXPECT_FALSE(shown_before);
}

TEST_F(window_fixture, MenuCommandsForTabsThatHaveGoneDoNothingAndOthersFindTheirTabs) {
    click(TPoint{300, 20}, TPoint{300, 20}, true); // right click on tab "1"
    // The on-tab menu order is New tab, separator, Delete Tab, separator, Pin this tab, separator,
    // then the tabs "0", "1", "2" at items 6 to 8.
    strip->BuildTabPopupMenu();
    TPopupMenu& menu = *strip->TabPopupMenu();
    ASSERT_EQ(menu.Items().Items(2)->Caption(), u"Delete Tab");
    TPageTab* last = strip->Tabs().Items(2);
    // Gone while the menu was up: the command runs only after it closes.
    strip->Tabs().DeleteTab(1, true);
    ASSERT_EQ(strip->Tabs().Count(), 2);
    // Commands are bound to the tab the menu was built for, not to its index, so with that tab
    // gone they change nothing.
    menu.Items().Items(2)->OnClick(nullptr); // "Delete Tab" for the gone tab
    menu.Items().Items(4)->OnClick(nullptr); // "Pin this tab"
    EXPECT_EQ(strip->Tabs().Count(), 2);
    EXPECT_FALSE(strip->Tabs().Items(1)->Pinned()) << "the tab now at the index is another";
    strip->SetActiveTabIndex(0);
    menu.Items().Items(7)->OnClick(nullptr); // tab "1", gone
    EXPECT_EQ(strip->ActiveTabIndex(), 0);
    // The item for tab "2" still finds it although its index dropped from 2 to 1.
    menu.Items().Items(8)->OnClick(nullptr); // tab "2", now at index 1
    EXPECT_EQ(strip->ActiveTab(), last);
}

TEST_F(window_fixture, HintsNameTheTabUnderTheCursorAndAHandlerMayChangeThem) {
    strip->Tabs().Items(1)->SetCaption(u"");
    const auto hint = [&](TPoint Pt) {
        THintInfo info;
        // The hint message carries a system POINT, converted here from the framework's TPoint.
        info.CursorPos = to_system<POINT>(Pt);
        strip->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
        return info;
    };
    THintInfo info = hint({100, 20});
    EXPECT_EQ(info.HintStr, u"0");
    // The default hide timeout is 5000 milliseconds, and the cursor rectangle ends at the right
    // edge of the tab under the cursor.
    EXPECT_EQ(info.HideTimeout, 5000);
    EXPECT_EQ(info.CursorRect.right, strip->Tabs().Items(0)->TabControl()->ControlRect().Right);
    EXPECT_EQ(hint({300, 20}).HintStr, u"<No Caption>");
    EXPECT_EQ(hint({700, 2}).HintStr, u"") << "no tab: left to the default handling";

    // Replaces the text only for the background but sets the timeout for every hit.
    strip->OnShowHint = [](TObject*, const THitTestResult& hit, String& text, int& timeout) {
        if (hit.HitTestArea == THitTestArea::htBackground) text = u"empty";
        timeout = 100;
    };
    info = hint({700, 2});
    EXPECT_EQ(info.HintStr, u"empty");
    EXPECT_EQ(info.HideTimeout, 100);
    // On the background the cursor rectangle reaches across to the strip's client width.
    EXPECT_EQ(info.CursorRect.right, strip->ClientWidth());
}

TEST_F(window_fixture, ADoubleClickOnTheEmptyStripMaximisesAndRestoresTheForm) {
    ASSERT_EQ(form->WindowState(), TWindowState::wsNormal);
    // Sent synchronously, so the form's state has changed before the next line reads it; each
    // double click on the empty strip toggles it.
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, TPoint{700, 2});
    EXPECT_EQ(form->WindowState(), TWindowState::wsMaximized);
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, TPoint{700, 2});
    EXPECT_EQ(form->WindowState(), TWindowState::wsNormal);
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, TPoint{100, 20});
    EXPECT_EQ(form->WindowState(), TWindowState::wsNormal) << "a tab is not the empty strip";
}

TEST_F(window_fixture, DoubleClicksOnATabReportIt) {
    std::vector<TPageTab*> clicked;
    strip->OnTabDblClick = [&](TObject*, TPageTab* tab) { clicked.push_back(tab); };
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, TPoint{100, 20});
    // The double click on the background is not reported as a tab double click.
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, TPoint{700, 2});
    EXPECT_EQ(clicked, std::vector<TPageTab*>{strip->Tabs().Items(0)});
}

TEST_F(window_fixture, TheAddButtonRaisesItsEventAndTheWheelScrollsClamped) {
    int clicks = 0;
    strip->OnButtonAddClick = [&](TObject*, bool&) { ++clicks; };
    const TRect add = strip->AddButtonControl().ControlRect();
    // The centre of the add button, which the hit test must report as the add button.
    const TPoint centre{(add.Left + add.Right) / 2, (add.Top + add.Bottom) / 2};
    EXPECT_EQ(strip->HitTest(centre, false).HitTestArea, THitTestArea::htAddButton);
    click(centre, centre);
    EXPECT_EQ(clicks, 1);
    // The handler leaves Handled alone, so the strip still adds the fourth tab after raising the
    // event.
    EXPECT_EQ(strip->Tabs().Count(), 4);

    // Four tabs fit: a notch changes nothing.
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), TPoint{10, 10});
    EXPECT_EQ(strip->ScrollOffset(), 0);
    for (int i = 0; i < 40; ++i) strip->Tabs().Add();
    pump();
    strip->SetScrollOffset(0); // the newest tab, active, was scrolled into view
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), TPoint{10, 10});
    // One notch, a wheel delta of 120, scrolls 120 pixels.
    EXPECT_EQ(strip->ScrollOffset(), 120);
    // Twenty more notches would be 2520 pixels, far beyond the maximum, so the offset stops there.
    for (int i = 0; i < 20; ++i) send(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), TPoint{10, 10});
    EXPECT_EQ(strip->ScrollOffset(), strip->MaxScrollOffset());
}


// A strip that lets the test place its items.
class placing_strip : public TPageTabs {
public:
    using TPageTabs::TPageTabs;
    using TCustomPageTabs::PlaceControlAtLeft;
};

TEST(TPageTabs, PlacingAtALeftEdgeKeepsWidthTopAndBottom) {
    // placing_strip only widens access: PlaceControlAtLeft is protected in the base class.
    placing_strip strip(nullptr);
    test::apply_main_window_settings(strip);
    strip.SetBounds(0, 0, 724, 35);
    strip.Tabs().Add();
    strip.IncludeState(TPageTabState::stsResizing);
    strip.LayoutAll();
    TPageTabControl& control = *strip.Tabs().Items(0)->TabControl();
    const TRect start = control.ControlRect();
    const int width = start.Right - start.Left;

    // Without animation the control moves at once, keeping its width, top and bottom.
    strip.PlaceControlAtLeft(control, 40, false);
    EXPECT_EQ(control.ControlRect(), (TRect{40, start.Top, 40 + width, start.Bottom}));
    // Placed like every item: the movement handler may make it glide there.
    strip.OnAnimateMovement = [](TObject*, TBasePageTabsControl*, std::uint32_t& time, TPageTabsEaseType& ease) {
        time = 100;
        ease = TPageTabsEaseType::ttLinearTween;
    };
    strip.PlaceControlAtLeft(control, 100, true);
    // Animated for 100 linear milliseconds, the control's end rectangle is the target while its
    // current rectangle has not left 40 yet.
    EXPECT_EQ(control.EndRect(), (TRect{100, start.Top, 100 + width, start.Bottom}));
    EXPECT_EQ(control.ControlRect().Left, 40) << "on its way there";
}

// --- Raisers

// A descendant that sees the events through the strip's raisers.
class raising_strip : public TPageTabs {
public:
    using TPageTabs::TPageTabs;
    std::vector<String> raised;

protected:
    void DoOnMouseLeave() override {
        raised.push_back(u"MouseLeave");
        TPageTabs::DoOnMouseLeave();
    }
    void DoOnShowHint(const THitTestResult& HitTestResult, String& HintText, int& HintTimeout) override {
        raised.push_back(u"ShowHint " + IntToStr(HitTestResult.TabIndex));
        TPageTabs::DoOnShowHint(HitTestResult, HintText, HintTimeout);
    }
    void DoOnTabDblClick(TPageTab* ATab) override {
        raised.push_back(u"TabDblClick " + ATab->Caption());
        TPageTabs::DoOnTabDblClick(ATab);
    }
    void DoOnAnimateStyle(TBasePageTabsControl* Control, TDrawState NewDrawState, std::uint32_t& AnimationTimeMS,
                          TPageTabsEaseType& EaseType) override {
        // Only a tab turning active is recorded, so other controls' style changes do not clutter
        // the list.
        if (Control->ControlType() == TPageTabItemType::itTab && NewDrawState == TDrawState::dsActive)
            raised.push_back(u"AnimateStyle active");
        TPageTabs::DoOnAnimateStyle(Control, NewDrawState, AnimationTimeMS, EaseType);
    }
};

TEST_F(PageTabsWindow, DescendantsSeeTheEventsThroughTheRaisersAndHandlersStillRunOnce) {
    TForm* form = CreateForm<TForm>(Application);
    auto destroy = scope_exit([&] { delete form; });
    form->SetBounds(0, 0, 800, 80);
    auto* strip = new raising_strip(form);
    test::apply_main_window_settings(*strip);
    // Off, so the double click below on a tab cannot also maximise the form.
    strip->Options().Behaviour()->SetBackgroundDblClickMaximiseRestoreForm(false);
    strip->SetBounds(0, 0, 724, 35);
    strip->SetParent(form);
    for (int i = 0; i < 3; ++i) strip->Tabs().Add()->SetCaption(IntToStr(i));
    form->Show();
    Application->ProcessMessages();
    std::vector<String> handled;
    strip->OnMouseLeave = [&](TObject*) { handled.push_back(u"MouseLeave"); };
    strip->OnTabDblClick = [&](TObject*, TPageTab* tab) { handled.push_back(u"TabDblClick " + tab->Caption()); };
    strip->OnShowHint = [&](TObject*, const THitTestResult&, String&, int&) { handled.push_back(u"ShowHint"); };
    strip->OnAnimateStyle = [&](TObject*, TBasePageTabsControl*, TDrawState, std::uint32_t&, TPageTabsEaseType&) {
        handled.push_back(u"AnimateStyle");
    };
    // Showing the strip already raised events; only those from the calls below are compared.
    strip->raised.clear();

    // Activating tab 0 animates its style, the first event raised; then come the double click on
    // tab 0, the hint for tab 0 and the mouse leave, in that order.
    strip->SetActiveTabIndex(0);
    ::SendMessageW(strip->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(100, 20));
    THintInfo info;
    info.CursorPos = POINT{100, 20};
    strip->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    strip->Perform(CM_MOUSELEAVE, 0, 0);

    EXPECT_EQ(strip->raised, (std::vector<String>{u"AnimateStyle active", u"TabDblClick 0", u"ShowHint 0",
                                                  u"MouseLeave"}));
    // The style handler also sees the tab that gave up being active.
    std::erase(handled, u"AnimateStyle");
    EXPECT_EQ(handled, (std::vector<String>{u"TabDblClick 0", u"ShowHint", u"MouseLeave"}));
}

// --- Moving the window

// A parent painted red on its left half and blue on its right half.
class two_tone_parent : public TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    // A COLORREF holds blue, green and red from the high byte down, so 0x0000FF is red and
    // 0xFF0000 blue, matching the RGB values checked below.
    void Paint() override {
        const int half = ClientWidth() / 2;
        Canvas().Brush().SetColor(0x0000FF);
        Canvas().FillRect(RECT{0, 0, half, ClientHeight()});
        Canvas().Brush().SetColor(0xFF0000);
        Canvas().FillRect(RECT{half, 0, ClientWidth(), ClientHeight()});
    }
};

TEST_F(PageTabsWindow, ASeeThroughStripMovedWithoutResizingShowsWhatNowLiesUnderIt) {
    TForm* form = CreateForm<TForm>(Application);
    auto destroy = scope_exit([&] { delete form; });
    form->SetBounds(0, 0, 800, 80);
    auto* parent = new two_tone_parent(form);
    // The parent is 800 wide, so its halves meet at x 400.
    parent->SetBounds(0, 0, 800, 60);
    parent->SetParent(form);
    auto* strip = new TPageTabs(form);
    test::apply_main_window_settings(*strip);
    strip->SetBounds(0, 0, 300, 35);
    strip->SetParent(parent);
    form->Show();
    // What a person sees at the strip's top right corner, right of its add button and above its line.
    const auto seen = [&] {
        // Client x 295 lies inside the 300-wide strip, right of its add button, and y 1 lies above
        // the tab container's top at 3.
        const POINT at = strip->ClientToScreen(POINT{295, 1});
        const HDC screen = ::GetDC(nullptr);
        const COLORREF colour = ::GetPixel(screen, at.x, at.y);
        ::ReleaseDC(nullptr, screen);
        return colour;
    };
    const auto shows = [&](COLORREF colour) {
        // Pumps for up to 500 tries of 10 milliseconds, about five seconds, until the screen shows
        // the colour.
        for (int i = 0; i < 500 && seen() != colour; ++i) {
            Application->ProcessMessages();
            ::Sleep(10);
        }
        return seen() == colour;
    };
    ASSERT_TRUE(shows(RGB(255, 0, 0))) << "over the red half";
    int paints = 0;
    // Counts paints of the tab container only.
    strip->OnAfterDrawItem = [&](TObject*, TGPGraphics&, const TRect&, TPageTabItemType type, int) {
        if (type == TPageTabItemType::itTabContainer) ++paints;
    };
    // The system would copy the strip's old pixels along: the strip paints itself as it moves, before
    // any queued message is seen.
    strip->SetBounds(450, 0, 300, 35);
    // Read straight after SetBounds with no pumping, so the paint happened during the move itself.
    EXPECT_GE(paints, 1);
    // After the move the sampled point sits at 450 + 295 = 745, over the blue half.
    EXPECT_TRUE(shows(RGB(0, 0, 255))) << "over the blue half once moved";
}

// --- The published table

// A form's root with a method for every event signature of the strip, as the main window's form has
// for the three it uses.
class strip_owner : public TComponent {
public:
    using TComponent::TComponent;
    // Records which owner methods the strip's events reached.
    std::vector<String> called;

    void Notify(TObject*) { called.push_back(u"Notify"); }
    void ActiveTabChanging(TObject*, TPageTab*, TPageTab*, bool&) {}
    void Change(TObject*, TPageTab*, TTabChangeType) {}
    void ActiveTabChanged(TObject*, TPageTab*) {}
    // Records the log text itself, so the test can see the message was formatted.
    void DebugLog(TObject*, const String& Text) { called.push_back(Text); }
    void ButtonAddClick(TObject*, bool&) {}
    void ButtonCloseTabClick(TObject*, TPageTab*, bool&) {}
    void NeedDragImageControl(TObject*, TPageTab*, TWinControl*&) {}
    void CreateDragForm(TObject*, TPageTab*, TCustomForm*&) {}
    void StateChange(TObject*, TPageTabStates, TPageTabStates) {}
    void BeforeDrawItem(TObject*, TGPGraphics&, const TRect&, TPageTabItemType, int, bool&) {}
    void AfterDrawItem(TObject*, TGPGraphics&, const TRect&, TPageTabItemType, int) {}
    void GetControlPolygons(TObject*, TObject*, const TRect&, TPageTabItemType, TTabOrientation,
                            page_tab_polygons&) {}
    void ShowHint(TObject*, const THitTestResult&, String&, int&) {}
    void TabDblClick(TObject*, TPageTab*) {}
    void TabDragStart(TObject*, TPageTab*, bool&) {}
    void TabDragOver(TObject*, int, int, TDragState, IDragTabObject*, bool&) {}
    void TabDragDrop(TObject*, int, int, IDragTabObject*, bool, TTabDropOptions&) {}
    void TabDragDropped(TObject*, IDragTabObject*, TPageTab*) {}
    void TabDragEnd(TObject*, int, int, bool) {}
    void AnimateStyle(TObject*, TBasePageTabsControl*, TDrawState, std::uint32_t&, TPageTabsEaseType&) {}
    void AnimateMovement(TObject*, TBasePageTabsControl*, std::uint32_t&, TPageTabsEaseType&) {}
    // Writes 120 so the test can tell this method ran.
    void SetTabWidth(TObject*, TPageTabControl*, int& Width) { Width = 120; }
    void TabPopupMenu(TObject*, TPageTab*, TPopupMenu*) {}
    void KeyDown(TObject*, std::uint16_t&, TShiftState) {}
    void MouseDown(TObject*, TMouseButton, TShiftState, int, int) {}
    void MouseMove(TObject*, TShiftState, int, int) {}

    // Lets the form reader resolve event values in the text by method name on the owner; the table
    // is built once and chains to TComponent's own entries. Several events share one method where
    // their signatures match, such as Notify, KeyDown and MouseDown.
    const property_table& PublishedProperties() const override {
        using C = strip_owner;
        static const property_table table =
            property_table::of<C>(TComponent::PublishedProperties())
                .method(u"Notify", &C::Notify)
                .method(u"ActiveTabChanging", &C::ActiveTabChanging)
                .method(u"Change", &C::Change)
                .method(u"ActiveTabChanged", &C::ActiveTabChanged)
                .method(u"DebugLog", &C::DebugLog)
                .method(u"ButtonAddClick", &C::ButtonAddClick)
                .method(u"ButtonCloseTabClick", &C::ButtonCloseTabClick)
                .method(u"NeedDragImageControl", &C::NeedDragImageControl)
                .method(u"CreateDragForm", &C::CreateDragForm)
                .method(u"StateChange", &C::StateChange)
                .method(u"BeforeDrawItem", &C::BeforeDrawItem)
                .method(u"AfterDrawItem", &C::AfterDrawItem)
                .method(u"GetControlPolygons", &C::GetControlPolygons)
                .method(u"ShowHint", &C::ShowHint)
                .method(u"TabDblClick", &C::TabDblClick)
                .method(u"TabDragStart", &C::TabDragStart)
                .method(u"TabDragOver", &C::TabDragOver)
                .method(u"TabDragDrop", &C::TabDragDrop)
                .method(u"TabDragDropped", &C::TabDragDropped)
                .method(u"TabDragEnd", &C::TabDragEnd)
                .method(u"AnimateStyle", &C::AnimateStyle)
                .method(u"AnimateMovement", &C::AnimateMovement)
                .method(u"SetTabWidth", &C::SetTabWidth)
                .method(u"TabPopupMenu", &C::TabPopupMenu)
                .method(u"KeyDown", &C::KeyDown)
                .method(u"MouseDown", &C::MouseDown)
                .method(u"MouseMove", &C::MouseMove);
        return table;
    }
};

// Every property and event the strip publishes, set from form text and read back in the text written
// from the strip; the events are then bound to the owner's methods.
TEST(TPageTabs, FormTextSetsEveryPublishedPropertyAndEvent) {
    // Lets the reader create the "TPageTabs" object named in the text.
    register_class<TPageTabs>();
    // Each line of the form text comes back in the text written from the strip.
    const StringView lines[] = {
        u"BiDiMode = bdRightToLeft",
        u"Align = alClient",
        u"Anchors = [akLeft, akTop, akRight]",
        u"Enabled = False",
        u"Font.Name = 'SimSun'",
        u"ShowHint = True",
        u"TabStop = True",
        u"Visible = False",
        u"Options.Display.Tabs.TabOverlap = 9",
        u"LookAndFeel.Tabs.BaseLine.Alpha = 100",
        u"OnActiveTabChanging = ActiveTabChanging",
        u"OnChange = Change",
        u"OnActiveTabChanged = ActiveTabChanged",
        u"OnDebugLog = DebugLog",
        u"OnButtonAddClick = ButtonAddClick",
        u"OnButtonCloseTabClick = ButtonCloseTabClick",
        u"OnNeedDragImageControl = NeedDragImageControl",
        u"OnCreateDragForm = CreateDragForm",
        u"OnStateChange = StateChange",
        u"OnBeforeDrawItem = BeforeDrawItem",
        u"OnAfterDrawItem = AfterDrawItem",
        u"OnGetControlPolygons = GetControlPolygons",
        u"OnShowHint = ShowHint",
        u"OnTabDblClick = TabDblClick",
        u"OnTabDragStart = TabDragStart",
        u"OnTabDragOver = TabDragOver",
        u"OnTabDragDrop = TabDragDrop",
        u"OnTabDragDropped = TabDragDropped",
        u"OnTabDragEnd = TabDragEnd",
        u"OnScroll = Notify",
        u"OnScrollWidthChanged = Notify",
        u"OnAnimateStyle = AnimateStyle",
        u"OnAnimateMovement = AnimateMovement",
        u"OnSetTabWidth = SetTabWidth",
        u"OnAfterDragImageCreated = Notify",
        u"OnTabPopupMenu = TabPopupMenu",
        u"OnClick = Notify",
        u"OnDblClick = Notify",
        u"OnEnter = Notify",
        u"OnExit = Notify",
        u"OnKeyDown = KeyDown",
        u"OnKeyUp = KeyDown",
        u"OnMouseDown = MouseDown",
        u"OnMouseUp = MouseDown",
        u"OnMouseMove = MouseMove",
        u"OnResize = Notify",
        u"OnMouseEnter = Notify",
        u"OnMouseLeave = Notify",
    };
    // Each property line is indented under the nested Strip object; the tab collection and active
    // index follow after them.
    String text = u"object Owner: TComponent\r\n  object Strip: TPageTabs\r\n";
    for (const StringView line : lines) text += u"    " + String(line) + u"\r\n";
    // Two items: the first pinned, the second with caption 'b' and tag 7; ActiveTabIndex comes
    // after the collection, so the tabs exist when it is read.
    text += u"    Tabs = <\r\n      item\r\n        Caption = #39318#39029\r\n        Pinned = True\r\n      end\r\n"
            u"      item\r\n        Caption = 'b'\r\n        Tag = 7\r\n      end>\r\n"
            u"    ActiveTabIndex = 1\r\n  end\r\nend\r\n";

    strip_owner owner(nullptr);
    // Creates the strip as a component owned by owner and binds each event to the owner method of
    // the given name.
    read_component_text(text, owner);
    auto* strip = dynamic_cast<TPageTabs*>(owner.FindComponent(u"Strip"));
    ASSERT_NE(strip, nullptr);
    const String written = write_component_text(*strip);
    // Every input line must appear in the written text with its line ending, so each property and
    // event binding survives the round trip.
    for (const StringView line : lines)
        EXPECT_NE(written.find(String(line) + u"\r\n"), String::npos) << string_to_utf8(line);
    EXPECT_EQ(strip->BiDiMode(), TBiDiMode::bdRightToLeft);
    ASSERT_EQ(strip->Tabs().Count(), 2);
    EXPECT_EQ(strip->Tabs().Items(0)->Caption(), u"首页");
    EXPECT_TRUE(strip->Tabs().Items(0)->Pinned());
    EXPECT_EQ(strip->Tabs().Items(1)->Tag(), 7);
    EXPECT_EQ(strip->ActiveTabIndex(), 1);
    EXPECT_NE(written.find(u"ActiveTabIndex = 1\r\n"), String::npos);

    // The events call the owner's methods.
    owner.called.clear();
    strip->Options().Behaviour()->SetDebugMode(true);
    strip->Options().Scrolling()->SetEnabled(true);
    // "logged %d" with 3 formats to "logged 3", the text DebugLog records.
    strip->DoOnDebugLog(u"logged %d", {3});
    strip->OnScroll(strip);
    int width = 0;
    // The owner's method ignores the control, so a null one is enough to see the binding work.
    strip->OnSetTabWidth(strip, nullptr, width);
    EXPECT_EQ(width, 120);
    // The log call came first and the scroll event second, so the order of entries follows the
    // calls.
    EXPECT_EQ(owner.called, (std::vector<String>{u"logged 3", u"Notify"}));
}

} // namespace
} // namespace kq
