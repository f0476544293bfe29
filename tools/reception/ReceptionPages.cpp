/*
 * Renders every page of the citizens' side as UTF-8 HTML: the inquiry form with its error summary,
 * the confirmation after sending, the status page with its history, a generic message page, and
 * the shared stylesheet. Each page function builds its body as a QString and passes every text
 * from the settings, the visitor or the store through escape. It then hands the body to layout,
 * which adds the head, header, skip link and footer. The form's text fields come from the kFields
 * table, whose order also sets the order of the error summary through fieldLabels.
 */
#include "ReceptionPages.h"

#include <QLocale>
#include <QUrl>

namespace velmora::reception::page {

// Stylesheet for the pages. pre-line on .intro, .text, dd and the footer keeps line breaks in
// settings and stored texts visible. .skip stays off-screen until it is focused, .hp hides the
// trap field, and .vh hides text from view while leaving it to screen readers.
const char* const kStyle = R"css(*,*::before,*::after{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0;font-family:"DejaVu Sans",Arial,Helvetica,sans-serif;font-size:1.125rem;line-height:1.5;color:#1a1a1a;background:#fff}
a{color:#1a4fa0;text-decoration:underline;text-underline-offset:.15em}
a:hover{color:#0b2d66}
:focus-visible{outline:3px solid #f5b700;outline-offset:2px;box-shadow:0 0 0 5px #1a1a1a}
.skip{position:absolute;left:-9999px;top:0}
.skip:focus{left:1rem;top:1rem;background:#f5b700;color:#1a1a1a;padding:.5rem 1rem;z-index:10}
header{background:#1d3557;color:#fff;padding:1rem}
header p{margin:0 auto;max-width:42rem;font-weight:bold;font-size:1.25rem}
main{display:block;max-width:42rem;margin:0 auto;padding:1rem}
main:focus{outline:none}
h1{font-size:1.75rem;line-height:1.25;margin:.5rem 0 1rem}
h2{font-size:1.375rem;line-height:1.3;margin:2rem 0 .75rem}
.intro,.text{white-space:pre-line;overflow-wrap:anywhere}
fieldset{border:0;margin:0;padding:0}
.field{margin:0 0 1.5rem}
label{display:block;font-weight:bold;margin:0 0 .25rem}
.hint{color:#474747;margin:0 0 .5rem;font-size:1rem}
.req{font-weight:normal;color:#474747}
input[type=text],input[type=email],input[type=tel],textarea{display:block;width:100%;font:inherit;padding:.5rem;border:2px solid #1a1a1a;border-radius:0;background:#fff;color:#1a1a1a}
input[type=file]{font:inherit;max-width:100%}
textarea{min-height:12rem;resize:vertical}
.invalid{border-left:5px solid #b00020;padding-left:.75rem}
.invalid input[type=text],.invalid input[type=email],.invalid input[type=tel],.invalid textarea{border-color:#b00020}
.error{color:#b00020;font-weight:bold;margin:0 0 .5rem}
.check{display:flex;gap:.75rem;align-items:flex-start}
.check input{flex:none;width:1.75rem;height:1.75rem;margin:.1rem 0 0}
.check label{font-weight:normal;margin:0}
button{font:inherit;font-weight:bold;color:#fff;background:#00703c;border:0;border-bottom:3px solid #002d18;padding:.6rem 1.25rem;cursor:pointer}
button:hover{background:#005a30}
.summary{border:4px solid #b00020;padding:1rem;margin:0 0 1.5rem}
.summary h2{margin:0 0 .5rem}
.summary ul{margin:.5rem 0 0;padding-left:1.25rem}
.summary a{color:#b00020;font-weight:bold}
.panel{background:#00703c;color:#fff;padding:1.25rem;margin:1rem 0;text-align:center}
.panel p{margin:0}
.code{font-family:"DejaVu Sans Mono",Consolas,monospace;font-size:1.75rem;font-weight:bold;letter-spacing:.08em;overflow-wrap:anywhere}
.state{border-left:5px solid #1d3557;padding:.25rem 0 .25rem .75rem;font-size:1.25rem;font-weight:bold}
dl{margin:0}
dt{font-weight:bold}
dd{margin:0 0 .75rem;overflow-wrap:anywhere;white-space:pre-line}
.lookup{border-top:1px solid #8a8a8a;margin-top:2rem}
.lookup .row{display:flex;flex-wrap:wrap;gap:.5rem}
.lookup input{flex:1 1 12rem;width:auto}
.hp{position:absolute;left:-10000px;top:auto;width:1px;height:1px;overflow:hidden}
.vh{position:absolute;width:1px;height:1px;margin:-1px;padding:0;overflow:hidden;clip:rect(0 0 0 0);clip-path:inset(50%);white-space:nowrap;border:0}
footer{max-width:42rem;margin:2rem auto 0;padding:0 1rem 1rem;color:#474747;font-size:1rem}
footer p{margin:0;padding-top:1rem;border-top:1px solid #8a8a8a;white-space:pre-line;overflow-wrap:anywhere}
@media (min-width:40rem){main{padding:1.5rem 1rem}h1{font-size:2rem}}
)css";

// Replaces the five characters that matter in HTML text and in double- or single-quoted
// attributes, so the result fits in either place; the reserve allows one-eighth extra for the
// longer entities. For example a"b<c becomes a&quot;b&lt;c.
QString escape(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {

QString localTime(const QDateTime& utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The body is inserted as it is, so every caller must escape its own texts; only the title, office
// name and contacts are escaped here. Both %2 places receive the office name, so the title reads
// "page — office". The relative stylesheet link resolves against the page's own directory.
QByteArray layout(const ReceptionConfig& c, const QString& title, const QString& body)
{
    QString html = QStringLiteral(
                       "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<title>%1 — %2</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n"
                       "<a class=\"skip\" href=\"#main\">Перейти к содержанию</a>\n"
                       "<header><p>%2</p></header>\n<main id=\"main\" tabindex=\"-1\">\n")
                       .arg(escape(title), escape(c.officeName));
    html += body;
    html += QStringLiteral("</main>\n");
    if (!c.contacts.isEmpty())
        html += QStringLiteral("<footer><p>%1</p></footer>\n").arg(escape(c.contacts));
    html += QStringLiteral("</body>\n</html>\n");
    return html.toUtf8();
}

QString statusLink(const QString& code)
{
    // The code is percent-encoded for the query here, and callers then HTML-escape the result
    // where it goes into an href, so the two layers are separate.
    return QStringLiteral("status?code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

QString lookupForm(const QString& typed)
{
    // The typed code is put back, escaped, so a visitor who mistyped it can correct it.
    return QStringLiteral("<section class=\"lookup\" aria-labelledby=\"lookup-title\">\n"
                          "<h2 id=\"lookup-title\">Узнать состояние обращения</h2>\n"
                          "<form method=\"get\" action=\"status\">\n"
                          "<label for=\"code\">Код обращения</label>\n"
                          "<p class=\"hint\" id=\"code-hint\">Код выдаётся после отправки, например 7KQ4-MZ2D-HT9C.</p>\n"
                          "<div class=\"row\"><input type=\"text\" id=\"code\" name=\"code\" value=\"%1\" "
                          "autocomplete=\"off\" autocapitalize=\"characters\" spellcheck=\"false\" maxlength=\"40\" "
                          "aria-describedby=\"code-hint\">\n"
                          "<button type=\"submit\">Узнать</button></div>\n</form>\n</section>\n")
        .arg(escape(typed));
}

// One row per text field of the form. maxLength 0 writes no maxlength attribute, and a textarea
// never gets one.
struct FieldSpec {
    const char* name;
    const char* label;
    const char* hint;
    const char* type; // "text", "email", "tel", "textarea"
    const char* autocomplete;
    int maxLength;
    bool required;
};

// This order is the order on the page and in the error summary. name is both the posted field name
// and the element id the summary links to.
const FieldSpec kFields[] = {
    {"fio", "Фамилия, имя, отчество", "", "text", "name", 255, true},
    {"email", "Адрес электронной почты",
     "Для ответа по электронной почте. Укажите его или почтовый адрес.", "email", "email", 50, false},
    {"address", "Почтовый адрес", "С индексом — для ответа письмом.", "text", "street-address", 255, false},
    {"phone", "Телефон", "Необязательно. Цифры, пробелы и знаки + ( ) -.", "tel", "tel", 50, false},
    {"subject", "Тема обращения", "Коротко, о чём обращение.", "text", "off", 755, true},
    {"content", "Текст обращения", "Не более 2000 знаков.", "textarea", "off", 0, true},
};

} // namespace

const QList<QPair<QString, QString>>& fieldLabels()
{
    // Built once on first use: the kFields names in order, then attachment and consent, matching
    // the order these fields take in form.
    static const QList<QPair<QString, QString>> labels = [] {
        QList<QPair<QString, QString>> l;
        for (const FieldSpec& f : kFields)
            l.append({QString::fromLatin1(f.name), QString::fromUtf8(f.label)});
        l.append({QStringLiteral("attachment"), QStringLiteral("Файлы")});
        l.append({QStringLiteral("consent"), QStringLiteral("Согласие на обработку персональных данных")});
        return l;
    }();
    return labels;
}

QByteArray form(const ReceptionConfig& c, const FormState& s)
{
    QString body;
    // The page counts as failed when there are field errors or a general notice; either one adds
    // the summary and puts the error word in front of the title.
    const bool failed = !s.errors.isEmpty() || !s.notice.isEmpty();
    body += QStringLiteral("<h1>Обращение</h1>\n");
    if (failed) {
        // The summary comes first; every item leads to its field.
        body += QStringLiteral("<div class=\"summary\" role=\"alert\" aria-labelledby=\"summary-title\" tabindex=\"-1\">\n"
                               "<h2 id=\"summary-title\">Обращение не отправлено</h2>\n");
        if (!s.notice.isEmpty())
            body += QStringLiteral("<p>%1</p>\n").arg(escape(s.notice));
        if (!s.errors.isEmpty()) {
            body += QStringLiteral("<ul>\n");
            // Walking fieldLabels rather than errors lists the faults in page order. An error
            // under a name outside fieldLabels is shown neither here nor by any field.
            for (const auto& [name, label] : fieldLabels())
                if (s.errors.contains(name))
                    body += QStringLiteral("<li><a href=\"#%1\">%2</a></li>\n").arg(name, escape(s.errors.value(name)));
            body += QStringLiteral("</ul>\n");
        }
        body += QStringLiteral("</div>\n");
    }
    if (!c.intro.isEmpty())
        body += QStringLiteral("<p class=\"intro\">%1</p>\n").arg(escape(c.intro));
    body += QStringLiteral("<p>Поля, отмеченные словом «обязательно», нужно заполнить.</p>\n"
                           "<form method=\"post\" action=\"submit\" enctype=\"multipart/form-data\" "
                           "accept-charset=\"utf-8\" novalidate>\n"
                           "<input type=\"hidden\" name=\"token\" value=\"%1\">\n")
                .arg(escape(s.token));
    bool focusSet = false;
    // The first field at fault takes the focus, so a keyboard or screen reader user starts there.
    auto autofocus = [&](bool invalid) {
        // Fields are visited in page order (text fields, then files, then consent), so the first
        // invalid one gets the attribute and focusSet stops any later one.
        if (!invalid || focusSet)
            return QString();
        focusSet = true;
        return QStringLiteral(" autofocus");
    };
    // The id name-error matches the aria-describedby entry built below, so screen readers read the
    // error together with its field.
    auto errorLine = [&](const QString& name) {
        return s.errors.contains(name)
            ? QStringLiteral("<p class=\"error\" id=\"%1-error\"><span class=\"vh\">Ошибка: </span>%2</p>\n")
                  .arg(name, escape(s.errors.value(name)))
            : QString();
    };
    for (const FieldSpec& f : kFields) {
        const QString name = QString::fromLatin1(f.name);
        const bool invalid = s.errors.contains(name);
        const QString hint = QString::fromUtf8(f.hint);
        // The hint id and then the error id are joined when each exists: an invalid email field
        // gets "email-hint email-error".
        QStringList described;
        if (!hint.isEmpty())
            described << name + QStringLiteral("-hint");
        if (invalid)
            described << name + QStringLiteral("-error");
        body += QStringLiteral("<div class=\"field%1\">\n").arg(invalid ? QStringLiteral(" invalid") : QString());
        body += QStringLiteral("<label for=\"%1\">%2%3</label>\n")
                    .arg(name, QString::fromUtf8(f.label),
                         f.required ? QStringLiteral(" <span class=\"req\">(обязательно)</span>") : QString());
        if (!hint.isEmpty())
            body += QStringLiteral("<p class=\"hint\" id=\"%1-hint\">%2</p>\n").arg(name, escape(hint));
        body += errorLine(name);
        QString attrs = QStringLiteral(" id=\"%1\" name=\"%1\"").arg(name);
        if (f.required)
            attrs += QStringLiteral(" required aria-required=\"true\"");
        if (invalid)
            attrs += QStringLiteral(" aria-invalid=\"true\"");
        if (!described.isEmpty())
            attrs += QStringLiteral(" aria-describedby=\"%1\"").arg(described.join(QLatin1Char(' ')));
        attrs += QStringLiteral(" autocomplete=\"%1\"").arg(QLatin1String(f.autocomplete));
        attrs += autofocus(invalid);
        // values holds what the visitor sent, so a failed form comes back filled in; a field that
        // was not sent shows empty.
        const QString value = s.values.value(name);
        if (QLatin1String(f.type) == QLatin1String("textarea")) {
            // The parser drops one line break right after the tag: this one, not the citizen's.
            body += QStringLiteral("<textarea%1 rows=\"12\">\n%2</textarea>\n").arg(attrs, escape(value));
        } else {
            if (f.maxLength > 0)
                attrs += QStringLiteral(" maxlength=\"%1\"").arg(f.maxLength);
            if (QLatin1String(f.type) == QLatin1String("email"))
                attrs += QStringLiteral(" inputmode=\"email\" spellcheck=\"false\"");
            body += QStringLiteral("<input type=\"%1\"%2 value=\"%3\">\n").arg(QLatin1String(f.type), attrs, escape(value));
        }
        body += QStringLiteral("</div>\n");
    }

    // With max_files 0 the file field is left out entirely. With one file the hint uses the
    // singular form and the input drops multiple; accept lists each extension with its dot, e.g.
    // .pdf,.jpg.
    if (c.maxFiles > 0) {
        const bool invalid = s.errors.contains(QStringLiteral("attachment"));
        QString hint = QStringLiteral("Необязательно. Не более %1 %2, каждый до %3. Форматы: %4.")
                           .arg(c.maxFiles)
                           .arg(c.maxFiles == 1 ? QStringLiteral("файла") : QStringLiteral("файлов"))
                           .arg(QLocale(QLocale::Russian).formattedDataSize(c.maxFileBytes, 1, QLocale::DataSizeTraditionalFormat))
                           .arg(c.allowedTypesText());
        // A page cannot refill a file input, so after a failed post the visitor is told to choose
        // the files again.
        if (s.filesDropped)
            hint += QStringLiteral(" Выбранные ранее файлы не сохранены — выберите их снова.");
        QStringList accept;
        for (const QString& t : c.allowedTypes)
            accept << QLatin1Char('.') + t;
        body += QStringLiteral("<div class=\"field%1\">\n<label for=\"attachment\">Файлы</label>\n"
                               "<p class=\"hint\" id=\"attachment-hint\">%2</p>\n%3"
                               "<input type=\"file\" id=\"attachment\" name=\"attachment\"%4 accept=\"%5\" "
                               "aria-describedby=\"attachment-hint%6\"%7%8>\n</div>\n")
                    .arg(invalid ? QStringLiteral(" invalid") : QString(), escape(hint), errorLine(QStringLiteral("attachment")),
                         c.maxFiles > 1 ? QStringLiteral(" multiple") : QString(), escape(accept.join(QLatin1Char(','))),
                         invalid ? QStringLiteral(" attachment-error") : QString(),
                         invalid ? QStringLiteral(" aria-invalid=\"true\"") : QString(), autofocus(invalid));
    }

    {
        const bool invalid = s.errors.contains(QStringLiteral("consent"));
        // The consent text below the box is tied to it by aria-describedby. The box comes back
        // ticked after a failed post when s.consent is set.
        body += QStringLiteral("<div class=\"field%1\">\n%2<div class=\"check\">\n"
                               "<input type=\"checkbox\" id=\"consent\" name=\"consent\" value=\"1\"%3 required "
                               "aria-required=\"true\" aria-describedby=\"consent-text%4\"%5%6>\n"
                               "<label for=\"consent\">Я согласен (согласна) на обработку персональных данных "
                               "<span class=\"req\">(обязательно)</span></label>\n</div>\n"
                               "<p class=\"hint text\" id=\"consent-text\">%7</p>\n</div>\n")
                    .arg(invalid ? QStringLiteral(" invalid") : QString(), errorLine(QStringLiteral("consent")),
                         s.consent ? QStringLiteral(" checked") : QString(),
                         invalid ? QStringLiteral(" consent-error") : QString(),
                         invalid ? QStringLiteral(" aria-invalid=\"true\"") : QString(), autofocus(invalid),
                         escape(c.consent));
    }
    // Left empty by people: it is out of sight and out of the tab order. Programs fill it in.
    body += QStringLiteral("<div class=\"hp\" aria-hidden=\"true\">\n<label for=\"homepage\">Оставьте это поле пустым</label>\n"
                           "<input type=\"text\" id=\"homepage\" name=\"homepage\" value=\"\" tabindex=\"-1\" autocomplete=\"off\">\n"
                           "</div>\n<button type=\"submit\">Отправить обращение</button>\n</form>\n");
    // An empty lookup form follows, so a status can also be checked from the form page.
    body += lookupForm(QString());
    return layout(c, failed ? QStringLiteral("Ошибка: обращение") : QStringLiteral("Обращение"), body);
}

QByteArray submitted(const ReceptionConfig& c, const QString& code, const QString& subject, int files)
{
    // The code is shown large and linked to its status page; role status makes screen readers
    // announce it.
    QString body = QStringLiteral("<h1>Обращение отправлено</h1>\n"
                                  "<div class=\"panel\" role=\"status\">\n<p>Код вашего обращения</p>\n"
                                  "<p class=\"code\" id=\"tracking-code\">%1</p>\n</div>\n"
                                  "<p>Сохраните или запишите этот код: по нему можно узнать, что сделано по обращению, — "
                                  "<a href=\"%2\">состояние обращения</a>.</p>\n")
                       .arg(escape(code), escape(statusLink(code)));
    body += QStringLiteral("<h2>Что отправлено</h2>\n<dl>\n<dt>Тема</dt>\n<dd id=\"subject\">%1</dd>\n<dt>Приложено файлов</dt>\n<dd>%2</dd>\n</dl>\n")
                .arg(escape(subject), QString::number(files));
    // ./ leads back to the form in the page's own directory.
    body += QStringLiteral("<p><a href=\"./\">Отправить ещё одно обращение</a></p>\n");
    return layout(c, QStringLiteral("Обращение отправлено"), body);
}

// Maps the stored result number to its text. Any number outside 1 to 8 gives the generic
// answer-given text.
QString resultText(int result)
{
    switch (result) {
    case 1: return QStringLiteral("положительный ответ");
    case 2: return QStringLiteral("отрицательный ответ");
    case 3: return QStringLiteral("промежуточный ответ");
    case 4: return QStringLiteral("документы не обнаружены");
    case 5: return QStringLiteral("требуется уточнение запроса");
    case 6: return QStringLiteral("дана консультация");
    case 7: return QStringLiteral("отказ");
    case 8: return QStringLiteral("обращение переслано по принадлежности");
    default: return QStringLiteral("ответ дан");
    }
}

// The result text is used only in the Answered state; the final empty return covers values outside
// the enum.
QString stateText(const Progress& p)
{
    switch (p.state) {
    case State::Waiting: return QStringLiteral("Получено, ожидает регистрации");
    case State::Registered: return QStringLiteral("Зарегистрировано");
    case State::Refused: return QStringLiteral("Отказано в рассмотрении");
    case State::Done: return QStringLiteral("Рассмотрено");
    case State::Answered: return QStringLiteral("Дан ответ: ") + resultText(p.result);
    }
    return {};
}

namespace {

// Empty when there is no registration number, so callers can leave the entry out. The date is
// added only when valid, giving "№ N от dd.MM.yyyy".
QString registration(const Progress& p)
{
    if (p.regNum.isEmpty())
        return {};
    QString t = QStringLiteral("№ ") + p.regNum;
    if (p.regDate.isValid())
        t += QStringLiteral(" от ") + p.regDate.toString(QStringLiteral("dd.MM.yyyy"));
    return t;
}

} // namespace

QByteArray status(const ReceptionConfig& c, const QString& typed, const std::optional<StoredInquiry>& found)
{
    QString body = QStringLiteral("<h1>Состояние обращения</h1>\n");
    // Not found covers both a first visit with no code and a wrong code. Only a non-blank code
    // gets the alert and the error title.
    if (!found) {
        if (!typed.trimmed().isEmpty())
            body += QStringLiteral("<div class=\"summary\" role=\"alert\">\n<p>Обращение с кодом «%1» не найдено. "
                                   "Проверьте код: он состоит из 12 латинских букв и цифр, например 7KQ4-MZ2D-HT9C.</p>\n</div>\n")
                        .arg(escape(typed.trimmed()));
        // The lookup form keeps the code exactly as typed, while the alert shows it trimmed.
        body += lookupForm(typed);
        body += QStringLiteral("<p><a href=\"./\">Отправить обращение</a></p>\n");
        return layout(c, typed.trimmed().isEmpty() ? QStringLiteral("Состояние обращения")
                                                   : QStringLiteral("Ошибка: обращение не найдено"),
                      body);
    }
    const StoredInquiry& q = *found;
    // Progress is filled from the stored fields, so stateText and registration serve both the
    // current state and each history step.
    Progress p;
    p.state = q.state;
    p.result = q.result;
    p.regNum = q.regNum;
    p.regDate = q.regDate;
    body += QStringLiteral("<p class=\"state\" id=\"state\">%1</p>\n<dl>\n").arg(escape(stateText(p)));
    body += QStringLiteral("<dt>Код обращения</dt>\n<dd class=\"code-line\">%1</dd>\n").arg(escape(q.code));
    body += QStringLiteral("<dt>Отправлено</dt>\n<dd>%1</dd>\n").arg(escape(localTime(q.submitted)));
    body += QStringLiteral("<dt>Тема</dt>\n<dd id=\"subject\">%1</dd>\n").arg(escape(q.subject));
    if (!registration(p).isEmpty())
        body += QStringLiteral("<dt>Регистрационный номер</dt>\n<dd id=\"reg-number\">%1</dd>\n").arg(escape(registration(p)));
    if (!q.comment.isEmpty())
        body += QStringLiteral("<dt>Ответ учреждения</dt>\n<dd id=\"comment\">%1</dd>\n").arg(escape(q.comment));
    body += QStringLiteral("</dl>\n<h2>Ход рассмотрения</h2>\n<ol>\n");
    body += QStringLiteral("<li>%1 — получено</li>\n").arg(escape(localTime(q.submitted)));
    // step starts from a default Progress and takes each report, in stored order, through advance.
    // Each line therefore shows the state that report led to, not the final one.
    Progress step;
    for (const Report& r : q.reports) {
        step = advance(step, r.status, r.regNum, r.regDate);
        QString text = stateText(step);
        // The registration number is added only on a report that carries one while the state is
        // Registered.
        if (step.state == State::Registered && !r.regNum.isEmpty())
            text += QLatin1Char(' ') + registration(step);
        if (!r.comment.isEmpty())
            text += QStringLiteral(". ") + r.comment;
        text[0] = text[0].toLower(); // "— получено", "— зарегистрировано ..."
        body += QStringLiteral("<li>%1 — %2</li>\n").arg(escape(localTime(r.received)), escape(text));
    }
    body += QStringLiteral("</ol>\n");
    // Under a found inquiry the lookup form starts empty, ready for another code.
    body += lookupForm(QString());
    return layout(c, QStringLiteral("Состояние обращения"), body);
}

QByteArray message(const ReceptionConfig& c, const QString& title, const QString& text)
{
    // A plain page for one-off outcomes. Title and text are both escaped, and pre-line on .text
    // keeps the line breaks in text.
    return layout(c, title,
                  QStringLiteral("<h1>%1</h1>\n<p class=\"text\">%2</p>\n<p><a href=\"./\">На страницу обращения</a></p>\n")
                      .arg(escape(title), escape(text)));
}

} // namespace velmora::reception::page
