#pragma once

#include <QString>
#include <stdexcept>

namespace velmora {

// An error carrying the Russian text to show to the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

// An error raised by the database engine; keeps the engine's result code (5 = busy).
class DbError : public Error {
public:
    DbError(const QString& text, int code) : Error(text), m_code(code) {}
    int code() const noexcept { return m_code; }
    bool isBusy() const noexcept { return (m_code & 0xff) == 5 || (m_code & 0xff) == 6; }
    // The server's connection went away: an I/O error (10) told apart by its extended code.
    // At a COMMIT nobody knows whether the server committed before the link dropped.
    static constexpr int kLost = 10 | (0x40 << 8);
    static constexpr int kLostAtCommit = 10 | (0x41 << 8);
    bool isLost() const noexcept { return m_code == kLost || m_code == kLostAtCommit; }
    bool commitUncertain() const noexcept { return m_code == kLostAtCommit; }

private:
    int m_code;
};

} // namespace velmora

namespace velmora {

// Stops an operation silently (nothing is shown), like cancelling a post from a hook.
struct Abort {};

} // namespace velmora
