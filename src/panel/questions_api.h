#pragma once
// panel/questions_api.h: the questions the bot could not answer, answered once by the user, and
// the saved answers listed for editing or forgetting.
// State: none of its own (store/answer_memory.h). Threads: any; changes take the lock the bot
// takes.

#include <string>

#include "panel/reply.h"

namespace corvane::panel::questions_api {

// GET /api/questions: {"waiting": [...], "saved": [...]}.
Reply list_questions();

// POST /api/questions/answer {"id", "answer"}: a waiting question moves to the saved answers; a
// saved one is updated. A choice must be one of the question's options.
Reply answer_question(const std::string& body);

// POST /api/questions/forget {"id"}: forgets a saved answer or dismisses a waiting question.
Reply forget_question(const std::string& body);

}  // namespace corvane::panel::questions_api
