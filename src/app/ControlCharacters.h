#pragma once

#include <QString>

// Control characters in text from outside: web sites pass on Word's line break (U+000B) and
// worse, and the clipboard carries whatever another program put there. Stored text keeps only
// tab and line breaks among the C0 controls; files in XML never hold what XML 1.0 forbids.
namespace velmora::controls {

// Text to store: U+000B and U+000C (the line-break controls of word processors) become a line
// break, or a blank in a one-line field; the other C0 controls except tab, CR and LF are dropped.
QString cleaned(const QString& text, bool multiLine);

// Text for an XML 1.0 document: tab, CR and LF stay; U+000B and U+000C become LF; the other C0
// controls, U+FFFE, U+FFFF and unpaired surrogates are dropped.
QString forXml(const QString& text);

} // namespace velmora::controls
