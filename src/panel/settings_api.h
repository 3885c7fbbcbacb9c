#pragma once
// panel/settings_api.h: the settings as the panel shows and saves them: the built-in defaults of
// every field the schema lists, the effective settings (defaults with the user's overlay, read
// afresh on every call), the conversion of a saved value to its field's type, the save itself,
// and the location check.
// State: the form's defaults, computed once; the lock that every read-modify-write of
// user_config.json takes. Threads: any; saves are serialised by overlay_mutex().

#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "panel/reply.h"

namespace corvane::panel::settings_api {

// What GET /api/config shows for secrets.password when the credential store holds one. The
// password itself never leaves the store through the panel; a save of this very text leaves the
// stored password as it is.
inline constexpr std::string_view kPasswordMask =
    "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

// The member of GET /api/config that carries the revision of user_config.json (a digest of its
// bytes), and that a page sends back with its save.
inline constexpr std::string_view kRevisionMember = "_revision";

// Why a save from a page that loaded before another change of the same field is refused.
inline constexpr std::string_view kChangedElsewhere =
    "These settings were changed in another tab or window since this page loaded. Reload the "
    "page to see them, then make your change again.";

// {section: {key: built-in default}} for exactly the form's fields, in display order. Computed on
// first use, never changed.
const nlohmann::ordered_json& form_defaults();

// form_defaults() with every schema field the overlay holds taken from the overlay (unconverted),
// and secrets.password from the credential store when it holds one. Read afresh on every call.
nlohmann::ordered_json effective_config();

// effective_config() with secrets.password replaced by kPasswordMask ("" when none is stored),
// and kRevisionMember holding the revision of the file these values were read from: what GET
// /api/config answers. The values shown are remembered by revision for save_config's check.
nlohmann::ordered_json config_for_page();

// `value` converted to a field of `type` (text, password, textarea, select, number, bool,
// list; any other type leaves it unchanged). Throws Error(kBadValue) with the reason, e.g.
// "expected a number, got a boolean".
nlohmann::ordered_json coerce(const nlohmann::ordered_json& value, std::string_view type);

// POST /api/config: converts the whole body and checks each value against its setting's rules
// (those of the bot's start-up check; a required value may be left empty), then writes the
// overlay atomically under overlay_mutex(). A refused value answers 400 with the rule's message
// as `error`, its `field` and a plain `hint` (for a value past its limit, the sentence with the
// figures); nothing is written. A user_config.json that is there but cannot be read answers 409
// with the sentence that says so: it is never written over. The password goes to the credential
// store, never into the file.
// The body may carry kRevisionMember, the revision the page loaded. When the file has changed
// since, and a field of the body holds another value now than the page was shown (or the
// revision is no longer known), the save answers 409 with kChangedElsewhere as `error` and those
// fields as `conflicts`, and writes nothing. Without the member, the save is taken as it is.
Reply save_config(const std::string& body);

// GET /api/location/check?q=...: 400 for a blank place, else what LinkedIn will search for.
Reply check_location(const std::string& q);

// Merges {section: {key: value}} into user_config.json (read afresh, written atomically, under
// overlay_mutex()) and returns the whole overlay. A "section.key" named in `keep_existing` keeps
// the overlay's own value when that is non-empty (text or list with content, true, a non-zero
// number); built-in defaults do not count. Throws Error(kIo) when the file cannot be written,
// Error(kConfig) with the sentence of settings::user_config_problem() when it cannot be read.
nlohmann::ordered_json write_user_config(const nlohmann::ordered_json& update,
                                         const std::vector<std::string>& keep_existing = {});

// Taken by every read-modify-write of user_config.json in this process (this save and the
// résumé autofill), so neither loses the other's keys.
std::mutex& overlay_mutex();

// A switch of the "settings" section as user_config.json holds it, without the credential store
// (cheap enough for a poll): the file's boolean, else `fallback` (missing, unreadable, or not a
// boolean).
bool settings_switch(std::string_view key, bool fallback);

}  // namespace corvane::panel::settings_api
