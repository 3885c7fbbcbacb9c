#include "platform/dialogs.h"

#include <iostream>
#include <string>

namespace corvane::platform::dialogs {
namespace {

bool g_interactive = false;
void (*g_report)(std::string_view line) = nullptr;
std::istream* g_in = nullptr;
std::ostream* g_out = nullptr;

bool streams_set() { return g_in != nullptr && g_out != nullptr; }
std::istream& in() { return streams_set() ? *g_in : std::cin; }
std::ostream& out() { return streams_set() ? *g_out : std::cout; }

void suppressed(std::string_view title, std::string_view text) {
  report_not_shown("non-interactive run", title, text);
}

void show_alert(std::string_view text, std::string_view title, std::string_view button) {
  if (streams_set()) return prompt_alert(text, title, button);
  native::alert(text, title, button);
}

}  // namespace

void set_interactive(bool interactive) { g_interactive = interactive; }
void set_reporter(void (*report)(std::string_view line)) { g_report = report; }
bool interactive() { return g_interactive; }

void report_not_shown(std::string_view why, std::string_view title, std::string_view text) {
  const std::string line = "[Dialog suppressed, " + std::string(why) + "] " + std::string(title) +
                           ": " + std::string(text);
  if (g_report) return g_report(line);
  std::cout << line << std::endl;
}

void prompt_alert(std::string_view text, std::string_view title, std::string_view button) {
  out() << "\n== " << title << " ==\n" << text << "\n[Press Enter to " << button << "] ";
  out().flush();
  std::string ignored;
  std::getline(in(), ignored);
}

std::optional<std::string> prompt_confirm(std::string_view text, std::string_view title,
                                          const std::vector<std::string>& buttons) {
  out() << "\n== " << title << " ==\n" << text << "\n";
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    out() << "  " << (i + 1) << ") " << buttons[i] << "\n";
  }
  // Asks until a listed number or a button's label comes back; end of input answers nothing.
  for (std::string line;
       out() << "Choose 1-" << buttons.size() << ": ", out().flush(), std::getline(in(), line);) {
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (line == std::to_string(i + 1) || line == buttons[i]) return buttons[i];
    }
  }
  return std::nullopt;
}

bool facility_available() { return streams_set() || native::available(); }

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
  if (!g_interactive || !facility_available() || buttons.empty()) {
    suppressed(title, text);
    return std::nullopt;
  }
  if (streams_set()) return prompt_confirm(text, title, buttons);
  return native::confirm(text, title, buttons);
}

void set_streams_for_test(std::istream* input, std::ostream* output) {
  g_in = input;
  g_out = output;
}

}  // namespace corvane::platform::dialogs
