#pragma once
// Names for the numbers the client stores, passes between windows and looks
// up. The values are fixed: they are in the database and in the shared state.

// A user's level (tb_user.role, gUserRole).
namespace userlevel {
constexpr short kAdmin = 1;
constexpr short kManager = 2;
constexpr short kNormal = 3;  // also the level of a row without one
constexpr short kGuest = 4;
}  // namespace userlevel

// The movement kind the movement list preselects when it loads (gSchKind).
namespace schkind {
constexpr short kStockIn = 0;
constexpr short kStockOut = 1;
constexpr short kReturn = 2;
constexpr short kAdjust = 3;
}  // namespace schkind

// The entry window waiting for a goods code picked in the goods list (gPickFor).
namespace pickfor {
constexpr short kNone = 0;
constexpr short kStockIn = 1;
constexpr short kStockOut = 2;
constexpr short kReturn = 3;
constexpr short kAdjust = 4;
}  // namespace pickfor

// The toolbar images of the low-stock warning button.
namespace image {
constexpr int kWarnPlain = 61;  // no warning, and the blink's dark phase
constexpr int kWarnLit = 62;    // the warning, shown after the blink
}  // namespace image

// The numbered texts of tb_lang (db/lang.sql).
namespace msgid {
constexpr int kUserNameEmpty = 283;
constexpr int kWrongPassword = 284;
constexpr int kAlreadyRunning = 286;
constexpr int kStatusUser = 287;
constexpr int kStatusLoginTime = 288;
constexpr int kAskLogOut = 289;
constexpr int kAskExit = 290;
constexpr int kDone = 292;
constexpr int kCodeTooShort = 293;
constexpr int kGoodsFieldsMissing = 294;
constexpr int kNotANumber = 295;
constexpr int kCodeNotOnFile = 296;
constexpr int kManagerLevelRefused = 301;
constexpr int kLoginIdQuoteComma = 302;
constexpr int kUserNameQuoteComma = 303;
constexpr int kPasswordEmpty = 304;
constexpr int kPasswordTooShort = 305;
constexpr int kLoginIdExists = 306;
constexpr int kPasswordsDiffer = 307;
constexpr int kEnterCode = 308;
constexpr int kEnterName = 309;
constexpr int kEnterUser = 310;
constexpr int kStartAfterEnd = 311;
constexpr int kAskDeleteGoods = 313;
constexpr int kGoodsUnchanged = 314;
constexpr int kEnterMaker = 319;
constexpr int kEnterModel = 322;
constexpr int kNothingChanged = 362;
constexpr int kAskDeleteRecord = 363;
constexpr int kEnterLocation = 364;
constexpr int kCorrectDaysPrompt = 474;
constexpr int kCorrectDaysRange = 475;
constexpr int kCodeExists = 476;
constexpr int kStockInQtyZero = 479;
constexpr int kNoStockOutToReturn = 481;
constexpr int kChoosePerson = 482;
constexpr int kReturnOverStockOut = 483;
constexpr int kHeadCode = 503;
constexpr int kHeadName = 504;
constexpr int kHeadDescription = 505;
constexpr int kHeadModel = 506;
constexpr int kHeadMaker = 507;
constexpr int kHeadSafetyStock = 508;
constexpr int kHeadLocation = 509;
constexpr int kHeadEntryTime = 510;
constexpr int kCurrencyQuoteComma = 541;
}  // namespace msgid
