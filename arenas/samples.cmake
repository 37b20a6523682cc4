# SPDX-License-Identifier: GPL-3.0-or-later
# The sample arenas that come with the game.
set(velkards_sample_arenas
  COLONNE.VLK
  CORRIDOI.VLK
  CROCE.VLK
  FORTEZZA.VLK
  ZIGZAG.VLK)
list(TRANSFORM velkards_sample_arenas PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
