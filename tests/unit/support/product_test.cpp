// The run mode, the folders and product.json: resolved from given inputs, not this process's.
#include "support/product.h"

#include <gtest/gtest.h>

#include <map>

#include "core/error.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

using testing_support::TempDir;
using testing_support::write_text;
namespace fs = std::filesystem;

// Resolves the product information from inputs made up by each test: an executable path,
// environment variables, a working folder, a home folder and a platform. Layout names the places
// of an installed copy and of a source checkout under one scratch root, and inputs() packs the
// values for resolve. Tests then write a product.json or a marker file where resolve looks, and
// compare the folders, names and addresses it returns. As nothing is taken from the real process,
// the rules of each platform can be run on any of them.
struct Layout {
  TempDir root;
  // Just a path: the tests never create the program file. The resource folder is found from its
  // location, bin/corvane leading to share/corvane beside bin.
  fs::path install_bin() const { return root / "install/bin/corvane"; }
  fs::path install_share() const { return root / "install/share/corvane"; }
  fs::path checkout() const { return root / "checkout"; }
  fs::path build_exe() const { return root / "checkout/build/corvane"; }
};

// The map is captured by value, so the getenv function keeps working after this call has returned.
support::product::Inputs inputs(
    const fs::path& exe, std::map<std::string, std::string> env, const fs::path& cwd,
    const fs::path& home,
    support::product::Platform platform = support::product::Platform::kLinux) {
  return support::product::Inputs{
      .executable = exe,
      .getenv = [env](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        // An unset variable gives nullopt, which keeps it distinct from one that is set but empty.
        if (it == env.end()) return std::nullopt;
        return it->second;
      },
      .working_dir = cwd,
      .home = home,
      .platform = platform,
  };
}

// The share folder exists but holds no product.json, so name, version and data folder come from
// built-in defaults instead of an error.
TEST(Product, InstalledCopyWithoutProductJsonUsesEveryFallback) {
  Layout l;
  fs::create_directories(l.install_share());
  const auto info =
      support::product::resolve(inputs(l.install_bin(), {}, l.root.path(), l.root / "home"));
  EXPECT_TRUE(info.FROZEN);
  EXPECT_EQ(info.RESOURCE_DIR, l.install_share());
  EXPECT_EQ(info.APP_NAME, "Corvane");
  EXPECT_EQ(info.VERSION, "0.0.0");
  EXPECT_EQ(info.SERVER_URL, "");
  EXPECT_EQ(info.DATA_DIR, l.root / "home/.local/share/Corvane");
  // The test creates no home folder, so resolve itself must have made the whole chain of folders.
  EXPECT_TRUE(fs::is_directory(info.DATA_DIR));
  EXPECT_EQ(info.USER_CONFIG_PATH, info.DATA_DIR / "user_config.json");
  EXPECT_EQ(info.RESUME_PATH, info.DATA_DIR / "resume.pdf");
  EXPECT_EQ(info.CHROME_PROFILE_DIR, info.DATA_DIR / "chrome-profile");
}

// The marker lies beside the executable and holds the path of the checkout. Resources and user
// data then both live in that checkout rather than under the home folder, and FROZEN is false.
TEST(Product, BuildTreeMarkerMeansRunningFromSource) {
  Layout l;
  write_text(l.checkout() / "product.json", R"({"app_name": "Tessary", "version": "1.2.3"})");
  // The written line break must be stripped when read, or the path would name no existing folder
  // and the copy would count as installed.
  write_text(l.build_exe().parent_path() / support::product::kSourceTreeMarker,
             l.checkout().string() + "\n");
  const auto info =
      support::product::resolve(inputs(l.build_exe(), {}, l.root.path(), l.root / "home"));
  EXPECT_FALSE(info.FROZEN);
  EXPECT_EQ(info.RESOURCE_DIR, l.checkout());
  EXPECT_EQ(info.DATA_DIR, l.checkout());
  EXPECT_EQ(info.APP_NAME, "Tessary");
  EXPECT_EQ(info.VERSION, "1.2.3");
}

// A marker counts only while the folder it names exists; a program copied to another machine with
// its marker therefore behaves as installed.
TEST(Product, MarkerNamingAMissingFolderCountsAsInstalled) {
  Layout l;
  write_text(l.install_bin().parent_path() / support::product::kSourceTreeMarker,
             "/no/such/checkout\n");
  const auto info =
      support::product::resolve(inputs(l.install_bin(), {}, l.root.path(), l.root / "home"));
  EXPECT_TRUE(info.FROZEN);
}

// CORVANE_DATA_DIR comes first, trimmed and made absolute against the working folder: " data/here
// " gives cwd/data/here. Without it the platform's usual place applies, and the folder there is
// named by data_dir_name, then app_name, then the default.
TEST(Product, DataFolderResolution) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    support::product::Platform platform;
    const char* product_json;
    const char* expected;  // relative to the scratch root
  };
  const Case cases[] = {
      {"blank override is ignored",
       {{"CORVANE_DATA_DIR", "   "}},
       support::product::Platform::kLinux,
       "{}",
       "home/.local/share/Corvane"},
      {"relative override is made absolute",
       {{"CORVANE_DATA_DIR", " data/here "}},
       support::product::Platform::kLinux,
       "{}",
       "cwd/data/here"},
      {"XDG_DATA_HOME wins on Linux",
       {{"XDG_DATA_HOME", "/XDG"}},
       support::product::Platform::kLinux,
       "{}",
       "/XDG/Corvane"},
      {"empty XDG_DATA_HOME falls back",
       {{"XDG_DATA_HOME", ""}},
       support::product::Platform::kLinux,
       "{}",
       "home/.local/share/Corvane"},
      {"data_dir_name names the folder",
       {},
       support::product::Platform::kLinux,
       R"({"app_name": "Shown", "data_dir_name": "Stored"})",
       "home/.local/share/Stored"},
      {"app_name when no data_dir_name",
       {},
       support::product::Platform::kLinux,
       R"({"app_name": "Shown"})",
       "home/.local/share/Shown"},
      {"macOS",
       {},
       support::product::Platform::kMacOS,
       "{}",
       "home/Library/Application Support/Corvane"},
      {"Windows APPDATA",
       {{"APPDATA", "/AD"}},
       support::product::Platform::kWindows,
       "{}",
       "/AD/Corvane"},
      {"Windows without APPDATA",
       {},
       support::product::Platform::kWindows,
       "{}",
       "home/AppData/Roaming/Corvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scratch root per row, so a folder made by one row cannot satisfy the check of the
    // next.
    Layout l;
    write_text(l.install_share() / "product.json", c.product_json);
    // Absolute paths in the table stand for folders under the scratch root.
    auto env = c.env;
    for (auto& [key, value] : env) {
      // "/XDG" becomes XDG under the scratch root. The test for an empty value comes first because
      // value[0] is read next, and such values are passed on unchanged.
      if (!value.empty() && value[0] == '/') value = (l.root.path() / value.substr(1)).string();
    }
    const auto info = support::product::resolve(
        inputs(l.install_bin(), env, l.root / "cwd", l.root / "home", c.platform));
    // The leading slash has to go before joining: with an absolute path on the right, the /
    // operator of fs::path drops the left side, and the scratch root would be lost.
    const std::string expected =
        c.expected[0] == '/' ? std::string(c.expected).substr(1) : std::string(c.expected);
    EXPECT_EQ(info.DATA_DIR, l.root / expected);
    EXPECT_TRUE(fs::is_directory(info.DATA_DIR));
  }
}

TEST(Product, ServerUrlLosesTrailingSlashesAndTheEnvironmentWins) {
  struct Case {
    const char* product_json;
    std::map<std::string, std::string> env;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"server_url": "https://svc.example/"})", {}, "https://svc.example"},
      {R"({"server_url": "https://svc.example//"})", {}, "https://svc.example"},
      {R"({"server_url": "https://svc.example/"})",
       {{"CORVANE_SERVER_URL", "http://127.0.0.1:9/"}},
       "http://127.0.0.1:9"},
      {R"({"server_url": "https://svc.example"})",
       {{"CORVANE_SERVER_URL", ""}},
       "https://svc.example"},
      {R"({"server_url": 42})", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product_json);
    Layout l;
    write_text(l.install_share() / "product.json", c.product_json);
    const auto info =
        support::product::resolve(inputs(l.install_bin(), c.env, l.root.path(), l.root / "h"));
    EXPECT_EQ(info.SERVER_URL, c.expected);
  }
}

// The site address loses its trailing slash like the server address, while the e-mail address is
// passed on as written.
TEST(Product, SiteUrlAndSupportEmail) {
  Layout l;
  write_text(l.install_share() / "product.json",
             R"({"site_url": "https://site.example/", "support_email": "help@site.example"})");
  const auto info =
      support::product::resolve(inputs(l.install_bin(), {}, l.root.path(), l.root / "h"));
  EXPECT_EQ(info.SITE_URL, "https://site.example");
  EXPECT_EQ(info.SUPPORT_EMAIL, "help@site.example");
}

// A data folder that cannot be created is an Error thrown by resolve, not a silent change to
// another folder.
TEST(Product, DataFolderThatCannotBeMadeEndsStartUpWithTheReason) {
  Layout l;
  write_text(l.root / "blocker", "a file where a folder should go");
  // The override is relative, so the working folder has to be the scratch root here: that puts
  // "data" below the plain file "blocker", where no folder can be made.
  EXPECT_THROW(
      support::product::resolve(inputs(l.install_bin(), {{"CORVANE_DATA_DIR", "blocker/data"}},
                                       l.root.path(), l.root / "h")),
      Error);
}

}  // namespace
}  // namespace corvane
