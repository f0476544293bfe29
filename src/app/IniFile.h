#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace velmora {

// A profile file (INI) read and written the way Windows does it: code page 1251 on disk
// (UTF-8 when the file starts with a UTF-8 byte order mark), section and key names matched
// without regard to case, the first of duplicate sections or keys wins, whitespace around names
// and values is dropped, and one pair of matching quotes around a value is removed on reading.
// Lines starting with ';' are comments. Writing changes only the line of the key written (or
// adds one); every other line keeps its bytes, including its line ending.
class IniFile {
public:
    IniFile() = default;

    // A missing or unreadable file gives an empty profile: every read returns its default.
    static IniFile load(const QString& path);
    static IniFile fromBytes(const QByteArray& bytes);

    QByteArray toBytes() const;
    // Replaces the file atomically; throws velmora::Error when it cannot be written.
    void save(const QString& path) const;

    // A key that is present with an empty value reads as "", not as the default.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // An optional sign and the decimal digits at the start of the value; the default when there
    // are no digits or the number does not fit an int. Text after the digits is ignored.
    int readInteger(const QString& section, const QString& key, int defaultValue = 0) const;
    // True when the value reads as a number other than 0.
    bool readBool(const QString& section, const QString& key, bool defaultValue = false) const;

    // An existing key's line is rewritten in place; a new key goes after the last key of its
    // section, a new section at the end of the file. Line breaks in the value become spaces.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

private:
    enum class Kind { Other, Section, Key };

    struct Line {
        QByteArray text;            // without the line ending
        QByteArray eol;             // "\r\n", "\n", "\r", or empty on an unterminated last line
        Kind kind = Kind::Other;
        QString name;               // section or key name
        QString value;              // key value as written, trimmed
        qsizetype valueStart = 0;   // byte offset in text where the value is replaced
    };

    struct Range {
        qsizetype header = -1;      // index of the section line; -1 for lines before any section
        qsizetype begin = 0;        // first line after the header
        qsizetype end = 0;          // one past the section's last line
    };

    void parse(Line& line) const;
    QString decodeText(const QByteArray& bytes) const;
    QByteArray encodeText(const QString& text) const;
    bool findSection(const QString& section, Range* range) const;
    qsizetype findKey(const Range& range, const QString& key) const;
    void insertLine(qsizetype index, const QByteArray& text);

    std::vector<Line> m_lines;
    bool m_utf8 = false;
};

} // namespace velmora
