// The new goods window on the test database: the save and what it stores, the
// checks in their order, the duplicate warning, the safety-stock box.

#include "client/stock/FrmPtNewIN.h"
#include "tests/stock/test_goods_new_support.h"
#include "tests/support/LinkProxy.h"

#include <QPlainTextEdit>
#include <QPushButton>

using prompt::Icon;

namespace {

// Title of the refusal boxes. The success box has its own title.
const QString kCaption = QStringLiteral("新物品资料录入");
// An emoji outside the basic plane, so character limits and the two-character code check count
// characters, not UTF-16 units.
const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units

class GoodsNewTest : public EntryWindowTest {
protected:
    // One window per test. w is the top-level widget that show returns.
    FrmPtNewIN form{st};
    QWidget* w = nullptr;

    void SetUp() override {
        EntryWindowTest::SetUp();
        w = show(form);
    }
    void TearDown() override {
        form.unload();
        EntryWindowTest::TearDown();
    }

    QLineEdit* box(const char* name) { return form.control<QLineEdit>(QString::fromLatin1(name)); }
    QPlainTextEdit* desc() { return form.control<QPlainTextEdit>(QStringLiteral("txtPartDesc")); }
    void save() { form.control<QPushButton>(QStringLiteral("cmdSave"))->click(); }
    // Rows in tb_part. The tests that add no row expect 0 after a refusal.
    long long parts() { return count(QStringLiteral("SELECT count(*) FROM tb_part")); }

    // Fills only the three boxes the save's checks require and leaves the rest as they are.
    void fill(const QString& code, const QString& name, const QString& location) {
        box("txtPartNo")->setText(code);
        box("txtPartName")->setText(name);
        box("txtLocation")->setText(location);
    }
};

// Typing an item box by box, with Return moving on, and saving it. The test expects message 292
// under the success title, the texts stored with full-width substitutions, filler as the current
// user and indate near now. All boxes must empty, with focus back on the code and the window ready
// for the next item.
TEST_F(GoodsNewTest, TypedItemIsStoredWithSubstitutionAndWindowEmptiesForTheNext) {
    EXPECT_EQ(w->windowTitle(), kCaption);
    type(box("txtPartNo"), QStringLiteral("AB-100"));
    QTest::keyClick(box("txtPartNo"), Qt::Key_Return);
    ASSERT_EQ(focused(), box("txtPartName"));
    typeText(box("txtPartName"), QStringLiteral("螺丝,M3"));
    QTest::keyClick(box("txtPartName"), Qt::Key_Return);
    ASSERT_EQ(focused(), box("txtMchMod"));
    typeText(box("txtMchMod"), QStringLiteral("M3'x8"));
    QTest::keyClick(box("txtMchMod"), Qt::Key_Return);
    typeText(box("txtMkName"), QStringLiteral("厂,甲"));
    QTest::keyClick(box("txtMkName"), Qt::Key_Return);
    ASSERT_EQ(focused(), box("txtSfStore"));
    EXPECT_EQ(box("txtSfStore")->text(), QStringLiteral("1"));  // entering it empty presets 1, selected
    EXPECT_EQ(box("txtSfStore")->selectedText(), QStringLiteral("1"));
    typeText(box("txtSfStore"), QStringLiteral("25"));  // replaces the selection
    QTest::keyClick(box("txtSfStore"), Qt::Key_Return);
    ASSERT_EQ(focused(), box("txtLocation"));
    typeText(box("txtLocation"), QStringLiteral("A'1"));
    QTest::keyClick(box("txtLocation"), Qt::Key_Return);
    ASSERT_EQ(focused(), desc());
    typeText(desc(), QStringLiteral("第一行"));
    // Here Return in the description inserts a line break, unlike in the edit window.
    QTest::keyClick(desc(), Qt::Key_Return);  // a line break, not a move
    EXPECT_EQ(focused(), desc());
    typeText(desc(), QStringLiteral("a,b"));
    save();

    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(292));
    EXPECT_EQ(boxes->last().title, QStringLiteral("新物品资料录入成功！"));
    EXPECT_EQ(boxes->last().icon, Icon::Information);

    auto rs = st.gConn.query(
        QStringLiteral("SELECT part_name, part_desc, goods_model, mk_name, safety_num, location, status, filler, "
                       "TIMESTAMPDIFF(MINUTE, indate, NOW()) AS age FROM tb_part WHERE part_no='AB-100'"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.field("part_name").toString(), QStringLiteral("螺丝，M3"));
    // The line break is stored as \n, and the comma substitution applies to the description too.
    EXPECT_EQ(rs.field("part_desc").toString(), QStringLiteral("第一行\na，b"));
    EXPECT_EQ(rs.field("goods_model").toString(), QStringLiteral("M3’x8"));
    EXPECT_EQ(rs.field("mk_name").toString(), QStringLiteral("厂，甲"));
    EXPECT_EQ(rs.field("safety_num").toInt(), 25);
    EXPECT_EQ(rs.field("location").toString(), QStringLiteral("A’1"));
    EXPECT_EQ(rs.field("status").toString(), QStringLiteral("Y"));
    EXPECT_EQ(rs.field("filler").toString(), QStringLiteral("clerk1"));
    // Allows up to a minute either way between the stored time and the server's NOW().
    EXPECT_LE(qAbs(rs.field("age").toInt()), 1);

    for (const char* n : {"txtPartNo", "txtPartName", "txtMchMod", "txtMkName", "txtSfStore", "txtLocation"})
        EXPECT_TRUE(box(n)->text().isEmpty()) << n;
    EXPECT_TRUE(desc()->toPlainText().isEmpty());
    EXPECT_EQ(focused(), box("txtPartNo"));

    // The window stays for the next item.
    boxes->clear();
    // A second item saves without reopening the window.
    fill(QStringLiteral("AB-101"), QStringLiteral("n"), QStringLiteral("l"));
    save();
    EXPECT_EQ(boxes->last().title, QStringLiteral("新物品资料录入成功！"));
    EXPECT_EQ(parts(), 2);
}

// The reply of the save is lost on the wire after the server stored the
// item: the INSERT is never sent again. A link that closed is opened again
// and the row found tells the truth; one that stopped answering is not
// waited on again, and the box says the outcome is unknown. No driver text.
TEST_F(GoodsNewTest, ALostReplyOfTheSaveIsNotSentAgainAndTellsTheTruthOrTheUnknown) {
    // Forwards to the test database port. The connection is reopened through it so the proxy can
    // drop the reply to one statement.
    LinkProxy proxy(qEnvironmentVariableIntValue("SKEV_TEST_PORT"));
    ASSERT_GT(proxy.port(), 0);
    st.gConn.open(TestDb::tcpConnectionString(proxy.port()), 15, 2);
    // Close: the link drops and is reopened, the row is found, and the success box shows. Freeze:
    // the link stops answering, and a critical box with kLostReplyText shows.
    const struct {
        const char* code;
        LinkProxy::Then then;
        QString title, text;
        Icon icon;
    } cases[] = {
        {"NET-1", LinkProxy::Then::Close, QStringLiteral("新物品资料录入成功！"), msg(292), Icon::Information},
        {"NET-2", LinkProxy::Then::Freeze, kCaption, odbc::Connection::kLostReplyText, Icon::Critical},
    };
    long long saved = 0;
    for (const auto& k : cases) {
        boxes->clear();
        fill(QString::fromLatin1(k.code), QStringLiteral("n"), QStringLiteral("l"));
        // Arms the proxy to drop the reply to the next statement starting with this text, then
        // close or freeze the link.
        proxy.dropReplyTo("INSERT INTO tb_part", k.then);
        save();
        EXPECT_TRUE(proxy.dropped()) << k.code;
        // Resumes forwarding so the counts below can be read.
        proxy.thaw();
        // One INSERT per case and no resend. After NET-1 both counts are 1, after NET-2 both are
        // 2, so even the unanswered insert was stored.
        EXPECT_EQ(proxy.countStatements("INSERT INTO tb_part"), ++saved) << k.code;
        EXPECT_EQ(parts(), saved) << k.code;
        // No driver text may reach a box.
        for (const auto& b : boxes->boxes) {
            EXPECT_FALSE(b.text.contains("Duplicate entry")) << b.text.toStdString();
            EXPECT_FALSE(b.text.contains("[ma-")) << b.text.toStdString();
        }
        ASSERT_EQ(boxes->boxes.size(), 1u) << k.code;
        EXPECT_EQ(boxes->last().title, k.title) << k.code;
        EXPECT_EQ(boxes->last().text, k.text) << k.code;
        EXPECT_EQ(boxes->last().icon, k.icon) << k.code;
    }
    // Saved again after the unknown outcome: the item is there, and the box
    // says so in the warning's words.
    boxes->clear();
    // NET-2's values are still in the boxes, so this retries the same code. It finds the row and
    // refuses with message 476, and the count stays put.
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(476));
    EXPECT_EQ(boxes->last().icon, Icon::Exclamation);
    EXPECT_EQ(parts(), saved);
}

// The checks run in order: code missing (blanks count as missing), code too short, name missing,
// location missing. Each refusal shows an exclamation box, puts focus on the box at fault, keeps
// the input and writes nothing. Two emoji are four units but are still refused as two characters.
TEST_F(GoodsNewTest, ChecksRunInOrderKeepTheInputAndWriteNothing) {
    struct Case {
        QString code, name, location, text;
        const char* focus;
        QString selected;
    };
    const std::vector<Case> cases = {
        {"", "n", "l", "请填写物品编码！", "txtPartNo", ""},
        {"   ", "", "", "请填写物品编码！", "txtPartNo", ""},
        {"ab", "", "", "请填写正确的物品编码！", "txtPartNo", "ab"},
        {" ab ", "n", "l", "请填写正确的物品编码！", "txtPartNo", " ab"},
        {kSmile + kSmile, "n", "l", "请填写正确的物品编码！", "txtPartNo", kSmile + kSmile},  // two characters
        {"abc", "  ", "", "请填写物品名称！", "txtPartName", ""},
        {"abc", "n", " ", "请填写存放位置！", "txtLocation", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.code + "|" + c.name + "|" + c.location).toStdString());
        boxes->clear();
        fill(c.code, c.name, c.location);
        // Focuses the button as a mouse click would, so any check on leaving a box has run before
        // the save.
        focusTo(form.control<QPushButton>(QStringLiteral("cmdSave")));
        save();
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, c.text);
        EXPECT_EQ(boxes->last().title, kCaption);
        EXPECT_EQ(boxes->last().icon, Icon::Exclamation);
        EXPECT_EQ(focused(), box(c.focus));
        // An empty code leaves nothing to select.
        if (!c.selected.isEmpty()) {
            EXPECT_EQ(box(c.focus)->selectedText(), c.selected);
        }
        EXPECT_EQ(box("txtPartNo")->text(), c.code);
        EXPECT_EQ(box("txtPartName")->text(), c.name);
        EXPECT_EQ(parts(), 0);
    }
}

// Leaving the box with an existing code warns with message 476 and keeps focus there, while a new
// code leaves without a box. Saving the existing code anyway gets the same refusal, leaves the
// stored item alone and keeps the typed name.
TEST_F(GoodsNewTest, ExistingCodeWarnsOnLeavingAndTheSaveRefusesItWithTheSameText) {
    addPart(QStringLiteral("P-001"), QStringLiteral("old name"));
    type(box("txtPartNo"), QStringLiteral("P-001"));
    QTest::keyClick(box("txtPartNo"), Qt::Key_Tab);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(476));
    EXPECT_EQ(boxes->last().title, kCaption);
    EXPECT_EQ(boxes->last().icon, Icon::Exclamation);
    EXPECT_EQ(focused(), box("txtPartNo"));

    // A new code does not warn.
    boxes->clear();
    box("txtPartNo")->setText(QStringLiteral("P-002"));
    QTest::keyClick(box("txtPartNo"), Qt::Key_Tab);
    EXPECT_TRUE(boxes->boxes.empty());

    // Saving the existing code anyway: refused in the warning's words.
    box("txtPartNo")->setText(QStringLiteral("P-001"));
    box("txtPartName")->setText(QStringLiteral("new,name"));
    box("txtLocation")->setText(QStringLiteral("B2"));
    focusTo(form.control<QPushButton>(QStringLiteral("cmdSave")));
    // Cleared after focusTo, because leaving the code box with P-001 warns again.
    boxes->clear();
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(476));
    EXPECT_EQ(boxes->last().icon, Icon::Exclamation);
    EXPECT_EQ(boxes->last().title, kCaption);
    EXPECT_EQ(focused(), box("txtPartNo"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_name='old name'")), 1);
    EXPECT_EQ(parts(), 1);
    EXPECT_EQ(box("txtPartName")->text(), QStringLiteral("new,name"));
}

// Another workstation registers the code after the box was left without a
// warning: before 保存, or between the save's check and its insert (where the
// key refuses it). Both are refused in the warning's words, never in the
// driver's, and the other workstation's item stays as it was. A code typed
// with a comma meets its stored form ("，").
TEST_F(GoodsNewTest, ACodeRegisteredElsewhereBeforeTheSaveIsRefusedInTheWarningsWords) {
    // Two moments of registration, each with a plain code and with a comma code. A comma code is
    // stored with ，, so the save must look for its substituted form.
    const struct {
        const char* typed;
        const char* stored;
        bool atInsert;  // registered after the save's own check
    } cases[] = {
        {"GD2", "GD2", false},
        {"GD3", "GD3", true},
        {"X,1", "X，1", false},
        {"X,2", "X，2", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.typed) + (k.atInsert ? " at the insert" : " before the save"));
        const QString stored = QString::fromUtf8(k.stored);
        boxes->clear();
        type(box("txtPartNo"), QString::fromUtf8(k.typed));
        QTest::keyClick(box("txtPartNo"), Qt::Key_Tab);
        ASSERT_TRUE(boxes->boxes.empty());
        box("txtPartName")->setText(QStringLiteral("mine"));
        box("txtLocation")->setText(QStringLiteral("l"));
        // Registers the code through a second connection, as another workstation would, naming it
        // "theirs".
        const auto registerElsewhere = [&] {
            odbc::Connection other;
            TestDb::connect(other);
            other.execute(QStringLiteral("INSERT INTO tb_part (part_no, part_name, status) VALUES (?, 'theirs', 'Y')"),
                          {stored});
        };
        bool done = false;
        if (k.atInsert) {
            // Fires on the save's existence query: the code is registered right after that check
            // and before the insert. done keeps later matching statements from registering it
            // again.
            st.gConn.setStatementObserver([&](const QString& sql, const QVariantList&, const odbc::Recordset*) {
                if (!done && sql.startsWith(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=?"))) {
                    done = true;
                    registerElsewhere();
                }
            });
        } else {
            registerElsewhere();
        }
        save();
        // Stops watching, so later loop statements are not observed.
        st.gConn.setStatementObserver({});
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, msg(476));
        EXPECT_EQ(boxes->last().icon, Icon::Exclamation);
        EXPECT_EQ(boxes->last().title, kCaption);
        EXPECT_EQ(focused(), box("txtPartNo"));
        EXPECT_EQ(st.gConn.scalar(QStringLiteral("SELECT part_name FROM tb_part WHERE part_no=?"), {stored}).toString(),
                  QStringLiteral("theirs"));
        EXPECT_TRUE(form.isLoaded());
        // Empties the code box so the next case types into an empty box.
        box("txtPartNo")->clear();
    }
    // Four rows, all written by the other connection.
    EXPECT_EQ(parts(), 4);
}

TEST_F(GoodsNewTest, SafetyStockBoxRefusesOtherKeysWithMessage295) {
    QLineEdit* sf = box("txtSfStore");
    focusTo(sf);
    ASSERT_EQ(sf->text(), QStringLiteral("1"));
    // Focus selected the preset "1". End clears the selection so accepted keys append instead of
    // replacing it.
    QTest::keyClick(sf, Qt::Key_End);
    const std::vector<std::pair<Qt::Key, char>> refused = {
        {Qt::Key_A, 'a'}, {Qt::Key_Backspace, 0}, {Qt::Key_Space, ' '}, {Qt::Key_Plus, '+'}};
    for (auto [key, ch] : refused) {
        boxes->clear();
        if (ch)
            QTest::keyClick(sf, ch);
        else
            QTest::keyClick(sf, key);
        ASSERT_EQ(boxes->boxes.size(), 1u) << int(key);
        EXPECT_EQ(boxes->last().text, msg(295));
        EXPECT_EQ(boxes->last().icon, Icon::Critical);
        EXPECT_EQ(boxes->last().title, kCaption);
        EXPECT_EQ(sf->text(), QStringLiteral("1"));
    }
    boxes->clear();
    // Minus, point, slash and digits pass the key filter even when the result is no number. The
    // save's check refuses such text.
    typeText(sf, QStringLiteral("-./9"));
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_EQ(sf->text(), QStringLiteral("1-./9"));

    // Enter moves on only above 0.
    sf->setText(QStringLiteral("0"));
    QTest::keyClick(sf, Qt::Key_Return);
    // Return on 0 shows a box and keeps focus, and so does "-". Return on 3 moves on without a
    // box.
    EXPECT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(focused(), sf);
    sf->setText(QStringLiteral("-"));
    QTest::keyClick(sf, Qt::Key_Return);
    EXPECT_EQ(boxes->boxes.size(), 2u);
    sf->setText(QStringLiteral("3"));
    QTest::keyClick(sf, Qt::Key_Return);
    EXPECT_EQ(boxes->boxes.size(), 2u);
    EXPECT_EQ(focused(), box("txtLocation"));
}

TEST_F(GoodsNewTest, SafetyStockIsStoredRoundedHalvesToEven) {
    const std::vector<std::pair<QString, int>> cases = {
        {"", 0}, {"2.5", 2}, {"3.5", 4}, {"999999", 999999}, {"-7", -7}};
    // A separate code for each case, so no save meets the duplicate check.
    int i = 0;
    for (const auto& [typed, stored] : cases) {
        const QString code = QStringLiteral("SF-%1").arg(i++);
        boxes->clear();
        fill(code, QStringLiteral("n"), QStringLiteral("l"));
        box("txtSfStore")->setText(typed);
        save();
        ASSERT_EQ(boxes->boxes.size(), 1u) << typed.toStdString();
        EXPECT_EQ(boxes->last().icon, Icon::Information);
        // count() reads the single safety_num value here.
        EXPECT_EQ(count(QStringLiteral("SELECT safety_num FROM tb_part WHERE part_no=?"), {code}), stored)
            << typed.toStdString();
    }
}

// Each text is refused with critical message 295 before anything is written, including trailing
// letters as in 12abc. Focus goes to the box and the code stays filled.
TEST_F(GoodsNewTest, SafetyStockThatIsNotANumberIsRefusedWith295) {
    fill(QStringLiteral("SF-1"), QStringLiteral("n"), QStringLiteral("l"));
    for (const QString& text : {QStringLiteral("abc"), QStringLiteral("12abc"), QStringLiteral("1/2"),
                                QStringLiteral("nan"), QStringLiteral("inf"), QStringLiteral("-inf"),
                                QStringLiteral("1e999"), QStringLiteral("-"), QStringLiteral(".")}) {
        SCOPED_TRACE(text.toStdString());
        boxes->clear();
        box("txtSfStore")->setText(text);
        save();
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, msg(295));
        EXPECT_EQ(boxes->last().title, kCaption);
        EXPECT_EQ(boxes->last().icon, Icon::Critical);
        EXPECT_EQ(focused(), box("txtSfStore"));
        EXPECT_EQ(box("txtPartNo")->text(), QStringLiteral("SF-1"));
        EXPECT_EQ(parts(), 0);
    }
}

// A code shaped like SQL is stored as plain text, with ' becoming ’, and the table survives. A
// 200-character name and description are each cut to 100.
TEST_F(GoodsNewTest, HostileTextsAreStoredAsTextAndLengthsHold) {
    const QString sqlText = QStringLiteral("x'); DROP TABLE tb_part;--");
    fill(sqlText, QStringLiteral("a'b,c"), QStringLiteral("l"));
    desc()->setPlainText(QString(200, QLatin1Char('d')));
    EXPECT_EQ(desc()->toPlainText().size(), 100);
    box("txtPartName")->setText(QString(200, QLatin1Char('n')));
    EXPECT_EQ(box("txtPartName")->text().size(), 100);
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, Icon::Information);
    const QString stored = QStringLiteral("x’); DROP TABLE tb_part;--");
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=? AND CHAR_LENGTH(part_desc)=100 "
                                   "AND CHAR_LENGTH(part_name)=100"),
                    {stored}),
              1);
}

// Each box holds its limit in characters, the code box included at 30. A save at full length
// stores every text whole.
TEST_F(GoodsNewTest, BoxesHoldTheirLengthsInCharacters) {
    const std::pair<const char*, int> limits[] = {
        {"txtPartNo", 30}, {"txtPartName", 100}, {"txtMchMod", 30}, {"txtMkName", 100}, {"txtLocation", 100}};
    for (const auto& [name, n] : limits) {
        box(name)->clear();
        box(name)->insert(kSmile.repeated(n + 1));  // a paste one character too long
        EXPECT_EQ(box(name)->text(), kSmile.repeated(n)) << name;
    }
    desc()->setPlainText(kSmile.repeated(101));
    EXPECT_EQ(desc()->toPlainText(), kSmile.repeated(100));
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, Icon::Information);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=? AND part_name=? AND goods_model=? "
                                   "AND mk_name=? AND location=? AND part_desc=?"),
                    {kSmile.repeated(30), kSmile.repeated(100), kSmile.repeated(30), kSmile.repeated(100),
                     kSmile.repeated(100), kSmile.repeated(100)}),
              1);
}

// Cancel unloads the window. The next opening starts with empty boxes, so nothing is kept from the
// last one.
TEST_F(GoodsNewTest, CancelUnloadsAndTheNextOpeningStartsEmpty) {
    box("txtPartNo")->setText(QStringLiteral("abc"));
    form.control<QPushButton>(QStringLiteral("cmdCancel"))->click();
    EXPECT_FALSE(form.isLoaded());
    show(form);
    EXPECT_TRUE(box("txtPartNo")->text().isEmpty());
}

}  // namespace
