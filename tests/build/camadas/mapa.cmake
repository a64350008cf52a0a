# A two-library tree for the layer check's own test: the model's header includes a header of
# the serializer layer above it, which the check must refuse.
list(APPEND ZELT_MAPA_BIBLIOTECAS zelt_model zelt_fiscal_xml)
set(ZELT_MAPA_PASTA_zelt_model "fiscal/model")
set(ZELT_MAPA_PERMITIDAS_zelt_model "fiscal/model")
set(ZELT_MAPA_PASTA_zelt_fiscal_xml "fiscal/xml")
set(ZELT_MAPA_PERMITIDAS_zelt_fiscal_xml "fiscal/xml;fiscal/model")
