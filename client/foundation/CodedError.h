#pragma once
// The refusal of a unit under the windows (the ledger, the goods register,
// the users): a code the window can test and the text it shows. what() holds
// the same text in UTF-8, so feedback::failureText shows it too.

#include "platform/odbc/Odbc.h"

#include <QString>

#include <stdexcept>

template <class CodeEnum>
class CodedError : public std::runtime_error {
public:
    using Code = CodeEnum;
    CodedError(Code code, const QString& text) : std::runtime_error(text.toStdString()), code_(code), text_(text) {}
    Code code() const { return code_; }
    const QString& text() const { return text_; }

private:
    Code code_;
    QString text_;
};

// Runs one write whose key may find its value on file already (another
// workstation was first): that refusal comes as the unit's own (code, text)
// instead of the driver's text.
template <class Error, class Write>
void refusingDuplicate(typename Error::Code code, const QString& text, Write write) {
    try {
        write();
    } catch (const odbc::DbError& e) {
        if (!e.isDuplicateKey())
            throw;
        throw Error(code, text);
    }
}
