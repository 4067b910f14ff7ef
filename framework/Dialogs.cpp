/*
 * Provides modal dialogs: a message box, a one-line text prompt and a folder picker. ShowMessage
 * goes through the Application object when there is one, so its box carries the application title.
 * InputQuery builds a TInputQueryForm out of plain system controls, runs it modally and copies the
 * edit text back into value only when the result is OK. BrowseForFolder runs the shell folder
 * browser with COM set up for the call and turns the chosen item into a file-system path.
 */
#include "framework/Dialogs.h"

#include "framework/ComObjects.h"
#include "framework/Forms.h"

#include <shlobj.h>

namespace kq {

void ShowMessage(const String& text) {
    // With no Application object it falls back to a bare system box with an empty title.
    if (Application)
        Application->MessageBox(text, Application->Title(), MB_OK);
    else
        ::MessageBoxW(nullptr, wide(text), L"", MB_OK);
}

namespace {

// The input dialog: a prompt, an edit line and OK / Cancel, as plain system controls on a form.
class TInputQueryForm : public TForm {
public:
    explicit TInputQueryForm(TComponent* owner) : TForm(owner) {}

    void Build(const String& caption, const String& prompt, const String& value) {
        SetCaption(caption);
        SetBorderStyle(TFormBorderStyle::bsDialog);
        SetPosition(TPosition::poScreenCenter);
        SetClientSize(300, 96);
        const HWND form = Handle();
        const HFONT font = Font().Handle();
        // Only EDIT children get the sunken client edge. Each child is sent the form's font, so
        // all controls match the form.
        auto child = [&](const wchar_t* cls, const String& text, DWORD style, int x, int y, int w, int h, int id) {
            const HWND c = create_window(cls == std::wstring(L"EDIT") ? WS_EX_CLIENTEDGE : 0, cls, wide(text),
                                         WS_CHILD | WS_VISIBLE | style, x, y, w, h, form,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)));
            ::SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
            return c;
        };
        child(L"STATIC", prompt, SS_LEFT | SS_NOPREFIX, 8, 8, 284, 16, -1);
        FEdit = child(L"EDIT", value, WS_TABSTOP | ES_AUTOHSCROLL, 8, 28, 284, 22, 100);
        child(L"BUTTON", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 136, 62, 75, 25, IDOK);
        child(L"BUTTON", u"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 217, 62, 75, 25, IDCANCEL);
        ::SendMessageW(FEdit, EM_SETSEL, 0, -1);
        // The hook turns the OK and Cancel button clicks, and the Enter and Escape dialog keys,
        // into modal results. Every other message goes on to the next handler.
        FKeys = HookWindowProc([this](TMessage& m, const TWndMethod& next) {
            if (m.Msg == WM_COMMAND && (LOWORD(m.WParam) == IDOK || LOWORD(m.WParam) == IDCANCEL)) {
                SetModalResult(LOWORD(m.WParam) == IDOK ? mrOk : mrCancel);
                return;
            }
            if (m.Msg == CM_DIALOGKEY && (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE)) {
                SetModalResult(m.WParam == VK_RETURN ? mrOk : mrCancel);
                // A nonzero Result marks the dialog key as handled.
                m.Result = 1;
                return;
            }
            // Default activation runs first and focus then moves to the edit, so the edit has
            // focus every time the form is activated.
            if (m.Msg == WM_ACTIVATE && LOWORD(m.WParam) != WA_INACTIVE) {
                next(m);
                ::SetFocus(FEdit);
                return;
            }
            next(m);
        });
    }

    String Text() const {
        const int length = ::GetWindowTextLengthW(FEdit);
        // The extra slot holds the terminator that GetWindowTextW writes. For "abc" the length is
        // 3, the buffer is 4 and it is resized back to 3.
        String text(static_cast<size_t>(length) + 1, u'\0');
        ::GetWindowTextW(FEdit, reinterpret_cast<wchar_t*>(text.data()), length + 1);
        text.resize(static_cast<size_t>(length));
        return text;
    }

private:
    HWND FEdit = nullptr;
    window_hook FKeys;
};

} // namespace

bool InputQuery(const String& caption, const String& prompt, String& value) {
    std::unique_ptr<TInputQueryForm> form(CreateForm<TInputQueryForm>(nullptr));
    form->Build(caption, prompt, value);
    // On Cancel, Escape or close, value stays as it was.
    if (form->ShowModal() != mrOk) return false;
    value = form->Text();
    return true;
}

bool BrowseForFolder(HWND owner, const String& title, String& folder) {
    // The new dialog style hosts shell views: it needs OLE on this thread.
    com_thread com;
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = wide(title);
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    // A null result means the user cancelled.
    co_task_ptr<ITEMIDLIST> chosen(::SHBrowseForFolderW(&info));
    if (!chosen) return false;
    wchar_t path[MAX_PATH] = {};
    // Fails for items that have no file-system path. On every false return, folder stays
    // unchanged.
    if (!::SHGetPathFromIDListW(chosen.get(), path)) return false;
    folder = from_wide(path);
    return true;
}

} // namespace kq
