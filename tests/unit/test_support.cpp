/*
 * Gives tests surroundings of their own. TempDir and ScopedEnv undo their work in their
 * destructors, so they last as long as the object that made them. use_data_dir undoes nothing when
 * it returns, so a later test that needs another folder has to call it again.
 */
#include "unit/test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "settings/sections.h"

namespace corvane::testing_support {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
  // mkdtemp replaces the X characters in this buffer, so the path is stored only after the call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // A null result leaves `saved_` empty, so the destructor unsets the variable.
  if (const char* old = std::getenv(name)) saved_ = old;
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void use_data_dir(const fs::path& dir, std::string server_url) {
  product::Info info;
  info.FROZEN = false;
  info.RESOURCE_DIR = dir;
  info.APP_NAME = "CorvaneTest";
  info.VERSION = "9.9.9";
  info.SERVER_URL = std::move(server_url);
  info.DATA_DIR = dir;
  info.RESUME_PATH = dir / "resume.pdf";
  info.CHROME_PROFILE_DIR = dir / "chrome-profile";
  info.USER_CONFIG_PATH = dir / "user_config.json";
  product::set_for_test(std::move(info));
  settings::reset_for_test();
}

}  // namespace corvane::testing_support
