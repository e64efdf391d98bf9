// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QObject>

#include "model/sodocambien.h"

namespace dolab {

/// The channels of the connected devices, in the order they were connected: the one list the
/// pickers, the panes, run control and the lessons read. Channels come and go with their device;
/// the connection rules (see `ConnectionManager`) are the only writers in the application.
class ChannelRegistry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<SodoCambien>& channels() const { return channels_; }
    bool isEmpty() const { return channels_.isEmpty(); }
    /// Whether any channel belongs to `deviceId`.
    bool hasDevice(const QString& deviceId) const;
    /// The distinct device records of the channels, in the order of their first channel.
    QList<BleDevice> distinctDevices() const;

    /// Appends channels and tells listeners.
    void addChannels(const QList<SodoCambien>& channels);
    /// Removes every channel of `deviceId`; returns how many were removed.
    int removeDeviceChannels(const QString& deviceId);

signals:
    /// Channels were added or removed.
    void channelsChanged();

private:
    QList<SodoCambien> channels_;
};

}  // namespace dolab
