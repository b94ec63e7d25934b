// The errors of the file layer, with the messages the user sees in the error report.
#pragma once

#include "document/FileIO.h"

#include <QString>

#include <stdexcept>

namespace orvelin {

class EStreamError : public std::runtime_error {
public:
    explicit EStreamError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// "Unable to open file "<path>"": the file to read cannot be opened. Where the system's error
// does not say why, the reason follows: "...": it is not a regular file (a named pipe)".
class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const QString& path)
        : EStreamError(QStringLiteral("Unable to open file \"%1\"").arg(path)) {}
    EFOpenError(const QString& path, const QString& why)
        : EStreamError(why.isEmpty()
                           ? QStringLiteral("Unable to open file \"%1\"").arg(path)
                           : QStringLiteral("Unable to open file \"%1\": %2").arg(path, why)) {}
};

// "Unable to create file "<path>"": the file to write can be created neither beside the
// target nor in its place.
class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const QString& path)
        : EStreamError(QStringLiteral("Unable to create file \"%1\"").arg(path)) {}
};

// "Stream write error": writing, flushing or replacing the file failed. Where the file had
// to be written in place, what became of it follows: "Stream write error: the folder allows
// no temporary file, so the file was written in place; the old file was put back".
class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError(QStringLiteral("Stream write error")) {}
    explicit EWriteError(const QString& detail)
        : EStreamError(detail.isEmpty() ? QStringLiteral("Stream write error")
                                        : QStringLiteral("Stream write error: ") + detail) {}
};

// "Stream read error": the file was opened but could not be read to its end.
class EReadError : public EStreamError {
public:
    EReadError() : EStreamError(QStringLiteral("Stream read error")) {}
};

// The file layer's failure on `path` (as the user chose it) as the editor reports it.
[[noreturn]] inline void ThrowEditorError(const EFileFailure& failure, const QString& path) {
    switch (failure.Step()) {
    case TFileStep::Open:
        throw EFOpenError(path, QString::fromLocal8Bit(failure.Detail().c_str()));
    case TFileStep::Read:
        throw EReadError();
    case TFileStep::Create:
        throw EFCreateError(path);
    case TFileStep::Write:
    case TFileStep::Replace:
    case TFileStep::Changed:
        break;
    }
    // The system's error says nothing the message does not; what became of a file written in
    // place does.
    throw EWriteError(failure.Need() != TOverwriteNeed::None
                          ? QString::fromLocal8Bit(failure.Detail().c_str())
                          : QString());
}

// Runs a step of the file layer on `path`, with its failures as the editor's errors.
template <class Step> auto WithEditorErrors(const QString& path, Step&& step) {
    try {
        return step();
    } catch (const EFileFailure& failure) {
        ThrowEditorError(failure, path);
    }
}

} // namespace orvelin
