// LinkedIn's pages change their structure from one site build to the next while what a screen
// reader reads of them stays: the words, the roles, the names and the ties between labels,
// messages and fields. A small generator makes such builds of the things that vary most (the
// page bar, the apply control, the dialog and its buttons, the headed sections, a question and
// LinkedIn's message about it), each with generated class names and no test attributes, and the
// bot must find every one by what a screen reader goes by, never by a fallback. Every build is a
// static page in real headless Chromium; the seed is printed, and CORVANE_TEST_SEED repeats it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "answers/form.h"
#include "bot/search.h"
#include "browser/clickers_and_finders.h"
#include "browser/page_map.h"
#include "fixtures/browser_harness.h"
#include "fixtures/test_support.h"
#include "support/logger.h"

namespace corvane {
namespace {

namespace wd = browser::webdriver;
using browser::page_map::Found;
using browser::page_map::Thing;

constexpr const char* kQuestion = "How many years of experience do you have?";
constexpr const char* kWholeNumber = "Enter a whole number between 0 and 99";
constexpr const char* kVeteran = "Are you a protected veteran?";
constexpr const char* kNotAVeteran = "I am not a protected veteran";
constexpr const char* kSkills = "Which of these do you use daily?";

// What a site does for choices built of roles: a press sets aria-checked, for a radio on it
// alone in its group.
constexpr const char* kRoleChoices = R"(<script>
document.addEventListener('click', e => {
  const choice = e.target.closest('[role=radio], [role=checkbox]');
  if (!choice) return;
  if (choice.getAttribute('role') === 'checkbox') {
    choice.setAttribute('aria-checked', String(choice.getAttribute('aria-checked') !== 'true'));
    return;
  }
  const group = choice.closest('[role=radiogroup]') || document;
  group.querySelectorAll('[role=radio]').forEach(r => r.setAttribute('aria-checked', 'false'));
  choice.setAttribute('aria-checked', 'true');
});
</script>)";

// One generated build and what a person sees on it. The element a check must land on carries
// data-probe, an attribute of this test's own that the bot never reads.
struct Build {
  std::string html;
  std::string kinds;  // which variant of each thing, for the failure message
  int current_page = 1, pages = 1;
  bool easy_apply = true;  // the apply control opens the Easy Apply dialog
  std::string description, about_company;
};

class MarkupGenerator {
 public:
  explicit MarkupGenerator(unsigned seed) : random_(seed) {}

  Build build() {
    Build b;
    b.description = "Build robots that sort parcels, job " + std::to_string(pick(1000));
    b.about_company = "Acme makes robots for " + std::to_string(pick(90) + 10) + " countries.";
    const std::string bar = page_bar(b);
    const std::string apply = apply_control(b);
    const std::string pane =
        section("Meet the hiring team", "<div><a href=\"/in/jordan/\">Jordan Lee</a></div>") +
        section("About the job", wrap("<p>" + b.description + "</p>")) +
        company_section(b.about_company);
    std::string dialogs = decoy_dialog("All filters", b, /*before=*/true) + easy_apply_dialog(b) +
                          decoy_dialog("Share this job", b, /*before=*/false);
    b.html =
        "<header><nav aria-label=\"Primary\"><a href=\"/jobs/\" aria-current=\"page\">Jobs</a>"
        "</nav></header><main>" +
        wrap("<ul><li>Engineer at Acme</li></ul>" + bar) +
        wrap("<div><h1>Engineer</h1><a href=\"/company/acme/\">Acme</a>" + apply + "</div>") +
        wrap(pane) + "</main>" + dialogs;
    return b;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string cls() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "_g";
    for (int i = 0; i < 6; ++i) name += kHex[pick(16)];
    return name;
  }
  std::string id() { return "i" + cls().substr(2); }
  // Zero to three wrappers of no meaning around `inner`.
  std::string wrap(const std::string& inner) {
    std::string out = inner;
    for (int depth = pick(4); depth > 0; --depth) {
      const char* tag = pick(3) == 0 ? "span" : pick(2) ? "div" : "section";
      out = std::string("<") + tag + " class=\"" + cls() + "\">" + out + "</" + tag + ">";
    }
    return out;
  }
  // Something to press: a native button, a link, or an element with the role.
  std::string control(const std::string& text, const std::string& attributes,
                      bool link_like = false) {
    const std::string a = " class=\"" + cls() + "\" " + attributes;
    const std::string shown = pick(2) ? "<span>" + text + "</span>" : text;
    switch (pick(3)) {
      case 0:
        return "<button type=\"button\"" + a + ">" + shown + "</button>";
      case 1:
        return "<a href=\"#\"" + std::string(link_like ? "" : " role=\"button\"") + a + ">" +
               shown + "</a>";
      default:
        return std::string("<div tabindex=\"0\" role=\"") + (link_like ? "link" : "button") + "\"" +
               a + ">" + shown + "</div>";
    }
  }
  std::string heading(const std::string& text) {
    const int level = 2 + pick(3);
    if (pick(4) == 0) {
      return "<div role=\"heading\" aria-level=\"" + std::to_string(level) + "\" class=\"" + cls() +
             "\">" + text + "</div>";
    }
    const std::string tag = "h" + std::to_string(level);
    return "<" + tag + " class=\"" + cls() + "\">" + text + "</" + tag + ">";
  }
  std::string section(const std::string& title, const std::string& body) {
    return "<section class=\"" + cls() + "\">" + wrap(heading(title)) + "<div class=\"" + cls() +
           "\">" + body + "</div></section>";
  }
  std::string company_section(const std::string& about) {
    return "<div class=\"" + cls() + "\">" + wrap(heading("About the company")) + "<p>" + about +
           "</p></div>";
  }

  // Numbered buttons, numbered links in a named landmark, or "Page 2 of 40" with Next.
  std::string page_bar(Build& b) {
    const int kind = pick(4);
    b.kinds += " bar" + std::to_string(kind);
    if (kind == 2) {
      b.pages = 2 + pick(39);
      b.current_page = 1 + pick(b.pages);
      const bool last = b.current_page == b.pages;
      // An icon alone is named by its label.
      const bool icon = pick(2);
      const std::string next =
          control(icon ? "<svg></svg>" : "Next",
                  std::string(icon || pick(2) ? "aria-label=\"View next page\"" : "") +
                      (last ? (pick(2) ? " disabled" : " aria-disabled=\"true\"")
                            : " data-probe=\"next\""));
      return wrap("<div class=\"" + cls() + "\">" +
                  control("Previous", "aria-label=\"View previous page\"") +
                  wrap("<p>Page " + std::to_string(b.current_page) + " of " +
                       std::to_string(b.pages) + "</p>") +
                  next + "</div>");
    }
    b.pages = 1 + pick(6);
    b.current_page = 1 + pick(b.pages);
    std::string items;
    for (int n = 1; n <= b.pages; ++n) {
      const std::string number = std::to_string(n);
      const bool current = n == b.current_page;
      const std::string probe = n == b.current_page + 1 ? " data-probe=\"next\"" : "";
      std::string item;
      if (kind == 0) {
        item = "<button type=\"button\" class=\"" + cls() + "\" aria-label=\"Page " + number +
               "\"" + (current ? " aria-current=\"page\"" : "") + probe + ">" + number +
               "</button>";
      } else if (kind == 1) {
        item = "<a class=\"" + cls() + "\" href=\"?start=" + std::to_string((n - 1) * 25) + "\"" +
               (current ? " aria-current=\"page\"" : "") + probe + ">" + number + "</a>";
      } else {
        item = current ? "<span aria-current=\"page\">Page " + number + "</span>"
                       : "<a aria-label=\"Page " + number + "\" href=\"#\"" + probe + ">" + number +
                             "</a>";
      }
      items += "<li class=\"" + cls() + "\">" + item + "</li>";
    }
    const std::string tag = pick(2) ? "ul" : "ol";
    const std::string list = "<" + tag + " class=\"" + cls() + "\">" + items + "</" + tag + ">";
    if (kind == 0 && pick(2)) return wrap(list);
    const char* name = kind == 1 ? "Pagination" : "Search results pages";
    return "<nav aria-label=\"" + std::string(name) + "\" class=\"" + cls() + "\">" + wrap(list) +
           "</nav>";
  }

  std::string apply_control(Build& b) {
    const int kind = pick(8);
    b.kinds += " apply" + std::to_string(kind);
    b.easy_apply = kind < 5;
    const std::string probe = "data-probe=\"apply\"";
    switch (kind) {
      case 0:
        return control("Easy Apply", "aria-label=\"Easy Apply to Engineer at Acme\" " + probe);
      case 1:
        return "<a href=\"/jobs/view/41/apply/?openSDUIApplyFlow=true\" class=\"" + cls() + "\" " +
               probe + "><span>Easy Apply</span></a>";
      case 2:
        return control("Easy Apply", probe);
      case 3:
        return control("Apply", "aria-haspopup=\"dialog\" " + probe);
      case 4:
        return control("Apply",
                       "aria-label=\"Apply to Engineer at Acme\" aria-haspopup=\"true\" " + probe);
      case 5:
        return control("Apply", "aria-label=\"Apply to Engineer on company website\" " + probe,
                       /*link_like=*/true);
      case 6:
        return "<a href=\"https://careers.example.org/41\" target=\"_blank\" class=\"" + cls() +
               "\" " + probe + ">Apply</a>";
      default:
        return control("Apply", probe, /*link_like=*/true);
    }
  }

  std::string decoy_dialog(const std::string& title, Build& b, bool before) {
    if (pick(3) != 0) return "";
    b.kinds += before ? " decoy-under" : " decoy-over";
    const std::string heading_id = id();
    return "<div role=\"dialog\" aria-labelledby=\"" + heading_id + "\" class=\"" + cls() +
           "\"><h2 id=\"" + heading_id + "\">" + title + "</h2>" + control("Dismiss", "") +
           "</div>";
  }

  // The Easy Apply dialog as one of four kinds of modal, its name given in one of three ways.
  std::string easy_apply_dialog(Build& b) {
    const int kind = pick(4);
    b.kinds += " dialog" + std::to_string(kind);
    const std::string title = "Apply to Acme";
    const std::string title_id = id();
    const std::string body =
        question(b) + choice_question(b, /*radio=*/true) + choice_question(b, /*radio=*/false) +
        wrap(control("&#x2715;",
                     std::string(pick(2) ? "aria-label=\"Dismiss\"" : "aria-label=\"Close\"") +
                         " data-probe=\"close\"")) +
        "<footer class=\"" + cls() + "\">" +
        control("Next", std::string(pick(2) ? "aria-label=\"Continue to next step\" " : "") +
                            "data-probe=\"next-step\"") +
        control("Review", std::string(pick(2) ? "aria-label=\"Review your application\" " : "") +
                              "data-probe=\"review\"") +
        control("Submit application", "data-probe=\"submit\"") + "</footer>";
    switch (kind) {
      case 0:
        return "<div role=\"dialog\" class=\"" + cls() +
               "\" data-probe=\"dialog\" aria-labelledby=\"" + title_id + "\">" +
               wrap("<h2 id=\"" + title_id + "\">" + title + "</h2>") + body + "</div>";
      case 1:
        return "<dialog open aria-label=\"" + title + "\" class=\"" + cls() +
               "\" data-probe=\"dialog\">" + body + "</dialog>";
      case 2:
        return "<div role=\"dialog\" aria-modal=\"true\" class=\"" + cls() +
               "\" data-probe=\"dialog\">" + wrap(heading(title)) + body + "</div>";
      default:
        return "<section role=\"alertdialog\" aria-modal=\"true\" aria-labelledby=\"" + title_id +
               "\" class=\"" + cls() + "\" data-probe=\"dialog\"><span id=\"" + title_id + "\">" +
               title + "</span>" + wrap(heading("Contact info")) + body + "</section>";
    }
  }

  // A number question LinkedIn refused, its label tied one of four ways and its message placed
  // one of four ways.
  std::string question(Build& b) {
    const int tie = pick(4), place = pick(4);
    b.kinds += " label" + std::to_string(tie) + " message" + std::to_string(place);
    const std::string field_id = id(), label_id = id(), message_id = id();
    std::string relation;
    if (place == 2) relation = " aria-invalid=\"true\" aria-describedby=\"" + message_id + "\"";
    if (place == 3) relation = " aria-invalid=\"true\" aria-errormessage=\"" + message_id + "\"";
    const std::string input =
        "<input type=\"text\" value=\"4.5\" class=\"" + cls() + "\"" + relation;
    std::string field;
    switch (tie) {
      case 0:
        field = "<label for=\"" + field_id + "\">" + kQuestion + "</label>" +
                wrap(input + " id=\"" + field_id + "\">");
        break;
      case 1:
        field = "<label><span>" + std::string(kQuestion) + "</span>" + input + "></label>";
        break;
      case 2:
        field = "<span id=\"" + label_id + "\">" + kQuestion + "</span>" +
                wrap(input + " aria-labelledby=\"" + label_id + "\">");
        break;
      default:
        field = wrap(input + " aria-label=\"" + kQuestion + "\">");
    }
    const std::string alert_tag = pick(2) ? "div" : "p";
    const std::string alert = "<" + alert_tag + " role=\"alert\" class=\"" + cls() + "\"><span>" +
                              kWholeNumber + "</span></" + alert_tag + ">";
    // The messages a relation names sit elsewhere in the dialog, not beside the field.
    const std::string named =
        "<div id=\"" + message_id + "\" class=\"" + cls() + "\">" + kWholeNumber + "</div>";
    switch (place) {
      case 0:  // beside the field, in the question's container
        return "<div class=\"" + cls() + "\">" + field + alert + "</div>";
      case 1:  // in a wrapper of its own beside the field's wrapper
        return "<div class=\"" + cls() + "\"><div>" + field + "</div>" + wrap(alert) + "</div>";
      default:
        return "<div class=\"" + cls() + "\">" + field + "</div><div><p>Other notes</p>" + named +
               "</div>";
    }
  }

  // A question of choices, of native inputs in a fieldset or of elements with the roles in a
  // named group, its name given one of three ways. The choice the profile (or the saved answer)
  // gives carries data-probe="pick".
  std::string choice_question(Build& b, bool radio) {
    const bool roles = pick(2);
    const int name = pick(3);
    b.kinds += std::string(radio ? " radio" : " boxes") + (roles ? "-roles" : "-native") +
               std::to_string(name);
    const std::string title = radio ? kVeteran : kSkills;
    const std::vector<std::string> options =
        radio ? std::vector<std::string>{"I am a protected veteran", kNotAVeteran,
                                         "I don't wish to answer"}
              : std::vector<std::string>{"Python", "Go", "COBOL"};
    const std::string title_id = id(), group_id = id();
    std::string head, tie;
    switch (name) {
      case 0:
        head = roles ? "" : "<legend>" + title + "</legend>";
        tie = roles ? " aria-label=\"" + title + "\"" : "";
        break;
      case 1:
        head = "<span id=\"" + title_id + "\">" + title + "</span>";
        tie = " aria-labelledby=\"" + title_id + "\"";
        break;
      default:
        head = wrap("<div id=\"" + title_id + "\">" + title + "</div>");
        tie = " aria-labelledby=\"" + title_id + "\"";
    }
    std::string items;
    for (std::size_t k = 0; k < options.size(); ++k) {
      const bool picked = radio ? options[k] == kNotAVeteran : options[k] != "COBOL";
      const std::string probe = picked ? " data-probe=\"pick\"" : "";
      const std::string item_id = id();
      if (roles) {
        items += wrap("<div role=\"" + std::string(radio ? "radio" : "checkbox") +
                      "\" aria-checked=\"false\" tabindex=\"0\" class=\"" + cls() + "\"" + probe +
                      ">" + options[k] + "</div>");
      } else {
        items += wrap("<input type=\"" + std::string(radio ? "radio" : "checkbox") + "\" id=\"" +
                      item_id + "\" name=\"" + group_id + "\" value=\"" + options[k] + "\"" +
                      probe + "><label for=\"" + item_id + "\">" + options[k] + "</label>");
      }
    }
    const std::string group = roles ? "<div role=\"" + std::string(radio ? "radiogroup" : "group") +
                                          "\"" + tie + " class=\"" + cls() + "\">" +
                                          (name == 0 ? "" : head) + items + "</div>"
                                    : "<fieldset" + tie + " class=\"" + cls() + "\">" +
                                          (name == 0 ? head : "") + items + "</fieldset>";
    // A name given by aria-labelledby may sit before the group, outside it.
    return "<div class=\"" + cls() + "\">" + (name != 0 && !roles ? head : "") + group + "</div>";
  }

  std::mt19937 random_;
};

class MarkupVariety : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures::browser_available())
        << "Chromium and ChromeDriver are missing: scripts/install-deps.sh installs them";
    support::logger::setup_logging((dir_ / "log.txt").string(), support::logger::LevelSpec{"INFO"});
    browser::clickers_and_finders::configure(0, false);
    server_ = std::make_unique<fixtures::PageServer>(std::map<std::string, std::string>{
        {"/", "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">" +
                  std::string(kRoleChoices) + "</head><body></body></html>"}});
    browser_ = fixtures::start_test_browser();
    wd::navigate(s(), server_->url("/"));
  }
  wd::Session& s() { return *browser_->session; }
  void show(const std::string& html) {
    wd::execute_script(s(), "document.body.innerHTML = arguments[0]; return true;", {html});
  }
  static std::string probe(const std::optional<wd::Element>& element) {
    return element ? wd::attribute(*element, "data-probe").value_or("(none)") : "(not found)";
  }

  testing_support::TempDir dir_;
  std::unique_ptr<fixtures::PageServer> server_;
  std::unique_ptr<fixtures::TestBrowser> browser_;
};

TEST_F(MarkupVariety, EveryThingIsFoundByWhatAScreenReaderReadsOnGeneratedBuilds) {
  const unsigned seed = testing_support::test_seed("markup variety");
  MarkupGenerator generator(seed);
  constexpr int kBuilds = 40;
  for (int n = 0; n < kBuilds; ++n) {
    const Build b = generator.build();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", build " + std::to_string(n) + ":" + b.kinds +
                 "\n" + b.html);
    show(b.html);
    browser::page_map::reset_tally();

    // The page bar: where the results stand, and what opens the next page.
    const bot::search::PageInfo page = bot::search::get_page_info(s());
    ASSERT_TRUE(page.bar && page.current);
    EXPECT_EQ(*page.current, b.current_page);
    const auto next = bot::search::next_page_control(page);
    EXPECT_EQ(probe(next), b.current_page < b.pages ? "next" : "(not found)");

    // The apply control, told Easy Apply or the employer's own without pressing it.
    const auto easy = browser::page_map::find(s(), Thing::kEasyApplyButton, /*fallbacks=*/false);
    if (b.easy_apply) {
      EXPECT_EQ(probe(easy), "apply");
    } else {
      EXPECT_EQ(probe(easy), "(not found)");
      EXPECT_EQ(probe(browser::page_map::find(s(), Thing::kExternalApplyButton, false)), "apply");
    }

    // The headed sections of the pane.
    const auto description = browser::page_map::find(s(), Thing::kDescription, false);
    ASSERT_TRUE(description);
    EXPECT_EQ(wd::text(*description), b.description);
    const auto company = browser::page_map::find(s(), Thing::kAboutCompany, false);
    ASSERT_TRUE(company);
    EXPECT_THAT(wd::text(*company), testing::HasSubstr(b.about_company));
    const auto team = browser::page_map::find(s(), Thing::kHiringTeam, false);
    ASSERT_TRUE(team);
    EXPECT_THAT(wd::text(*team), testing::HasSubstr("Jordan Lee"));

    // The dialog among others, and its buttons.
    const auto dialog = browser::page_map::find(s(), Thing::kEasyApplyDialog, false);
    ASSERT_EQ(probe(dialog), "dialog");
    EXPECT_EQ(probe(browser::page_map::find(*dialog, Thing::kNextButton, false)), "next-step");
    EXPECT_EQ(probe(browser::page_map::find(*dialog, Thing::kReviewButton, false)), "review");
    EXPECT_EQ(probe(browser::page_map::find(*dialog, Thing::kSubmitButton, false)), "submit");
    EXPECT_EQ(probe(browser::page_map::find(*dialog, Thing::kCloseButton, false)), "close");

    // The question by its tied name, LinkedIn's message about it wherever it sits, and the
    // number typed again as the whole one the message asks for.
    // The choice questions, native or of roles, answered from the profile and the saved answer.
    answers::form::OpenQuestions open;
    const store::answer_memory::SavedAnswers saved{
        {store::answer_memory::question_key(kSkills, "checkbox group"), {"Python", "Go"}}};
    answers::form::Context context{.questions = &open, .saved = &saved};
    context.profile.veteran_status = "No";  // the setting's value; the form says it its own way
    const auto records = answers::form::answer_questions(context, *dialog, {}, "", std::nullopt);
    EXPECT_THAT(open.refused, testing::ElementsAre(testing::Pair(kQuestion, kWholeNumber)));
    EXPECT_EQ(wd::execute_script(s(), "return document.querySelector('input[type=text]').value;"),
              "4");
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(wd::execute_script(s(), R"(
        const on = e => e.tagName === 'INPUT' ? e.checked : e.getAttribute('aria-checked') === 'true';
        const choices = Array.from(document.querySelectorAll(
            'input[type=radio], input[type=checkbox], [role=radio], [role=checkbox]'));
        return choices.filter(on).map(e => e.dataset.probe || e.textContent).join('|');)"),
              "pick|pick|pick");

    // Nothing above needed a class name.
    for (const auto& [thing, tally] : browser::page_map::tally()) {
      EXPECT_EQ(tally.fallback, 0) << browser::page_map::name(thing);
    }
    if (HasFailure()) break;  // one build's page is enough to read
  }
}

}  // namespace
}  // namespace corvane
