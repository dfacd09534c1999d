# Run by `cmake --install` (and CPack): writes the desktop entry and the D-Bus activation file
# for the executable at its installed path and installs them. Set before: ORVANE_INSTALL_BINDIR,
# ORVANE_INSTALL_DATADIR, ORVANE_DATA_SOURCE, ORVANE_DESKTOP_TEMPLATE (the translated entry),
# ORVANE_DATA_OUT.

if(IS_ABSOLUTE "${ORVANE_INSTALL_BINDIR}")
  set(executable "${ORVANE_INSTALL_BINDIR}/Orvane")
else()
  set(executable "${CMAKE_INSTALL_PREFIX}/${ORVANE_INSTALL_BINDIR}/Orvane")
endif()

# An Exec value: a plain path as it is; any other in double quotes with `"`, `` ` ``, `$` and
# `\` escaped. The desktop entry also doubles a literal percent sign (its field codes).
set(exec "${executable}")
if(NOT exec MATCHES "^[A-Za-z0-9_./+,:@%-]+$")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" exec_desktop "${exec}")

foreach(entry "io.orvane.Orvane.desktop|applications|exec_desktop|${ORVANE_DESKTOP_TEMPLATE}"
    "io.orvane.Orvane.service|dbus-1/services|exec|${ORVANE_DATA_SOURCE}/io.orvane.Orvane.service.in")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 folder)
  list(GET entry 2 value)
  list(GET entry 3 template)
  file(READ "${template}" text)
  string(REPLACE "@ORVANE_EXEC@" "${${value}}" text "${text}")
  file(WRITE "${ORVANE_DATA_OUT}/${name}" "${text}")
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ORVANE_INSTALL_DATADIR}/${folder}"
    TYPE FILE FILES "${ORVANE_DATA_OUT}/${name}")
endforeach()
