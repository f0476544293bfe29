#!/usr/bin/env python3
"""Writes the shipped report workbooks president.xlsx and report_y.xlsx.

Run from this folder after changing a caption; the program ships the files, not this script.
Plain Office Open XML with shared strings, borders, merged titles, frozen captions and, in
report_y.xlsx, a year column of formulas over the months.
"""
import zipfile
from xml.sax.saxutils import escape

MAIN = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'


def col_letters(c):
    s = ''
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


STYLES = f'''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="{MAIN}">
<fonts count="3">
<font><sz val="10"/><name val="Arial"/><family val="2"/><charset val="204"/></font>
<font><b/><sz val="10"/><name val="Arial"/><family val="2"/><charset val="204"/></font>
<font><b/><sz val="12"/><name val="Arial"/><family val="2"/><charset val="204"/></font>
</fonts>
<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FFEDEDED"/><bgColor indexed="64"/></patternFill></fill></fills>
<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border>
<border><left style="thin"><color auto="1"/></left><right style="thin"><color auto="1"/></right><top style="thin"><color auto="1"/></top><bottom style="thin"><color auto="1"/></bottom><diagonal/></border></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="8">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="0" fontId="2" fillId="0" borderId="0" xfId="0" applyFont="1" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>
<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>
<xf numFmtId="0" fontId="1" fillId="2" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf>
<xf numFmtId="0" fontId="0" fillId="0" borderId="1" xfId="0" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>
<xf numFmtId="0" fontId="1" fillId="2" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment vertical="center" wrapText="1"/></xf>
<xf numFmtId="0" fontId="1" fillId="2" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>
<xf numFmtId="4" fontId="0" fillId="0" borderId="1" xfId="0" applyNumberFormat="1" applyBorder="1" applyAlignment="1"><alignment horizontal="center" vertical="center"/></xf>
</cellXfs>
<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>
</styleSheet>'''
TITLE, CAPTION, HEADER, NUMBER, SECTION, TOTAL, MONEY = 1, 2, 3, 4, 5, 6, 7


class Book:
    def __init__(self):
        self.strings = []
        self.rows = {}

    def s(self, text):
        if text not in self.strings:
            self.strings.append(text)
        return self.strings.index(text)

    def cell(self, r, c, style, text=None, formula=None):
        ref = f'{col_letters(c)}{r}'
        if formula is not None:
            xml = f'<c r="{ref}" s="{style}"><f>{escape(formula)}</f><v>0</v></c>'
        elif text is not None:
            xml = f'<c r="{ref}" s="{style}" t="s"><v>{self.s(text)}</v></c>'
        else:
            xml = f'<c r="{ref}" s="{style}"/>'
        self.rows.setdefault(r, {})[c] = xml

    def write(self, path, sheet_name, widths, merges, freeze, heights, landscape=True):
        rows = []
        for r in sorted(self.rows):
            ht = f' ht="{heights[r]}" customHeight="1"' if r in heights else ''
            rows.append(f'<row r="{r}"{ht}>' + ''.join(self.rows[r][c] for c in sorted(self.rows[r])) + '</row>')
        cols = ''.join(f'<col min="{a}" max="{b}" width="{w}" customWidth="1"/>' for a, b, w in widths)
        fr, fc = freeze
        top_left = f'{col_letters(fc + 1)}{fr + 1}'
        pane = (f'<pane xSplit="{fc}" ySplit="{fr}" topLeftCell="{top_left}" activePane="bottomRight" state="frozen"/>'
                f'<selection pane="bottomRight" activeCell="{top_left}" sqref="{top_left}"/>')
        merge = ''.join(f'<mergeCell ref="{m}"/>' for m in merges)
        sheet = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                 f'<worksheet xmlns="{MAIN}" xmlns:r="{REL}">'
                 f'<sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>'
                 f'<sheetViews><sheetView workbookViewId="0">{pane}</sheetView></sheetViews>'
                 f'<sheetFormatPr defaultRowHeight="12.75"/><cols>{cols}</cols>'
                 f'<sheetData>{"".join(rows)}</sheetData>'
                 f'<mergeCells count="{len(merges)}">{merge}</mergeCells>'
                 f'<pageMargins left="0.5" right="0.5" top="0.6" bottom="0.6" header="0.3" footer="0.3"/>'
                 f'<pageSetup paperSize="9" orientation="{"landscape" if landscape else "portrait"}" fitToWidth="1" fitToHeight="0"/>'
                 f'</worksheet>')
        shared = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                  f'<sst xmlns="{MAIN}" count="{len(self.strings)}" uniqueCount="{len(self.strings)}">'
                  + ''.join(f'<si><t xml:space="preserve">{escape(t)}</t></si>' for t in self.strings) + '</sst>')
        workbook = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                    f'<workbook xmlns="{MAIN}" xmlns:r="{REL}"><bookViews><workbookView/></bookViews>'
                    f'<sheets><sheet name="{escape(sheet_name)}" sheetId="1" r:id="rId1"/></sheets>'
                    f'<calcPr calcId="191029" fullCalcOnLoad="1"/></workbook>')
        wb_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   f'<Relationship Id="rId1" Type="{REL}/worksheet" Target="worksheets/sheet1.xml"/>'
                   f'<Relationship Id="rId2" Type="{REL}/styles" Target="styles.xml"/>'
                   f'<Relationship Id="rId3" Type="{REL}/sharedStrings" Target="sharedStrings.xml"/>'
                   '</Relationships>')
        rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="xl/workbook.xml"/>'
                '</Relationships>')
        ct = 'application/vnd.openxmlformats-officedocument.spreadsheetml'
        types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                 '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Default Extension="xml" ContentType="application/xml"/>'
                 f'<Override PartName="/xl/workbook.xml" ContentType="{ct}.sheet.main+xml"/>'
                 f'<Override PartName="/xl/worksheets/sheet1.xml" ContentType="{ct}.worksheet+xml"/>'
                 f'<Override PartName="/xl/styles.xml" ContentType="{ct}.styles+xml"/>'
                 f'<Override PartName="/xl/sharedStrings.xml" ContentType="{ct}.sharedStrings+xml"/>'
                 '</Types>')
        with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
            for name, text in [('[Content_Types].xml', types), ('_rels/.rels', rels),
                               ('xl/workbook.xml', workbook), ('xl/_rels/workbook.xml.rels', wb_rels),
                               ('xl/worksheets/sheet1.xml', sheet), ('xl/styles.xml', STYLES),
                               ('xl/sharedStrings.xml', shared)]:
                info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, text.encode('utf-8'))


def president():
    b = Book()
    last = 16  # room for the topic columns and the year-to-date column
    b.cell(1, 1, TITLE, 'СВЕДЕНИЯ о результатах рассмотрения обращений граждан по тематике')
    b.cell(2, 1, 0, 'Форма заполняется по обращениям, поступившим за отчётный период')
    captions = {
        3: ('№', 'Отчётный период'),
        4: ('1', 'Тематика обращений'),
        5: ('2', 'Поступило обращений, всего'),
        6: ('2.1', 'в том числе повторных'),
        7: ('3', 'Взято на контроль'),
        8: ('4', 'Поддержано'),
        9: ('5', 'Не поддержано'),
        10: ('6', 'Результаты рассмотрения:'),
        11: ('6.1', 'положительный ответ'),
        12: ('6.2', 'отрицательный ответ'),
        13: ('6.3', 'промежуточный ответ'),
        14: ('6.4', 'документы на хранение не поступали'),
        15: ('6.5', 'направлено по компетенции'),
        16: ('6.6', 'дано разъяснение'),
        17: ('7', 'Принято мер по обращениям'),
        18: ('8', 'Привлечено к ответственности'),
        19: ('9', 'Проверено с выездом на место'),
        20: ('10', 'Рассмотрено с нарушением срока'),
        21: ('11', 'Находится на рассмотрении'),
    }
    for r, (num, text) in captions.items():
        head = r in (3, 4, 10)
        b.cell(r, 1, HEADER if head else NUMBER, num)
        b.cell(r, 2, SECTION if head else CAPTION, text)
        for c in range(3, last + 1):
            b.cell(r, c, HEADER if r in (3, 4) else NUMBER)
    b.write('president.xlsx', 'Сведения', [(1, 1, 6), (2, 2, 44), (3, last, 17)],
            ['A1:N1', 'A2:N2'], (4, 2), {1: 33, 3: 27, 4: 54})


def report_y():
    b = Book()
    months = ['Январь', 'Февраль', 'Март', 'Апрель', 'Май', 'Июнь', 'Июль', 'Август',
              'Сентябрь', 'Октябрь', 'Ноябрь', 'Декабрь']
    b.cell(1, 1, TITLE, 'Сведения об исполнении обращений')
    b.cell(2, 1, CAPTION)
    b.cell(2, 2, HEADER, 'ГОД')
    for c in range(3, 15):
        b.cell(2, c, HEADER)
    b.cell(3, 1, HEADER, 'Показатель')
    for m, name in enumerate(months, start=2):
        b.cell(3, m, HEADER, name)
    b.cell(3, 14, HEADER, 'За год')
    captions = {
        4: 'Поступило запросов', 5: 'Исполнено запросов', 6: 'Исполнено без учёта повторных',
        7: 'Исполнено с использованием документов', 8: 'Результаты исполнения:',
        9: 'положительных', 10: 'отрицательных', 11: 'промежуточных', 12: 'нет документов',
        13: 'уточнение запроса', 14: 'отказ', 15: 'пересылка по принадлежности',
        16: 'Просмотрено дел', 17: 'Использовано дел', 18: 'Изготовлено копий', 19: 'Выдано листов копий',
        20: 'Платных услуг', 21: 'Сумма оплаты, руб.', 22: 'Поступило местных запросов',
        23: 'Консультаций', 24: 'Сроки исполнения:', 25: 'до 5 дней', 26: 'от 5 до 20 дней',
        27: 'от 20 до 32 дней', 28: 'свыше 31 дня', 29: 'Способ отправки ответа:', 30: 'устно',
        31: 'письменно (почтой)', 32: 'электронной почтой', 33: 'оба способа', 34: 'иной способ',
    }
    for r, text in captions.items():
        section = r in (8, 24, 29)
        b.cell(r, 1, SECTION if section else CAPTION, text)
        for c in range(2, 14):
            b.cell(r, c, SECTION if section else (MONEY if r == 21 else NUMBER))
        if section:
            b.cell(r, 14, SECTION)
        else:
            b.cell(r, 14, MONEY if r == 21 else TOTAL, formula=f'SUM(B{r}:M{r})')
    b.write('report_y.xlsx', 'Показатели', [(1, 1, 40), (2, 13, 10), (14, 14, 11)],
            ['A1:N1', 'B2:N2'], (3, 1), {1: 24, 2: 18, 3: 18})


if __name__ == '__main__':
    president()
    report_y()
