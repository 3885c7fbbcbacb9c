/*
 * Holds the parts of HTTP handling that need no connection: reading dates, escaping text for a
 * URL, looking up a response header and vetting links. Dates go through one of three sscanf
 * patterns, chosen by where the comma stands, then a shared range check and a calendar conversion
 * that ignores the local time zone. The functions share only constant tables.
 */
#include "support/http.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "support/text.h"

namespace corvane::support::http {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<int> month_number(std::string_view name) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (name == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (Howard Hinnant's
// days_from_civil): std::mktime would read the date as local time.
long long days_from_civil(int y, int m, int d) {
  // The year is counted from March, so a leap day falls at its end. For 1994-11-06, era is 4, yoe
  // 394, doy 250 and doe 144155, which gives 584388 + 144155 - 719468 = 9075 days.
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<long long>(era) * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_date(std::string_view text) {
  const std::string value(text::trim(text));
  char month[4] = {};
  char zone[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, used = 0;
  const auto comma = value.find(',');
  // Each form must take the whole text: its closing %n counts what the pattern read.
  const auto read = [&](const char* from, const char* pattern, auto&&... fields) {
    // A pattern that stops early never reaches %n, so a count left from before must not survive.
    // %n is not part of sscanf's result, which is therefore compared with the number of fields
    // alone.
    used = 0;
    return std::sscanf(from, pattern, fields..., &used) == static_cast<int>(sizeof...(fields)) &&
           std::string_view(from).size() == static_cast<std::size_t>(used);
  };
  // "Sun," has its comma at index 3, "Sunday," at 6. Reading starts at the comma, so the weekday
  // itself is not checked.
  if (comma != std::string::npos && comma <= 3) {  // IMF-fixdate
    if (!read(value.c_str() + comma, ", %2d %3s %4d %2d:%2d:%2d %3s%n", &day, month, &year, &hour,
              &minute, &second, zone)) {
      return std::nullopt;
    }
  } else if (comma != std::string::npos) {
    // RFC 850, whose two-digit year is read as the one nearest to now, before 2070
    if (!read(value.c_str() + comma, ", %2d-%3s-%2d %2d:%2d:%2d %3s%n", &day, month, &year, &hour,
              &minute, &second, zone)) {
      return std::nullopt;
    }
    // 94 becomes 1994 and 37 becomes 2037.
    year += year < 70 ? 2000 : 1900;
  } else {  // asctime
    char weekday[4] = {};
    if (!read(value.c_str(), "%3s %3s %2d %2d:%2d:%2d %4d%n", weekday, month, &day, &hour, &minute,
              &second, &year)) {
      return std::nullopt;
    }
    // This form carries no zone; filling it in lets the check below serve all three.
    std::snprintf(zone, sizeof zone, "GMT");
  }
  const auto number = month_number(month);
  // Second 60 admits a leap second, which counts as the first second of the next minute.
  if (!number || std::string_view(zone) != "GMT" || day < 1 || day > 31 || hour > 23 ||
      minute > 59 || second > 60) {
    return std::nullopt;
  }
  const long long seconds =
      days_from_civil(year, *number, day) * 86400 + hour * 3600LL + minute * 60LL + second;
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

std::string percent_encode(std::string_view s) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (const char c : s) {
    // Without the unsigned type, bytes from 0x80 up could be negative and index outside kHex. A
    // UTF-8 "é" becomes %C3%A9.
    const auto b = static_cast<unsigned char>(c);
    const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                      b == '_' || b == '.' || b == '-' || b == '~' || b == '/';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> Response::header(std::string_view name) const {
  const std::string wanted = text::ascii_lower(name);
  for (const auto& [key, value] : headers) {
    // Only the wanted name is lowered here; the stored keys must already be lower case.
    if (key == wanted) return value;
  }
  return std::nullopt;
}

bool is_web_link(std::string_view link) {
  const std::string lower = support::text::ascii_lower(link.substr(0, 8));
  const std::size_t scheme = lower.starts_with("https://")  ? 8
                             : lower.starts_with("http://") ? 7
                                                            : 0;
  if (scheme == 0 || link.size() == scheme) return false;
  return std::ranges::none_of(link, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f;
  });
}

}  // namespace corvane::support::http
