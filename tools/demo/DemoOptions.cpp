/*
 * Turns the demo tool's command line into DemoOptions and supplies its Russian help text.
 * parseArguments walks the arguments after the program name and accepts each key as "--key value"
 * or "--key=value". It checks every value against its range, and the first problem ends parsing
 * with Invalid and a message that points to --help. Help returns at once. Any argument that does
 * not start with a dash is a folder, and exactly one folder must be left at the end. usageText
 * fills in the same kMaxInquiries limit that the parser enforces, so the help text and the checks
 * agree.
 */
#include "DemoOptions.h"

namespace velmora::demo {

QString usageText()
{
    return QStringLiteral(
               "Использование: velmora-demo [--inquiries N] [--seed S] [--today ДАТА] [--force] <папка>\n"
               "\n"
               "Создаёт демонстрационную рабочую папку Velmora: Inquiry.ini, schema/, inquiry.sdb,\n"
               "cities.dat, regions.dat; пользователи всех ролей, обращения текущего и прошлого года.\n"
               "\n"
               "  --inquiries N  число обращений за оба года (по умолчанию 3000, не больше %1)\n"
               "  --seed S       начальное число генератора (по умолчанию 1957);\n"
               "                 один и тот же S в тот же день даёт те же данные\n"
               "  --today ДАТА   считать сегодняшним днём ДАТА (ГГГГ-ММ-ДД или ДД.ММ.ГГГГ)\n"
               "  --force        заменить базу данных и Inquiry.ini, если они уже есть в папке\n"
               "  --server \"host=H port=P user=U password=W dbname=D sslmode=M\"\n"
               "                 перенести созданную базу в пустую базу данных на сервере PostgreSQL\n"
               "                 (как velmora-migrate); папка настраивается на работу с сервером\n"
               "  --help         показать эту справку\n"
               "\n"
               "velmora-demo --register N [--user ИМЯ] [--password ПАРОЛЬ] [--kind ВИД] <папка>\n"
               "\n"
               "Регистрирует N новых обращений в существующей рабочей папке так же, как программа:\n"
               "номер присваивается при записи, занятая база ожидается. Несколько таких процессов,\n"
               "запущенных одновременно, проверяют совместную работу рабочих мест с одной базой.\n"
               "  --user ИМЯ       пользователь, от имени которого идёт регистрация (Администратор)\n"
               "  --password П     его пароль (по умолчанию пустой)\n"
               "  --kind ВИД       вид обращения (id); по умолчанию по очереди все виды,\n"
               "                   номера которых присваиваются при записи\n")
        .arg(DemoOptions::kMaxInquiries);
}

ParseOutcome parseArguments(const QStringList& arguments, DemoOptions* options, QString* message)
{
    // Every rejection goes through this lambda. It writes the text plus the pointer to --help into
    // *message and yields Invalid, so each error branch is a single return.
    auto invalid = [message](const QString& text) {
        *message = text + QStringLiteral("\nСправка: velmora-demo --help");
        return ParseOutcome::Invalid;
    };
    QStringList folders;
    // Starts at 1 because arguments[0] is the program name, as QCoreApplication::arguments() gives
    // it.
    for (int i = 1; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        QString value;
        bool hasValue = false;
        // Only "--" keys are split at "=". section(…, 1) keeps everything after the first '=', so
        // "--server=host=a port=5" gives the value "host=a port=5". "-h=x" is not split and falls
        // through to the unknown-key error.
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            value = arg.section(QLatin1Char('='), 1);
            arg = arg.section(QLatin1Char('='), 0, 0);
            hasValue = true;
        }
        // Prefers the inline "=" value. Otherwise it consumes the next argument by advancing i, so
        // that argument is never seen again as a key or folder. It returns false only when the key
        // is the last argument.
        auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };

        // Returns before the folder check, so "--help" alone is a complete command line and any
        // later arguments go unchecked.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            return ParseOutcome::Help;
        } else if (arg == QLatin1String("--force")) {
            // "--force=yes" is rejected rather than silently read as true.
            if (hasValue)
                return invalid(QStringLiteral("Ключ --force не принимает значения."));
            options->force = true;
        } else if (arg == QLatin1String("--inquiries")) {
            if (!takeValue())
                return invalid(QStringLiteral("После --inquiries нужно число обращений."));
            bool ok = false;
            const int n = value.toInt(&ok);
            // Accepts 0..kMaxInquiries inclusive: "--inquiries 100000" passes, while 100001 or -1
            // gives Invalid with the bad text quoted back.
            if (!ok || n < 0 || n > DemoOptions::kMaxInquiries)
                return invalid(QStringLiteral("Число обращений должно быть целым от 0 до %1, а не «%2».")
                                   .arg(DemoOptions::kMaxInquiries)
                                   .arg(value));
            options->inquiries = n;
        } else if (arg == QLatin1String("--seed")) {
            if (!takeValue())
                return invalid(QStringLiteral("После --seed нужно число."));
            bool ok = false;
            // toUInt covers the whole 32-bit range of the quint32 seed, and a negative number
            // fails ok.
            const uint s = value.toUInt(&ok);
            if (!ok)
                return invalid(QStringLiteral("Начальное число должно быть целым от 0 до 4294967295, а не «%1».")
                                   .arg(value));
            options->seed = s;
        } else if (arg == QLatin1String("--today")) {
            if (!takeValue())
                return invalid(QStringLiteral("После --today нужна дата."));
            // The ISO form is tried first and the day-first form only if that fails. A date that
            // parses but lies before 1901 is rejected all the same.
            QDate d = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
            if (!d.isValid())
                d = QDate::fromString(value, QStringLiteral("dd.MM.yyyy"));
            if (!d.isValid() || d.year() < 1901)
                return invalid(QStringLiteral("«%1» не является датой вида ГГГГ-ММ-ДД.").arg(value));
            options->today = d;
        } else if (arg == QLatin1String("--register") || arg == QLatin1String("--kind")) {
            // One branch serves two keys with different ceilings: --register allows up to
            // kMaxInquiries, and --kind up to 255. For example, "--kind 300" is rejected, and
            // "--kind 0" keeps the take-kinds-in-turn default.
            const bool reg = arg == QLatin1String("--register");
            if (!takeValue())
                return invalid(QStringLiteral("После %1 нужно число.").arg(arg));
            bool ok = false;
            const int n = value.toInt(&ok);
            if (!ok || n < 0 || (reg && n > DemoOptions::kMaxInquiries) || (!reg && n > 255))
                return invalid(QStringLiteral("Недопустимое значение %1: «%2».").arg(arg, value));
            (reg ? options->registerCount : options->kind) = n;
        } else if (arg == QLatin1String("--server")) {
            if (!takeValue())
                return invalid(QStringLiteral("После --server нужны параметры подключения: \"host=… port=… user=… dbname=…\"."));
            // Only the database name is required here. readKeywords fills options->where and, on
            // failure, leaves in bad the part quoted by the message.
            options->server = true;
            QString bad;
            if (!options->where.readKeywords(value, &bad))
                return invalid(QStringLiteral("Непонятный параметр подключения «%1» в --server.").arg(bad));
            if (options->where.database.isEmpty())
                return invalid(QStringLiteral("В --server не указана база данных (dbname=…)."));
        } else if (arg == QLatin1String("--user") || arg == QLatin1String("--password")) {
            // The value is taken verbatim. "--password=" therefore sets an empty password, and
            // "--user --force" takes "--force" as the user name.
            const bool user = arg == QLatin1String("--user");
            if (!takeValue())
                return invalid(QStringLiteral("После %1 нужно значение.").arg(arg));
            (user ? options->user : options->password) = value;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return invalid(QStringLiteral("Неизвестный ключ %1.").arg(arg));
        } else {
            // A lone "-" also lands here as a folder candidate, because the key test above
            // requires more than one character.
            folders << arg;
        }
    }
    // Folders are counted only after the loop, so keys may come before or after the folder. Both
    // zero and two or more folders are errors, in build mode and in --register mode alike.
    if (folders.isEmpty())
        return invalid(QStringLiteral("Не указана папка, в которой создать демонстрационную базу."));
    if (folders.size() > 1)
        return invalid(QStringLiteral("Указано несколько папок: %1.").arg(folders.join(QStringLiteral(", "))));
    // The folder is not checked for existence here; the registrar and the builder do that when
    // they run.
    options->folder = folders.first();
    return ParseOutcome::Run;
}

} // namespace velmora::demo
