// A form field as an employer wrote it: its label on the first line, its options on the lines
// after. Every rule answers from the profile or leaves the field open; a choice only ever lands
// on an offered option.
#include "answers/field_rules.h"
#include "answers/form.h"
#include "answers/profile_text.h"
#include "answers/rules.h"
#include "answers/self_identification.h"
#include "fuzz/fuzz_support.h"
#include "store/answer_memory.h"

using namespace corvane;

namespace {

// Cuts the fuzzer's bytes into a label and options, then sends them through the text, textarea,
// radio and select rules, the option matchers and the answer memory's label functions. The rules
// answer for one fixed applicant, built on the first input and reused afterwards. Some calls are
// made only to see that they return; for the others a broken rule calls abort(), which the fuzzer
// reports as a crash.
answers::field_rules::Profile profile() {
  return {.first_name = "Ada",
          .last_name = "Lovelace",
          .full_name = "Ada Lovelace",
          .phone_number = "5550100200",
          .current_city = "Austin",
          .country = "United States",
          .gender = "Female",
          .disability_status = "No",
          .veteran_status = "Decline",
          .years_of_experience = "7",
          .user_information_all = "English is my first language.",
          .desired_salary = "120000",
          .desired_salary_lakhs = "1.2",
          .notice_period = "45",
          .notice_period_months = "1.5",
          .notice_period_weeks = "6.4",
          .authorization = {
              .require_visa = "No", .legally_authorized = "Yes", .home_country = "united states"}};
}

// No index means no option was chosen, which is fine. With an empty options list any index at all
// aborts, since even 0 is out of range.
void check_index(const std::optional<std::size_t>& index, const std::vector<std::string>& options) {
  if (index && *index >= options.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto lines = fuzz::pieces(fuzz::as_text(data, size), '\n');
  const std::string label = lines.front();
  const std::vector<std::string> options(lines.begin() + 1, lines.end());
  static const answers::field_rules::Profile p = profile();

  (void)answers::field_rules::text_rule(label, p, "Boston, MA");
  (void)answers::field_rules::textarea_rule(label, p);
  (void)answers::field_rules::radio_rule(label, p, options);
  const auto configured = answers::field_rules::select_rule(label, p, "Boston, MA", "", options);
  check_index(answers::rules::match_answer_to_option(configured, options), options);
  check_index(answers::rules::match_answer_to_option(label, options), options);
  check_index(answers::form::pick_saved_option(label, options), options);
  for (const std::size_t i : answers::form::saved_ticks(options, options)) {
    if (i >= options.size()) std::abort();
  }
  (void)answers::rules::is_yes_no_question(label);
  // The whole input as the user's own text, and the label as the field or language asked about.
  const std::string_view own = fuzz::as_text(data, size);
  (void)answers::profile_text::field_asked(label);
  (void)answers::profile_text::years_in(own, label);
  if (const auto level = answers::profile_text::language_level(own, label)) {
    check_index(answers::profile_text::level_option(*level, options), options);
  }
  check_index(answers::profile_text::range_option(7, options), options);
  check_index(
      answers::self_identification::option_for(
          answers::self_identification::topic_of(label), label,
          {.gender = p.gender, .veteran = p.veteran_status, .disability = p.disability_status},
          options),
      options);
  const std::string key = store::answer_memory::question_key(label, "select");
  if (store::answer_memory::question_id(key).size() != 16) std::abort();
  // Normalising twice changes nothing more.
  const std::string once = store::answer_memory::normalized_label(label);
  if (store::answer_memory::normalized_label(once) != once) std::abort();
  return 0;
}
