// The error window shown by the dialog host; without a display it writes the text as the
// headless variant does.
#include <memory>
#include <utility>

#include "platform/dialog_host.h"
#include "platform/error_window.h"
#include "system/clipboard.h"
#include "system/code_page.h"

namespace tb {

namespace {

// Dialog results carry the choice as an int.
constexpr int ToResult(ErrorChoice c) {
    return c == ErrorChoice::kIgnore ? 1 : 0;
}

// Shows the form once; the memo text is converted for display only when it changes.
ErrorChoice ShowForm(DialogHost& host, ErrorForm& form) {
    DialogSpec dialog{kErrorFormCaption, kErrorFormWidth, kErrorFormHeight,
                      ToResult(ErrorForm::kCloseResult)};
    std::string shown = GameTextToUtf8(form.memo.Text());
    int r = host.RunModal(dialog, [&]() -> int {
        dialog::ReadOnlyText("##memo", shown, kErrorMemoX, kErrorMemoY, kErrorMemoW, kErrorMemoH,
                             form.TakeScrollToEnd());
        std::optional<ErrorChoice> result;
        for (const ErrorButtonSpec& b : kErrorButtons) {
            if (!form.ButtonVisible(b.button)) continue;
            bool is_default = b.button == ErrorButton::kAbort;
            if (!dialog::Button(b.caption, b.x, b.y, b.w, b.h, b.hint, is_default) || result)
                continue;
            result = form.Press(b.button);
            if (b.button == ErrorButton::kClear) shown.clear();
        }
        return result ? ToResult(*result) : kDialogOpen;
    });
    return r == ToResult(ErrorChoice::kIgnore) ? ErrorChoice::kIgnore : ErrorChoice::kAbort;
}

}  // namespace

ShowErrorFunction MakeErrorWindow(DialogHost& host) {
    auto form = std::make_shared<ErrorForm>();
    form->copy_to_clipboard = [](const std::string& text) { SetClipboardText(text); };
    return [&host, form](std::string_view text, bool fatal) {
        if (!host.Available()) {
            WriteErrorLines(stderr, text);
            return ErrorChoice::kIgnore;
        }
        form->Open(text, fatal);
        ErrorChoice choice = ShowForm(host, *form);
        // A fatal error ends the game whatever was pressed; only Abort was offered.
        return fatal ? ErrorChoice::kAbort : choice;
    };
}

}  // namespace tb
