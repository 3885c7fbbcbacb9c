#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/http.h"

namespace corvane {
namespace {

struct DateCase {
  std::string text;
  std::optional<long long> seconds;  // since 1970, nullopt when the text is no HTTP date
};

TEST(HttpDate, ReadsTheThreeFormsAndNothingElse) {
  const DateCase cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"  Thu, 01 Jan 1970 00:00:00 GMT ", 0},
      // A leap day and the end of a century that is a leap year.
      {"Tue, 29 Feb 2000 12:00:00 GMT", 951825600},
      {"Sun, 31 Dec 2079 23:59:59 GMT", 3471292799},
      // RFC 850 years before 70 belong to this century.
      {"Sunday, 03-Jan-27 10:00:00 GMT", 1798970400},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},  // only GMT is an HTTP date's zone
      {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT trailing", std::nullopt},
      {"Sun, 06 Nov 1994", std::nullopt},
      {"120", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = support::http::parse_date(c.text);
    if (!c.seconds) {
      EXPECT_FALSE(parsed) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(parsed->time_since_epoch()).count(),
              *c.seconds)
        << c.text;
  }
}

}  // namespace
}  // namespace corvane
