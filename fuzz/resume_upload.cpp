// The résumé upload as the route receives it: the parts of a multipart form (the input holds
// each part as name, file name, content type and bytes, cut at 0x1F and 0x1E), sniffed, read as a
// PDF by poppler when it is one, and refused in words when it is not.
#include "panel/resume_upload.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz/fuzz_support.h"
#include "panel/reply.h"

using namespace corvane;

namespace {

// poppler builds its global tables (font names, Unicode maps) when the first document opens and
// drops them when the last one closes, so every input would pay for building them again. One
// document kept open for the whole run keeps them, and the inputs are read as they are.
const char kSmallestPdf[] =
    "%PDF-1.4\n"
    "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
    "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
    "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>endobj\n"
    "trailer<</Root 1 0 R>>\n%%EOF\n";

void drop_library_message(const std::string&, void*) {}

void keep_poppler_tables() {
  // The product drops poppler's complaints the same way; this one is about the missing xref.
  poppler::set_debug_error_function(drop_library_message, nullptr);
  static const std::unique_ptr<poppler::document> kept(
      poppler::document::load_from_raw_data(kSmallestPdf, sizeof kSmallestPdf - 1));
  if (!kept) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)fuzz::data_dir();
  keep_poppler_tables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  (void)panel::resume_upload::not_pdf_kind(bytes);
  panel::Request request{
      .method = "POST", .path = "/api/resume", .content_type = "multipart/form-data; boundary=x"};
  request.form.emplace();
  for (const std::string& part : fuzz::pieces(bytes, '\x1e')) {
    auto fields = fuzz::pieces(part, '\x1f');
    fields.resize(4);
    request.form->push_back(
        {.name = fields[0], .filename = fields[1], .content_type = fields[2], .data = fields[3]});
  }
  const panel::Reply reply = panel::resume_upload::upload_resume(request);
  if (reply.status < 200 || reply.status >= 600 || reply.status == 500) std::abort();
  return 0;
}
