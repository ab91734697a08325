// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// Root reads every folder through two capabilities; while this object lives, this thread has them
// no more and meets permissions as any owner does.
class WithoutReadingEverything {
public:
    WithoutReadingEverything() {
        if (::syscall(SYS_capget, &pHeader, pSaved) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {pSaved[0], pSaved[1]};
        lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        pLowered = ::syscall(SYS_capset, &pHeader, lowered) == 0;
    }
    ~WithoutReadingEverything() {
        if (pLowered) {
            ::syscall(SYS_capset, &pHeader, pSaved);
        }
    }
    WithoutReadingEverything(const WithoutReadingEverything&) = delete;
    WithoutReadingEverything& operator=(const WithoutReadingEverything&) = delete;
    bool Lowered() const { return pLowered; }

private:
    __user_cap_header_struct pHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct pSaved[2]{};
    bool pLowered = false;
};
