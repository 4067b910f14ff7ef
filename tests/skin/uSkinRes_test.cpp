// The skin's settings component: its file beside the program, its announcements, and skin forms that
// follow it.
#include "skin/SkinMessages.h"
#include "skin/uSkinRes.h"

#include "framework/Conversions.h"
#include "framework/DataModules.h"
#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "framework/Properties.h"
#include "skin/uSkComm.h"
#include "skin/uSkRasterLib.h"
#include "skin/uSkFormBorder.h"
#include "skin/uSkinForm.h"
#include "tests/PublishedRoundTrip.h"
#include "tests/framework/visual/VisualFixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace kq::test {
namespace {

namespace fs = std::filesystem;

// Builds the folder that holds the running executable, as a wide path. The "Skin" folder and its
// Config.xml sit beside the test program itself, so every test here works on the program's real
// settings location.
fs::path program_folder() { return fs::path(wide(ExtractFilePath(executable_path()))); }

// Missing parent folders are made first, so callers can write straight into Skin/Custom or
// Skin/Default. Binary mode keeps the "\r\n" of settings_file byte for byte, and an empty text
// gives an empty file.
void write_text(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Reads the whole file as raw bytes, with no newline translation, so UTF-8 names such as the
// Chinese picture name can be compared as they were stored.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A settings file with the given elements under SkinRes/Config/Custom/Form.
std::string settings_file(std::string_view form_elements) {
    // For example, settings_file("<TitleHeight>40</TitleHeight>") gives the declaration, then
    // <SkinRes><Config><Custom><Form><TitleHeight>40</TitleHeight></Form></Custom></Config></SkinRes>.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SkinRes><Config><Custom><Form>" + std::string(form_elements) +
           "</Form></Custom></Config></SkinRes>\r\n";
}

// The values a settings file carries, with the colour shift, for comparing in one go.
struct settings_values {
    // Holds the settings form's eight numeric and colour values plus the global colour shift, so a
    // single EXPECT_EQ checks all nine and PrintTo shows every one on failure.
    TSkinStyle Style;
    std::int32_t DefaultSkinOrder, HitTestWidth, GradientHeight, TitleHeight;
    TColor TitlerColor, Color;
    std::int32_t FramWidth;
    skin_color_shift Shift;
    // The defaulted comparison goes member by member, so skin_color_shift must itself compare
    // equal for two settings_values to match.
    bool operator==(const settings_values&) const = default;
};

// The shift is not read from the settings object but from the process-wide SkinColorShift(). That
// is why the fixture and several tests reset it with SetSkinColorShift({}) between cases.
settings_values values_of(const TSkFormSkinRes& f) {
    return {f.Style(),       f.DefaultSkinOrder(), f.HitTestWidth(), f.GradientHeight(), f.TitleHeight(),
            f.TitlerColor(), f.Color(),            f.FramWidth(),    SkinColorShift()};
}

// What a fresh TSkinRes holds when no Config.xml exists, as the first test proves; the empty Shift
// means no hue, saturation or brightness change.
const settings_values construction_values{ssColor, 0, 5, 168, 27, 16761926, 15920353, 2, {}};

// Googletest finds this overload by argument-dependent lookup, so a failed comparison prints the
// named values instead of raw bytes.
void PrintTo(const settings_values& v, std::ostream* os) {
    *os << "{style " << int(v.Style) << ", order " << v.DefaultSkinOrder << ", hit " << v.HitTestWidth << ", gradient "
        << v.GradientHeight << ", title " << v.TitleHeight << ", titler " << v.TitlerColor << ", colour " << v.Color
        << ", frame " << v.FramWidth << ", hsb " << v.Shift.Hue << "/" << v.Shift.Saturation << "/"
        << v.Shift.Brightness << "}";
}

// Every test starts and ends without the program's "Skin" folder, and with no colour shift.
class skin_settings : public visual_test {
protected:
    // The folder is removed after the base setup, so no test reads a Config.xml left behind by an
    // earlier one.
    void SetUp() override {
        visual_test::SetUp();
        remove_skin_folder();
    }
    // The form goes first: delete on nullptr does nothing when a test never called make_form. The
    // folder goes next, and the base teardown runs last.
    void TearDown() override {
        delete form;
        remove_skin_folder();
        visual_test::TearDown();
    }
    static void remove_skin_folder() {
        std::error_code ignored;
        // The error_code overload keeps a missing folder, or one that cannot be removed, from
        // throwing during setup or teardown.
        fs::remove_all(skin_folder(), ignored);
        // The colour shift is global and survives the settings objects, so it is cleared here
        // along with the file that could restore it.
        SetSkinColorShift({});
    }
    // Config.xml lives in the Skin folder; Save is expected to create that folder when it is
    // missing.
    static fs::path skin_folder() { return program_folder() / L"Skin"; }
    static fs::path config_file() { return skin_folder() / L"Config.xml"; }

    // A shown form with a skin form, which counts the settings' announcements that reach it.
    void make_form() {
        // The count is reset before the form exists. The hook is set last, so only announcements
        // after make_form returns are counted.
        applied = 0;
        form = CreateForm<TForm>(Application);
        form->SetBounds(100, 80, 300, 200);
        skin = new TSkinForm(form);
        form->Show();
        // Every message is forwarded to next unchanged; the hook only counts WM_VK_APPLYSKINRES as
        // it passes to the form's window.
        applied_hook = form->HookWindowProc([this](TMessage& m, const TWndMethod& next) {
            if (m.Msg == WM_VK_APPLYSKINRES) ++applied;
            next(m);
        });
    }

    TForm* form = nullptr;
    TSkinForm* skin = nullptr;
    int applied = 0;
    // The first test resets this to empty before deleting the form, and before making the next
    // one.
    window_hook applied_hook;
};

// Runs two rows. Each makes a fresh form, constructs the settings with no Config.xml present, and
// checks that construction sent exactly one announcement and kept the construction values. The
// picture path is found only when Skin/Default/skin_bk_leaf.jpg exists.
TEST_F(skin_settings, WithoutAFileTheConstructionValuesStayAndAreAnnouncedOnce) {
    struct row {
        const char* name;
        bool default_picture;
    };
    for (const row r : {row{"no pictures", false}, row{"the default picture", true}}) {
        SCOPED_TRACE(r.name);
        // Clears what the previous row wrote, including the leaf picture, so the "no pictures"
        // case really has none.
        remove_skin_folder();
        const fs::path leaf = skin_folder() / L"Default" / L"skin_bk_leaf.jpg";
        if (r.default_picture)
            write_text(leaf, "jpeg");
        make_form();
        // No owner is given, so the settings live on the stack and are destroyed at the end of the
        // row.
        TSkinRes settings(nullptr);
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(values_of(settings.Form()), construction_values);
        // The picture is reported as the full path of the file that was found, and the name as its
        // file name; without the file both stay empty.
        EXPECT_EQ(settings.Form().CustomPicture(), r.default_picture ? from_wide(leaf.c_str()) : String());
        EXPECT_EQ(settings.Form().CustomPictureName(), r.default_picture ? u"skin_bk_leaf.jpg" : u"");
        // Construction only reads: without a file, nothing is written back even though values were
        // applied.
        EXPECT_FALSE(fs::exists(config_file())) << "reading writes nothing";
        // The hook and the form are cleared at the end of each row. Setting form to nullptr makes
        // TearDown's delete do nothing for the last row.
        applied_hook = {};
        delete form;
        form = nullptr;
    }
}

TEST_F(skin_settings, SavedAndLoadedEveryValueComesBackAndLoadingAnnouncesNothing) {
    // The name holds CJK characters and a space, so the save and load must carry it through the
    // UTF-8 file unchanged.
    const fs::path picture = skin_folder() / L"Custom" / L"招标 背景.png";
    TSkinRes saved(nullptr);
    // 0x123456 is written to the file as 1193046. The negative colour and the shift {hue 200,
    // saturation -30, brightness 25} check that signed values survive.
    const settings_values values{ssPicture, 3, 7, 90, 31, 0x123456, -16777201, 4, {200, -30, 25}};
    {
        TSkFormSkinRes& f = saved.Form();
        // All the changes fall inside one BeginUpdate/EndUpdate pair; the shift is set inside it
        // too, because Save reads it from the global.
        f.BeginUpdate();
        f.SetStyle(values.Style);
        f.SetDefaultSkinOrder(values.DefaultSkinOrder);
        f.SetHitTestWidth(values.HitTestWidth);
        f.SetGradientHeight(values.GradientHeight);
        f.SetTitleHeight(values.TitleHeight);
        f.SetTitlerColor(values.TitlerColor);
        f.SetColor(values.Color);
        f.SetFramWidth(values.FramWidth);
        f.SetCustomPicture(from_wide(picture.c_str()));
        f.SetCustomPictureName(u"招标 背景.png");
        SetSkinColorShift(values.Shift);
        f.EndUpdate();
    }
    // Save makes the missing Skin folder itself, as the assertion after it checks.
    saved.Save();
    ASSERT_TRUE(fs::exists(config_file())) << "the missing folder is made";
    // After a successful save, no Config.xml.tmp may be left beside the file.
    EXPECT_FALSE(fs::exists(config_file().string() + ".tmp"));
    const std::string text = read_text(config_file());
    // rfind with start 0 matches only at position 0, so this checks that the file begins with the
    // UTF-8 XML declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u) << text;
    // the twelve values in their order
    size_t at = 0;
    // at moves to each match, and the next search starts there, so the twelve elements must appear
    // in exactly this order. Style 1 is ssPicture, and TitlerColor 1193046 is 0x123456.
    for (const char* name : {"<Style>1<", "<FormBg>招标 背景.png<", "<DefaultSkinOrder>3<", "<HitTestWidth>7<",
                             "<GradientHeight>90<", "<TitleHeight>31<", "<TitlerColor>1193046<",
                             "<Color>-16777201<", "<FramWidth>4<", "<HSB_H>200<", "<HSB_S>-30<", "<HSB_B>25<"}) {
        const size_t found = text.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << " after " << at << " in " << text;
        at = found;
    }

    // The picture is made only after saving. The load below restores CustomPicture only for a file
    // that exists, as the "a picture that is not there" row shows.
    write_text(picture, "png");
    // Cleared so that the shift compared below can only have come from the file.
    SetSkinColorShift({});
    make_form();
    TSkinRes loaded(nullptr);
    // Construction with a file present announces nothing, unlike the one announcement made without
    // a file.
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(values_of(loaded.Form()), values);
    EXPECT_EQ(loaded.Form().CustomPicture(), from_wide(picture.c_str()));
    EXPECT_EQ(loaded.Form().CustomPictureName(), u"招标 背景.png");

    // Saved again over the old file: replaced whole.
    loaded.Form().SetTitleHeight(40);
    // Saving over an existing file replaces it: the new title height is found, and again no
    // temporary file remains.
    loaded.Save();
    EXPECT_NE(read_text(config_file()).find("<TitleHeight>40<"), std::string::npos);
    EXPECT_FALSE(fs::exists(config_file().string() + ".tmp"));
}

// A read-only Config.xml makes Save throw EFCreateError. The old bytes must stay exactly as they
// were, with no temporary file left.
TEST_F(skin_settings, ASaveThatCannotBeWrittenLeavesTheOldFileWhole) {
    // Constructed before the file exists, so construction reads nothing from it.
    TSkinRes settings(nullptr);
    const std::string old = settings_file("<TitleHeight>40</TitleHeight>");
    write_text(config_file(), old);
    const String file = from_wide(config_file().c_str());
    ::SetFileAttributesW(wide(file), FILE_ATTRIBUTE_READONLY);
    // Makes the file writable again when the test leaves, even through a failed expectation, so
    // that TearDown's remove_all can delete it.
    auto writable = scope_exit([&] { ::SetFileAttributesW(wide(file), FILE_ATTRIBUTE_NORMAL); });
    EXPECT_THROW(settings.Save(), EFCreateError);
    EXPECT_EQ(read_text(config_file()), old);
    EXPECT_FALSE(fs::exists(config_file().string() + ".tmp"));
}

// Each row loads one file and applies its lambda to the construction values to get the expected
// result. The picture stays empty in every row, and the load never leaves the settings locked.
TEST_F(skin_settings, WhatTheFileLacksOrRefusesKeepsItsValue) {
    struct row {
        const char* name;
        std::string text;
        // Only the values the file validly supplies change; everything else keeps the construction
        // value.
        std::function<void(settings_values&)> expected; // applied to the construction values
        const wchar_t* existing_picture = nullptr;       // made in the "Skin" folder first
    };
    // The negative frame width is refused while the following Color 255 is still taken. A picture
    // given with a "..\" path is not taken even though Skin\Elsewhere\x.png exists.
    const row rows[] = {
        {"no Form element", "<?xml version=\"1.0\"?><SkinRes><Config><Custom/></Config></SkinRes>", [](auto&) {}},
        {"no Config element", "<SkinRes><Other/></SkinRes>", [](auto&) {}},
        {"an empty document", "", [](auto&) {}},
        {"only a title height", settings_file("<TitleHeight>40</TitleHeight>"), [](auto& v) { v.TitleHeight = 40; }},
        {"a negative frame width", settings_file("<FramWidth>-3</FramWidth><Color>255</Color>"),
         [](auto& v) { v.Color = 255; }},
        {"only the hue", settings_file("<HSB_H>-90</HSB_H>"), [](auto& v) { v.Shift.Hue = -90; }},
        {"a picture that is not there", settings_file("<FormBg>gone.png</FormBg>"), [](auto&) {}},
        {"a picture with a path", settings_file("<FormBg>..\\Elsewhere\\x.png</FormBg>"), [](auto&) {},
         L"Elsewhere\\x.png"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // A previous row's load may have set the global shift, as the "only the hue" row does, so
        // each row starts from none.
        SetSkinColorShift({});
        // Constructed before the row's file is written, so construction sees no file and the
        // values start at the construction values.
        TSkinRes settings(nullptr);
        write_text(config_file(), r.text);
        if (r.existing_picture)
            write_text(skin_folder() / r.existing_picture, "png");
        settings.Load();
        settings_values expected = construction_values;
        r.expected(expected);
        EXPECT_EQ(values_of(settings.Form()), expected);
        EXPECT_EQ(settings.Form().CustomPicture(), u"");
        EXPECT_FALSE(settings.Form().Locked());
        // Removes the row's file and picture and clears the shift before the next row.
        remove_skin_folder();
    }
}

// The values are read in their fixed order, not the file's: those before the bad one stay set, and the
// conversion's own error reaches the caller.
TEST_F(skin_settings, ABadValueRaisesItsErrorAfterSettingTheValuesBeforeIt) {
    // The message of the style error names the element and the full file path, so that path is
    // built here once.
    const String file = from_wide(config_file().c_str());
    struct row {
        std::string elements;
        String message;
        std::function<void(settings_values&)> expected; // applied to the values before the load
    };
    // The read order is Style, FormBg, DefaultSkinOrder, HitTestWidth, GradientHeight,
    // TitleHeight, TitlerColor, Color, FramWidth, HSB_H, HSB_S, HSB_B. For example, in row four
    // Style and DefaultSkinOrder are set, Color fails, and FramWidth 6 is never reached. In row
    // three the hue and saturation are set, brightness fails, and the shift becomes {30, -20, 0}.
    const row rows[] = {
        {"<Color>255</Color><TitleHeight>abc</TitleHeight><GradientHeight>90</GradientHeight>",
         u"'abc' is not a valid integer value", [](auto& v) { v.GradientHeight = 90; }},
        {"<TitleHeight>40</TitleHeight><Style>2</Style>",
         u"'2' is not a valid style (element \"Style\" of \"" + file + u"\")", [](auto&) {}},
        {"<HSB_H>30</HSB_H><HSB_B>1.5</HSB_B><HSB_S>-20</HSB_S>", u"'1.5' is not a valid integer value",
         [](auto& v) { v.Shift = {30, -20, 0}; }},
        {"<FramWidth>6</FramWidth><Color>99999999999</Color><Style>1</Style><DefaultSkinOrder>4</DefaultSkinOrder>",
         u"'99999999999' is not a valid integer value",
         [](auto& v) {
             v.Style = ssPicture;
             v.DefaultSkinOrder = 4;
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.elements);
        TSkinRes settings(nullptr);
        // A non-default title height, set before the load, lets row two show that its TitleHeight
        // 40 was never read, because Style fails first.
        settings.Form().SetTitleHeight(33);
        settings_values expected = values_of(settings.Form());
        r.expected(expected);
        write_text(config_file(), settings_file(r.elements));
        int announced = 0;
        // Installed after the setup change, so it counts only what the load announces, which must
        // be nothing even when values were changed.
        settings.Form().OnChanged = [&](TObject*) { ++announced; };
        try {
            // Only EConvertError is caught. Any other error, or none at all, fails the row.
            settings.Load();
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), r.message);
        }
        EXPECT_EQ(values_of(settings.Form()), expected);
        EXPECT_EQ(announced, 0);
        // not left locked: the next change is announced
        settings.Form().SetTitleHeight(34);
        // Exactly one announcement for the next change shows that the failed load left no update
        // or lock open.
        EXPECT_EQ(announced, 1);
        // Also clears the shift left by row three.
        remove_skin_folder();
    }
}

// Each row makes one change and states how many announcements it must cause. An unchanged value or
// a refused value causes none, and the comparison of the picture text is case-sensitive. Nested
// updates announce once, at the outermost EndUpdate, and an empty update still announces once.
// Changes made between Lock and UnLock announce nothing, not even at UnLock. ApplyDefault and
// SetForm each announce once for all the values they set.
TEST_F(skin_settings, WhatIsAnnounced) {
    struct row {
        const char* name;
        std::function<void(TSkinRes&)> change;
        int announcements;
    };
    const row rows[] = {
        {"the same picture text", [](TSkinRes& s) { s.Form().SetCustomPicture(u"SkinBg"); }, 0},
        {"the picture text in another case", [](TSkinRes& s) { s.Form().SetCustomPicture(u"skinbg"); }, 1},
        {"the same colour", [](TSkinRes& s) { s.Form().SetColor(s.Form().Color()); }, 0},
        {"a negative frame width", [](TSkinRes& s) { s.Form().SetFramWidth(-1); }, 0},
        {"each of two values",
         [](TSkinRes& s) {
             s.Form().SetColor(1);
             s.Form().SetTitleHeight(20);
         },
         2},
        {"nested updates",
         [](TSkinRes& s) {
             s.Form().BeginUpdate();
             s.Form().BeginUpdate();
             s.Form().SetColor(1);
             s.Form().EndUpdate();
             s.Form().SetTitleHeight(20);
             s.Form().EndUpdate();
         },
         1},
        {"an update that changes nothing",
         [](TSkinRes& s) {
             s.Form().BeginUpdate();
             s.Form().EndUpdate();
         },
         1},
        {"changes while locked",
         [](TSkinRes& s) {
             s.Form().Lock();
             s.Form().SetColor(1);
             s.Form().UnLock();
         },
         0},
        {"the defaults", [](TSkinRes& s) { s.ApplyDefault(); }, 1},
        {"a copy of other settings",
         [](TSkinRes& s) {
             TSkFormSkinRes other(nullptr);
             other.SetColor(1);
             other.SetTitleHeight(20);
             s.SetForm(other);
         },
         1},
    };
    // One form serves every row; applied is reset per row, so each row's count is taken on its
    // own.
    make_form();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        TSkinRes settings(nullptr);
        // Set before the handler is installed, so the "same picture text" row compares against
        // this value, and the setup itself is not counted.
        settings.Form().SetCustomPicture(u"SkinBg");
        int announced = 0;
        // The sender is the settings' form part, not the TSkinRes that holds it.
        settings.Form().OnChanged = [&](TObject* sender) {
            EXPECT_EQ(sender, &settings.Form());
            ++announced;
        };
        applied = 0;
        r.change(settings);
        EXPECT_EQ(announced, r.announcements);
        // Each announcement must also reach the skinned form as one WM_VK_APPLYSKINRES, counted by
        // make_form's hook.
        EXPECT_EQ(applied, r.announcements) << "every announcement tells the skinned forms";
    }
}

// ApplyDefault restores the construction values and clears the global shift and the picture. It
// leaves CustomPictureName and RoundWindow as they were.
TEST_F(skin_settings, DefaultsResetTheValuesAndTheShiftButKeepThePictureName) {
    TSkinRes settings(nullptr);
    TSkFormSkinRes& f = settings.Form();
    f.SetStyle(ssPicture);
    f.SetTitleHeight(40);
    f.SetFramWidth(0);
    f.SetCustomPicture(u"x.png");
    f.SetCustomPictureName(u"x.png");
    f.SetRoundWindow(false);
    SetSkinColorShift({10, 20, 30});
    settings.ApplyDefault();
    EXPECT_EQ(values_of(f), construction_values);
    EXPECT_EQ(f.CustomPicture(), u"");
    EXPECT_EQ(f.CustomPictureName(), u"x.png");
    // RoundWindow was set to false and is not restored by the defaults.
    EXPECT_FALSE(f.RoundWindow());
}

// Attaching the settings copies their colours into the skin form, and later changes reach it
// through the announcement. The skin form's values become those that default_skin_res() reports,
// and deleting the attached settings clears the skin form's link.
TEST_F(skin_settings, ASkinFormGivenTheSettingsFollowsThemAndEveryFormFillsTheDefaults) {
    make_form();
    TSkinRes settings(nullptr);
    settings.Form().SetColor(0x0000FF);
    // Attaching copies Color into both the form colour and the client background, as the next two
    // checks show.
    skin->SetSkinRes(&settings);
    EXPECT_EQ(skin->Color(), 0x0000FF);
    EXPECT_EQ(skin->ClientBkColor(), 0x0000FF);
    // a change reaches the form through the settings' announcement
    settings.Form().SetTitlerColor(0x00FF00);
    // The titler colour also becomes the non-client background colour.
    EXPECT_EQ(skin->TitlerColor(), 0x00FF00);
    EXPECT_EQ(skin->NCBkColor(), 0x00FF00);
    // the form's values are the defaults every skin form writes into
    ASSERT_NE(default_skin_res(), nullptr);
    // default_skin_res() follows the attached settings' values.
    EXPECT_EQ(default_skin_res()->Color(), 0x0000FF);
    EXPECT_EQ(default_skin_res()->TitlerColor(), 0x00FF00);
    // Writes through the skin form into the defaults, not only the reverse.
    skin->SetCustomPicture(u"SkinForm_bg");
    EXPECT_EQ(default_skin_res()->CustomPicture(), u"SkinForm_bg");
    // the settings going away leave the form without them
    auto* gone = new TSkinRes(form);
    // These settings are owned by the form. They are deleted here while the skin form still refers
    // to them, and that reference must become null.
    skin->SetSkinRes(gone);
    delete gone;
    EXPECT_EQ(skin->SkinRes(), nullptr);
}

// Colour-style forms shift their colours by degrees of hue; picture-style forms shift the picture's
// pixels by the same angle.
TEST_F(skin_settings, ColoursAndPicturesShiftByTheSameHue) {
    // The hues include 0, a negative turn, and 420, which is past a full circle. Both shift paths
    // must agree on every one of them.
    for (const std::int32_t hue : {0, 60, 120, 200, 240, -120, 420}) {
        SCOPED_TRACE(hue);
        // For each colour the scalar result from ShiftColorHSB is compared with a one-pixel bitmap
        // shifted by ShiftBitmapHSL. The bitmap path takes the hue converted by hue_steps.
        for (const TColor colour : {0x0000FF, 0x20A0E0, 0x336699}) {
            TColor shifted = 0;
            // The result comes back through the last argument; it starts at 0 only to be
            // initialised.
            ShiftColorHSB(colour, hue, 0, 0, shifted);
            TBitmap32 picture;
            picture.SetSize(1, 1);
            picture.SetPixel(0, 0, WinColorToColor32(colour));
            ShiftBitmapHSL(&picture, hue_steps(hue), 0, 0);
            const TColor32 p = picture.GetPixel(0, 0);
            const TColor32 expected = WinColorToColor32(shifted);
            // The shifts 0, 8 and 16 select the three low colour bytes of the 32-bit pixel; the
            // top byte is not compared. Each channel may differ by up to 8 between the two paths.
            for (const int shift : {0, 8, 16})
                EXPECT_NEAR(int((p >> shift) & 0xFF), int((expected >> shift) & 0xFF), 8)
                    << std::hex << colour << " channel " << std::dec << shift;
        }
    }
    // the form's own colours follow the shift
    SetSkinColorShift({120, 0, 0});
    // The global shift of 120 is set before the form is made, so the skin form picks it up when it
    // refreshes.
    make_form();
    skin->SetColor(0x0000FF);
    skin->RefreshSkin();
    // 0x0000FF is pure red in Windows byte order; a turn of 120 degrees gives pure green,
    // 0x00FF00.
    EXPECT_EQ(skin->ClientBkColor(), 0x00FF00);
}

// --- In a form text

// A data module, as the programs keep their settings component in one.
const String settings_head = u"object Root: TDataModule\r\n"
                             u"  object Border1: TSkFormLayerBorder\r\n"
                             u"  end\r\n"
                             u"  object Settings1: TSkinRes\r\n";
// Closes Settings1 and then Root; the property lines of each test go between settings_head and
// this.
const String settings_tail = u"  end\r\nend\r\n";

// Every published value of the settings in a form text, the component told to keep the file in step with
// them: read and written back equal, and once loaded the component has written them to its file.
TEST_F(skin_settings, FormTextSetsEveryValueAndWithoutTheSkinFileWritesIt) {
    // Each row is a published property path and the text it is written as. Form.ImageBorder names
    // the sibling Border1, and ssPicture is stored in the file as Style 1.
    const std::vector<published_row> rows = {
        {u"UseSkinFile", u"False"},
        {u"Form.ActiveGradient", u"False"},
        {u"Form.DoubleFrame", u"False"},
        {u"Form.FillStyle", u"mfsTile"},
        {u"Form.FlatFrame", u"True"},
        {u"Form.RoundWindow", u"False"},
        {u"Form.ImageBorder", u"Border1"},
        {u"Form.TitleHeight", u"32"},
        {u"Form.TitlerColor", u"11463932"},
        {u"Form.Color", u"8184058"},
        {u"Form.FramWidth", u"0"},
        {u"Form.HitTestWidth", u"6"},
        {u"Form.GradientHeight", u"150"},
        {u"Form.CustomPicture", u"'afternoon'"},
        {u"Form.Style", u"ssPicture"},
        {u"Form.DefaultSkinOrder", u"3"},
    };
    const std::unique_ptr<TDataModule> root{CreateDataModule<TDataModule>(nullptr)};
    // Per the comment above the test, the text is read into root and written back equal. The last
    // argument names the object whose lines the rows fill.
    expect_round_trip(*root, settings_head, rows, settings_tail, u"object Settings1: TSkinRes");
    auto* settings = dynamic_cast<TSkinRes*>(root->FindComponent(u"Settings1"));
    ASSERT_NE(settings, nullptr);
    // The name Border1 in the text is resolved to the sibling component once loading completes.
    EXPECT_EQ(settings->Form().ImageBorder(), root->FindComponent(u"Border1"));
    const std::string file = read_text(config_file());
    // Only the numeric values are looked for in the file; the picture text is not checked here.
    for (const char* value : {"<Style>1<", "<DefaultSkinOrder>3<", "<HitTestWidth>6<", "<GradientHeight>150<",
                              "<TitleHeight>32<", "<TitlerColor>11463932<", "<Color>8184058<", "<FramWidth>0<"})
        EXPECT_NE(file.find(value), std::string::npos) << value << " in " << file;

    // The border goes: the settings forget it.
    delete root->FindComponent(u"Border1");
    // Deleting the referenced border clears the settings' reference to it, rather than leaving it
    // pointing at a deleted object.
    EXPECT_EQ(settings->Form().ImageBorder(), nullptr);
}

// Kept in step with its file, the component placed in a form takes the file's values over those of the text
// once it is loaded; its information property is read but never written.
TEST_F(skin_settings, FormTextWithTheSkinFileTakesTheFilesValues) {
    // The file supplies the title height and frame width, while the text supplies 40 and 150;
    // where they overlap, the file wins.
    write_text(config_file(), settings_file("<TitleHeight>33</TitleHeight><FramWidth>5</FramWidth>"));
    const std::unique_ptr<TDataModule> root{CreateDataModule<TDataModule>(nullptr)};
    // About is read from the text without error, yet, as checked below, it is never written back.
    read_component_text(settings_head + u"    About = aiSkinComponent\r\n"
                                        u"    Form.TitleHeight = 40\r\n"
                                        u"    Form.GradientHeight = 150\r\n" +
                            settings_tail,
                        *root);
    auto* settings = dynamic_cast<TSkinRes*>(root->FindComponent(u"Settings1"));
    ASSERT_NE(settings, nullptr);
    // 33 comes from the file and overrides the text's 40.
    EXPECT_EQ(settings->Form().TitleHeight(), 33);
    EXPECT_EQ(settings->Form().FramWidth(), 5);
    EXPECT_EQ(settings->Form().GradientHeight(), 150) << "what the file lacks keeps the text's value";
    const String written = write_component_text(*root);
    // About is read-only in effect: nothing for it appears in the written text.
    EXPECT_EQ(written.find(u"About"), String::npos);
    // The text never set UseSkinFile, yet it is written as True.
    EXPECT_NE(written.find(u"UseSkinFile = True"), String::npos);
}

} // namespace
} // namespace kq::test
