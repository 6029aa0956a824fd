/*
 * Turns the built-ins' dialog requests into answers through the runner's DialogState. AskDialog is
 * the one path for answered dialogs: it takes the next replayed answer, else asks the live
 * frontend through the caller's lambda, else uses the headless answer, then records the result and
 * clears the input. ShowMessageBox and ShowInputBox only build a MessageRequest pointing at the
 * shared message settings and supply that lambda. ShowGameInformation skips AskDialog, so it is
 * neither replayed nor recorded, and it keeps the parsed document cached in DialogState.
 */
#include "functions/dialog_requests.h"

#include <cstdio>

#include "resources/game_info.h"
#include "runner/runner.h"
#include "world/replay.h"

namespace tb {

DialogAnswer AskDialog(Runner& r, DialogKind kind, std::string_view headline, DialogAnswer headless,
                       const std::function<std::optional<DialogAnswer>(DialogFrontend&)>& live) {
    DialogState& d = r.dialogs;
    std::optional<DialogAnswer> answer;
    bool shown = false;
    if (d.next_answer < d.answers.size()) {
        const ReplayDialog& replayed = d.answers[d.next_answer++];
        if (replayed.answer.kind == kind) {
            answer = replayed.answer;
        } else {
            // next_answer was already advanced, so the first replayed answer is reported as 1.
            std::fprintf(stderr,
                         "tamberlo: the replay's dialog answer %zu is a \"%s\" answer, but the "
                         "game asks a \"%s\" dialog; answered as headless\n",
                         d.next_answer, DialogKindName(replayed.answer.kind), DialogKindName(kind));
        }
    }
    if (!answer && d.frontend) {
        answer = live(*d.frontend);
        shown = answer.has_value();
    }
    // Only a frontend answer counts as shown; a replayed answer, or a frontend that returned
    // nothing, prints the headline instead.
    if (!shown) PrintDialogLine(d, headline);
    if (!answer) answer = std::move(headless);
    answer->kind = kind;
    if (d.recorder) {
        ReplayDialog rec;
        rec.step = r.world.step_number;
        rec.answer = *answer;
        d.recorder->WriteDialog(rec);
    }
    ClearInput(r.engine);
    return *answer;
}

int32_t ShowMessageBox(Runner& r, std::string_view text, std::string_view caption1,
                       std::string_view caption2, std::string_view caption3) {
    DialogState& d = r.dialogs;
    MessageRequest request;
    request.text = std::string(text);
    request.captions = {std::string(caption1), std::string(caption2), std::string(caption3)};
    request.settings = &d.message;
    // Headless the answer is button 1, which show_question takes as Yes.
    DialogAnswer headless{DialogKind::Message, 1, {}};
    DialogAnswer a = AskDialog(r, DialogKind::Message, text, headless,
                               [&](DialogFrontend& f) { return f.Message(request); });
    return a.number;
}

std::string ShowInputBox(Runner& r, std::string_view text, std::string_view def) {
    DialogState& d = r.dialogs;
    MessageRequest request;
    request.text = std::string(text);
    request.captions = {"", "OK", ""};
    request.input = true;
    request.default_text = std::string(def);
    request.settings = &d.message;
    DialogAnswer headless{DialogKind::Input, 1, std::string(def)};
    DialogAnswer a = AskDialog(r, DialogKind::Input, text, headless,
                               [&](DialogFrontend& f) { return f.Message(request); });
    return a.text;
}

void ShowGameInformation(Runner& r) {
    DialogState& d = r.dialogs;
    if (d.frontend) {
        // Parsed on first use and reused until load_info resets it.
        if (!d.info_document) d.info_document = ParseRichText(r.game.info.Text);
        d.frontend->GameInformation(r.game.info, *d.info_document);
    }
    ClearInput(r.engine);
}

}  // namespace tb
