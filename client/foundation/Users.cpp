/*
 * Reads and writes tb_user, and the Normal level's row of tb_role, through odbc::Connection with
 * bound parameters, and decides the correction rights from a level and a time limit. Updates of
 * one existing user go through writeFoundRow, which counts and locks the row inside a transaction
 * before the write and throws UserGone, leaving nothing committed, when it is gone. Passwords
 * reach SQL only as hashPassword results. loginMatches hands the stored pwd on to verifyPassword.
 * mayCorrectMovement and mayEditGoods touch no database and depend only on their arguments.
 */
#include "client/foundation/Users.h"

#include "client/foundation/Codes.h"
#include "client/foundation/Password.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace users {

namespace {

const QString kUserGoneText = QStringLiteral("该用户已不存在。");

// Both NULL and an invalid variant become nullopt, so a ListedUser shows "no level yet", and
// loginMatches can then default it to Normal.
std::optional<int> roleOf(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return v.toInt();
}

// Runs write (statements of the row) in one transaction that finds and locks
// the row first; UserGone, with the transaction rolled back, when it is gone.
template <class Write>
void writeFoundRow(odbc::Connection& c, const QString& id, Write write) {
    // If the count throws, or if write throws, commit is never reached and t leaves scope
    // uncommitted.
    odbc::Transaction t(c);
    // Both zero rows and more than one row raise UserGone.
    if (c.scalar(QStringLiteral("SELECT count(*) FROM tb_user WHERE user_id=? FOR UPDATE"), {id}).toLongLong() != 1)
        throw UsersError(UsersError::Code::UserGone, kUserGoneText);
    write();
    t.commit();
}

}  // namespace

std::vector<ListedUser> manageableUsers(odbc::Connection& c, short viewerRole) {
    // A non-Admin viewer of level 2 lists only rows with role 3 or higher. Rows whose role is NULL
    // fail "role > ?" in SQL, so only an Admin sees them.
    const odbc::Recordset rs =
        viewerRole == userlevel::kAdmin
            ? c.query(QStringLiteral("SELECT user_id, user_name, status, role FROM tb_user"))
            : c.query(QStringLiteral("SELECT user_id, user_name, status, role FROM tb_user WHERE role > ?"),
                      {int(viewerRole)});
    std::vector<ListedUser> out;
    out.reserve(size_t(rs.recordCount()));
    for (int r = 0; r < rs.recordCount(); ++r)
        out.push_back({rs.value(r, QStringLiteral("user_id")).toString(),
                       rs.value(r, QStringLiteral("user_name")).toString(),
                       rs.value(r, QStringLiteral("status")).toString(), roleOf(rs.value(r, QStringLiteral("role")))});
    return out;
}

// The "role IS NULL" condition keeps any level already set. A missing id changes nothing and
// raises nothing.
void giveDefaultLevel(odbc::Connection& c, const QString& id) {
    c.execute(QStringLiteral("UPDATE tb_user SET role=? WHERE user_id=? AND role IS NULL"),
              {int(userlevel::kNormal), id});
}

void setLevel(odbc::Connection& c, const QString& id, short level) {
    writeFoundRow(c, id, [&] {
        // Setting a level also makes the user active again.
        c.execute(QStringLiteral("UPDATE tb_user SET role=?, status='Y' WHERE user_id=?"), {int(level), id});
    });
}

void disable(odbc::Connection& c, const QString& id) {
    // Only the status changes, so the level survives for a later setLevel.
    writeFoundRow(c, id, [&] { c.execute(QStringLiteral("UPDATE tb_user SET status='N' WHERE user_id=?"), {id}); });
}

void deleteUser(odbc::Connection& c, const QString& id) {
    // A missing id deletes nothing and raises nothing here.
    c.execute(QStringLiteral("DELETE FROM tb_user WHERE user_id=?"), {id});
}

bool loginIdExists(odbc::Connection& c, const QString& id) {
    return c.scalar(QStringLiteral("SELECT count(*) FROM tb_user WHERE user_id=?"), {id}).toLongLong() > 0;
}

void addUser(odbc::Connection& c, const NewUser& u) {
    // Hashing happens before any statement, so its std::runtime_error leaves the table untouched.
    const QString hash = hashPassword(u.password);
    // The follow-up query looks for the id together with this very hash. Each hash has its own
    // salt, so a row found that way can only be this insert's.
    refusingDuplicate<UsersError>(UsersCode::LoginIdExists, QStringLiteral("该登录ID已经存在！"), [&] {
        c.executeFindingOut(QStringLiteral("INSERT INTO tb_user (user_id, user_name, user_desc, pwd, status, filler) "
                                           "VALUES (?,?,?,?,'Y',?)"),
                            {u.id, u.name, u.desc, hash, u.filler},
                            QStringLiteral("SELECT count(*) FROM tb_user WHERE user_id=? AND pwd=?"), {u.id, hash});
    });
}

std::optional<UserRecord> findUser(odbc::Connection& c, const QString& id) {
    const odbc::Recordset rs =
        c.query(QStringLiteral("SELECT user_id, user_name, user_desc, pwd FROM tb_user WHERE user_id=?"), {id});
    // Zero rows or several rows both give nullopt.
    if (rs.recordCount() != 1)
        return std::nullopt;
    const QVariant pwd = rs.value(0, QStringLiteral("pwd"));
    return UserRecord{
        rs.value(0, QStringLiteral("user_id")).toString(), rs.value(0, QStringLiteral("user_name")).toString(),
        rs.value(0, QStringLiteral("user_desc")).toString(), !pwd.isNull() && !pwd.toString().trimmed().isEmpty()};
}

void editUser(odbc::Connection& c, const UserEdit& e) {
    QString sql = QStringLiteral("UPDATE tb_user SET user_name=?, user_desc=?, status='Y'");
    QVariantList values{e.name, e.desc};
    // The values follow the placeholders. Without a password they are name, desc, id; with one
    // they are name, desc, hash, id.
    if (e.password) {
        sql += QStringLiteral(", pwd=?");
        // Hashed before the transaction opens, so a hashing failure writes nothing.
        values << hashPassword(*e.password);
    }
    sql += QStringLiteral(" WHERE user_id=?");
    values << e.id;
    writeFoundRow(c, e.id, [&] { c.execute(sql, values); });
}

std::vector<LoginUser> loginMatches(odbc::Connection& c, const QString& typed) {
    // Every active user is read, and the match is made here rather than in SQL.
    const odbc::Recordset rs =
        c.query(QStringLiteral("select * from tb_user where status='Y' order by user_name desc"));
    // Compared as values, without regard to letter case (as the recordset filter does).
    const auto is = [&typed](const QVariant& v) {
        // A NULL column never matches. Case is ignored but blanks are not, so "ADMIN" matches
        // "admin" while "admin " does not.
        return !v.isNull() && v.toString().compare(typed, Qt::CaseInsensitive) == 0;
    };
    std::vector<LoginUser> out;
    for (int r = 0; r < rs.recordCount(); ++r) {
        const QVariant name = rs.value(r, QStringLiteral("user_name"));
        const QVariant id = rs.value(r, QStringLiteral("user_id"));
        if (!is(name) && !is(id))
            continue;
        // A row is kept when either its name or its id matches. A user whose name equals another's
        // id therefore yields two entries.
        out.push_back({id.toString(), name.toString(), rs.value(r, QStringLiteral("pwd")),
                       short(roleOf(rs.value(r, QStringLiteral("role"))).value_or(userlevel::kNormal))});
    }
    return out;
}

namespace {

// The Normal level's row, which holds the limit.
const QString kRoleRowMissing = QStringLiteral("tb_role 中没有 role_id 为 3 的记录");

// Any numeric variant is accepted and rounded with std::nearbyint: 3.7 gives 4, and 2.5 gives 2
// under the default round-to-even mode. 40000 exceeds short and is refused as overflow.
short shortOrThrow(const QVariant& v, const QString& what) {
    if (!v.isValid() || v.isNull())
        throw odbc::DbError(odbc::DbError::Kind::Usage, what + QStringLiteral("：没有取到值。"));
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text that is no number, and NaN or infinity, are refused as a type mismatch.
    if (!ok || !std::isfinite(d))
        throw odbc::DbError(odbc::DbError::Kind::Usage, what + QStringLiteral("：类型不匹配。"));
    const double r = std::nearbyint(d);
    if (r < std::numeric_limits<short>::min() || r > std::numeric_limits<short>::max())
        throw odbc::DbError(odbc::DbError::Kind::Usage, what + QStringLiteral("：溢出。"));
    return static_cast<short>(r);
}

}  // namespace

short correctionDays(odbc::Connection& c) {
    const odbc::Recordset role =
        c.query(QStringLiteral("select chgErrDays as num from tb_role where role_id=?"), {int(userlevel::kNormal)});
    // When several rows exist, the first one is read.
    if (role.recordCount() < 1)
        throw UsersError(UsersError::Code::RoleRowMissing, kRoleRowMissing + QStringLiteral("，改错时限未能读取。"));
    return shortOrThrow(role.value(0, QStringLiteral("num")), QStringLiteral("改错时限"));
}

void setCorrectionDays(odbc::Connection& c, int days) {
    // The range is checked before any statement is sent, so 30001 or -1 never reaches the table.
    if (days < 0 || days > kCorrectionDaysMax)
        throw std::invalid_argument("setCorrectionDays: the limit is out of range");
    const long long changed =
        c.execute(QStringLiteral("update tb_role set chgErrDays=? where role_id=?"), {days, int(userlevel::kNormal)});
    // No change reported: either the value was already stored, or the row is
    // missing, which must not be reported as saved.
    if (changed == 0 &&
        c.scalar(QStringLiteral("select count(*) from tb_role where role_id=?"), {int(userlevel::kNormal)})
                .toLongLong() < 1)
        throw UsersError(UsersError::Code::RoleRowMissing,
                         QStringLiteral("改错时限未能保存：") + kRoleRowMissing + QStringLiteral("。"));
}

bool mayCorrectMovement(short role, short days, const QDate& rowDate, const QDate& today) {
    // A Guest is refused at once, whatever days holds.
    if (role == userlevel::kGuest)
        return false;
    // With days 3 and rowDate the 1st, today the 4th is allowed (the 4th is not before the 4th)
    // and today the 5th is refused. Every level other than Guest and Normal is allowed.
    if (role == userlevel::kNormal && rowDate.addDays(days) < today)
        return false;
    return true;
}

bool mayEditGoods(short role, short days, const QDateTime& created, const QDateTime& now) {
    if (role == userlevel::kGuest)
        return false;
    if (role != userlevel::kNormal)
        return true;
    // The limit is midnight at the start of the creation day plus days; the creation time of day
    // plays no part.
    const QDateTime limit(created.date().addDays(days), QTime(0, 0));
    // Seconds and milliseconds are dropped from now.
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()));
    // With days 2 and created on the 10th at 15:30, the limit is the 12th at 00:00. The 12th at
    // 00:00:45 passes, and the 12th at 00:01 is refused.
    return minute <= limit;
}

}  // namespace users
