// The Windows build reads no text from a résumé PDF: the upload keeps the file and says the
// profile is the person's to fill in, and the readiness list says it before the upload.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixtures/test_support.h"
#include "panel/pdf_text.h"
#include "panel/settings_api.h"
#include "panel/supervision.h"

namespace corvane {
namespace {

TEST(WindowsResumeText, TheReadinessListSaysTheProfileIsToBeTypedIn) {
  EXPECT_FALSE(panel::reads_pdf_text());
  testing_support::TempDir dir;
  testing_support::use_data_dir(dir.path());
  const auto missing = panel::supervision::missing_setup(panel::settings_api::effective_config(),
                                                         nlohmann::ordered_json::object());
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(missing.front()["field"], "questions.default_resume_path");
  EXPECT_EQ(missing.front()["message"],
            "Upload your resume (Get started tab), then fill in the Profile tab yourself: on "
            "Windows Corvane cannot read the text of a PDF");
}

}  // namespace
}  // namespace corvane
