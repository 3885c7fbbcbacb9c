// The rule tables answer a field only when its label asks for that very value about the
// applicant; every other label is left to the model (or left open with AI off).
#include "answers/field_rules.h"

#include <gtest/gtest.h>

#include "unit/answers/sample_profile.h"

namespace corvane {
namespace {

using answers::field_rules::Profile;
using answers_test::sample_profile;

// These tests call the rule functions directly with a question's label and the sample profile,
// without building a form. One-line fields go mostly through expect_text, which compares
// text_rule's answer with a table; drop-downs, radio groups and multi-line fields call
// select_rule, radio_rule and textarea_rule. Near-miss labels sit beside the ones a row must
// answer, so widening a row's wording shows up as a failure. The last two tests cover what happens
// after a value is typed or remembered: whole_number_retype and same_answer. This constant is the
// job's place, kept different from the applicant's Austin so that a mix-up of the two is visible.
constexpr const char* kJobPlace = "Boston, MA";

// The expected value is optional so that "no rule applies" stays distinct from a rule that answers
// with empty text.
struct TextCase {
  const char* label;
  std::optional<std::string> expected;  // nullopt: no rule applies
};

// Compares only the answer member of the result. A field that a rule claims but leaves alone, such
// as the applicant's email, also shows as nullopt here, so tests that care about leave_alone,
// is_place or from_profile check them separately. The trace names the label, since every row fails
// on the same line.
void expect_text(const Profile& p, std::initializer_list<TextCase> cases) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(answers::field_rules::text_rule(c.label, p, kJobPlace).answer, c.expected);
  }
}

TEST(FieldRules, NamesOfOtherPeopleAndTheApplicantsEmployer) {
  const Profile p = sample_profile();
  // The word "name" or "employer" alone decides nothing; what it belongs to does. "Name of your
  // most recent employer" gets the current company, while "Name of your first employer" stays open
  // because the current company would be a wrong answer. "First and last name" yields the full
  // name, middle name included.
  expect_text(p, {
                     {"Emergency contact name", std::nullopt},
                     {"Hiring manager you spoke with", std::nullopt},
                     {"Name of your school", std::nullopt},
                     {"Referring employee's name", std::nullopt},
                     {"Name of your reference", std::nullopt},
                     {"Spouse's full name", std::nullopt},
                     {"University name", std::nullopt},
                     {"Project name", std::nullopt},
                     {"Name of your first employer", std::nullopt},
                     {"Name of the company you are applying to", std::nullopt},
                     {"Company website", std::nullopt},
                     {"Company you currently work for", "Analytical Engines Ltd"},
                     {"Company name", "Analytical Engines Ltd"},
                     {"Present employer", "Analytical Engines Ltd"},
                     {"Current company", "Analytical Engines Ltd"},
                     {"Employer", "Analytical Engines Ltd"},
                     {"Name of your most recent employer", "Analytical Engines Ltd"},
                     {"Full name", "Ada King Lovelace"},
                     {"Name", "Ada King Lovelace"},
                     {"First name", "Ada"},
                     {"Last name", "Lovelace"},
                     {"First and last name", "Ada King Lovelace"},
                     {"Signature", "Ada King Lovelace"},
                 });
}

TEST(FieldRules, ContactDetailsOfOtherPeople) {
  const Profile p = sample_profile();
  // A part of a phone number is not the number: country code and extension stay open even though
  // both labels contain "phone". Typing 5550100200 into either would be wrong.
  expect_text(p, {
                     {"Emergency contact phone", std::nullopt},
                     {"Reference's phone number", std::nullopt},
                     {"Phone number of your supervisor", std::nullopt},
                     {"Phone country code", std::nullopt},
                     {"Phone extension", std::nullopt},
                     {"Mobile phone number", "5550100200"},
                     {"Phone", "5550100200"},
                 });
  // An email of someone else is a question like any other; the applicant's own keeps
  // LinkedIn's value.
  EXPECT_FALSE(answers::field_rules::text_rule("Reference's email", p, kJobPlace).leave_alone);
  EXPECT_FALSE(answers::field_rules::text_rule("Reference's email", p, kJobPlace).answer);
  // leave_alone separates two cases that both carry no answer: here a rule recognises the field
  // and keeps its present value, while for the reference's email no rule applies and the question
  // may still be answered elsewhere.
  EXPECT_TRUE(answers::field_rules::text_rule("Email address", p, kJobPlace).leave_alone);
}

TEST(FieldRules, CodesAreZipCodesOnlyWithAPostalWord) {
  const Profile p = sample_profile();
  // "Code" is shared by promotions, referrals and dialling prefixes, so the ZIP needs a word such
  // as zip, postal, post or PIN next to it. "Area code" is a telephone term and stays open.
  expect_text(p, {
                     {"Promo code", std::nullopt},
                     {"Employee referral code", std::nullopt},
                     {"Referral code", std::nullopt},
                     {"International dialling code", std::nullopt},
                     {"Country code", std::nullopt},
                     {"ZIP / Postal code", "73301"},
                     {"Postcode", "73301"},
                     {"Zip", "73301"},
                     {"Post code", "73301"},
                     {"PIN code", "73301"},  // the Indian postal code
                     {"Area code", std::nullopt},
                 });
}

TEST(FieldRules, AddressesAreStreetLines) {
  const Profile p = sample_profile();
  expect_text(p, {
                     {"Home address (line 1)", "12 Analytical Way"},
                     {"Mailing address", "12 Analytical Way"},
                     {"Street address", "12 Analytical Way"},
                     {"Address", "12 Analytical Way"},
                     {"Address line 2", std::nullopt},
                     {"Employer address", std::nullopt},
                     {"Email address", std::nullopt},  // the email row: LinkedIn's own value
                 });
  // is_place marks a town or similar, as the "City" check further down shows. A street line must
  // not carry the mark even though it is also part of where the applicant lives.
  EXPECT_FALSE(answers::field_rules::text_rule("Mailing address", p, kJobPlace).is_place);
}

TEST(FieldRules, StateAsAVerbIsNotThePlace) {
  const Profile p = sample_profile();
  // The same word is a noun in "Which state do you live in?" and a verb in "Please state your
  // reason". Matching the bare word would put "Texas" into a free question, and an adverb in
  // front, as in "Clearly state", must not hide the verb.
  expect_text(p, {
                     {"Please state your reason for applying", std::nullopt},
                     {"Clearly state your availability", std::nullopt},
                     {"State / Province of residence", "Texas"},
                     {"State", "Texas"},
                     {"Province", "Texas"},
                     {"Which state do you live in?", "Texas"},
                 });
  // The drop-down rules read the label separately from the text rules, so the verb case is checked
  // for them as well; otherwise a preference question could be given "Texas".
  EXPECT_EQ(answers::field_rules::select_rule("Please state your preference", p, kJobPlace, ""),
            std::nullopt);
  EXPECT_EQ(answers::field_rules::select_rule("State", p, kJobPlace, ""), "Texas");
}

TEST(FieldRules, LinksToOtherPlatformsAndTheSourceQuestion) {
  const Profile p = sample_profile();
  // Generic words such as "profile", "link" and "portfolio" must not send the applicant's site to
  // a question about another platform. The source question also shows that "LinkedIn" in a label
  // does not always ask for the profile address: with "(e.g. LinkedIn, Indeed)" the answer is the
  // word LinkedIn, but where the label lists the choices themselves it is left open.
  expect_text(p, {
                     {"GitLab profile URL", std::nullopt},
                     {"Kaggle profile link", std::nullopt},
                     {"GitHub link", std::nullopt},
                     {"Link to your Behance portfolio", std::nullopt},
                     {"LinkedIn profile", "https://www.linkedin.com/in/ada"},
                     {"LinkedIn headline", "Engine programmer"},
                     {"Portfolio", "https://ada.example"},
                     {"Personal website", "https://ada.example"},
                     {"Blog", "https://ada.example"},
                     {"Links", "https://ada.example"},
                     // The source question wins over the "linkedin" row.
                     {"How did you hear about this job? (e.g. LinkedIn, Indeed)", "LinkedIn"},
                     {"How did you come across this position?", "LinkedIn"},
                     {"How did you hear about us? LinkedIn, a friend, other", std::nullopt},
                     {"Where did you hear of us (LinkedIn, website, referral)?", std::nullopt},
                     {"Did you hear about this job from an employee?", std::nullopt},
                 });
}

TEST(FieldRules, YesNoQuestionsGetNoNumber) {
  const Profile p = sample_profile();
  // A yes/no question would get a senseless "45" or a web address if only its topic were matched.
  // The opening verb is not enough to tell, though: "Could you share your notice period in weeks?"
  // asks for a figure. There 45 days / 7 is about 6.43, and the expected text is 6.5, a half-week
  // step.
  expect_text(p, {
                     {"Are you currently on a notice period?", std::nullopt},
                     {"Is the advertised salary acceptable?", std::nullopt},
                     {"Do you have a notice period?", std::nullopt},
                     {"Have you got 5 years of experience?", std::nullopt},
                     {"Do you have a LinkedIn profile?", std::nullopt},
                     {"Notice period", "45"},
                     {"What is your notice period?", "45"},
                     {"Could you share your notice period in weeks?", "6.5"},
                     {"How many years of experience do you have?", "7"},
                     {"When does your notice period end?", std::nullopt},
                 });
}

TEST(FieldRules, SalaryOnlyInTheProfilesUnitsAndCurrency) {
  const Profile p = sample_profile();
  // Conversions start from yearly figures of 120000 expected and 100000 current: 120000 / 1000 =
  // 120 in thousands, and 120000 / 12 = 10000.0 per month. Hourly and daily rates stay open, as
  // does thousands combined with monthly. A named currency has to match the profile's, so EUR and
  // £ get nothing here while USD does.
  expect_text(p, {
                     {"Desired hourly rate", std::nullopt},
                     {"Hourly pay expectation", std::nullopt},
                     {"Day rate (GBP)", std::nullopt},
                     {"Expected salary per day", std::nullopt},
                     {"Salary expectation in EUR", std::nullopt},
                     {"Expected salary (in thousands)", "120"},
                     {"Expected salary in thousands (monthly)", std::nullopt},
                     {"Current salary (USD, in thousands)", "100"},
                     {"Expected salary (£)", std::nullopt},
                     {"Expected salary (USD)", "120000"},
                     {"Desired salary", "120000"},
                     {"Expected salary (monthly)", "10000.0"},
                     {"Current compensation", "100000"},
                 });
  // The currency follows the home country, and the amount is not converted: once the country is
  // Germany, the same 120000 answers the EUR question and the USD one is left open.
  Profile in_germany = p;
  in_germany.authorization.home_country = "germany";
  expect_text(in_germany,
              {{"Salary expectation in EUR", "120000"}, {"Expected salary (USD)", std::nullopt}});
}

TEST(FieldRules, TheApplicantsPlaceIsNotTheJobs) {
  const Profile p = sample_profile();
  // Two places are in play: the profile's city for questions about the applicant, and kJobPlace
  // for questions about the job or office. "Preferred work location" names neither one clearly, so
  // it gets neither.
  expect_text(p, {
                     {"Where are you currently based?", "Austin"},
                     {"Your current location", "Austin"},
                     {"City", "Austin"},
                     {"Location (city)", "Austin"},
                     {"Where do you live?", "Austin"},
                     {"Job location", "Boston, MA"},
                     {"Which office location are you applying to?", "Boston, MA"},
                     {"Preferred work location", std::nullopt},
                     {"City of your emergency contact", std::nullopt},
                 });
  EXPECT_TRUE(answers::field_rules::text_rule("City", p, kJobPlace).is_place);
  // An empty city must leave the question open. Falling back to the job's place would claim that
  // the applicant lives in Boston, so the job question is kept in the table to show that it still
  // works.
  Profile no_city = p;
  no_city.current_city = "";
  expect_text(no_city, {{"Where are you currently based?", std::nullopt},
                        {"City", std::nullopt},
                        {"Job location", "Boston, MA"}});
  // A job whose card shows no place leaves its place questions open.
  EXPECT_EQ(answers::field_rules::text_rule("Job location", p, "").answer, std::nullopt);
  EXPECT_EQ(answers::field_rules::select_rule("Which location is this job in?", p, "", ""),
            std::nullopt);
  EXPECT_EQ(answers::field_rules::select_rule("Current location", p, kJobPlace, ""), "Austin");
  EXPECT_EQ(answers::field_rules::select_rule("City", no_city, kJobPlace, ""), std::nullopt);
  EXPECT_EQ(answers::field_rules::select_rule("Which location is this job in?", p, kJobPlace, ""),
            "Boston, MA");
  // This label mentions both the job's location and relocating, but it asks for a yes or no, so
  // neither "Boston, MA" nor "Austin" may be chosen.
  EXPECT_EQ(answers::field_rules::select_rule("Are you willing to relocate to the job's location?",
                                              p, kJobPlace, ""),
            std::nullopt);
}

TEST(FieldRules, CountryIsWhereTheApplicantLives) {
  const Profile p = sample_profile();
  // Residence says nothing about citizenship or birth, so those questions stay open rather than
  // receive the country of residence. "Location (country)" must reach the country row and not the
  // city row, which would give "Austin".
  expect_text(p, {{"Country", "United States"},
                  {"Country of residence", "United States"},
                  {"Country of citizenship", std::nullopt},
                  {"Country of birth", std::nullopt},
                  {"Nationality", std::nullopt},
                  {"Location (country)", "United States"}});
  // A drop-down of dialling codes names the country in its options.
  EXPECT_EQ(answers::field_rules::select_rule("Country code", p, kJobPlace, ""), "United States");
  EXPECT_EQ(answers::field_rules::select_rule("Country", p, kJobPlace, ""), "United States");
  EXPECT_EQ(answers::field_rules::select_rule("Country of citizenship", p, kJobPlace, ""),
            std::nullopt);
  EXPECT_EQ(answers::field_rules::select_rule("Nationality", p, kJobPlace, ""), std::nullopt);
}

TEST(FieldRules, AuthorizationReachesEveryKind) {
  const Profile p = sample_profile();
  const char* other_country = "Are you legally authorized to work in Australia?";
  const char* own_country = "Are you legally authorized to work in the U.S.?";
  // Text, drop-down and radio fields go through different functions, so each is asked both
  // questions. For a country other than the applicant's own the result is nullopt and not "No",
  // because the profile does not settle it.
  EXPECT_EQ(answers::field_rules::text_rule(own_country, p, kJobPlace).answer, "Yes");
  EXPECT_EQ(answers::field_rules::select_rule(own_country, p, kJobPlace, ""), "Yes");
  EXPECT_EQ(answers::field_rules::radio_rule(own_country, p), "Yes");
  EXPECT_EQ(answers::field_rules::text_rule(other_country, p, kJobPlace).answer, std::nullopt);
  EXPECT_EQ(answers::field_rules::select_rule(other_country, p, kJobPlace, ""), std::nullopt);
  EXPECT_EQ(answers::field_rules::radio_rule(other_country, p), std::nullopt);
  // "United States" holds no "state": the authorization row, not the state.
  EXPECT_EQ(answers::field_rules::text_rule("Are you authorized to work in the United States?", p,
                                            kJobPlace)
                .answer,
            "Yes");
}

TEST(FieldRules, LanguageProficiencyOnlyForLanguagesTheProfileMentions) {
  const Profile p = sample_profile();  // mentions English and French
  // One unmentioned language in the label is enough to leave it open: "English and German
  // proficiency" gets nothing although English alone gets "Professional". A label that names no
  // language is answered as English is.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"German language proficiency", std::nullopt},
      {"What is your level of proficiency in Mandarin?", std::nullopt},
      {"English and German proficiency", std::nullopt},
      {"What is your level of proficiency in English?", "Professional"},
      // French is named, but at no level: nothing says which one is true.
      {"French proficiency", std::nullopt},
      {"Proficiency", "Professional"},
  };
  for (const auto& [label, expected] : cases) {
    EXPECT_EQ(answers::field_rules::select_rule(label, p, kJobPlace, ""), expected) << label;
  }
}

TEST(FieldRules, MultiLineRowsOnlyForTheCoverLetterAndTheOwnSummary) {
  const Profile p = sample_profile();
  // textarea_rule reports "no text" as an empty string, unlike the optional results of the other
  // rules. The first rows contain "cover" or "summary" in another sense, or ask whether a letter
  // exists, and pasting the letter or the summary there would not answer them.
  const std::pair<const char*, const char*> cases[] = {
      {"How would you cover the on-call rota?", ""},
      {"Give an executive summary of a project you led", ""},
      {"Summary of your most recent project", ""},
      {"Do you have a cover letter?", ""},
      {"Cover letter", "Dear hiring team"},
      {"Covering letter (optional)", "Dear hiring team"},
      {"Cover note", "Dear hiring team"},
      {"Summary", "I write programs for engines."},
      {"Professional summary", "I write programs for engines."},
      {"A short summary about yourself", "I write programs for engines."},
  };
  for (const auto& [label, expected] : cases) {
    EXPECT_EQ(answers::field_rules::textarea_rule(label, p), expected) << label;
  }
}

TEST(FieldRules, RadioRowsKeepToTheirOwnQuestions) {
  const Profile p = sample_profile();
  // "Protected" alone must not reach the veteran row, or the question about protected health
  // information would be answered "Decline".
  EXPECT_EQ(answers::field_rules::radio_rule("Are you a protected veteran?", p), "Decline");
  EXPECT_EQ(answers::field_rules::radio_rule("Do you have a disability?", p), "No");
  EXPECT_EQ(answers::field_rules::radio_rule("Have you handled protected health information?", p),
            std::nullopt);
  // The two sponsorship questions have opposite senses. "No" is right for "Will you require visa
  // sponsorship?", but the same "No" to "Can you work in the US without sponsorship?" would say
  // the reverse, so that wording is left open.
  EXPECT_EQ(answers::field_rules::radio_rule("Will you require visa sponsorship?", p), "No");
  EXPECT_EQ(answers::field_rules::radio_rule("Can you work in the US without sponsorship?", p),
            std::nullopt);
}

// What stays exactly as before: the rows and their edge cases that were never faults.
TEST(FieldRules, UnchangedRows) {
  const Profile p = sample_profile();
  // The unit conversions start from the profile's 45 days and 100000 a year: 45 / 30 = 1.5 months,
  // and 100000 / 12 = 8333.33 with two decimals. The total figure for years is not given for a
  // named skill such as Python.
  expect_text(p, {
                     {"How many years of experience do you have with Python?", std::nullopt},
                     {"Years of experience in total?", std::nullopt},
                     {"Middle name", "King"},
                     {"Surname", "Lovelace"},
                     {"Notice period in weeks", "6.5"},
                     {"Notice period (months)", "1.5"},
                     {"Current salary (monthly)", "8333.33"},
                     {"On a scale of 1-10, how confident are you?", "8"},
                     {"Headline", "Engine programmer"},
                     {"Which programming paradigm do you prefer?", std::nullopt},
                 });
  // The last argument is the drop-down's present choice. For the phone row it comes back as the
  // answer, so the selection stays as it was.
  EXPECT_EQ(answers::field_rules::select_rule("Phone", p, kJobPlace, "Select an option"),
            "Select an option");
  EXPECT_EQ(answers::field_rules::select_rule("Gender", p, kJobPlace, ""), "Female");
  EXPECT_EQ(answers::field_rules::select_rule("Disability status", p, kJobPlace, ""), "No");
}

// Lakhs are a rupee figure: an amount in another currency converted to lakhs states a wrong
// amount, so only a user in India gets one.
TEST(FieldRules, LakhsOnlyForAUserInIndia) {
  const Profile in_us = sample_profile();
  Profile in_india = sample_profile();
  in_india.authorization.home_country = "india";
  // No figure is given even though the profile holds both salaries, because the unit word rules
  // the row out for this user. The labels cover current and expected pay, spelled out and as LPA.
  for (const char* label : {"Current CTC in lakhs", "Expected CTC (LPA)", "Expected CTC in lakhs",
                            "Expected salary in lakhs per annum"}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(answers::field_rules::text_rule(label, in_us, kJobPlace).answer, std::nullopt);
  }
  // One lakh is 100000, so 100000 becomes 1.0 and 120000 becomes 1.2. Without a unit word the full
  // 120000 is typed, and crores are left open rather than answered in the wrong unit.
  expect_text(in_india, {
                            {"Current CTC in lakhs", "1.0"},
                            {"Expected CTC (LPA)", "1.2"},
                            {"Expected CTC in lakhs", "1.2"},
                            {"Expected CTC", "120000"},
                            {"Expected CTC in crores", std::nullopt},
                        });
  expect_text(in_us, {{"Desired salary", "120000"}, {"Current compensation", "100000"}});
}

// "Family name" is a kind of name, and working "in person" is a way of working: neither is
// another person. The other-person words still keep every row about someone else open.
TEST(FieldRules, OwnNamesAreNotOtherPeople) {
  const Profile p = sample_profile();
  // The exception for "family name" covers just that phrase: "Family name of your emergency
  // contact" still belongs to someone else, and "Family member's name" never was the applicant's.
  // Likewise "in person" keeps the city row, while "the person who referred you" closes it.
  expect_text(p, {
                     {"Family name", "Lovelace"},
                     {"Family name (surname)", "Lovelace"},
                     {"Surname / family name", "Lovelace"},
                     {"Family name of your emergency contact", std::nullopt},
                     {"Family member's name", std::nullopt},
                     {"Name of a family member working here", std::nullopt},
                     {"Emergency contact name", std::nullopt},
                     {"Partner's full name", std::nullopt},
                     {"Spouse / partner name", std::nullopt},
                     {"Name of someone who can vouch for you", std::nullopt},
                     {"Contact person name", std::nullopt},
                     {"Which city are you able to work from in person?", "Austin"},
                     {"City of the person who referred you", std::nullopt},
                 });
}

// A user whose own texts call English their native or first language gets the native option of
// an English proficiency drop-down, when it has one.
TEST(FieldRules, NativeEnglishGetsTheNativeOption) {
  // The list holds both "Professional" and a native option, so each row below shows which of the
  // two was picked.
  const std::vector<std::string> options = {"Select an option", "None", "Conversational",
                                            "Professional", "Native or bilingual"};
  struct Row {
    const char* own_text;
    bool native;
  };
  for (const Row& row : std::vector<Row>{
           {"English is my native language.", true},
           {"Languages: English (native), Swedish (fluent)", true},
           {"First language: English", true},
           {"Bilingual English/Spanish speaker", true},
           {"Mother tongue: English", true},
           {"Languages: Swedish (native), English (fluent)", false},
           {"Native Swedish speaker, fluent English", false},
           {"I am not a native English speaker", false},
           {"Speaks English and French.", false},
           {"Native Swedish and fluent in English", false},
       }) {
    SCOPED_TRACE(row.own_text);
    // A fresh profile for each row keeps one row's text from leaking into the next.
    Profile p = sample_profile();
    p.user_information_all = row.own_text;
    EXPECT_EQ(answers::field_rules::select_rule("What is your level of proficiency in English?", p,
                                                kJobPlace, "", options),
              row.native ? "Native or bilingual" : "Professional");
  }
  Profile native = sample_profile();
  // The LinkedIn summary counts as the user's own text too, not just user_information_all. With no
  // native option in the list the usual "Professional" is returned, even though "Expert" is
  // offered above it.
  native.linkedin_summary = "Native English speaker.";
  EXPECT_EQ(answers::field_rules::select_rule("English proficiency", native, kJobPlace, "",
                                              {"Basic", "Professional", "Expert"}),
            "Professional");
  // The native option is found by its meaning and not by one fixed wording: "Native speaker" is
  // returned here and "Native or bilingual" above. "Fluent" must not win merely because it comes
  // first.
  EXPECT_EQ(answers::field_rules::select_rule("English proficiency", native, kJobPlace, "",
                                              {"Basic", "Fluent", "Native speaker"}),
            "Native speaker");
  // Native in English says nothing about French.
  EXPECT_EQ(answers::field_rules::select_rule("French proficiency", native, kJobPlace, "", options),
            std::nullopt);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// LinkedIn refused a number for not being whole: it is typed again, rounded the way that never
// makes the applicant look better than they are.
TEST(FieldRules, AWholeNumberLinkedInAsksForIsRoundedAgainstTheApplicant) {
  // The range is read out of the message itself, so the numbers in this text matter to the rows
  // that go past 99.
  constexpr const char* kWhole = "Enter a whole number between 0 and 99";
  struct Case {
    const char* label;
    const char* typed;
    const char* message;
    std::optional<std::string> retyped;
  };
  // Rounding comes first and the range second. Experience of 120.5 goes down to 120 and is then
  // capped at 99, which understates it. A notice period of 99.5 goes up to 100, and cutting that
  // to 99 would promise too short a notice, so nothing is retyped. Against a range of 1 to 12, 0.4
  // rounds up to 1 and fits. "nan" and "1e300" are accepted by ordinary float parsing, yet must
  // not be turned into a whole number.
  for (const Case& c : std::initializer_list<Case>{
           // Down: what counts in the applicant's favour.
           {"How many years of experience do you have?", "4.5", kWhole, "4"},
           {"Years of work experience", "6.9", kWhole, "6"},
           {"Current CTC in lakhs", "12.35", kWhole, "12"},
           {"Current monthly salary", "5000.5", "Please enter a whole number", "5000"},
           // Up: what counts against them.
           {"Notice period in weeks", "6.4", kWhole, "7"},
           {"Notice period (months)", "1.5", kWhole, "2"},
           {"Expected salary (monthly)", "5000.25", "Enter a whole number larger than 0", "5001"},
           // Beyond the range only the modest way: down to the top for experience, never down
           // for a notice period.
           {"Years of experience", "120.5", kWhole, "99"},
           {"Notice period in weeks", "99.5", kWhole, std::nullopt},
           {"Notice period in weeks", "0.4", "Enter a whole number between 1 and 12", "1"},
           // Nothing to do: whole already, no number, or another message.
           {"Notice period in weeks", "7", kWhole, std::nullopt},
           {"Notice period in weeks", "seven", kWhole, std::nullopt},
           {"Notice period in weeks", "6.4", "Enter a decimal number larger than 0.0",
            std::nullopt},
           {"Notice period in weeks", "nan", kWhole, std::nullopt},
           {"Years of experience", "1e300", kWhole, std::nullopt},
       }) {
    SCOPED_TRACE(std::string(c.label) + " / " + c.typed + " / " + c.message);
    EXPECT_EQ(answers::field_rules::whole_number_retype(c.label, c.typed, c.message), c.retyped);
  }
}

TEST(FieldRules, WhatLinkedInRememberedIsTheProfilesValueOnlyWhenItSaysTheSame) {
  struct Case {
    const char* shown;
    const char* profile;
    bool place;
    bool same;
  };
  // Numbers match by value, so "60,000" equals "60000", and 7 equals 6.4 because 6.4 rounds up to
  // 7. Phone numbers ignore punctuation, and names ignore case and extra blanks but not a missing
  // surname. The place flag alone decides the Dubai rows: a city followed by its country matches
  // when it is set and fails when it is not.
  for (const Case& c : std::initializer_list<Case>{
           {"60,000", "60000", false, true},
           {"55000", "60000", false, false},
           {"7", "6.4", false, true},  // the whole number LinkedIn asked for
           {"+1 (555) 010-0200", "+15550100200", false, true},
           {"alex  MORGAN", "Alex Morgan", false, true},
           {"Alex", "Alex Morgan", false, false},
           {"Dubai, United Arab Emirates", "Dubai", true, true},
           {"Dubai, United Arab Emirates", "Dubai", false, false},
           {"Abu Dhabi", "Dubai", true, false},
       }) {
    SCOPED_TRACE(std::string(c.shown) + " / " + c.profile);
    EXPECT_EQ(answers::field_rules::same_answer(c.shown, c.profile, c.place), c.same);
  }
  // Only the user's own values outrank what LinkedIn remembered: not a fixed word, not the job's
  // place.
  const Profile p = sample_profile();
  // All four labels get an answer from text_rule, so from_profile is what distinguishes a value
  // the user supplied from one the rule or the job card supplied.
  for (const auto& [label, own] : std::initializer_list<std::pair<const char*, bool>>{
           {"Expected salary", true},
           {"City", true},
           {"How did you hear about this job?", false},
           {"Job location", false}}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(answers::field_rules::text_rule(label, p, kJobPlace).from_profile, own);
  }
}

}  // namespace
}  // namespace corvane
