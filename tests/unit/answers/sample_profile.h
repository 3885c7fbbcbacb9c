/*
 * Builds one sample applicant for the answer tests, returned by value so that a test can blank or
 * change a field without touching another test's copy.
 */
#pragma once
// A profile whose every value is distinct, so an answer from a wrong row shows as a wrong value.

#include "answers/field_rules.h"

namespace corvane::answers_test {

// Inline, because this header is meant for more than one test source and a plain definition would
// clash at link time.
inline answers::field_rules::Profile sample_profile() {
  // Nothing here is computed, so related figures must be changed together: 120000 a year stands
  // beside 1.2 lakhs and 10000.0 a month, and 45 days beside 1.5 months. Designated initializers
  // must also keep the order in which Profile declares its fields.
  return {
      .first_name = "Ada",
      .middle_name = "King",
      .last_name = "Lovelace",
      .full_name = "Ada King Lovelace",
      .phone_number = "5550100200",
      .current_city = "Austin",
      .street = "12 Analytical Way",
      .state = "Texas",
      .zipcode = "73301",
      .country = "United States",
      .gender = "Female",
      .disability_status = "No",
      .veteran_status = "Decline",
      .years_of_experience = "7",
      .website = "https://ada.example",
      .linkedIn = "https://www.linkedin.com/in/ada",
      .linkedin_headline = "Engine programmer",
      .linkedin_summary = "I write programs for engines.",
      .cover_letter = "Dear hiring team",
      .user_information_all = "Speaks English and French.",
      .recent_employer = "Analytical Engines Ltd",
      .confidence_level = "8",
      .desired_salary = "120000",
      .desired_salary_lakhs = "1.2",
      .desired_salary_monthly = "10000.0",
      .current_ctc = "100000",
      .current_ctc_lakhs = "1.0",
      .current_ctc_monthly = "8333.33",
      .notice_period = "45",
      .notice_period_months = "1.5",
      .notice_period_weeks = "6.5",
      .authorization = {.require_visa = "No",
                        .legally_authorized = "Yes",
                        .us_citizenship = "U.S. Citizen/Permanent Resident",
                        .home_country = "united states"},
  };
}

}  // namespace corvane::answers_test
