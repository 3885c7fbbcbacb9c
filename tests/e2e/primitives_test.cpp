// The page primitives in real headless Chromium against fixture pages on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "browser/clickers_and_finders.h"
#include "browser/open_chrome.h"
#include "browser/recorder.h"
#include "core/clock.h"
#include "fixtures/browser_harness.h"
#include "support/logger.h"

namespace corvane {
namespace {

namespace cf = browser::clickers_and_finders;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using browser::webdriver::By;
using testing::HasSubstr;

// Every page counts its clicks per element id in window.clicks.
constexpr const char* kClickCounter = R"(
<script>
  window.clicks = {};
  document.addEventListener('click', e => {
    const id = e.target.id || e.target.closest('[id]')?.id || '?';
    window.clicks[id] = (window.clicks[id] || 0) + 1;
  }, true);
</script>)";

// The counter listens on the document in the capture phase, so it counts a click before the
// handlers on the clicked element run. A target without an id is counted under its nearest
// ancestor that has one, or under '?'.
std::string page(const std::string& body) {
  return "<!doctype html><html><head><meta charset='utf-8'></head><body>" + body + kClickCounter +
         "</body></html>";
}

// Maps each path to a whole page. The order inside a body matters: in /duplicates the zero-size
// copy comes before the visible button, so taking the first match would pick the wrong one. The
// /windows body uses the html delimiter because its onclick contains a parenthesis followed by a
// quote, which would end a plain raw string.
const std::map<std::string, std::string> kPages = {
    {"/duplicates", page(R"(
      <button id="hidden-copy" style="width:0;height:0;padding:0;border:0;overflow:hidden">Apply</button>
      <button id="visible" class="apply">Apply</button>)")},
    {"/covered", page(R"(
      <button id="under" style="position:absolute;top:50px;left:50px">Apply</button>
      <div id="cover" style="position:fixed;top:0;left:0;width:100%;height:100%;z-index:9"></div>)")},
    {"/spans", page(R"(
      <span id="recent">Sort by: MOST recent</span>
      <span id="remote">Remote</span>
      <span id="hybrid">Hybrid</span>
      <div class="third">third</div>
      <a id="link" href="#x">Exactly this</a>)")},
    {"/company", page(R"(
      <span id="add">Add a company</span>
      <input id="company" placeholder="Add a company">
      <ul id="suggestions"></ul>
      <div id="picked"></div>
      <script>
        const box = document.getElementById('company');
        box.addEventListener('input', () => {
          document.getElementById('suggestions').innerHTML =
            box.value ? '<li>' + box.value + ' Inc.</li>' : '';
        });
        box.addEventListener('keydown', e => {
          if (e.key === 'Enter') document.getElementById('picked').textContent =
            document.querySelector('#suggestions li')?.textContent || '';
        });
      </script>)")},
    {"/switch", page(R"(
      <fieldset><h3>Easy Apply</h3>
        <input id="toggle" type="checkbox" role="switch" checked>
      </fieldset>)")},
    {"/typing", page(R"(
      <input id="field"><input id="other">
      <script>
        window.keys = [];
        // Set by a test: after this many keys the page moves the keyboard to the other field.
        window.stealAfter = 0;
        document.getElementById('field').addEventListener('keydown', e => {
          window.keys.push([e.key, performance.now(), e.isTrusted]);
          if (window.keys.length === window.stealAfter) document.getElementById('other').focus();
        });
      </script>)")},
    {"/windows",
     page(R"html(<button id="open" onclick="window.open('/spans')">Open</button>)html")},
};

// GoogleTest builds a new fixture for each test, so the server, browser, temporary directory and
// log file are not shared between tests.
class Primitives : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here leaves SetUp, and GoogleTest then skips the test body, so s() is not
    // reached with a null browser_.
    ASSERT_TRUE(fixtures::browser_available())
        << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
    testing_support::use_data_dir(dir_.path());
    // The log goes into this test's own directory, which lets warnings() compare against absolute
    // counts.
    support::logger::setup_logging((dir_ / "log.txt").string(), support::logger::LevelSpec{"INFO"});
    cf::configure(0, false);  // no click pauses: these tests are about what is clicked
    server_ = std::make_unique<fixtures::PageServer>(kPages);
    browser_ = fixtures::start_test_browser();
  }
  browser::webdriver::Session& s() { return *browser_->session; }
  // Loading a page runs its scripts again, so window.clicks starts empty after each call.
  void open(const std::string& path) { browser::webdriver::navigate(s(), server_->url(path)); }
  // An id that was never clicked has no entry, and the script turns that into 0; a null result
  // would make get<int>() throw.
  int clicks(const std::string& id) {
    const auto value = browser::webdriver::execute_script(
        s(), "return window.clicks[arguments[0]] || 0;", {nlohmann::json(id)});
    return value.get<int>();
  }
  std::string log() { return testing_support::read_text(dir_ / "log.txt"); }
  // Counts each occurrence of the word in the whole log so far, not lines and not just new
  // entries. Later checks in a test must therefore include the warnings of earlier steps.
  int warnings() {
    const std::string text = log();
    int count = 0;
    for (auto at = text.find("WARNING"); at != std::string::npos; at = text.find("WARNING", at + 1))
      ++count;
    return count;
  }

  // Members are destroyed in reverse order: the browser goes first, then the server it loads pages
  // from, and the directory last.
  testing_support::TempDir dir_;
  std::unique_ptr<fixtures::PageServer> server_;
  std::unique_ptr<fixtures::TestBrowser> browser_;
};

TEST_F(Primitives, ClicksTheVisibleButtonNotItsHiddenCopy) {
  open("/duplicates");
  const auto clicked = cf::wait_xp_click(s(), "//button[normalize-space(.)='Apply']");
  ASSERT_TRUE(clicked.has_value());
  EXPECT_EQ(clicks("visible"), 1);
  EXPECT_EQ(clicks("hidden-copy"), 0);
}

TEST_F(Primitives, PickFirstDisplayedSkipsAStaleElement) {
  open("/spans");
  // The handles are taken before the removal below; a later search would not return the removed
  // span, and nothing would be stale.
  const auto spans = browser::webdriver::find_elements(s(), By::kTagName, "span");
  ASSERT_EQ(spans.size(), 3u);
  browser::webdriver::execute_script(s(), "document.getElementById('recent').remove();");
  const auto first = cf::pick_first_displayed(spans);
  ASSERT_TRUE(first.has_value());
  // The page holds recent, remote and hybrid in that order. With recent gone, remote is the first
  // one still usable.
  EXPECT_EQ(browser::webdriver::attribute(*first, "id"), "remote");
}

TEST_F(Primitives, InterceptedClickIsThePrimitivesFailure) {
  open("/covered");
  // The button exists and is visible to a search, but the fixed full-page div lies over it and
  // would receive the click.
  EXPECT_FALSE(cf::wait_xp_click(s(), "//button[@id='under']", 2).has_value());
  EXPECT_EQ(clicks("under"), 0);
  // The reason in brackets tells this outcome apart from a search that ran out of time.
  EXPECT_THAT(log(), HasSubstr("Click Failed! Nothing visible matching \"//button[@id='under']\" "
                               "(click intercepted)"));
}

TEST_F(Primitives, WaitSpanClickOnTextThatNeverAppears) {
  open("/spans");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(cf::wait_span_click(s(), "Never there", 2).has_value());
  // Only the lower bound is checked: the call must use up its two seconds before giving up, and a
  // slow machine may take longer.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_EQ(warnings(), 1);
  EXPECT_THAT(log(), HasSubstr("Click Failed! Didn't find 'Never there' (time-out)"));
  // An empty text returns at once and logs nothing.
  EXPECT_FALSE(cf::wait_span_click(s(), "", 2).has_value());
  // Still 1, the warning from the time-out above, because the count covers the whole log.
  EXPECT_EQ(warnings(), 1);
  // Case and surrounding spaces do not matter.
  ASSERT_TRUE(cf::wait_span_click(s(), "  Most Recent ", 2).has_value());
  // The span reads "Sort by: MOST recent", so the match also works on a part of the text.
  EXPECT_EQ(clicks("recent"), 1);
}

TEST_F(Primitives, FindersWithoutWaiting) {
  open("/spans");
  EXPECT_FALSE(cf::try_xp(s(), "//button[@id='none']").has_value());
  EXPECT_TRUE(cf::try_link_text(s(), "Exactly this").has_value());
  // The link's text is "Exactly this"; a leading part of it is not enough.
  EXPECT_FALSE(cf::try_link_text(s(), "Exactly").has_value());
  EXPECT_EQ(warnings(), 0);  // none of these misses is worth a warning
  EXPECT_TRUE(cf::try_xp(s(), "//span[@id='hybrid']").has_value());
  // Without a third argument try_xp clicks what it finds, in contrast to the call with false in
  // TryXpReportsAClickThatFails.
  EXPECT_EQ(clicks("hybrid"), 1);
}

TEST_F(Primitives, TryXpReportsAClickThatFails) {
  open("/duplicates");
  // Found, but a zero-size button cannot take a click.
  EXPECT_FALSE(cf::try_xp(s(), "//button[@id='hidden-copy']").has_value());
  // A missing element is silent, as FindersWithoutWaiting shows, while one that is found but
  // refuses the click costs one warning.
  EXPECT_EQ(warnings(), 1);
  EXPECT_THAT(log(),
              HasSubstr("Failed to click element with xpath \"//button[@id='hidden-copy']\"! "));
  // Without clicking, the same element is simply found.
  EXPECT_TRUE(cf::try_xp(s(), "//button[@id='hidden-copy']", false).has_value());
  EXPECT_EQ(clicks("hidden-copy"), 0);
}

TEST_F(Primitives, MultiSelectGoesOnAfterAMissingText) {
  open("/spans");
  // The missing text stands first, so a click on hybrid proves that the loop went on past the
  // failure.
  cf::multi_select(s(), {"Missing", "hybrid"});
  EXPECT_EQ(clicks("hybrid"), 1);
  EXPECT_EQ(warnings(), 1);
  EXPECT_THAT(log(), HasSubstr("Click Failed! Didn't find 'Missing' (no such element)"));
}

TEST_F(Primitives, MultiSelectTypesAMissingCompanyIntoTheFilter) {
  open("/company");
  auto actions = browser::webdriver::make_actions(s());
  // With an action chain passed in, a missing text is searched for through the filter box. Typing
  // "Acme" makes the page suggest "Acme Inc.", and Enter copies the first suggestion into #picked.
  cf::multi_select(s(), {"Acme"}, &actions);
  const auto picked = browser::webdriver::find_element(s(), By::kId, "picked");
  EXPECT_EQ(browser::webdriver::text(picked), "Acme Inc.");
  EXPECT_THAT(log(), HasSubstr("Tried searching and adding \"Acme\""));
}

TEST_F(Primitives, SwitchIsToggledOnce) {
  open("/switch");
  auto actions = browser::webdriver::make_actions(s());
  const auto toggle = browser::webdriver::find_element(s(), By::kId, "toggle");
  // The switch must start checked, or the unchecked state below would prove nothing.
  ASSERT_TRUE(browser::webdriver::is_selected(toggle));
  cf::boolean_button_click(s(), actions, "Easy Apply");
  // One click turns checked into unchecked. No click, or two, would leave it checked and fail
  // here.
  EXPECT_FALSE(browser::webdriver::is_selected(toggle));
  cf::boolean_button_click(s(), actions, "No such switch");
  EXPECT_THAT(log(), HasSubstr("Click Failed! Didn't find 'No such switch'"));
}

TEST_F(Primitives, HumanTypeIntoAnElementAndThroughTheActionChain) {
  open("/typing");
  const auto field = browser::webdriver::find_element(s(), By::kId, "field");
  // The é takes two bytes in UTF-8, so the text is five characters but six bytes; splitting it by
  // bytes would break the key list checked below.
  cf::human_type(field, "héllo");
  EXPECT_EQ(browser::webdriver::property(field, "value"), "héllo");
  // The page saw a real key press for every character, in order, each after a pause.
  const auto typed = browser::webdriver::execute_script(s(), "return window.keys;");
  ASSERT_EQ(typed.size(), 5u);
  const std::vector<std::string> expected{"h", "é", "l", "l", "o"};
  for (std::size_t i = 0; i < typed.size(); ++i) {
    // Each entry holds the key, the time in milliseconds and isTrusted, which is true only for
    // events the browser itself produced, not for ones dispatched by page script.
    EXPECT_EQ(typed[i][0], expected[i]) << i;
    EXPECT_EQ(typed[i][2], true) << i;
    if (i > 0) {
      EXPECT_GE(typed[i][1].get<double>() - typed[i - 1][1].get<double>(), 30.0) << i;
    }
  }

  // A field that has the keyboard keeps its selection: typing over all of it replaces it.
  browser::webdriver::send_keys(field, std::string(browser::webdriver::keys::kControl) + "a");
  cf::human_type(field, "new");
  EXPECT_EQ(browser::webdriver::property(field, "value"), "new");
  // One that gets the keyboard now types after what it holds, as the element's command would.
  browser::webdriver::execute_script(s(), "document.getElementById('other').focus();");
  cf::human_type(field, "er");
  EXPECT_EQ(browser::webdriver::property(field, "value"), "newer");

  // The page moves the keyboard away after two keys: the field is typed again, not left short.
  browser::webdriver::clear(field);
  // The key list is emptied because the page compares its length with stealAfter. The test is for
  // equality, so the steal happens at the second key and not again during the retyping, when the
  // length is already past 2.
  browser::webdriver::execute_script(s(), "window.keys = []; window.stealAfter = 2;");
  cf::human_type(field, "abcd");
  EXPECT_EQ(browser::webdriver::property(field, "value"), "abcd");
  EXPECT_THAT(log(), HasSubstr("The field lost the keyboard while typing; typing it again."));

  browser::webdriver::clear(field);
  // The action chain names no element and types wherever the keyboard is, so the field must be
  // focused first.
  browser::webdriver::click(field);
  // A stealAfter of 0 never matches, since the page compares only after adding a key.
  browser::webdriver::execute_script(s(), "window.keys = []; window.stealAfter = 0;");
  auto actions = browser::webdriver::make_actions(s());
  cf::human_type(actions, "abc");
  EXPECT_EQ(browser::webdriver::property(field, "value"), "abc");
  const auto keys = browser::webdriver::execute_script(s(), "return window.keys;");
  ASSERT_EQ(keys.size(), 3u);
  // Three performs with typing pauses between them, not one burst.
  for (std::size_t i = 1; i < keys.size(); ++i) {
    EXPECT_GE(keys[i][1].get<double>() - keys[i - 1][1].get<double>(), 30.0) << i;
  }
}

TEST_F(Primitives, WindowsOpenedByThePageAndTheWindowGoneError) {
  open("/windows");
  // Taken while only one window exists, so the new one can be told apart later.
  const std::string working = browser::webdriver::current_window(s());
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kId, "open"));
  // The window may appear after the click has returned. An empty optional means ask again, every
  // 100 ms for up to 5 s; a value ends the wait and is returned.
  const auto handles = browser::webdriver::wait_until(
      [&]() -> std::optional<std::vector<std::string>> {
        auto h = browser::webdriver::window_handles(s());
        if (h.size() == 2) return h;
        return std::nullopt;
      },
      5s, "the second window", 100ms);
  // WebDriver promises no order for window handles, so the new one is found by comparison.
  const std::string other = handles[0] == working ? handles[1] : handles[0];
  browser::webdriver::switch_to_window(s(), other);
  EXPECT_THAT(browser::webdriver::current_url(s()), testing::EndsWith("/spans"));
  // Closing does not select another window. The session still points at the closed one, so the
  // next command must fail until the test switches back.
  browser::webdriver::close_window(s());
  try {
    (void)browser::webdriver::title(s());
    FAIL() << "the closed window still answered";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind, ErrorKind::kNoSuchWindow);
  }
  browser::webdriver::switch_to_window(s(), working);
  EXPECT_EQ(browser::webdriver::window_handles(s()).size(), 1u);
}

TEST_F(Primitives, KeepSingleWindowLeavesTheFirstWindowCurrent) {
  open("/windows");
  const std::string first = browser::webdriver::current_window(s());
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kId, "open"));
  // A second click works without switching because opening a window does not change the session's
  // current one.
  browser::webdriver::click(browser::webdriver::find_element(s(), By::kId, "open"));
  (void)browser::webdriver::wait_until(
      [&]() -> std::optional<bool> {
        if (browser::webdriver::window_handles(s()).size() == 3) return true;
        return std::nullopt;
      },
      5s, "two more windows", 100ms);
  browser::webdriver::switch_to_window(s(), browser::webdriver::window_handles(s()).back());
  browser::open_chrome::keep_single_window(s());
  // Comparing the whole list checks both that one window is left and that it is the original.
  EXPECT_EQ(browser::webdriver::window_handles(s()), std::vector<std::string>{first});
  EXPECT_EQ(browser::webdriver::current_window(s()), first);
  EXPECT_EQ(warnings(), 0);
}

TEST_F(Primitives, ScreenshotAndRecorderFrames) {
  open("/spans");
  browser::webdriver::save_screenshot(s(), dir_ / "shot.png");
  // A PNG file starts with this fixed eight-byte signature.
  EXPECT_EQ(testing_support::read_text(dir_ / "shot.png").substr(0, 8),
            std::string("\x89PNG\r\n\x1a\n", 8));

  const fs::path frames = dir_ / "frames/nested";
  browser::recorder::reset_for_test(frames);
  browser::recorder::attach(s());
  ASSERT_TRUE(fs::is_directory(frames));
  // The recorder's clock is stepped by hand, so a slow screenshot cannot blur the 0.12 s rule.
  static clock::Time fake_now;
  // fake_now is static, so the lambda reads it without a capture and each assignment below moves
  // the clock.
  clock::set_now_for_test([] { return fake_now; });
  const auto at = [](long long ms) { return clock::Time(std::chrono::milliseconds(ms)); };
  fake_now = at(1736942709123);
  browser::recorder::frame();
  fake_now = at(1736942709173);  // 0.05 s later: skipped
  browser::recorder::frame();
  // Only 60 ms after the first frame, so without the force flag it would be skipped too.
  fake_now = at(1736942709183);  // forced: saved all the same
  browser::recorder::frame(true);
  // 303 - 183 = 120 ms, exactly the limit, so the limit itself counts as enough.
  fake_now = at(1736942709303);  // 0.12 s after the last saved frame
  browser::recorder::frame();
  // The replaced clock would outlive this test, so the real one is put back.
  clock::set_now_for_test(nullptr);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(frames)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order. The names have equally many digits, so sorting them as
  // text also sorts them by time.
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names,
              testing::ElementsAre("1736942709123.png", "1736942709183.png", "1736942709303.png"));
  // Skips the first byte of the signature, which is not a letter.
  EXPECT_EQ(testing_support::read_text(frames / names[0]).substr(1, 3), "PNG");
  // Drops the frame directory from the recorder before dir_ is destroyed with the fixture.
  browser::recorder::reset_for_test(std::nullopt);
}

}  // namespace
}  // namespace corvane
