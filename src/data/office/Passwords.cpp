/*
 * Hashes and checks passwords as libsodium Argon2id strings, and slows sign-in guessing by
 * counting failures per name. Failures are counted either in memory for one process (SignInDelay)
 * or in the database's settings table, where every workstation sees them (signin). Both counters
 * use pauseSeconds and nameKey, so names that differ only in case or surrounding spaces count as
 * one. hash and matches call ensureLibrary before any libsodium call, and matches accepts empty,
 * plain or hashed stored values, so old rows keep working.
 */
#include "data/office/Passwords.h"

#include "app/Error.h"
#include "data/engine/Database.h"
#include "data/engine/Engine.h"

#include <QByteArray>

#include <optional>

#include <sodium.h>

namespace velmora::passwords {

namespace {

const QString kPrefix = QStringLiteral("$argon2id$");

struct Cost {
    unsigned long long ops;
    size_t mem;
};

// About 0.1–0.3 s a check on an office PC: slow for a guesser, unnoticed at sign-in. The test
// suite sets VELMORA_PASSWORD_COST=minimal, so hundreds of sign-ins stay fast.
Cost cost()
{
    // The variable is read only on the first call; changing it later in the same process has no
    // effect.
    static const Cost c = qEnvironmentVariable("VELMORA_PASSWORD_COST") == QLatin1String("minimal")
        ? Cost{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}
        : Cost{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
    return c;
}

void ensureLibrary()
{
    // sodium_init runs once; if it fails, that result is kept and every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw Error(QStringLiteral("Не удалось подготовить проверку паролей (библиотека libsodium)."));
}

} // namespace

bool isHash(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

bool needsHash(const QString& stored)
{
    return !stored.isEmpty() && !isHash(stored);
}

QString hash(const QString& password)
{
    if (password.isEmpty())
        return {};
    ensureLibrary();
    const QByteArray typed = password.toUtf8();
    // The encoded string holds the salt and cost beside the hash, so the check needs nothing else
    // stored.
    char out[crypto_pwhash_STRBYTES];
    const Cost c = cost();
    if (crypto_pwhash_str(out, typed.constData(), static_cast<unsigned long long>(typed.size()), c.ops, c.mem) != 0)
        throw Error(QStringLiteral("Не хватает памяти, чтобы зашифровать пароль."));
    return QString::fromLatin1(out);
}

bool matches(const QString& stored, const QString& typed)
{
    if (stored.isEmpty())
        return typed.isEmpty();
    if (!isHash(stored))
        return stored == typed;
    ensureLibrary();
    // Latin-1 is enough here because hash() produced this text from the same bytes.
    const QByteArray h = stored.toLatin1();
    const QByteArray t = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), t.constData(), static_cast<unsigned long long>(t.size())) == 0;
}

} // namespace velmora::passwords

namespace velmora {

namespace {
QString nameKey(const QString& name) { return name.trimmed().toCaseFolded(); }
} // namespace

int SignInDelay::secondsLeft(const QString& name, qint64 nowMs) const
{
    const auto it = m_names.constFind(nameKey(name));
    if (it == m_names.cend() || it->allowedAtMs <= nowMs)
        return 0;
    // Rounds up: 1500 ms left gives (1500 + 999) / 1000 = 2 s, and 1 ms left gives 1 s.
    return int((it->allowedAtMs - nowMs + 999) / 1000);
}

int SignInDelay::pauseSeconds(int failuresBefore)
{
    constexpr int kLongestSeconds = 30;
    // 0 earlier failures gives 1 s, then 2, 4, 8 and 16 s, and 5 or more gives 30 s. The >= 5 test
    // keeps the shift small for any count, and a negative count counts as 0.
    return failuresBefore >= 5 ? kLongestSeconds : qMin(kLongestSeconds, 1 << qMax(0, failuresBefore));
}

void SignInDelay::failed(const QString& name, qint64 nowMs)
{
    State& s = m_names[nameKey(name)];
    // The pause comes from the count before this failure, so the first failure waits 1 s.
    const int seconds = pauseSeconds(s.failures);
    ++s.failures;
    s.allowedAtMs = nowMs + qint64(seconds) * 1000;
}

void SignInDelay::succeeded(const QString& name)
{
    m_names.remove(nameKey(name));
}

} // namespace velmora

namespace velmora::signin {

namespace {

QString settingName(const QString& name) { return QStringLiteral("sign_in_failures:") + nameKey(name); }

struct Failures {
    int count = 0;
    qint64 allowedAtMs = 0;
};

// "<failures> <allowed at, ms since the epoch>"; anything else reads as none.
Failures read(Database& db, const QString& name)
{
    const QVariant v = db.scalar(QStringLiteral("SELECT value FROM settings WHERE name = ?1"), {settingName(name)});
    const QStringList parts = v.toString().split(QLatin1Char(' '));
    Failures f;
    if (parts.size() == 2) {
        // A negative count read back is taken as 0.
        f.count = qMax(0, parts[0].toInt());
        f.allowedAtMs = parts[1].toLongLong();
    }
    return f;
}

} // namespace

qint64 pauseMs(Database& db, const QString& name, qint64 nowMs)
{
    const Failures f = read(db, name);
    // A pause longer than the longest one is a clock that was set back: it ends now.
    const qint64 left = f.allowedAtMs - nowMs;
    // pauseSeconds(99) is the longest pause, 30 s; for example, an end 40 s ahead reads as 0.
    return left > 0 && left <= qint64(SignInDelay::pauseSeconds(99)) * 1000 ? left : 0;
}

int failed(Database& db, const QString& name, qint64 nowMs)
{
    // Read and written under the write lock, so two workstations failing at once both count.
    std::optional<Transaction> tx;
    // Inside the caller's transaction, the read and the write join it, and the caller commits.
    if (!db.inTransaction())
        tx.emplace(db, Transaction::Mode::Immediate);
    Failures f = read(db, name);
    f.allowedAtMs = nowMs + qint64(SignInDelay::pauseSeconds(f.count)) * 1000;
    ++f.count;
    db.exec(db.engine().upsert(QStringLiteral("settings"), {QStringLiteral("name"), QStringLiteral("value")},
                               {QStringLiteral("name")}),
            {settingName(name), QStringLiteral("%1 %2").arg(f.count).arg(f.allowedAtMs)});
    if (tx)
        tx->commit();
    return f.count;
}

void succeeded(Database& db, const QString& name)
{
    db.exec(QStringLiteral("DELETE FROM settings WHERE name = ?1"), {settingName(name)});
}

} // namespace velmora::signin
