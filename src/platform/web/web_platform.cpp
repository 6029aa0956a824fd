/*
 * Connects the browser platform to the runner. Attach gives the runner the headless error window
 * and the dialog answers and recorder from the input options. AttachWorld later installs input
 * hooks that yield to the browser and feed the world from the input options. Both read
 * input_options_, and AttachWorld moves it out entirely, so Attach has to run first.
 */
#include "platform/web/web_platform.h"

#include <cstdio>
#include <string>

#include "dialogs/dialogs.h"
#include "functions/dialog_requests.h"
#include "platform/error_window.h"
#include "runner/runner.h"
#include "world/world.h"

namespace tb {

WebPlatform::WebPlatform(InputOptions input) : input_options_(std::move(input)) {}

void WebPlatform::Attach(Runner& r) {
    r.engine.host.show_error = MakeHeadlessErrorWindow();
    r.dialogs.answers = std::move(input_options_.dialogs);
    r.dialogs.recorder = input_options_.recorder;
}

void WebPlatform::Message(std::string_view text) {
    WriteHeadlessMessage(text);
}

void WebPlatform::Fail(std::string_view text) {
    const std::string t(text);
    std::fprintf(stderr, "%s\n", t.c_str());
}

void WebPlatform::AttachWorld(Runner& r, World& w) {
    // No input arrives without a page; a replay stands in for it as on the desktop.
    InputHooks input;
    // The event list is left untouched; Pump only yields the thread, which does nothing here and
    // is overridden by PagePlatform.
    input.pump = [this](std::vector<InputEvent>&) { Pump(); };
    input.live = false;
    // Every question is printed and answered yes.
    input.question = [](std::string_view t) {
        WriteHeadlessMessage(t);
        return true;
    };
    input.show_game_info = [&r] { ShowGameInformation(r); };
    // Moves input_options_ out, so any later use of it sees the moved-from options.
    InputSystem::Attach(w, std::move(input), std::move(input_options_));
}

}  // namespace tb
