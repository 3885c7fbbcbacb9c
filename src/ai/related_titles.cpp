/*
 * Finds further job titles by asking the configured endpoint once, with simple variants as the
 * fallback. ask_model() builds and sends its own request instead of going through invoke(), so the
 * retries described there do not apply. It returns an empty list when it may not ask and throws
 * when the exchange fails; related_search_titles() treats both alike.
 */
#include "ai/related_titles.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "ai/client.h"
#include "core/error.h"
#include "search/expansion.h"
#include "support/http.h"
#include "support/json_input.h"
#include "support/logger.h"
#include "support/text.h"

namespace corvane::ai {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxReplyBytes = std::size_t{1024} * 1024;

// A missing member and one of the wrong kind both give the fallback, so a bad setting does not
// throw here.
std::string text_or(const Json& object, const char* name, const std::string& fallback) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The array in a reply that may wrap it in a code fence or a sentence.
std::string array_text(std::string_view content) {
  std::string_view s = support::text::trim(content);
  const auto first = s.find_first_not_of('`');
  s = first == std::string_view::npos ? std::string_view() : s.substr(first);
  // For a text of backticks alone, find_last_not_of() gives npos, and npos + 1 wraps to 0: `s`
  // stays empty and the search for "[" fails below. A language tag after the fence, as in "json
  // [...]", is skipped by that search.
  s = s.substr(0, s.find_last_not_of('`') + 1);
  const auto open = s.find('[');
  const auto close = s.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    fail(ErrorKind::kLlm, "The AI's reply holds no JSON array.");
  }
  return std::string(s.substr(open, close - open + 1));
}

std::vector<std::string> ask_model(const std::vector<std::string>& base_terms,
                                   const Json& secrets) {
  const auto use_ai = secrets.find("use_AI");
  if (use_ai == secrets.end() || !use_ai->is_boolean() || !use_ai->get<bool>()) return {};
  if (resolve_provider(text_or(secrets, "ai_provider", "")) == Provider::kGoogleGenAI) return {};
  std::string base(support::text::trim(text_or(secrets, "llm_api_url", "")));
  while (!base.empty() && base.back() == '/') base.pop_back();
  // No address means no request: this path does not fall back to the OpenAI service.
  if (base.empty()) return {};
  std::string key(support::text::trim(text_or(secrets, "llm_api_key", "")));
  if (key.empty()) key = kNoKey;

  const Json body = {
      {"model", text_or(secrets, "llm_model", "default")},
      {"temperature", 0},
      {"max_tokens", 200},
      {"messages",
       Json::array({{{"role", "user"}, {"content", related_titles_prompt(base_terms)}}})}};
  // The replace handler swaps invalid UTF-8 in a title for a replacement character, where dump()
  // would otherwise throw.
  const support::http::Response response = support::http::request(support::http::Request{
      .method = "POST",
      .url = base + "/chat/completions",
      .headers = {"Content-Type: application/json", "Authorization: Bearer " + key},
      .body = body.dump(-1, ' ', false, Json::error_handler_t::replace),
      .timeout = kRelatedTitlesTimeout,
      .max_bytes = kMaxReplyBytes,
      .follow_redirects = false,  // the key goes to this address only
  });
  if (response.status < 200 || response.status >= 300) {
    fail(ErrorKind::kLlm, "The AI service answered HTTP " + std::to_string(response.status) + ".");
  }
  const Json reply = support::json_input::parse_or_throw<Json>(response.body);
  // at() throws on a missing member or an empty "choices", which related_search_titles() catches
  // like any other failure.
  const Json& message = reply.at("choices").at(0).at("message");
  const nlohmann::json titles =
      support::json_input::parse_or_throw<nlohmann::json>(array_text(message_text(message)));
  return search::expansion::clean_titles(titles, base_terms);
}

}  // namespace

// {"Data Analyst", "BI Developer"} is joined as "Data Analyst; BI Developer".
std::string related_titles_prompt(const std::vector<std::string>& base_terms) {
  std::string joined;
  for (std::size_t i = 0; i < base_terms.size(); ++i) {
    if (i > 0) joined += "; ";
    joined += base_terms[i];
  }
  return "Someone is searching LinkedIn for these job titles: " + joined +
         ". List up to 8 OTHER job titles in the same field and at a similar seniority that they "
         "should also search for. Reply with ONLY a JSON array of strings.";
}

std::vector<std::string> related_search_titles(const std::vector<std::string>& base_terms,
                                               const Json& secrets) {
  std::vector<std::string> titles;
  try {
    titles = ask_model(base_terms, secrets);
  } catch (const std::exception& e) {
    support::logger::log_warning(
        "Couldn't get related job titles from the AI, using simple variants instead. {}", e.what());
  }
  // `titles` is still empty after a throw, so this one test covers AI off, a failed request and a
  // reply with nothing left after cleaning.
  if (titles.empty()) return search::expansion::related_title_variants(base_terms);
  return titles;
}

}  // namespace corvane::ai
