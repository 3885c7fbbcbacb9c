#pragma once
// browser/recorder.h: the optional frame recorder. With CORVANE_RECORD_DIR set, every action
// point of the bot saves a screenshot named by its capture time in milliseconds (13 digits), so
// a video made from them keeps real-time pacing.
// State: the folder (read once), the bound session and the last frame's time. Threads: the
// bot's main thread.

#include <filesystem>
#include <optional>

#include "browser/webdriver.h"

namespace corvane::browser::recorder {

// The recording folder, or nullopt when the recorder is off (variable unset or blank).
const std::optional<std::filesystem::path>& record_dir();

// With the recorder on: creates the folder and binds the session. Folder errors reach the caller.
void attach(webdriver::Session& session);

// Saves one frame unless the last one is less than 0.12 s old (`force` saves regardless).
// Never fails: a demonstration must never break a run.
void frame(bool force = false);

// The frame file name for a capture time: milliseconds since the epoch, 13 digits, ".png".
std::string frame_name(clock::Time when);

// Forgets the session and the last frame and sets the folder (tests only).
void reset_for_test(std::optional<std::filesystem::path> dir);

}  // namespace corvane::browser::recorder
