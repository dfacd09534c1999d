# Fills the placeholders of a manual page that po4a translated (cmake -P, with PAGE, OUTPUT,
# CATALOGUE and PROJECT_VERSION set) the way configure_file fills the English page, and marks it
# as UTF-8 so that man and groff read its letters and quotes right whatever the reader's locale.
if(NOT EXISTS "${PAGE}")
  message(FATAL_ERROR "po4a wrote no translated page ${PAGE}: ${CATALOGUE} does not translate "
    "every paragraph of the manual page (scripts/translations.sh update, then translate the "
    "new entries).")
endif()
configure_file("${PAGE}" "${OUTPUT}.filled" @ONLY)
file(READ "${OUTPUT}.filled" page)
file(WRITE "${OUTPUT}" ".\\\" -*- coding: UTF-8 -*-\n${page}")
file(REMOVE "${OUTPUT}.filled")
