#pragma once
// Users and their levels: the one place that reads and writes tb_user and the
// correction time limit of tb_role. The user windows, the login and the main
// window call it; none of them sends a statement itself. Passwords arrive as
// typed and are stored only as their hashes (Password.h).

#include "client/foundation/CodedError.h"
#include "platform/odbc/Odbc.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace users {

// A refusal of the unit itself; text() says what happened (UTF-8 in what()).
enum class UsersCode {
    UserGone,        // the user's row no longer exists
    RoleRowMissing,  // tb_role has no row for the Normal level
    LoginIdExists,   // a tb_user row holds the login id already
};
using UsersError = CodedError<UsersCode>;

// A user of the level window's list.
struct ListedUser {
    QString id;
    QString name;
    QString status;           // 'Y' active; anything else (or NULL, read empty) is disabled
    std::optional<int> role;  // NULL: no level yet
};

// The users a user of the given level may manage: every user for an Admin,
// else those of a lower level (a greater number).
std::vector<ListedUser> manageableUsers(odbc::Connection& c, short viewerRole);

// An active user chosen without a level gets Normal; a user with one keeps it.
void giveDefaultLevel(odbc::Connection& c, const QString& id);

// Sets the level (userlevel::kAdmin to kGuest) and makes the user active, or
// disables the user, who keeps the level. One transaction that finds the row
// first; UserGone when it is gone, and nothing is written.
void setLevel(odbc::Connection& c, const QString& id, short level);
void disable(odbc::Connection& c, const QString& id);

void deleteUser(odbc::Connection& c, const QString& id);

// Login ids compare as the database does (letter case and trailing blanks aside).
bool loginIdExists(odbc::Connection& c, const QString& id);

struct NewUser {
    QString id;        // trimmed
    QString name;      // trimmed
    QString desc;      // trimmed
    QString password;  // as typed
    QString filler;    // the logged-in user
};

// Inserts the active user without a level. A lost reply is answered by
// looking for the row with its hash (each hash has a salt of its own).
// LoginIdExists when the key finds the id on file.
void addUser(odbc::Connection& c, const NewUser& u);

// One user's record as the edit window shows it.
struct UserRecord {
    QString id;
    QString name;
    QString desc;
    bool hasPassword = false;  // a stored hash (NULL or blank: the empty password)
};
std::optional<UserRecord> findUser(odbc::Connection& c, const QString& id);

struct UserEdit {
    QString id;
    QString name;                     // trimmed
    QString desc;                     // trimmed
    std::optional<QString> password;  // as typed; none keeps the stored one
};

// Saves the name, the description (and the password) and makes the user
// active. The row is found first, since an unchanged row reports no change:
// UserGone when it is gone, and nothing is written.
void editUser(odbc::Connection& c, const UserEdit& e);

// An active user as the login reads it.
struct LoginUser {
    QString id;
    QString name;
    QVariant pwd;    // tb_user.pwd as stored, for verifyPassword
    short role = 0;  // NULL reads as Normal
};

// The active users whose name or login id is the typed text, ignoring letter
// case, by name descending. The login goes on only when exactly one matches.
std::vector<LoginUser> loginMatches(odbc::Connection& c, const QString& typed);

// The correction time limit: the days within which a Normal user may correct
// a movement or edit goods (tb_role.chgErrDays of the Normal level, gChgErrDays
// while the client runs). The main window takes 0 to kCorrectionDaysMax.
inline constexpr int kCorrectionDaysMax = 30000;

// The stored limit. RoleRowMissing when tb_role has no row for the level;
// odbc::DbError (usage) when the value is empty or no short number.
short correctionDays(odbc::Connection& c);
// Stores the limit. RoleRowMissing when tb_role has no row for the level;
// std::invalid_argument for days outside 0 to kCorrectionDaysMax.
void setCorrectionDays(odbc::Connection& c, int days);

// A Normal user may correct a movement stamped on rowDate while today is not
// after rowDate + days; Admins and Managers always, Guests never.
bool mayCorrectMovement(short role, short days, const QDate& rowDate, const QDate& today);
// A Normal user may edit goods while now (to the minute) is not after 00:00 of
// the creation day plus days; Admins and Managers always, Guests never.
bool mayEditGoods(short role, short days, const QDateTime& created, const QDateTime& now);

}  // namespace users
