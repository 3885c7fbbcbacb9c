#include "core/time_ledger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/clock.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using time_ledger::Kind;

std::chrono::nanoseconds booked(Kind kind) {
  return time_ledger::totals()[static_cast<std::size_t>(kind)];
}

TEST(TimeLedger, InnerFramesBookTheirOwnTimeAndAnAbsorbingFrameTakesAll) {
  time_ledger::start();
  {
    // A wait whose element came: its command and its pause keep their kinds.
    const time_ledger::Frame wait(Kind::kFoundWait);
    {
      const time_ledger::Frame command(Kind::kWebDriver, true, "GET element");
      std::this_thread::sleep_for(10ms);
    }
    clock::sleep_for(20ms);
  }
  EXPECT_GE(booked(Kind::kWebDriver), 10ms);
  EXPECT_GE(booked(Kind::kPause), 20ms);
  EXPECT_LT(booked(Kind::kFoundWait), 10ms);
  EXPECT_EQ(booked(Kind::kTimedOutWait), 0ns);
  const auto commands_before = booked(Kind::kWebDriver);
  const auto pauses_before = booked(Kind::kPause);

  {
    // A wait that ran out: everything inside it was spent on the time-out.
    time_ledger::Frame wait(Kind::kFoundWait);
    {
      const time_ledger::Frame command(Kind::kWebDriver, true, "GET element");
      std::this_thread::sleep_for(10ms);
    }
    clock::sleep_for(10ms);
    wait.absorb_as(Kind::kTimedOutWait, "the Next button");
  }
  EXPECT_GE(booked(Kind::kTimedOutWait), 20ms);
  EXPECT_EQ(booked(Kind::kWebDriver), commands_before);
  EXPECT_EQ(booked(Kind::kPause), pauses_before);

  // Another thread's frames book nothing.
  std::thread([] {
    const time_ledger::Frame elsewhere(Kind::kChromeStartStop, true, "elsewhere");
    std::this_thread::sleep_for(5ms);
  }).join();
  EXPECT_EQ(booked(Kind::kChromeStartStop), 0ns);

  std::chrono::nanoseconds sum{0};
  for (const auto span : time_ledger::totals()) sum += span;
  EXPECT_LE(sum, time_ledger::elapsed());

  const auto tallies = time_ledger::tallies();
  EXPECT_EQ(tallies.at("waits that ran to their time-out").at("the Next button").count, 1);
  EXPECT_EQ(tallies.at("WebDriver commands").at("GET element").count, 2);
  EXPECT_EQ(tallies.count("Chrome start and stop"), 0u);
}

}  // namespace
}  // namespace corvane
