/*
 * Serves two views of the applied-jobs history: one sorted and searched page of rows, and the
 * activity of each day in a span. For a page of rows, the query is checked first, then the rows'
 * lock is taken and the scores' lock inside it, and a kept sort order and search text are brought
 * up to date before the order is walked. That kept state is one static object, so it may be
 * touched only under the rows' lock. The daily view keeps nothing between requests: it counts the
 * rows of both files each time and fills the days without activity with zeros.
 */
#include "panel/history_view.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

#include "panel/fit_scores.h"
#include "panel/history_rows.h"
#include "store/history.h"
#include "support/text.h"

namespace corvane::panel::history_view {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using history_rows::Rows;
using std::chrono::sys_days;

// The text must be used up to its end, so "12x", " 5", "+5" and "" give nullopt, as does a number
// too large for long long. "-3" is read as a number, which is why the callers check the range
// themselves.
std::optional<long long> whole_number(const std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Without regard to ASCII case, and with runs of digits compared as numbers, so "Job 9" comes
// before "Job 10" and a date orders as a date.
int natural_compare(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Leading zeros are passed over first, so "007" and "7" count as the same number, and a run of
    // zeros alone becomes an empty run, below every other number.
    if (is_digit(a[i]) && is_digit(b[j])) {
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      std::size_t end_a = i, end_b = j;
      while (end_a < a.size() && is_digit(a[end_a])) ++end_a;
      while (end_b < b.size() && is_digit(b[end_b])) ++end_b;
      // Without leading zeros the longer run is the larger number ("9" has 1 digit, "10" has 2, so
      // -1), and runs of equal length compare digit by digit. Nothing is converted to an integer,
      // so an id of any length cannot overflow.
      if (end_a - i != end_b - j) return end_a - i < end_b - j ? -1 : 1;
      if (const int c = a.substr(i, end_a - i).compare(b.substr(j, end_b - j)); c != 0) return c;
      i = end_a;
      j = end_b;
      continue;
    }
    const char x = folded(a[i]), y = folded(b[j]);
    // Compared as unsigned, because where char is signed the bytes of non-ASCII letters would
    // otherwise sort before all ASCII ones.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    ++i;
    ++j;
  }
  // One text has run out, and the one with something left comes later: "Job" before "Job 9". What
  // is left is counted from i and j, not from the full sizes, since "007" and "7" differ in size
  // but must tie.
  if (a.size() - i == b.size() - j) return 0;
  return a.size() - i < b.size() - j ? -1 : 1;
}

// A column the header lacks and a cell a short row lacks both read as empty text. The result is a
// reference into the row or to a static string, so it must not be kept after the rows' lock is
// released.
const std::string& cell(const store::history::Row& row, std::optional<std::size_t> at) {
  static const std::string kNone;
  return at && *at < row.size() ? row[*at] : kNone;
}

// The keys the rows sort by: those of the file's columns, then the fit score, which the rows
// take from the scores file by their job id.
constexpr std::size_t kFitField = history_rows::kFields.size();
constexpr std::string_view kFitKey = "Fit_Score";
// A value field_named never returns, so a Derived holding it matches no request and is sorted
// before use.
constexpr std::size_t kNoField = kFitField + 1;
constexpr std::size_t kJobId = 0;  // its place in kFields

// The rows' scores read, and which state of the scores file they were read from.
struct Fits {
  // Held by reference: a Fits must not outlive the with_scores callback it is made in.
  const fit_scores::Scores& scores;
  std::uint64_t generation;
};

// The pointer leads into the scores map itself, so it is good only as long as that map is held.
const store::job_fit::Score* fit_of(const store::history::Row& row,
                                    const history_rows::Places& places, const Fits& fits) {
  const auto found = fits.scores.find(cell(row, places[kJobId]));
  return found == fits.scores.end() ? nullptr : &found->second;
}

// What the page's questions need of the kept rows, derived once for each state of them: the
// order by one key, and each row's title and company in lower case for the search.
struct Derived {
  // The largest value stands for nothing derived yet, so the first request differs from it and
  // builds everything.
  std::uint64_t generation = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t fit_generation = std::numeric_limits<std::uint64_t>::max();
  std::size_t rows = 0;
  std::size_t field = kNoField;
  std::vector<std::uint32_t> ascending;  // row indices (1-based, after the header)
  std::size_t unscored = 0;  // by the fit score: the rows without one, first in `ascending`
  std::vector<std::string> haystacks;  // by row index; [0] is the header's, unused
  std::size_t easy = 0;                // Easy Apply rows among those with a haystack
};

// The rows by their fit score, lowest first, after those without one.
void sort_by_fit(Derived& d, const Rows& rows, const history_rows::Places& places,
                 const Fits& fits) {
  // Scores are looked up once for each row instead of in every comparison. Since -1 marks a row
  // without one, a real score must be 0 or more. With scores 70, none and 40 in rows 1 to 3, the
  // order becomes 2, 3, 1 and `unscored` is 1.
  std::vector<int> score(rows.size(), -1);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (const auto* fit = fit_of(rows[r], places, fits)) score[r] = fit->score;
  }
  std::stable_sort(d.ascending.begin(), d.ascending.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return score[x] < score[y]; });
  d.unscored = static_cast<std::size_t>(std::count_if(
      d.ascending.begin(), d.ascending.end(), [&](std::uint32_t r) { return score[r] < 0; }));
}

// Does only the work a change calls for: appended rows extend the search text, while the order is
// sorted again when the rows, the field or, for the fit order, the scores have changed. `rows`
// must hold at least the header, which page_of makes sure of.
void derive(Derived& d, const Rows& rows, std::uint64_t generation, std::size_t field,
            const Fits& fits) {
  const history_rows::Places places = history_rows::places_in(rows.front());
  // Under another generation, or with fewer rows than before, the kept text may belong to other
  // rows, so it is dropped along with the Easy Apply count that goes with it.
  if (d.generation != generation || d.rows > rows.size()) {
    d.haystacks.clear();
    d.easy = 0;
    d.field = kNoField;
  }
  const std::size_t title = 1, company = 2, link = 6;  // their places in kFields
  // Goes on from the first row without a haystack: with 5 kept (the header's and 4 rows) and 7
  // rows now, only rows 5 and 6 are added. The lower bound of 1 skips the header when nothing is
  // kept.
  for (std::size_t r = std::max<std::size_t>(d.haystacks.size(), 1); r < rows.size(); ++r) {
    if (d.haystacks.empty()) d.haystacks.emplace_back();
    if (cell(rows[r], places[link]) == "Easy Applied") ++d.easy;
    // The space between title and company lets a search run from the end of one into the start of
    // the other without gluing their words together.
    d.haystacks.push_back(support::text::ascii_lower(cell(rows[r], places[title]) + " " +
                                                     cell(rows[r], places[company])));
  }
  const bool by_fit = field == kFitField;
  if (d.generation != generation || d.rows != rows.size() || d.field != field ||
      (by_fit && d.fit_generation != fits.generation)) {
    // The indices start in file order (1, 2, 3 and so on), which the stable sorts below then keep
    // among rows that tie.
    d.ascending.resize(rows.size() - 1);
    std::iota(d.ascending.begin(), d.ascending.end(), 1U);
    d.unscored = 0;
    if (by_fit) {
      sort_by_fit(d, rows, places, fits);
    } else {
      std::stable_sort(
          d.ascending.begin(), d.ascending.end(), [&](std::uint32_t x, std::uint32_t y) {
            return natural_compare(cell(rows[x], places[field]), cell(rows[y], places[field])) < 0;
          });
    }
    d.field = field;
    // Noted for the other sorts too, which does no harm: going back to the fit order changes
    // `field`, and that alone forces a new sort.
    d.fit_generation = fits.generation;
  }
  // Set last, because the tests above compare with the values of the previous call.
  d.generation = generation;
  d.rows = rows.size();
}

// The key must match exactly, case included. The number returned is also the index into Places,
// except for the fit score, which lies one past its end and must not be used there.
std::optional<std::size_t> field_named(const std::string& key) {
  for (std::size_t f = 0; f < history_rows::kFields.size(); ++f) {
    if (history_rows::kFields[f].key == key) return f;
  }
  if (key == kFitKey) return kFitField;
  return std::nullopt;
}

// The place in `d.ascending` of the k-th row of the page's order. Rows without a fit score come
// last whichever way the scores run: a person sorting by fit wants the scored jobs, and the
// unscored ones (sent before scores existed) say nothing either way.
std::size_t place_of(const Derived& d, std::size_t k, bool descending) {
  // With 5 rows of which 2 have no score, places 0 and 1 are the unscored ones. Descending visits
  // 4, 3, 2 and then 1, 0; ascending visits 2, 3, 4 and then 0, 1. For every other sort `unscored`
  // is 0, so the first return serves all rows.
  const std::size_t n = d.ascending.size();
  const std::size_t scored = n - d.unscored;
  if (k < scored) return descending ? n - 1 - k : d.unscored + k;
  const std::size_t j = k - scored;
  return descending ? d.unscored - 1 - j : j;
}

struct Page {
  std::size_t total = 0, easy = 0, matching = 0;
  std::string items;
};

Page page_of(const Rows& rows, std::uint64_t generation, const Fits& fits, std::size_t field,
             bool descending, const std::string& words, std::size_t from, std::size_t count) {
  static Derived derived;  // guarded by the rows' lock, under which every caller runs
  Page page;
  // An empty file or a lone header has no rows to show, and derive could not take the front of an
  // empty list.
  if (rows.size() < 2) return page;
  derive(derived, rows, generation, field, fits);
  const history_rows::Places places = history_rows::places_in(rows.front());
  page.total = rows.size() - 1;
  page.easy = derived.easy;
  const std::size_t n = derived.ascending.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Rows that tie keep file order ascending; reversed, the latest of them comes first.
    const std::uint32_t r = derived.ascending[place_of(derived, k, descending)];
    if (!words.empty() && derived.haystacks[r].find(words) == std::string::npos) continue;
    // The walk does not stop at the end of the page, because `matching` must count every hit. From
    // 100 with a count of 50 takes hits 100 to 149, counted from 0.
    if (page.matching >= from && page.matching < from + count) {
      if (!page.items.empty()) page.items += ',';
      page.items += history_rows::item_text(rows[r], places, fit_of(rows[r], places, fits));
    }
    ++page.matching;
  }
  return page;
}

// Only the first ten characters matter, so a date followed by a time counts for its day.
std::optional<sys_days> day_of(std::string_view text) {
  if (!history_rows::is_date(text.substr(0, std::min<std::size_t>(text.size(), 10))) ||
      text.size() < 10) {
    return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    std::from_chars(text.data() + at, text.data() + at + length, value);
    return value;
  };
  const std::chrono::year_month_day date{std::chrono::year{number(0, 4)},
                                         std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                         std::chrono::day{static_cast<unsigned>(number(8, 2))}};
  // Turns down dates of the right form that no calendar has, such as 2023-02-30.
  if (!date.ok()) return std::nullopt;
  return sys_days{date};
}

std::string day_text(sys_days day) {
  const std::chrono::year_month_day date{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

struct Activity {
  int easy = 0, external = 0, skipped = 0;
};

// The map is ordered by day, which activity_by_day relies on to find the first and last day.
std::map<sys_days, Activity> activity() {
  std::map<sys_days, Activity> days;
  std::error_code ec;
  // Checked first because reading a missing file throws, while here it means no activity. An error
  // of the check itself also reads as no file.
  if (fs::exists(history_rows::applied_file(), ec)) {
    history_rows::with_applied([&](const Rows& rows, std::uint64_t) {
      if (rows.empty()) return;
      const auto link = history_rows::column_of(rows.front(), "External Job link");
      const auto date = history_rows::column_of(rows.front(), "Date Applied");
      for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto day = day_of(cell(rows[r], date));
        if (!day) continue;
        Activity& a = days[*day];
        // Any link text other than exactly "Easy Applied" counts as external, an empty cell
        // included.
        ++(cell(rows[r], link) == "Easy Applied" ? a.easy : a.external);
      }
    });
  }
  if (fs::exists(history_rows::failed_file(), ec)) {
    history_rows::with_failed([&](const Rows& rows) {
      if (rows.empty()) return;
      const auto date = history_rows::column_of(rows.front(), "Date Tried");
      for (std::size_t r = 1; r < rows.size(); ++r) {
        if (const auto day = day_of(cell(rows[r], date))) ++days[*day].skipped;
      }
    });
  }
  return days;
}

}  // namespace

Reply rows_page(const RowsQuery& query) {
  const auto from = query.from.empty() ? std::optional<long long>(0) : whole_number(query.from);
  if (!from || *from < 0) return error_reply(400, "\"from\" must be a whole number from 0 up.");
  auto count =
      query.count.empty() ? std::optional<long long>(kDefaultRows) : whole_number(query.count);
  if (!count || *count < 1) return error_reply(400, "\"count\" must be a whole number from 1 up.");
  // Too large a count is lowered, not refused: 5000 gives 1000 rows.
  count = std::min<long long>(*count, kMostRows);
  const auto field = field_named(query.sort.empty() ? "Date_Applied" : query.sort);
  if (!field) return error_reply(400, "The rows cannot be sorted by \"" + query.sort + "\".");
  if (!query.order.empty() && query.order != "asc" && query.order != "desc") {
    return error_reply(400, "\"order\" must be \"asc\" or \"desc\".");
  }
  // Lowered by the same function as the haystacks, since the search compares bytes exactly.
  const std::string words(support::text::ascii_lower(support::text::trim(query.words)));
  Page page;
  std::vector<std::uint64_t> unread;
  std::error_code ec;
  try {
    if (fs::exists(history_rows::applied_file(), ec)) {
      unread = history_rows::with_applied([&](const Rows& rows, std::uint64_t generation) {
        // Taken inside the rows' lock, always in this order.
        fit_scores::with_scores([&](const fit_scores::Scores& scores, std::uint64_t fitted) {
          page = page_of(rows, generation, Fits{.scores = scores, .generation = fitted}, *field,
                         query.order != "asc", words, static_cast<std::size_t>(*from),
                         static_cast<std::size_t>(*count));
        });
      });
    }
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
  Json problems = Json::array();
  if (!unread.empty()) {
    problems.push_back(history_rows::unread_lines_problem(unread, history_rows::applied_file()));
  }
  // Joined by hand because page.items is already JSON text, only lacking its brackets.
  return Reply{.status = 200,
               .body = "{\"total\":" + std::to_string(page.total) +
                       ",\"easy\":" + std::to_string(page.easy) + ",\"matching\":" +
                       std::to_string(page.matching) + ",\"from\":" + std::to_string(*from) +
                       ",\"rows\":[" + page.items + "],\"problems\":" + problems.dump() + "}",
               .content_type = "application/json"};
}

Reply activity_by_day(const std::string& last) {
  const bool everything = last == "all";
  // For "all" this is nullopt, so `span` may be read only where `everything` is false.
  const auto span = last.empty() ? std::optional<long long>(kDefaultDays) : whole_number(last);
  if (!everything && (!span || *span < 1 || *span > kMostDays)) {
    return error_reply(400, "\"last\" must be a number of days from 1 to " +
                                std::to_string(kMostDays) + ", or \"all\".");
  }
  std::map<sys_days, Activity> days;
  try {
    days = activity();
  } catch (const std::exception& e) {
    return error_reply(500, e.what());
  }
  const sys_days today = *day_of(store::history::now_text());
  sys_days to = today;
  sys_days from = today;
  if (!everything) {
    // Today is one of the days, hence the minus 1: a span of 90 starts 89 days ago, and a span of
    // 1 is today alone.
    from = today - std::chrono::days(*span - 1);
  } else if (!days.empty()) {
    to = std::max(today, days.rbegin()->first);
    // The inner min keeps the start from passing today when all dates lie ahead; the outer max
    // cuts the span to kMostDays, dropping the earliest days.
    from = std::max(std::min(today, days.begin()->first), to - std::chrono::days(kMostDays - 1));
  }
  Json reply{{"from", day_text(from)}, {"to", day_text(to)}, {"days", Json::array()}};
  Json& list = reply["days"];
  for (sys_days day = from; day <= to; day += std::chrono::days(1)) {
    const auto it = days.find(day);
    const Activity a = it == days.end() ? Activity{} : it->second;
    list.push_back({{"day", day_text(day)},
                    {"easy", a.easy},
                    {"external", a.external},
                    {"skipped", a.skipped}});
  }
  return json_reply(200, reply);
}

}  // namespace corvane::panel::history_view
