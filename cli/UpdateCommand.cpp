#include "cli/Commands.h"

#include <cstdio>

// Placeholder until its issue lands.
int RunUpdateCommand(const QStringList&) {
    std::fprintf(stderr, "purgewell-cli: this command is not available yet\n");
    return 2;
}
