// PDF text through poppler.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <memory>
#include <mutex>

#include "core/error.h"
#include "panel/pdf_text.h"
#include "support/text.h"

namespace corvane::panel {
namespace {

// The library writes its complaints about damaged files to standard error; the caller reports
// what matters (no text) in its own words.
void drop_library_message(const std::string&, void*) {}

// One lock for the process: text_of_pdf holds it from start to end, so documents are read one at a
// time.
std::mutex& pdf_mutex() {
  static std::mutex m;
  return m;
}

std::string page_text(const poppler::document& document, int index) {
  // The caller owns the page it gets. A page that cannot be made adds empty text instead of
  // failing the whole document.
  const std::unique_ptr<poppler::page> page(document.create_page(index));
  if (!page) return "";
  // The empty rectangle asks for the whole page.
  const poppler::byte_array utf8 =
      page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace

bool reads_pdf_text() { return true; }

std::string text_of_pdf(const std::filesystem::path& path) {
  const std::lock_guard lock(pdf_mutex());
  // The initializer runs once, before the first document is loaded, so no load happens without the
  // handler. The comma gives the variable a value, as the setter returns none.
  static const bool quiet =
      (poppler::set_debug_error_function(drop_library_message, nullptr), true);
  (void)quiet;
  const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
  if (!document) fail(ErrorKind::kPdf, "the file cannot be read as a PDF");
  if (document->is_locked()) fail(ErrorKind::kPdf, "the PDF is locked with a password");
  const int pages = std::min(document->pages(), kPdfTextPages);
  std::string joined;
  for (int index = 0; index < pages; ++index) {
    // Keeps the last word of one page apart from the first of the next.
    if (index > 0) joined += '\n';
    joined += page_text(*document, index);
  }
  return std::string(support::text::trim(joined));
}

}  // namespace corvane::panel
