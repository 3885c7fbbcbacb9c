#pragma once
// answers/self_identification.h: equal-opportunity questions answered with the person's own
// self-identification from the profile, whatever form the question takes: a yes/no question
// ("Are you Hispanic or Latino?"), statements ("I am not a protected veteran"), or one list of
// races and ethnicities. It declines only where the profile declines, and leaves open what the
// profile does not say or what more than one option would carry.
// State: none. Threads: any.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::answers::self_identification {

// The questions the profile holds the person's answer to.
enum class Topic { kNone, kGender, kEthnicity, kVeteran, kDisability };

// The one topic the label asks about; kNone for any other question, and for one naming two.
Topic topic_of(std::string_view label);

// What the person said of themselves in the profile: "Male", "Hispanic/Latino", "No",
// "Decline", or "" when they left it blank.
struct Identity {
  std::string gender, ethnicity, veteran, disability;
};

// What the person said on the topic, trimmed ("" for kNone).
std::string_view value_for(Topic topic, const Identity& identity);

// The option that carries the person's answer to the question; nullopt leaves it open. A
// "Decline" lands on the option that declines; a blank profile value lands nowhere.
std::optional<std::size_t> option_for(Topic topic, std::string_view label, const Identity& identity,
                                      const std::vector<std::string>& options);

}  // namespace corvane::answers::self_identification
