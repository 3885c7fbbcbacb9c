/*
 * Holds the two rewrite prompts, cuts a JSON object out of a model's free-form answer, trims it to
 * a fixed shape and counts the day's uses of each kind. An answer goes through parse_reply first,
 * which guarantees an object with the required keys, and then through the clean function of its
 * kind, which bounds lengths and tolerates wrong types. The counts live in boost.json and are read
 * afresh by each call that needs them; a use is added by record alone, so checking what is left
 * reserves nothing.
 */
#include "panel/boost.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "core/clock.h"
#include "core/error.h"
#include "support/files.h"
#include "support/json_file.h"
#include "support/json_input.h"
#include "support/product.h"
#include "support/text.h"
#include "support/utf8.h"

namespace corvane::panel::boost {

namespace {

// One text in both prompts, so the two never drift apart.
constexpr std::string_view kRules =
    "Rules:\n"
    "- Use ONLY facts that appear in the text below. Never invent employers, titles, dates, "
    "numbers, degrees or skills.\n"
    "- If a result like \"increased sales\" has no number in the text, keep it without a "
    "number. Do not make one up.\n"
    "- Plain, confident US English. No buzzword filler, no emoji.\n"
    "- Reply with ONE JSON object and nothing else.";

// The compiler glues neighbouring string literals together but not a string_view constant such as
// kRules, so the prompts are put together at run time.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (const std::string_view piece : pieces) out += piece;
  return out;
}

}  // namespace

// Filled in during static initialisation, so another file's static initialisers must not read it.
// It ends with an open heading because the person's text belongs directly after it.
const std::string RESUME_PROMPT = joined(
    {"You are a senior resume writer and ATS specialist. Improve this resume so it gets more "
     "interviews.\n",
     kRules,
     "\n\nReturn exactly these keys:\n"
     "{\n"
     "  \"score\": 0-100 whole number: how strong the resume is today for ATS and recruiters,\n"
     "  \"summary\": \"one sentence on the biggest problem\",\n"
     "  \"fixes\": [\"3 to 5 short, specific changes you made and why, each starting with a "
     "verb\"],\n"
     "  \"resume\": \"the full rewritten resume as plain text: name line, a 2-3 line summary, "
     "skills, experience (reverse chronological, 3-5 bullets per role starting with strong verbs, "
     "results where the text gives them), education. Max 600 words.\"\n"
     "}\n"
     "\n"
     "RESUME:\n"});

const std::string LINKEDIN_PROMPT = joined(
    {"You are a LinkedIn profile expert. Rewrite this person's LinkedIn profile so recruiters "
     "find and contact them.\n",
     kRules,
     "\n\nReturn exactly these keys:\n"
     "{\n"
     "  \"headline\": \"max 120 characters: target role | what they are best at | one proof "
     "point from the text\",\n"
     "  \"about\": \"the About section, first person, 900-1500 characters, short paragraphs, "
     "opens with a hook, ends with what they are looking for\",\n"
     "  \"skills\": [\"10 skills to list, most searched first\"],\n"
     "  \"tips\": [\"3 short, specific changes they should make to the rest of the profile\"]\n"
     "}\n"
     "\n"
     "THE PERSON'S RESUME OR LINKEDIN PROFILE:\n"});

namespace {

using Json = nlohmann::ordered_json;

std::filesystem::path boost_path() { return support::product::current().DATA_DIR / "boost.json"; }

std::string today() {
  const std::time_t now = std::chrono::system_clock::to_time_t(clock::now());
  return clock::local_text(now, "%Y-%m-%d");
}

// A record such as "resume_day" with today's date and n 3 gives 3. One from another day, or with a
// missing or mistyped member, gives 0, so nothing has to reset the counts at midnight.
int used_today(const Json& file, std::string_view kind, const std::string& day) {
  const auto record = file.find(std::string(kind) + "_day");
  if (record == file.end() || !record->is_object()) return 0;
  const auto when = record->find("day");
  const auto n = record->find("n");
  if (when == record->end() || *when != day || n == record->end() || !n->is_number()) return 0;
  return n->get<int>();
}

// Lets a model's slip in types through as text: the number 87 becomes "87" and a nested object its
// JSON, where a plain get<std::string> would throw.
std::string text_form(const Json& value) {
  if (value.is_null()) return "";
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string cut_member(const Json& data, const char* key, std::size_t limit) {
  const auto it = data.find(key);
  return it == data.end() ? std::string() : support::utf8::prefix(text_form(*it), limit);
}

// Keeps the first max_items entries and drops the rest; a missing member or one that is not an
// array gives an empty list, so the page can rely on the type.
Json cut_list(const Json& data, const char* key, std::size_t item_limit, std::size_t max_items) {
  Json list = Json::array();
  const auto it = data.find(key);
  if (it == data.end() || !it->is_array()) return list;
  for (const Json& item : *it) {
    if (list.size() == max_items) break;
    list.push_back(support::utf8::prefix(text_form(item), item_limit));
  }
  return list;
}

long long score_of(const Json& data) {
  const auto score = support::json_file::number_member(data, "score");
  // Clamped before the cast, because converting a double outside the integer's range is undefined.
  // 87.9 gives 87, -5 gives 0, 1e300 gives 100, and a missing score gives 0.
  return score ? static_cast<long long>(std::clamp(std::trunc(*score), 0.0, 100.0)) : 0;
}

// Numbers and booleans do not count as empty, so a required score of 0 is accepted.
bool empty_value(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  if (value.is_array() || value.is_object()) return value.empty();
  return false;
}

}  // namespace

// The file and the date are read once for both kinds, so the two entries describe the same moment.
// The floor of 0 covers a count in the file above the limit.
Json status() {
  const Json file = support::json_file::read_object(boost_path());
  const std::string day = today();
  Json limits = Json::object();
  for (const std::string_view kind : KINDS) {
    const int used = used_today(file, kind, day);
    limits[std::string(kind)] = {
        {"used", used}, {"limit", kDailyLimit}, {"left", std::max(0, kDailyLimit - used)}};
  }
  return limits;
}

int left(std::string_view kind) {
  return std::max(
      0, kDailyLimit - used_today(support::json_file::read_object(boost_path()), kind, today()));
}

void record(std::string_view kind) {
  Json file = support::json_file::read_object(boost_path());
  const std::string day = today();
  // On a new day used_today gives 0, so the old record is replaced by one with n 1. The other
  // kind's record stays as it was read.
  file[std::string(kind) + "_day"] = {{"day", day}, {"n", used_today(file, kind, day) + 1}};
  support::files::write_file_atomic(boost_path(), support::json_file::dump_pretty(file));
}

// Models often wrap their JSON in prose or a code fence; from "Sure: {"score": 70} Good luck" the
// span is {"score": 70}. Braces in the surrounding prose widen the span and usually end in the
// parse error below.
Json parse_reply(std::string_view content, const std::vector<std::string>& required) {
  const std::size_t first = content.find('{');
  const std::size_t last = content.rfind('}');
  // The last comparison catches a closing brace that comes before the opening one, as in "} {",
  // where the length below would wrap around.
  if (first == std::string_view::npos || last == std::string_view::npos || last <= first) {
    fail(ErrorKind::kLlm, "The AI didn't return a result.");
  }
  Json data;
  try {
    data = support::json_input::parse_or_throw<Json>(content.substr(first, last - first + 1));
  } catch (const Json::parse_error& e) {
    // The position counts from the first brace of the span, not from the start of the model's
    // answer.
    fail(ErrorKind::kLlm, "The AI's answer was not valid JSON (it breaks off near character " +
                              std::to_string(e.byte) + ").");
  } catch (const Json::out_of_range&) {
    fail(ErrorKind::kLlm, "The AI's answer holds a number too large to read.");
  }
  if (!data.is_object()) fail(ErrorKind::kLlm, "The AI's answer was incomplete.");
  // Checks presence and content, not type; cut_member, cut_list and score_of cope with a value of
  // the wrong kind.
  for (const std::string& key : required) {
    const auto it = data.find(key);
    if (it == data.end() || empty_value(*it))
      fail(ErrorKind::kLlm, "The AI's answer was incomplete.");
  }
  return data;
}

// The caps sit a little above what the prompt asks for: it wants 3 to 5 fixes and 6 are kept, so a
// slightly long answer is not cut.
Json clean_resume(const Json& data) {
  return Json{{"score", score_of(data)},
              {"summary", cut_member(data, "summary", 300)},
              {"fixes", cut_list(data, "fixes", 240, 6)},
              {"resume", cut_member(data, "resume", 6000)}};
}

// Same slack as for the résumé: the prompt asks for a headline of up to 120 characters and 10
// skills, while 160 and 12 are let through.
Json clean_linkedin(const Json& data) {
  return Json{{"headline", cut_member(data, "headline", 160)},
              {"about", cut_member(data, "about", 2600)},
              {"skills", cut_list(data, "skills", 60, 12)},
              {"tips", cut_list(data, "tips", 240, 5)}};
}

}  // namespace corvane::panel::boost
