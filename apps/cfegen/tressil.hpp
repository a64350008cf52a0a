// apps/cfegen/tressil.hpp
// Tressil: writes the CF-e-SAT (model 59) XML of one sale of the sales system's tables, for the
// SAT software of the till to take up. Started by the sales side with the item table and the
// set-up table; FORPAG, in the same folder, gives the invoice number.
//   tressil VENDA8 ACERTO      // sale key PEDIDO, the item columns of that layout
//   tressil VENDA8 acerto      // sale key NUMERO ("ACERTO" only counts in upper case)
// The file is "C:\CFESENVIADOS" + NUNOTA + ".XML"; the drive maps below the program's folder,
// as every Windows path of the shop's settings does.
//
// The text goes out as 7-bit ASCII: the tables' code page 850 text with its accented letters
// folded to their base letters and every other byte outside printable ASCII left out
// (ACENTUACAO), with no declaration and no line break, exactly as the SAT side reads it; values
// are XML-escaped, so a company name with "&" cannot break the document. An amount that does
// not fit 128 bits once scaled (a number of more than 36 digits in a text field, a total of
// such numbers) is refused with the table layer's kind of message, never wrapped around. The
// document and the index tmpXML are written through new files renamed over their names, never
// through a symbolic link found there.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/datetime.hpp"

namespace zelt {

class TDbfAreas;

namespace tressil {

// Code page 850 text as printable ASCII: a letter with a mark folds to its base letter, any
// other byte outside printable ASCII (control bytes included) is left out; plain ASCII stays.
//   ACENTUACAO("S\xC7O PAULO")       // "SAO PAULO"
//   ACENTUACAO("A\x80\xE9CAR N\xA7")  // "ACUCAR No"
//   ACENTUACAO("A\tB\xF8")            // "AB"
std::string ACENTUACAO(std::string_view texto);

// Which columns the item table has: the sale key PEDIDO (a set-up argument that begins with
// "ACERTO") or NUMERO (any other).
enum class TLayoutItens { Pedido, Numero };
TLayoutItens LayoutDoArgumento(std::string_view acerto);
const char* CampoChave(TLayoutItens layout);  // "PEDIDO" or "NUMERO"

struct TCFeGerado {
  std::string Nunota;  // FORPAG's NUNOTA as written in the document and the file name
  std::string Xml;
};

// GERA: the document of the sale at the current record of the VENDAS area (its items from
// there to the end of the table), with the set-up in ACERTO and the payment found in FORPAG,
// whose order must be the sale key. false when FORPAG has no record of the sale.
bool GERA(TDbfAreas& areas, TLayoutItens layout, TDateTime hoje, TCFeGerado& gerado);

// MAIN: the whole run. Tables are looked up in pasta (the current folder), the file is written
// to raizC (what "C:\" stands for); messages go to mensagens. Answers the exit status: 0 with
// the file written, 1 after a message.
int MAIN(const std::vector<std::string>& argumentos, const std::filesystem::path& pasta,
         const std::filesystem::path& raizC, TDateTime hoje, std::ostream& mensagens);

}  // namespace tressil
}  // namespace zelt
