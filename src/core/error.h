#pragma once
// core/error.h: the one exception type of the product, and helpers to raise it.
// State: none. Threads: any.
//
// Expected outcomes are return values (std::optional, problem lists); an Error is thrown for
// failures and caught only at boundaries: the panel's dispatcher, the bot's per-posting step,
// main, and the noexcept C callbacks that store it for rethrow.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One kind per way a caller reacts.
enum class ErrorKind {
  kConfig,     // settings that cannot be used
  kWrongType,  // a setting of the wrong kind (the start-up check's type errors)
  kBadValue,   // a setting of the right kind with a value outside its range or choices
  kIo,         // files and folders
  kNetwork,    // transport failures of the HTTP client, TLS included
  kKeyring,    // the operating system's credential store
  // What WebDriver reports, told apart because the bot reacts to each differently.
  kNoSuchElement,
  kStaleElement,
  kClickIntercepted,
  kNoSuchWindow,
  kChromeGone,  // invalid session id, or the browser or its driver no longer answers
  kSessionNotCreated,
  kTimeout,    // a WebDriver time-out or one of our own waits running out
  kWebDriver,  // any other WebDriver failure
  kLlm,
  kPdf,
  // Something the bot needs is not on LinkedIn's page in any form it knows: a new site build,
  // not a rejected job.
  kPageChanged,
};

std::string_view kind_name(ErrorKind kind);

struct Error : std::runtime_error {
  Error(ErrorKind k, const std::string& message);
  ErrorKind kind;
  std::vector<std::string> trace;  // call stack at construction, innermost first; none for
                                   // kNoSuchElement, which waits catch as "not yet"
};

[[noreturn]] void fail(ErrorKind kind, std::string message);
// Appends ": " and strerror(errno) to `what`.
[[noreturn]] void fail_errno(ErrorKind kind, std::string_view what);

}  // namespace corvane
