// The Windows backends of the credential store and the login item, against the real Credential
// Manager and the real Run key of the user (under Wine, the prefix's).
#include <gtest/gtest.h>

#include <string>

#include "platform/credentials.h"
#include "platform/login_item.h"
#include "platform/process.h"

namespace corvane {
namespace {

// A name of this test's own: a person's real entry is never touched.
std::string own_name(const char* what) {
  return std::string("Corvane test ") + what + " " +
         std::to_string(platform::process::current_id());
}

TEST(RealCredentialManager, StoresReplacesFindsAndRemovesASecret) {
  const std::string service = own_name("service");
  // Characters that join service and account, and text beyond ASCII, must come back as stored.
  const std::string account = "job.seeker@example.com/é";
  const std::string secret = "pässwörd with spaces / and % signs";
  ASSERT_FALSE(platform::credentials::lookup(service, account));
  platform::credentials::store(service, account, secret);
  EXPECT_EQ(platform::credentials::lookup(service, account), secret);
  // Another account of the same service, and the service of the other, are other entries.
  EXPECT_FALSE(platform::credentials::lookup(service, "someone.else@example.com"));
  EXPECT_FALSE(platform::credentials::lookup(service + "/job.seeker@example.com", "é"));
  platform::credentials::store(service, account, "second");
  EXPECT_EQ(platform::credentials::lookup(service, account), "second");
  EXPECT_TRUE(platform::credentials::remove(service, account));
  EXPECT_FALSE(platform::credentials::lookup(service, account));
  EXPECT_FALSE(platform::credentials::remove(service, account)) << "nothing left to remove";
}

TEST(RealRunKey, ALoginItemIsSetFoundAndDeleted) {
  const std::string name = own_name("login item");
  ASSERT_FALSE(platform::login_item::run_value_exists(name));
  ASSERT_TRUE(
      platform::login_item::set_run_value(name, "\"C:\\Program Files\\Corvane\\corvane.exe\""));
  EXPECT_TRUE(platform::login_item::run_value_exists(name));
  platform::login_item::delete_run_value(name);
  EXPECT_FALSE(platform::login_item::run_value_exists(name));
  platform::login_item::delete_run_value(name);  // a missing value is no error
}

}  // namespace
}  // namespace corvane
