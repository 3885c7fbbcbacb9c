/*
 * Fills in one page of an application dialog: reads its questions in a single script call, answers
 * them one after another and records what each field held before and holds after. An answer comes
 * from the first source that has one: the value already shown (unless it is to be overwritten),
 * the answer the user saved for that question, the rule tables over the profile, then the model.
 * Declarations such as consents and self-identification skip the model. What stays open is noted
 * in the context's shared question lists, which the steps fill as they go. The saved answers are
 * looked up by label and kind, so both must stay the same between reporting a question and
 * answering it.
 */
#include "answers/form.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "ai/answering.h"
#include "answers/rules.h"
#include "answers/self_identification.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "core/clock.h"
#include "core/error.h"
#include "platform/file.h"
#include "support/logger.h"
#include "support/text.h"

namespace corvane::answers::form {
namespace {

namespace cf = browser::clickers_and_finders;
using browser::webdriver::Element;

// A choice is a native input or an element with the radio or checkbox role.
constexpr std::string_view kCheckboxCss = "input[type=\"checkbox\"], [role=\"checkbox\"]";
// The script in fields_of joins this list and kCheckboxCss with commas into larger selectors, so
// each must stay a plain selector list. choices_in uses the same two, so a question classed as
// radio or checkbox there finds its choices here.
constexpr std::string_view kRadioCss = "input[type=\"radio\"], [role=\"radio\"]";

std::string trimmed_text(const Element& e) {
  return std::string(support::text::trim(browser::webdriver::text(e)));
}

// The live value (the property), not the attribute the page was served with.
std::string value_of(const Element& e) {
  // A property that is no string reads as empty, and an empty value is what answer_text and
  // answer_textarea take for a field not filled in yet.
  const auto value = browser::webdriver::property(e, "value");
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Marks a question as open without offering it to the inbox. Consents and attestations come here
// directly, because no saved answer may tick them; everything else goes through report_open, which
// adds the sighting.
void report_unanswered(const Context& ctx, const std::string& question, const std::string& kind) {
  ctx.questions->unanswered.insert(question);
  ctx.questions->randomly_answered.insert({question, kind});
}

// Reports the question and keeps it for the inbox, with the options a user can choose from.
void report_open(const Context& ctx, const std::string& question, const std::string& kind,
                 const std::string& label, const std::vector<std::string>& options) {
  report_unanswered(ctx, question, kind);
  // A question without a label is nothing the user could recognise or answer.
  if (support::text::trim(label).empty() || label == "Unknown") return;
  // The sighting carries the bare label and the kind, the pair saved_for looks up by, and not the
  // longer record text with the options in it. A kind spelled differently here than at the lookup
  // would leave the user's answer unused.
  store::answer_memory::Sighting sighting{.label = label, .kind = kind, .job = ctx.job};
  for (const std::string& option : options) {
    // Blank texts and placeholders are dropped, so the user is not offered a choice that amounts
    // to no answer.
    if (!support::text::trim(option).empty() && !rules::is_placeholder_option(option)) {
      sighting.options.push_back(option);
    }
  }
  ctx.questions->sightings.push_back(std::move(sighting));
}

// The user's saved answer to the question, or null.
const std::vector<std::string>* saved_for(const Context& ctx, std::string_view label,
                                          std::string_view kind) {
  // The saved answers are optional: without them every question goes on to the rules and the
  // model.
  if (!ctx.saved) return nullptr;
  const auto it = ctx.saved->find(store::answer_memory::question_key(label, kind));
  // An entry with an empty list counts as no entry. Callers rely on this and take front() of the
  // result without checking it.
  return it == ctx.saved->end() || it->second.empty() ? nullptr : &it->second;
}

void log_saved_used(const std::string& label, const std::string& answer) {
  support::logger::log_each("Used your saved answer for \"" + label + "\": \"" + answer + "\".");
}

void log_saved_gone(const std::string& label, const std::string& answer) {
  support::logger::log_each(
      "Your saved answer \"" + answer + "\" for \"" + label +
      "\" is not among this form's options. Leaving it open and asking you again.");
}

std::string normalize_space(std::string_view s) {
  return std::string(support::text::trim(support::text::collapse_spaces(s)));
}

// What the model is told of the applicant: the profile's figures with their units, then the
// user's own texts.
std::string applicant_for_model(const Context& ctx) {
  return field_rules::facts_for_model(ctx.profile) + ctx.profile.user_information_all;
}

// Returns the trimmed reply, or an empty string for every way of having no answer: no model, an
// empty reply, a figure the profile does not back, or a failed call. Callers treat empty as an
// open question and report it, so nothing is reported here.
std::string ask_model(const Context& ctx, const std::string& label, std::string_view type,
                      const std::optional<std::string>& description) {
  if (!ctx.ai) return "";
  try {
    const std::string reply = ai::answer_question(ctx.ai, label, std::nullopt, type, description,
                                                  applicant_for_model(ctx));
    std::string answer(support::text::trim(reply));
    if (answer.empty()) return answer;
    // The model's figures go through the checks of units the rules' answers do.
    if (const auto unbacked = field_rules::unbacked_model_figure(label, answer, ctx.profile);
        unbacked && type == "text") {
      support::logger::log_each("The AI answered \"" + answer + "\" for \"" + label + "\", " +
                                *unbacked + ". Leaving it open instead.");
      // Only one-line fields drop an answer for an unbacked figure. A longer text may mention
      // figures in passing, and the check is written for a question whose answer is the figure.
      return "";
    }
    support::logger::log_each("AI answered \"" + label + "\": \"" + answer + "\"");
    return answer;
  } catch (const std::exception& e) {
    // A failed call costs this one question and not the rest of the page: the error ends here and
    // the question stays open.
    support::logger::log_warning("Failed to get AI answer! {}", e.what());
    return "";
  }
}

// ---- Drop-down --------------------------------------------------------------------------------

struct Option {
  // Kept so that the option itself can be clicked later without looking it up on the page again.
  Element element;
  std::string text;  // trimmed
  std::string value;
  bool selected = false;
};

// Every option in one round trip: asked one by one, the phone-code list alone takes over two
// hundred.
std::vector<Option> options_of(const Element& select) {
  // Each row is the option's element, text, value and selected state, in that order; the at()
  // calls below depend on it. The rows keep the drop-down's order.
  const nlohmann::json rows = browser::webdriver::execute_script(
      *select.session,
      "return Array.from(arguments[0].options, o => [o, o.text, o.value, o.selected]);",
      {browser::webdriver::element_arg(select)});
  std::vector<Option> options;
  for (const nlohmann::json& row : rows) {
    auto element = browser::webdriver::as_element(*select.session, row.at(0));
    // A row whose element cannot be read is left out entirely, text included. The texts
    // answer_select collects from this list therefore keep the same indexes as the elements.
    if (!element) continue;
    options.push_back({.element = std::move(*element),
                       .text = std::string(support::text::trim(row.at(1).get<std::string>())),
                       .value = row.at(2).get<std::string>(),
                       .selected = row.at(3).get<bool>()});
  }
  return options;
}

// Clicks the first option whose text matches apart from blanks, and throws when none does.
// answer_select passes only texts taken from the same list, so the error would mean the two had
// come apart.
void select_by_text(const std::vector<Option>& options, const std::string& wanted) {
  for (const Option& option : options) {
    if (normalize_space(option.text) == normalize_space(wanted)) {
      browser::webdriver::click(option.element);
      return;
    }
  }
  fail(ErrorKind::kNoSuchElement, "No option has the text \"" + wanted + "\"");
}

// Keeps an existing choice, else takes the saved answer, else the rule or the model's pick. The
// current option is read before anything is clicked, because the record needs it as the previous
// answer and some rules keep it. When nothing fits, the drop-down is left as it stands and the
// record shows the option that was already selected.
void answer_select(const Context& ctx, const std::string& label, const Element& select,
                   std::set<QuestionRecord>& questions, const std::string& work_location,
                   const std::optional<std::string>& description) {
  const std::vector<Option> option_elements = options_of(select);
  std::vector<std::string> options;
  options.reserve(option_elements.size());
  for (const Option& o : option_elements) options.push_back(o.text);
  // The country codes are the one list treated apart: the record names the list instead of
  // spelling out its options, and pick_option is told not to put them to the model.
  const bool phone_code = support::text::ascii_lower(label) == "phone country code";
  std::string listing;
  if (phone_code) {
    listing = "\"List of phone country codes\"";
  } else {
    for (const auto& o : options) listing += " \"" + o + "\",";
  }
  std::string current;
  std::string current_value;
  for (const Option& o : option_elements) {
    if (o.selected) {
      current = o.text;
      current_value = o.value;
      break;
    }
  }
  // Either sign is enough. A selected option with the value "" counts as unanswered even if its
  // text reads like an answer, and a placeholder text counts as unanswered even if it carries a
  // value.
  const bool unanswered =
      rules::is_placeholder_option(current) || support::text::trim(current_value).empty();
  const std::string record_text = label + " [ " + listing + " ]";
  std::optional<std::string> answer;
  if (!unanswered && !ctx.overwrite_previous_answers) {
    answer = current;
  } else if (const auto* saved = saved_for(ctx, label, "select")) {
    // Holds the current option in case the saved answer is no longer offered. A saved answer that
    // cannot be matched does not fall through to the rules or the model: the question is reported
    // again, so that the user's own choice is not replaced by another one.
    answer = current;
    if (const auto index = pick_saved_option(saved->front(), options)) {
      select_by_text(option_elements, options[*index]);
      answer = options[*index];
      log_saved_used(label, options[*index]);
    } else {
      log_saved_gone(label, saved->front());
      report_open(ctx, record_text, "select", label, options);
    }
  } else {
    answer = field_rules::select_rule(label, ctx.profile, work_location, current, options);
    const OptionPick pick =
        pick_option(ctx, label, label, answer, options, !phone_code, description);
    if (!pick.index) {
      answer = current;
      report_open(ctx, record_text, "select", label, options);
    } else {
      select_by_text(option_elements, options[*pick.index]);
      // After a word-for-word match the record keeps the configured text. After any other match it
      // takes the option's own text, since the configured text may be absent or worded
      // differently: a rule saying "Yes" may have ended on an option with a longer sentence.
      if (!pick.exact) answer = options[*pick.index];
    }
  }
  questions.insert(
      {.question = record_text, .answer = answer, .kind = "select", .previous = current});
}

// ---- Radio and checkbox groups -----------------------------------------------------------------

struct Choice {
  // Moved out of the Choice by the group functions while they build their lists, so everything
  // else needed from a choice is read before that.
  Element input;
  // What a person presses to choose it: the label whose `for` names the input, or the element
  // with the role itself, which carries its own name.
  std::optional<Element> label;
  // The state when the script ran. A later click does not change it; is_ticked asks the page
  // again.
  bool selected = false;
  std::string value;
};

// Each choice matching `css` under `container` with its label, in one round trip: asking every
// label for its `for` took one per label for each input. An input without an id takes the first
// label without a `for`, as comparing the two attributes one by one did. An element with the
// role tells its state by aria-checked and its value by its name.
std::vector<Choice> choices_in(const Element& container, std::string_view css) {
  // The rows come back as input, label, state and value, in document order. For an element with
  // the role, the same element stands in both of the first two places, so code that clicks or
  // reads the label works for both sorts of choice.
  static constexpr const char* kScript = R"(
    const labels = Array.from(arguments[0].querySelectorAll('label'));
    return Array.from(arguments[0].querySelectorAll(arguments[1]), i => {
      if (i.tagName !== 'INPUT') {
        const name = (i.getAttribute('aria-label') || i.textContent || '').replace(/\s+/g, ' ');
        return [i, i, i.getAttribute('aria-checked') === 'true', name.trim()];
      }
      const id = i.getAttribute('id') ?? '';
      const label = labels.find(l => (l.getAttribute('for') ?? '') === id) ?? null;
      return [i, label, i.checked, i.value];
    });)";
  const nlohmann::json rows = browser::webdriver::execute_script(
      *container.session, kScript, {browser::webdriver::element_arg(container), std::string(css)});
  std::vector<Choice> choices;
  for (const nlohmann::json& row : rows) {
    auto input = browser::webdriver::as_element(*container.session, row.at(0));
    if (!input) continue;
    // The label stays empty when the page has none for this input. Callers must check it: the
    // radio code then clicks the input itself, while the checkbox group leaves such a box alone.
    choices.push_back({.input = std::move(*input),
                       .label = browser::webdriver::as_element(*container.session, row.at(1)),
                       .selected = row.at(2).is_boolean() && row.at(2).get<bool>(),
                       .value = row.at(3).is_string() ? row.at(3).get<std::string>() : ""});
  }
  return choices;
}

// Whether a box is ticked now: an input's state, or the aria-checked of an element with the role,
// which WebDriver's "is selected" does not read.
bool is_ticked(const Element& box) {
  // Asks the page at the moment of the call, so after a click it tells what the click really did.
  // Any reply but true counts as unticked.
  return browser::webdriver::execute_script(*box.session,
                                            "const b = arguments[0];"
                                            "return b.tagName === 'INPUT' ? b.checked : "
                                            "b.getAttribute('aria-checked') === 'true';",
                                            {browser::webdriver::element_arg(box)}) == true;
}

// ---- Radio group ------------------------------------------------------------------------------

void answer_radio(const Context& ctx, const Element& fieldset, const std::string& label,
                  std::set<QuestionRecord>& questions,
                  const std::optional<std::string>& description,
                  browser::webdriver::Actions& actions) {
  // The four lists run in parallel: entry i of each belongs to the same choice, and an index
  // picked from the texts is used on the others. Add to all of them or to none.
  std::vector<Element> inputs;
  std::vector<std::string> texts;
  std::vector<std::optional<Element>> option_labels;
  std::vector<std::string> tags;
  std::optional<std::string> current;
  for (Choice& choice : choices_in(fieldset, kRadioCss)) {
    // A missing label gives an empty text here but "Unknown" in the tag below. The matching thus
    // never sees the word "Unknown" as if it were an option, while the record still shows that a
    // choice was there.
    texts.push_back(choice.label ? trimmed_text(*choice.label) : "");
    // The tag joins text and value: a choice labelled Yes with the value 1 becomes "Yes"<1>. Tags
    // are what the record and the previous answer hold, and the value tells apart choices whose
    // labels read alike.
    tags.push_back("\"" + (texts.back().empty() ? "Unknown" : texts.back()) + "\"<" + choice.value +
                   ">");
    if (choice.selected) current = tags.back();
    inputs.push_back(std::move(choice.input));
    option_labels.push_back(std::move(choice.label));
  }
  std::string record_text = label + " [";
  for (const auto& tag : tags) record_text += " " + tag + ",";
  record_text += " ]";
  std::optional<std::string> answer;
  // A group with a choice already made is left alone unless previous answers are to be
  // overwritten; the record then has the same tag as answer and as previous.
  if (current && !ctx.overwrite_previous_answers) {
    answer = current;
  } else if (const auto* saved = saved_for(ctx, label, "radio")) {
    answer = current;
    if (const auto index = pick_saved_option(saved->front(), texts)) {
      // The label is pressed where there is one, as a person would do, and the input only when it
      // has none.
      actions.move_to_element(option_labels[*index] ? *option_labels[*index] : inputs[*index])
          .click()
          .perform();
      answer = tags[*index];
      log_saved_used(label, texts[*index]);
    } else {
      log_saved_gone(label, saved->front());
      report_open(ctx, record_text, "radio", label, texts);
    }
  } else {
    answer = field_rules::radio_rule(label, ctx.profile, texts);
    const OptionPick pick = pick_option(ctx, label, record_text, answer, texts, true, description);
    if (!pick.index) {
      // Nothing is pressed, so the record falls back to the choice made before, or to no answer
      // when there was none.
      answer = current;
      report_open(ctx, record_text, "radio", label, texts);
    } else if (pick.exact && option_labels[*pick.index]) {
      // The label carries the configured text as it is; the answer stays that text.
      actions.move_to_element(*option_labels[*pick.index]).click().perform();
    } else {
      // Reached when the pick came from a looser match, from the self-identification choices or
      // from the model. The configured text may then differ from what was chosen, so the record
      // takes the option's tag.
      actions.move_to_element(inputs[*pick.index]).click().perform();
      answer = tags[*pick.index];
    }
  }
  questions.insert(
      {.question = record_text, .answer = answer, .kind = "radio", .previous = current});
}

// Types `answer` over what the field holds; a place field then takes LinkedIn's first suggestion.
void type_over(const Element& field, const std::string& answer, bool place,
               browser::webdriver::Actions& actions) {
  // Typing adds to what is there, so the old value has to go first.
  browser::webdriver::clear(field);
  cf::human_type(field, answer);
  if (place) {
    // The suggestions appear only some time after the typing. Without the wait, Down and Enter
    // would arrive before there is a list to choose from, and the typed city would not be tied to
    // a suggestion.
    clock::sleep_for(std::chrono::seconds(2));
    actions.send_keys(browser::webdriver::keys::kDown).perform();
    actions.send_keys(browser::webdriver::keys::kEnter).perform();
  }
}

// A value to type over the one shown. The place flag is passed on to type_over; it stays false for
// a whole number, where pressing Down and Enter would make no sense.
struct Correction {
  std::string answer;
  bool place = false;
};

// What goes over a value the field already shows: the whole number LinkedIn asked for in its
// message under the field, or the profile's value where LinkedIn filled in another one it
// remembered from an earlier application. nullopt leaves the value.
std::optional<Correction> correction(const Context& ctx, const std::string& label,
                                     const std::string& current, const std::string& error,
                                     const std::string& work_location) {
  // This comes before the look at the saved answers, so a refused number is replaced even when the
  // user saved it. For a question about years of experience, "6.4" under the message "Enter a
  // whole number between 0 and 99" is retyped as 6, and for a notice period as 7.
  if (!error.empty()) {
    if (auto whole = field_rules::whole_number_retype(label, current, error)) {
      support::logger::log_each("LinkedIn wants a whole number for \"" + label + "\" (\"" + error +
                                "\"): typing " + *whole + " instead of " + current + ".");
      return Correction{.answer = std::move(*whole)};
    }
  }
  // An answer the user saved for this very question is theirs as much as the profile is.
  if (saved_for(ctx, label, "text")) return std::nullopt;
  const field_rules::TextRule rule = field_rules::text_rule(label, ctx.profile, work_location);
  // The shown value stays in every case but one: the profile itself holds a non-empty value that
  // says something else. An empty profile field therefore never wipes out what LinkedIn filled in,
  // and fixed words or the job's place do not displace it either.
  if (!rule.from_profile || rule.leave_alone || !rule.answer || rule.answer->empty() ||
      field_rules::same_answer(current, *rule.answer, rule.is_place)) {
    return std::nullopt;
  }
  support::logger::log_each("\"" + label + "\": LinkedIn filled in \"" + current +
                            "\" from an earlier application, but your profile says \"" +
                            *rule.answer + "\". Typing your profile's value.");
  return Correction{.answer = *rule.answer, .place = rule.is_place};
}

// An empty field is filled and a filled one is only corrected, unless previous answers are to be
// overwritten. The correction is tried first even then, because a message under the field says
// more about what it accepts than the rules do.
void answer_text(const Context& ctx, const std::string& label, const Element& field,
                 const std::string& error, std::set<QuestionRecord>& questions,
                 const std::string& work_location, const std::optional<std::string>& description,
                 browser::webdriver::Actions& actions) {
  const std::string current = value_of(field);
  const auto corrected =
      current.empty() ? std::nullopt : correction(ctx, label, current, error, work_location);
  if (corrected) {
    type_over(field, corrected->answer, corrected->place, actions);
  } else if (current.empty() || ctx.overwrite_previous_answers) {
    const TextFill fill = fill_text(ctx, label, work_location, description);
    // The email question is left untouched here, also when overwriting, unless the user saved an
    // answer for it: fill_text then lifts the flag.
    if (!fill.rule.leave_alone) type_over(field, fill.answer, fill.rule.is_place, actions);
  }
  // The answer is read back from the field instead of taken from what was typed, since a
  // suggestion may have replaced it: "Dubai" typed may be recorded as "Dubai, United Arab
  // Emirates".
  questions.insert({.question = support::text::ascii_lower(label),
                    .answer = value_of(field),
                    .kind = "text",
                    .previous = current});
}

void answer_textarea(const Context& ctx, const std::string& label, const Element& field,
                     std::set<QuestionRecord>& questions,
                     const std::optional<std::string>& description) {
  const std::string current = value_of(field);
  // With overwriting on there is nothing to correct: fill_textarea chooses the text anew, starting
  // with the saved answer and the profile's. Otherwise a correction applies only to a field that
  // already shows something.
  const auto corrected = current.empty() || ctx.overwrite_previous_answers
                             ? std::nullopt
                             : textarea_correction(ctx, label, current);
  if (corrected || current.empty() || ctx.overwrite_previous_answers) {
    const std::string answer = corrected ? *corrected : fill_textarea(ctx, label, description);
    browser::webdriver::clear(field);
    cf::human_type(field, answer);
  }
  questions.insert({.question = support::text::ascii_lower(label),
                    .answer = value_of(field),
                    .kind = "textarea",
                    .previous = current});
}

// The separator goes between items only: "A" and "B" with ", " give "A, B", and an empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? std::string(sep) : "") + items[i];
  return out;
}

// Ticks the saved or the model's choices in a group of several boxes, unless the group contains a
// consent. The lists built first run in parallel, as in answer_radio, and the picks are indexes
// into them.
void answer_checkbox_group(const Context& ctx, const Element& container,
                           const std::string& question, std::set<QuestionRecord>& questions,
                           const std::optional<std::string>& description,
                           browser::webdriver::Actions& actions) {
  std::vector<Element> boxes;
  std::vector<std::string> texts;
  std::vector<std::optional<Element>> labels;
  std::vector<std::string> ticked;
  std::vector<bool> selected;
  for (Choice& choice : choices_in(container, kCheckboxCss)) {
    texts.push_back(choice.label ? trimmed_text(*choice.label) : "");
    selected.push_back(choice.selected);
    if (choice.selected) ticked.push_back(texts.back());
    boxes.push_back(std::move(choice.input));
    labels.push_back(std::move(choice.label));
  }
  const std::string record_text = question + " [ " + joined(texts, ", ") + " ]";
  // One ticked box is enough to count the group as answered. The other boxes are then not looked
  // at, since a group does not show whether more ticks were meant.
  if (!ticked.empty() && !ctx.overwrite_previous_answers) {
    questions.insert({.question = record_text,
                      .answer = joined(ticked, ", "),
                      .kind = "checkbox group",
                      .previous = joined(ticked, ", ")});
    return;
  }
  // The question and all the box texts are searched together, so a single consent phrase in one
  // box keeps the whole group from being ticked, by a saved answer as well as by the model.
  const auto consent =
      support::text::find_bad_word(question + " " + joined(texts, " "), rules::attestation_terms());
  std::vector<std::size_t> picks;
  const auto* saved = consent ? nullptr : saved_for(ctx, question, "checkbox group");
  if (saved) {
    // Saved choices the form no longer offers are passed over and the rest are ticked. Only when
    // none is left does the log say that the answer is gone, and the model is not asked in its
    // place.
    picks = saved_ticks(*saved, texts);
    if (picks.empty()) log_saved_gone(question, joined(*saved, ", "));
  } else if (!consent && ctx.ai) {
    picks = ai::pick_many(ctx.ai, question, texts, description, applicant_for_model(ctx));
  }
  std::vector<std::string> picked;
  for (const std::size_t i : picks) {
    // An index beyond the list is skipped, and so is a box without a label, whose meaning could
    // not have been judged.
    if (i >= boxes.size() || !labels[i]) continue;
    // A box that is ticked already is not pressed, because a second press would untick it. It
    // still counts as picked and appears in the answer.
    if (!selected[i]) actions.move_to_element(*labels[i]).click().perform();
    picked.push_back(texts[i]);
  }
  std::string answer;
  if (!picked.empty()) {
    answer = joined(picked, ", ");
    if (saved) {
      log_saved_used(question, answer);
    } else {
      support::logger::log_each("AI ticked \"" + answer + "\" for \"" + question + "\".");
    }
  } else if (consent) {
    // A consent is the user's own declaration: no saved answer ever ticks it, so it never goes
    // to the inbox.
    support::logger::log_each("Not ticking anything for \"" + record_text +
                              "\": it is a consent or certification (\"" + *consent + "\").");
    report_unanswered(ctx, record_text, "checkbox group");
  } else {
    support::logger::log_each("Not ticking anything for \"" + record_text + "\".");
    report_open(ctx, record_text, "checkbox group", question, texts);
  }
  questions.insert({.question = record_text,
                    .answer = answer,
                    .kind = "checkbox group",
                    .previous = joined(ticked, ", ")});
}

// Handles a question with one box. It is ticked only on a saved answer that says so, and the model
// is not consulted. A box that is already ticked stays so and is simply recorded.
void answer_checkbox(const Context& ctx, const Element& container, const Element& box,
                     const std::string& label, std::set<QuestionRecord>& questions,
                     browser::webdriver::Actions& actions) {
  // Whether to follow the company is the follow_companies setting's, set at Submit.
  if (const auto follow =
          browser::page_map::find(container, browser::page_map::Thing::kFollowBox, false);
      follow && follow->id == box.id) {
    // The box is not recorded either, so the follow setting does not show up among the
    // application's answers.
    return;
  }
  std::vector<Choice> choices = choices_in(container, kCheckboxCss);
  const auto choice =
      std::ranges::find_if(choices, [&](const Choice& c) { return c.input.id == box.id; });
  const std::optional<Element> l = choice != choices.end() ? choice->label : std::nullopt;
  const std::string box_text = l ? trimmed_text(*l) : "Unknown";
  // The state from the group's script is used when the box was found among the choices of its
  // container; otherwise the page is asked about this box directly.
  bool checked = choice != choices.end() ? choice->selected : is_ticked(box);
  if (!checked) {
    // Ticking a box is a declaration in the user's name: never the bot's to guess, and a consent
    // or attestation stays unticked whatever was saved.
    const auto phrase =
        support::text::find_bad_word(label + " " + box_text, rules::attestation_terms());
    const std::string shown = label + " ([ ] " + box_text + ")";
    // A box without a question of its own is known by its text. The same string is used to look up
    // the saved answer and to report the question, so an answer given in the inbox is found the
    // next time the box appears.
    const std::string asked = label == "Unknown" ? box_text : label;
    const auto* saved = phrase ? nullptr : saved_for(ctx, asked, "checkbox");
    if (saved && saved->front() == store::answer_memory::kTick) {
      actions.move_to_element(l ? *l : box).click().perform();
      // Read back from the page, so a press that did not take effect is recorded as unticked.
      checked = is_ticked(box);
      log_saved_used(asked, saved->front());
    } else if (saved && saved->front() == store::answer_memory::kLeaveUnticked) {
      // Leaving the box unticked is an answer as well: the question is settled and not reported
      // again.
      log_saved_used(asked, saved->front());
    } else {
      support::logger::log_each("Not ticking \"" + shown + "\": it " +
                                (phrase ? "is an attestation or consent (\"" + *phrase + "\")"
                                        : std::string("cannot be classified")) +
                                ". Tick it yourself, it is not something to guess.");
      if (phrase) {
        report_unanswered(ctx, shown, "checkbox");
      } else {
        // The user is offered exactly the two values compared above; any other saved value leads
        // back to this branch and leaves the box unticked.
        report_open(ctx, shown, "checkbox", asked,
                    {std::string(store::answer_memory::kTick),
                     std::string(store::answer_memory::kLeaveUnticked)});
      }
    }
  }
  const std::string flag = checked ? "True" : "False";
  questions.insert({.question = support::text::ascii_lower(label) + " ([X] " + box_text + ")",
                    .answer = flag,
                    .kind = "checkbox",
                    .previous = flag});
}

}  // namespace

// Decides what a one-line field should get without touching the page. The rule travels along with
// the answer because the caller needs its flags: whether to take a suggestion and whether to leave
// the field alone.
TextFill fill_text(const Context& ctx, const std::string& label, const std::string& work_location,
                   const std::optional<std::string>& description) {
  TextFill fill{.rule = field_rules::text_rule(label, ctx.profile, work_location)};
  if (const auto* saved = saved_for(ctx, label, "text")) {
    fill.answer = saved->front();
    fill.rule.answer = fill.answer;
    // A saved answer outranks the rule, even for the email question that is otherwise left alone.
    // The place flag stays as the rule set it, so a saved city still takes the first suggestion.
    fill.rule.leave_alone = false;
    log_saved_used(label, fill.answer);
  } else if (fill.rule.leave_alone) {
    support::logger::log_each("No configured answer for the email question \"" + label +
                              "\". Leaving LinkedIn's own value in place.");
  } else if (fill.rule.answer) {
    fill.answer = *fill.rule.answer;
    // A rule that applies but has no value ends the search: the question is known and the profile
    // is simply blank there. It goes neither to the model nor to the inbox; the log points to the
    // Profile tab.
    if (fill.answer.empty()) {
      support::logger::log_each("No saved value for \"" + label +
                                "\" (fill it in on the Profile tab). Leaving it blank.");
    }
  } else {
    fill.answer = ask_model(ctx, label, "text", description);
    if (fill.answer.empty()) {
      support::logger::log_each("No answer for the text question \"" + label +
                                "\". Leaving it empty until you answer it on the dashboard.");
      report_open(ctx, label, "text", label, {});
    }
  }
  return fill;
}

// Returns the profile's text when it should replace the one shown, or nullopt to leave the field.
// It gives way to a saved answer, to a blank profile text, and to a shown text that differs in
// spacing only, which would otherwise be typed again for nothing.
std::optional<std::string> textarea_correction(const Context& ctx, const std::string& label,
                                               const std::string& shown) {
  if (saved_for(ctx, label, "textarea")) return std::nullopt;
  std::string own = field_rules::textarea_rule(label, ctx.profile);
  if (support::text::trim(own).empty() || normalize_space(own) == normalize_space(shown)) {
    return std::nullopt;
  }
  support::logger::log_each("\"" + label +
                            "\": LinkedIn filled in an older text from an earlier application, "
                            "but your profile holds a newer one. Typing your profile's text.");
  return own;
}

std::string fill_textarea(const Context& ctx, const std::string& label,
                          const std::optional<std::string>& description) {
  if (const auto* saved = saved_for(ctx, label, "textarea")) {
    log_saved_used(label, saved->front());
    return saved->front();
  }
  std::string answer = field_rules::textarea_rule(label, ctx.profile);
  // Empty here covers both no rule and a blank profile text, so both go to the model. This differs
  // from fill_text, where a rule with an empty value stops the search.
  if (answer.empty()) {
    answer = ask_model(ctx, label, "textarea", description);
    if (answer.empty()) report_open(ctx, label, "textarea", label, {});
  }
  return answer;
}

// Finds the option to choose and presses nothing. `shown` is only for the log, while `label`
// decides the topic and goes to the model. Inside this function `ask_model` is the flag, which
// hides the function of that name; the phone-code list passes false.
OptionPick pick_option(const Context& ctx, const std::string& label, const std::string& shown,
                       const std::optional<std::string>& configured,
                       const std::vector<std::string>& options, bool ask_model,
                       const std::optional<std::string>& description) {
  // Self-identification takes the person's own answer from the profile, or none: never the
  // model's, and never a decline the person did not choose.
  if (const auto topic = self_identification::topic_of(label);
      topic != self_identification::Topic::kNone) {
    const field_rules::Profile& p = ctx.profile;
    const self_identification::Identity identity{.gender = p.gender,
                                                 .ethnicity = p.ethnicity,
                                                 .veteran = p.veteran_status,
                                                 .disability = p.disability_status};
    // The profile's own value has to match one of the options. If it does not, or the profile
    // holds none, the function ends here, so neither the looser match nor the model below gets to
    // see the question.
    const auto index = self_identification::option_for(topic, label, identity, options);
    if (index) return {.index = index};
    const std::string_view own = self_identification::value_for(topic, identity);
    support::logger::log_each(
        own.empty() ? "Your profile leaves \"" + shown +
                          "\" unanswered (the Profile tab has a choice for it). Leaving it open."
                    : "None of the options of \"" + shown + "\" says \"" + std::string(own) +
                          "\", your answer on the Profile tab. Leaving it open instead of "
                          "guessing.");
    return {.index = index};
  }
  if (configured && !configured->empty()) {
    // The word-for-word pass runs before the looser one, so an option that carries the configured
    // text wins over one that merely resembles it. Only this pass sets `exact`, which tells
    // callers that the configured text may stand in the record.
    for (std::size_t i = 0; i < options.size(); ++i) {
      if (normalize_space(options[i]) == normalize_space(*configured)) {
        return {.index = i, .exact = true};
      }
    }
  }
  auto index = rules::match_answer_to_option(configured, options);
  // The model gets the question only after the configured answer has failed to match. It also does
  // when there was no configured answer at all.
  if (!index && ask_model) {
    index =
        rules::pick_option_with_ai(label, options, description, ctx.ai, applicant_for_model(ctx));
    if (index)
      support::logger::log_each("AI picked \"" + options[*index] + "\" for \"" + shown + "\".");
  }
  if (!index) {
    support::logger::log_each(
        "No option matched \"" +
        (configured && !configured->empty() ? *configured : "a configured answer") + "\" for \"" +
        shown + "\". Leaving it unanswered instead of guessing.");
  }
  return {.index = index};
}

// Looks for the saved text itself first and for a looser match only after that, so an option the
// user really chose is not lost to a similar one standing earlier in the list. nullopt means the
// form no longer offers it.
std::optional<std::size_t> pick_saved_option(const std::string& saved,
                                             const std::vector<std::string>& options) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (normalize_space(options[i]) == normalize_space(saved)) return i;
  }
  return rules::match_answer_to_option(saved, options);
}

// Returns the indexes in the form's order, whatever the order of the saved list: "python" and "Go"
// saved against the options "Go", "Python" and "Rust" give 0 and 1. Case and spacing are ignored,
// but there is no looser matching as for a single choice, and an option without text is never
// ticked.
std::vector<std::size_t> saved_ticks(const std::vector<std::string>& saved,
                                     const std::vector<std::string>& options) {
  std::vector<std::size_t> picks;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string option = support::text::ascii_lower(normalize_space(options[i]));
    for (const std::string& wanted : saved) {
      if (!option.empty() && option == support::text::ascii_lower(normalize_space(wanted))) {
        picks.push_back(i);
        // Stops at the first hit so that an option saved twice is listed once; a second entry
        // would lead to a second press.
        break;
      }
    }
  }
  return picks;
}

namespace {

// A new kind needs four changes together: a name returned by the script in fields_of, this entry,
// a row in kKinds and a case in answer_questions. Rows whose name is not in kKinds are dropped.
enum class FieldKind { kSelect, kRadio, kText, kTextarea, kCheckboxGroup, kCheckbox };

struct Field {
  // Checkbox questions search this element for their boxes, so it has to enclose all of them. For
  // a group it is the group itself, for a single control in the form's own structure its parent,
  // and else the site's container.
  Element container;
  FieldKind kind;
  Element control;       // the select, fieldset, input or textarea; the first box of checkboxes
  std::string question;  // what a screen reader reads of its label or legend; "Unknown" if none
  std::string error;     // LinkedIn's message under the question; empty when it shows none
};

// Every question of the dialog with its kind, control and question text, in one round trip
// instead of several lookups per question. The question's forms come from the page map: first
// the form's own structure (each fieldset is a question, as is each select, text field and text
// area outside one), else the site's field containers. A question is read as a screen reader
// reads it: without the parts hidden from it, such as a decorated copy of the same words.
std::vector<Field> fields_of(const Element& modal) {
  // Tries the question forms in order and stops at the first that yields anything, returning its
  // index and rows of container, kind, control, text and error, or -1 and no rows. For nested
  // groups only the innermost one holding choices counts: an outer group around two radio
  // fieldsets gives two questions, not three. The search for a message climbs from the control and
  // stops at an ancestor holding more than one question, so that a neighbour's message is not
  // taken for this one's.
  static constexpr const char* kScript = R"(
    const [modal, forms, boxCss, radioCss, errorForms] = arguments;
    const squeeze = text => (text || '').replace(/\s+/g, ' ').trim();
    const reading = node => {
      if (!node) return null;
      const copy = node.cloneNode(true);
      copy.querySelectorAll('[aria-hidden="true"]').forEach(n => n.remove());
      return squeeze(copy.textContent) || squeeze(node.textContent) || null;
    };
    const labelOf = c => (c.id && modal.querySelector(`label[for="${CSS.escape(c.id)}"]`)) ||
                         c.closest('label');
    // Every way a name is tied to its field: a label, else the elements aria-labelledby names,
    // else aria-label.
    const labelledBy = c => {
      const ids = (c.getAttribute('aria-labelledby') || '').split(/\s+/).filter(i => i);
      return ids.map(id => reading(document.getElementById(id))).filter(t => t).join(' ') || null;
    };
    const tiedName = c => labelledBy(c) || squeeze(c.getAttribute('aria-label')) || null;
    // A group of choices: a fieldset, or an element with the radiogroup or group role.
    const groupCss = 'fieldset, [role="radiogroup"], [role="group"]';
    const isGroup = c => c.matches(groupCss);
    const asQuestion = (container, control) => {
      if (isGroup(control)) {
        const legend = reading(control.querySelector('legend')) || tiedName(control);
        if (control.querySelector(radioCss)) return [container, 'radio', control, legend];
        const boxes = control.querySelectorAll(boxCss);
        if (boxes.length === 0) return null;
        return [container, boxes.length > 1 ? 'checkboxes' : 'checkbox', boxes[0], legend];
      }
      // A box with the role outside any group asks what it is named.
      if (control.getAttribute('role') === 'checkbox') {
        return [container, 'checkbox', control, tiedName(control) || reading(control)];
      }
      const kind = {SELECT: 'select', TEXTAREA: 'textarea'}[control.tagName] || 'text';
      return [container, kind, control, reading(labelOf(control)) || tiedName(control)];
    };
    const inContainer = c =>
        c.querySelector('select') || c.querySelector(groupCss) ||
        c.querySelector('input[type="text"]') || c.querySelector('textarea') ||
        (c.querySelector(boxCss) && c);
    // The message the field names itself: aria-errormessage while it is marked invalid, or an
    // aria-describedby text that is an alert or belongs to an invalid field. The fieldset of a
    // group may name it, or its boxes.
    const errorCss = errorForms.join(', ');
    const namedError = control => {
      const holders = control.querySelectorAll(`input, select, textarea, ${boxCss}, ${radioCss}`);
      for (const holder of [control, ...holders]) {
        const invalid = holder.getAttribute('aria-invalid') === 'true';
        const ids = (invalid ? (holder.getAttribute('aria-errormessage') || '') + ' ' : '') +
                    (holder.getAttribute('aria-describedby') || '');
        for (const id of ids.split(/\s+/).filter(i => i)) {
          const target = document.getElementById(id);
          if (!target) continue;
          const text = squeeze(target.textContent);
          const alerting = target.matches(errorCss) || target.querySelector(errorCss);
          if (text && (invalid || alerting)) return text;
        }
      }
      return null;
    };
    // Else the message sits beside the control in the question's container: the nearest one
    // inside the largest ancestor that holds no other question.
    const errorOf = control => {
      let found = namedError(control);
      if (found) return found;
      for (let node = control; node && node !== modal; node = node.parentElement) {
        if (node !== control &&
            Array.from(node.querySelectorAll(forms[0])).filter(isOwnQuestion).length > 1) {
          break;
        }
        for (const form of errorForms) {
          const message = Array.from(node.querySelectorAll(form), a => squeeze(a.textContent))
              .find(t => t);
          if (message) { found = message; break; }
        }
        if (found) break;
      }
      return found;
    };
    const withError = q => q && [...q, errorOf(q[2])];
    // A group is one question when it holds choices and no smaller group of them does; any other
    // control is one unless such a group holds it.
    const holdsChoices = g => !!g.querySelector(`${radioCss}, ${boxCss}`);
    const choiceGroupAround = c => {
      for (let node = c.parentElement; node && node !== modal; node = node.parentElement) {
        if (isGroup(node) && holdsChoices(node)) return true;
      }
      return false;
    };
    const isOwnQuestion = c => isGroup(c)
        ? holdsChoices(c) && !Array.from(c.querySelectorAll(groupCss)).some(holdsChoices)
        : !choiceGroupAround(c);
    for (const [index, form] of forms.entries()) {
      const found = index === 0
          ? Array.from(modal.querySelectorAll(form))
              .filter(isOwnQuestion)
              .map(c => asQuestion(isGroup(c) ? c : c.parentElement, c))
          : Array.from(modal.querySelectorAll(form), c => {
              const control = inContainer(c);
              if (!control) return null;
              if (control !== c) return asQuestion(c, control);
              const boxes = c.querySelectorAll(boxCss);
              return [c, boxes.length > 1 ? 'checkboxes' : 'checkbox', boxes[0],
                      reading(c.querySelector('legend'))];
            });
      const questions = found.map(withError).filter(q => q);
      if (questions.length > 0) return [index, questions];
    }
    return [-1, []];)";
  static constexpr std::pair<std::string_view, FieldKind> kKinds[] = {
      {"select", FieldKind::kSelect},
      {"radio", FieldKind::kRadio},
      {"text", FieldKind::kText},
      {"textarea", FieldKind::kTextarea},
      {"checkboxes", FieldKind::kCheckboxGroup},
      {"checkbox", FieldKind::kCheckbox}};
  browser::webdriver::Session& session = *modal.session;
  // The order matters: the script treats the first form as the dialog's own structure and the
  // others as containers, and it uses the first one again to count questions when it looks for
  // messages.
  const auto& forms = browser::page_map::forms(browser::page_map::Thing::kQuestion);
  nlohmann::json selectors = nlohmann::json::array();
  for (const browser::page_map::Form& form : forms)
    selectors.push_back(std::string(form.expression));
  nlohmann::json error_selectors = nlohmann::json::array();
  for (const browser::page_map::Form& form :
       browser::page_map::forms(browser::page_map::Thing::kFieldError)) {
    error_selectors.push_back(std::string(form.expression));
  }
  const nlohmann::json reply = browser::webdriver::execute_script(
      session, kScript,
      {browser::webdriver::element_arg(modal), selectors, std::string(kCheckboxCss),
       std::string(kRadioCss), error_selectors});
  const int matched = reply.at(0).get<int>();
  // A page without questions (a résumé page, the Review step) says nothing about the forms.
  if (matched >= 0) {
    // The index the script returned tells which form matched, and that is noted as a semantic or a
    // fallback find.
    browser::page_map::note(browser::page_map::Thing::kQuestion,
                            forms.at(static_cast<std::size_t>(matched)).fallback
                                ? browser::page_map::Found::kFallback
                                : browser::page_map::Found::kSemantic);
  }
  std::vector<Field> fields;
  for (const nlohmann::json& row : reply.at(1)) {
    auto container = browser::webdriver::as_element(session, row.at(0));
    auto control = browser::webdriver::as_element(session, row.at(2));
    const std::string kind = row.at(1).get<std::string>();
    const auto known = std::ranges::find_if(kKinds, [&](const auto& k) { return k.first == kind; });
    // A container without any control asks nothing.
    if (!container || !control || known == std::end(kKinds)) continue;
    // The script returns null for a question without readable text. "Unknown" stands in for it,
    // and report_open recognises that word and keeps such a question out of the inbox.
    std::string question = row.at(3).is_string() ? row.at(3).get<std::string>() : "";
    if (question.empty()) question = "Unknown";
    std::string error = row.size() > 4 && row.at(4).is_string() ? row.at(4).get<std::string>() : "";
    fields.push_back(
        {std::move(*container), known->second, std::move(*control), question, std::move(error)});
  }
  return fields;
}

}  // namespace

// Answers the page's questions in the order they were found. The records arrive by value and are
// returned with this page's added, so the caller can pass the result on to the next page.
std::set<QuestionRecord> answer_questions(const Context& ctx, const Element& modal,
                                          std::set<QuestionRecord> questions,
                                          const std::string& work_location,
                                          const std::optional<std::string>& job_description) {
  // These two describe the current page only and start afresh with each call. The sightings and
  // the other lists are not cleared here, so they go on growing from page to page.
  ctx.questions->unanswered.clear();
  ctx.questions->refused.clear();
  auto actions = browser::webdriver::make_actions(*modal.session);
  // The questions are read once, before the first is answered. One that appears only in response
  // to an answer is not seen in this pass.
  for (const Field& field : fields_of(modal)) {
    // Noted before the field is answered, so the message stays on record even if a correction is
    // typed right after it.
    if (!field.error.empty()) ctx.questions->refused[field.question] = field.error;
    switch (field.kind) {
      case FieldKind::kSelect:
        answer_select(ctx, field.question, field.control, questions, work_location,
                      job_description);
        break;
      case FieldKind::kRadio:
        answer_radio(ctx, field.control, field.question, questions, job_description, actions);
        break;
      case FieldKind::kText:
        answer_text(ctx, field.question, field.control, field.error, questions, work_location,
                    job_description, actions);
        break;
      case FieldKind::kTextarea:
        answer_textarea(ctx, field.question, field.control, questions, job_description);
        break;
      case FieldKind::kCheckboxGroup:
        answer_checkbox_group(ctx, field.container, field.question, questions, job_description,
                              actions);
        break;
      case FieldKind::kCheckbox:
        answer_checkbox(ctx, field.container, field.control, field.question, questions, actions);
        break;
    }
  }
  // Done after the questions, and a page without the button is simply left as it is.
  if (const auto today = browser::page_map::find(modal, browser::page_map::Thing::kTodayButton)) {
    try {
      cf::click_and_pause(*today);
    } catch (const Error& e) {
      // A failed click is logged and passed over, since the answers are already in. A browser that
      // is gone is different: no later step could work, so that error goes on to the caller.
      if (browser::webdriver::chrome_gone(e)) throw;
      support::logger::log_warning("Couldn't click the calendar's today button. {}", e.what());
    }
  }
  return questions;
}

// Reads the whole page again through fields_of, so it costs a round trip and also notes in the
// page map which form matched.
std::size_t questions_on_page(const Element& modal) { return fields_of(modal).size(); }

std::optional<std::string> upload_resume(const Element& modal, const std::string& resume) {
  try {
    const auto input = browser::page_map::find(modal, browser::page_map::Thing::kResumeUpload);
    if (!input) return std::nullopt;
    // The path is made absolute because the browser does not share this program's working
    // directory.
    browser::webdriver::send_keys(
        *input, platform::file::path_for_browser(std::filesystem::absolute(resume)));
    // Only the file's name is returned: "resumes/cv.pdf" gives "cv.pdf".
    return std::filesystem::path(resume).filename().string();
  } catch (const std::exception&) {
    // A failed upload looks the same to the caller as a page without an upload field: both give
    // nullopt, and nothing is logged here.
    return std::nullopt;
  }
}

}  // namespace corvane::answers::form
