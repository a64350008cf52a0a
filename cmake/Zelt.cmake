# The layers, lowest first. A library may depend on libraries of its own layer or of a lower
# one, never of a higher one; a folder's layer is the first entry that is the folder itself or
# one of its parents. Entries separated by "|" share a layer.
set(ZELT_CAMADAS
    "platform"
    "fiscal/model"
    "fiscal/xml"
    "fiscal/security"
    "fiscal/dfe"
    "fiscal/services|fiscal/formats|printing/device"
    "printing/documents"
    "apps")

# The layer number of a source folder, or -1 when it belongs to none.
function(zelt_camada_da_pasta pasta saida)
  set(_n 0)
  foreach(_camada IN LISTS ZELT_CAMADAS)
    string(REPLACE "|" ";" _pastas "${_camada}")
    foreach(_p IN LISTS _pastas)
      if(pasta STREQUAL _p OR pasta MATCHES "^${_p}/")
        set(${saida} ${_n} PARENT_SCOPE)
        return()
      endif()
    endforeach()
    math(EXPR _n "${_n} + 1")
  endforeach()
  set(${saida} -1 PARENT_SCOPE)
endfunction()

# How many source files of a library are compiled as one unit (CMake's unity build). Under the
# sanitizers a file costs several seconds, most of it the headers and the inline code of the
# model, Qt and the standard library that every file of a folder repeats; a unit compiles that
# once for its batch. 1 compiles every file on its own (e.g. to hunt down a clash).
set(ZELT_LOTE_DE_FONTES 6 CACHE STRING "Source files of a library per unity-build unit (1: no unity build)")

# zelt_library(NAME FOLDER DEPS ... [A_PARTE file...] [LOTE n]): a static library of every .cpp
# in FOLDER (an interface library when the folder holds headers only), compiled in unity batches
# of ZELT_LOTE_DE_FONTES (or n) files. The files of a folder must therefore not clash when included one
# after the other into one unit: file-local names (anonymous-namespace or static functions,
# constants, types) unique within the folder, no `using namespace` or macro at file scope that
# changes how a later file reads; the check fontes.nomes_locais_unicos enforces the first. A file
# that cannot follow that is named after A_PARTE ("x.cpp") and is compiled on its own.
#
# Headers are included by their path from the source root ("fiscal/model/nfe_classes.hpp"),
# but a library does not see the whole tree: each one stages its own folder under
# build/include/NAME/FOLDER (a link to the source folder) and exposes only that staging root,
# so it reaches its own headers and those of the libraries it depends on, directly or through
# them. Including a header of any other library, above all of a higher layer, fails to compile.
#
# DEPS are zelt libraries declared before, or imported targets (Name::Name). An unknown name,
# a dependency on a higher layer, or a folder without sources is a configure error.
function(zelt_library name folder)
  cmake_parse_arguments(ARG "" "LOTE" "DEPS;A_PARTE" ${ARGN})
  if(NOT ARG_LOTE)
    set(ARG_LOTE ${ZELT_LOTE_DE_FONTES})
  endif()
  if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${folder})
    message(FATAL_ERROR "zelt_library(${name}): the folder ${folder} does not exist")
  endif()
  zelt_camada_da_pasta(${folder} _camada)
  if(_camada LESS 0)
    message(FATAL_ERROR "zelt_library(${name}): ${folder} belongs to no layer of ZELT_CAMADAS")
  endif()

  set(_zelt_deps "")
  foreach(_d IN LISTS ARG_DEPS)
    if(NOT TARGET ${_d})
      message(FATAL_ERROR "zelt_library(${name}): unknown dependency ${_d} "
                          "(declare a library before the ones that use it; find an imported "
                          "target before naming it)")
    endif()
    get_property(_pasta_dep GLOBAL PROPERTY ZELT_PASTA_${_d})
    if(_pasta_dep)
      zelt_camada_da_pasta(${_pasta_dep} _camada_dep)
      if(_camada_dep GREATER _camada)
        message(FATAL_ERROR "zelt_library(${name}): ${folder} may not depend on ${_d} "
                            "(${_pasta_dep} is a higher layer)")
      endif()
      list(APPEND _zelt_deps ${_d})
    endif()
  endforeach()

  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  file(GLOB _hdr CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.hpp)
  set(_raiz ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(_pai ${_raiz}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${_pai})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${_raiz}/${folder} SYMBOLIC)

  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${_raiz})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    zelt_em_lotes(${name} ${ARG_LOTE} ${folder} "${ARG_A_PARTE}")
  elseif(_hdr)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${_raiz})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  else()
    message(FATAL_ERROR "zelt_library(${name}): ${folder} holds no source or header")
  endif()

  set_property(GLOBAL PROPERTY ZELT_PASTA_${name} ${folder})
  set_property(GLOBAL PROPERTY ZELT_DEPS_${name} ${_zelt_deps})
  set_property(GLOBAL APPEND PROPERTY ZELT_BIBLIOTECAS ${name})
endfunction()

# How many test files of a folder are compiled as one unit (CMake's unity build). Most of a
# test file's compile time goes to code every file of a folder repeats (GoogleTest's templates,
# the model's copy and comparison functions, under the sanitizers): a unit compiles it once for
# its whole batch. Larger batches cost less CPU in all but leave fewer units to run in parallel.
# 1 compiles every file on its own (e.g. to hunt down a clash between two files).
set(ZELT_LOTE_DE_TESTES 6 CACHE STRING "Test files per unity-build unit (1: no unity build)")

# Test cases of one suite that run in one process (one CTest test); see cmake/RegistrarTestes.cmake.
set(ZELT_CASOS_POR_PROCESSO 8 CACHE STRING "Test cases of one suite per CTest test (1: one each)")

# zelt_tests(FOLDER DEPS ... [A_PARTE file...] [CUSTO seconds] [CASOS_POR_PROCESSO n]): one
# GoogleTest program of every *_test.cpp under tests/FOLDER, its cases registered with CTest in
# batches of ZELT_CASOS_POR_PROCESSO (or n) cases of one suite. The program runs with the tests
# folder as its working directory's neighbour: ZELT_SOURCE_DIR and ZELT_SHARED_DIR tell it where
# fixtures live. Test helpers are included from the tests root ("support/...", "fixtures/..."); the
# libraries' headers come only from the DEPS named. A DEPS name that is no target is a configure
# error.
#
# The folder's files are compiled in unity batches of ZELT_LOTE_DE_TESTES files, so the files of
# a folder must not clash when included one after the other into one unit: file-local names
# (anonymous-namespace or static functions, constants, structs, fixtures) unique within the
# folder, no `using namespace` or macro at file scope that changes how a later file reads. A
# file that cannot follow that (a macro it must define before its includes, say) is named after
# A_PARTE, by its name inside the folder ("x_test.cpp"), and is compiled on its own.
function(zelt_tests folder)
  cmake_parse_arguments(ARG "" "CUSTO;CASOS_POR_PROCESSO" "DEPS;A_PARTE" ${ARGN})
  foreach(_d IN LISTS ARG_DEPS)
    if(NOT TARGET ${_d})
      message(FATAL_ERROR "zelt_tests(${folder}): unknown dependency ${_d}")
    endif()
  endforeach()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT _src)
    message(FATAL_ERROR "zelt_tests(${folder}): tests/${folder} holds no test source")
  endif()
  string(REPLACE "/" "_" _name "${folder}")
  set(_name "test_${_name}")
  add_executable(${_name} ${_src})
  zelt_apoio_de_testes(${_name})
  # The tests' own code carries no debug info: a failed expectation names its file and line by
  # itself, and the product code they drive keeps its line tables for the sanitizers' reports.
  # Line tables were a third of what a test unit cost to compile. Nor does it guard each local
  # variable's scope (a test's locals live to the case's end; the product's code keeps the
  # check): the guards of the many temporaries of the expectations were another tenth.
  target_compile_options(${_name} PRIVATE -g0
                         $<$<BOOL:${ZELT_SANITIZE}>:-fno-sanitize-address-use-after-scope>)
  target_link_libraries(${_name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  if(NOT TARGET zelt_main_de_teste)
    add_library(zelt_main_de_teste OBJECT ${CMAKE_SOURCE_DIR}/tests/support/main_de_teste.cpp)
    target_link_libraries(zelt_main_de_teste PRIVATE GTest::gtest)
  endif()
  target_link_libraries(${_name} PRIVATE zelt_main_de_teste)
  zelt_em_lotes(${_name} ${ZELT_LOTE_DE_TESTES} tests/${folder} "${ARG_A_PARTE}")
  # CUSTO: the seconds a case of the folder may take (CTest's COST) where that is far above the
  # others' (processes, time-outs); a run with no timings of its own starts those first, so they
  # run beside the short ones instead of after them.
  set(_custo 1)
  if(ARG_CUSTO)
    set(_custo ${ARG_CUSTO})
  endif()
  set(_casos ${ZELT_CASOS_POR_PROCESSO})
  if(ARG_CASOS_POR_PROCESSO)
    set(_casos ${ARG_CASOS_POR_PROCESSO})
  endif()
  # The cases are listed as soon as the program is linked, beside the rest of the build (a
  # sanitized program takes a second to list them: listed one after the other when CTest
  # starts, they held back every test); when CTest starts, again only when the program or the
  # registration is newer than its list (a list per batch size, so a new size takes effect).
  set(_lista ${CMAKE_CURRENT_BINARY_DIR}/${_name}_casos_${_casos}.cmake)
  set(_registro ${CMAKE_SOURCE_DIR}/cmake/RegistrarTestes.cmake)
  # The times of a full run (tests/build/tempos_dos_testes.txt, CTest's cost file of such a
  # run) order a fresh build's tests: longest first.
  set(_tempos ${CMAKE_SOURCE_DIR}/tests/build/tempos_dos_testes.txt)
  add_custom_command(TARGET ${_name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            ${CMAKE_COMMAND} -DZELT_REGISTRAR_PROGRAMA=$<TARGET_FILE:${_name}> -DLISTA=${_lista}
                             -DPASTA=${CMAKE_BINARY_DIR} -DCASOS=${_casos} -DCUSTO=${_custo}
                             -DTEMPOS=${_tempos} -P ${_registro}
    VERBATIM)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${_name}_incluir.cmake CONTENT
"if(EXISTS \"$<TARGET_FILE:${_name}>\")
  if(NOT EXISTS \"${_lista}\" OR \"$<TARGET_FILE:${_name}>\" IS_NEWER_THAN \"${_lista}\"
     OR \"${_registro}\" IS_NEWER_THAN \"${_lista}\" OR \"${_tempos}\" IS_NEWER_THAN \"${_lista}\")
    include(\"${_registro}\")
    zelt_registrar_testes(PROGRAMA \"$<TARGET_FILE:${_name}>\" LISTA \"${_lista}\"
                          PASTA \"${CMAKE_BINARY_DIR}\" CASOS ${_casos} CUSTO ${_custo}
                          TEMPOS \"${_tempos}\")
  endif()
  include(\"${_lista}\")
else()
  add_test(${_name}_NAO_COMPILADO ${_name}_NAO_COMPILADO)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
               ${CMAKE_CURRENT_BINARY_DIR}/${_name}_incluir.cmake)
endfunction()

# zelt_em_lotes(TARGET n FOLDER files): the .cpp files of FOLDER, sources of TARGET, compiled
# up to n to a unit (CMake's unity build; n of 1 or less: each on its own), but for the files
# named, each compiled alone. Which files share a unit is read from the files themselves
# (tests/build/conferir_nomes_locais.py, once for every folder when the configure step ends):
# never two that define one file-local name, so that no helper of one file can quietly take a
# call meant for another's, and only files with the same file-scope `using namespace` lines. The
# units are listed in <build>/unidades.txt, which the test fontes.unidades_sem_conflito checks
# against the sources as they are when it runs.
# The system's Python when there is one: a version manager's shim starts far slower.
find_program(ZELT_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ZELT_PYTHON python3)
function(zelt_em_lotes alvo n pasta apartados)
  foreach(_f IN LISTS apartados)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${pasta}/${_f})
      message(FATAL_ERROR "${alvo}: A_PARTE names ${_f}, not in ${pasta}")
    endif()
    set_property(GLOBAL APPEND PROPERTY ZELT_APARTADOS ${pasta}/${_f})
  endforeach()
  if(n GREATER 1 AND ZELT_PYTHON)
    set_target_properties(${alvo} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    set_property(GLOBAL APPEND PROPERTY ZELT_EM_LOTES ${pasta}:${n})
    set_property(GLOBAL PROPERTY ZELT_ALVO_DE_${pasta} ${alvo})
  endif()
endfunction()

# Called once every target is declared (cmake_language(DEFER) in the top CMakeLists): the units
# of every folder zelt_em_lotes named, in one run of the reader.
function(zelt_unidades)
  get_property(_pedidos GLOBAL PROPERTY ZELT_EM_LOTES)
  get_property(_fora GLOBAL PROPERTY ZELT_APARTADOS)
  set(_lista "")
  if(_pedidos)
    execute_process(COMMAND ${ZELT_PYTHON} ${CMAKE_SOURCE_DIR}/tests/build/conferir_nomes_locais.py
                            --raiz ${CMAKE_SOURCE_DIR} --grupos --pastas ${_pedidos} --apartados ${_fora}
                    OUTPUT_VARIABLE _saida RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "the units of the unity build could not be read (${_rc})")
    endif()
    string(REPLACE "\n" ";" _linhas "${_saida}")
    set(_i 0)
    foreach(_linha IN LISTS _linhas)
      if(NOT _linha MATCHES "^([^|]+)[|](.*)$")
        continue()
      endif()
      set(_pasta ${CMAKE_MATCH_1})
      string(REPLACE "," ";" _unidade "${CMAKE_MATCH_2}")
      list(LENGTH _unidade _k)
      if(_k LESS 2)
        continue()  # a unit of one file is compiled as it is
      endif()
      math(EXPR _i "${_i} + 1")
      get_property(_alvo GLOBAL PROPERTY ZELT_ALVO_DE_${_pasta})
      list(TRANSFORM _unidade PREPEND ${CMAKE_SOURCE_DIR}/${_pasta}/ OUTPUT_VARIABLE _caminhos)
      set_source_files_properties(${_caminhos} TARGET_DIRECTORY ${_alvo}
                                  PROPERTIES UNITY_GROUP u${_i})
      string(REPLACE ";" "," _texto "${_unidade}")
      string(APPEND _lista "${_pasta}|u${_i}|${_texto}\n")
    endforeach()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/unidades.txt.tmp "${_lista}")
  file(COPY_FILE ${CMAKE_BINARY_DIR}/unidades.txt.tmp ${CMAKE_BINARY_DIR}/unidades.txt ONLY_IF_DIFFERENT)
endfunction()

# What test and benchmark programs share: the tests root on the include path (and, staged
# apart, "tests/..." for the few that name it so), and where the fixtures live.
function(zelt_apoio_de_testes alvo)
  set(_raiz ${CMAKE_BINARY_DIR}/include/zelt_tests)
  if(NOT EXISTS ${_raiz}/tests)
    file(MAKE_DIRECTORY ${_raiz})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/tests ${_raiz}/tests SYMBOLIC)
  endif()
  target_include_directories(${alvo} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${_raiz})
  # The checkout's folders reach the tests through one small object, not a definition on every
  # command line: the compiler cache then serves the same sources in any checkout.
  if(NOT TARGET zelt_caminhos_de_teste)
    add_library(zelt_caminhos_de_teste STATIC ${CMAKE_SOURCE_DIR}/tests/support/caminhos_de_teste.cpp)
    target_compile_definitions(zelt_caminhos_de_teste PRIVATE
      ZELT_PASTA_FONTE="${CMAKE_SOURCE_DIR}"
      ZELT_PASTA_SHARED="${CMAKE_SOURCE_DIR}/../shared")
  endif()
  target_link_libraries(${alvo} PRIVATE zelt_caminhos_de_teste)
  target_compile_options(${alvo} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/caminhos_de_teste.hpp)
endfunction()

# Called once every library is declared (cmake_language(DEFER) in the top CMakeLists): writes
# the map of the libraries (folder, layer and every folder each may include from) that the
# layer check reads, and registers that check as a test.
function(zelt_mapa_de_camadas)
  get_property(_libs GLOBAL PROPERTY ZELT_BIBLIOTECAS)
  set(_texto "# Generated by cmake/Zelt.cmake: the libraries and the folders each may include.\n")
  foreach(_lib IN LISTS _libs)
    get_property(_pasta GLOBAL PROPERTY ZELT_PASTA_${_lib})
    # Every library reached through the dependencies, however deep.
    set(_alcance "")
    get_property(_fila GLOBAL PROPERTY ZELT_DEPS_${_lib})
    while(_fila)
      list(POP_FRONT _fila _d)
      if(NOT _d IN_LIST _alcance)
        list(APPEND _alcance ${_d})
        get_property(_mais GLOBAL PROPERTY ZELT_DEPS_${_d})
        list(APPEND _fila ${_mais})
      endif()
    endwhile()
    set(_permitidas ${_pasta})
    foreach(_d IN LISTS _alcance)
      get_property(_p GLOBAL PROPERTY ZELT_PASTA_${_d})
      list(APPEND _permitidas ${_p})
    endforeach()
    string(APPEND _texto "list(APPEND ZELT_MAPA_BIBLIOTECAS ${_lib})\n")
    string(APPEND _texto "set(ZELT_MAPA_PASTA_${_lib} \"${_pasta}\")\n")
    string(APPEND _texto "set(ZELT_MAPA_PERMITIDAS_${_lib} \"${_permitidas}\")\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/camadas/mapa.cmake.tmp "${_texto}")
  file(COPY_FILE ${CMAKE_BINARY_DIR}/camadas/mapa.cmake.tmp ${CMAKE_BINARY_DIR}/camadas/mapa.cmake
       ONLY_IF_DIFFERENT)
  if(ZELT_TESTS)
    add_test(NAME camadas.inclusoes
             COMMAND ${CMAKE_COMMAND} -DMAPA=${CMAKE_BINARY_DIR}/camadas/mapa.cmake
                     -DRAIZ=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/ConferirCamadas.cmake)
    # The check must catch what it is for: a small tree whose lower library includes a header
    # of an upper one fails it.
    add_test(NAME camadas.recusa_inclusao_de_cima
             COMMAND ${CMAKE_COMMAND}
                     -DMAPA=${CMAKE_SOURCE_DIR}/tests/build/camadas/mapa.cmake
                     -DRAIZ=${CMAKE_SOURCE_DIR}/tests/build/camadas
                     -P ${CMAKE_SOURCE_DIR}/cmake/ConferirCamadas.cmake)
    set_tests_properties(camadas.recusa_inclusao_de_cima PROPERTIES
      PASS_REGULAR_EXPRESSION "fiscal/model/modelo.hpp includes fiscal/xml/escritor.hpp")
  endif()
endfunction()

# zelt_executable(NAME FOLDER DEPS ...): a program of every .cpp in FOLDER (a folder of the apps
# layer), written to the top of the build tree. Like a library it sees only its own folder,
# staged under build/include/NAME, and the headers of the libraries it links. An unknown DEPS
# name or a folder without sources is a configure error.
function(zelt_executable name folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  foreach(_d IN LISTS ARG_DEPS)
    if(NOT TARGET ${_d})
      message(FATAL_ERROR "zelt_executable(${name}): unknown dependency ${_d}")
    endif()
  endforeach()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _src)
    message(FATAL_ERROR "zelt_executable(${name}): ${folder} holds no source")
  endif()
  set(_raiz ${CMAKE_BINARY_DIR}/include/${name})
  get_filename_component(_pai ${_raiz}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${_pai})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${_raiz}/${folder} SYMBOLIC)
  add_executable(${name} ${_src})
  target_include_directories(${name} PRIVATE ${_raiz})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
