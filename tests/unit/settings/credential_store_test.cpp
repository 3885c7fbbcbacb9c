// The LinkedIn password in the operating system's credential store.
#include "settings/credential_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "fixtures/test_support.h"
#include "settings/sections.h"

namespace corvane {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::use_data_dir;
using testing_support::write_text;

// Run by ctest inside a private D-Bus session with gnome-keyring (tests/unit/with_keyring.sh).
TEST(RealSecretService, StoresReadsAndDeletesThePassword) {
  // ctest runs this only through the wrapper; anywhere else it must fail, never pass unseen.
  ASSERT_NE(std::getenv("CORVANE_TEST_KEYRING"), nullptr)
      << "run through tests/unit/with_keyring.sh, which starts a private Secret Service";
  TempDir dir;
  use_data_dir(dir.path());
  write_text(dir / "user_config.json", R"({"secrets": {"password": "from an older file"}})");

  settings::credential_store::store_password("s3cret pässword");
  EXPECT_EQ(settings::credential_store::stored_password(), "s3cret pässword");
  // The stored password wins over a member left in an older file.
  EXPECT_EQ(settings::read_snapshot().section("secrets")["password"], "s3cret pässword");

  settings::credential_store::store_password("changed");
  EXPECT_EQ(settings::credential_store::stored_password(), "changed");

  EXPECT_TRUE(settings::credential_store::delete_password());
  EXPECT_EQ(settings::credential_store::stored_password(), std::nullopt);
  EXPECT_FALSE(settings::credential_store::delete_password());
  EXPECT_EQ(settings::read_snapshot().section("secrets")["password"], "from an older file");
}

// Linux's store is a service that may be missing; Windows always has its Credential Manager.
#if !defined(_WIN32)
TEST(NoSecretService, StoringFailsWithAPlainMessageAndReadingFindsNothing) {
  TempDir dir;
  use_data_dir(dir.path());
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir / "no-bus").string());
  ScopedEnv display("DISPLAY", std::nullopt);
  try {
    settings::credential_store::store_password("secret");
    FAIL() << "storing must fail without a credential store";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::kKeyring);
    EXPECT_THAT(e.what(), testing::StartsWith("Your LinkedIn password could not be saved"));
    EXPECT_THAT(e.what(), testing::Not(testing::HasSubstr("secret\"")));
  }
  EXPECT_EQ(settings::credential_store::stored_password(), std::nullopt);
  // Nothing was written beside the settings as a fallback.
  EXPECT_FALSE(std::filesystem::exists(dir / "user_config.json"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            0);
  EXPECT_EQ(settings::read_snapshot().section("secrets")["password"], "");
}
#endif

}  // namespace
}  // namespace corvane
