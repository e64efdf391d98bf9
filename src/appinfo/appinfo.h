// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

/// What the build knows of itself: the version, the commit of the source tree and the identifier
/// that the desktop entry, the icon and the AppStream metadata are installed under. The source
/// that defines these is written at every build (appinfo.cmake), so a new commit recompiles one
/// file only.
namespace dolab::appinfo {

/// The project's version, "major.minor[.patch]".
QString version();

/// The abbreviated hash of the commit built, or "unknown" when the sources were built without
/// git (a source archive, or git missing).
QString commit();

/// The reverse-DNS identifier: the desktop entry's file name without ".desktop", the icon's name
/// in the icon theme and the AppStream component id.
QString applicationId();

}  // namespace dolab::appinfo
