#include "client/foundation/Password.h"

#include <sodium.h>

#include <stdexcept>

namespace {

void initSodium() {
    // sodium_init is safe to call again; the static makes it once per run.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

QByteArray normalised(const QString& typed) { return typed.trimmed().toLower().toUtf8(); }

}  // namespace

QString hashPassword(const QString& typed) {
    initSodium();
    const QByteArray pw = normalised(typed);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& typed, const QVariant& stored) {
    const QString hash = stored.isNull() ? QString() : stored.toString().trimmed();
    if (hash.isEmpty())
        return typed.trimmed().isEmpty();
    initSodium();
    const QByteArray pw = normalised(typed);
    const QByteArray h = hash.toLatin1();
    // Anything that is not one of our hashes (for example a clear-text password
    // from an old table) never matches.
    if (!hash.startsWith(QLatin1String(crypto_pwhash_STRPREFIX)) || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
}
