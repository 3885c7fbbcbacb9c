#pragma once
// panel/pages.h: the two pages and their assets: templates of the resource folder rendered with
// the page variables, each escaped for HTML, and the static styles and scripts.
// State: none. Threads: any.

#include <string>

#include "panel/reply.h"

namespace corvane::panel::pages {

// Renders a template of the resource folder's templates/ with the page variables (the session
// token among them); a plain 500 reply when the template cannot be read.
Reply page(const std::string& template_name, const std::string& token);

// A file of the resource folder's "static" folder (the chart library from the system when the
// installation carries no copy); 404 for any other name.
Reply static_file(const std::string& name);

}  // namespace corvane::panel::pages
