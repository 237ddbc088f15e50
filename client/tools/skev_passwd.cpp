// Reads one password from standard input and prints the hash to store in
// tb_user.pwd (the setup uses it for the first administrator).
#include "client/foundation/Password.h"

#include <cstdio>
#include <iostream>
#include <string>

int main() {
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) {
        std::fprintf(stderr, "skev_passwd: no password on standard input\n");
        return 2;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    try {
        const QString hash = hashPassword(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        std::printf("%s\n", hash.toLatin1().constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "skev_passwd: %s\n", e.what());
        return 1;
    }
    return 0;
}
