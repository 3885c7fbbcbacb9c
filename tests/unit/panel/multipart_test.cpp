// The multipart forms browsers send with a file in them, and the malformed ones nobody should
// be able to slip past the parser.
#include "panel/multipart.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using panel::multipart::parse;

// Builds multipart bodies by hand and checks what the parser makes of them. form appends the
// closing delimiter to parts that come from file_part or a literal, and parse gets the body
// together with a Content-Type value naming the boundary. A well-formed body must give a list of
// parts, a malformed one an empty optional.
constexpr const char* kType = "multipart/form-data; boundary=----WebKitFormBoundaryAbC";

std::string form(const std::string& parts) { return parts + "------WebKitFormBoundaryAbC--\r\n"; }

std::string file_part(const std::string& name, const std::string& filename,
                      const std::string& data) {
  // A delimiter is two dashes plus the boundary, so the four dashes in kType become six here. The
  // CRLF after data belongs to the next delimiter and must not come back as part of the data.
  return "------WebKitFormBoundaryAbC\r\nContent-Disposition: form-data; name=\"" + name +
         "\"; filename=\"" + filename + "\"\r\nContent-Type: application/pdf\r\n\r\n" + data +
         "\r\n";
}

TEST(Multipart, ReadsFieldsAndFilesWithTheirBytesIntact) {
  // Binary data holding CRLFs, dashes and a near-boundary must come out unchanged.
  const std::string data("%PDF-1.7\r\n--\r\n----WebKitFormBoundaryAb\0\xFF tail", 40);
  // The file data holds a NUL, which is why its string is built with an explicit length. Its
  // near-boundary lacks two leading dashes and the final C, so it must not end the part.
  const std::string body = form(
      "------WebKitFormBoundaryAbC\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n"
      "hello\r\n" +
      file_part("resume", "r\xC3\xA9sum\xC3\xA9.pdf", data));
  const auto parts = parse(kType, body);
  ASSERT_TRUE(parts.has_value());
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[0].name, "note");
  EXPECT_FALSE((*parts)[0].filename.has_value());
  EXPECT_EQ((*parts)[0].data, "hello");
  EXPECT_EQ((*parts)[1].name, "resume");
  EXPECT_EQ((*parts)[1].filename, "r\xC3\xA9sum\xC3\xA9.pdf");
  EXPECT_EQ((*parts)[1].content_type, "application/pdf");
  EXPECT_EQ((*parts)[1].data, data);
  EXPECT_EQ(panel::multipart::find(*parts, "resume"), &(*parts)[1]);
  EXPECT_EQ(panel::multipart::find(*parts, "missing"), nullptr);
}

TEST(Multipart, AcceptsQuotedBoundariesPreamblesAndEmptyFileNames) {
  const std::string quoted = "multipart/form-data; boundary=\"----WebKitFormBoundaryAbC\"";
  const auto parts = parse(quoted, "preamble text\r\n" + form(file_part("resume", "", "")));
  ASSERT_TRUE(parts.has_value());
  ASSERT_EQ(parts->size(), 1u);
  // An empty filename is still present, unlike the absent one of a plain field, so a caller can
  // tell a blank file input from text.
  EXPECT_EQ((*parts)[0].filename, "");
  EXPECT_EQ((*parts)[0].data, "");
}

TEST(Multipart, RefusesWhatIsNotAWellFormedForm) {
  const std::string good = form(file_part("resume", "a.pdf", "x"));
  // HeadersWithoutBlankLine runs its header straight into the closing delimiter, and
  // NoClosingDelimiter is a good part that never went through form.
  const struct {
    const char* name;
    std::string content_type;
    std::string body;
  } cases[] = {
      {"NotMultipart", "application/json", good},
      {"NoBoundary", "multipart/form-data", good},
      {"OtherBoundary", "multipart/form-data; boundary=zzz", good},
      {"NoClosingDelimiter", kType, file_part("resume", "a.pdf", "x")},
      {"HeadersWithoutBlankLine", kType,
       form("------WebKitFormBoundaryAbC\r\nContent-Disposition: form-data; name=\"a\"\r\n")},
      {"PartWithoutName", kType,
       form("------WebKitFormBoundaryAbC\r\nContent-Type: text/plain\r\n\r\nx\r\n")},
      {"Empty", kType, ""},
      {"BoundaryTooLong", "multipart/form-data; boundary=" + std::string(300, 'b'), good},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parse(c.content_type, c.body).has_value());
  }
}

}  // namespace
}  // namespace corvane
