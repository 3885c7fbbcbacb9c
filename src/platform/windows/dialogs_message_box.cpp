// Dialogs on Windows: message boxes. A message box has only Windows' own buttons, so the text
// tells which of them stands for which of the caller's labels ("Yes = Submit"), and the button
// pressed is turned back into its label.
#include <windows.h>

#include <array>
#include <string>

#include "platform/dialogs.h"
#include "platform/windows/wide.h"

namespace corvane::platform::dialogs {
namespace {

// One of Windows' buttons: what MessageBoxW returns for it, and its English word.
struct Button {
  int answer = 0;
  std::string_view english;
};

// The buttons for one, two and three choices, left to right.
struct Layout {
  UINT style = MB_OK;
  std::array<Button, 3> buttons;
};

constexpr std::array<Layout, 3> kLayouts = {{
    {MB_OK, {{{IDOK, "OK"}}}},
    // Yes and No rather than OK and Cancel: the box then has no close button and ignores Escape,
    // so a choice is always one the person made.
    {MB_YESNO, {{{IDYES, "Yes"}, {IDNO, "No"}}}},
    // Here Escape and the close button answer Cancel, the third choice.
    {MB_YESNOCANCEL, {{{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}}},
}};

// The word on the button as the person sees it, in the language of their Windows; the English
// word where Windows does not say.
std::string button_word(const Button& button) {
  using GetString = const wchar_t*(WINAPI*)(UINT);
  // Looked up rather than linked: MinGW declares no MB_GetString, and a Windows without it
  // still starts this program. The cast through void(*)() is the one GCC takes between
  // unrelated function types without a warning.
  static const auto get_string = reinterpret_cast<GetString>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "MB_GetString")));
  // Its strings are numbered from IDOK - 1 on.
  const wchar_t* word = get_string ? get_string(static_cast<UINT>(button.answer - 1)) : nullptr;
  if (word == nullptr || *word == L'\0') return std::string(button.english);
  std::wstring shown;
  for (const wchar_t* c = word; *c != L'\0'; ++c) {
    if (*c != L'&') shown += *c;  // "&" marks the keyboard shortcut; it is not drawn
  }
  return windows::narrow(shown);
}

// Which of Windows' buttons means which label; empty when the buttons say the labels already.
std::string legend(const Layout& layout, const std::vector<std::string>& labels) {
  std::string lines;
  bool needed = false;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string word = button_word(layout.buttons[i]);
    needed = needed || word != labels[i];
    lines += "\n" + word + " = " + labels[i];
  }
  return needed ? "\n" + lines : std::string();
}

// MessageBoxW's answer, or 0 when no box could be shown.
int message_box(std::string_view text, std::string_view title, UINT style) {
  // In front of everything: the bot shows these while Chrome, which it drives, has the focus.
  return MessageBoxW(nullptr, windows::wide(text).c_str(), windows::wide(title).c_str(),
                     style | MB_SETFOREGROUND | MB_TOPMOST);
}

void show_alert(std::string_view text, std::string_view title, std::string_view button) {
  const Layout& layout = kLayouts[0];
  const std::string shown = std::string(text) + legend(layout, {std::string(button)});
  if (message_box(shown, title, layout.style | MB_ICONINFORMATION) == 0) {
    report_not_shown("no message box could be shown", title, text);
  }
}

std::optional<std::string> choose_once(std::string_view text, std::string_view title,
                                       const std::vector<std::string>& buttons) {
  const Layout& layout = kLayouts[buttons.size() - 1];
  const std::string shown = std::string(text) + legend(layout, buttons);
  const int answer = message_box(shown, title, layout.style | MB_ICONQUESTION);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (layout.buttons[i].answer == answer) return buttons[i];
  }
  return std::nullopt;  // no box could be shown
}

// More labels than a message box has buttons: each is offered in turn, Yes taking it and No
// showing the next, round again after the last, until one is taken.
std::optional<std::string> choose_in_turn(std::string_view text, std::string_view title,
                                          const std::vector<std::string>& buttons) {
  const Layout& layout = kLayouts[1];
  const std::string yes = button_word(layout.buttons[0]);
  const std::string no = button_word(layout.buttons[1]);
  const std::string count = std::to_string(buttons.size());
  for (std::size_t i = 0;; i = (i + 1) % buttons.size()) {
    const std::string offer = std::string(text) + "\n\nChoice " + std::to_string(i + 1) + " of " +
                              count + ": " + buttons[i] + "\n" + yes + " = " + buttons[i] + "\n" +
                              no + " = the next choice";
    const int answer = message_box(offer, title, layout.style | MB_ICONQUESTION);
    if (answer == IDYES) return buttons[i];
    if (answer != IDNO) return std::nullopt;  // no box could be shown
  }
}

}  // namespace

namespace native {

bool available() {
  // A service's or a scheduled task's window station has no desktop anyone sees: a box there
  // would wait for an answer that never comes.
  const HWINSTA station = GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  return station != nullptr &&
         GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr) &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

void alert(std::string_view text, std::string_view title, std::string_view button) {
  show_alert(text, title, button);
}

std::optional<std::string> confirm(std::string_view text, std::string_view title,
                                   const std::vector<std::string>& buttons) {
  if (buttons.size() > kLayouts.size()) return choose_in_turn(text, title, buttons);
  return choose_once(text, title, buttons);
}

}  // namespace native

}  // namespace corvane::platform::dialogs
