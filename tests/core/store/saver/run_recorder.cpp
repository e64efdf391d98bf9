// SPDX-License-Identifier: GPL-3.0-or-later

// A helper process for the crash tests: it records runs one after the other into the history in
// FOLDER as a measurement does (six channels at 1 kHz in real time, journaled as they grow) and
// prints, after every 10 ms of samples, "at MS RUN N": the monotonic clock in ms, the run and how
// many samples each of its channels holds. At start-up it takes back the runs an earlier start
// left ("ready K" once it has offered K of them), so that a test can kill it at any moment, check
// what it left and start it again.
//
//   run_recorder FOLDER

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <chrono>
#include <cstdio>

#include "recordedruns.h"
#include "store/runhistory.h"

using namespace dolab;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_recorder FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    RunHistory history(folder.filePath(QStringLiteral("history.journal")));
    const std::vector<RunHistory::RunPtr> offered = history.setAside();
    int number = 0;
    for (const auto& run : offered) number = std::max(number, run->time);
    history.restoreSetAside();
    std::printf("ready %d\n", int(offered.size()));
    std::fflush(stdout);

    for (;;) {
        ++number;
        auto run = std::make_shared<RunData>();
        run->tansolaymau = 1;
        for (int e = 0; e < test::kRecordedEntries; ++e)
            run->entryIndex(test::recordedName(e), QStringLiteral("°C"));
        int count = 0;
        auto next = std::chrono::steady_clock::now();
        for (int tick = 0; tick < test::recordedTicks(number); ++tick) {
            for (int e = 0; e < test::kRecordedEntries; ++e) {
                double samples[test::kSamplesPerTick];
                for (int i = 0; i < test::kSamplesPerTick; ++i)
                    samples[i] = test::recordedSample(number, e, count + i);
                run->append(e, samples);
                history.recordGrowth(run, e, size_t(count), size_t(count + test::kSamplesPerTick));
            }
            count += test::kSamplesPerTick;
            const auto now = std::chrono::steady_clock::now();
            std::printf(
                "at %lld %d %d\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())
                        .count()),
                number, count);
            std::fflush(stdout);
            QCoreApplication::processEvents();
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
        run->time = number;
        history.append(std::shared_ptr<const RunData>(std::move(run)));
        QCoreApplication::processEvents();
    }
}
