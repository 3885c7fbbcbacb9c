#pragma once
// panel/run_words.h: what the dashboard and the desktop notifications say when a run paused
// itself or waits for the person, one table row per reason of the run-control unit. The page
// shows these sentences as they come and knows no reason or number of the bot's own.
// State: none. Threads: any.

#include <string>

#include "store/runctl.h"

namespace corvane::panel::run_words {

struct Words {
  std::string title;   // the dashboard card's heading
  std::string text;    // the dashboard card's sentences
  std::string notice;  // a desktop notification's body; its summary is the title's own
  bool restart =
      true;  // whether "Restart now" can help: not when a restart only stops the same way
};

Words pause(const store::runctl::Pause& pause);
Words waiting(const store::runctl::Waiting& waiting);

}  // namespace corvane::panel::run_words
