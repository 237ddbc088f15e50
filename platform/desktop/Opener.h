#pragma once
// Hands a file or a web address to the desktop's default application, as the
// Windows shell's "open" verb does, and tells whether an application took it.
//
// A local file is handed on only when the desktop associates an application
// with its type (xdg-mime's answer). xdg-open is then run as a process and its
// exit status is the answer. An application it found may keep it running for
// as long as the application is open; still running after a short wait
// therefore counts as opened, and the process is left to run.

#include <QString>

#include <functional>

namespace desktop {

// target: a local file path or a web address. False when no application
// opened it; `failure` (when given) then gets xdg-open's own words.
bool openWithDefaultApp(const QString& target, QString* failure = nullptr);

// How openWithDefaultApp opens; tests replace it. Returns the previous one.
using Opener = std::function<bool(const QString& target, QString* failure)>;
Opener setOpener(Opener opener);

// The box text of an address that no browser opened.
QString addressNotOpenedText(const QString& address);

}  // namespace desktop
