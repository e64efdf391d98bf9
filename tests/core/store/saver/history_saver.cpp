// SPDX-License-Identifier: GPL-3.0-or-later

// A helper process for the crash tests: it saves runs over and over, one after the other, into
// the history file and the key–value store in FOLDER, exactly as the application does, and
// announces every save on stdout ("saved N") once both files hold it. It continues the history it
// finds there ("ready N" once it has read N runs), so that a test can kill it at any moment, check
// what it left and start it again.
//
//   history_saver FOLDER [MAX_SAVES]

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <string>

#include "savedruns.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "util/log.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: history_saver FOLDER [MAX_SAVES]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int maxSaves = argc > 2 ? std::stoi(argv[2]) : 1000;  // a bound if nobody kills us

    dolab::RunHistory history(folder.filePath(QStringLiteral("history.json")));
    if (!history.load()) return 3;
    dolab::KeyValueStore store(folder.filePath(QStringLiteral("store.json")));

    int number = int(history.runs().size());
    std::printf("ready %d\n", number);
    std::fflush(stdout);
    for (int saves = 0; saves < maxSaves; ++saves) {
        ++number;
        history.append(dolab::test::savedRun(number));
        if (!history.waitForIdle(60'000)) return 4;
        nlohmann::ordered_json mark = {{"run", number},
                                       {"pad", std::string(size_t(number % 97) * 40, 'x')}};
        if (!store.write(QStringLiteral("lastSavedRun"), std::move(mark))) return 5;
        std::printf("saved %d\n", number);
        std::fflush(stdout);
    }
    return 0;
}
