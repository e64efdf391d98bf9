#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include "bleclientfactory.h"
#include "main/mainwidget.h"
#include "store/keyvaluestore.h"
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
    dolab::KeyValueStore storage(dolab::KeyValueStore::defaultPath());
    auto client = dolab::createBleClient(demo);

    dolab::ui::MainWidget window(*client, storage);
    window.showMaximizedFixed();

    // Runs are kept for one start of the application only.
    storage.remove(QStringLiteral("history_list"));
    const int status = app.exec();
    // Released sensors advertise again; a stack that never confirms holds the exit 1 s at most.
    dolab::disconnectAllBeforeExit(*client);
    return status;
}
