# Writes the commit of the source tree to OUTPUT for the about box and --version, or "?" when the
# tree is not a git checkout (a release tarball). The file is rewritten only when its text
# changes, so an unchanged commit rebuilds nothing.
# A tarball unpacked inside some other repository must not report that repository's commit, so
# the checkout's top level has to be the source tree itself.
execute_process(
  COMMAND git -C "${SOURCE_DIR}" rev-parse --show-toplevel --short=12 HEAD
  OUTPUT_VARIABLE lines
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE status
  ERROR_QUIET)
set(commit "?")
if(status EQUAL 0)
  string(REPLACE "\n" ";" lines "${lines}")
  list(LENGTH lines count)
  if(count EQUAL 2)
    list(GET lines 0 top)
    list(GET lines 1 head)
    file(REAL_PATH "${SOURCE_DIR}" source)
    file(REAL_PATH "${top}" top)
    if(top STREQUAL source)
      set(commit "${head}")
    endif()
  endif()
endif()
file(WRITE "${OUTPUT}.new" "${commit}\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
