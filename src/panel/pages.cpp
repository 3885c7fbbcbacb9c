/*
 * Builds the replies for the panel's pages and their assets from the product's resource folder.
 * static_file checks the name, reads the bytes and picks the content type by suffix; page reads a
 * template and replaces its {{name}} marks with HTML-escaped values. Files are read anew on each
 * call, and nothing is kept between calls.
 */
#include "panel/pages.h"

#include <optional>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::panel::pages {
namespace {

// Where Debian's libjs-chart.js puts the chart library the history page draws with.
constexpr const char* kSystemChartJs = "/usr/share/javascript/chart.js/chart.min.js";

// A file of the pages' own styles and scripts, from the resource folder's "static" folder; the
// chart library from the system when the installation carries no copy of its own.
}  // namespace

Reply static_file(const std::string& name) {
  // With no slash among the allowed characters and no dot in front, the name can only mean an
  // entry directly in "static", not ".." or a subfolder.
  const bool plain = !name.empty() && name.front() != '.' &&
                     name.find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyz"
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") == std::string::npos;
  if (!plain) return error_reply(404, "There is nothing at this address.");
  std::optional<std::string> bytes =
      support::files::read_file(support::product::current().RESOURCE_DIR / "static" / name);
  // The installation's own copy wins; the system's is tried only when that one cannot be read.
  if (!bytes && name == "chart.min.js") bytes = support::files::read_file(kSystemChartJs);
  if (!bytes) return error_reply(404, "There is nothing at this address.");
  const auto ends_with = [&](std::string_view suffix) { return name.ends_with(suffix); };
  const char* type = ends_with(".css")   ? "text/css; charset=utf-8"
                     : ends_with(".js")  ? "text/javascript; charset=utf-8"
                     : ends_with(".svg") ? "image/svg+xml"
                     : ends_with(".png") ? "image/png"
                                         : "application/octet-stream";
  return Reply{.status = 200, .body = std::move(*bytes), .content_type = type};
}

Reply page(const std::string& template_name, const std::string& token) {
  const auto& info = support::product::current();
  const auto text = support::files::read_file(info.RESOURCE_DIR / "templates" / template_name);
  if (!text) {
    return Reply{.status = 500,
                 .body = "This page is missing from the installation. Reinstall the app.",
                 .content_type = "text/plain; charset=utf-8"};
  }
  // A template can use only these names. site_url falls back to the server's address when the
  // product sets none.
  const std::vector<std::pair<std::string, std::string>> variables = {
      {"token", token},
      {"app_name", info.APP_NAME},
      {"version", info.VERSION},
      {"support_email", info.SUPPORT_EMAIL},
      {"website", info.SERVER_URL},
      {"site_url", info.SITE_URL.empty() ? info.SERVER_URL : info.SITE_URL},
  };
  std::string out;
  std::size_t at = 0;
  while (true) {
    const auto open = text->find("{{", at);
    if (open == std::string::npos) break;
    const auto close = text->find("}}", open + 2);
    // An opening mark without its closing one ends the search, and the append after the loop
    // copies the rest as plain text.
    if (close == std::string::npos) break;
    out.append(*text, at, open - at);
    std::string name = text->substr(open + 2, close - open - 2);
    name.erase(0, name.find_first_not_of(' '));
    // For a mark holding only spaces the name is already empty here; npos + 1 wraps to 0, so the
    // erase does nothing.
    name.erase(name.find_last_not_of(' ') + 1);
    bool known = false;
    for (const auto& [key, value] : variables) {
      if (key == name) {
        out += support::text::html_escaped(value);
        known = true;
      }
    }
    // An unknown mark stays in the page as written, braces included.
    if (!known) out.append(*text, open, close + 2 - open);
    // The search goes on in the template, not in the output, so a value that itself contains {{ is
    // not expanded. For "{{ token }}" at 0, close is 9 and the next search starts at 11.
    at = close + 2;
  }
  out.append(*text, at, std::string::npos);
  return Reply{.status = 200, .body = out, .content_type = "text/html; charset=utf-8"};
}

}  // namespace corvane::panel::pages
