// SPDX-License-Identifier: GPL-3.0-or-later

// A window holding the program editor alone, for trying it by hand: simulated readings of a
// greenhouse ("Nhiệt độ" rising and falling, "Độ ẩm") change every 200 ms, and every command
// message the program sends is printed. With --dry the program is tried on a recorded run. Built on
// demand: `cmake --build build --target dieukhien_host`.
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "common/screen.h"
#include "common/snackbar.h"
#include "state/channelregistry.h"
#include "widget/kieuhienthi/cacbaistem/commandblock.h"
#include "widget/kieuhienthi/cacbaistem/widgetdieukhien.h"

using namespace dolab;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    auto sensors = std::make_shared<program::ValueMap>();
    const QString temperature = QString::fromUtf8("Nhiệt độ");
    const QString humidity = QString::fromUtf8("Độ ẩm");
    sensors->set(temperature, 25.0);
    sensors->set(humidity, 60.0);

    QWidget window;
    window.setWindowTitle(QStringLiteral("DoLab – Lệnh điều khiển"));
    window.resize(900, 700);
    ui::setMainWindow(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    static ChannelRegistry channels;
    auto* editor = new ui::DieuKhienWidget(sensors, channels, [](const ui::CommandMessage& m) {
        std::printf("message %s -> [%d, %lld]\n", qPrintable(m.target), m.kind,
                    static_cast<long long>(m.value));
        std::fflush(stdout);
    });
    layout->addWidget(editor);
    if (app.arguments().contains(QStringLiteral("--demo"))) {
        // A small greenhouse program: the fan (D5) follows the temperature, the pump (D6) pulses.
        using program::CommandModel;
        using program::makeCondition;
        editor->addVariable();
        auto fan = CommandModel::ifCmd(std::vector{makeCondition({temperature}, ">", {"30"}),
                                                   makeCondition({humidity}, ">", {"75"})},
                                       {"OR"}, {CommandModel::set("D5", {"1"})},
                                       {CommandModel::set("D5", {"0"})});
        auto pump = CommandModel::forCmd(
            "i", {"0"}, std::nullopt, "<", {"3"}, {"1"},
            {CommandModel::setServo("D6", {"i", "*", "45"}), CommandModel::delay(500)});
        editor->commands() = {CommandModel::whileCmd(
            std::vector{makeCondition({"1"}, ">", {"0"})}, {},
            {fan, CommandModel::set("Var1", {"Var1", "+", "1"}), pump, CommandModel::delay(1000)})};
        editor->commandList()->sync();
    }
    ui::SnackBar::install(new ui::SnackBar(&window));
    if (app.arguments().contains(QStringLiteral("--dry"))) {
        // A dry run on a recorded minute of a greenhouse warming up and cooling down.
        RunEntry entry{QStringLiteral("Temp-01"), QString::fromUtf8("°C"), {}};
        std::vector<double> samples;
        for (int i = 0; i < 600; ++i) samples.push_back(28.0 + 6.0 * std::sin(i / 60.0));
        entry.data.append(samples);
        editor->startDryRun(std::make_shared<const RunData>(std::vector<RunEntry>{entry}, 100, 1),
                            program::DryRunSpeed::x10);
    }

    QTimer readings;
    double t = 0;
    QObject::connect(&readings, &QTimer::timeout, [&] {
        t += 0.2;
        sensors->set(temperature, 28.0 + 6.0 * std::sin(t / 3.0));
        sensors->set(humidity, 60.0 + 10.0 * std::cos(t / 5.0));
    });
    readings.start(200);
    window.show();
    return app.exec();
}
