# The NF-e service-address table compiled into zelt_services (see zelt_nfe.cpp), byte for
# byte: CR LF line ends included.
set(_servicos_in ${CMAKE_CURRENT_LIST_DIR}/ZeltNFeServicos.ini)
set(_servicos_out ${CMAKE_BINARY_DIR}/generated/fiscal/services/ZeltNFeServicos.cpp)
add_custom_command(
  OUTPUT ${_servicos_out}
  COMMAND ${CMAKE_COMMAND} -DIN=${_servicos_in} -DOUT=${_servicos_out} -DNAME=ZeltNFeServicos
          -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
            ${CMAKE_SOURCE_DIR}/cmake/EmbedGravar.cmake
  DEPENDS ${_servicos_in} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
            ${CMAKE_SOURCE_DIR}/cmake/EmbedGravar.cmake
  COMMENT "Embedding ZeltNFeServicos.ini"
  VERBATIM)
target_sources(zelt_services PRIVATE ${_servicos_out})
