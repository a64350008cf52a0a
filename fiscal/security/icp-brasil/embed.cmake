# The ICP-Brasil roots and TLS intermediates (README.md here) compiled into zelt_security.
file(GLOB _icp_pems CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.pem
     ${CMAKE_CURRENT_LIST_DIR}/intermediarias/*.pem)
list(SORT _icp_pems)
string(REPLACE ";" "|" _icp_lista "${_icp_pems}")
set(_icp_out ${CMAKE_BINARY_DIR}/generated/fiscal/security/CadeiaIcpBrasil.cpp)
add_custom_command(
  OUTPUT ${_icp_out}
  COMMAND ${CMAKE_COMMAND} "-DIN=${_icp_lista}" -DOUT=${_icp_out} -DNAME=CadeiaIcpBrasil
          -P ${CMAKE_SOURCE_DIR}/cmake/EmbedPem.cmake
          ${CMAKE_SOURCE_DIR}/cmake/EmbedGravar.cmake
  DEPENDS ${_icp_pems} ${CMAKE_SOURCE_DIR}/cmake/EmbedPem.cmake
          ${CMAKE_SOURCE_DIR}/cmake/EmbedGravar.cmake
  COMMENT "Embedding the ICP-Brasil certificates"
  VERBATIM)
target_sources(zelt_security PRIVATE ${_icp_out})
