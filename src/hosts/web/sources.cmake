# SPDX-License-Identifier: GPL-3.0-or-later
# The browser host. The first list needs no browser and is built natively too,
# so that the tests can check it: key and pad translation, the upload check,
# the saves into the page's storage and what the page says of its settings.
# The second is the host itself, built with emscripten (page/CMakeLists.txt).
set(velkards_web_core_sources
  arena_upload.cpp
  dom_keys.cpp
  page_messages.cpp
  web_file_system.cpp
  web_pads.cpp)
set(velkards_web_host_sources
  main.cpp
  web_host.cpp)
list(TRANSFORM velkards_web_core_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM velkards_web_host_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
