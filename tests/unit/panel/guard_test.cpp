// The request guard's two checks, as tables.
#include "panel/guard.h"

#include <gtest/gtest.h>

#include <set>

namespace corvane {
namespace {

// A port after the name is ignored, but the name itself must match exactly. Other spellings of the
// same machine, such as 127.1, a trailing dot, capitals or the IPv6 address, are refused, and so
// is an allowed name that stands where the port belongs.
TEST(Guard, OnlyTheTwoLoopbackNamesPassAsHost) {
  struct Case {
    const char* host;
    bool allowed;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.0.0.1:5000", true},
      {"localhost", true},
      {"localhost:5000", true},
      {"", false},
      {"evil.example", false},
      {"127.0.0.1.evil.example", false},
      {"localhost.", false},
      {"localhost.:5000", false},
      {"[::1]:5000", false},
      {"[::1]", false},
      {"0x7f.1", false},
      {"LOCALHOST", false},
      {"Localhost:5000", false},
      {"127.1", false},
      {"evil.example:127.0.0.1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(panel::guard::host_allowed(c.host), c.allowed) << c.host;
}

// The comparison minds the case, so "get" and an empty method need a token like any writing
// method.
TEST(Guard, OnlyGetHeadAndOptionsGoWithoutAToken) {
  for (const char* method : {"GET", "HEAD", "OPTIONS"}) {
    EXPECT_TRUE(panel::guard::is_safe_method(method)) << method;
  }
  for (const char* method : {"POST", "PUT", "DELETE", "PATCH", "get", ""}) {
    EXPECT_FALSE(panel::guard::is_safe_method(method)) << method;
  }
}

TEST(Guard, TokensAreFreshUrlSafeAndComparedWhole) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string token = panel::guard::make_session_token();
    ASSERT_EQ(token.size(), 43u);
    EXPECT_EQ(
        token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << token;
    // insert reports false in second when the token was already there, so a repeat among the fifty
    // fails here.
    EXPECT_TRUE(seen.insert(token).second);
  }
  // The set holds distinct tokens, so its first and second entries serve as the right token and a
  // wrong one of the same length.
  const std::string token = *seen.begin();
  EXPECT_TRUE(panel::guard::token_matches(token, token));
  EXPECT_FALSE(panel::guard::token_matches("", token));
  EXPECT_FALSE(panel::guard::token_matches(token.substr(0, 42), token));
  EXPECT_FALSE(panel::guard::token_matches(token + "x", token));
  EXPECT_FALSE(panel::guard::token_matches(*std::next(seen.begin()), token));
  EXPECT_FALSE(panel::guard::token_matches("", ""));  // a panel without a token takes none
}

}  // namespace
}  // namespace corvane
