/*
 * Sends a prompt to the provider a ChatModel names and returns the reply, either as the provider's
 * message or fitted to a record schema. Both entry points go through ask, which chooses the
 * protocol for building the request and reading the reply, and send, which repeats requests after
 * passing failures and turns other HTTP failures into kLlm errors. answered_status later recovers
 * the HTTP status from the text of such an error, so the wording made in send is also a format to
 * be read. Nothing is kept between calls.
 */
#include "ai/chat_model.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ai/client.h"
#include "ai/gemini_chat.h"
#include "ai/openai_chat.h"
#include "core/clock.h"
#include "core/error.h"
#include "support/http.h"
#include "support/json_file.h"
#include "support/json_input.h"
#include "support/logger.h"
#include "support/text.h"

namespace corvane::ai {
namespace {

using Json = nlohmann::ordered_json;
using std::chrono::milliseconds;

// A chat reply is a few kilobytes; anything near this is not one.
constexpr std::size_t kMaxReplyBytes = std::size_t{8} * 1024 * 1024;
// Counted in bytes, and applied to a raw body, not to a message found in the service's JSON.
constexpr std::size_t kMaxServiceMessage = 300;
// send opens its failure text with this and answered_status looks for the same opening, so the
// status number must follow it directly.
constexpr std::string_view kAnsweredHttp = "The AI service answered HTTP ";

// Rate limiting and server-side trouble may pass; other failures, such as 400 or 401, are reported
// at once.
bool retryable(long status) {
  return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

// Retry-After in either of its forms (seconds, or an HTTP date), else 1 s then 2 s; never more
// than kMaxRetryWait, so a service asking for minutes turns into a failure we report instead.
milliseconds retry_wait(const support::http::Response& response, int retry) {
  milliseconds wait = std::chrono::seconds(1 << retry);
  if (const auto header = response.header("retry-after")) {
    const std::string value(support::text::trim(*header));
    const bool digits =
        !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
      // At most six digits reach std::stol, so it cannot overflow; a longer number is beyond the
      // limit anyway.
      wait =
          value.size() > 6 ? milliseconds(kMaxRetryWait) : std::chrono::seconds(std::stol(value));
    } else if (const auto when = support::http::parse_date(value)) {
      wait = std::chrono::duration_cast<milliseconds>(*when - clock::now());
    }
  }
  // A Retry-After date already past gives a negative wait, which becomes zero here.
  return std::clamp(wait, milliseconds(0), milliseconds(kMaxRetryWait));
}

// What the service said about its failure: the protocols' {"error": {"message": ...}}, or the
// start of whatever else it sent.
std::string service_message(const support::http::Response& response) {
  const Json body = support::json_input::parse<Json>(response.body);
  if (body.is_object()) {
    if (const auto error = body.find("error"); error != body.end()) {
      if (error->is_string()) return error->get<std::string>();
      if (error->is_object()) {
        if (std::string message = support::json_file::text_member(*error, "message");
            !message.empty())
          return message;
      }
    }
    for (const char* name : {"message", "detail"}) {
      if (std::string message = support::json_file::text_member(body, name); !message.empty())
        return message;
    }
  }
  std::string plain(support::text::trim(response.body));
  // The cut may fall inside a multi-byte character, so the UTF-8 repair has to come after it.
  if (plain.size() > kMaxServiceMessage) plain = plain.substr(0, kMaxServiceMessage) + "...";
  return support::text::to_valid_utf8(plain);
}

// A service may echo the key it refused, and this text goes to logs and dialogs.
std::string without_key(std::string message, const std::string& key) {
  // This also covers an empty key, which would be found at every position and keep the loop below
  // running forever.
  if (key.size() < 4) return message;
  for (auto at = message.find(key); at != std::string::npos; at = message.find(key, at)) {
    message.replace(at, key.size(), "***");
  }
  return message;
}

support::http::Response send(const ChatModel& model, support::http::Request request) {
  request.max_bytes = kMaxReplyBytes;
  // The request carries the key: a redirect would hand it to whatever address the answer names,
  // over plain http too. A model's endpoint answers where it was asked.
  request.follow_redirects = false;
  // kMaxRetries counts repeats, so up to kMaxRetries + 1 requests are made. An exception from the
  // request itself is not caught here and ends the loop.
  for (int retry = 0;; ++retry) {
    support::http::Response response = support::http::request(request);
    // Checked before the status, so a cut-off body is never parsed as a reply, and an oversized
    // error is not asked for again.
    if (response.truncated) {
      fail(ErrorKind::kLlm, "The AI service sent a reply larger than 8 MB.");
    }
    if (response.status >= 200 && response.status < 300) return response;
    if (retryable(response.status) && retry < kMaxRetries) {
      const milliseconds wait = retry_wait(response, retry);
      support::logger::log_debug("The AI service answered HTTP {}; asking again in {} ms.",
                                 response.status, wait.count());
      clock::sleep_for(wait);
      continue;
    }
    const std::string message = service_message(response);
    fail(ErrorKind::kLlm, without_key(std::string(kAnsweredHttp) + std::to_string(response.status) +
                                          (message.empty() ? "." : ": " + message),
                                      model.api_key));
  }
}

// A null schema asks for a free reply. Every provider other than kGoogleGenAI is spoken to in the
// OpenAI protocol.
Json ask(const ChatModel& model, std::string_view prompt, const RecordSchema* schema) {
  if (model.provider == Provider::kGoogleGenAI) {
    const support::http::Response response =
        send(model, gemini_chat::build_request(model, prompt, schema));
    return gemini_chat::reply_message(response.body);
  }
  const support::http::Response response =
      send(model, openai_chat::build_request(model, prompt, schema));
  return openai_chat::reply_message(response.body);
}

[[noreturn]] void does_not_fit(const RecordSchema& schema, const std::string& why) {
  fail(ErrorKind::kLlm, "The model's reply does not fit " + schema.name + ": " + why);
}

// Builds a new record with exactly the schema's fields. With fields "skills" and "titles",
// {"skills": ["C++"], "x": 1} becomes {"skills": ["C++"], "titles": []}: the unknown member is
// dropped and the missing one becomes an empty list, as a null would. One item that is not a
// string rejects the whole reply.
Json fit(const Json& value, const RecordSchema& schema) {
  if (!value.is_object()) does_not_fit(schema, "it is not a JSON object.");
  Json record = Json::object();
  for (const RecordField& field : schema.fields) {
    Json list = Json::array();
    if (const auto it = value.find(field.name); it != value.end() && !it->is_null()) {
      if (!it->is_array()) does_not_fit(schema, field.name + " is not a list.");
      for (const Json& item : *it) {
        if (!item.is_string()) does_not_fit(schema, field.name + " holds something not a text.");
        list.push_back(item);
      }
    }
    record[field.name] = std::move(list);
  }
  return record;
}

}  // namespace

Json invoke(const ChatModel& model, std::string_view prompt) { return ask(model, prompt, nullptr); }

std::optional<long> answered_status(const std::exception& error) {
  const auto* ours = dynamic_cast<const Error*>(&error);
  if (!ours || ours->kind != ErrorKind::kLlm) return std::nullopt;
  const std::string_view text = ours->what();
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  if (text.rfind(kAnsweredHttp, 0) != 0) return std::nullopt;
  long status = 0;
  for (const char c : text.substr(kAnsweredHttp.size())) {
    if (c < '0' || c > '9') break;
    // "503: busy" is read as 5, 50, 503 and stops at the colon. The limit below ends a long run of
    // digits before it can overflow.
    status = status * 10 + (c - '0');
    if (status > 999) return std::nullopt;
  }
  // Having no digits leaves 0, so it is refused here along with numbers too small to be a status.
  return status >= 100 ? std::optional<long>(status) : std::nullopt;
}

Json invoke_structured(const ChatModel& model, std::string_view prompt,
                       const RecordSchema& schema) {
  const std::string reply = message_text(ask(model, prompt, &schema));
  const Json value = support::json_input::parse<Json>(reply);
  // fit would refuse this too, but as not being an object; checking first names the real cause.
  if (value.is_discarded()) does_not_fit(schema, "it is not JSON.");
  return fit(value, schema);
}

}  // namespace corvane::ai
