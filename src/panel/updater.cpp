/*
 * Asks the service which release it publishes and tells the dashboard whether that is newer than
 * the running copy. update_check drives the path: latest_release fetches a small reply, release_of
 * checks it and picks out version and link, and is_newer compares the numbers. A failed fetch or
 * an unusable reply becomes nullopt, which the dashboard sees as nulls and false. No result is
 * kept between checks.
 */
#include "panel/updater.h"

#include <nlohmann/json.hpp>
#include <vector>

#include "support/http.h"
#include "support/json_input.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::panel::updater {
namespace {

using Json = nlohmann::ordered_json;

// latest_release lets the request take one byte more than this, so a body of 4096 bytes passes
// while one of 4097 shows itself as too long.
constexpr std::size_t kMaxReplyBytes = 4096;

// 2 to 6 dot-joined groups of digits. Checked by hand: std::regex recurses once per character,
// and a long reply from the service overflowed the stack.
bool accepted_version(std::string_view version) {
  int groups = 0;
  std::size_t start = 0;
  while (true) {
    const auto dot = version.find('.', start);
    const std::string_view group =
        version.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // An empty group comes from "", from "1..2" or from a trailing dot as in "1.".
    if (group.empty() || group.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    if (++groups > 6) return false;
    if (dot == std::string_view::npos) return groups >= 2;
    start = dot + 1;
  }
}

// The pieces as numbers, or nullopt when one is not a number.
std::optional<std::vector<unsigned long long>> numbers_of(std::string_view version) {
  std::vector<unsigned long long> out;
  std::size_t start = 0;
  while (true) {
    const auto dot = version.find('.', start);
    const std::string_view piece =
        version.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Eighteen digits fit an unsigned long long, so std::stoull below cannot throw.
    // accepted_version sets no such length limit, so a version can pass there and still give
    // nullopt here, which is_newer answers with false.
    if (piece.empty() || piece.size() > 18 ||
        piece.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    out.push_back(std::stoull(std::string(piece)));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

}  // namespace

std::string current_version() { return support::product::current().VERSION; }

std::optional<Release> latest_release(std::chrono::seconds timeout) {
  const auto& info = support::product::current();
  if (info.SERVER_URL.empty()) return std::nullopt;
  try {
    const support::http::Response r =
        support::http::request({.url = info.SERVER_URL + "/version",
                                .timeout = timeout,
                                .max_bytes = kMaxReplyBytes + 1,
                                .user_agent = info.APP_NAME + "/" + info.VERSION});
    if (r.status >= 400 || r.body.size() > kMaxReplyBytes) return std::nullopt;
    return release_of(r.body, info.SERVER_URL);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Release> release_of(std::string_view body, const std::string& fallback_link) {
  // The bytes are made valid UTF-8 first because nlohmann's default dump throws on invalid text,
  // and these strings go into update_check's JSON.
  const Json reply = support::json_input::parse<Json>(support::text::to_valid_utf8(body));
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  const auto version_it = reply.find("version");
  const std::string version = version_it != reply.end() && version_it->is_string()
                                  ? std::string(support::text::trim(version_it->get<std::string>()))
                                  : std::string();
  if (!accepted_version(version)) return std::nullopt;
  const auto link = reply.find("download_url");
  std::string download = link != reply.end() && link->is_string() ? link->get<std::string>() : "";
  if (download.empty()) download = fallback_link;
  // The link goes onto the dashboard: only a web address may.
  if (!support::http::is_web_link(download)) download.clear();
  // download_url may be empty here, since the link check covers the fallback too; the version is
  // still reported.
  return Release{.version = version, .download_url = download};
}

bool is_newer(std::string_view latest, std::string_view current) {
  const auto a = numbers_of(latest);
  const auto b = numbers_of(current);
  if (!a || !b) return false;
  // The arguments are swapped on purpose: the question is whether current sorts before latest. 1.9
  // against 1.10 compares 9 with 10 and gives true; equal versions give false.
  return std::lexicographical_compare(b->begin(), b->end(), a->begin(), a->end());
}

Reply update_check() {
  const std::string current = current_version();
  const auto release = latest_release();
  // A default Json() is null. The && keeps release from being dereferenced when there is none.
  return json_reply(200,
                    Json{{"current", current},
                         {"latest", release ? Json(release->version) : Json()},
                         {"download_url", release ? Json(release->download_url) : Json()},
                         {"update_available", release && is_newer(release->version, current)}});
}

}  // namespace corvane::panel::updater
