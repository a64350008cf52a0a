// The checkout's folders, as the test and benchmark programs find their fixtures, schemas and
// scripts. Read from one object built with the paths, so that no other file's compile command
// names the checkout.
#pragma once

const char* ZeltPastaFonte();
const char* ZeltPastaShared();

#define ZELT_SOURCE_DIR (::ZeltPastaFonte())
#define ZELT_SHARED_DIR (::ZeltPastaShared())
