#pragma once
// panel/updater.h: whether the service publishes a newer release than this copy, with the page
// to download it from. The panel only points to that page; it never fetches a build.
// State: none. Threads: any; one request on the calling thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "panel/reply.h"

namespace corvane::panel::updater {

struct Release {
  std::string version;       // 2 to 6 dot-joined groups of digits
  std::string download_url;  // the service base address when the service names none
};

std::string current_version();

// The release the service's /version names, or nullopt on any failure (no service address,
// offline, an HTTP error, a reply over 4096 bytes, bad JSON, a version of another form). Never
// throws.
std::optional<Release> latest_release(std::chrono::seconds timeout = std::chrono::seconds(5));

// True when `latest` is strictly newer than `current`, compared number by number from the left
// (a longer sequence that starts with the shorter is newer); false when either has a piece that
// is not a number.
bool is_newer(std::string_view latest, std::string_view current);

// The release a /version reply names: its "version" (2 to 6 dot-joined groups of digits) and its
// "download_url", `fallback_link` when it names none. nullopt for anything else.
std::optional<Release> release_of(std::string_view body, const std::string& fallback_link);

// GET /api/update-check: always 200 with current, latest, download_url and update_available.
Reply update_check();

}  // namespace corvane::panel::updater
