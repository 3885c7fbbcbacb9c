// The browser tests' entry. Sessions started in this process run ChromeDriver in a jail that
// starts this program again as its helpers, as the bot does with the product's executable.
#include <gtest/gtest.h>

#include "platform/browser_jail.h"

int main(int argc, char** argv) {
  if (const auto helper = corvane::platform::browser_jail::run_helper(argc, argv)) return *helper;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
