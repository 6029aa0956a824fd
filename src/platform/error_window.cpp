/*
 * Splits error text into lines at CR, keeps the error memo that grows over the run, and turns
 * button presses into choices. Open adds an error to the memo, records whether Ignore may be
 * offered and sets a one-shot scroll request. Press then decides whether a button ends the
 * showing. WriteErrorLines and the headless window print the same split lines to a stream.
 */
#include "platform/error_window.h"

#include <cstdio>

namespace tb {

std::vector<std::string> SplitErrorLines(std::string_view text) {
    // The vector starts with one line, so an empty text still gives one line and characters before
    // the first CR have a line to join.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\r')
            lines.emplace_back();
        else if (c != '\n')
            lines.back() += c;
    }
    return lines;
}

void ErrorMemo::AddError(std::string_view text) {
    lines_.emplace_back();
    lines_.emplace_back(kErrorSeparator);
    for (std::string& line : SplitErrorLines(text)) lines_.push_back(std::move(line));
}

std::string ErrorMemo::Text() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) text += '\n';
        text += lines_[i];
    }
    return text;
}

void ErrorForm::Open(std::string_view text, bool fatal) {
    memo.AddError(text);
    fatal_ = fatal;
    scroll_to_end_ = true;
}

std::optional<ErrorChoice> ErrorForm::Press(ErrorButton b) {
    // A hidden button is rejected here too, so Ignore pressed on a fatal error yields no result
    // rather than kIgnore.
    if (!ButtonVisible(b)) return std::nullopt;
    switch (b) {
        case ErrorButton::kAbort:
            return ErrorChoice::kAbort;
        case ErrorButton::kIgnore:
            return ErrorChoice::kIgnore;
        case ErrorButton::kCopy:
            if (copy_to_clipboard) copy_to_clipboard(memo.Text());
            return std::nullopt;
        case ErrorButton::kClear:
            memo.Clear();
            return std::nullopt;
    }
    // Reached only for a value outside the four enumerators.
    return std::nullopt;
}

void WriteErrorLines(std::FILE* out, std::string_view text) {
    for (const std::string& line : SplitErrorLines(text)) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputc('\n', out);
    }
    std::fflush(out);
}

ShowErrorFunction MakeHeadlessErrorWindow(std::FILE* out) {
    // The fatal flag is not read, so a fatal error also returns kIgnore here.
    return [out](std::string_view text, bool) {
        WriteErrorLines(out, text);
        return ErrorChoice::kIgnore;
    };
}

}  // namespace tb
