#pragma once
// Shared test helpers: a scratch folder, scoped environment changes and a product layout whose
// data folder is that scratch folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/product.h"

namespace corvane::testing_support {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Sets (or, with nullopt, unsets) one environment variable and restores it on destruction.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

void write_text(const fs::path& path, std::string_view text);
std::string read_text(const fs::path& path);

// Makes product::current() describe a run whose data folder (and resource folder) is `dir`.
void use_data_dir(const fs::path& dir, std::string server_url = "");

}  // namespace corvane::testing_support
