/*
 * Turns the stored résumé or a LinkedIn profile into a model-written version and reports how many
 * uses are left. Both rewrite routes check the day's limit first, then gather text and refuse it
 * when it is too short, and only then share one path: ask the model, parse and clean its answer,
 * count the use, reply. A PDF that can't be read becomes empty text, so it meets the same length
 * checks as a missing one.
 */
#include "panel/rewrites.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "core/error.h"
#include "panel/boost.h"
#include "panel/model_request.h"
#include "panel/pdf_text.h"
#include "support/files.h"
#include "support/json_input.h"
#include "support/product.h"
#include "support/text.h"
#include "support/utf8.h"

namespace corvane::panel::rewrites {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr std::size_t kMaxTextCharacters = 12000;
constexpr std::size_t kMinResumeCharacters = 200;
constexpr std::size_t kMinProfileCharacters = 150;

// The refusal both rewrites give once boost::left reports nothing remaining, sent before any text
// is read or the model is asked.
Reply locked() {
  return json_reply(402,
                    Json{{"error", "limit"},
                         {"locked", true},
                         {"message", "That's enough rewrites for today. Come back tomorrow."}});
}

// The text of a PDF, or "" when it cannot be read.
std::string text_or_empty(const fs::path& path) {
  try {
    return text_of_pdf(path);
  } catch (const Error&) {
    return "";
  }
}

// The résumé's text, "" when there is none or it cannot be read.
std::string resume_text() {
  const fs::path& path = support::product::current().RESUME_PATH;
  std::error_code ignored;
  return fs::exists(path, ignored) ? text_or_empty(path) : "";
}

std::string boost_ai(std::string_view prompt, const std::string& text) {
  // Prompt and text are joined with nothing between them, so any separator has to be the prompt's
  // own ending. Only the text is cut, never the prompt.
  return model_request::ask(std::string(prompt) + support::utf8::prefix(text, kMaxTextCharacters),
                            {.temperature = 0.3, .max_tokens = 1500});
}

// The model's answer parsed and cleaned, counted as one use; 502 for any failure.
Reply rewrite(std::string_view kind, std::string_view prompt, const std::string& text,
              const std::vector<std::string>& required, Json (*clean)(const Json&)) {
  Json answer;
  try {
    answer = clean(boost::parse_reply(boost_ai(prompt, text), required));
  } catch (const std::exception& e) {
    return error_reply(502,
                       std::string("Couldn't rewrite it just now: ") + e.what() + " Try again.");
  }
  // Reached only after the answer was parsed and cleaned, so a failed request or an unusable
  // answer costs the user nothing.
  boost::record(kind);
  Json reply{{"ok", true}};
  for (auto& [key, value] : answer.items()) reply[key] = value;
  // Read after the use is recorded, so the page gets the count with this rewrite included. Being
  // set last, it also wins over a "limits" key in the answer.
  reply["limits"] = boost::status();
  return json_reply(200, reply);
}

// The text of an uploaded profile PDF; its temporary copy is removed whatever happens.
std::string uploaded_profile_text(const std::string& bytes) {
  const fs::path path = support::product::current().DATA_DIR / "linkedin-profile.upload";
  // Declared before the write, so the file is removed even if writing throws. It refers to the
  // path above, which outlives it, and runs only after the returned text has been extracted.
  struct Remove {
    const fs::path& path;
    ~Remove() {
      std::error_code ignored;
      fs::remove(path, ignored);
    }
  } remove_after{path};
  support::files::write_file_atomic(path, bytes);
  return text_or_empty(path);
}

// The value 0 to 15 of a hex digit in either case, or -1 for another character, which the caller
// uses to leave a malformed escape as it stands.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of `name` in an application/x-www-form-urlencoded body; nullopt when absent.
std::optional<std::string> urlencoded_field(std::string_view body, std::string_view name) {
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    const std::size_t equals = pair.find('=');
    // A name without "=" still matches and gives an empty value; the first match wins.
    if (pair.substr(0, equals) != name) continue;
    std::string value;
    const std::string_view raw =
        equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '+') {
        value += ' ';
      } else if (raw[i] == '%' && i + 2 < raw.size() && hex_value(raw[i + 1]) >= 0 &&
                 hex_value(raw[i + 2]) >= 0) {
        // "%41" gives 4 * 16 + 1 = 65, "A". Each escape yields one byte, so "%C3%A9" becomes the
        // two UTF-8 bytes of "é". A cut-off "%4" at the end is kept literally.
        value += static_cast<char>(hex_value(raw[i + 1]) * 16 + hex_value(raw[i + 2]));
        i += 2;
      } else {
        value += raw[i];
      }
    }
    return value;
  }
  return std::nullopt;
}

// The pasted profile text: "profile" of a JSON body, else of the form fields.
std::string pasted_profile(const Request& request) {
  std::string pasted;
  const Json body = support::json_input::parse<Json>(request.body);
  if (!body.is_discarded()) {
    if (body.is_object()) {
      if (const auto it = body.find("profile"); it != body.end() && !it->is_null()) {
        pasted = it->is_string() ? it->get<std::string>() : it->dump();
      }
    }
  } else if (request.form) {
    if (const FormPart* field = form_part(request, "profile")) pasted = field->data;
  } else {
    pasted = urlencoded_field(request.body, "profile").value_or("");
  }
  return std::string(support::text::trim(pasted));
}

}  // namespace

Reply boost_status() {
  std::error_code ignored;
  return json_reply(
      200, Json{{"has_resume", fs::exists(support::product::current().RESUME_PATH, ignored)},
                {"limits", boost::status()}});
}

Reply rewrite_resume() {
  if (boost::left("resume") <= 0) return locked();
  std::error_code ignored;
  if (!fs::exists(support::product::current().RESUME_PATH, ignored)) {
    return error_reply(400, "Upload your resume first (step 1).");
  }
  const std::string text = resume_text();
  if (support::text::length(text) < kMinResumeCharacters) {
    return error_reply(400,
                       "We couldn't read the text in your resume PDF (it may be a scan). Export it "
                       "as a text PDF and upload it again.");
  }
  return rewrite("resume", boost::RESUME_PROMPT, text, {"resume"}, boost::clean_resume);
}

Reply rewrite_linkedin(const Request& request) {
  if (boost::left("linkedin") <= 0) return locked();
  const FormPart* pdf = form_part(request, "profile_pdf");
  // Browsers send a part with an empty filename when no file was chosen; the pasted text is used
  // then.
  const bool has_pdf = pdf && !pdf->filename.empty();
  std::string text = has_pdf ? uploaded_profile_text(pdf->data) : pasted_profile(request);
  // The résumé replaces short text rather than adding to it. It needs only 150 characters here, so
  // one of 180 passes although rewrite_resume would refuse it.
  if (support::text::length(text) < kMinProfileCharacters) text = resume_text();
  if (support::text::length(text) < kMinProfileCharacters) {
    return error_reply(400,
                       "Upload your resume first (step 1), or paste your LinkedIn profile text.");
  }
  return rewrite("linkedin", boost::LINKEDIN_PROMPT, text, {"headline", "about"},
                 boost::clean_linkedin);
}

}  // namespace corvane::panel::rewrites
