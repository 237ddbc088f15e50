#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

namespace TestDb {

bool available() { return !qEnvironmentVariableIsEmpty("SKEV_TEST_DBPASSWORD"); }

QString password() { return qEnvironmentVariable("SKEV_TEST_DBPASSWORD"); }

QString socket() { return qEnvironmentVariable("SKEV_TEST_SOCKET"); }

QString connectionString() {
    return QStringLiteral("dsn=radivod;server=localhost;uid=root;pwd=%1;").arg(password()) +
           odbc::localSocketOption(QStringLiteral("localhost"), socket());
}

void connect(odbc::Connection& c) {
    if (!available()) {
        ADD_FAILURE() << "no test database: run the tests through scripts/test";
        throw std::runtime_error("no test database");
    }
    c.open(connectionString());
}

void reset(odbc::Connection& c, const QStringList& tables) {
    for (const QString& t : tables) {
        c.execute(QStringLiteral("DELETE FROM %1").arg(t));
        if (t == QLatin1String("tb_store"))
            c.execute(QStringLiteral("ALTER TABLE tb_store AUTO_INCREMENT = 1"));
    }
}

}  // namespace TestDb
