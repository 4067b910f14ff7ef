// The form's window as the skin uses it: translucency, monitor, owner window, canvas outside painting,
// accelerators, the screen's own cursors, and the client area aligned children fill.
#include "framework/Forms.h"

#include <functional>

#include "VisualFixture.h"

using namespace kq;
using kq::test::visual_test;

// Each property change below is read back from the system's layered attributes: alpha 0 alone
// gives only LWA_ALPHA, alpha 128 with a red key gives both flags, turning alpha off leaves only
// LWA_COLORKEY, and turning the key off too removes WS_EX_LAYERED.
TEST_F(visual_test, FormAlphaAndTransparentColourMakeTheWindowLayered) {
    auto* form = CreateForm<TForm>(Application);
    form->SetAlphaBlend(true);
    form->SetAlphaBlendValue(0); // set before the window exists: applied when it is made
    const HWND h = form->Handle();
    auto layered = [h] { return (::GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; };
    auto attributes = [h](COLORREF& key, BYTE& alpha, DWORD& flags) {
        return ::GetLayeredWindowAttributes(h, &key, &alpha, &flags) != FALSE;
    };
    COLORREF key = 0;
    // Starts at 1, not 0, so an alpha of 0 read back must have come from the window.
    BYTE alpha = 1;
    DWORD flags = 0;
    ASSERT_TRUE(layered());
    ASSERT_TRUE(attributes(key, alpha, flags));
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(flags, DWORD{LWA_ALPHA});

    // Set while the window exists, so these must change the layered attributes at once.
    form->SetAlphaBlendValue(128);
    form->SetTransparentColorValue(clRed);
    form->SetTransparentColor(true);
    ASSERT_TRUE(attributes(key, alpha, flags));
    EXPECT_EQ(alpha, 128);
    EXPECT_EQ(key, RGB(255, 0, 0));
    EXPECT_EQ(flags, DWORD{LWA_ALPHA | LWA_COLORKEY});

    form->SetAlphaBlend(false);
    ASSERT_TRUE(attributes(key, alpha, flags));
    EXPECT_EQ(flags, DWORD{LWA_COLORKEY});
    form->SetTransparentColor(false);
    EXPECT_FALSE(layered());
    delete form;
}

TEST_F(visual_test, FormKnowsItsMonitorAndItsOwnerWindow) {
    TForm* main = nullptr;
    // Made through Application first, so this becomes the main form whose window owns a form that
    // is given no owner window.
    Application->CreateForm(main);
    // The main form's window must exist before the others are made, so that they can be owned by
    // it.
    main->HandleNeeded();
    auto* owner = CreateForm<TForm>(Application);
    auto* form = CreateForm<TForm>(Application);
    // Monitors are numbered by their position in the screen's list, so a new form is on the first
    // one.
    EXPECT_EQ(form->Monitor().MonitorNum, 0);
    EXPECT_EQ(form->Monitor().Handle, Screen->Monitors().at(0).Handle);
    const std::vector<TMonitor> all = Screen->Monitors();
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].MonitorNum, static_cast<int>(i));

    form->SetParentWindow(owner->Handle());
    EXPECT_EQ(::GetWindow(form->Handle(), GW_OWNER), owner->Handle());
    form->SetParentWindow(nullptr);
    EXPECT_EQ(::GetWindow(form->Handle(), GW_OWNER), main->Handle());
    delete form;
    delete owner;
    delete main;
}

// Changing what the window is made with (border, icons, owner) makes it again; a shown form stays shown,
// where it was and as it was, and a hidden one stays hidden.
TEST_F(visual_test, AShownFormMadeAgainStaysShownWhereAndAsItWas) {
    auto* owner = CreateForm<TForm>(Application);
    auto* form = CreateForm<TForm>(Application);
    form->SetBounds(70, 80, 320, 240);
    form->Show();
    ASSERT_TRUE(pump_until([&] { return ::IsWindowVisible(form->Handle()) != FALSE; }));
    // Each row is one property change that makes the window again, and whether the form is
    // maximised before that change.
    struct row {
        const char* name;
        std::function<void()> remake;
        bool maximised;
    };
    const row rows[] = {
        {"border style", [&] { form->SetBorderStyle(TFormBorderStyle::bsSingle); }, false},
        {"border icons", [&] { form->SetBorderIcons({TBorderIcon::biSystemMenu}); }, false},
        {"owner window", [&] { form->SetParentWindow(owner->Handle()); }, false},
        {"border style, maximised", [&] { form->SetBorderStyle(TFormBorderStyle::bsSizeable); }, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.maximised) ::ShowWindow(form->Handle(), SW_MAXIMIZE);
        RECT before{};
        ::GetWindowRect(form->Handle(), &before);
        const HWND old = form->Handle();
        r.remake();
        // A different handle is the proof that the window was really made again.
        ASSERT_NE(form->Handle(), old);
        EXPECT_TRUE(::IsWindowVisible(form->Handle()));
        EXPECT_EQ(::IsZoomed(form->Handle()) != FALSE, r.maximised);
        if (r.maximised) continue; // placed by the new border's width
        RECT after{};
        ::GetWindowRect(form->Handle(), &after);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
    }
    // A hidden form made again must not be shown by being remade.
    form->Hide();
    form->SetBorderStyle(TFormBorderStyle::bsDialog);
    EXPECT_FALSE(::IsWindowVisible(form->Handle()));
    delete form;
    delete owner;
}

TEST_F(visual_test, FormCanvasOutsidePaintingDrawsOnTheWindow) {
    auto* form = CreateForm<TForm>(Application);
    form->SetBounds(60, 60, 200, 150);
    form->Show();
    // done never returns true, so this pumps the full 200 ms, letting the show and its first paint
    // finish before the canvas draws over them.
    pump_until([] { return false; }, 200);
    // This draws outside any WM_PAINT, straight through the form's canvas.
    form->Canvas().Brush().SetColor(clRed);
    form->Canvas().FillRect(RECT{0, 0, 20, 20});
    {
        // The pixel is read through a separate window DC, so it shows what reached the window
        // itself.
        const window_dc dc(form->Handle());
        EXPECT_EQ(::GetPixel(dc.get(), 10, 10), RGB(255, 0, 0));
    }
    delete form;
}

// A single ampersand marks the next character, matched without case ("&file" matches 'F'); "&&" is
// a literal ampersand, so "A&&B" marks nothing and "&&A&B" marks B; a trailing "&" marks nothing;
// non-ASCII characters and an empty caption are covered too.
TEST(IsAccel, FindsTheCharacterAfterASingleAmpersand) {
    struct row {
        const char16_t* caption;
        char16_t key;
        bool expected;
    };
    const row rows[] = {
        {u"&File", u'F', true},    {u"&file", u'F', true},   {u"Fi&le", u'L', true}, {u"&File", u'I', false},
        {u"File", u'F', false},    {u"A&&B", u'B', false},   {u"&&A&B", u'B', true}, {u"End&", u'D', false},
        {u"&文件", u'文', true},    {u"", u'A', false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(string_to_utf8(r.caption));
        EXPECT_EQ(IsAccel(r.key, r.caption), r.expected);
    }
}

TEST_F(visual_test, ScreenKeepsTheProgramsOwnCursorsAndControlsShowThem) {
    auto make_cursor = [] {
        // A 32 x 32 cursor at one bit per pixel needs 4 bytes a row, so 128 bytes per mask; an
        // all-ones AND mask with an all-zero XOR mask draws nothing.
        std::vector<BYTE> and_mask(32 * 4, 0xFF), xor_mask(32 * 4, 0);
        return ::CreateCursor(::GetModuleHandleW(nullptr), 0, 0, 32, 32, and_mask.data(), xor_mask.data());
    };
    constexpr TCursor crOwn = 1;
    const HCURSOR first = make_cursor();
    Screen->SetCursors(crOwn, first);
    EXPECT_EQ(Screen->Cursors(crOwn), first);

    auto* form = CreateForm<TForm>(Application);
    form->SetBounds(60, 60, 200, 150);
    form->SetCursor(crOwn);
    form->Show();
    ::SendMessageW(form->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form->Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor(), first);

    // Replacing destroys the old one (the fixture counts it); nullptr gives the index back.
    const HCURSOR second = make_cursor();
    Screen->SetCursors(crOwn, second);
    EXPECT_EQ(Screen->Cursors(crOwn), second);
    Screen->SetCursors(crOwn, nullptr);
    // Once cleared, the index looks up the same cursor as crArrow.
    EXPECT_EQ(Screen->Cursors(crOwn), Screen->Cursors(crArrow));
    // A replaced predefined cursor, freed with the screen.
    const HCURSOR hand = make_cursor();
    Screen->SetCursors(crHandPoint, hand);
    EXPECT_EQ(Screen->Cursors(crHandPoint), hand);
    delete form;
}

namespace {
// Keeps a drawn border of 3 pixels free of aligned children.
class TBorderedPanel : public TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    // Shrinks the client rect by 3 on every side: the 100 x 80 panel leaves (3, 3)-(97, 77) for
    // aligned children.
    void AdjustClientRect(RECT& rect) override { ::InflateRect(&rect, -3, -3); }
};
} // namespace

TEST_F(visual_test, AlignedChildrenFillTheAdjustedClientRect) {
    auto* form = CreateForm<TForm>(Application);
    // Owned by the form, so deleting the form frees the panel and its child.
    auto* panel = new TBorderedPanel(form);
    panel->SetBounds(0, 0, 100, 80);
    panel->SetParent(form);
    auto* child = new TCustomControl(form);
    child->SetParent(panel);
    child->SetAlign(TAlign::alClient);
    EXPECT_EQ(child->BoundsRect().left, 3);
    EXPECT_EQ(child->BoundsRect().top, 3);
    EXPECT_EQ(child->BoundsRect().right, 97);
    EXPECT_EQ(child->BoundsRect().bottom, 77);
    delete form;
}
