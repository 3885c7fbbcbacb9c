// The update check: version comparison, and what counts as a published release.
#include "panel/updater.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/loopback_server.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;

TEST(Updater, VersionsCompareNumberByNumber) {
  struct Case {
    const char* latest;
    const char* current;
    bool newer;
  };
  const Case cases[] = {
      {"1.10.0", "1.9.9", true},      {"1.2.0", "1.2", true},
      {"1.2", "1.2", false},          {"1.2", "1.2.0", false},
      {"0.9", "1.0", false},          {"2", "1.9", true},
      {"1.0.1", "1.0.0-beta", false}, {"v1.1", "1.0", false},
      {"1..2", "1.0", false},         {"", "1.0", false},
      {"1.0", "0.0.0", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(panel::updater::is_newer(c.latest, c.current), c.newer)
        << c.latest << " vs " << c.current;
  }
}

// The version a /version reply names: 2 to 6 dot-joined groups of digits, whatever its length.
// A version 30,000 characters long once overflowed the stack of the pattern matcher.
TEST(Updater, ReleaseVersionsAreCheckedWithoutLimitsOfTheirLength) {
  // On its own this is a single group and is refused; with ".1" it makes two groups and is
  // accepted. The row ending in ".x" fails only at its last character, after both long groups have
  // been walked through.
  const std::string long_digits(30000, '1');
  struct Case {
    std::string version;
    bool accepted;
  };
  const Case cases[] = {
      {"1.2", true},
      {"1.2.3.4.5.6", true},
      {"1.2.3.4.5.6.7", false},
      {"1", false},
      {"1..2", false},
      {"1.2.", false},
      {".1.2", false},
      {"v1.2", false},
      {"1.2-beta", false},
      {" 1.2 ", true},
      {"", false},
      {long_digits, false},
      {long_digits + ".1", true},
      {long_digits + "." + long_digits + ".x", false},
  };
  for (const Case& c : cases) {
    // The body is built with dump() so that every version arrives as a properly quoted JSON
    // string. The spaces in " 1.2 " are trimmed before the check, which is why that row is
    // accepted.
    const auto release = panel::updater::release_of(Json{{"version", c.version}}.dump(), "site");
    // The message is cut to 40 characters, or a failing long row would print tens of thousands of
    // digits.
    EXPECT_EQ(release.has_value(), c.accepted) << c.version.substr(0, 40);
  }
  // Too long to compare as numbers: never offered as newer.
  EXPECT_FALSE(panel::updater::is_newer(long_digits + ".1", "1.0"));
}

// The download link goes onto the dashboard: only a web address does.
TEST(Updater, OnlyAWebAddressBecomesTheDownloadLink) {
  // The version is fixed at a valid "2.0", so a release comes back and only the link depends on
  // the arguments.
  const auto link = [](const char* given, const char* fallback) {
    return panel::updater::release_of(Json{{"version", "2.0"}, {"download_url", given}}.dump(),
                                      fallback)
        ->download_url;
  };
  EXPECT_EQ(link("https://corvane.example/get", "https://corvane.example"),
            "https://corvane.example/get");
  // The fallback replaces an empty link only. A link with another scheme gives an empty result,
  // even though a usable fallback was passed.
  EXPECT_EQ(link("javascript:alert(document.cookie)", "https://corvane.example"), "");
  EXPECT_EQ(link("data:text/html,<b>x</b>", "https://corvane.example"), "");
  EXPECT_EQ(link("", "https://corvane.example"), "https://corvane.example");
  // The fallback goes through the same check as the given link, so a file address ends up empty
  // too.
  EXPECT_EQ(link("", "file:///tmp/x"), "");
}

class LatestRelease : public testing::Test {
 protected:
  // Serves `body` (with `status`) as the service's /version.
  void serve(int status, std::string body) {
    auto s = std::make_unique<httplib::Server>();
    // The handler keeps its own copies of status and body, because serve() has returned by the
    // time a request arrives. The counter and the user agent are written through this, into the
    // running test.
    s->Get("/version", [status, body, this](const httplib::Request& req, httplib::Response& res) {
      ++asked_;
      user_agent_ = req.get_header_value("User-Agent");
      res.status = status;
      res.set_content(body, "application/json");
    });
    // Assigning here also ends the server of an earlier serve() call. The data directory is set up
    // afterwards because the address to store is that of the new server.
    service_ = std::make_unique<fixtures::LoopbackServer>(std::move(s));
    testing_support::use_data_dir(dir_.path(), service_->url());
  }
  // Json is the ordered type, so comparing a whole reply also checks the order of its keys.
  Json check() { return Json::parse(panel::updater::update_check().body); }

  testing_support::TempDir dir_;
  std::unique_ptr<fixtures::LoopbackServer> service_;
  int asked_ = 0;
  std::string user_agent_;
};

TEST_F(LatestRelease, RepliesThatCountAsARelease) {
  // The spaces around the version are dropped, and 10.0.1 counts as newer than 9.9.9 although it
  // sorts lower as text.
  serve(200, R"({"version": " 10.0.1 ", "download_url": "https://example.org/get"})");
  EXPECT_EQ(check(), (Json{{"current", "9.9.9"},
                           {"latest", "10.0.1"},
                           {"download_url", "https://example.org/get"},
                           {"update_available", true}}));
  EXPECT_EQ(user_agent_, "CorvaneTest/9.9.9");
  serve(200, R"({"version": "9.9.9"})");  // no link: the service itself
  EXPECT_EQ(check()["download_url"], service_->url());
  EXPECT_EQ(check()["update_available"], false);
}

TEST_F(LatestRelease, EverythingElseIsNoReleaseAndNoError) {
  // The reply keeps its four keys when there is no release: latest and download_url become null
  // instead of disappearing.
  const Json none{{"current", "9.9.9"},
                  {"latest", nullptr},
                  {"download_url", nullptr},
                  {"update_available", false}};
  struct Case {
    int status;
    std::string body;
  };
  // The rows cover malformed versions, a version given as a number, a JSON list, a page that is
  // not JSON, and a failing status. The last two bodies hold a valid version, so only the status
  // 500 and the size of over 4,100 bytes can turn them down.
  const Case cases[] = {
      {200, R"({"version": "v10.0"})"},
      {200, R"({"version": "10.0-beta"})"},
      {200, R"({"version": "10"})"},
      {200, R"({"version": "1.2.3.4.5.6.7"})"},
      {200, R"({"version": 10.1})"},
      {200, "[\"10.0\"]"},
      {200, "<html>captive portal</html>"},
      {500, R"({"version": "10.0"})"},
      {200, R"({"version": "10.0", "pad": ")" + std::string(4100, 'x') + "\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    serve(c.status, c.body);
    EXPECT_EQ(check(), none);
  }
  testing_support::use_data_dir(dir_.path());  // no service address: nothing is asked
  // The loop above has raised the counter and its last server is still running, so the count must
  // restart for the zero below to prove that no request was sent.
  asked_ = 0;
  EXPECT_EQ(check(), none);
  EXPECT_EQ(asked_, 0);
}

}  // namespace
}  // namespace corvane
