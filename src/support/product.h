#pragma once
// support/product.h: where the application's read-only resources lie, where it may write, and
// the product settings shipped in product.json.
// State: the values for this process, computed once at first use and never changed afterwards.
// Threads: any, after the first call (main makes it before starting threads).
//
// Running from source means the executable sits in a build tree of a checkout: the build writes
// a marker file, "corvane-source-tree", beside the executable naming the checkout's root. An
// installed copy (cmake --install) has no marker and finds its resources in ../share/corvane.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::support::product {

namespace fs = std::filesystem;

struct Info {
  bool FROZEN = false;                         // true for an installed copy
  fs::path RESOURCE_DIR;                       // templates/, product.json, letsencrypt-gen-y.pem
  std::map<std::string, std::string> PRODUCT;  // the text members of product.json
  std::string APP_NAME;                        // "Corvane" when product.json names none
  std::string VERSION;                         // "0.0.0" when product.json names none
  std::string SERVER_URL;                      // service base address, no trailing "/"; may be ""
  std::string SUPPORT_EMAIL;
  std::string SITE_URL;  // no trailing "/"
  fs::path DATA_DIR;     // absolute; exists once resolved
  fs::path RESUME_PATH;
  fs::path CHROME_PROFILE_DIR;
  fs::path USER_CONFIG_PATH;
};

enum class Platform { kLinux, kMacOS, kWindows };

// The system this build runs on.
constexpr Platform kThisPlatform =
#if defined(__APPLE__)
    Platform::kMacOS;
#elif defined(_WIN32)
    Platform::kWindows;
#else
    Platform::kLinux;
#endif

// Everything the resolution reads from the outside, so tests can give their own.
struct Inputs {
  fs::path executable;                                            // absolute path
  std::function<std::optional<std::string>(const char*)> getenv;  // nullopt when unset
  fs::path working_dir;
  fs::path home;
  Platform platform = Platform::kLinux;
};

// Resolves every value and creates DATA_DIR with its parents.
// Throws Error(kIo) with the operating system's reason when the data folder cannot be created.
Info resolve(const Inputs& inputs);

// The values of this process (resolved from the real executable and environment on first use).
const Info& current();

// The LinkedIn site's base address in front of every LinkedIn path the bot and the location
// check use: CORVANE_LINKEDIN_URL when set (trimmed, no trailing "/"), else the real site.
std::string linkedin_url();

// LinkedIn's own address of the job with this number.
std::string job_url(std::string_view job_id);

// The product token of outgoing requests: APP_NAME "/" VERSION.
std::string user_agent();

// The name of the build's marker file beside an executable that runs from a checkout.
inline constexpr std::string_view kSourceTreeMarker = "corvane-source-tree";

// Makes current() return `info` from now on (tests only).
void set_for_test(Info info);

}  // namespace corvane::support::product
