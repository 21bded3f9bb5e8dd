# SPDX-License-Identifier: MIT
# Finds utf8proc (Debian: libutf8proc-dev) as the imported target Quirn_utf8proc::utf8proc. Used by the
# build and by the installed package, whose static libraries link it.
if(NOT TARGET Quirn_utf8proc::utf8proc)
  find_path(QUIRN_UTF8PROC_INCLUDE_DIR utf8proc.h)
  find_library(QUIRN_UTF8PROC_LIBRARY utf8proc)
  if(NOT QUIRN_UTF8PROC_INCLUDE_DIR OR NOT QUIRN_UTF8PROC_LIBRARY)
    message(FATAL_ERROR "utf8proc not found: install libutf8proc-dev (scripts/setup does)")
  endif()
  add_library(Quirn_utf8proc::utf8proc UNKNOWN IMPORTED)
  set_target_properties(Quirn_utf8proc::utf8proc PROPERTIES
    IMPORTED_LOCATION "${QUIRN_UTF8PROC_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${QUIRN_UTF8PROC_INCLUDE_DIR}")
endif()
