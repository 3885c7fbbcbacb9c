// Dialogs as terminal prompts: this machine's desktop has no dialog toolkit we depend on.
#include <unistd.h>

#include "platform/dialogs.h"

namespace corvane::platform::dialogs::native {

bool available() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

void alert(std::string_view text, std::string_view title, std::string_view button) {
  prompt_alert(text, title, button);
}

std::optional<std::string> confirm(std::string_view text, std::string_view title,
                                   const std::vector<std::string>& buttons) {
  return prompt_confirm(text, title, buttons);
}

}  // namespace corvane::platform::dialogs::native
