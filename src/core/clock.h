#pragma once
// core/clock.h: the one place the product reads the wall clock and sleeps, so tests can replace
// both and check timing rules without waiting for real.
// State: the replacement functions, when a test set them. Threads: any.

#include <chrono>
#include <ctime>
#include <string>

namespace corvane::clock {

using Time = std::chrono::system_clock::time_point;

Time now();                                     // the real clock unless a test replaced it
void sleep_for(std::chrono::nanoseconds span);  // a real sleep unless a test replaced it

// `seconds` in the computer's time zone, written by strftime's `format` ("%Y-%m-%d"): the one
// place the C library's thread-safe local time is called, whose name differs between systems.
std::string local_text(std::time_t seconds, const char* format);

void set_now_for_test(Time (*fake)());                              // nullptr restores
void set_sleeper_for_test(void (*fake)(std::chrono::nanoseconds));  // nullptr restores

}  // namespace corvane::clock
