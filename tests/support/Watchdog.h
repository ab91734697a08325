// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Keeps a test that meets a fault from hanging or eating the machine, so the test ends within its
// own limits rather than CTest's. Past the deadline it kills every process this test started
// (with their children) and opens each registered pipe for writing, which frees a reader stuck
// on it; the test then fails through Fired(). A resident size above the memory limit ends the
// test program at once with a message.
class Watchdog {
public:
    Watchdog(int seconds, int memoryLimitMb = 1024);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // A named pipe that the code under test might wait on.
    void AddPipe(const QString& path);
    bool Fired() const { return pFired; }

private:
    void Watch();

    int pSeconds;
    long pMemoryLimitKb;
    QStringList pPipes;
    std::atomic<bool> pFired{false};
    bool pStop = false;
    std::mutex pMutex;
    std::condition_variable pWake;
    std::thread pThread;
};

// The resident size of this process now, the largest it has been, and the largest any finished
// child process reached, in megabytes.
long ResidentMegabytes();
long PeakResidentMegabytes();
long LargestChildMegabytes();
// Starts the high-water mark of this process's resident size again from its size now, so that a
// test measures its own peak rather than that of the tests that ran before it in the program;
// and that peak since. Without the kernel's support the peak is the process's whole peak.
void ResetPeakResident();
long PeakResidentMegabytesSinceReset();
// How many processes this process has started that are still there.
int ChildProcessCount();
