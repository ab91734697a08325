// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BackgroundScan.h"

#include "platform/UserInterface.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <exception>
#include <memory>

// The worker writes `result` and `failure`, which live in this frame, and they are read only after
// `wait()` below, once it has ended.
ScanResult BackgroundScan::Run(Session& session, ProgressReporter& window) {
    BackgroundScan progress;
    // Queued: the signals come from the worker, the window lives on this thread.
    connect(&progress, &BackgroundScan::StartedOn, &progress, [&window](int families) {
        window.StartWithMessage(ProgressWindowScanProgress::Title(),
                                ProgressWindowScanProgress::Beginning(), families);
    });
    connect(&progress, &BackgroundScan::FamilyBegun, &progress, [&window](const QString& name) {
        window.IncrementBar(ProgressWindowScanProgress::Family(name));
    });
    // Shown at once with no count; the number of families arrives later, when the worker's
    // `Started` restarts the window with it.
    window.StartWithMessage(ProgressWindowScanProgress::Title(),
                            ProgressWindowScanProgress::Beginning(), 0);
    window.OfferCancel([&progress] { progress.pCancelled = true; });

    ScanResult result;
    std::exception_ptr failure;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            result = session.Scan(&progress);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The loop keeps this thread serving events, so queued progress and the Cancel click get
    // through; the worker's `finished` ends it.
    loop.exec();
    // `finished` comes while the thread is still winding down; joining it makes `result` final and
    // keeps `unique_ptr` from destroying a running `QThread`.
    worker->wait();
    // What the worker reported last is shown before the window goes.
    QCoreApplication::sendPostedEvents(&progress);
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

void BackgroundScan::Started(int families) {
    emit StartedOn(families);
}

void BackgroundScan::ScanningFamily(const QString& name) {
    emit FamilyBegun(name);
}
