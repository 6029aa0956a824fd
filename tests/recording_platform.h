// A platform for tests of whole runs: hands the start's failures, the loading window, the
// script host's messages and the world to the test, and can fail a stage or replace the run.
#pragma once

#include <functional>
#include <string_view>

#include "runner/runner.h"

namespace tb::test {

struct RecordingPlatform : Platform {
    std::function<void(std::string_view)> message;
    std::function<void(std::string_view)> fail;
    std::function<void(const Game&)> show_load_window;
    std::function<void()> hide_load_window;
    ScriptHost script;  // becomes the engine's when the runner is made
    std::function<void(Runner&, World&)> attach_world;
    // A stage that fails or a run that replaces the runner's own; empty: the default.
    std::function<bool(Runner&)> load_graphics_library;
    std::function<bool(Runner&)> prepare_sounds;
    std::function<bool(Runner&)> prepare_graphics;
    std::function<void(Runner&)> run_game;
    std::function<void(Runner&)> release_sound;

    void Attach(Runner& r) override { r.engine.host = script; }
    void Message(std::string_view t) override {
        if (message) message(t);
    }
    void Fail(std::string_view t) override {
        if (fail) fail(t);
    }
    void ShowLoadWindow(const Game& g) override {
        if (show_load_window) show_load_window(g);
    }
    void HideLoadWindow() override {
        if (hide_load_window) hide_load_window();
    }
    bool LoadGraphicsLibrary(Runner& r) override {
        return load_graphics_library ? load_graphics_library(r) : true;
    }
    bool PrepareSounds(Runner& r) override {
        return prepare_sounds ? prepare_sounds(r) : Platform::PrepareSounds(r);
    }
    bool PrepareGraphics(Runner& r) override {
        return prepare_graphics ? prepare_graphics(r) : true;
    }
    void RunGame(Runner& r) override {
        if (run_game)
            run_game(r);
        else
            Platform::RunGame(r);
    }
    void AttachWorld(Runner& r, World& w) override {
        if (attach_world) attach_world(r, w);
    }
    void ReleaseSound(Runner& r) override {
        if (release_sound)
            release_sound(r);
        else
            Platform::ReleaseSound(r);
    }
};

}  // namespace tb::test
