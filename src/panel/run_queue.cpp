#include "panel/run_queue.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "store/job_fit.h"
#include "support/product.h"

namespace corvane::panel::run_queue {
namespace {

using Json = nlohmann::ordered_json;

// Only a job number becomes an address: the id comes from a file another process wrote.
std::string job_link(std::string_view job_id) {
  const bool number = !job_id.empty() && std::all_of(job_id.begin(), job_id.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
  return number ? support::product::job_url(job_id) : "";
}

Json job_json(const store::job_fit::QueuedJob& job) {
  return Json{{"job_id", job.job_id}, {"title", job.title},   {"company", job.company},
              {"score", job.score},   {"reason", job.reason}, {"job_link", job_link(job.job_id)}};
}

}  // namespace

Reply queue(bool running) {
  const auto queue = running ? store::job_fit::read_queue() : std::nullopt;
  Json next = Json::array();
  if (queue) {
    for (const store::job_fit::QueuedJob& job : queue->next) next.push_back(job_json(job));
  }
  // The dashboard says only what it knows: a stage it has no words for shows nothing.
  const bool known = queue && (queue->stage == "collecting" || queue->stage == "applying");
  return json_reply(200, Json{{"running", running},
                              {"stage", known ? queue->stage : ""},
                              {"read", known ? queue->read : 0},
                              {"waiting", known ? queue->waiting : 0},
                              {"updated", known ? queue->updated : ""},
                              {"next", known ? next : Json::array()}});
}

}  // namespace corvane::panel::run_queue
