/*
 * Turns the bot's reason for a pause or a wait into finished sentences. pause and waiting each
 * collect the named values their table may use, let said_for pick the row for the reason, and have
 * filled put the values into it. The result owns its strings, so it depends on neither the tables
 * nor the argument. The texts are format strings read at run time, so a mistake in a placeholder
 * shows up only when that row is used.
 */
#include "panel/run_words.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <array>
#include <string_view>

namespace corvane::panel::run_words {
namespace {

using store::runctl::PauseReason;
using store::runctl::WaitReason;

// Named in the texts: {applied} applications the run sent, {in_a_row} jobs that lacked the same
// thing before the run stopped, {missing} what they lacked, {language} the language LinkedIn's
// pages are in, {patience} minutes of waiting.
struct Said {
  // Copied without formatting: a placeholder here would be shown as it is written.
  std::string_view title;
  // Formatted, like the notice: a literal brace has to be doubled.
  std::string_view text;
  std::string_view notice;
  bool restart;
};

// Placeholders must be among the four names pause supplies. The row count is part of the type:
// raising it without adding a row compiles and leaves an empty one. The first row doubles as the
// fallback of said_for, so its place matters.
constexpr std::array<std::pair<PauseReason, Said>, 4> kPauses{{
    {PauseReason::kLinkedInLimit,
     {"The bot paused itself",
      "LinkedIn says you have reached today's limit of Easy Apply applications ({applied} sent "
      "in this run). LinkedIn lifts the limit after about a day: restart tomorrow. Restarting "
      "sooner only meets the limit again.",
      "LinkedIn's daily limit of Easy Apply applications is reached. Start again tomorrow.", true}},
    {PauseReason::kSpeed,
     {"The bot paused itself",
      "The bot stopped after {applied} applications, as set in Run settings, so that LinkedIn "
      "sees a human pace. Restart it whenever you like.",
      "It sent {applied} applications, as many as Run settings allow in one go, so LinkedIn sees "
      "a human pace. Start it again whenever you like.",
      true}},
    {PauseReason::kPageChanged,
     {"The bot stopped: LinkedIn's page changed",
      "On {in_a_row} jobs in a row the bot {missing} on LinkedIn's page. LinkedIn has probably "
      "released a new version of its site. Those jobs are in the history as failed, not as "
      "rejected. Use \"Check LinkedIn's pages\" below to see everything the bot can no longer "
      "find; a restart now would most likely stop the same way.",
      "LinkedIn's pages changed, so the bot couldn't go on. Open the dashboard to see what it "
      "couldn't find.",
      false}},
    {PauseReason::kLanguage,
     {"The bot stopped: LinkedIn is not in English",
      "LinkedIn shows its pages in {language}, and the bot reads LinkedIn only in English, so it "
      "stopped before sending anything. To switch LinkedIn to English: on LinkedIn, click Me, "
      "then Settings & Privacy, then Account preferences, Display, Language, and choose "
      "English. Then press \"Start applying\" again.",
      "LinkedIn shows its pages in {language}. Switch LinkedIn to English, then start again.",
      false}},
}};

// Only {patience} is supplied for these rows; another name would make the formatting throw.
constexpr std::array<std::pair<WaitReason, Said>, 2> kWaits{{
    {WaitReason::kSecurityCheck,
     {"LinkedIn wants to confirm it's you",
      "LinkedIn put up a security check (a code sent to your e-mail, or a puzzle). Finish it in "
      "the Chrome window; the bot goes on by itself. After {patience} minutes it stops the run, "
      "and you can start again once the check is done.",
      "Finish the check in the Chrome window; the bot goes on by itself.", true}},
    {WaitReason::kSignIn,
     {"Sign in to LinkedIn",
      "Sign in to LinkedIn in the Chrome window the bot opened. The bot goes on by itself once "
      "you are in.",
      "Sign in in the Chrome window the bot opened; it goes on by itself once you're in.", true}},
}};

// The first row with the reason wins. The reference points into a table of static lifetime, so it
// stays valid for the caller.
template <class Reason, std::size_t N>
const Said& said_for(const std::array<std::pair<Reason, Said>, N>& table, Reason reason) {
  for (const auto& [each, said] : table) {
    if (each == reason) return said;
  }
  // A reason without a row gets the first one: the daily limit for a pause, the security check for
  // a wait. A newly added reason therefore shows the wrong words until it has its own row.
  return table.front().second;
}

// vformat is needed because the text is chosen at run time. Values a row doesn't mention are
// ignored, while a name without a value throws fmt::format_error.
Words filled(const Said& said, const fmt::dynamic_format_arg_store<fmt::format_context>& values) {
  return {.title = std::string(said.title),
          .text = fmt::vformat(said.text, values),
          .notice = fmt::vformat(said.notice, values),
          .restart = said.restart};
}

// "couldn't find the Easy Apply button", from the bot's "LinkedIn's page changed: couldn't find
// the Easy Apply button".
std::string what_was_missing(const std::string& detail) {
  constexpr std::string_view kLead = "LinkedIn's page changed: ";
  std::string_view missing = detail;
  // Cut only at the start, including the space after the colon. A detail without this lead is used
  // whole; the lead alone leaves nothing and gives the general words.
  if (missing.starts_with(kLead)) missing.remove_prefix(kLead.size());
  return missing.empty() ? "couldn't find what it needs" : std::string(missing);
}

}  // namespace

Words pause(const store::runctl::Pause& pause) {
  fmt::dynamic_format_arg_store<fmt::format_context> values;
  values.push_back(fmt::arg("applied", pause.applied));
  values.push_back(fmt::arg("in_a_row", store::runctl::kPageChangesBeforeStop));
  // The store keeps its own copy of a string, which this temporary needs, as it is gone before
  // filled runs.
  values.push_back(fmt::arg("missing", what_was_missing(pause.detail)));
  // The same detail serves as {missing} or {language}, depending on the reason. Both are filled
  // each time, and the row uses the one that fits.
  values.push_back(fmt::arg("language", pause.detail.empty() ? "another language" : pause.detail));
  return filled(said_for(kPauses, pause.reason), values);
}

Words waiting(const store::runctl::Waiting& waiting) {
  fmt::dynamic_format_arg_store<fmt::format_context> values;
  // count() drops the unit, and the text says "minutes", so the constant has to be kept in
  // minutes.
  values.push_back(fmt::arg("patience", store::runctl::kSecurityCheckPatience.count()));
  return filled(said_for(kWaits, waiting.reason), values);
}

}  // namespace corvane::panel::run_words
