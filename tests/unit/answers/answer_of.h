#pragma once
// What AI-off answering gives one question for a profile, without a page: a one-line field's
// text, or the text of the option chosen for a drop-down or a radio group; nullopt when the
// question is left open.

#include <optional>
#include <string>
#include <vector>

#include "answers/form.h"

namespace corvane::answers_test {

enum class Asked { kText, kSelect, kRadio };

inline std::optional<std::string> answer_of(const answers::field_rules::Profile& p,
                                            const std::string& label, Asked asked,
                                            const std::vector<std::string>& options = {}) {
  answers::form::OpenQuestions open;
  const answers::form::Context ctx{.profile = p, .questions = &open};
  if (asked == Asked::kText) {
    const answers::form::TextFill fill = answers::form::fill_text(ctx, label, "", std::nullopt);
    if (fill.answer.empty() || fill.rule.leave_alone) return std::nullopt;
    return fill.answer;
  }
  const auto configured = asked == Asked::kSelect
                              ? answers::field_rules::select_rule(label, p, "", "", options)
                              : answers::field_rules::radio_rule(label, p, options);
  const auto pick =
      answers::form::pick_option(ctx, label, label, configured, options, false, std::nullopt);
  if (!pick.index) return std::nullopt;
  return options[*pick.index];
}

}  // namespace corvane::answers_test
