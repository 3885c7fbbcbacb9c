#include "panel/server.h"

#include <httplib.h>
#if !defined(_WIN32)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "core/error.h"
#include "panel/ai_settings.h"
#include "panel/connection.h"
#include "panel/guard.h"
#include "panel/history_api.h"
#include "panel/history_view.h"
#include "panel/lifecycle.h"
#include "panel/pages.h"
#include "panel/questions_api.h"
#include "panel/resume_upload.h"
#include "panel/rewrites.h"
#include "panel/run_queue.h"
#include "panel/settings_api.h"
#include "panel/supervision.h"
#include "panel/updater.h"
#include "platform/process.h"
#include "settings/config_schema.h"
#include "support/certs.h"
#include "support/files.h"
#include "support/http.h"
#include "support/product.h"
#include "support/text.h"

namespace corvane::panel::server {
namespace {

using Json = nlohmann::ordered_json;
using Handler = std::function<Reply(const Request&)>;

struct Route {
  const char* method;
  const char* path;  // exact, or with a trailing "/" a prefix followed by one parameter segment
  Handler handler;
};

// Whether `path` is the route's, and the parameter segment a prefix route takes from it.
bool matches(const Route& route, const std::string& path, std::string* param = nullptr) {
  const std::string_view pattern(route.path);
  if (pattern.size() < 2 || pattern.back() != '/') return path == pattern;
  if (path.size() <= pattern.size() || path.compare(0, pattern.size(), pattern) != 0) return false;
  const std::string rest = path.substr(pattern.size());
  if (rest.find('/') != std::string::npos) return false;
  if (param) *param = rest;
  return true;
}

std::string g_token;  // written once before serving, then only read
const std::vector<Route>& routes() {
  static const std::vector<Route> k = {
      {"GET", "/", [](const Request&) { return pages::page("control_panel.html", g_token); }},
      {"GET", "/history", [](const Request&) { return pages::page("index.html", g_token); }},
      {"GET", "/api/hello",
       [](const Request&) {
         const auto& info = support::product::current();
         return json_reply(200, Json{{"app", info.APP_NAME},
                                     {"pid", platform::process::current_id()},
                                     {"version", info.VERSION}});
       }},
      {"GET", "/api/ping",
       [](const Request&) {
         return json_reply(200, Json{{"ok", true}});
       }},
      {"POST", "/api/quit", [](const Request&) { return lifecycle::quit(); }},
      {"GET", "/api/diag/https", [](const Request&) { return lifecycle::diag_https(); }},
      {"GET", "/api/schema",
       [](const Request&) { return json_reply(200, settings::config_schema::schema_json()); }},
      {"GET", "/api/config",
       [](const Request&) { return json_reply(200, settings_api::config_for_page()); }},
      {"POST", "/api/config", [](const Request& r) { return settings_api::save_config(r.body); }},
      {"GET", "/api/location/check",
       [](const Request& r) { return settings_api::check_location(query_value(r, "q")); }},
      {"POST", "/api/run", [](const Request&) { return supervision::start(); }},
      {"POST", "/api/stop", [](const Request&) { return supervision::stop(); }},
      {"POST", "/api/page-check", [](const Request&) { return supervision::start_page_check(); }},
      {"GET", "/api/page-check", [](const Request&) { return supervision::page_check(); }},
      {"GET", "/api/status", [](const Request&) { return supervision::status(); }},
      {"GET", "/api/queue",
       [](const Request&) { return run_queue::queue(supervision::running_run_pid() != 0); }},
      {"GET", "/api/logs",
       [](const Request& r) { return supervision::logs(query_value(r, "offset")); }},
      {"GET", "/api/ready", [](const Request&) { return supervision::ready(); }},
      {"POST", "/api/ask", [](const Request& r) { return supervision::ask(r.body); }},
      {"GET", "/api/update-check", [](const Request&) { return updater::update_check(); }},
      {"GET", "/applied-jobs", [](const Request&) { return history_api::list_applied(); }},
      {"PUT", "/applied-jobs/",
       [](const Request& r) { return history_api::stamp_applied(r.param); }},
      {"GET", "/api/meter", [](const Request&) { return history_api::daily_meter(); }},
      {"GET", "/api/review", [](const Request&) { return history_api::review_status(); }},
      {"POST", "/api/review", [](const Request& r) { return history_api::send_review(r.body); }},
      {"POST", "/api/review/dismiss", [](const Request&) { return history_api::dismiss_review(); }},
      {"GET", "/api/questions", [](const Request&) { return questions_api::list_questions(); }},
      {"POST", "/api/questions/answer",
       [](const Request& r) { return questions_api::answer_question(r.body); }},
      {"POST", "/api/questions/forget",
       [](const Request& r) { return questions_api::forget_question(r.body); }},
      {"GET", "/api/history/skipped",
       [](const Request&) { return history_api::skipped_summary(); }},
      {"GET", "/api/history/rows",
       [](const Request& r) {
         return history_view::rows_page({.from = query_value(r, "from"),
                                         .count = query_value(r, "count"),
                                         .sort = query_value(r, "sort"),
                                         .order = query_value(r, "order"),
                                         .words = query_value(r, "q")});
       }},
      {"GET", "/api/history/days",
       [](const Request& r) { return history_view::activity_by_day(query_value(r, "last")); }},
      {"GET", "/static/", [](const Request& r) { return pages::static_file(r.param); }},
      {"POST", "/api/resume", [](const Request& r) { return resume_upload::upload_resume(r); }},
      {"GET", "/api/boost/status", [](const Request&) { return rewrites::boost_status(); }},
      {"POST", "/api/boost/resume", [](const Request&) { return rewrites::rewrite_resume(); }},
      {"POST", "/api/boost/linkedin",
       [](const Request& r) { return rewrites::rewrite_linkedin(r); }},
      {"GET", "/api/ai-model", [](const Request&) { return ai_settings::read_model_settings(); }},
      {"POST", "/api/ai-model",
       [](const Request& r) { return ai_settings::save_model_settings(r.body); }},
      {"POST", "/api/ai-model/test",
       [](const Request& r) { return ai_settings::test_model(r.body); }},
  };
  return k;
}

// The methods a path answers: its routes', HEAD with GET, and OPTIONS; empty for no route.
std::vector<std::string> methods_of(const std::string& path) {
  std::vector<std::string> methods;
  for (const Route& route : routes()) {
    if (!matches(route, path)) continue;
    methods.emplace_back(route.method);
    if (methods.back() == "GET") methods.emplace_back("HEAD");
  }
  if (!methods.empty()) methods.emplace_back("OPTIONS");
  return methods;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

Request our_request(const httplib::Request& req) {
  Request r{
      .method = req.method, .path = req.path, .content_type = req.get_header_value("Content-Type")};
  for (const auto& [name, value] : req.params) r.query.emplace(name, value);
  return r;
}

void send(httplib::Response& res, const Reply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, reply.content_type.c_str());
}

// Every response, errors included: never cached, never framed (clickjacking), never read as
// another type than it says, and no page address (with its query) handed to a site it links to.
void protect(httplib::Response& res) {
  const auto set_once = [&res](const char* name, const char* value) {
    if (!res.has_header(name)) res.set_header(name, value);
  };
  set_once("Cache-Control", "no-store");
  set_once("X-Frame-Options", "DENY");
  set_once("Content-Security-Policy", "frame-ancestors 'none'");
  set_once("X-Content-Type-Options", "nosniff");
  set_once("Referrer-Policy", "no-referrer");
}

// The guard, then the answer to a request that no route takes. Runs before any body is read,
// so a refused request's body is never read or acted on. The account at the other end was
// checked when the connection was taken.
httplib::Server::HandlerResponse guard_request(const httplib::Request& req,
                                               httplib::Response& res) {
  protect(res);
  // Replies cross only the loopback, where compressing them gains nothing, and httplib's brotli
  // at its highest quality costs 15 to 35 ms a reply, most of a page's load. The request is
  // httplib's own object, lent to this handler as const.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
  // Answered without reading its body: the connection cannot carry another request after it.
  if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
    res.set_header("Connection", "close");
  }
  if (!guard::host_allowed(req.get_header_value("Host"))) {
    res.status = 403;
    res.set_content(std::string(guard::kForbidden), "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (!guard::is_safe_method(req.method) &&
      !guard::token_matches(req.get_header_value("X-App-Token"), g_token)) {
    send(res, error_reply(403, std::string(guard::kOutOfDate)));
    return httplib::Server::HandlerResponse::Handled;
  }
  lifecycle::note_request();
  // Decided here, before any body is read: a request no route takes is answered at once.
  const auto methods = methods_of(req.path);
  if (methods.empty()) {
    send(res, error_reply(404, "There is nothing at this address."));
  } else if (req.method == "OPTIONS") {
    res.status = 204;
    res.set_header("Allow", joined(methods));
  } else if (std::find(methods.begin(), methods.end(), req.method) == methods.end()) {
    res.set_header("Allow", joined(methods));
    send(res, error_reply(405, "This address does not take " + req.method + " requests."));
  } else {
    res.headers.erase("Connection");  // the route reads the body
    return httplib::Server::HandlerResponse::Unhandled;
  }
  return httplib::Server::HandlerResponse::Handled;
}

// Reads the body through the server's reader, at most MAX_CONTENT_LENGTH bytes whether it comes
// with a length or in chunks; false when it is larger or cannot be read.
bool read_body(const httplib::ContentReader& reader, std::string& body, bool& too_large) {
  too_large = false;
  return reader([&](const char* data, std::size_t size) {
    if (body.size() + size > MAX_CONTENT_LENGTH) {
      too_large = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
}

// The parts of a multipart form, the same limit holding for all their bytes together. The server
// hands such a body only to a form reader.
bool read_form(const httplib::ContentReader& reader, std::vector<FormPart>& parts,
               bool& too_large) {
  std::size_t total = 0;
  too_large = false;
  return reader(
      [&](const httplib::MultipartFormData& header) {
        parts.push_back({.name = header.name,
                         .filename = header.filename,
                         .content_type = header.content_type});
        return true;
      },
      [&](const char* data, std::size_t size) {
        if (total + size > MAX_CONTENT_LENGTH) {
          too_large = true;
          return false;
        }
        total += size;
        parts.back().data.append(data, size);
        return true;
      });
}

void handle_with_body(const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) {
  Request request = our_request(req);
  bool too_large = false;
  // A request without a length and without chunks has no body (curl -X POST, for one).
  const bool has_body = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
  bool read = true;
  if (has_body && req.is_multipart_form_data()) {
    request.form.emplace();
    read = read_form(reader, *request.form, too_large);
  } else if (has_body) {
    read = read_body(reader, request.body, too_large);
  }
  if (!read) {
    res.set_header("Connection", "close");
    if (too_large || res.status == 413) {
      send(res, error_reply(413, "That is too large: the panel takes at most 15 MB at once."));
    } else {
      send(res, error_reply(400, "The request's body could not be read."));
    }
    return;
  }
  send(res, dispatch(request));
}

// Enough workers for the owner's browser (six kept connections a profile) and a few slow routes
// (a model request, a stop) at once; another account's connections end at the account check, so
// they never hold one for long.
constexpr std::size_t kWorkers = 32;
constexpr int kBacklog = 256;

// httplib's server, except that each connection is served by panel/connection: the account at
// the other end is checked once, before anything is read, and a request's head is held to a
// size, a line count and a deadline.
class GuardedServer : public httplib::Server {
 public:
  bool listen_guarded() {
    // httplib listens with a backlog of 5: a burst of connections from another account would fill
    // it and make the owner's page wait for SYN retries.
    ::listen(svr_sock_, kBacklog);
    return listen_after_bind();
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    connection::serve(sock, connection::Limits{}, guard::peer_is_our_user,
                      [this](httplib::Stream& stream, bool close_connection, bool& closed,
                             const std::function<void(httplib::Request&)>& on_head) {
                        return process_request(stream, close_connection, closed, on_head);
                      });
#if defined(_WIN32)
    ::shutdown(sock, SD_BOTH);
    ::closesocket(sock);
#else
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
#endif
    return true;
  }
};
}  // namespace

void set_session_token(std::string token) { g_token = std::move(token); }

Reply dispatch(const Request& request) {
  const std::string method = request.method == "HEAD" ? "GET" : request.method;
  for (const Route& route : routes()) {
    Request matched = request;
    if (method != route.method || !matches(route, request.path, &matched.param)) continue;
    try {
      return route.handler(matched);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s %s failed: %s\n", request.method.c_str(), request.path.c_str(),
                   e.what());
      return error_reply(500, "Something went wrong inside the panel. Try again.");
    }
  }
  if (methods_of(request.path).empty())
    return error_reply(404, "There is nothing at this address.");
  return error_reply(405, "This address does not take " + request.method + " requests.");
}

std::vector<std::pair<std::string, std::string>> route_list() {
  std::vector<std::pair<std::string, std::string>> list;
  for (const Route& route : routes()) list.emplace_back(route.method, route.path);
  return list;
}

bool serve(int port) {
  lifecycle::note_request();
  GuardedServer server;
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  server.set_payload_max_length(MAX_CONTENT_LENGTH);
  // Replies go out as headers and body in two writes; without TCP_NODELAY the second waits for
  // the peer's delayed acknowledgement, about 40 ms a request. Accepted sockets inherit it.
  server.set_socket_options([](socket_t sock) {
    httplib::default_socket_options(sock);
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  });
  server.set_pre_routing_handler(guard_request);
  server.set_post_routing_handler(
      [](const httplib::Request&, httplib::Response& res) { protect(res); });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    protect(res);
    if (res.body.empty()) {
      send(res, error_reply(res.status, res.status == 413 ? "That is too large: the panel takes "
                                                            "at most 15 MB at once."
                                                          : "The request could not be handled."));
    }
  });
  server.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    send(res, dispatch(our_request(req)));
  });
  server.Post(".*", handle_with_body);
  server.Put(".*", handle_with_body);
  if (!server.bind_to_port("127.0.0.1", port)) return false;
  // A long history takes a second to read and order the first time: done now, the History
  // page's first visit finds its rows ready. The panel ends with _exit, so a read still running
  // is no harm.
  std::thread([] { (void)history_view::rows_page({}); }).detach();
  return server.listen_guarded();
}

}  // namespace corvane::panel::server
