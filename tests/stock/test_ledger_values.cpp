// Valuation and quantity helpers of the ledger: no database.
#include "client/stock/Ledger.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ledger;

// Each x is formed like a stock-in value: a price times a quantity or divided by a rate. Round2
// keeps two decimals as a float, and an exact half such as 0.125 or 0.375 goes to the even
// hundredth.
TEST(LedgerValues, Round2SinglePrecisionHalvesToEven) {
    struct Case {
        double x;
        float want;
    };
    const Case cases[] = {
        {10.0 / 8, 1.25f},                    // price 10 at rate 8
        {30.0 / 8, 3.75f}, {1.0 / 3, 0.33f},  // price 1 at rate 3
        {0.125, 0.12f},                       // 12.5 hundredths: to the even 12
        {0.135, 0.14f},                       // 13.5 in single precision is just above: 14
        {0.375, 0.38f},                       // 37.5: to the even 38
        {-0.125, -0.12f},  {2.0 / 3, 0.67f}, {1234567.0, 1234567.0f}, {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Round2(c.x), c.want) << c.x;
}

// The limit is the int32 range counted in hundredths. 21474837.0 is 2147483700 hundredths, above
// 2147483647, and -21474838.0 is -2147483800, below -2147483648. Infinity and NaN are refused with
// the same code.
TEST(LedgerValues, Round2RefusesAmountsBeyond32BitHundredths) {
    for (double x : {21474837.0, -21474838.0, 1e30, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
        try {
            Round2(x);
            ADD_FAILURE() << "accepted " << x;
        } catch (const LedgerError& e) {
            EXPECT_EQ(e.code(), LedgerError::Code::QuantityOutOfRange);
            EXPECT_FALSE(e.text().isEmpty());
        }
    }
}

// formatHashDotHash drops a leading zero and keeps a trailing point. Unlike Round2, it rounds
// halves away from zero (0.125 gives .13) and works from the decimal form, so 1.005 gives 1.01.
// Rounding can carry into the integer part, as 0.995 giving "1." shows.
TEST(LedgerValues, HashDotHashFormatAndReadBack) {
    struct Case {
        double x;
        const char* text;
        double back;
    };
    const Case cases[] = {
        {12, "12.", 12},
        {12.5, "12.5", 12.5},
        {0.456, ".46", 0.46},
        {0, ".", 0},
        {-12.5, "-12.5", -12.5},
        {10, "10.", 10},
        {1.0 / 3, ".33", 0.33},
        {0.125, ".13", 0.13},  // halves away from zero
        {-0.125, "-.13", -0.13},
        {1.005, "1.01", 1.01},  // rounded from its decimal form, not the binary one
        {2.345, "2.35", 2.35},
        {0.994, ".99", 0.99},
        {0.995, "1.", 1},  // carry into the integer part
        {99.999, "100.", 100},
        {-7.5, "-7.5", -7.5},
        {0.004, ".", 0},
        {-0.004, "-.", 0},  // a minus sign and a point read as 0
        {1234567.891, "1234567.89", 1234567.89},
    };
    // Reading the formatted text back and calling roundedHashDotHash must give the same number, so
    // either can stand in for the other.
    for (const Case& c : cases) {
        EXPECT_EQ(formatHashDotHash(c.x), QString::fromLatin1(c.text)) << c.x;
        EXPECT_DOUBLE_EQ(readHashDotHash(QString::fromLatin1(c.text)), c.back) << c.text;
        EXPECT_EQ(roundedHashDotHash(c.x), c.back) << c.x;  // the same number without the text
    }
}

// Only a leading ASCII number counts. Empty text, a lone sign or letters give 0, leading spaces
// and trailing text are passed over, and full-width digits give 0.
TEST(LedgerValues, ReadHashDotHashTakesTheLeadingNumberOnly) {
    EXPECT_EQ(readHashDotHash(QString()), 0);
    EXPECT_EQ(readHashDotHash(QStringLiteral("-")), 0);
    EXPECT_EQ(readHashDotHash(QStringLiteral("abc")), 0);
    EXPECT_DOUBLE_EQ(readHashDotHash(QStringLiteral(" 3.5x")), 3.5);
    EXPECT_EQ(readHashDotHash(QStringLiteral("１２")), 0);  // full-width digits are no number
}

TEST(LedgerValues, AverageAmountsOfKindsTwoToFour) {
    EXPECT_FLOAT_EQ(avgAsNumber(QStringLiteral("2.5")), 2.5f);
    EXPECT_EQ(avgAsNumber(QStringLiteral(".")), 0.0f);
    EXPECT_EQ(avgAsNumber(QVariant(0)), 0.0f);
    EXPECT_FLOAT_EQ(avgAsNumber(QStringLiteral(".33")), 0.33f);

    EXPECT_DOUBLE_EQ(valueAtAverage(2.5f, -3), -7.5);  // adjustment of -3 at 2.5
    EXPECT_EQ(valueAtAverage(0.0f, 40), 0);            // no average: amount 0
    EXPECT_DOUBLE_EQ(valueAtAverage(0.33f, 3), 0.99);  // single-precision 0.33 * 3
    EXPECT_DOUBLE_EQ(valueAtAverage(10.0f, 8), 80);
    EXPECT_DOUBLE_EQ(valueAtAverage(1.25f, 0.5), 0.63);  // .625 away from zero
}

// roundQuantity rounds once with halves to even (2.5 to 2, 3.5 to 4, 0.5 to 0) and accepts the
// qint32 range inclusive. 2147483648.0, one past the maximum, and NaN throw QuantityOutOfRange.
TEST(LedgerValues, QuantitiesRoundOnceHalvesToEvenWithin32Bits) {
    struct Case {
        double typed;
        qint32 want;
    };
    const Case cases[] = {{2.5, 2},
                          {3.5, 4},
                          {-2.5, -2},
                          {-3.5, -4},
                          {2.4, 2},
                          {2.6, 3},
                          {0.5, 0},
                          {2147483647.0, 2147483647},
                          {-2147483648.0, std::numeric_limits<qint32>::min()}};
    for (const Case& c : cases)
        EXPECT_EQ(roundQuantity(c.typed), c.want) << c.typed;
    for (double bad : {2147483648.0, -2147483649.0, 1e12, std::numeric_limits<double>::quiet_NaN()}) {
        try {
            roundQuantity(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const LedgerError& e) {
            EXPECT_EQ(e.code(), LedgerError::Code::QuantityOutOfRange);
        }
    }
}

// Stock-ins and returns keep the typed sign, stock-outs flip it, and adjustments keep the sign
// they already carry.
TEST(LedgerValues, SignedStepByKind) {
    EXPECT_EQ(signedStep(Kind::StockIn, 5), 5);
    EXPECT_EQ(signedStep(Kind::StockOut, 5), -5);
    EXPECT_EQ(signedStep(Kind::Return, 5), 5);
    EXPECT_EQ(signedStep(Kind::Adjust, -3), -3);
    EXPECT_EQ(signedStep(Kind::StockOut, -2), 2);  // a corrected stock-out of -2 adds
}

// Every case matches the rule that balance minus taken may not fall below zero: 10 - 11 = -1
// fails, -2 - (-2) = 0 passes, and -2 - (-1) = -1 fails.
TEST(LedgerValues, StockOutCoveredByTheBalance) {
    struct Case {
        double balance;
        double taken;
        bool covered;
    };
    const Case cases[] = {
        {10, 10, true},   // all of it: the new balance is 0
        {10, 11, false},  // one above
        {0, 1, false},    // an item without movements
        {5, 0, true},     // a correction that takes nothing more
        {0, -4, true},    // a correction down to a smaller stock-out
        {-2, -2, true},   // a negative balance: a decrease at least as large
        {-2, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coversStockOut(c.balance, c.taken), c.covered) << c.balance << " " << c.taken;
}

// Each case agrees with total = price x qty, localPrice = price / rate and localMoney = price x
// qty / rate, each through Round2; for example, 10 x 3 / 8 = 3.75 and 1 / 3 = 0.33.
TEST(LedgerValues, StockInValuation) {
    struct Case {
        double price, qty, rate;
        float total, localPrice, localMoney;
    };
    const Case cases[] = {
        {10, 3, 8, 30, 1.25f, 3.75f},
        {1, 1, 3, 1, 0.33f, 0.33f},
        {0.125, 1, 1, 0.12f, 0.12f, 0.12f},  // halves to even
        {20, 0, 4, 0, 5, 0},
    };
    for (const Case& c : cases) {
        const StockInValue v = valueStockIn(c.price, c.qty, c.rate);
        EXPECT_EQ(v.total, c.total) << c.price << " x " << c.qty << " / " << c.rate;
        EXPECT_EQ(v.localPrice, c.localPrice) << c.price << " / " << c.rate;
        EXPECT_EQ(v.localMoney, c.localMoney) << c.price << " x " << c.qty << " / " << c.rate;
    }
    // Rates that are zero, negative or not finite fail usableRate and make valueStockIn throw
    // std::invalid_argument, a different error type from the range failure below.
    for (double rate : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(usableRate(rate)) << rate;
        EXPECT_THROW(valueStockIn(10, 1, rate), std::invalid_argument) << rate;
    }
    // 30000000 x 1 is 3000000000 hundredths, past the int32 limit, so the total itself is refused.
    try {
        valueStockIn(30000000, 1, 1);
        ADD_FAILURE() << "an amount beyond 32-bit hundredths accepted";
    } catch (const LedgerError& e) {
        EXPECT_EQ(e.code(), LedgerError::Code::QuantityOutOfRange);
    }
}
