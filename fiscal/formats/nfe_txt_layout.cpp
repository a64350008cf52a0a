// fiscal/formats/nfe_txt_layout.cpp
#include "fiscal/formats/nfe_txt_layout.hpp"

#include <algorithm>
#include <span>

#include "platform/core/text.hpp"

namespace zelt {
namespace {

// One record kind: the group reference (informative only), the record id and its field tags,
// blank-separated. "|" alone stands for the bare bar of a record without fields.
struct TLinhaLayout {
  // Printed between angle brackets at the start of the line and not used for lookups, so it may
  // repeat: C, C02 and C02a all carry C01.
  std::string_view Referencia;
  // The lookup key. It is matched exactly, case included, and the first match wins, so it must be
  // unique within one table. The id "I05a" would not be found under its reference spelling "I05A".
  std::string_view Registro;
  // The order of the tags is the order in which they are printed. A row in a difference table
  // replaces the older row whole, with no merging, so it must list every tag of the record and not
  // just the changed ones.
  std::string_view Campos;
};

// Layout 4.00, in file order after the two header lines.
constexpr TLinhaLayout kLayout400[] = {
    {"B01", "B", "cUF cNF NatOp mod serie nNF dhEmi dhSaiEnt tpNF idDest cMunFG tpImp tpEmis CDV tpAmb finNFe indFinal indPres procEmi verProc dhCont xJust"},
    {"BA", "BA02", "refNFe"},
    {"BA03", "BA03", "cUF AAMM CNPJ Mod serie nNF"},
    {"BA10", "BA10", "cUF AAMM IE Mod serie nNF refCTe"},
    {"BA13", "BA13", "CNPJ"},
    {"BA14", "BA14", "CPF"},
    {"BA20", "BA20", "mod nECF nCOO"},
    {"C01", "C", "XNome XFant IE IEST IM CNAE CRT"},
    {"C01", "C02", "CNPJ"},
    {"C01", "C02a", "CPF"},
    {"C05", "C05", "XLgr Nro xCpl xBairro CMun XMun UF CEP CPais XPais Fone"},
    {"D01", "D", "CNPJ XOrgao Matr XAgente Fone UF NDAR DEmi VDAR RepEmi DPag"},
    {"E01", "E", "XNome indIEDest IE ISUF IM EMAIL"},
    {"E01", "E02", "CNPJ"},
    {"E01", "E03", "CPF"},
    {"E01", "E03a", "idEstrangeiro"},
    {"E05", "E05", "XLgr Nro XCpl XBairro CMun XMun UF CEP CPais XPais Fone"},
    {"F01", "F", "XLgr Nro XCpl XBairro CMun XMun UF CEP CPais XPais Fone Email IE"},
    {"F01", "F02", "CNPJ"},
    {"F01", "F02a", "CPF"},
    {"F01", "F02b", "XNome"},
    {"G01", "G", "XLgr Nro XCpl XBairro CMun XMun UF CEP CPais XPais Fone Email IE"},
    {"G01", "G02", "CNPJ"},
    {"G01", "G02a", "CPF"},
    {"G01", "G02b", "XNome"},
    {"G01", "GA02", "CNPJ"},
    {"G01", "GA03", "CPF"},
    {"H01", "H", "NItem InfAdProd"},
    {"I01", "I", "CProd CEAN XProd NCM EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg VDesc VOutro indTot xPed nItemPed nFCI indEscala CNPJFab cBenef"},
    {"I05A", "I05a", "NVE"},
    {"I05c", "I05c", "CEST"},
    {"I18", "I18", "NDI DDI XLocDesemb UFDesemb DDesemb tpViaTransp vAFRMM tpIntermedio CNPJ UFTerceiro CExportador"},
    {"I25", "I25", "NAdicao NSeqAdic CFabricante VDescDI nDraw"},
    {"I50", "I50", "nDraw"},
    {"I52", "I52", "nRE chNFe qExport"},
    {"I80", "I80", "nLote qLote dFab dVal cAgreg"},
    {"J01", "JA", "tpOp chassi cCor xCor pot Cilin pesoL pesoB NSerie TpComb NMotor CMT Dist AnoMod AnoFab TpPint TpVeic EspVeic VIN CondVeic CMod cCorDENATRAN lota tpRest"},
    {"K01", "K", "cProdANVISA xMotivoIsencao vPMC"},
    {"L01", "L", "TpArma NSerie NCano Descr"},
    {"LA", "LA", "cProdANP descANP pGLP pGNn pGNi vPart CODIF qTemp UFCons"},
    {"LA07", "LA07", "QBCProd VAliqProd VCIDE"},
    {"LA11", "LA11", "nBico nBomba nTanque vEncIni vEncFin"},
    {"LB", "LB", "nRECOPI"},
    {"M01", "M", "VTotTrib"},
    {"N01", "N", "|"},
    {"N02", "N02", "Orig CST ModBC VBC PICMS VICMS pFCP vFCP"},
    {"N03", "N03", "Orig CST ModBC VBC PICMS VICMS vBCFCP pFCP vFCP ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST vBCFCPST pFCPST vFCPST"},
    {"N04", "N04", "Orig CST ModBC PRedBC VBC PICMS VICMS vBCFCP pFCP vFCP VICMSDeson MotDesICMS"},
    {"N05", "N05", "Orig CST ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST vBCFCPST pFCPST vFCPST VICMSDeson MotDesICMS"},
    {"N06", "N06", "Orig CST vICMSDeson MotDesICMS"},
    {"N07", "N07", "Orig CST ModBC PRedBC VBC PICMS VICMSOp PDif VICMSDif VICMS vBCFCP pFCP vFCP"},
    {"N08", "N08", "Orig CST VBCSTRet pST vICMSSubstituto vICMSSTRet vBCFCPSTRet pFCPSTRet vFCPSTRet pRedBCEfet vBCEfet pICMSEfet vICMSEfet"},
    {"N09", "N09", "Orig CST ModBC PRedBC VBC PICMS VICMS vBCFCP pFCP vFCP ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST vBCFCPST pFCPST vFCPST VICMSDeson MotDesICMS"},
    {"N10", "N10", "Orig CST ModBC VBC PRedBC PICMS VICMS vBCFCP pFCP vFCP ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST vBCFCPST pFCPST vFCPST VICMSDeson MotDesICMS"},
    {"N10a", "N10a", "Orig CST ModBC VBC PRedBC PICMS VICMS ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST pBCOp UFST"},
    {"N10b", "N10b", "Orig CST vBCSTRet pST vICMSSubstituto vICMSSTRet vBCFCPSTRet pFCPSTRet vFCPSTRet vBCSTDest vICMSSTDest pRedBCEfet vBCEfet pICMSEfet vICMSEfet"},
    {"N10c", "N10c", "Orig CSOSN pCredSN vCredICMSSN"},
    {"N10d", "N10d", "Orig CSOSN"},
    {"N10e", "N10e", "Orig CSOSN modBCST pMVAST pRedBCST vBCST pICMSST vICMSST vBCFCPST pFCPST vFCPST pCredSN vCredICMSSN"},
    {"N10f", "N10f", "Orig CSOSN modBCST pMVAST pRedBCST vBCST pICMSST vICMSST vBCFCPST pFCPST vFCPST"},
    {"N10g", "N10g", "Orig CSOSN vBCSTRet pST vICMSSubstituto vICMSSTRet vBCFCPSTRet pFCPSTRet vFCPSTRet pRedBCEfet vBCEfet pICMSEfet vICMSEfet"},
    {"N10h", "N10h", "Orig CSOSN modBC vBC pRedBC pICMS vICMS modBCST pMVAST pRedBCST vBCST pICMSST vICMSST vBCFCPST pFCPST vFCPST pCredSN vCredICMSSN"},
    {"NA", "NA", "vBCUFDest vBCFCPUFDest pFCPUFDest pICMSUFDest pICMSInter pICMSInterPart vFCPUFDest vICMSUFDest vICMSUFRemet"},
    {"O01", "O", "CNPJProd CSelo QSelo CEnq"},
    {"O07", "O07", "CST VIPI"},
    {"O07", "O10", "VBC PIPI VIPI"},
    {"O07", "O11", "QUnid VUnid VIPI"},
    {"O08", "O08", "CST"},
    {"P01", "P", "VBC VDespAdu VII VIOF"},
    {"Q01", "Q", ""},
    {"Q02", "Q02", "CST VBC PPIS VPIS"},
    {"Q03", "Q03", "CST QBCProd VAliqProd VPIS"},
    {"Q04", "Q04", "CST"},
    {"Q05", "Q05", "CST VPIS"},
    {"Q05", "Q07", "VBC PPIS VPIS"},
    {"Q05", "Q10", "QBCProd VAliqProd"},
    {"R01", "R", "VPIS"},
    {"R01", "R02", "VBC PPIS VPIS"},
    {"R01", "R04", "QBCProd VAliqProd VPIS"},
    {"S01", "S", ""},
    {"S02", "S02", "CST VBC PCOFINS VCOFINS"},
    {"S03", "S03", "CST QBCProd VAliqProd VCOFINS"},
    {"S04", "S04", "CST"},
    {"S05", "S05", "CST VCOFINS"},
    {"S05", "S07", "VBC PCOFINS"},
    {"S05", "S09", "QBCProd VAliqProd"},
    {"T01", "T", "VCOFINS"},
    {"T01", "T02", "VBC PCOFINS"},
    {"T01", "T04", "QBCProd VAliqProd"},
    {"U01", "U", "VBC VAliq VISSQN CMunFG CListServ VDeducao VOutro VDescIncond VDescCond VISSRet IndISS CServico CMun CPais NProcesso IndIncentivo"},
    {"U50", "UA", "PDevol"},
    {"U60", "UA3", "vIPIDevol"},
    {"W01", "W", ""},
    {"W02", "W02", "vBC vICMS vICMSDeson vFCP vBCST vST vFCPST vFCPSTRet vProd vFrete vSeg vDesc vII vIPI vIPIDevol vPIS vCOFINS vOutro vNF vTotTrib"},
    {"W04c", "W04c", "vFCPUFDest"},
    {"W04e", "W04e", "vICMSUFDest"},
    {"W04g", "W04g", "vICMSUFRemet"},
    {"W17", "W17", "VServ VBC VISS VPIS VCOFINS dCompet vDeducao vOutro vDescIncond vDescCond vISSRet cRegTrib"},
    {"W23", "W23", "VRetPIS VRetCOFINS VRetCSLL VBCIRRF VIRRF VBCRetPrev VRetPrev"},
    {"X01", "X", "ModFrete"},
    {"X03", "X03", "XNome IE XEnder XMun UF"},
    {"X03", "X04", "CNPJ"},
    {"X03", "X05", "CPF"},
    {"X11", "X11", "VServ VBCRet PICMSRet VICMSRet CFOP CMunFG"},
    {"X18", "X18", "Placa UF RNTC"},
    {"X22", "X22", "Placa UF RNTC"},
    {"X25a", "X25a", "Vagao"},
    {"X25b", "X25b", "Balsa"},
    {"X26", "X26", "QVol Esp Marca NVol PesoL PesoB"},
    {"X26", "X33", "NLacre"},
    {"Y01", "Y", ""},
    {"Y02", "Y02", "NFat VOrig VDesc VLiq"},
    {"Y07", "Y07", "NDup DVenc VDup"},
    {"YA01", "YA", ""},
    {"YA01a", "YA01", "indPag tPag vPag"},
    {"YA04", "YA04", "CNPJ tBand cAut"},
    {"YA09", "YA09", "vTroco"},
    {"Z01", "Z", "InfAdFisco InfCpl"},
    {"Z04", "Z04", "XCampo XTexto"},
    {"Z07", "Z07", "XCampo XTexto"},
    {"Z10", "Z10", "NProc IndProc"},
    {"ZA", "ZA", "UFSaidaPais XLocExporta XLocDespacho"},
    {"ZB", "ZB", "XNEmp XPed XCont"},
    {"ZC", "ZC", "Safra Ref QTotMes QTotAnt QTotGer VFor VTotDed VLiqFor"},
    {"ZC04", "ZC04", "Dia Qtde"},
    {"ZC10", "ZC10", "XDed VDed"},
    {"ZD01", "ZD01", "CNPJ xContato email fone"},
    {"ZD07", "ZD07", "idCSRT hashCSRT"},
};

// The lines of 3.10 that differ from 4.00.
constexpr TLinhaLayout kDiferencas310[] = {
    {"B01", "B", "cUF cNF NatOp indPag mod serie nNF dhEmi dhSaiEnt tpNF idDest cMunFG tpImp tpEmis CDV tpAmb finNFe indFinal indPres procEmi verProc dhCont xJust"},
    {"F01", "F", "XLgr Nro XCpl XBairro CMun XMun UF"},
    {"G01", "G", "XLgr Nro XCpl XBairro CMun XMun UF"},
    {"I01", "I", "CProd CEAN XProd NCM EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg VDesc VOutro indTot xPed nItemPed nFCI"},
    {"K01", "K", "NLote QLote DFab DVal VPMC"},
    {"LA", "LA", "CProdANP pMixGN CODIF QTemp UFCons"},
    {"N01", "N", ""},
    {"N02", "N02", "Orig CST ModBC VBC PICMS VICMS"},
    {"N03", "N03", "Orig CST ModBC VBC PICMS VICMS ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST"},
    {"N04", "N04", "Orig CST ModBC PRedBC VBC PICMS VICMS VICMSDeson MotDesICMS"},
    {"N05", "N05", "Orig CST ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST VICMSDeson MotDesICMS"},
    {"N07", "N07", "Orig CST ModBC PRedBC VBC PICMS VICMSOp PDif VICMSDif VICMS"},
    {"N08", "N08", "Orig CST VBCSTRet VICMSSTRet"},
    {"N09", "N09", "Orig CST ModBC PRedBC VBC PICMS VICMS ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST VICMSDeson MotDesICMS"},
    {"N10", "N10", "Orig CST ModBC VBC PRedBC PICMS VICMS ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST VICMSDeson MotDesICMS"},
    {"N10b", "N10b", "Orig CST vBCSTRet vICMSSTRet vBCSTDest vICMSSTDest"},
    {"N10e", "N10e", "Orig CSOSN modBCST pMVAST pRedBCST vBCST pICMSST vICMSST pCredSN vCredICMSSN"},
    {"N10f", "N10f", "Orig CSOSN modBCST pMVAST pRedBCST vBCST pICMSST vICMSST"},
    {"N10g", "N10g", "Orig CSOSN vBCSTRet vICMSSTRet"},
    {"N10h", "N10h", "Orig CSOSN modBC vBC pRedBC pICMS vICMS modBCST pMVAST pRedBCST vBCST pICMSST vICMSST pCredSN vCredICMSSN"},
    {"NA", "NA", "vBCUFDest pFCPUFDest pICMSUFDest pICMSInter pICMSInterPart vFCPUFDest vICMSUFDest vICMSUFRemet"},
    {"O01", "O", "ClEnq CNPJProd CSelo QSelo CEnq"},
    {"R01", "R02", "VBC PPIS"},
    {"R01", "R04", "QBCProd VAliqProd"},
    {"UA", "UA", "ImpostoDevol PDevol IPI VIPIDevol"},
    {"W02", "W02", "vBC vICMS vICMSDeson vBCST vST vProd vFrete vSeg vDesc vII vIPI vPIS vCOFINS vOutro vNF vTotTrib"},
    {"X22", "X22", "Placa UF RNTC Vagao Balsa"},
    {"YA", "YA", "TPag VPag Card CNPJ TBand CAut"},
};
// The records of 4.00 that 3.10 does not know; its order is otherwise that of 4.00.
constexpr std::string_view kAusentes310[] = {"F02b", "G02b", "I80",  "LA11", "UA3",  "X25a",
                                              "X25b", "YA01", "YA04", "YA09", "ZD01", "ZD07"};

// The lines of 2.00 that differ from 4.00, and those of the records that 4.00 does not know.
constexpr TLinhaLayout kDiferencas200[] = {
    {"B01", "B", "cUF cNF NatOp indPag mod serie nNF dEmi dSaiEnt hSaiEnt tpNF cMunFG TpImp TpEmis CDV TpAmb FinNFe ProcEmi VerProc dhCont xJust"},
    {"B12a", "B13", "refNFe"},
    {"B14", "B14", "cUF AAMM CNPJ Mod serie nNF"},
    {"B20a", "B20a", "cUF AAMM IE Mod serie nNF"},
    {"B20d", "B20d", "CNPJ"},
    {"B20e", "B20e", "CPF"},
    {"B20i", "B20i", "refCTe"},
    {"B20j", "B20j", "mod nECF nCOO"},
    {"E01", "E", "XNome IE ISUF EMAIL"},
    {"F01", "F", "XLgr Nro XCpl XBairro CMun XMun UF"},
    {"G01", "G", "XLgr Nro XCpl XBairro CMun XMun UF"},
    {"I01", "I", "CProd CEAN XProd NCM EXTIPI CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg VDesc VOutro indTot xPed nItemPed nFCI"},
    {"I18", "I18", "NDI DDI XLocDesemb UFDesemb DDesemb CExportador"},
    {"I25", "I25", "NAdicao NSeqAdic CFabricante VDescDI"},
    {"J01", "J", "tpOp chassi cCor xCor pot Cilin pesoL pesoB NSerie TpComb NMotor CMT Dist AnoMod AnoFab TpPint TpVeic EspVeic VIN CondVeic CMod cCorDENATRAN lota tpRest"},
    {"K01", "K", "NLote QLote DFab DVal VPMC"},
    {"L00", "L", "TpArma NSerie NCano Descr"},
    {"L01", "L01", "CProdANP CODIF QTemp UFCons"},
    {"L105", "L105", "QBCProd VAliqProd VCIDE"},
    {"L109", "L109", "VBCICMS VICMS VBCICMSST VICMSST"},
    {"L114", "L114", "VBCICMSSTDest VICMSSTDest"},
    {"L117", "L117", "VBCICMSSTCons VICMSSTCons UFCons"},
    {"N02", "N02", "Orig CST ModBC VBC PICMS VICMS"},
    {"N03", "N03", "Orig CST ModBC VBC PICMS VICMS ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST"},
    {"N04", "N04", "Orig CST ModBC PRedBC VBC PICMS VICMS"},
    {"N05", "N05", "Orig CST ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST"},
    {"N06", "N06", "Orig CST"},
    {"N07", "N07", "Orig CST ModBC PRedBC VBC PICMS VICMS"},
    {"N08", "N08", "Orig CST VBCSTRet VICMSSTRet"},
    {"N09", "N09", "Orig CST ModBC PRedBC VBC PICMS VICMS ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST"},
    {"N10", "N10", "Orig CST ModBC PRedBC VBC PICMS VICMS ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST"},
    {"N10a", "N10a", "Orig CST ModBC PRedBC VBC PICMS VICMS ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST pBCOp UFST"},
    {"N10b", "N10b", "Orig CST vBCSTRet vICMSSTRet vBCSTDest vICMSSTDest"},
    {"N10e", "N10e", "Orig CSOSN modBCST pMVAST pRedBCST vBCST pICMSST vICMSST pCredSN vCredICMSSN"},
    {"N10f", "N10f", "Orig CSOSN modBCST pMVAST pRedBCST vBCST pICMSST vICMSST"},
    {"N10g", "N10g", "Orig CSOSN modBCST vBCSTRet vICMSSTRet"},
    {"N10h", "N10h", "Orig CSOSN modBC vBC pRedBC pICMS vICMS modBCST pMVAST pRedBCST vBCST pICMSST vICMSST pCredSN vCredICMSSN"},
    {"O01", "O", "ClEnq CNPJProd CSelo QSelo CEnq"},
    {"O07", "O10", "VBC PIPI"},
    {"O07", "O11", "QUnid VUnid"},
    {"Q05", "Q07", "VBC PPIS"},
    {"R01", "R02", "VBC PPIS"},
    {"R01", "R04", "QBCProd VAliqProd"},
    {"U01", "U", "VBC VAliq VISSQN CMunFG CListServ CSitTrib"},
    {"W02", "W02", "VBC VICMS VBCST VST VProd VFrete VSeg VDesc VII VIPI VPIS VCOFINS VOutro VNF VTotTrib"},
    {"W17", "W17", "VServ VBC VISS VPIS VCOFINS"},
    {"X03", "X03", "XNome IE XEnder UF XMun"},
    {"X33", "X33", "NLacre"},
    {"ZA01", "ZA", "UFEmbarq XLocEmbarq"},
    {"ZB01", "ZB", "XNEmp XPed XCont"},
};
// 2.00 groups its references and fuel records differently, so it keeps an order of its own.
constexpr std::string_view kOrdem200[] = {
    "B",   "B13",  "B14",  "B20a", "B20d", "B20e", "B20i", "B20j", "C",    "C02",  "C02a", "C05",
    "D",   "E",    "E02",  "E03",  "E05",  "F",    "F02",  "F02a", "G",    "G02",  "G02a", "H",
    "I",   "I18",  "I25",  "J",    "K",    "L",    "L01",  "L105", "L109", "L114", "L117", "M",
    "N",   "N02",  "N03",  "N04",  "N05",  "N06",  "N07",  "N08",  "N09",  "N10",  "N10a", "N10b",
    "N10c", "N10d", "N10e", "N10f", "N10g", "N10h", "O",   "O07",  "O10",  "O11",  "O08",  "P",
    "Q",   "Q02",  "Q03",  "Q04",  "Q05",  "Q07",  "Q10",  "R",    "R02",  "R04",  "S",    "S02",
    "S03", "S04",  "S05",  "S07",  "S09",  "T",    "T02",  "T04",  "U",    "W",    "W02",  "W17",
    "W23", "X",    "X03",  "X04",  "X05",  "X11",  "X18",  "X22",  "X26",  "X33",  "Y",    "Y02",
    "Y07", "Z",    "Z04",  "Z07",  "Z10",  "ZA",   "ZB"};

// The lines of 1.10 that differ from 2.00.
constexpr TLinhaLayout kDiferencas110[] = {
    {"B01", "B", "cUF cNF NatOp indPag mod serie nNF dEmi dSaiEnt tpNF cMunFG TpImp TpEmis CDV TpAmb FinNFe ProcEmi VerProc"},
    {"C01", "C", "XNome XFant IE IEST IM CNAE"},
    {"E01", "E", "XNome IE ISUF"},
    {"F01", "F", "CNPJ XLgr Nro XCpl XBairro CMun XMun UF"},
    {"G01", "G", "CNPJ XLgr Nro XCpl XBairro CMun XMun UF"},
    {"I01", "I", "CProd CEAN XProd NCM EXTIPI Genero CFOP UCom QCom VUnCom VProd CEANTrib UTrib QTrib VUnTrib VFrete VSeg VDesc"},
    {"J01", "J", "TpOp Chassi CCor XCor Pot CM3 PesoL PesoB NSerie TpComb NMotor CMKG Dist RENAVAM AnoMod AnoFab TpPint TpVeic EspVeic VIN CondVeic CMod"},
    {"L01", "L01", "CProdANP CODIF QTemp"},
    {"N08", "N08", "Orig CST VBCST VICMSST"},
    {"N10", "N10", "Orig CST ModBC VBC PRedBC PICMS VICMS ModBCST PMVAST PRedBCST VBCST PICMSST VICMSST"},
    {"U01", "U", "VBC VAliq VISSQN CMunFG CListServ"},
};
// The records of 2.00 that 1.10 does not know; its order is otherwise that of 2.00.
constexpr std::string_view kAusentes110[] = {"B20a", "B20d", "B20e", "B20i", "B20j", "F02",
                                              "F02a", "G02",  "G02a", "N10a", "N10b", "N10c",
                                              "N10d", "N10e", "N10f", "N10g", "N10h", "Z07"};

// Where a version takes its lines: its own differences first, then those of the version it
// derives from, down to 4.00.
struct TVersaoLayout {
  // Compared as exact text with the argument of MontarLayoutTXT, so "4.00" matches and "4.0" does
  // not.
  std::string_view Versao;
  std::string_view CabecalhoB;  // the reference of the "NOTA FISCAL" line
  // Searched from first to last, so the more specific table must come first. An unused slot is an
  // empty span and is simply passed over. A row here changes only the text of a record: its id
  // must also be in the version's order, or the row is never printed.
  std::span<const TLinhaLayout> Diferencas[2];
  // When set, it decides alone which records appear and in what sequence, and neither Ausentes nor
  // Base is then read.
  std::span<const std::string_view> Ordem;      // empty: the order of the base, minus Ausentes
  // Applied only to an order inherited from Base.
  std::span<const std::string_view> Ausentes;
  // Supplies the order of the records, not their lines. LinhaDe does not follow this pointer, so a
  // version that also needs the differences of its base must list them in its own Diferencas. Null
  // means that the order is that of the rows of kLayout400.
  const TVersaoLayout* Base;
};

// The root of the chain: with no order and no base, the rows of kLayout400 give both the records
// and their sequence.
constexpr TVersaoLayout kV400{"4.00", "B", {}, {}, {}, nullptr};
// Takes the order of 4.00 and drops kAusentes310. UA3, for instance, disappears, while UA stays
// but gets its four tags from kDiferencas310 instead of the single one of 4.00.
constexpr TVersaoLayout kV310{"3.10", "B01", {kDiferencas310, {}}, {}, kAusentes310, &kV400};
// With an order of its own, records of 4.00 such as NA or ZC are left out just by not being in
// kOrdem200, so no list of absent records is needed. Records whose line did not change, such as
// C05, still take it from kLayout400.
constexpr TVersaoLayout kV200{"2.00", "B01", {kDiferencas200, {}}, kOrdem200, {}, &kV400};
// Both difference tables are given, newest rule first: B exists in each, and the row without
// hSaiEnt must win for 1.10. With the two swapped, 1.10 would print the 2.00 line. The order comes
// from kV200: its 103 ids minus the 18 in kAusentes110 leave 85 records.
constexpr TVersaoLayout kV110{"1.10", "B01", {kDiferencas110, kDiferencas200}, {}, kAusentes110, &kV200};
// The versions MontarLayoutTXT can find. A new TVersaoLayout has no effect until its address is
// added here.
constexpr const TVersaoLayout* kVersoes[] = {&kV110, &kV200, &kV310, &kV400};

// Exact, case-sensitive search. An empty list contains nothing, so a derived version without
// Ausentes keeps the whole order of its base.
bool Contem(std::span<const std::string_view> ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Returns a pointer into the table itself, valid for the whole run because the tables are static
// constants. Null means that this table has no row for the id and the caller should try the next
// one.
const TLinhaLayout* Procurar(std::span<const TLinhaLayout> linhas, std::string_view id) {
  // The loop variable has to be a reference: with a copy, the returned address would point to a
  // local that ends with the iteration.
  for (const TLinhaLayout& l : linhas)
    if (l.Registro == id) return &l;
  return nullptr;
}

// Picks the line of one record for a version, from the most specific table to the most general.
// For 1.10, C comes from kDiferencas110, W17 from kDiferencas200 and C05 from kLayout400.
const TLinhaLayout& LinhaDe(const TVersaoLayout& v, std::string_view id) {
  for (const auto& d : v.Diferencas)
    if (const TLinhaLayout* l = Procurar(d, id)) return *l;
  // The result is dereferenced without a null test, so this is a precondition on the tables: an id
  // added to kOrdem200 needs a row in kDiferencas200 or in kLayout400. Ids inherited from 4.00
  // meet it by construction, since they are read from kLayout400 itself.
  return *Procurar(kLayout400, id);  // every id of an order has a line in 4.00 or above
}

// The record ids of a version, in file order.
std::vector<std::string_view> Ordem(const TVersaoLayout& v) {
  std::vector<std::string_view> ids;
  // This test must come before the one on Base: 2.00 has both an order and a base, and its own
  // order has to win.
  if (!v.Ordem.empty()) {
    ids.assign(v.Ordem.begin(), v.Ordem.end());
  } else if (v.Base == nullptr) {
    // Row position in kLayout400 is therefore significant: moving a row reorders the output of
    // 4.00 and also that of 3.10, which inherits this sequence.
    for (const TLinhaLayout& l : kLayout400) ids.push_back(l.Registro);
  } else {
    // Recursion ends at a version with its own order or without a base: 1.10 stops at 2.00, and
    // 3.10 at 4.00. The temporary vector lives until the loop ends, and the ids copied out of it
    // are views of string literals, so they remain valid afterwards.
    for (std::string_view id : Ordem(*v.Base))
      if (!Contem(v.Ausentes, id)) ids.push_back(id);
  }
  return ids;
}

// Builds the line without its terminator. The row {"H01", "H", "NItem InfAdProd"} gives <H01>,
// five blanks, then H|NItem¨|InfAdProd¨, with the letter case still as in the table.
std::string TextoDaLinha(const TLinhaLayout& l) {
  std::string s = "<" + std::string(l.Referencia) + ">";
  // Pads so that the record id starts at column 11: <B01> has 5 characters and gets 5 blanks,
  // <YA01a> has 7 and gets 3. The subtraction is unsigned, so a reference must not exceed 8
  // characters; at exactly 8 the difference is 0 and the minimum of one blank applies. The longest
  // reference in the tables has 5.
  s.append(std::max<std::size_t>(1, 10 - s.size()), ' ');
  s += l.Registro;
  // The marker must be caught before the split, which would otherwise treat the bar as a tag and
  // print it as |, | and ¨. For N of 4.00 the line ends in N| and nothing more.
  if (l.Campos == "|") return s + "|";
  for (const std::string_view tag : Dividir(l.Campos, ' ')) {
    // The bar goes before each tag, so it also separates the record id from the first one, and the
    // line does not end in a bar.
    s += '|';
    s += tag;
    // U+00A8, the diaeresis, closes each tag, the last one included. It is outside ASCII, so the
    // number of bytes depends on the encoding of the literal: two in UTF-8.
    s += "\u00A8";
  }
  return s;
}

}  // namespace

// Appends to layout and leaves what is already there, so the order of the calls is the order of
// the lines.
void IncluirLinhaLayout(std::string& layout, std::string_view linha) {
  // The whole line passes through MaiusculasAscii, ids and tags alike, so the mixed case of the
  // tables does not reach the result as written. The terminator is a line feed followed by a
  // carriage return, not the usual CR LF: after a split on line feeds, each later piece begins
  // with a carriage return.
  layout += MaiusculasAscii(std::string(linha) + "\n\r");
}

// Builds the complete layout text of one version: two header lines, then one line per record in
// the order of that version. For 1.10 that makes 2 + 85 = 87 lines.
std::string MontarLayoutTXT(std::string_view versao) {
  // The array holds pointers, so the iterator needs two dereferences to reach the TVersaoLayout,
  // hence the **v below.
  const auto v = std::find_if(std::begin(kVersoes), std::end(kVersoes),
                              [&](const TVersaoLayout* x) { return x->Versao == versao; });
  // An unknown version gives an empty string rather than an exception. A known one yields at least
  // the two header lines, so an empty result is unambiguous.
  if (v == std::end(kVersoes)) return {};
  std::string layout;
  // The seven blanks are fixed and do not follow the padding of TextoDaLinha: the text starts at
  // column 11 after <B> in 4.00 and at column 13 after <B01> in the other versions.
  IncluirLinhaLayout(layout, "<" + std::string((*v)->CabecalhoB) + ">       NOTA FISCAL|1");
  // Here the five blanks match the padding of the record lines, so A stands at column 11 as the
  // record ids do. The version is printed as the caller passed it, which at this point equals the
  // one in the table.
  IncluirLinhaLayout(layout, "<B01>     A|" + std::string(versao) + "|^id^");
  // Ordem decides which records appear and LinhaDe which text each one gets, so the same id can
  // print different fields from one version to another.
  for (const std::string_view id : Ordem(**v)) IncluirLinhaLayout(layout, TextoDaLinha(LinhaDe(**v, id)));
  return layout;
}

}  // namespace zelt
