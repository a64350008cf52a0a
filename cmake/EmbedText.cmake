# cmake -DIN=<file> -DOUT=<file.cpp> -DNAME=<identifier> -P EmbedText.cmake
# Writes a C++ source defining `const std::string_view zelt::embedded::<NAME>` with the
# bytes of IN, so data files ship inside the library instead of beside the program.
# A raw string literal keeps the file readable and fast to compile; the data must not
# contain the delimiter `)zelt_embed"`.
file(READ "${IN}" _conteudo)
string(FIND "${_conteudo}" ")zelt_embed\"" _pos)
if(NOT _pos EQUAL -1)
  message(FATAL_ERROR "EmbedText: ${IN} holds the raw-string delimiter")
endif()
# file(READ) drops the CR of CR LF line ends (the text then reads back shorter than the file),
# and the compiler would drop it from a raw literal too: a file whose lines all end in CR LF
# gets each CR back as an ordinary "\r" literal between two raw pieces. Mixed line ends, or any
# other byte file(READ) loses, are refused.
file(SIZE "${IN}" _tamanho)
string(LENGTH "${_conteudo}" _lidos)
if(NOT _lidos EQUAL _tamanho)
  file(READ "${IN}" _hex HEX)
  string(REGEX MATCHALL "(..)" _bytes "${_hex}")
  # Each match "0d;0a" reads back as two list items: as many items as CR and LF bytes when
  # every one of them stands in a pair.
  string(REGEX MATCHALL "0d;0a" _pares "${_bytes}")
  list(LENGTH _pares _n_pares)
  list(FILTER _bytes INCLUDE REGEX "^0[ad]$")
  list(LENGTH _bytes _n_fins)
  if(NOT _n_fins EQUAL _n_pares)
    message(FATAL_ERROR "EmbedText: ${IN} holds bytes a text read loses (mixed line ends?)")
  endif()
  string(REPLACE "\n" ")zelt_embed\" \"\\r\" R\"zelt_embed(\n" _conteudo "${_conteudo}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/EmbedGravar.cmake)
zelt_gravar_embutido("${IN} by cmake/EmbedText.cmake" "${_conteudo}")
