#pragma once
// panel/ai_settings.h: the user's own language model as the panel's model card shows and saves
// it (provider, address, model, whether a key is stored), and a one-question test of it. A key
// saved here goes to the credential store, never into user_config.json or a reply.
// State: none. Threads: request threads; the test holds its thread for up to 20 s.

#include "panel/reply.h"

namespace corvane::panel::ai_settings {

// GET /api/ai-model.
Reply read_model_settings();

// POST /api/ai-model: {"use_AI", "provider", "address", "model", "key", "forget_key"}, each
// optional; a missing or empty key keeps the stored one.
Reply save_model_settings(const std::string& body);

// POST /api/ai-model/test: the same fields as the save, unsaved values from the card taking the
// place of the saved ones; answers {"ok", "result", "message"} with one plain sentence. The stored
// key goes only to the saved address: a test of another one carries the key typed with it.
Reply test_model(const std::string& body);

}  // namespace corvane::panel::ai_settings
