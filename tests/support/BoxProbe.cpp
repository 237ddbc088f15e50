/*
 * Checks from a fresh connection whether a write can go ahead right now, and always rolls that
 * write back.
 */
#include "tests/support/BoxProbe.h"

#include "tests/support/TestDb.h"

bool otherConnectionWritesAtOnce(const QString& sql, const QVariantList& values) {
    odbc::Connection other;
    TestDb::connect(other);
    // With a one-second lock wait, a lock held by another connection makes the write fail quickly
    // instead of hanging.
    other.execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));
    other.begin();
    try {
        other.execute(sql, values);
    } catch (const odbc::DbError& e) {
        other.rollback();
        if (e.isRetryableLockError())
            return false;
        throw;
    }
    other.rollback();
    return true;
}
