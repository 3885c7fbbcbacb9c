#pragma once
// panel/resume_upload.h: POST /api/resume: the résumé the bot attaches to applications, checked
// for being a real PDF, stored as resume.pdf, and mined by the language model to fill in the
// profile.
// State: none; resume.pdf.upload exists only while one upload is examined. Threads: a request
// thread; the model request can hold it for up to 90 s.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "panel/reply.h"

namespace corvane::panel::resume_upload {

// The prompt the profile extraction sends, followed by the résumé's text.
extern const std::string_view kExtractionPrompt;

// What the first bytes of a file that is not a PDF most likely are, in the words of the refusal
// ("a photo, not a PDF", ...), looked at in this order: a zip container (Word, Pages), a web
// page, a JPEG or PNG photo, anything else.
std::string_view not_pdf_kind(std::string_view head);

// The profile the model read from `resume_text`: a JSON object (an answer that is valid JSON but
// no object gives an empty one). Throws Error with a message for the user when the model cannot
// be asked or its answer holds no object or unparsable JSON.
nlohmann::ordered_json extract_profile(const std::string& resume_text);

// The profile in a model's answer: the span from its first "{" to its last "}" as a JSON object
// (valid JSON of another kind gives an empty one). Throws Error(kLlm) with a message for the
// user when there is no such span or it is not valid JSON.
nlohmann::ordered_json profile_of_reply(std::string_view answer);

// The settings update {section: {key: value}} that an extracted profile gives.
nlohmann::ordered_json profile_to_config(const nlohmann::ordered_json& profile);

// The whole upload, from the multipart form with the file in the field "resume".
Reply upload_resume(const Request& request);

}  // namespace corvane::panel::resume_upload
