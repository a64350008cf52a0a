/*
 * Returns the two folder paths that this file's compile command must define.
 */
#include "caminhos_de_teste.hpp"

const char* ZeltPastaFonte() { return ZELT_PASTA_FONTE; }
const char* ZeltPastaShared() { return ZELT_PASTA_SHARED; }
