#pragma once
// panel/rewrites.h: the routes of the two rewrites (the résumé for more interviews, the LinkedIn
// profile), each limited to boost::kDailyLimit uses a day.
// State: none of its own (boost.json through panel/boost.h). Threads: request threads; a rewrite
// holds its thread for up to 90 s.

#include "panel/reply.h"

namespace corvane::panel::rewrites {

// GET /api/boost/status: has_resume and the limits of both kinds.
Reply boost_status();

// POST /api/boost/resume.
Reply rewrite_resume();

// POST /api/boost/linkedin: the profile as a PDF in the form field "profile_pdf", or its text in
// "profile" (a JSON body, else a form field); the résumé's text when that gives too little.
Reply rewrite_linkedin(const Request& request);

}  // namespace corvane::panel::rewrites
