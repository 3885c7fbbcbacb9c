#include "support/text.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/c_handles.h"
#include "core/error.h"
#include "support/logger.h"

namespace corvane::support::text {
namespace {

using MatchData = CHandle<pcre2_match_data, pcre2_match_data_free>;
using CompileContext = CHandle<pcre2_compile_context, pcre2_compile_context_free>;

// Shared rather than unique: the cache may drop an entry (when it is full) while another thread
// is still matching with it.
using Code = std::shared_ptr<pcre2_code>;

// Enough for a whole-text cache of every phrase list and term list a run uses; a run that
// somehow exceeds it only pays for recompiling.
constexpr std::size_t kMaxCachedPatterns = 4096;

// How a cached pattern was built from its text.
enum class Kind : char {
  kWholeWord = 'w',  // the text taken literally, with word-edge conditions
  kLiteral = 'l',    // the text taken literally, anywhere
  kExact = 'e',      // the text taken literally, as the whole subject
  kPattern = 'p',    // the text is a pattern of ours
};

constexpr std::uint32_t kOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS;

// ---- UTF-8 ----------------------------------------------------------------------------------

struct Step {
  std::size_t length = 1;  // bytes taken: the sequence, or the maximal ill-formed subpart
  bool valid = true;
  char32_t code_point = 0xFFFD;
};

Step decode(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return Step{.length = 1, .code_point = lead};
  std::size_t need = 0;
  char32_t cp = 0;
  // The second byte's range is narrower after some leads: that is what rules out overlong
  // forms, surrogates and values above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1Fu;
  } else if (lead == 0xE0) {
    need = 2;
    cp = lead & 0x0Fu;
    low = 0xA0;
  } else if (lead == 0xED) {
    need = 2;
    cp = lead & 0x0Fu;
    high = 0x9F;
  } else if (lead >= 0xE1 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0Fu;
  } else if (lead == 0xF0) {
    need = 3;
    cp = lead & 0x07u;
    low = 0x90;
  } else if (lead == 0xF4) {
    need = 3;
    cp = lead & 0x07u;
    high = 0x8F;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
    cp = lead & 0x07u;
  } else {
    return Step{.length = 1, .valid = false};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return Step{.length = k, .valid = false};
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < low || b > high) return Step{.length = k, .valid = false};
    cp = (cp << 6) | (b & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return Step{.length = need + 1, .code_point = cp};
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Step step = decode(s, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

bool is_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// `s` itself when it is valid UTF-8, else a repaired copy kept in `storage`.
std::string_view valid_view(std::string_view s, std::string& storage) {
  if (is_valid_utf8(s)) return s;
  storage = to_valid_utf8(s);
  return storage;
}

// Unicode White_Space, plus the information separators U+001C..U+001F that common string
// libraries also treat as space.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// ---- Patterns -------------------------------------------------------------------------------

// Every ASCII character but a letter or digit is written as a code, so no character of the
// text can act as syntax; other characters are literal in a UTF pattern.
std::string escape(std::string_view literal) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  out.reserve(literal.size() * 2);
  for (const char c : literal) {
    const auto b = static_cast<unsigned char>(c);
    const bool alnum = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    if (b >= 0x80 || alnum) {
      out += c;
    } else {
      out += "\\x{";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
      out += '}';
    }
  }
  return out;
}

std::string error_text(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  const int n = pcre2_get_error_message(code, buffer.data(), buffer.size());
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
}

struct Compiled {
  Code code;          // null when the pattern did not compile
  std::string error;  // PCRE2's reason, when it did not
};

Compiled compile_pattern(std::string_view pattern, bool pattern_checked, bool jit) {
  static const CompileContext context = [] {
    CompileContext c(pcre2_compile_context_create(nullptr));
    // Pinned rather than left to the library's build: "." must stop at a line feed only.
    if (c) pcre2_set_newline(c.get(), PCRE2_NEWLINE_LF);
    return c;
  }();
  int code = 0;
  PCRE2_SIZE offset = 0;
  const std::uint32_t options = kOptions | (pattern_checked ? PCRE2_NO_UTF_CHECK : 0u);
  pcre2_code* raw = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  options, &code, &offset, context.get());
  if (!raw) return Compiled{.error = error_text(code)};
  // JIT costs about 23 us per pattern and saves about 0.8 us per match over a 10,000-character
  // description (measured by bench/text_bench), so it pays for phrases matched posting after
  // posting, not for one-off comparisons of short texts. When the platform refuses it (a
  // hardened kernel, for one), the interpreter gives the same answers.
  if (jit) (void)pcre2_jit_compile(raw, PCRE2_JIT_COMPLETE);
  return Compiled{.code = Code(raw, pcre2_code_free)};
}

bool word_char_at_edge(std::string_view literal, bool at_start);

// `text` taken literally, with a word-edge condition at each end that is a word character.
std::string whole_word_pattern(std::string_view text) {
  std::string pattern;
  if (word_char_at_edge(text, true)) pattern += "(?<!" + std::string(kWordClass) + ")";
  pattern += escape(text);
  if (word_char_at_edge(text, false)) pattern += "(?!" + std::string(kWordClass) + ")";
  return pattern;
}

Compiled build(Kind kind, std::string_view text) {
  switch (kind) {
    case Kind::kWholeWord:
      return compile_pattern(whole_word_pattern(text), true, true);
    case Kind::kLiteral:
      return compile_pattern(escape(text), true, false);
    case Kind::kExact:
      return compile_pattern("\\A" + escape(text) + "\\z", true, false);
    case Kind::kPattern:
      return compile_pattern(text, false, true);
  }
  return Compiled{.error = "unknown kind"};
}

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, Compiled> entries;
};

Cache& cache() {
  static Cache c;
  return c;
}

// The compiled form of `text` as `kind`, from the cache or compiled now. `text` must be valid
// UTF-8 for every kind but kPattern. A failure is cached too, so it is reported once.
Compiled compiled(Kind kind, std::string_view text) {
  std::string key;
  key.reserve(text.size() + 1);
  key.assign(1, static_cast<char>(kind));
  key.append(text);
  Cache& c = cache();
  {
    const std::lock_guard lock(c.mutex);
    if (const auto it = c.entries.find(key); it != c.entries.end()) return it->second;
  }
  // Compiled outside the lock: another thread may compile the same text meanwhile, and the
  // first to insert wins; both results are equivalent.
  Compiled fresh = build(kind, text);
  const std::lock_guard lock(c.mutex);
  if (c.entries.size() >= kMaxCachedPatterns) c.entries.clear();
  return c.entries.try_emplace(std::move(key), std::move(fresh)).first->second;
}

pcre2_match_data* match_data() {
  // Sixteen pairs cover every group our patterns use; a per-thread block saves an allocation
  // per match.
#if defined(_WIN32)
  // MinGW-w64's thread-local destructors crash the process when the thread ends (winpthreads
  // calls through a stale entry of its key table): the block stays for the process's life.
  thread_local pcre2_match_data* data = pcre2_match_data_create(16, nullptr);
  return data;
#else
  thread_local const MatchData data(pcre2_match_data_create(16, nullptr));
  return data.get();
#endif
}

// The result of pcre2_match, or PCRE2_ERROR_NOMATCH when no match data could be made.
int run(const pcre2_code* code, std::string_view subject, std::size_t start) {
  pcre2_match_data* md = match_data();
  if (!md) return PCRE2_ERROR_NOMATCH;
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                     PCRE2_NO_UTF_CHECK, md, nullptr);
}

// A pattern of ours, compiled; throws when it does not compile.
Code own_pattern(std::string_view pattern) {
  const Compiled c = compiled(Kind::kPattern, pattern);
  if (!c.code) {
    fail(ErrorKind::kConfig, "The pattern " + std::string(pattern) + " is not valid: " + c.error);
  }
  return c.code;
}

bool matches(const pcre2_code* code, std::string_view valid_subject) {
  // A negative result other than "no match" (a resource limit) counts as no match: a phrase
  // is reported only when it is really there.
  return run(code, valid_subject, 0) >= 0;
}

bool word_char_at_edge(std::string_view literal, bool at_start) {
  static const std::string first = "\\A" + std::string(kWordClass);
  static const std::string last = std::string(kWordClass) + "\\z";
  return matches(own_pattern(at_start ? first : last).get(), literal);
}

// The whole-word pattern of one list entry: null for a blank entry or one that cannot be
// compiled, which the list skips. `entry` is set to the trimmed, repaired entry.
Code whole_word_code(std::string_view word, std::string& entry) {
  std::string repaired_word;
  entry = trim(valid_view(word, repaired_word));
  if (entry.empty()) return nullptr;
  Compiled c = compiled(Kind::kWholeWord, entry);
  if (!c.code) {
    // Only an absurdly long phrase gets here; the next phrases are still tried.
    logger::log_warning("Couldn't use the phrase \"{}...\": {}", entry.substr(0, 40), c.error);
  }
  return std::move(c.code);
}

template <class Words>
std::optional<std::string> first_whole_word(std::string_view text, const Words& words) {
  std::string repaired_text;
  const std::string_view subject = valid_view(text, repaired_text);
  std::string entry;
  for (const auto& word : words) {
    const Code code = whole_word_code(word, entry);
    if (code && matches(code.get(), subject)) return entry;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find_bad_word(std::string_view text,
                                         const std::vector<std::string>& words) {
  return first_whole_word(text, words);
}

bool label_has(std::string_view label, std::initializer_list<std::string_view> words) {
  return first_whole_word(label, words).has_value();
}

bool label_has(std::string_view label, const std::vector<std::string>& words) {
  return first_whole_word(label, words).has_value();
}

struct PhraseList::Codes {
  std::vector<Code> codes;
};

PhraseList::PhraseList(std::initializer_list<std::string_view> phrases)
    : PhraseList(std::vector<std::string>(phrases.begin(), phrases.end())) {}

// One alternation of every entry's pattern, so a text is scanned once for the whole list; when
// that does not compile (a list too long for one pattern), one pattern per entry as label_has.
std::shared_ptr<const PhraseList::Codes> PhraseList::prepare(
    const std::vector<std::string>& phrases) {
  auto prepared = std::make_shared<Codes>();
  std::string alternation;
  for (const std::string& phrase : phrases) {
    std::string repaired;
    const std::string_view entry = trim(valid_view(phrase, repaired));
    if (entry.empty()) continue;
    if (!alternation.empty()) alternation += '|';
    alternation += "(?:" + whole_word_pattern(entry) + ")";
  }
  if (alternation.empty()) return prepared;
  if (Compiled all = compile_pattern(alternation, true, true); all.code) {
    prepared->codes.push_back(std::move(all.code));
    return prepared;
  }
  std::string entry;
  for (const std::string& phrase : phrases) {
    if (Code code = whole_word_code(phrase, entry)) prepared->codes.push_back(std::move(code));
  }
  return prepared;
}

PhraseList::PhraseList(const std::vector<std::string>& phrases) : codes_(prepare(phrases)) {}

bool PhraseList::found_in(std::string_view text) const {
  std::string repaired_text;
  const std::string_view subject = valid_view(text, repaired_text);
  return std::ranges::any_of(codes_->codes,
                             [&](const Code& code) { return matches(code.get(), subject); });
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Step step = decode(bytes, i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += step.length;
  }
  return out;
}

std::string html_escaped(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string py_quoted(std::string_view text) {
  // Single quotes unless the text holds one and no double quote: the form a user would type.
  const char quote =
      text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos ? '"'
                                                                                            : '\'';
  std::string out(1, quote);
  for (const char c : text) {
    if (c == '\\' || c == quote) {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  out += quote;
  return out;
}

std::string_view trim(std::string_view s) {
  std::size_t first = s.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    const Step step = decode(s, i);
    if (!(step.valid && is_space(step.code_point))) {
      if (first == s.size()) first = i;
      end = i + step.length;
    }
    i += step.length;
  }
  if (first == s.size()) return s.substr(0, 0);
  return s.substr(first, end - first);
}

std::string collapse_spaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool in_space = false;
  for (std::size_t i = 0; i < s.size();) {
    const Step step = decode(s, i);
    if (step.valid && is_space(step.code_point)) {
      if (!in_space) out += ' ';
      in_space = true;
    } else {
      out.append(s.substr(i, step.length));
      in_space = false;
    }
    i += step.length;
  }
  return out;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (is_ascii(a) && is_ascii(b)) return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
  std::string repaired_a;
  std::string repaired_b;
  const std::string_view va = valid_view(a, repaired_a);
  const std::string_view vb = valid_view(b, repaired_b);
  const Compiled c = compiled(Kind::kExact, va);
  return c.code && matches(c.code.get(), vb);
}

bool contains_ignoring_case(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  if (is_ascii(haystack) && is_ascii(needle)) {
    return ascii_lower(haystack).find(ascii_lower(needle)) != std::string::npos;
  }
  std::string repaired_haystack;
  std::string repaired_needle;
  const std::string_view h = valid_view(haystack, repaired_haystack);
  const std::string_view n = valid_view(needle, repaired_needle);
  const Compiled c = compiled(Kind::kLiteral, n);
  return c.code && matches(c.code.get(), h);
}

std::size_t length(std::string_view s) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); i += decode(s, i).length) ++count;
  return count;
}

std::string remove_matches(std::string_view text, std::string_view pattern) {
  const Code code = own_pattern(pattern);
  std::string repaired;
  const std::string_view subject = valid_view(text, repaired);
  std::string out;
  out.reserve(subject.size());
  std::size_t pos = 0;
  while (pos < subject.size()) {
    if (run(code.get(), subject, pos) < 0) break;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match_data());
    const std::size_t start = ov[0];
    const std::size_t end = ov[1];
    if (start < pos || end < start) break;  // only \K could do this; keep the rest as it is
    out.append(subject.substr(pos, start - pos));
    if (end > start) {
      pos = end;
      continue;
    }
    // An empty match removes nothing: keep one character and search on after it.
    if (start >= subject.size()) {
      pos = start;
      break;
    }
    const std::size_t step = decode(subject, start).length;
    out.append(subject.substr(start, step));
    pos = start + step;
  }
  if (pos < subject.size()) out.append(subject.substr(pos));
  return out;
}

namespace {

// Group `index` of the last match run, or nullopt when it did not take part.
std::optional<std::string_view> group_of_last_match(std::string_view subject, int matched,
                                                    std::size_t index) {
  if (matched <= static_cast<int>(index)) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match_data());
  if (ov[2 * index] == PCRE2_UNSET) return std::nullopt;
  return subject.substr(ov[2 * index], ov[2 * index + 1] - ov[2 * index]);
}

}  // namespace

std::optional<std::string> first_group(std::string_view text, std::string_view pattern) {
  const Code code = own_pattern(pattern);
  std::string repaired;
  const std::string_view subject = valid_view(text, repaired);
  const auto group = group_of_last_match(subject, run(code.get(), subject, 0), 1);
  if (!group) return std::nullopt;
  return std::string(*group);
}

std::optional<std::vector<std::string>> first_groups(std::string_view text,
                                                     std::string_view pattern, std::size_t count) {
  const Code code = own_pattern(pattern);
  std::string repaired;
  const std::string_view subject = valid_view(text, repaired);
  const int matched = run(code.get(), subject, 0);
  if (matched < 0) return std::nullopt;
  std::vector<std::string> groups;
  for (std::size_t i = 1; i <= count; ++i) {
    groups.emplace_back(group_of_last_match(subject, matched, i).value_or(""));
  }
  return groups;
}

namespace {

// Calls `take(subject, matched)` for every match of `pattern` in `text`, left to right, matches
// not overlapping, while the match data still holds that match.
template <class Take>
void each_match(std::string_view text, std::string_view pattern, Take take) {
  const Code code = own_pattern(pattern);
  std::string repaired;
  const std::string_view subject = valid_view(text, repaired);
  std::size_t pos = 0;
  while (pos <= subject.size()) {
    const int matched = run(code.get(), subject, pos);
    if (matched < 0) break;
    take(subject, matched);
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(match_data());
    if (ov[1] < pos) break;  // only \K could do this
    // After an empty match, search on from the next character.
    pos = ov[1] > ov[0] ? ov[1]
                        : ov[1] + (ov[1] < subject.size() ? decode(subject, ov[1]).length : 1);
  }
}

}  // namespace

std::vector<std::vector<std::string>> every_groups(std::string_view text, std::string_view pattern,
                                                   std::size_t count) {
  std::vector<std::vector<std::string>> found;
  each_match(text, pattern, [&](std::string_view subject, int matched) {
    std::vector<std::string>& groups = found.emplace_back();
    for (std::size_t i = 1; i <= count; ++i) {
      groups.emplace_back(group_of_last_match(subject, matched, i).value_or(""));
    }
  });
  return found;
}

std::vector<std::string> every_first_group(std::string_view text, std::string_view pattern) {
  std::vector<std::string> found;
  each_match(text, pattern, [&](std::string_view subject, int matched) {
    if (const auto group = group_of_last_match(subject, matched, 1)) found.emplace_back(*group);
  });
  return found;
}

}  // namespace corvane::support::text
