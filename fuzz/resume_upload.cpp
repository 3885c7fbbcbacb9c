// The résumé upload as the route receives it: the parts of a multipart form (the input holds
// each part as name, file name, content type and bytes, cut at 0x1F and 0x1E), sniffed, read as a
// PDF by poppler when it is one, and refused in words when it is not.
#include "panel/resume_upload.h"

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.h"
#include "panel/reply.h"

using namespace corvane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)fuzz::data_dir();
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
