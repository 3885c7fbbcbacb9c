// The panel's routes without a socket: the table's answers for unknown paths and methods, the
// pages' escaped variables and the HTTPS diagnosis against a service on loopback.
#include "panel/server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/loopback_server.h"
#include "fixtures/test_support.h"
#include "platform/process.h"

namespace corvane {
namespace {

using Json = nlohmann::ordered_json;

// Hands requests straight to dispatch and checks the replies, so the panel itself never listens.
// Each test gets its own temporary data folder, set before the test body runs, and puts the static
// files or templates its routes need there. The diagnosis test also starts a small HTTP server and
// changes the configured service address between requests, to a live one, a closed port and none.
class PanelRoutes : public testing::Test {
 protected:
  void SetUp() override { testing_support::use_data_dir(dir_.path()); }
  static panel::Reply get(const std::string& path) {
    return panel::server::dispatch({.method = "GET", .path = path});
  }
  testing_support::TempDir dir_;
};

TEST_F(PanelRoutes, UnknownPathsAndMethodsAnswerTheirOwnStatus) {
  EXPECT_EQ(get("/api/nothing").status, 404);
  EXPECT_EQ(get("/api/ping/").status, 404);  // no prefix matching
  // A known path asked with the wrong method is 405, not 404; HEAD is accepted on the ping route
  // below.
  EXPECT_EQ(panel::server::dispatch({.method = "PUT", .path = "/api/config"}).status, 405);
  EXPECT_EQ(panel::server::dispatch({.method = "GET", .path = "/api/quit"}).status, 405);
  const panel::Reply head = panel::server::dispatch({.method = "HEAD", .path = "/api/ping"});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(Json::parse(get("/api/ping").body), (Json{{"ok", true}}));
}

TEST_F(PanelRoutes, StaticFilesComeOnlyFromTheirFolder) {
  testing_support::write_text(dir_ / "static" / "panel.css", "body {}");
  // This file and the settings file really exist, so a 404 for them below means refused, not
  // missing.
  testing_support::write_text(dir_ / "static" / ".hidden.js", "secret");
  testing_support::write_text(dir_ / "user_config.json", R"({"secrets": {}})");
  const panel::Reply css = get("/static/panel.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.body, "body {}");
  EXPECT_EQ(css.content_type, "text/css; charset=utf-8");
  // Parent steps and slashes are tried both plain and percent-encoded, and a refusal gets the same
  // 404 as an absent file.
  for (const char* path : {"/static/.hidden.js", "/static/..", "/static/%2e%2e", "/static/",
                           "/static/../user_config.json", "/static/a%2Fb", "/static/missing.js"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(get(path).status, 404);
  }
  // The chart library falls back to Debian's package when the installation has no copy.
  const panel::Reply chart = get("/static/chart.min.js");
  ASSERT_EQ(chart.status, 200) << "libjs-chart.js is missing: scripts/install-deps.sh installs it";
  EXPECT_THAT(chart.body, testing::HasSubstr("Chart"));
  EXPECT_EQ(chart.content_type, "text/javascript; charset=utf-8");
}

TEST_F(PanelRoutes, PagesCarryTheirVariablesEscapedForHtml) {
  testing_support::write_text(
      dir_ / "templates" / "control_panel.html",
      "<meta content=\"{{ token }}\"><h1>{{app_name}}</h1><p>{{ version }} {{ unknown }}</p>");
  panel::server::set_session_token("tok\"<en>&'");
  const panel::Reply page = get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  // Each special character is escaped once, so the ampersands that the escapes bring in are not
  // escaped again. Placeholders work with or without inner spaces, and one that names no variable
  // stays as written.
  EXPECT_EQ(page.body,
            "<meta content=\"tok&quot;&lt;en&gt;&amp;&#39;\"><h1>CorvaneTest</h1>"
            "<p>9.9.9 {{ unknown }}</p>");
  EXPECT_EQ(get("/history").status, 500);  // its template is missing from this folder
  // The token is held outside the fixture, so it is cleared here to keep it from carrying over
  // into a later test in the same process.
  panel::server::set_session_token("");
}

TEST_F(PanelRoutes, HttpsDiagnosisProbesTheServiceAndReportsFailuresInWords) {
  auto service = std::make_unique<httplib::Server>();
  // Declared before the running server so that it outlives the handler, which writes to it by
  // reference.
  std::string user_agent;
  service->Get("/version", [&](const httplib::Request& req, httplib::Response& res) {
    user_agent = req.get_header_value("User-Agent");
    res.set_content("{\"version\": \"1.0.0\"}", "application/json");
  });
  fixtures::LoopbackServer up(std::move(service));
  testing_support::use_data_dir(dir_.path(), up.url());
  Json reply = Json::parse(get("/api/diag/https").body);
  EXPECT_EQ(reply["server"], "ok 200");
  EXPECT_EQ(user_agent, "CorvaneTest/9.9.9");
  // This is the app's own version; the 1.0.0 that the service sent must not show up here.
  EXPECT_EQ(reply["version"], "9.9.9");
  EXPECT_TRUE(reply.contains("certs"));
  EXPECT_FALSE(reply.contains("real_server"));  // product.json names no service here

  // With no listener on the port the connection fails, and the route has to report that as text
  // under server.
  const int closed = platform::process::free_loopback_port();
  testing_support::use_data_dir(dir_.path(), "http://127.0.0.1:" + std::to_string(closed));
  reply = Json::parse(get("/api/diag/https").body);
  EXPECT_THAT(reply["server"].get<std::string>(), testing::StartsWith("failed: "));

  // With no service address the reply has no server key at all, rather than one that says failed.
  testing_support::use_data_dir(dir_.path());
  EXPECT_FALSE(Json::parse(get("/api/diag/https").body).contains("server"));
}

}  // namespace
}  // namespace corvane
