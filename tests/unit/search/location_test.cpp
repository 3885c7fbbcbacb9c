// Location resolution: the offline tidy-up, the place comparison, the decision of check(), and
// the look-up against a fake LinkedIn search page on loopback.
#include "search/location.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "fixtures/loopback_server.h"
#include "fixtures/test_support.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing_support::ScopedEnv;

// The steps run in a fixed order: runs of white space become one space, the ends are trimmed,
// outer commas are removed, and the result is looked up among the shorthands ignoring case.
TEST(Normalize, TidiesAndSwapsShorthands) {
  struct Case {
    const char* typed;
    const char* sent;
  };
  // For "  ,London , " trimming leaves ",London ,", and removing the commas leaves "London " with
  // its space, as nothing trims again. Commas inside the text are untouched, so "Berlin,Germany"
  // gains no space. "la" is a shorthand, but "Los Angeles" written out is not and stays as typed.
  const Case cases[] = {
      {"  NYC  ", "New York City Metropolitan Area"},
      {"Dubai,  United Arab Emirates,", "Dubai, United Arab Emirates"},
      {"new\t york", "New York City Metropolitan Area"},  // runs of space become one first
      {"\xC2\xA0U.S.A.\xE2\x80\x83", "United States"},    // Unicode spaces are white space too
      {",uk,", "United Kingdom"},
      {"  ,London , ", "London "},  // a space uncovered by the comma stays
      {"Los Angeles", "Los Angeles"},
      {"la", "Los Angeles Metropolitan Area"},
      {"Berlin,Germany", "Berlin,Germany"},
      {"zürich", "zürich"},  // case is kept when no shorthand applies
      {"", ""},
      {" , ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(search::location::normalize(c.typed), c.sent);
  }
  // Guards the table itself: a shorthand stored in a form that normalize() cannot match would come
  // back unchanged and fail here.
  for (const auto& [shorthand, place] : search::location::ALIASES) {
    EXPECT_EQ(search::location::normalize(std::string(shorthand)), place) << shorthand;
  }
}

TEST(LooksRelated, ContainmentSharedWordsAndTranspositions) {
  struct Case {
    const char* asked;
    const char* got;
    bool related;
  };
  // Two places are related if one contains the other, if they share a word that counts, or if a
  // word is a reordering of the other's letters. "Lodnon" and "London" use the same letters, while
  // "Ely" and "Lye" do too but are too short. "Greater Paris Area" and "Paris Region" meet in
  // "Paris"; "Area" alone would not be enough. Blank text is related to nothing.
  const Case cases[] = {
      {"Untied States", "United States", true},  // a transposition
      {"Lodnon", "London, England", true},
      {"asdfgh", "United States", false},
      {"London", "London, England, United Kingdom", true},  // contained
      {" LONDON, England ", "london", true},
      {"ZÜRICH", "Zürich, Switzerland", true},  // containment folds Unicode case
      {"Greater Paris Area", "Paris Region", true},
      {"Greater Area", "Metropolitan City Area Region", false},  // fillers never count
      {"la", "Los Angeles", false},                              // two letters are no word
      {"Ely", "Lye", false},                                     // a reordering needs four letters
      {"", "United States", false},
      {"United States", "  ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.asked) + " / " + c.got);
    EXPECT_EQ(search::location::looks_related(c.asked, c.got), c.related);
    // The answer must not depend on which place was asked for, so every row is tried both ways
    // round.
    EXPECT_EQ(search::location::looks_related(c.got, c.asked), c.related);
  }
}

// typed and answer are the inputs; the other four fields are what check() must return. search is
// the tidied text, and linkedin is the name found, empty when unknown.
struct CheckCase {
  const char* typed;
  std::optional<std::string> answer;  // what LinkedIn names; nullopt: unreachable
  const char* search;
  std::optional<std::string> linkedin;
  bool ok;
  const char* save;
};

// googletest finds this by argument lookup and prints the typed text for a failing case, instead
// of the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.typed; }

class Check : public testing::TestWithParam<CheckCase> {};

TEST_P(Check, DecidesFromWhatLinkedInNames) {
  const CheckCase& c = GetParam();
  std::vector<std::string> asked;
  // Stands in for the web look-up and notes each place it is given. The list must hold exactly one
  // entry, so check() asks once, even for empty text. The view is copied into a string because it
  // may not outlive the call.
  const auto result = search::location::check(c.typed, [&](std::string_view place) {
    asked.emplace_back(place);
    return c.answer;
  });
  EXPECT_THAT(asked, testing::ElementsAre(c.search));  // the look-up sees what the bot sends
  EXPECT_EQ(result.search, c.search);
  EXPECT_EQ(result.linkedin, c.linkedin);
  EXPECT_EQ(result.ok, c.ok);
  EXPECT_EQ(result.save, c.save);
}

const std::optional<std::string> kUnknown = std::nullopt;

// Three outcomes decide what is saved. An unrelated name is not ok, and the typed text stays. A
// related name replaces it, as "London" becomes the full place, unless it adds nothing: "Berlin"
// for "Berlin, Germany", or a mere change of case for "toronto". An unknown or blank name is still
// ok, and the tidied text is saved, which for "nyc" is the full area name.
INSTANTIATE_TEST_SUITE_P(
    Cases, Check,
    testing::Values(
        CheckCase{"Untied States", "United States", "Untied States", "United States", true,
                  "United States"},
        CheckCase{"asdfgh", "United States", "asdfgh", "United States", false, "asdfgh"},
        CheckCase{"London", "London, England, United Kingdom", "London",
                  "London, England, United Kingdom", true, "London, England, United Kingdom"},
        CheckCase{"Berlin, Germany", "Berlin", "Berlin, Germany", "Berlin", true,
                  "Berlin, Germany"},
        CheckCase{"Toronto", "Toronto", "Toronto", "Toronto", true, "Toronto"},
        CheckCase{"toronto", "Toronto", "toronto", "Toronto", true, "toronto"},
        CheckCase{"  nyc ", kUnknown, "New York City Metropolitan Area", kUnknown, true,
                  "New York City Metropolitan Area"},
        CheckCase{"Paris", "  ", "Paris", kUnknown, true, "Paris"},
        CheckCase{"", kUnknown, "", kUnknown, true, ""}));

// A failure of the look-up must not block the user: the exception stays inside check(), and the
// result is the same as for an unreachable service.
TEST(CheckFailures, AThrowingLookupCountsAsUnknown) {
  const auto result = search::location::check(
      "Oslo",
      [](std::string_view) -> std::optional<std::string> { throw std::runtime_error("boom"); });
  EXPECT_EQ(result.linkedin, std::nullopt);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.save, "Oslo");
}

TEST(CheckJson, KeysInOrderAndNullForUnknown) {
  // linkedin is left unset here and must appear as null, not be dropped.
  EXPECT_EQ(search::location::to_json({.search = "Oslo", .ok = true, .save = "Oslo"}).dump(),
            R"({"search":"Oslo","linkedin":null,"ok":true,"save":"Oslo"})");
  EXPECT_EQ(search::location::to_json(
                {.search = "x", .linkedin = "United States", .ok = false, .save = "x"})
                .dump(),
            R"({"search":"x","linkedin":"United States","ok":false,"save":"x"})");
}

// A fake of LinkedIn's public search page that records what it was asked.
class LinkedInPage : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::use_data_dir(dir_.path());
    auto s = std::make_unique<httplib::Server>();
    s->Get("/jobs/search", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests_;
      // The delay is copied under the lock and slept after it is released. Sleeping inside would
      // block serve() and the test's own reads for the whole delay.
      std::chrono::milliseconds delay{0};
      {
        const std::lock_guard lock(mutex_);
        // The raw target shows how the address was encoded, and the decoded parameter shows what
        // it means; a test can check both.
        method_ = req.method;
        target_ = req.target;
        location_ = req.get_param_value("location");
        user_agent_ = req.get_header_value("User-Agent");
        accept_language_ = req.get_header_value("Accept-Language");
        delay = delay_;
        res.status = status_;
        // set_redirect() puts its own status in place of status_, so the redirect has to come
        // after that assignment.
        if (!redirect_.empty()) res.set_redirect(redirect_);
        res.set_content(body_, "text/html; charset=utf-8");
      }
      std::this_thread::sleep_for(delay);
    });
    s->Get("/jobs/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<title>Jobs in Lisbon, Portugal</title>", "text/html");
    });
    server_ = std::make_unique<fixtures::LoopbackServer>(std::move(s));
    // A trailing "/" on the base must not double the path's.
    env_ = std::make_unique<ScopedEnv>("CORVANE_LINKEDIN_URL", server_->url() + "/");
  }

  // Replaces all four settings together, so a request never sees a mix of two answers. Arguments
  // left out go back to their defaults, and no status, delay or redirect carries over from an
  // earlier call.
  void serve(std::string body, int status = 200, std::chrono::milliseconds delay = {},
             std::string redirect = "") {
    const std::lock_guard lock(mutex_);
    body_ = std::move(body);
    status_ = status;
    delay_ = delay;
    redirect_ = std::move(redirect);
  }

  testing_support::TempDir dir_;
  std::unique_ptr<fixtures::LoopbackServer> server_;
  std::unique_ptr<ScopedEnv> env_;
  std::mutex mutex_;
  std::string body_;
  int status_ = 200;
  std::chrono::milliseconds delay_{0};
  std::string redirect_;
  std::atomic<int> requests_ = 0;
  std::string method_, target_, location_, user_agent_, accept_language_;
};

TEST_F(LinkedInPage, SendsTheBrowserLikeRequest) {
  serve("<title>Jobs in São Paulo, Brazil</title>");
  EXPECT_EQ(search::location::linkedin_name("  São Paulo, Brazil/SP~x_y.z-1 "),
            "São Paulo, Brazil");
  // The server's thread writes these fields, so they are read under the same lock.
  const std::lock_guard lock(mutex_);
  EXPECT_EQ(method_, "GET");
  // The letter ã is two bytes in UTF-8 and becomes %C3%A3. A space is sent as %20, not as a plus
  // sign, and a comma as %2C, while the slash, tilde, underscore, dot and hyphen stay as they are.
  EXPECT_EQ(target_, "/jobs/search?location=S%C3%A3o%20Paulo%2C%20Brazil/SP~x_y.z-1");
  EXPECT_EQ(location_, "São Paulo, Brazil/SP~x_y.z-1");
  EXPECT_EQ(user_agent_,
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
            "Gecko) Chrome/140.0 Safari/537.36");
  // The place is found by the English words "jobs in" in the title, so the language asked for
  // matters to the look-up.
  EXPECT_EQ(accept_language_, "en-US,en;q=0.9");
}

TEST_F(LinkedInPage, ReadsThePlaceFromTheTitle) {
  struct Case {
    std::string page;
    std::optional<std::string> place;
  };
  // The place runs from "jobs in" to an opening bracket, a bar or the end of the title, and is
  // then trimmed. Tag and words match in any case, and a line break counts as white space. Text
  // outside the title is ignored. A byte that is not valid UTF-8 turns into the replacement
  // character, so the result can still be written as JSON.
  const Case cases[] = {
      {"<html><head><title>1,000+ Software Engineer Jobs in Berlin, Germany (56 new)</title>",
       "Berlin, Germany"},
      {"<TITLE>Jobs In London | LinkedIn</TITLE>", "London"},
      {"<title>Engineer jobs in   Zürich  </title>", "Zürich"},
      {"<title>Jobs in Köln\n(3)</title>", "Köln"},
      {"<title>LinkedIn: Log In or Sign Up</title>", std::nullopt},
      {"<title>Remotejobs in Paris</title>", std::nullopt},  // "jobs" must start a word
      {"<title>Jobs in  (3 new)</title>", std::nullopt},     // a blank place is no place
      {"<p>Jobs in Paris</p>", std::nullopt},
      {"<title>Jobs in K\xF6ln, Germany</title>", "K\xEF\xBF\xBDln, Germany"},  // Latin-1 byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    serve(c.page);
    EXPECT_EQ(search::location::linkedin_name("anywhere"), c.place);
  }
}

TEST_F(LinkedInPage, ReadsNoMoreThanTwoHundredThousandBytes) {
  const std::string title = "<title>Jobs in Oslo</title>";
  // The title has 27 characters, so 199,973 spaces put its last byte exactly at the limit. With
  // one space more the closing ">" is cut off and no title is found.
  serve(std::string(200'000 - title.size(), ' ') + title);
  EXPECT_EQ(search::location::linkedin_name("Oslo"), "Oslo");
  // One byte later the title's end falls past the cap.
  serve(std::string(200'001 - title.size(), ' ') + title);
  EXPECT_EQ(search::location::linkedin_name("Oslo"), std::nullopt);
}

TEST_F(LinkedInPage, HttpErrorsAndBlankInputGiveNothing) {
  for (const int status : {404, 429, 500}) {
    SCOPED_TRACE(status);
    // The page carries a perfectly readable title, so only the status can be the reason for an
    // empty answer.
    serve("<title>Jobs in Oslo</title>", status);
    EXPECT_EQ(search::location::linkedin_name("Oslo"), std::nullopt);
  }
  // Taken after the loop, whose requests have already been counted.
  const int before = requests_;
  EXPECT_EQ(search::location::linkedin_name(" \t "), std::nullopt);
  EXPECT_EQ(requests_, before);  // blank text sends nothing
}

TEST_F(LinkedInPage, FollowsRedirects) {
  // The redirecting reply has an empty body, so the place can only come from the page it leads to.
  // The address is relative and has a query of its own.
  serve("", 302, {}, "/jobs/moved?from=search");
  EXPECT_EQ(search::location::linkedin_name("Lisbon"), "Lisbon, Portugal");
}

TEST_F(LinkedInPage, GivesUpAtTheTimeOut) {
  // The server waits 1500 ms and the look-up may take 200 ms. The bound of 1000 ms below lies
  // between them: loose enough for a slow machine, but out of reach if the reply were waited for.
  serve("<title>Jobs in Oslo</title>", 200, 1500ms);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(search::location::linkedin_name("Oslo", 200ms), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
}

TEST_F(LinkedInPage, RefusedConnectionGivesNothing) {
  // Overrides the address set by the fixture until the end of this test. The count of zero
  // confirms that the fixture's server was not asked instead.
  const ScopedEnv nowhere("CORVANE_LINKEDIN_URL", "http://127.0.0.1:1");
  EXPECT_EQ(search::location::linkedin_name("Oslo"), std::nullopt);
  EXPECT_EQ(requests_, 0);
}

TEST_F(LinkedInPage, CheckAsksLinkedInByDefault) {
  serve("<title>Jobs in London, England, United Kingdom (1,234 new)</title>");
  // Without a look-up argument, check() uses the real one, which finds this server through the
  // environment. The spaces around "London" and the count in the title both disappear on the way.
  const auto result = search::location::check(" London ");
  EXPECT_EQ(search::location::to_json(result).dump(),
            R"({"search":"London","linkedin":"London, England, United Kingdom","ok":true,)"
            R"("save":"London, England, United Kingdom"})");
}

}  // namespace
}  // namespace corvane
