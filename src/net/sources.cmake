# SPDX-License-Identifier: GPL-3.0-or-later
# Remote play. The messages and the frame rows they carry need only zlib (the
# fuzzer decodes them alone); the rest is the link over ENet and both sides.
set(velkards_net_message_sources
  frame_rows.cpp
  protocol.cpp)
set(velkards_net_sources
  door.cpp
  endpoint.cpp
  equal_delay.cpp
  join_link.cpp
  join_terminal.cpp
  key_stream.cpp
  keyboard_limit.cpp
  net_loop.cpp
  port_mapping.cpp
  quiet_report.cpp
  session_code.cpp
  share_link.cpp
  share_tee.cpp)
list(TRANSFORM velkards_net_message_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM velkards_net_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
