// One bot per data folder: the lock a bot holds, who the panel finds holding it, and a second
// bot turned away while the first runs.
#include "store/run_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixtures/test_support.h"

namespace corvane {
namespace {

using store::run_lock::Kind;

TEST(RunLock, ABotHoldsItAndASecondIsTurnedAwayUntilTheFirstEnds) {
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  EXPECT_EQ(store::run_lock::holder(), std::nullopt) << "no file yet";

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t first = fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    close(ready[0]);
    const bool taken = !store::run_lock::take(Kind::kPageCheck).has_value();
    (void)!write(ready[1], taken ? "Y" : "N", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  ASSERT_EQ(answer, 'Y');

  const auto found = store::run_lock::holder();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->pid, first);
  EXPECT_EQ(found->kind, Kind::kPageCheck);
  const auto refused = store::run_lock::take(Kind::kRun, std::chrono::milliseconds(100));
  ASSERT_TRUE(refused.has_value()) << "a second bot took the lock";
  EXPECT_EQ(refused->pid, first);

  // The first one dies without a word: its lock goes with it, and its stale line misleads nobody.
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  EXPECT_EQ(store::run_lock::holder(), std::nullopt);
  EXPECT_EQ(store::run_lock::take(Kind::kRun), std::nullopt);
  const auto now = store::run_lock::holder();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->pid, getpid());
  EXPECT_EQ(now->kind, Kind::kRun);
}

}  // namespace
}  // namespace corvane
