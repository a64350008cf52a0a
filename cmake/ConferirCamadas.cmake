# cmake -DMAPA=<build>/camadas/mapa.cmake -DRAIZ=<source root> -P ConferirCamadas.cmake
# The layer check: every #include of a library's sources and headers that names a path of the
# tree must stay inside the library's own folder or the folders of the libraries it depends on
# (directly or through them). A header of an upper layer, of a library not depended on, or of a
# folder that is no library (tests, apps) is reported with the file and line, and the check
# fails. The build already refuses most of these (each library sees only its dependencies'
# headers); this check also reads headers that no source of their own library includes.
cmake_minimum_required(VERSION 3.25)
include(${MAPA})

# The library folder a path lies in: the longest library folder that is a prefix of it.
function(pasta_da_biblioteca caminho saida)
  set(_melhor "")
  foreach(_lib IN LISTS ZELT_MAPA_BIBLIOTECAS)
    set(_p "${ZELT_MAPA_PASTA_${_lib}}")
    string(LENGTH "${_p}" _n)
    string(LENGTH "${_melhor}" _m)
    if(caminho MATCHES "^${_p}/" AND _n GREATER _m)
      set(_melhor "${_p}")
    endif()
  endforeach()
  set(${saida} "${_melhor}" PARENT_SCOPE)
endfunction()

set(_erros "")
set(_lidos 0)
foreach(_lib IN LISTS ZELT_MAPA_BIBLIOTECAS)
  set(_pasta "${ZELT_MAPA_PASTA_${_lib}}")
  set(_permitidas "${ZELT_MAPA_PERMITIDAS_${_lib}}")
  file(GLOB _arquivos ${RAIZ}/${_pasta}/*.cpp ${RAIZ}/${_pasta}/*.hpp ${RAIZ}/${_pasta}/*.h)
  foreach(_arq IN LISTS _arquivos)
    math(EXPR _lidos "${_lidos} + 1")
    file(RELATIVE_PATH _nome ${RAIZ} ${_arq})
    file(STRINGS ${_arq} _linhas REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+/[^\">]+[\">]")
    foreach(_linha IN LISTS _linhas)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" _incluido
                           "${_linha}")
      pasta_da_biblioteca("${_incluido}" _dona)
      if(_dona)
        if(NOT _dona IN_LIST _permitidas)
          list(APPEND _erros "${_nome} includes ${_incluido}: ${_pasta} does not depend on ${_dona}")
        endif()
      elseif(_incluido MATCHES "^(platform|fiscal|printing|apps|tests|tools|bench)/")
        list(APPEND _erros "${_nome} includes ${_incluido}: no library of the tree holds it")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_erros)
  list(JOIN _erros "\n  " _texto)
  message(FATAL_ERROR "Layer check: headers included across the layers\n  ${_texto}")
endif()
message(STATUS "Layer check: ${_lidos} files, every include within its library's dependencies")
