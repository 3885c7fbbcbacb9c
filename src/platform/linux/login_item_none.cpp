// Linux has no Run key: the login item functions find nothing and change nothing.
#include "platform/login_item.h"

namespace corvane::platform::login_item {

bool run_value_exists(const std::string& /*name*/) { return false; }
bool set_run_value(const std::string& /*name*/, const std::string& /*data*/) { return false; }
void delete_run_value(const std::string& /*name*/) {}

}  // namespace corvane::platform::login_item
