// An inquiry's invoice or only its payment QR code, for offices that mail invoices in bulk.
#include "answers/Invoice.h"
#include "app/Error.h"
#include "app/Platform.h"
#include "data/engine/Database.h"

#include "common/ToolConsole.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>

namespace {

using velmora::tool::err;
using velmora::tool::out;

const char* const kUsage =
    "velmora-invoice — счёт на оплату услуг архива с платёжным QR-кодом\n"
    "\n"
    "  velmora-invoice --year ГОД --number НОМЕР --out ФАЙЛ [ПАПКА_БАЗЫ]\n"
    "      ФАЙЛ.rtf — счёт обращения; ФАЙЛ.png — только его QR-код\n"
    "  velmora-invoice --help\n"
    "\n"
    "НОМЕР — регистрационный номер, как в журнале (12, П-12, 12/2). Сумма — стоимость обращения;\n"
    "реквизиты получателя — в «Параметры → Реквизиты» (строки payee_* таблицы settings).\n"
    "Папка базы по умолчанию — текущая. Код выхода: 0 — готово, 1 — ошибка, 2 — неверные аргументы.\n";

int badArguments(const QString& why) { return velmora::tool::badArguments(why, kUsage); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    velmora::platform::useUtf8Codeset();
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return badArguments(QStringLiteral("Не указаны аргументы."));
    // Help is recognised only as the first argument; anywhere later "--help" is an unknown
    // parameter.
    if (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        out() << QString::fromUtf8(kUsage);
        return 0;
    }
    int year = 0;
    QString number, path, base;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        // Each key takes the following argument verbatim, even one starting with "--". A repeated
        // key simply overwrites the earlier value.
        if (a == QLatin1String("--year") || a == QLatin1String("--number") || a == QLatin1String("--out")) {
            if (args.isEmpty())
                return badArguments(QStringLiteral("%1 ждёт значение.").arg(a));
            const QString v = args.takeFirst();
            if (a == QLatin1String("--year")) {
                bool ok = false;
                year = v.toInt(&ok);
                // Accepts 1900..9999, so "--year 24" is rejected instead of being read as a year
                // of the first century.
                if (!ok || year < 1900 || year > 9999)
                    return badArguments(QStringLiteral("--year ждёт год из четырёх цифр, а не «%1».").arg(v));
            } else if (a == QLatin1String("--number")) {
                number = v;
            } else {
                path = v;
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            return badArguments(QStringLiteral("Неизвестный параметр %1.").arg(a));
        } else if (base.isEmpty()) {
            base = a;
        } else {
            return badArguments(QStringLiteral("Указано больше одной папки базы."));
        }
    }
    // year == 0 means --year never came, because any accepted year is at least 1900.
    if (year == 0 || number.isEmpty() || path.isEmpty())
        return badArguments(QStringLiteral("Нужны --year, --number и --out."));
    try {
        velmora::Database db;
        velmora::tool::openDatabase(db, base.isEmpty() ? QDir::currentPath() : base);
        // The registration number is looked up as text within the given year, so "12" and "П-12"
        // are different inquiries.
        const qint64 id = velmora::invoice::findInquiry(db, year, number);
        // A relative --out path is resolved against the current directory, not the base folder.
        // The invoice is dated today by the system clock. Going by the usage text, a .rtf path
        // gets the invoice and a .png path only its QR code.
        velmora::invoice::write(db, year, id, QDir(QDir::currentPath()).absoluteFilePath(path), QDate::currentDate());
        // The message shows the path as typed, with native separators, not the absolute one that
        // was written.
        out() << QStringLiteral("Записан файл %1").arg(QDir::toNativeSeparators(path)) << '\n';
        return 0;
    } catch (const velmora::Error& e) {
        // Flushing stdout first keeps the order of output when both streams go to one console.
        out().flush();
        err() << e.text() << '\n';
        return 1;
    }
}
