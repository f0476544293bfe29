#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace velmora {

// Fills an RTF template: every marker {{Имя_переменной}} in the document text is replaced with
// the variable's value. A word processor may have split the marker across formatting groups,
// revision marks and \'xx or \uN escapes; the value takes the formatting of the marker's first
// character and the document stays valid RTF. Markers without a variable stay as they are.
// A value ending in a full stop (or an ellipsis) swallows the full stop that follows its
// marker, so "{{Тема}}." with "… в 1992 г." reads "… в 1992 г." and not "г.."
class RtfFiller {
public:
    void setVariable(const QString& name, const QString& value);
    void clear();

    QByteArray fill(const QByteArray& rtfTemplate) const;
    // Throws velmora::Error when the template cannot be read or the output cannot be written.
    void fillFile(const QString& templatePath, const QString& outputPath) const;

    // A text as RTF: non-ASCII characters as \uN with a code page 1251 fallback, a line break
    // as \line, and \ { } escaped.
    static QByteArray encodeText(const QString& text);

private:
    QHash<QString, QString> m_variables;
};

} // namespace velmora
