/*
 * Stores an uploaded résumé and turns its text into a settings update. upload_resume drives it:
 * the bytes go to a pending file, are checked for a PDF marker and read as text, and only then
 * replace the stored résumé. The text then passes through extract_profile, profile_of_reply and
 * profile_to_config, each working on the result of the one before. The file and its path are saved
 * before the model is asked, so a failed request costs the auto-fill but not the résumé.
 */
#include "panel/resume_upload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/error.h"
#include "panel/model_request.h"
#include "panel/pdf_text.h"
#include "panel/settings_api.h"
#include "settings/sections.h"
#include "settings/table.h"
#include "support/files.h"
#include "support/json_file.h"
#include "support/json_input.h"
#include "support/product.h"
#include "support/text.h"
#include "support/utf8.h"

namespace corvane::panel::resume_upload {

// profile_to_config reads these same key names, and a key it doesn't find counts as empty, so a
// renamed key here drops its detail without an error. The lengths given are only requests to the
// model; the code cuts the values again. The résumé's text is appended directly after the last
// line.
const std::string_view kExtractionPrompt =
    R"(Extract the job seeker's details from this resume. Reply with ONE JSON object and nothing else, using exactly these keys:
{
  "first_name": "", "middle_name": "", "last_name": "",
  "phone_number": "digits only, include country/area code if shown",
  "street": "", "current_city": "", "state": "", "zipcode": "", "country": "",
  "years_of_experience": 0,
  "linkedin_url": "", "website": "",
  "recent_employer": "",
  "headline": "one-line professional headline, max 120 characters",
  "summary": "3 sentence first-person professional summary",
  "cover_letter": "short generic first-person cover letter, max 900 characters, no placeholders",
  "about": "dense plain-text profile for answering job application questions: every skill, tool, language, certification, degree (with field and year), each job (title, company, years, key achievements). Max 3000 characters.",
  "search_terms": ["3 to 6 job titles this person should search for on LinkedIn"],
  "has_masters": false
}
Use "" / 0 / false when the resume doesn't say. years_of_experience is total full-time professional years as a whole number.

RESUME:
)";

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The whole "%PDF-" marker has to lie within these bytes, though not at the start: junk before it
// is tolerated.
constexpr std::size_t kHeadBytes = 2048;
// With 199 characters the upload ends without a model request; with 200 it goes on.
constexpr std::size_t kMinTextCharacters = 200;
// Limits what is sent to the model, not the stored PDF.
constexpr std::size_t kMaxResumeCharacters = 20000;
constexpr std::size_t kTextLimit = 4000;

constexpr const char* kChooseFile = "Choose your resume PDF first.";
constexpr const char* kNeedsPdfName =
    "Your resume needs to be a PDF. In Word or Google Docs use File > Download/Save as PDF.";
// Also the answer for a PDF that opens without trouble but yields too little text.
constexpr const char* kSavedUnreadable =
    "Resume saved: it will be attached to your applications. We couldn't read its text (scanned "
    "or locked PDF), so fill in the Profile tab by hand.";
constexpr const char* kSavedNoReader =
    "Resume saved: it will be attached to your applications. On Windows this version of Corvane "
    "cannot read the text of a PDF, so fill in the Profile tab by hand.";
constexpr const char* kSavedFilled =
    "Resume saved and your profile was filled in. Check the Profile and Search tabs.";

// The upload's file while it is examined: removed on every way out unless it was moved into
// place.
class PendingUpload {
 public:
  // Takes only the path, so it can be built before the file exists.
  explicit PendingUpload(fs::path path) : path_(std::move(path)) {}
  // A copy would own the same path, and the first of the two destroyed would remove the other's
  // file.
  PendingUpload(const PendingUpload&) = delete;
  PendingUpload& operator=(const PendingUpload&) = delete;
  ~PendingUpload() {
    std::error_code ignored;
    // The error_code form keeps the destructor from throwing; a file that was never written is no
    // problem either.
    if (!moved_) fs::remove(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  void move_to(const fs::path& target) {
    // Throws when the rename fails, which leaves moved_ false, so the destructor still removes the
    // file. A rename needs both paths on one file system.
    fs::rename(path_, target);
    moved_ = true;
  }

 private:
  fs::path path_;
  bool moved_ = false;
};

bool ends_with_pdf(const std::string& name) {
  // The size test comes first because size() - 4 would wrap around for a shorter name. "CV.PDF"
  // passes.
  return name.size() >= 4 &&
         support::text::equal_ignoring_case(std::string_view(name).substr(name.size() - 4), ".pdf");
}

// A value's text: empty for missing, null or "", else its text form trimmed and cut to `limit`.
std::string text_of(const Json& profile, const char* key, std::size_t limit = kTextLimit) {
  const auto it = profile.find(key);
  if (it == profile.end() || it->is_null()) return "";
  // The model may answer with a bare number where text was asked for: a zipcode of 12345 becomes
  // "12345".
  const std::string form = it->is_string() ? it->get<std::string>() : it->dump();
  // Trimmed before the cut, so leading blanks don't use up the limit.
  return support::utf8::prefix(support::text::trim(form), limit);
}

// years_of_experience as a whole number of years; nullopt for a value that is no number.
std::optional<long long> whole_years(const Json& profile) {
  const auto years = support::json_file::number_member(profile, "years_of_experience");
  if (!years || !std::isfinite(*years)) return std::nullopt;
  // 7.9 gives 7 and -2 gives 0. The cap at 1e15 keeps the cast within long long, as converting a
  // larger double than that type holds is undefined.
  return *years <= 0 ? 0 : static_cast<long long>(std::min(std::trunc(*years), 1e15));
}

// "+1 (555) 010-9999" becomes "15550109999"; text without digits gives "", which put_text then
// leaves out.
std::string digits_of(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

Json search_terms_of(const Json& profile) {
  Json terms = Json::array();
  const auto it = profile.find("search_terms");
  if (it == profile.end() || !it->is_array()) return terms;
  for (const Json& item : *it) {
    // Without this a null would be dumped as the word "null" and become a search term.
    if (item.is_null()) continue;
    std::string term = support::utf8::prefix(
        support::text::trim(item.is_string() ? item.get<std::string>() : item.dump()),
        static_cast<std::size_t>(settings::kListEntryAtMost));
    if (!term.empty()) terms.push_back(std::move(term));
    // Six is the most the prompt asks for. Only terms that were kept count, so blanks and nulls
    // among the first items don't reduce the number.
    if (terms.size() == 6) break;
  }
  return terms;
}

// At most kTextLimit characters, and never past the setting's own limit: a profile the bot would
// refuse at its start is no help.
std::size_t room_of(const char* section, const char* key) {
  const settings::Setting* setting = settings::find(section, key);
  // An unknown setting, or one whose at_most is not positive, falls back to the general limit. An
  // at_most of 120 gives 120, one of 10000 gives 4000.
  if (!setting || setting->at_most <= 0) return kTextLimit;
  return std::min(kTextLimit, static_cast<std::size_t>(setting->at_most));
}

// A detail the résumé lacks leaves its key out of the update instead of sending a blank value.
void put_text(Json& section, const char* key, const std::string& value) {
  if (!value.empty()) section[key] = value;
}

// Status 200 even without auto-fill, since the résumé itself is in place by the time this is
// called.
Reply saved(bool autofilled, const std::string& message) {
  return json_reply(200, Json{{"ok", true}, {"autofilled", autofilled}, {"message", message}});
}

}  // namespace

std::string_view not_pdf_kind(std::string_view head) {
  // rfind with position 0 matches only at the very start. The results are string literals, so the
  // returned view stays valid after `head` is gone.
  if (head.rfind("PK", 0) == 0) return "a Word or Pages file that was renamed to .pdf";
  const std::size_t first = head.find_first_not_of(" \t\r\n\f\v");
  if (first != std::string_view::npos && head[first] == '<') {
    return "a web page that was saved with a .pdf name";
  }
  if (head.rfind("\xFF\xD8\xFF", 0) == 0 || head.rfind("\x89PNG\r\n\x1A\n", 0) == 0) {
    return "a photo, not a PDF";
  }
  return "not a PDF inside";
}

Json extract_profile(const std::string& resume_text) {
  // Only the résumé's text is cut, before joining, so the instructions are always sent whole.
  const std::string content =
      std::string(kExtractionPrompt) + support::utf8::prefix(resume_text, kMaxResumeCharacters);
  return profile_of_reply(model_request::ask(content, {.temperature = 0}));
}

Json profile_of_reply(std::string_view answer) {
  // Models often put prose or a code fence around the object: from "Here: {...} Done" only the
  // braces and what they enclose remain. A stray brace in the prose widens the span and usually
  // ends in the parse error below.
  const std::size_t first = answer.find('{');
  const std::size_t last = answer.rfind('}');
  if (first == std::string::npos || last == std::string::npos || last < first) {
    fail(ErrorKind::kLlm, "The AI didn't return a profile. Try uploading again.");
  }
  try {
    const Json profile =
        support::json_input::parse_or_throw<Json>(answer.substr(first, last - first + 1));
    return profile.is_object() ? profile : Json::object();
  } catch (const Json::parse_error& e) {
    // The parser was given only the span, so the position counts from its first brace, not from
    // the start of the answer.
    fail(ErrorKind::kLlm, "The AI's answer was not valid JSON (it breaks off near character " +
                              std::to_string(e.byte) + ").");
  } catch (const Json::out_of_range&) {
    // The JSON library reports a number such as 1e999 with this type and not as a parse_error, so
    // it needs its own catch.
    fail(ErrorKind::kLlm, "The AI's answer holds a number too large to read.");
  }
}

Json profile_to_config(const Json& profile) {
  Json personals = Json::object();
  for (const char* key : {"first_name", "middle_name", "last_name", "street", "current_city",
                          "state", "zipcode", "country"}) {
    put_text(personals, key, text_of(profile, key, 120));
  }
  put_text(personals, "phone_number", digits_of(text_of(profile, "phone_number")));

  Json questions = Json::object();
  // Stored as text: 7.9 years becomes "7". A value that is no number leaves the key out.
  if (const auto years = whole_years(profile)) {
    questions["years_of_experience"] = std::to_string(*years);
  }
  // Left the key in the model's answer, right the key in the "questions" section; room_of needs
  // the right one to find the setting's limit.
  const std::pair<const char*, const char*> texts[] = {
      {"linkedin_url", "linkedIn"},           {"website", "website"},
      {"recent_employer", "recent_employer"}, {"headline", "linkedin_headline"},
      {"summary", "linkedin_summary"},        {"cover_letter", "cover_letter"},
      {"about", "user_information_all"},
  };
  for (const auto& [from, to] : texts) {
    put_text(questions, to, text_of(profile, from, room_of("questions", to)));
  }

  Json search = Json::object();
  put_text(search, "search_location", text_of(profile, "country", 60));
  if (Json terms = search_terms_of(profile); !terms.empty()) search["search_terms"] = terms;
  // Only a real JSON boolean counts; the string "true" is ignored.
  if (const auto masters = profile.find("has_masters");
      masters != profile.end() && masters->is_boolean()) {
    search["did_masters"] = *masters;
  }

  Json update = Json::object();
  for (auto& [name, section] : {std::pair{"personals", &personals},
                                std::pair{"questions", &questions}, std::pair{"search", &search}}) {
    // Empty sections are left out, so an empty profile gives an empty update.
    if (!section->empty()) update[name] = std::move(*section);
  }
  return update;
}

Reply upload_resume(const Request& request) {
  const FormPart* file = form_part(request, "resume");
  // Browsers send the part with an empty filename when no file was chosen.
  if (!file || file->filename.empty()) return error_reply(400, kChooseFile);
  if (!ends_with_pdf(file->filename)) return error_reply(400, kNeedsPdfName);
  // The profile it fills in would have to be written over settings the user still has there.
  if (const auto problem = settings::user_config_problem()) {
    return json_reply(409, Json{{"error", *problem}, {"damaged", "user_config.json"}});
  }

  const auto& info = support::product::current();
  // Built before the write, so that a write that throws is cleaned up too.
  PendingUpload upload(info.DATA_DIR / "resume.pdf.upload");
  support::files::write_file_atomic(upload.path(), file->data);
  const std::string_view head = std::string_view(file->data).substr(0, kHeadBytes);
  // Returning here removes the pending file and leaves an earlier résumé untouched.
  if (head.find("%PDF-") == std::string_view::npos) {
    return error_reply(400, "That file is " + std::string(not_pdf_kind(head)) +
                                ". Open your resume and use File > Save as / Download as PDF, "
                                "then upload that.");
  }
  std::string resume_text;
  try {
    // A failure only leaves resume_text empty: a scanned or locked PDF can still be attached, so
    // the upload goes on.
    resume_text = text_of_pdf(upload.path());
  } catch (const Error& e) {
    std::printf("Resume text could not be read: %s: %s\n", std::string(kind_name(e.kind)).c_str(),
                e.what());
    std::fflush(stdout);
  }
  // The file is put in place before the settings name its path.
  upload.move_to(info.RESUME_PATH);
  settings_api::write_user_config(
      Json{{"questions", {{"default_resume_path", info.RESUME_PATH.string()}}}});
  // Tested before the length: such a build has no text at all and would otherwise blame the PDF.
  if (!reads_pdf_text()) return saved(false, kSavedNoReader);
  if (support::text::length(resume_text) < kMinTextCharacters)
    return saved(false, kSavedUnreadable);

  Json update;
  try {
    update = profile_to_config(extract_profile(resume_text));
  } catch (const std::exception& e) {
    return saved(false, std::string("Resume saved, but auto-fill failed: ") + e.what() +
                            " You can fill in the Profile tab by hand.");
  }
  // Outside the try, so a failing write here is not reported as a failed auto-fill.
  settings_api::write_user_config(update, {"search.search_terms", "search.search_location"});
  return saved(true, kSavedFilled);
}

}  // namespace corvane::panel::resume_upload
