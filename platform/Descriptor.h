// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <unistd.h>

// An open file descriptor, closed when it goes out of scope, so that no error path leaks one.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : pDescriptor(descriptor) {}
    ~Descriptor() {
        if (pDescriptor >= 0) {
            ::close(pDescriptor);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return pDescriptor; }
    // Closes now; the system's error number, or 0.
    int Close() {
        const int result = ::close(pDescriptor);
        pDescriptor = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int pDescriptor;
};
