# Writes the source that defines dolab::appinfo (appinfo.h). Run by the build every time; the
# file is replaced only when its text changes, so an unchanged commit compiles nothing.
#   cmake -DSOURCE_DIR=... -DVERSION=... -DAPP_ID=... -DOUTPUT=... -P appinfo.cmake
set(commit unknown)
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  execute_process(COMMAND "${GIT_PROGRAM}" -C "${SOURCE_DIR}" rev-parse --short=10 HEAD
                  OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND head MATCHES "^[0-9a-f]+$")
    set(commit "${head}")
  endif()
endif()

file(WRITE "${OUTPUT}.new" "// Written by appinfo.cmake at build time.
#include \"appinfo.h\"

namespace dolab::appinfo {

QString version() { return QStringLiteral(\"${VERSION}\"); }
QString commit() { return QStringLiteral(\"${commit}\"); }
QString applicationId() { return QStringLiteral(\"${APP_ID}\"); }

}  // namespace dolab::appinfo
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
