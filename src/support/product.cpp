#include "support/product.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/error.h"
#include "platform/accounts.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/json_file.h"
#include "support/text.h"

namespace corvane::support::product {
namespace {

std::string trim_text(std::string_view s) { return std::string(text::trim(s)); }

std::string strip_trailing_slashes(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string member_or(const std::map<std::string, std::string>& product, const std::string& key,
                      std::string fallback) {
  const auto it = product.find(key);
  if (it == product.end() || it->second.empty()) return fallback;
  return it->second;
}

std::optional<std::string> nonempty_env(const Inputs& in, const char* name) {
  auto value = in.getenv(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// The source root named by the build's marker, when this executable runs from a build tree.
std::optional<fs::path> source_root_from_marker(const fs::path& executable) {
  const auto text = files::read_file(executable.parent_path() / kSourceTreeMarker);
  if (!text) return std::nullopt;
  const fs::path root = trim_text(*text);
  std::error_code ec;
  // A marker naming a folder that is no longer there counts as no marker, so the copy is then
  // treated as installed.
  if (root.empty() || !fs::is_directory(root, ec)) return std::nullopt;
  return root;
}

std::map<std::string, std::string> read_product(const fs::path& resource_dir) {
  std::map<std::string, std::string> product;
  // Kept in a local: items() of a temporary would dangle inside the loop.
  const auto parsed = json_file::read_object(resource_dir / "product.json");
  for (const auto& [key, value] : parsed.items()) {
    // Members that are not strings are dropped, so a "version" written as the number 2 ends up as
    // "0.0.0" in resolve().
    if (value.is_string()) product[key] = value.get<std::string>();
  }
  return product;
}

fs::path platform_base_dir(const Inputs& in) {
  switch (in.platform) {
    case Platform::kWindows:
      if (auto appdata = nonempty_env(in, "APPDATA")) return *appdata;
      return in.home / "AppData" / "Roaming";
    case Platform::kMacOS:
      return in.home / "Library" / "Application Support";
    case Platform::kLinux:
      break;
  }
  if (auto xdg = nonempty_env(in, "XDG_DATA_HOME")) return *xdg;
  return in.home / ".local" / "share";
}

fs::path resolve_data_dir(const Inputs& in, const Info& info) {
  const std::string override_dir = trim_text(in.getenv("CORVANE_DATA_DIR").value_or(""));
  // An absolute override replaces working_dir altogether, while a relative one is joined to it:
  // "../data" from /srv/app gives /srv/data.
  if (!override_dir.empty()) return (in.working_dir / override_dir).lexically_normal();
  if (!info.FROZEN) return info.RESOURCE_DIR;
  return platform_base_dir(in) / member_or(info.PRODUCT, "data_dir_name", info.APP_NAME);
}

Inputs process_inputs() {
  const fs::path exe = platform::process::executable_of(platform::process::current_id())
                           .value_or(fs::current_path() / "corvane");
  return Inputs{
      .executable = exe,
      .getenv = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string(v);
      },
      .working_dir = fs::current_path(),
      .home = platform::accounts::home_folder(),
      .platform = kThisPlatform,
  };
}

std::mutex g_mutex;
std::unique_ptr<Info> g_info;

}  // namespace

Info resolve(const Inputs& in) {
  Info info;
  const auto source_root = source_root_from_marker(in.executable);
  info.FROZEN = !source_root.has_value();
  info.RESOURCE_DIR =
      source_root ? *source_root
                  : (in.executable.parent_path() / ".." / "share" / "corvane").lexically_normal();
  info.PRODUCT = read_product(info.RESOURCE_DIR);
  info.APP_NAME = member_or(info.PRODUCT, "app_name", "Corvane");
  info.VERSION = member_or(info.PRODUCT, "version", "0.0.0");
  info.SERVER_URL = strip_trailing_slashes(
      nonempty_env(in, "CORVANE_SERVER_URL").value_or(member_or(info.PRODUCT, "server_url", "")));
  info.SUPPORT_EMAIL = member_or(info.PRODUCT, "support_email", "");
  info.SITE_URL = strip_trailing_slashes(member_or(info.PRODUCT, "site_url", ""));
  info.DATA_DIR = resolve_data_dir(in, info);
  std::error_code ec;
  fs::create_directories(info.DATA_DIR, ec);
  if (ec) {
    fail(ErrorKind::kIo,
         "Could not create the data folder \"" + info.DATA_DIR.string() + "\": " + ec.message());
  }
  // The data folder holds the profile, the history, the logs and screenshots of filled-in
  // forms: only its owner may look inside.
  platform::file::keep_to_owner(info.DATA_DIR);
  info.RESUME_PATH = info.DATA_DIR / "resume.pdf";
  info.CHROME_PROFILE_DIR = info.DATA_DIR / "chrome-profile";
  info.USER_CONFIG_PATH = info.DATA_DIR / "user_config.json";
  return info;
}

const Info& current() {
  const std::lock_guard lock(g_mutex);
  // resolve() runs with g_mutex held, so nothing it calls may call current() or user_agent(),
  // which would lock it again. If it throws, g_info stays null and the next call tries anew.
  if (!g_info) g_info = std::make_unique<Info>(resolve(process_inputs()));
  return *g_info;
}

// Reads the environment at each call, unlike the cached Info. A value of just blanks or slashes is
// reduced to nothing and gives the default.
std::string linkedin_url() {
  const char* value = std::getenv("CORVANE_LINKEDIN_URL");
  std::string base = strip_trailing_slashes(trim_text(value ? value : ""));
  return base.empty() ? std::string("https://www.linkedin.com") : base;
}

std::string job_url(std::string_view job_id) {
  return linkedin_url() + "/jobs/view/" + std::string(job_id);
}

std::string user_agent() {
  const Info& info = current();
  return info.APP_NAME + "/" + info.VERSION;
}

// Replacing g_info destroys the old Info, so references that current() gave out earlier must not
// be used afterwards.
void set_for_test(Info info) {
  const std::lock_guard lock(g_mutex);
  g_info = std::make_unique<Info>(std::move(info));
}

}  // namespace corvane::support::product
