// The errors of the file layer, with the messages the user sees in the error report.
#pragma once

#include <QString>

#include <stdexcept>

namespace orvelin {

class EStreamError : public std::runtime_error {
public:
    explicit EStreamError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// "Unable to open file "<path>"": the file to read cannot be opened.
class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const QString& path)
        : EStreamError(QStringLiteral("Unable to open file \"%1\"").arg(path)) {}
};

// "Unable to create file "<path>"": the file to write can be created neither beside the
// target nor in its place.
class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const QString& path)
        : EStreamError(QStringLiteral("Unable to create file \"%1\"").arg(path)) {}
};

// "Stream write error": writing, flushing or replacing the file failed.
class EWriteError : public EStreamError {
public:
    EWriteError() : EStreamError(QStringLiteral("Stream write error")) {}
};

// "Stream read error": the file was opened but could not be read to its end.
class EReadError : public EStreamError {
public:
    EReadError() : EStreamError(QStringLiteral("Stream read error")) {}
};

} // namespace orvelin
