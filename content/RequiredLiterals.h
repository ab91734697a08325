// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// The literal strings that every match of an extended regular expression must contain: a line can
// only match when it holds one of them, so a fast search for them picks the lines worth reading
// with the full parser. Only ASCII bytes are kept (letters compared without regard to case);
// whatever the reading is unsure of (an interval it cannot parse, a stray parenthesis, a quantifier
// with nothing before it) leaves no literal at all, which is always safe.
namespace RequiredLiterals {
// Empty when nothing can be relied on: every line must then be read.
std::vector<std::string> Of(const std::string& alternative);
} // namespace RequiredLiterals
