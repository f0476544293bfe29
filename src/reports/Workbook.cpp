/*
 * Reads, edits and writes a one-sheet .xlsx workbook. fromBytes or fromTemplate unpacks every
 * archive part into memory, and blank builds a minimal package instead; load then parses the
 * workbook, its relationships, the first sheet and the styles into pugixml documents. The set*
 * methods write cells straight into the sheet tree, creating rows, cells and <col> elements in
 * sorted, schema-ordered positions, and derive new cell formats by copying existing xf entries.
 * Bold rows and left-aligned or wrapped columns are only recorded. toBytes applies them, drops
 * stale formula results and the calculation chain, serializes the three documents back into their
 * parts and zips every part in archive order; save writes those bytes to a file.
 */
#include "reports/Workbook.h"

#include "data/payments/Money.h"

#include "app/Codepage.h"
#include "app/ControlCharacters.h"
#include "app/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace velmora {

namespace {

// No part of a report template comes near this; a larger claimed size is a damaged archive.
constexpr zip_uint64_t kMaxPartSize = 256 * 1024 * 1024;

// Child element order of a worksheet as the schema requires; child() uses it so that new elements
// land where a reader accepts them.
const char* const kSheetOrder[] = {
    "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
    "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
    "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations",
    "hyperlinks", "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks",
    "customProperties", "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing",
    "legacyDrawingHF", "picture", "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"};

// The same order for the children of the workbook element.
const char* const kWorkbookOrder[] = {
    "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets",
    "functionGroups", "externalReferences", "definedNames", "calcPr", "oleSize",
    "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes", "webPublishing",
    "fileRecoveryPr", "webPublishObjects", "extLst"};

// Position of name in the order; a name it does not know gets N, which places it after every known
// one.
template <size_t N>
int orderOf(const char* const (&order)[N], const char* name)
{
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(order[i], name) == 0)
            return int(i);
    return int(N);
}

// The child of the given name, created where the schema wants it among its siblings.
template <size_t N>
pugi::xml_node child(pugi::xml_node parent, const char* name, const char* const (&order)[N])
{
    if (auto c = parent.child(name))
        return c;
    const int mine = orderOf(order, name);
    // Inserts before the first element that must come later. An element of unknown name counts as
    // later than any known one, so a new known element goes before it, while a new unknown name is
    // appended.
    for (auto c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && orderOf(order, c.name()) > mine)
            return parent.insert_child_before(name, c);
    }
    return parent.append_child(name);
}

// Column number to letters in bijective base 26: 28 gives r = 1 ('B'), then col = 1 gives 'A', so
// "AB"; 0 or less gives an empty string.
QString columnLetters(int col)
{
    QString s;
    while (col > 0) {
        const int r = (col - 1) % 26;
        s.prepend(QChar('A' + r));
        col = (col - 1) / 26;
    }
    return s;
}

// Row and column of an "A1" reference; 0 when it is not one.
std::pair<int, int> parseReference(const char* ref)
{
    // Upper-case letters, then digits: "AB12" gives column 28 and row 12. Note that the pair is
    // row first, column second.
    int col = 0, row = 0;
    const char* p = ref;
    while (*p >= 'A' && *p <= 'Z')
        col = col * 26 + (*p++ - 'A' + 1);
    while (*p >= '0' && *p <= '9')
        row = row * 10 + (*p++ - '0');
    return {row, col};
}

// Everything the writer puts into a part goes through here: a character XML 1.0 forbids (a
// control character from stored text, even as a reference) would make an office suite drop
// the rest of the sheet.
std::string toStd(const QString& s) { return controls::forXml(s).toStdString(); }

// Saves with no indentation or line breaks, encoded as UTF-8.
QByteArray serialize(const pugi::xml_document& doc)
{
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QByteArray::fromStdString(out.str());
}

// Parts of an empty package for blank(): content types, the package relationship to the workbook,
// one sheet named Лист1, and a stylesheet whose first cell format is the one every derived format
// can fall back to.
const char* const kBlankContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";
const char* const kBlankRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";
const char* const kBlankWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>)";
const char* const kBlankWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";
const char* const kBlankSheet =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheetData/><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>)";
const char* const kBlankStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="10"/><name val="Arial"/><family val="2"/><charset val="204"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

constexpr int kMoneyFormat = 4; // built-in "#,##0.00"

// Changes that derive() applies to a cell format; numFmt -1 leaves the number format as it is.
// operator< lets it be part of the cache key in derived.
struct StyleMods {
    int numFmt = -1;
    bool bold = false;
    bool left = false;
    bool wrap = false;
    bool operator<(const StyleMods& o) const
    {
        return std::tie(numFmt, bold, left, wrap) < std::tie(o.numFmt, o.bold, o.left, o.wrap);
    }
};

} // namespace

QString cellReference(int row, int col) { return columnLetters(col) + QString::number(row); }

// Holds the parts of the archive as raw bytes, plus parsed copies of the sheet, workbook and
// styles parts. Edits go to the parsed copies, and toBytes writes them back into entries before
// zipping.
struct Workbook::Impl {
    std::vector<std::pair<std::string, QByteArray>> entries; // in archive order
    std::string sheetPath;
    std::string stylesPath;
    pugi::xml_document sheet, workbook, styles;
    std::map<int, int> longest; // column -> longest written value in characters
    // Formats requested by row or column; they are applied only in applyFormats, when the book is
    // written.
    QSet<int> boldRows, leftColumns, wrapColumns;
    // Cache for derive(): maps (base format, changes) to the index of the format made for them, so
    // repeated cells reuse one xf.
    std::map<std::pair<int, StyleMods>, int> derived;
    // Id of the DD.MM.YYYY number format; it stays -1 until dateFormatId adds it.
    int dateFormat = -1;

    // Linear search by part name; returns nullptr when the archive has no such part.
    QByteArray* entry(const std::string& name)
    {
        for (auto& e : entries)
            if (e.first == name)
                return &e.second;
        return nullptr;
    }
    void removeEntry(const std::string& name)
    {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [&](auto& e) { return e.first == name; }),
                      entries.end());
    }

    // A missing part (null bytes) and XML that does not parse both become the same user-facing
    // error naming the book.
    static void parse(pugi::xml_document& doc, const QByteArray* bytes, const QString& what)
    {
        if (!bytes || !doc.load_buffer(bytes->constData(), size_t(bytes->size())))
            throw Error(QStringLiteral("Книга %1 повреждена или не является книгой Excel (.xlsx).").arg(what));
    }

    // Must run before any edit: it fills sheetPath and stylesPath, which toBytes writes back to.
    void load(const QString& what)
    {
        pugi::xml_document rels;
        parse(workbook, entry("xl/workbook.xml"), what);
        parse(rels, entry("xl/_rels/workbook.xml.rels"), what);
        // Only the first sheet listed is ever edited.
        auto sheetNode = workbook.child("workbook").child("sheets").child("sheet");
        const std::string rid = sheetNode.attribute("r:id").value();
        for (auto r : rels.child("Relationships").children("Relationship")) {
            std::string target = r.attribute("Target").value();
            // Relationship targets are relative to xl/ unless they start with '/', which means
            // relative to the package root. So "worksheets/sheet1.xml" becomes
            // "xl/worksheets/sheet1.xml", and "/xl/styles.xml" becomes "xl/styles.xml".
            target = target.rfind('/', 0) == 0 ? target.substr(1) : "xl/" + target;
            if (rid == r.attribute("Id").value())
                sheetPath = target;
            if (std::string(r.attribute("Type").value()).ends_with("/styles"))
                stylesPath = target;
        }
        // If no relationship matched, the path stays empty, entry finds nothing and parse throws.
        parse(sheet, entry(sheetPath), what);
        parse(styles, entry(stylesPath), what);
        // A sheet without sheetData gets one, so row() always has a parent.
        if (!sheet.child("worksheet").child("sheetData"))
            child(sheet.child("worksheet"), "sheetData", kSheetOrder);
    }

    pugi::xml_node sheetData() { return sheet.child("worksheet").child("sheetData"); }

    // Rows are kept in ascending r. The row is returned if present; otherwise a new one goes
    // before the first higher row, or at the end.
    pugi::xml_node row(int r)
    {
        auto data = sheetData();
        for (auto n = data.child("row"); n; n = n.next_sibling("row")) {
            const int nr = n.attribute("r").as_int();
            if (nr == r)
                return n;
            if (nr > r) {
                auto created = data.insert_child_before("row", n);
                created.append_attribute("r") = r;
                return created;
            }
        }
        auto created = data.append_child("row");
        created.append_attribute("r") = r;
        return created;
    }

    // The cell, emptied of its value but keeping its style.
    pugi::xml_node cell(int r, int c)
    {
        auto rowNode = row(r);
        // spans states which columns the row covers. The attribute is optional, and a cell added
        // outside it would contradict it.
        rowNode.remove_attribute("spans");
        const std::string ref = toStd(cellReference(r, c));
        pugi::xml_node found;
        for (auto n = rowNode.child("c"); n; n = n.next_sibling("c")) {
            const int nc = parseReference(n.attribute("r").value()).second;
            if (nc == c) {
                found = n;
                break;
            }
            // Cells in a row are kept in column order, like rows in the sheet. A cell whose
            // reference does not parse counts as column 0 and is passed over.
            if (nc > c) {
                found = rowNode.insert_child_before("c", n);
                found.append_attribute("r") = ref.c_str();
                break;
            }
        }
        if (!found) {
            found = rowNode.append_child("c");
            found.append_attribute("r") = ref.c_str();
        }
        // The old value, formula or inline string is removed along with the type. The s attribute
        // stays, so the template's style survives a new value.
        while (found.first_child())
            found.remove_child(found.first_child());
        found.remove_attribute("t");
        return found;
    }

    // Feeds autoFitColumn; only the widest value per column is kept.
    void noteLength(int c, int length) { longest[c] = std::max(longest[c], length); }

    // Returns the styles list of that name, created in schema order if the template lacks it.
    pugi::xml_node ensureList(const char* name)
    {
        static const char* const order[] = {"numFmts", "fonts", "fills", "borders", "cellStyleXfs",
                                            "cellXfs", "cellStyles", "dxfs", "tableStyles", "colors", "extLst"};
        return child(styles.child("styleSheet"), name, order);
    }

    // Counts element children only, so whitespace or comments in a template do not shift indexes.
    static int countOf(pugi::xml_node list)
    {
        int n = 0;
        for (auto c = list.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                ++n;
        return n;
    }
    // Sets count to the real number of elements after an append.
    static void setCount(pugi::xml_node list)
    {
        auto a = list.attribute("count");
        if (!a)
            a = list.append_attribute("count");
        a = countOf(list);
    }
    // The i-th element child, zero-based as style indexes are; an empty node when out of range.
    static pugi::xml_node nth(pugi::xml_node list, int i)
    {
        int n = 0;
        for (auto c = list.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element && n++ == i)
                return c;
        return {};
    }

    // Made on first use. Its id is one above the highest id already in numFmts, and at least 164,
    // because ids up to 163 belong to built-in formats.
    int dateFormatId()
    {
        if (dateFormat >= 0)
            return dateFormat;
        auto fmts = ensureList("numFmts");
        int id = 163;
        for (auto f : fmts.children("numFmt"))
            id = std::max(id, f.attribute("numFmtId").as_int());
        dateFormat = id + 1;
        auto f = fmts.append_child("numFmt");
        f.append_attribute("numFmtId") = dateFormat;
        f.append_attribute("formatCode") = "DD.MM.YYYY";
        setCount(fmts);
        return dateFormat;
    }

    // A cell format like `base` with the changes applied, made once and reused.
    int derive(int base, const StyleMods& mods)
    {
        auto key = std::make_pair(base, mods);
        if (auto it = derived.find(key); it != derived.end())
            return it->second;
        auto xfs = ensureList("cellXfs");
        // An empty cellXfs gets a default xf, so index 0 always exists to fall back to.
        if (countOf(xfs) == 0) {
            auto xf = xfs.append_child("xf");
            for (const char* a : {"numFmtId", "fontId", "fillId", "borderId", "xfId"})
                xf.append_attribute(a) = 0;
        }
        // An s value pointing past the list falls back to format 0.
        auto baseXf = nth(xfs, base);
        if (!baseXf)
            baseXf = nth(xfs, 0);
        // The copy keeps the base's font, fill, border and alignment; only the requested changes
        // are made to it.
        auto xf = xfs.append_copy(baseXf);
        auto setAttr = [&](const char* name, auto value) {
            auto a = xf.attribute(name);
            if (!a)
                a = xf.append_attribute(name);
            a = value;
        };
        if (mods.numFmt >= 0) {
            setAttr("numFmtId", mods.numFmt);
            setAttr("applyNumberFormat", 1);
        }
        if (mods.bold) {
            auto fonts = ensureList("fonts");
            // Bold gets a new font copied from the base's font with <b> added, so a font that
            // other formats share is never changed.
            auto font = fonts.append_copy(nth(fonts, xf.attribute("fontId").as_int()));
            if (!font.child("b"))
                font.prepend_child("b");
            setAttr("fontId", countOf(fonts) - 1);
            setAttr("applyFont", 1);
            setCount(fonts);
        }
        if (mods.left || mods.wrap) {
            auto al = xf.child("alignment");
            // alignment goes first among the xf's children.
            if (!al)
                al = xf.prepend_child("alignment");
            if (mods.left) {
                // The attribute is removed and re-added so a template value neither lingers nor
                // appears twice.
                al.remove_attribute("horizontal");
                al.append_attribute("horizontal") = "left";
            }
            if (mods.wrap) {
                al.remove_attribute("wrapText");
                al.append_attribute("wrapText") = 1;
            }
            setAttr("applyAlignment", 1);
        }
        setCount(xfs);
        // The new xf is the last element, so its index is the count minus one: with three formats
        // before it, the copy gets index 3.
        const int index = countOf(xfs) - 1;
        derived[key] = index;
        return index;
    }

    // Sets a numeric attribute, adding it when missing.
    void setStyle(pugi::xml_node node, const char* attr, int style)
    {
        auto a = node.attribute(attr);
        if (!a)
            a = node.append_attribute(attr);
        a = style;
    }

    // Column n as a <col> element of its own, splitting a range that covers more.
    pugi::xml_node column(int n)
    {
        auto cols = child(sheet.child("worksheet"), "cols", kSheetOrder);
        for (auto c = cols.child("col"); c; c = c.next_sibling("col")) {
            const int min = c.attribute("min").as_int(), max = c.attribute("max").as_int();
            // Ranges in cols are kept ascending; a column before the current range gets its own
            // element there.
            if (n < min) {
                auto made = cols.insert_child_before("col", c);
                made.append_attribute("min") = n;
                made.append_attribute("max") = n;
                return made;
            }
            if (n > max)
                continue;
            // Splitting example: a range 2–5 asked for column 3 becomes 2–2, 3–3 and 4–5, each
            // keeping the width and style of the original; the middle one is returned.
            if (min < n) {
                auto before = cols.insert_copy_before(c, c);
                before.attribute("max") = n - 1;
                c.attribute("min") = n;
            }
            if (max > n) {
                auto after = cols.insert_copy_after(c, c);
                after.attribute("min") = n + 1;
                c.attribute("max") = n;
            }
            return c;
        }
        auto made = cols.append_child("col");
        made.append_attribute("min") = n;
        made.append_attribute("max") = n;
        return made;
    }

    // width and customWidth are removed first, so setting a width twice leaves only one attribute
    // of each.
    void setWidth(int n, double width)
    {
        auto c = column(n);
        c.remove_attribute("width");
        c.remove_attribute("customWidth");
        c.append_attribute("width") = width;
        c.append_attribute("customWidth") = 1;
    }

    static constexpr double kLinePoints = 15.0; // one line of the default 11 pt font
    // The width assumed for a column without <col width>.
    static constexpr double kDefaultWidth = 8.43;

    // Width of a column in characters, without making a <col> for it.
    double widthOf(int n)
    {
        // The first range covering the column that has a width wins; ranges without a width are
        // skipped.
        auto cols = sheet.child("worksheet").child("cols");
        for (auto c = cols.child("col"); c; c = c.next_sibling("col"))
            if (c.attribute("min").as_int() <= n && n <= c.attribute("max").as_int() && c.attribute("width"))
                return c.attribute("width").as_double();
        return kDefaultWidth;
    }

    // Lines a text takes in a column when wrapped at words (an estimate by characters).
    static int wrappedLines(const QString& text, double widthChars)
    {
        // Slightly fewer characters than the width fit on a line: a width of 10 gives 9 per line.
        const int perLine = std::max(1, int(widthChars * 0.95));
        int lines = 0;
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            int used = 0;
            int count = 1;
            for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const int len = int(word.size());
                // Example with 9 per line: "aaaa bbbb cc" uses 4, then 9 with the space; cc would
                // make 12, so it opens a second line, giving 2 lines.
                if (used > 0 && used + 1 + len > perLine) {
                    ++count;
                    used = 0;
                }
                used += (used > 0 ? 1 : 0) + len;
                while (used > perLine) { // a word longer than the column breaks inside
                    ++count;
                    used -= perLine;
                }
            }
            lines += count;
        }
        // An empty text still counts as one line.
        return std::max(1, lines);
    }

    // Row and column formats reach every cell in them, whenever it was written.
    void applyFormats()
    {
        // Runs at write time, so formats asked for before or after the cells were written give the
        // same result.
        for (auto r = sheetData().child("row"); r; r = r.next_sibling("row")) {
            const int rn = r.attribute("r").as_int();
            const bool bold = boldRows.contains(rn);
            if (bold) {
                // The row's own style makes cells that are not yet in the row bold when typed
                // into; customFormat makes the reader use it.
                setStyle(r, "s", derive(r.attribute("s").as_int(), {-1, true, false, false}));
                setStyle(r, "customFormat", 1);
            }
            int lines = 1;
            for (auto c = r.child("c"); c; c = c.next_sibling("c")) {
                const int cn = parseReference(c.attribute("r").value()).second;
                StyleMods m{-1, bold, leftColumns.contains(cn), wrapColumns.contains(cn)};
                if (m.bold || m.left || m.wrap)
                    setStyle(c, "s", derive(c.attribute("s").as_int(), m));
                if (m.wrap)
                    lines = std::max(lines, wrappedLines(QString::fromUtf8(c.child("is").child("t").text().get()), widthOf(cn)));
            }
            // Spreadsheet programs do not grow a row for wrapped text when they open a file:
            // give the row the height of its tallest wrapped cell, as the user would see it.
            if (lines > 1 && !r.attribute("customHeight")) {
                r.remove_attribute("ht");
                r.append_attribute("ht") = lines * kLinePoints;
                r.append_attribute("customHeight") = 1;
            }
        }
        // Column styles cover cells that were never written. Bold is not part of them, since it is
        // set per row.
        QSet<int> formatted = leftColumns + wrapColumns;
        for (int n : formatted) {
            auto c = column(n);
            StyleMods m{-1, false, leftColumns.contains(n), wrapColumns.contains(n)};
            setStyle(c, "style", derive(c.attribute("style").as_int(), m));
        }
    }

    // Cached results of formulas would show the template's old figures until something
    // recalculates them: drop them and make the reader calculate the whole book on load.
    void forceRecalculation()
    {
        // Cells with a formula lose their cached value and type, so no old figure shows even
        // before recalculation.
        for (auto r = sheetData().child("row"); r; r = r.next_sibling("row"))
            for (auto c = r.child("c"); c; c = c.next_sibling("c"))
                if (c.child("f")) {
                    c.remove_child("v");
                    c.remove_attribute("t");
                }
        auto wb = workbook.child("workbook");
        auto calc = child(wb, "calcPr", kWorkbookOrder);
        calc.remove_attribute("fullCalcOnLoad");
        calc.append_attribute("fullCalcOnLoad") = 1;

        // The calculation chain lists the template's formula cells. It is removed along with its
        // relationship and its content-type override, so nothing refers to a part that is gone.
        removeEntry("xl/calcChain.xml");
        if (auto* relsBytes = entry("xl/_rels/workbook.xml.rels")) {
            pugi::xml_document rels;
            rels.load_buffer(relsBytes->constData(), size_t(relsBytes->size()));
            auto root = rels.child("Relationships");
            // next is taken before removing, because a removed node no longer leads to its
            // sibling.
            for (auto r = root.child("Relationship"); r;) {
                auto next = r.next_sibling("Relationship");
                if (std::string(r.attribute("Type").value()).ends_with("/calcChain"))
                    root.remove_child(r);
                r = next;
            }
            *relsBytes = serialize(rels);
        }
        if (auto* typesBytes = entry("[Content_Types].xml")) {
            pugi::xml_document types;
            types.load_buffer(typesBytes->constData(), size_t(typesBytes->size()));
            auto root = types.child("Types");
            for (auto o = root.child("Override"); o;) {
                auto next = o.next_sibling("Override");
                if (std::string(o.attribute("PartName").value()) == "/xl/calcChain.xml")
                    root.remove_child(o);
                o = next;
            }
            *typesBytes = serialize(types);
        }
    }
};

Workbook::Workbook() : d(std::make_unique<Impl>()) {}
// Impl is complete only in this file, so the destructor must be defined here for unique_ptr to
// delete it.
Workbook::~Workbook() = default;

// Builds an in-memory book from the blank parts; "(новая)" names it in errors, which load raises
// only if those parts fail to parse.
std::unique_ptr<Workbook> Workbook::blank()
{
    auto wb = std::unique_ptr<Workbook>(new Workbook);
    wb->d->entries = {{"[Content_Types].xml", kBlankContentTypes},
                      {"_rels/.rels", kBlankRels},
                      {"xl/workbook.xml", kBlankWorkbook},
                      {"xl/_rels/workbook.xml.rels", kBlankWorkbookRels},
                      {"xl/worksheets/sheet1.xml", kBlankSheet},
                      {"xl/styles.xml", kBlankStyles}};
    wb->d->load(QStringLiteral("(новая)"));
    return wb;
}

// Reads the whole file and passes the path on as the name used in error messages.
std::unique_ptr<Workbook> Workbook::fromTemplate(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть шаблон отчёта %1: %2").arg(path, f.errorString()));
    return fromBytes(f.readAll(), path);
}

std::unique_ptr<Workbook> Workbook::fromBytes(const QByteArray& xlsx, const QString& nameForErrors)
{
    auto wb = std::unique_ptr<Workbook>(new Workbook);
    zip_error_t err;
    zip_error_init(&err);
    // The source reads xlsx in place and does not free it (last flag 0), so xlsx must outlive the
    // archive; every part is copied out before returning.
    zip_source_t* src = zip_source_buffer_create(xlsx.constData(), zip_uint64_t(xlsx.size()), 0, &err);
    zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    if (!archive) {
        // Once the open succeeds, the archive owns the source; the source is freed here only on
        // failure.
        if (src)
            zip_source_free(src);
        zip_error_fini(&err);
        throw Error(QStringLiteral("Книга %1 повреждена или не является книгой Excel (.xlsx).").arg(nameForErrors));
    }
    const zip_int64_t n = zip_get_num_entries(archive, 0);
    // Parts are kept in archive order; a part whose stat fails is left out.
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0)
            continue;
        // The name lives in the archive, which is gone by the time an error is thrown.
        const bool named = (st.valid & ZIP_STAT_NAME) && st.name;
        const std::string name = named ? st.name : std::string();
        // The size is what the archive claims; a damaged one must not make us allocate gigabytes.
        const bool sized = (st.valid & ZIP_STAT_SIZE) && st.size <= kMaxPartSize;
        QByteArray bytes;
        bool ok = named && sized;
        if (ok) {
            // Reads exactly the claimed size; a shorter read means a damaged part and fails the
            // whole book.
            bytes.resize(qsizetype(st.size));
            zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
            ok = file && zip_fread(file, bytes.data(), st.size) == zip_int64_t(st.size);
            if (file)
                zip_fclose(file);
        }
        if (!ok) {
            zip_discard(archive);
            zip_error_fini(&err);
            throw Error(QStringLiteral("Книга %1 повреждена: не читается часть %2.")
                            .arg(nameForErrors, QString::fromStdString(name)));
        }
        wb->d->entries.emplace_back(name, bytes);
    }
    zip_discard(archive);
    zip_error_fini(&err);
    // Parsing comes after the archive is discarded, since it needs only the copied bytes.
    wb->d->load(nameForErrors);
    return wb;
}

// Example: "'Отчёт [итог]'" loses the brackets, then its leading and trailing apostrophes, giving
// "Отчёт итог"; characters below 0x20 are dropped too. The cut to 31 characters comes before
// trailing apostrophes are removed, so a cut cannot leave one at the end.
QString Workbook::safeSheetName(const QString& name)
{
    QString s;
    for (QChar c : name)
        if (!QStringLiteral("[]:*?/\\").contains(c) && c.unicode() >= 0x20)
            s += c;
    s = s.trimmed();
    // An apostrophe may not open or close a sheet name.
    while (s.startsWith(u'\''))
        s.remove(0, 1);
    s = s.left(31);
    while (s.endsWith(u'\''))
        s.chop(1);
    return s.trimmed();
}

void Workbook::setSheetName(const QString& name)
{
    QString safe = safeSheetName(name);
    // A name left empty by the cleaning becomes Лист1.
    if (safe.isEmpty())
        safe = QStringLiteral("Лист1");
    auto sheetNode = d->workbook.child("workbook").child("sheets").child("sheet");
    const QString old = QString::fromUtf8(sheetNode.attribute("name").value());
    sheetNode.attribute("name") = toStd(safe).c_str();
    // Names that refer to the sheet (print areas and titles) follow it.
    for (auto dn : d->workbook.child("workbook").child("definedNames").children("definedName")) {
        QString text = QString::fromUtf8(dn.text().get());
        // The quoted form 'old'! becomes 'safe'!, with apostrophes inside doubled as formulas
        // require. Then a bare old! is replaced by the quoted new name, which is valid whatever
        // characters the name holds.
        text.replace(QLatin1Char('\'') + QString(old).replace(u'\'', QStringLiteral("''")) + QStringLiteral("'!"),
                     QLatin1Char('\'') + QString(safe).replace(u'\'', QStringLiteral("''")) + QStringLiteral("'!"));
        text.replace(old + QLatin1Char('!'), QLatin1Char('\'') + QString(safe).replace(u'\'', QStringLiteral("''")) + QStringLiteral("'!"));
        dn.text() = toStd(text).c_str();
    }
}

// Returns the name as stored; it is already cleaned if it was set through setSheetName.
QString Workbook::sheetName() const
{
    return QString::fromUtf8(d->workbook.child("workbook").child("sheets").child("sheet").attribute("name").value());
}

// Stored as an inline string rather than in a shared string table, so the writer never has to edit
// such a part.
void Workbook::setText(int row, int col, const QString& text)
{
    auto c = d->cell(row, col);
    c.append_attribute("t") = "inlineStr";
    auto t = c.append_child("is").append_child("t");
    // Without xml:space="preserve", a reader may drop leading and trailing spaces.
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
        t.append_attribute("xml:space") = "preserve";
    t.text() = toStd(text).c_str();
    // The width estimate counts the longest line of a multi-line text, not the whole text.
    int longest = 0;
    for (const QString& line : text.split(u'\n'))
        longest = std::max(longest, int(line.size()));
    d->noteLength(col, longest);
}

void Workbook::setInteger(int row, int col, qint64 value)
{
    auto c = d->cell(row, col);
    // Written with no type attribute, which a reader takes as a number.
    const std::string v = std::to_string(value);
    c.append_child("v").text() = v.c_str();
    d->noteLength(col, int(v.size()));
}

void Workbook::setNumber(int row, int col, double value)
{
    // NaN and infinities become 0.
    if (!std::isfinite(value))
        value = 0;
    auto c = d->cell(row, col);
    // Uses 15 significant digits; large or tiny values switch to exponent form, so 1e20 is written
    // as 1e+20.
    const QString v = QString::number(value, 'g', 15);
    c.append_child("v").text() = toStd(v).c_str();
    d->noteLength(col, int(v.size()));
}

void Workbook::setMoney(int row, int col, Money value)
{
    // Rounded to kopecks, half away from zero: 7.125 gives 712.5, rounded to 713, so 7.13.
    // Non-finite amounts give 0.
    const double amount = std::isfinite(value.amount) ? std::round(value.amount * 100) / 100 : 0;
    auto c = d->cell(row, col);
    const QString v = QString::number(amount, 'f', 2);
    c.append_child("v").text() = toStd(v).c_str();
    // The number format becomes the built-in money one; the other traits of the cell's style stay.
    d->setStyle(c, "s", d->derive(c.attribute("s").as_int(), {kMoneyFormat, false, false, false}));
    // One character is added to the length used for width fitting.
    d->noteLength(col, int(v.size()) + 1);
}

void Workbook::setKopecks(int row, int col, qint64 kopecks)
{
    auto c = d->cell(row, col);
    // Writes the text from money::decimal as a numeric value, with the same money format and
    // length rule as setMoney.
    const QString v = money::decimal(kopecks);
    c.append_child("v").text() = toStd(v).c_str();
    d->setStyle(c, "s", d->derive(c.attribute("s").as_int(), {kMoneyFormat, false, false, false}));
    d->noteLength(col, int(v.size()) + 1);
}

void Workbook::setDate(int row, int col, const QDate& date)
{
    // An invalid date leaves the cell empty, with its style kept.
    if (!date.isValid()) {
        d->cell(row, col);
        return;
    }
    auto c = d->cell(row, col);
    // Spreadsheet day serial counted from 1899-12-30, so the day after that base is 1.
    const qint64 serial = QDate(1899, 12, 30).daysTo(date);
    c.append_child("v").text() = std::to_string(serial).c_str();
    // The date format is added to the styles once and then shared.
    d->setStyle(c, "s", d->derive(c.attribute("s").as_int(), {d->dateFormatId(), false, false, false}));
    // The length is ten, the width of DD.MM.YYYY.
    d->noteLength(col, 10);
}

void Workbook::setColumnWidth(int col, double widthInCharacters) { d->setWidth(col, widthInCharacters); }

// Width comes from the longest value written in the column: 10 characters give 10 × 1.15 + 2 =
// 13.5. A column with nothing written gets the default 8.43; the cap is 255.
void Workbook::autoFitColumn(int col)
{
    auto it = d->longest.find(col);
    const int chars = it == d->longest.end() ? 0 : it->second;
    d->setWidth(col, std::clamp(chars * 1.15 + 2.0, 8.43, 255.0));
}

// These three only record the request; applyFormats in toBytes does the work.
void Workbook::setColumnLeftAligned(int col) { d->leftColumns.insert(col); }
void Workbook::setColumnWrapText(int col) { d->wrapColumns.insert(col); }
void Workbook::setRowBold(int row) { d->boldRows.insert(row); }

// Sets landscape, scaled to one page wide with any number of pages tall (fitToHeight 0), and
// printed gridlines. Margins are added only if the sheet has none, so a template's own margins
// stay.
void Workbook::setPageSetup()
{
    auto ws = d->sheet.child("worksheet");
    auto pr = child(ws, "sheetPr", kSheetOrder);
    static const char* const prOrder[] = {"tabColor", "outlinePr", "pageSetUpPr"};
    auto fit = child(pr, "pageSetUpPr", prOrder);
    fit.remove_attribute("fitToPage");
    fit.append_attribute("fitToPage") = 1;
    auto print = child(ws, "printOptions", kSheetOrder);
    print.remove_attribute("gridLines");
    print.append_attribute("gridLines") = 1;
    if (!ws.child("pageMargins")) {
        auto m = child(ws, "pageMargins", kSheetOrder);
        for (auto [k, v] : {std::pair{"left", 0.7}, {"right", 0.7}, {"top", 0.75}, {"bottom", 0.75},
                            {"header", 0.3}, {"footer", 0.3}})
            m.append_attribute(k) = v;
    }
    auto page = child(ws, "pageSetup", kSheetOrder);
    for (const char* a : {"orientation", "fitToWidth", "fitToHeight"})
        page.remove_attribute(a);
    page.append_attribute("orientation") = "landscape";
    page.append_attribute("fitToWidth") = 1;
    page.append_attribute("fitToHeight") = 0;
}

// Not const: it applies the recorded formats and the recalculation changes to the book itself
// before zipping.
QByteArray Workbook::toBytes()
{
    d->applyFormats();
    d->forceRecalculation();
    // dimension states the used range as the template had it; being optional, it is removed so it
    // cannot be out of date.
    d->sheet.child("worksheet").remove_child("dimension");
    *d->entry(d->sheetPath) = serialize(d->sheet);
    *d->entry(d->stylesPath) = serialize(d->styles);
    *d->entry("xl/workbook.xml") = serialize(d->workbook);

    // libzip writes to a file path, so the archive is built in a temporary folder, read back, and
    // removed along with the folder.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw Error(QStringLiteral("Не удалось создать временную папку для книги: %1").arg(dir.errorString()));
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);
    if (!archive)
        throw Error(QStringLiteral("Не удалось записать книгу: ошибка архива %1.").arg(errorCode));
    for (auto& [name, bytes] : d->entries) {
        // The buffers belong to entries, which live until zip_close has read them; freep 0 keeps
        // libzip from freeing them.
        zip_source_t* s = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!s || zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // A source that zip_file_add refused is still the caller's to free.
            if (s)
                zip_source_free(s);
            const QString why = QString::fromUtf8(zip_strerror(archive));
            zip_discard(archive);
            throw Error(QStringLiteral("Не удалось записать книгу: %1").arg(why));
        }
    }
    // zip_close is where the parts are actually compressed and written, so errors can surface here
    // too.
    if (zip_close(archive) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        throw Error(QStringLiteral("Не удалось записать книгу: %1").arg(why));
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось прочитать записанную книгу: %1").arg(f.errorString()));
    return f.readAll();
}

// Writes through cp1251::writeFileAtomically; any error from toBytes is thrown before the file is
// touched.
void Workbook::save(const QString& path) { cp1251::writeFileAtomically(path, toBytes()); }

} // namespace velmora
