// SPDX-License-Identifier: GPL-3.0-or-later

#include "store/instancelock.h"

#include <QDir>
#include <QFileInfo>

#include "store/keyvaluestore.h"

namespace dolab {

QString InstanceLock::defaultPath() {
    const QFileInfo store(KeyValueStore::defaultPath());
    // Creates the store's folder first, so the lock file can be made before the store has ever
    // written its own file.
    QDir().mkpath(store.absolutePath());
    return store.dir().filePath(QStringLiteral("dolab.lock"));
}

}  // namespace dolab
