// SPDX-License-Identifier: GPL-3.0-or-later

// The key–value store's file content through its reader.
#include <QByteArrayView>

#include "fuzzsupport.h"
#include "store/keyvaluestore.h"

using namespace dolab;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString problem;
    const auto content = KeyValueStore::parse(QByteArrayView(data, qsizetype(size)), &problem);
    FUZZ_CHECK(content ? content->is_object() : !problem.isEmpty());
    return 0;
}
