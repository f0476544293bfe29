#!/usr/bin/env python3
"""Writes the shipped invoice (RTF, code page 1251): the payee's details, the applicant, the
services and the sum, and the payment QR code in the place of {{QR_код}}.

Run from this folder after changing a text; the program ships invoice.rtf, not this script.
A variable that may be empty carries its own leading words ({{КПП_слова}} is ", КПП 770101001"
or nothing), so every line reads whole.
"""

from make_answer_templates import rtf_text

BORDER = (r'\clbrdrt\brdrs\brdrw10\clbrdrl\brdrs\brdrw10\clbrdrb\brdrs\brdrw10'
          r'\clbrdrr\brdrs\brdrw10\clvertalt')


def row(label, value):
    return '\n'.join([
        r'\trowd\trgaph108\trleft-108' + BORDER + r'\cellx3402' + BORDER + r'\cellx9922',
        r'\pard\plain\intbl\ql\f0\fs22\lang1049 ' + rtf_text(label) + r'\cell',
        r'\pard\plain\intbl\ql\f0\fs22\lang1049 ' + rtf_text(value) + r'\cell',
        r'\row',
    ])


def par(text, fmt=r'\ql\f0\fs24'):
    return r'\pard\plain' + fmt + r'\lang1049 ' + rtf_text(text) + r'\par'


INVOICE = '\n'.join([
    r'{\rtf1\ansi\ansicpg1251\deff0\deflang1049',
    r'{\fonttbl{\f0\froman\fcharset204\fprq2 Times New Roman;}}',
    r'{\colortbl;\red0\green0\blue0;}',
    r'{\info{\title ' + rtf_text('Счёт на оплату услуг архива') + r'}{\author Velmora}}',
    r'\paperw11906\paperh16838\margl1134\margr850\margt1134\margb1134',
    r'\widowctrl\sectd',
    par('{{Учреждение}}', r'\qc\f0\fs24'),
    par('', r'\qc\f0\fs24'),
    r'\pard\plain\qc\sa120\f0\fs32\lang1049 {\b ' + rtf_text('СЧЁТ № {{Номер_счета}} от {{Дата_счета}}') + r'}\par',
    par('на оплату услуг по обращению № {{Рег_номер}} от {{Дата_рег}}', r'\qc\sa240\f0\fs24'),
    row('Получатель', '{{Получатель}}'),
    row('ИНН / КПП', '{{ИНН}}{{КПП_слова}}'),
    row('Счёт получателя', '{{Расчетный_счет}}'),
    row('Банк получателя', '{{Банк}}'),
    row('БИК / корр. счёт', '{{БИК}}{{Корр_счет_слова}}'),
    row('КБК / ОКТМО', '{{КБК_ОКТМО}}'),
    row('Плательщик', '{{Плательщик}}'),
    row('Адрес плательщика', '{{Адрес}}'),
    par('', r'\ql\f0\fs24'),
    r'\pard\plain\ql\f0\fs24\lang1049 {\b ' + rtf_text('Услуги') + r'}\par',
    par('{{Услуги}}', r'\ql\f0\fs24'),
    par('', r'\ql\f0\fs24'),
    r'\pard\plain\ql\f0\fs28\lang1049 {\b ' + rtf_text('Итого к оплате: {{Сумма}} руб.') + r'}\par',
    par('{{Сумма_прописью}}', r'\ql\f0\fs24'),
    par('Назначение платежа: {{Назначение}}', r'\ql\sb120\f0\fs22'),
    par('', r'\ql\f0\fs24'),
    par('Для оплаты отсканируйте QR-код в приложении своего банка:', r'\ql\f0\fs22'),
    par('{{QR_код}}', r'\ql\f0\fs24'),
    '}',
    '',
])

if __name__ == '__main__':
    with open('invoice.rtf', 'w', encoding='ascii', newline='\r\n') as f:
        f.write(INVOICE)
