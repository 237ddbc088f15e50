/*
 * Sets up each list-window test. SetUp prepares the five tables, creates a window registry and
 * points the shared state at it, then seeds three users, the goods items and the movement rows
 * through part and row. The other helpers find a window's controls by object name and set its
 * criteria, so tests drive the windows as a user would. Results are read back through column.
 */
#pragma once
// Fixture of the list-window tests: three goods items and six movement rows
// whose names, makers and models hold the characters a criterion can trip on
// (full-width comma and parentheses, "%", "_", a backslash, an apostrophe),
// stamped around a day boundary.

#include "client/foundation/AppState.h"
#include "client/foundation/WindowRegistry.h"
#include "client/queries/SearchWindow.h"
#include "tests/support/WindowTestBase.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableView>

#include <memory>

class SearchTest : public WindowTestBase {
protected:
    std::unique_ptr<WindowRegistry> reg;

    void SetUp() override {
        setUpState({QStringLiteral("tb_store"), QStringLiteral("tb_part"), QStringLiteral("tb_user"),
                    QStringLiteral("tb_store_old"), QStringLiteral("tb_part_old")});
        reg = std::make_unique<WindowRegistry>(st);
        st.windows = reg.get();
        // All three users get role 2; only u3 has status N.
        for (auto [id, status] : {std::pair{"u1", "Y"}, std::pair{"u2", "Y"}, std::pair{"u3", "N"}})
            st.gConn.execute(
                QStringLiteral("INSERT INTO tb_user (user_id, user_name, status, role) VALUES (?, ?, ?, 2)"),
                {QString::fromLatin1(id), QString::fromLatin1(id), QString::fromLatin1(status)});
        part("P00001", "螺丝，M3", "甲厂", "M-3", 5, "A1", "2024-03-01 15:20", "u1");
        part("P00002", "100%纯铜", "乙厂（北京）", "X_1", 0, "B2", "2024-03-02 00:00", "u2");
        part("P00003", "a\\b", "丙厂", "XY1", 100, "C'3,东", "2024-03-02 00:01", "u2");
        row(1, "P00001", 1, 10, 10, false, "u1", "2024-03-01 10:00", "D-1");
        row(2, "P00001", 2, 3, 7, false, "u2", "2024-03-02 00:00", "D-2");
        row(3, "P00001", 4, -5, 2, true, "u1", "2024-03-02 00:01", {}, "盘亏");
        row(4, "P00002", 1, 20, 20, false, "u2", "2024-03-01 23:59", "D-4");
        row(5, "P00002", 3, 2, 22, true, "u1", "2024-03-03 00:00", "D-5");
        row(6, "P00003", 1, 50, 50, true, "u2", "2024-02-29 12:00", "D-6");
    }

    void TearDown() override {
        // The state holds a raw pointer to the registry, so the pointer is cleared before the
        // registry is destroyed.
        st.windows = nullptr;
        reg.reset();
        WindowTestBase::TearDown();
    }

    // Every item gets the description 描述 and status Y. safety is the stock level that the
    // below-safety criterion compares against.
    void part(const char* no, const char* name, const char* mk, const char* model, int safety, const char* loc,
              const char* indate, const char* filler) {
        st.gConn.execute(
            QStringLiteral("INSERT INTO tb_part (part_no, part_name, part_desc, goods_model, mk_name, "
                           "safety_num, location, status, indate, filler) "
                           "VALUES (?, ?, '描述', ?, ?, ?, ?, 'Y', ?, ?)"),
            {QString::fromUtf8(no), QString::fromUtf8(name), QString::fromUtf8(model), QString::fromUtf8(mk), safety,
             QString::fromUtf8(loc), QString::fromUtf8(indate), QString::fromUtf8(filler)});
    }

    // Both t_date and fill_date take when, filler repeats staff, local_price is 2 and local_money
    // is twice the quantity, so row 3's -5 books -10. A null menu or reason becomes a SQL NULL.
    void row(int id, const char* partNo, int kind, int qty, int balance, bool current, const char* staff,
             const char* when, const char* menu, const char* reason = nullptr) {
        st.gConn.execute(QStringLiteral("INSERT INTO tb_store (id, part_no, t_date, staff, actions, min_qty, menu, "
                                        "balance, filler, fill_date, isBalance, local_price, local_money, aj_rsn) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2, ?, ?)"),
                         {id, QString::fromUtf8(partNo), QString::fromUtf8(when), QString::fromUtf8(staff), kind, qty,
                          menu ? QVariant(QString::fromUtf8(menu)) : QVariant(), balance, QString::fromUtf8(staff),
                          QString::fromUtf8(when), current ? QStringLiteral("Y") : QStringLiteral("N"), qty * 2,
                          reason ? QVariant(QString::fromUtf8(reason)) : QVariant()});
    }

    // A missing control records a non-fatal failure naming it, and the null pointer is returned.
    template <class T>
    static T* ctl(MdiForm& f, const char* name) {
        T* c = f.control<T>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void tick(MdiForm& f, const char* check, bool on = true) { ctl<QAbstractButton>(f, check)->setChecked(on); }
    static void setText(MdiForm& f, const char* box, const QString& text) { ctl<QLineEdit>(f, box)->setText(text); }
    // Sets the edit text rather than choosing an entry, so a code not in the list, such as
    // "nothing", can be typed.
    static void setCode(MdiForm& f, const QString& text) { ctl<QComboBox>(f, "Combo1")->setEditText(text); }
    static void chooseUser(MdiForm& f, const QString& id) {
        auto* c = ctl<QComboBox>(f, "cmbUsers");
        // findText gives -1 for an unknown id, which leaves no current user.
        c->setCurrentIndex(c->findText(id));
    }
    // No order is enforced, so a start after the end can be set, as the summary refusal test does.
    static void setDates(MdiForm& f, const QDate& from, const QDate& to) {
        ctl<QDateEdit>(f, "DTPicker1")->setDate(from);
        ctl<QDateEdit>(f, "DTPicker2")->setDate(to);
    }

    // One field of every row of the window's result, in the result's order.
    static QStringList column(const SearchWindow& w, const QString& field) {
        QStringList v;
        // No result gives an empty list.
        if (!w.result())
            return v;
        for (int r = 0; r < w.result()->recordCount(); ++r)
            v << w.result()->value(r, field).toString();
        return v;
    }
};
