#!/usr/bin/env python3
"""Writes the shipped answer letters (RTF, code page 1251) from the texts below.

Run from this folder after changing a text; the program ships the .rtf files, not this script.
Every letter has the same head (the office, the number and date, the addressee) and foot (the
director's signature, the executive). Variables are written {{Имя}}; see the templates window's
help for what each holds. A variable that may be empty carries its own leading words
({{Год_рождения_слова}} is ", 1931 года рождения" or nothing, {{Основание_слова}} the line
"Основание: Ф.12. ..." or nothing), so every sentence reads whole.

A shipped file, once released, is recognised in offices' databases by its SHA-256 (see
kRetiredTemplates in src/answers/TemplateStore.cpp): when a text here changes, add the hash of
the file as it was before to that list, so that offices that never edited it get the new one.
"""


def rtf_text(text):
    out = []
    for ch in text:
        if ch in '\\{}':
            out.append('\\' + ch)
        elif ord(ch) < 128:
            out.append(ch)
        else:
            b = ch.encode('cp1251')[0]
            out.append("\\'%02x" % b)
    return ''.join(out)


def head(title):
    return '\n'.join([
        r'{\rtf1\ansi\ansicpg1251\deff0\deflang1049',
        r'{\fonttbl{\f0\froman\fcharset204\fprq2 Times New Roman;}}',
        r'{\colortbl;\red0\green0\blue0;}',
        r'{\info{\title ' + rtf_text(title) + r'}{\author Velmora}}',
        r'\paperw11906\paperh16838\margl1701\margr850\margt1134\margb1134',
        r'\widowctrl\sectd',
        r'\trowd\trgaph108\trleft-108\clvertalt\cellx4536\clvertalt\cellx5103\clvertalt\cellx9355',
        r'\pard\plain\intbl\qc\f0\fs24\lang1049 {\b ' + rtf_text('{{Учреждение}}') + r'}\par',
        r'\pard\plain\intbl\qc\f0\fs24\lang1049 \par',
        r'\pard\plain\intbl\qc\f0\fs24\lang1049 ' + rtf_text('{{Дата_ответа}} № {{Рег_номер}}') + r'\par',
        r'\pard\plain\intbl\qc\f0\fs24\lang1049 ' + rtf_text('На {{Исх_номер}}{{Исх_дата_от}}') + r'\cell',
        r'\pard\plain\intbl\f0\fs24\lang1049 \cell',
        r'\pard\plain\intbl\ql\f0\fs28\lang1049 ' + rtf_text('{{Адресат}}') + r'\par',
        r'\pard\plain\intbl\ql\f0\fs28\lang1049 ' + rtf_text('{{Адрес}}') + r'\cell',
        r'\row',
        r'\pard\plain\ql\f0\fs28\lang1049 \par',
    ])


def heading(text):
    return '\n'.join([
        r'\pard\plain\ql\f0\fs24\lang1049 {\i ' + rtf_text(text) + r'}\par',
        r'\pard\plain\ql\f0\fs28\lang1049 \par',
    ])


def paragraph(text):
    return r'\pard\plain\qj\fi709\sl360\slmult1\f0\fs28\lang1049 ' + rtf_text(text) + r'\par'


def plain(text):
    return r'\pard\plain\ql\f0\fs28\lang1049 ' + rtf_text(text) + r'\par'


FOOT = '\n'.join([
    r'\pard\plain\ql\f0\fs28\lang1049 \par',
    r'\pard\plain\ql\f0\fs28\lang1049 \par',
    r'\trowd\trgaph108\trleft-108\clvertalb\cellx4678\clvertalb\cellx9355',
    r'\pard\plain\intbl\ql\f0\fs28\lang1049 ' + rtf_text('{{Должность_руководителя}}') + r'\cell',
    r'\pard\plain\intbl\qr\f0\fs28\lang1049 ' + rtf_text('{{ФИО_руководителя}}') + r'\cell',
    r'\row',
    r'\pard\plain\ql\f0\fs28\lang1049 \par',
    r'\pard\plain\ql\f0\fs28\lang1049 \par',
    r'\pard\plain\ql\f0\fs28\lang1049 \par',
    r'\pard\plain\ql\f0\fs20\lang1049 ' + rtf_text('Исп.: {{Исполнитель}}{{Должность_слова}}{{Телефон_тел}}') + r'\par',
    '}',
    '',
])


def letter(title, subject, body):
    return '\n'.join([head(title), heading(subject)] + body + [FOOT])


LETTERS = {
    # A person's work record: the applicant asks about someone named in the subject.
    'answer.rtf': letter(
        'Социально-правовой запрос: архивная справка',
        'О предоставлении архивной справки',
        [
            paragraph('На Ваш запрос сообщаем, что в документах архива проведён поиск сведений о '
                      '{{ФИО_П}}{{Год_рождения_слова}}.'),
            paragraph('В документах архивного фонда выявлены приказы по личному составу о приёме на работу '
                      'и об увольнении, трудовой договор с {{ФИО_Т}} и личная карточка формы Т-2 на {{ФИО_В}}.'),
            paragraph('Архивная справка о трудовом стаже и заработной плате {{ФИО_Р}} прилагается.'),
            paragraph('{{Основание_слова}}'),
            plain(''),
            plain('Приложение: архивная справка на 1 л. в 1 экз.'),
        ]),
    'no_documents.rtf': letter(
        'Социально-правовой запрос: документы не поступали',
        'Об отсутствии запрашиваемых сведений',
        [
            paragraph('На Ваш запрос сообщаем, что документы, содержащие запрашиваемые сведения о '
                      '{{ФИО_П}}{{Год_рождения_слова}}, на хранение в архив не поступали, поэтому подтвердить '
                      'их не представляется возможным.'),
            paragraph('Рекомендуем обратиться в организацию, где работал(а) {{ФИО}}, или к её правопреемнику.'),
        ]),
    # Births, marriages and deaths of a person named in the subject.
    'genealogical.rtf': letter(
        'Генеалогический запрос: ответ',
        'О предоставлении генеалогических сведений',
        [
            paragraph('На Ваш запрос сообщаем, что в метрических книгах и других документах архива проведён '
                      'поиск сведений о {{ФИО_П}}{{Год_рождения_слова}}.'),
            paragraph('В документах выявлены записи, содержащие сведения о рождении {{ФИО_Р}}. '
                      'Архивная справка с выявленными сведениями прилагается.'),
            plain(''),
            plain('Приложение: архивная справка на 1 л. в 1 экз.'),
        ]),
    # The subject is the question itself, not a name: it is quoted, never declined.
    'thematic.rtf': letter(
        'Тематический запрос: ответ',
        'О предоставлении архивной информации',
        [
            plain('Тема запроса: {{Краткое_содержание}}.'),
            plain(''),
            paragraph('На Ваш запрос сообщаем, что в документах архива выявлены сведения по интересующему '
                      'Вас вопросу. Архивная выписка и копии документов прилагаются.'),
            plain(''),
            plain('Приложение: архивная выписка на 1 л. в 1 экз.'),
        ]),
    # The reason is the executive's note on the card's result tab.
    'refusal.rtf': letter(
        'Отказ в исполнении запроса',
        'Об отказе в исполнении запроса',
        [
            paragraph('Ваш запрос рассмотрен. Сообщаем, что исполнить его архив не может по следующей '
                      'причине: {{Примечание_исп}}.'),
            paragraph('Вы вправе обратиться в архив повторно, устранив указанную причину, или обжаловать '
                      'отказ в установленном порядке.'),
        ]),
    # Where the inquiry went is the executive's note on the card's result tab.
    'forwarding.rtf': letter(
        'Пересылка запроса по принадлежности',
        'О направлении запроса по принадлежности',
        [
            paragraph('Сообщаем, что документы, необходимые для исполнения Вашего запроса, на хранение в '
                      'архив не поступали.'),
            paragraph('Ваш запрос направлен для исполнения по принадлежности: {{Примечание_исп}}.'),
            paragraph('Дальнейшую переписку по запросу просим вести с указанной организацией.'),
        ]),
}


def main():
    for name, text in LETTERS.items():
        with open(name, 'wb') as f:
            f.write(text.encode('ascii'))


if __name__ == '__main__':
    main()
