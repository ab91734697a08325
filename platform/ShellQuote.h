// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Quotes a word for a /bin/sh command line: every character the shell treats specially is escaped
// with a backslash; a line break, which a backslash would swallow, is put between single quotes.
QString ShellQuote(const QString& word);
