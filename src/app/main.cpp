#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include "acquisition/runcontrol.h"
#include "bleclientfactory.h"
#include "main/mainwidget.h"
#include "serialports.h"
#include "store/keyvaluestore.h"
#include "store/runhistory.h"
#include "util/log.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DoLab"));
    QApplication::setApplicationName(QStringLiteral("DoLab"));

    // A family with every Vietnamese glyph, installed by the set-up.
    QFont font(QStringLiteral("Noto Sans"));
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);

    const bool demo = QApplication::arguments().contains(QStringLiteral("--demo"));

    // Long-lived objects first: the window and everything in it only refer to them, and they are
    // destroyed after it (in reverse order of creation).
    dolab::KeyValueStore storage(dolab::KeyValueStore::defaultPath());
    dolab::RunHistory history(dolab::RunHistory::defaultPath());
    auto client = dolab::createBleClient(demo);
    dolab::RunControl runControl(*client, history);
    auto serialPorts = dolab::makeSerialPorts();

    int status = 0;
    {
        dolab::ui::MainWidget window(*client, storage, history, runControl, *serialPorts);
        window.showMaximizedFixed();

        // Runs are kept for one start of the application only: the history file is deleted
        // unread (an older version kept the runs in the store).
        history.clear();
        if (storage.contains(QStringLiteral("history_list")))
            storage.remove(QStringLiteral("history_list"));
        status = app.exec();
    }
    // Released sensors advertise again; a stack that never confirms holds the exit 1 s at most.
    dolab::disconnectAllBeforeExit(*client);
    // Let the last saved run reach its file.
    history.waitForIdle(5000);
    return status;
}
