// Dialogs as terminal prompts: this machine's desktop has no dialog toolkit we depend on.
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/dialogs.h"

namespace corvane::platform::dialogs {
namespace {

bool g_interactive = false;
void (*g_report)(std::string_view line) = nullptr;
// Null means std::cin here and std::cout for g_out. The streams are borrowed, so they must outlive
// their use or be reset with nullptr.
std::istream* g_in = nullptr;
std::ostream* g_out = nullptr;

std::istream& in() { return g_in ? *g_in : std::cin; }
std::ostream& out() { return g_out ? *g_out : std::cout; }

void suppressed(std::string_view title, std::string_view text) {
  const std::string line =
      "[Dialog suppressed, non-interactive run] " + std::string(title) + ": " + std::string(text);
  // A reporter takes the place of standard output, so the line is not printed twice from here.
  if (g_report) return g_report(line);
  std::cout << line << std::endl;
}

void show_alert(std::string_view text, std::string_view title, std::string_view button) {
  out() << "\n== " << title << " ==\n" << text << "\n[Press Enter to " << button << "] ";
  out().flush();
  std::string ignored;
  // Whatever is typed is thrown away. End of input returns as well, so a closed stream does not
  // leave the alert waiting.
  std::getline(in(), ignored);
}

}  // namespace

void set_interactive(bool interactive) { g_interactive = interactive; }
void set_reporter(void (*report)(std::string_view line)) { g_report = report; }
bool interactive() { return g_interactive; }

bool facility_available() {
  // Both streams must be replaced to skip the terminal test; with only one set, the real standard
  // input and output still decide.
  if (g_in && g_out) return true;
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

void alert(std::string_view text, std::string_view title, std::string_view button) {
  if (!g_interactive || !facility_available()) return suppressed(title, text);
  show_alert(text, title, button);
}

void alert_always(std::string_view text, std::string_view title, std::string_view button) {
  if (!facility_available()) return suppressed(title, text);
  show_alert(text, title, button);
}

std::optional<std::string> confirm(std::string_view text, std::string_view title,
                                   const std::vector<std::string>& buttons) {
  // With no buttons the prompt would read "Choose 1-0" and no answer could end the loop except end
  // of input.
  if (!g_interactive || !facility_available() || buttons.empty()) {
    suppressed(title, text);
    return std::nullopt;
  }
  out() << "\n== " << title << " ==\n" << text << "\n";
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    out() << "  " << (i + 1) << ") " << buttons[i] << "\n";
  }
  // Asks until a listed number or a button's label comes back; end of input answers nothing.
  for (std::string line;
       out() << "Choose 1-" << buttons.size() << ": ", out().flush(), std::getline(in(), line);) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      // The match is exact, so "ok" for "OK" asks again. Buttons are tried in order, number or
      // label: with the buttons "2" and "Stop", typing 2 returns the first, whose label matches
      // before the second one's number is reached.
      if (line == std::to_string(i + 1) || line == buttons[i]) return buttons[i];
    }
  }
  // Reached only when reading a line fails, as at end of input; a wrong answer just repeats the
  // prompt.
  return std::nullopt;
}

void set_streams_for_test(std::istream* input, std::ostream* output) {
  g_in = input;
  g_out = output;
}

}  // namespace corvane::platform::dialogs
