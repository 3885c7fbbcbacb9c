#include "panel/entry.h"

#include <cstdio>

#include "support/product.h"

namespace corvane::panel {

int run_panel() {
  const auto& info = product::current();
  std::printf("%s %s (data: %s)\n", info.APP_NAME.c_str(), info.VERSION.c_str(),
              info.DATA_DIR.c_str());
  std::printf("The control panel is not part of this build yet. Start the bot with --run-bot.\n");
  return 0;
}

}  // namespace corvane::panel
