// Runs after every test of the shared database (a CTest cleanup fixture): the
// rows the suite leaves behind must keep the ledger's running-balance rules,
// so no fixture builds on movements the ledger could never have written.
#include "tests/support/LedgerInvariants.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

TEST(LedgerAfterSuite, TheRowsLeftKeepTheInvariants) {
    odbc::Connection c;
    TestDb::connect(c);
    const QStringList v = ledgerInvariantViolations(c);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
}
