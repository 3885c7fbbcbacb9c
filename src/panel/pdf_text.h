#pragma once
// panel/pdf_text.h: the plain reading-order text of a PDF's first pages, for the résumé
// autofill and the rewrites.
// State: none of its own; the PDF library's global set-up, made once. Threads: any; reads are
// serialised, as the PDF library's shared state is not meant for parallel loading.

#include <filesystem>
#include <string>

namespace corvane::panel {

// Whether this build reads text from PDFs at all: the Windows build has no PDF library yet.
bool reads_pdf_text();

// How many pages text_of_pdf reads at most.
inline constexpr int kPdfTextPages = 6;

// The text of the first kPdfTextPages pages of the PDF at `path` (all pages when fewer; a page
// without text gives empty text), pages joined by a line feed and the whole trimmed.
// Throws Error(kPdf) when the file cannot be read as a PDF or is locked with a password, and
// always where reads_pdf_text() is false.
std::string text_of_pdf(const std::filesystem::path& path);

}  // namespace corvane::panel
