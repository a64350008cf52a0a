# The IBGE city and state tables compiled into zelt_geo (see zelt_ibge.cpp).
set(_geo_data ${CMAKE_CURRENT_LIST_DIR})
set(_geo_out ${CMAKE_BINARY_DIR}/generated/platform/geo)
foreach(_par IN ITEMS "municipios.csv;kMunicipiosCsv" "estados.csv;kEstadosCsv")
  list(GET _par 0 _arquivo)
  list(GET _par 1 _nome)
  add_custom_command(
    OUTPUT ${_geo_out}/${_nome}.cpp
    COMMAND ${CMAKE_COMMAND} -DIN=${_geo_data}/${_arquivo} -DOUT=${_geo_out}/${_nome}.cpp
            -DNAME=${_nome} -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
            ${CMAKE_SOURCE_DIR}/cmake/EmbedGravar.cmake
    DEPENDS ${_geo_data}/${_arquivo} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
            ${CMAKE_SOURCE_DIR}/cmake/EmbedGravar.cmake
    COMMENT "Embedding ${_arquivo}"
    VERBATIM)
  target_sources(zelt_geo PRIVATE ${_geo_out}/${_nome}.cpp)
endforeach()
