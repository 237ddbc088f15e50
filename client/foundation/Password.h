#pragma once
// Passwords are kept as Argon2id hashes of the trimmed, lower-cased text, so the
// login ignores letter case and surrounding blanks as it always has.

#include <QString>
#include <QVariant>

// The hash to store for a typed password. Throws std::runtime_error when the
// hashing library cannot work (out of memory).
QString hashPassword(const QString& typed);

// stored is the tb_user.pwd value: NULL (or blank) means the empty password,
// accepted only when typed trims to empty; otherwise typed must match the hash.
bool verifyPassword(const QString& typed, const QVariant& stored);
