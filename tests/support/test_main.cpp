// SPDX-License-Identifier: GPL-3.0-or-later

// GoogleTest entry for widget-free tests: a QCoreApplication exists so that timers, queued
// signals and QCoro tasks work inside tests.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
