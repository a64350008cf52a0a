# Read by CTest (through the TEST_INCLUDE_FILES zelt_tests sets), and run as a script once a
# test program is linked (cmake -DZELT_REGISTRAR_PROGRAMA=exe -DLISTA=… -DPASTA=… -DCASOS=…
# -DCUSTO=… -P), not by the configure step: lists the cases of one GoogleTest program and
# registers them as CTest tests, a few cases to a process.
#
# A sanitized test program takes longer to start than most of its cases take to run (the
# sanitizers' start-up, then the leak check at its end): one process per case spent more of a
# test run on starting programs than on testing. The cases of a suite share their fixtures and
# never depended on running alone, nor do small suites on running without the program's other
# suites (the program runs them all in one process when started by hand); a batch is still
# small, so a slow suite is split across several processes and runs in parallel with the rest.
#
# zelt_registrar_testes(PROGRAMA exe LISTA file PASTA dir CASOS n CUSTO c [TEMPOS file])
#   PROGRAMA  the test program; LISTA  the CTest file written (again whenever the program is
#   newer); PASTA  the working directory of every test; CASOS  cases per process (1: each case
#   its own test, named Suite.Case as GoogleTest names it; otherwise Suite, Suite#k when the
#   suite is split, or Suite1+Suite2 for small suites in one process); CUSTO  CTest's COST of
#   one case; TEMPOS  the seconds each test took in a full run (CTest's own cost file, "name
#   runs seconds" a line), taken as the COST of the tests it names. CTest reads its timings of
#   earlier runs only for tests with no COST of their own, so a build with none of its own
#   (a fresh clone) would start the tests by the guesses of CUSTO, and a batch of minutes that
#   the guess took for a short one could start halfway through the run and end it alone.
function(zelt_registrar_testes)
  cmake_parse_arguments(ARG "" "PROGRAMA;LISTA;PASTA;CASOS;CUSTO;TEMPOS" "" ${ARGN})
  if(ARG_TEMPOS AND EXISTS "${ARG_TEMPOS}")
    file(STRINGS "${ARG_TEMPOS}" _medidos REGEX "^[^ ]+ [0-9]+ [0-9.]+$")
    foreach(_m IN LISTS _medidos)
      string(REPLACE " " ";" _m "${_m}")
      list(GET _m 0 _n)
      list(GET _m 2 _t)
      string(MAKE_C_IDENTIFIER "${_n}" _n)
      set(_tempo_${_n} ${_t})
    endforeach()
  endif()
  execute_process(COMMAND "${ARG_PROGRAMA}" --gtest_list_tests
                  WORKING_DIRECTORY "${ARG_PASTA}"
                  OUTPUT_VARIABLE _saida ERROR_VARIABLE _erros RESULT_VARIABLE _rc
                  TIMEOUT 120)
  if(NOT _rc EQUAL 0)
    # A program that cannot even list its cases is one failing test, not a silent gap.
    get_filename_component(_nome "${ARG_PROGRAMA}" NAME)
    file(WRITE "${ARG_LISTA}"
         "add_test([=[${_nome}.listagem]=] \"${ARG_PROGRAMA}\" --gtest_list_tests)\n"
         "set_tests_properties([=[${_nome}.listagem]=] PROPERTIES WORKING_DIRECTORY \"${ARG_PASTA}\")\n")
    message(WARNING "${ARG_PROGRAMA} --gtest_list_tests falhou (${_rc}): ${_saida}${_erros}")
    return()
  endif()

  # The listing: "Suite." (a parameterized one "Prefix/Suite.  # TypeParam = ..."), then its
  # cases indented ("  Case", "  Case/0  # GetParam() = ...").
  string(REPLACE ";" "\\;" _saida "${_saida}")
  string(REPLACE "\n" ";" _linhas "${_saida}")
  set(_suites "")
  set(_suite "")
  foreach(_linha IN LISTS _linhas)
    string(REGEX REPLACE "[ ]*#.*$" "" _linha "${_linha}")
    if(_linha MATCHES "^([^ ]+)\\.$")
      set(_suite "${CMAKE_MATCH_1}")
      string(MAKE_C_IDENTIFIER "${_suite}" _id)
      list(APPEND _suites "${_suite}")
      set(_casos_${_id} "")
    elseif(_linha MATCHES "^  ([^ ]+)$" AND _suite)
      list(APPEND _casos_${_id} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  # The test of one batch: its name, the cases of its filter and how many they are.
  set(_texto "")
  # A batch measured at more than a minute may take ten times as long before it counts as hung
  # (the run's own --timeout serves the rest): on a machine loaded with several runs at once,
  # the longest batches took five times their time and were cut at the run's ten minutes.
  macro(_zelt_um_teste _nome _filtro _n)
    math(EXPR _custo "${ARG_CUSTO} * ${_n}")
    set(_limite "")
    string(MAKE_C_IDENTIFIER "${_nome}" _id_tempo)
    if(DEFINED _tempo_${_id_tempo})
      set(_custo ${_tempo_${_id_tempo}})
      string(REGEX REPLACE "\\..*$" "" _segundos "${_custo}")
      if(_segundos GREATER 60)
        math(EXPR _segundos "${_segundos} * 10")
        set(_limite " TIMEOUT ${_segundos}")
      endif()
    endif()
    string(APPEND _texto
      "add_test([=[${_nome}]=] \"${ARG_PROGRAMA}\" [=[--gtest_filter=${_filtro}]=] --gtest_also_run_disabled_tests)\n"
      "set_tests_properties([=[${_nome}]=] PROPERTIES WORKING_DIRECTORY \"${ARG_PASTA}\" COST ${_custo}"
      " SKIP_RETURN_CODE 77${_limite})\n")
  endmacro()

  # Small suites of the program, whole, share a process up to CASOS cases, named after them
  # all ("Suite1+Suite2"): most suites hold two or three cases, and a process each spent more on
  # starting and ending the program (its leak check included) than on their cases.
  set(_grupo_nomes "")
  set(_grupo_filtro "")
  set(_grupo_n 0)
  macro(_zelt_fechar_grupo)
    if(_grupo_n GREATER 0)
      string(REPLACE ";" "+" _nome_grupo "${_grupo_nomes}")
      _zelt_um_teste("${_nome_grupo}" "${_grupo_filtro}" ${_grupo_n})
    endif()
    set(_grupo_nomes "")
    set(_grupo_filtro "")
    set(_grupo_n 0)
  endmacro()

  foreach(_suite IN LISTS _suites)
    string(MAKE_C_IDENTIFIER "${_suite}" _id)
    list(LENGTH _casos_${_id} _n)
    if(_n EQUAL 0)
      continue()
    endif()
    if(_n LESS_EQUAL ARG_CASOS AND ARG_CASOS GREATER 1)
      math(EXPR _soma "${_grupo_n} + ${_n}")
      if(_soma GREATER ARG_CASOS)
        _zelt_fechar_grupo()
      endif()
      list(APPEND _grupo_nomes "${_suite}")
      foreach(_caso IN LISTS _casos_${_id})
        if(_grupo_filtro)
          string(APPEND _grupo_filtro ":")
        endif()
        string(APPEND _grupo_filtro "${_suite}.${_caso}")
      endforeach()
      math(EXPR _grupo_n "${_grupo_n} + ${_n}")
      continue()
    endif()
    # A suite larger than a batch: split into batches of its own (Suite#1, Suite#2...), or,
    # one case to a process, each named Suite.Case as GoogleTest names it.
    math(EXPR _lotes "(${_n} + ${ARG_CASOS} - 1) / ${ARG_CASOS}")
    set(_lote 0)
    set(_filtro "")
    set(_no_lote 0)
    set(_i 0)
    foreach(_caso IN LISTS _casos_${_id})
      math(EXPR _i "${_i} + 1")
      math(EXPR _no_lote "${_no_lote} + 1")
      if(_filtro)
        string(APPEND _filtro ":")
      endif()
      string(APPEND _filtro "${_suite}.${_caso}")
      if(_no_lote EQUAL ARG_CASOS OR _i EQUAL _n)
        math(EXPR _lote "${_lote} + 1")
        if(ARG_CASOS EQUAL 1)
          set(_nome "${_suite}.${_caso}")
        elseif(_lotes EQUAL 1)
          set(_nome "${_suite}")
        else()
          set(_nome "${_suite}#${_lote}")
        endif()
        _zelt_um_teste("${_nome}" "${_filtro}" ${_no_lote})
        set(_filtro "")
        set(_no_lote 0)
      endif()
    endforeach()
  endforeach()
  _zelt_fechar_grupo()
  file(WRITE "${ARG_LISTA}" "${_texto}")
endfunction()

if(DEFINED ZELT_REGISTRAR_PROGRAMA)
  zelt_registrar_testes(PROGRAMA "${ZELT_REGISTRAR_PROGRAMA}" LISTA "${LISTA}" PASTA "${PASTA}"
                        CASOS ${CASOS} CUSTO ${CUSTO} TEMPOS "${TEMPOS}")
endif()
