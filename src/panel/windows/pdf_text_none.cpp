// No PDF library builds for Windows with MinGW-w64 here (poppler has none), so the Windows build
// reads no résumé text: the panel says so, and the person fills in the profile by hand.
#include "core/error.h"
#include "panel/pdf_text.h"

namespace corvane::panel {

bool reads_pdf_text() { return false; }

std::string text_of_pdf(const std::filesystem::path&) {
  fail(ErrorKind::kPdf, "this version of the program reads no text from PDF files");
}

}  // namespace corvane::panel
