#!/usr/bin/env bash
# Class names, data-test attributes and ids of LinkedIn's pages are written only in the page map
# (src/browser/page_map.cpp): anywhere else in the bot, the answering or the page primitives they
# would break silently with LinkedIn's next site build. Fails with the offending lines.
set -euo pipefail
source_dir=${1:?usage: locators_in_one_place.sh SOURCE_DIR}
cd "$source_dir"
# XPath class tests, test attributes, lookups by class name or id, class lists in scripts, and
# CSS class selectors inside string literals ("span.visually-hidden", '.jobs-box').
pattern="@class|data-test|By::kClassName|By::kId|classList|className|getElementsByClassName"
pattern+="|['\"][^'\"]*[a-z ]\\.[a-z][a-z0-9]*(-|__)[a-z]"
if found=$(grep -rnE "$pattern" src/bot src/answers src/browser \
             --exclude=page_map.cpp --exclude=webdriver.cpp --exclude=webdriver.h); then
  echo "Locators of LinkedIn's pages outside src/browser/page_map.cpp:"
  echo "$found"
  exit 1
fi
echo "Every class name and test attribute of LinkedIn's pages is in the page map."
