#pragma once
// A control of a form's Ui named by its member, for the window bases that
// reach a derived window's controls: &Ui::FrmPtIN::txtRefNo, or nullptr where
// the form has no such control. A control renamed in the .ui file then fails
// to build. U is not deduced from it (the member belongs to the generated
// Ui_ base of U).

#include <type_traits>

template <class U, class Control>
using UiMember = Control* std::type_identity_t<U>::*;
