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

private:
    int m_code;
};

} // namespace velmora

namespace velmora {

// Stops an operation silently (nothing is shown), like cancelling a post from a hook.
struct Abort {};

} // namespace velmora
