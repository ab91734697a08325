// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileItem.h"

#include <QFile>
#include <QString>
#include <memory>

// The scan log: dated lines appended to one file across scans and runs.
class CLogger {
public:
    // A nil file is a programming error and raises (-1).
    explicit CLogger(const FileItem& logFile);
    explicit CLogger(const QString& path);
    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // 0 success, 1 no log file, 2 the file could not be opened.
    int StartLogging();
    void StopLogging();
    // 0 written; 1 no log file; 2 not opened; 3 no stream after a start; 4 written without a date;
    // 5 an error while writing.
    int Log(const QString& text);
    bool LogFileExists() const;
    FileItem LogFile() const { return pLogFile; }

protected:
    FileItem pLogFile;
    std::unique_ptr<QFile> pLogOutputStream;
};
