# The receipt-printer driver's built-in tables, compiled into zelt_device byte for byte: the
# USB id table and the cheque-position table (a file of the same name beside the program
# replaces each).
foreach(_tabela ZeltUSBID ZeltPosCheque)
  set(_in ${CMAKE_CURRENT_LIST_DIR}/${_tabela}.ini)
  set(_out ${CMAKE_BINARY_DIR}/generated/printing/device/${_tabela}.cpp)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -DIN=${_in} -DOUT=${_out} -DNAME=${_tabela}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
    DEPENDS ${_in} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake ${CMAKE_SOURCE_DIR}/cmake/EmbedGravar.cmake
    COMMENT "Embedding ${_tabela}.ini"
    VERBATIM)
  target_sources(zelt_device PRIVATE ${_out})
endforeach()
