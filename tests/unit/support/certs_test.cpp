// The combined CA file and the trust set, proved against a real TLS server on loopback whose
// certificate comes from a throw-away CA.
#include "support/certs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "fixtures/loopback_server.h"
#include "fixtures/test_ca.h"
#include "fixtures/test_support.h"
#include "support/http.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing_support::read_text;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::use_data_dir;
using testing_support::write_text;

// Runs an HTTPS server whose certificate is signed by a fresh CA that no public bundle holds. A
// request therefore succeeds only if the code under test has put that CA into its trust.
class Trust : public testing::Test {
 protected:
  void SetUp() override {
    use_data_dir(dir_.path());
    ca_ = fixtures::make_test_ca(dir_ / "ca");
    // The leading line makes this copy differ from the system's file, so a comparison shows that
    // the copy was used. PEM readers skip text outside the certificate blocks.
    write_text(dir_ / "bundle.pem", "# public bundle\n" + read_text(public_bundle()));
    auto server =
        std::make_unique<httplib::SSLServer>(ca_.server_cert.c_str(), ca_.server_key.c_str());
    server->Get("/version", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"version": "1.0.0"})", "application/json");
    });
    server_ = std::make_unique<fixtures::LoopbackServer>(std::move(server), "https");
  }
  // The installed trust belongs to the process, not to the fixture, so it is reset before the next
  // test.
  void TearDown() override { support::certs::reset_for_test(); }

  // The path where Debian-based systems keep their CA bundle.
  static fs::path public_bundle() { return "/etc/ssl/certs/ca-certificates.crt"; }

  // Builds sources whose bundle and output folder are both in the temporary folder; the tests vary
  // just the extra roots.
  support::certs::Sources sources(fs::path extra) const {
    return support::certs::Sources{.public_bundles = {dir_ / "bundle.pem"},
                                   .extra_roots = std::move(extra),
                                   .folder = dir_.path()};
  }

  // Makes a real request and reports whether the certificate was accepted. A failure for another
  // reason, such as a refused connection, fails the test through the checks below instead of
  // passing as "not trusted".
  bool verifies() const {
    try {
      return support::http::request({.url = server_->url() + "/version"}).status == 200;
    } catch (const Error& e) {
      EXPECT_EQ(e.kind, ErrorKind::kNetwork);
      EXPECT_THAT(e.what(), testing::HasSubstr("certificate"));
      return false;
    }
  }

  TempDir dir_;
  fixtures::TestCa ca_;
  std::unique_ptr<fixtures::LoopbackServer> server_;
};

TEST_F(Trust, CombinedFileIsBundleThenGenYRootsAndBecomesSslCertFile) {
  // Both variables start unset because install() respects a user's own settings and would
  // otherwise not set SSL_CERT_FILE.
  ScopedEnv file("SSL_CERT_FILE", std::nullopt), dir("SSL_CERT_DIR", std::nullopt);
  // The two bytes before ROOTS are a UTF-8 letter; they must be gone from the combined file, which
  // takes just the ASCII part of the extra roots.
  write_text(dir_ / "gen-y.pem", "GEN-Y \xc3\xa9ROOTS\n");
  support::certs::install(sources(dir_ / "gen-y.pem"));
  // The process id in the name keeps two running processes from writing the same file.
  const fs::path expected = dir_ / ("corvane-cacert-" + std::to_string(getpid()) + ".pem");
  ASSERT_EQ(support::certs::ca_file(), expected);
  // A newline is put between the parts, so that a bundle without a final one cannot run into the
  // next certificate's first line.
  EXPECT_EQ(read_text(expected), read_text(dir_ / "bundle.pem") + "\nGEN-Y ROOTS\n");
  EXPECT_STREQ(std::getenv("SSL_CERT_FILE"), expected.c_str());
  const auto info = support::certs::info();
  EXPECT_EQ(info["ca_file"], expected.string());
  EXPECT_EQ(info["env_file"], expected.string());
  EXPECT_EQ(info["gen_y_roots"], true);
  EXPECT_EQ(info["patched"], true);
  std::vector<std::string> keys;
  for (const auto& [key, value] : info.items()) keys.push_back(key);
  // ElementsAre also checks the order, so the report's keys must keep this sequence.
  EXPECT_THAT(keys,
              testing::ElementsAre("openssl", "ca_file", "gen_y_roots", "env_file", "patched"));
  EXPECT_THAT(info["openssl"].get<std::string>(), testing::StartsWith("OpenSSL 3"));
}

TEST_F(Trust, MissingGenYFileStillGivesACombinedFile) {
  ScopedEnv file("SSL_CERT_FILE", std::nullopt), dir("SSL_CERT_DIR", std::nullopt);
  support::certs::install(sources(dir_ / "absent.pem"));
  ASSERT_TRUE(support::certs::ca_file().has_value());
  // The separating newline is written even with nothing after it.
  EXPECT_EQ(read_text(*support::certs::ca_file()), read_text(dir_ / "bundle.pem") + "\n");
  EXPECT_EQ(support::certs::info()["gen_y_roots"], false);
}

TEST_F(Trust, NoPublicBundleLeavesTheDefaultTrust) {
  ScopedEnv file("SSL_CERT_FILE", std::nullopt), dir("SSL_CERT_DIR", std::nullopt);
  // The extra roots do exist here. They must not become a CA file by themselves, since that would
  // replace the default trust with this one CA.
  support::certs::install(
      {.public_bundles = {dir_ / "none.pem"}, .extra_roots = ca_.ca_cert, .folder = dir_.path()});
  EXPECT_FALSE(support::certs::ca_file().has_value());
  EXPECT_EQ(std::getenv("SSL_CERT_FILE"), nullptr);
  EXPECT_TRUE(support::certs::info()["ca_file"].is_null());
  EXPECT_EQ(support::certs::info()["patched"], false);
}

// Each row puts the CA in one place, or in none. The refusals come last, after rows that
// succeeded, so trust left over from an earlier install() would show up as a wrong success.
TEST_F(Trust, RequestVerifiesOnlyWhenTheCaIsInOneOfTheTrustedPlaces) {
  const fs::path hashed = dir_ / "hashed";
  fs::create_directories(hashed);
  // OpenSSL looks up a CA in a folder by file name: the hash of its subject, then a number
  // starting at .0. Under its own name the certificate would not be found.
  fs::copy_file(ca_.ca_cert, hashed / (ca_.ca_subject_hash + ".0"));
  struct Case {
    const char* name;
    bool in_ca_file;
    std::optional<std::string> cert_file;
    std::optional<std::string> cert_dir;
    bool verifies;
  };
  const Case cases[] = {
      {"in the combined file", true, std::nullopt, std::nullopt, true},
      {"in the user's SSL_CERT_FILE", false, ca_.ca_cert.string(), std::nullopt, true},
      {"in the user's SSL_CERT_DIR", false, std::nullopt, hashed.string(), true},
      {"in none", false, std::nullopt, std::nullopt, false},
      {"folder that does not exist", false, std::nullopt, (dir_ / "nowhere").string(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv file("SSL_CERT_FILE", c.cert_file), dir("SSL_CERT_DIR", c.cert_dir);
    // With the absent file a combined file can still be built, but the test CA is not in it, so
    // success has to come from the user's variable.
    support::certs::install(sources(c.in_ca_file ? ca_.ca_cert : dir_ / "absent.pem"));
    EXPECT_EQ(verifies(), c.verifies);
    // The user's own settings are left as they were.
    if (c.cert_file) {
      EXPECT_EQ(std::getenv("SSL_CERT_FILE"), *c.cert_file);
    }
    if (c.cert_dir) {
      // The user set just the folder, and install() must not add a file variable beside it.
      EXPECT_EQ(std::getenv("SSL_CERT_FILE"), nullptr);
    }
  }
}

TEST_F(Trust, SharedClientBuiltBeforeInstallUsesTheNewTrust) {
  ScopedEnv file("SSL_CERT_FILE", std::nullopt), dir("SSL_CERT_DIR", std::nullopt);
  EXPECT_FALSE(verifies());  // builds this thread's shared connection with the old trust
  support::certs::install(sources(ca_.ca_cert));
  // Same thread and same address as the refused request. Had the connection kept its old trust,
  // this would fail as before.
  EXPECT_TRUE(verifies());
}

TEST_F(Trust, MakeContextVerifiesPeersAndTrustsTheCombinedFile) {
  ScopedEnv file("SSL_CERT_FILE", std::nullopt), dir("SSL_CERT_DIR", std::nullopt);
  support::certs::install(sources(ca_.ca_cert));
  const auto ctx = support::certs::make_context();
  // Masked because the verify mode is a set of flags and others may be on as well.
  EXPECT_EQ(SSL_CTX_get_verify_mode(ctx.get()) & SSL_VERIFY_PEER, SSL_VERIFY_PEER);
  // Here the extra CA is passed as PEM text rather than as a file; this checks that a context is
  // built from it.
  const auto with_data = support::certs::make_context({.cadata = read_text(ca_.ca_cert)});
  EXPECT_NE(with_data.get(), nullptr);
}

// The panel and the bot each keep their own file while both run; a file whose process ended
// (a killed bot) goes at the next start, files that are not ours stay.
TEST(TrustFiles, EachRunningProcessHasItsOwnFileAndEndedOnesAreRemoved) {
  TempDir dir;
  write_text(dir / "bundle.pem", "bundle\n");
  write_text(dir / "tessary-cacert-notapid.pem", "not ours\n");
  // Two pipes set the order: on the first the child reports that its file is installed, on the
  // second the parent lets it end. Without them the child could be gone before the parent's
  // install() runs.
  int written[2], done[2];
  ASSERT_EQ(pipe(written), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    support::certs::install({.public_bundles = {dir / "bundle.pem"}, .folder = dir.path()});
    char byte = support::certs::ca_file() ? 'y' : 'n';
    (void)!write(written[1], &byte, 1);
    (void)!read(done[0], &byte, 1);  // alive until the parent has installed its own
    // Leaves without running destructors; a normal return would let the child's copy of the
    // TempDir clean up the folder the parent is still using.
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(written[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  const fs::path child_file = dir / ("corvane-cacert-" + std::to_string(child) + ".pem");
  const fs::path own_file = dir / ("corvane-cacert-" + std::to_string(getpid()) + ".pem");
  support::certs::install({.public_bundles = {dir / "bundle.pem"}, .folder = dir.path()});
  // The child is still blocked on its read, so its file belongs to a running process and has to
  // survive the parent's install().
  EXPECT_TRUE(fs::exists(child_file));
  EXPECT_TRUE(fs::exists(own_file));
  (void)!write(done[1], "x", 1);
  int status = 0;
  // The child must be reaped, not just finished: until then its process id still exists in the
  // system's table.
  waitpid(child, &status, 0);
  for (int fd : {written[0], written[1], done[0], done[1]}) close(fd);
  // An earlier version named the file after another product; its ended process's file goes too.
  const fs::path earlier_file = dir / ("tessary-cacert-" + std::to_string(child) + ".pem");
  write_text(earlier_file, "an earlier version's\n");
  // The cleanup happens inside install(), so it is called again now that the child has ended.
  support::certs::install({.public_bundles = {dir / "bundle.pem"}, .folder = dir.path()});
  EXPECT_FALSE(fs::exists(child_file));
  EXPECT_FALSE(fs::exists(earlier_file));
  EXPECT_TRUE(fs::exists(own_file));
  // The prefix matches, but there is no process id in the name, so the file does not count as one
  // of ours.
  EXPECT_TRUE(fs::exists(dir / "tessary-cacert-notapid.pem"));
  support::certs::reset_for_test();
}

// The runtime folder is used only if it is closed to others: mode 0700 is accepted, 0705 is
// refused and the data folder is taken instead.
TEST(TrustFiles, FileGoesToThePrivateRuntimeFolderElseTheDataFolder) {
  TempDir data, runtime;
  use_data_dir(data.path());
  struct Case {
    fs::perms mode;
    bool runtime_used;
  };
  for (const Case c :
       {Case{fs::perms::owner_all, true},
        Case{fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec, false}}) {
    // The mode is set anew on the same folder in each round, so the permissions are the one thing
    // that differs.
    fs::permissions(runtime.path(), c.mode);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_EQ(support::certs::default_sources().folder,
              c.runtime_used ? runtime.path() : data.path());
  }
  ScopedEnv unset("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(support::certs::default_sources().folder, data.path());
}

}  // namespace
}  // namespace corvane
