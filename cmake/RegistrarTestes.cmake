# Read by CTest (through the TEST_INCLUDE_FILES zelt_tests sets), not by the configure step:
# lists the cases of one GoogleTest program and registers them as CTest tests, a few cases of
# one suite to a process.
#
# A sanitized test program takes longer to start than most of its cases take to run (the
# sanitizers' start-up, then the leak check at its end): one process per case spent more of a
# test run on starting programs than on testing. The cases of a suite share their fixtures and
# never depended on running alone; a batch is still small, so a slow suite is split across
# several processes and runs in parallel with the rest.
#
# zelt_registrar_testes(PROGRAMA exe LISTA file PASTA dir CASOS n CUSTO c)
#   PROGRAMA  the test program; LISTA  the CTest file written (again whenever the program is
#   newer); PASTA  the working directory of every test; CASOS  cases per process (1: each case
#   its own test, named Suite.Case as GoogleTest names it; otherwise Suite, or Suite#k when the
#   suite is split); CUSTO  CTest's COST of one case.
function(zelt_registrar_testes)
  cmake_parse_arguments(ARG "" "PROGRAMA;LISTA;PASTA;CASOS;CUSTO" "" ${ARGN})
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

  set(_texto "")
  foreach(_suite IN LISTS _suites)
    string(MAKE_C_IDENTIFIER "${_suite}" _id)
    list(LENGTH _casos_${_id} _n)
    if(_n EQUAL 0)
      continue()
    endif()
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
        math(EXPR _custo "${ARG_CUSTO} * ${_no_lote}")
        string(APPEND _texto
          "add_test([=[${_nome}]=] \"${ARG_PROGRAMA}\" [=[--gtest_filter=${_filtro}]=] --gtest_also_run_disabled_tests)\n"
          "set_tests_properties([=[${_nome}]=] PROPERTIES WORKING_DIRECTORY \"${ARG_PASTA}\" COST ${_custo}"
          " SKIP_RETURN_CODE 77)\n")
        set(_filtro "")
        set(_no_lote 0)
      endif()
    endforeach()
  endforeach()
  file(WRITE "${ARG_LISTA}" "${_texto}")
endfunction()
