// fiscal/security/c14n_arvore.hpp
// The bytes the XML signer makes of a parsed libxml2 tree: its saved text, and the Canonical
// XML 1.0 without comments of the tree or of the subset an XML signature digests: the subtree
// of one element (the whole document when none), less the subtree of another (the enveloped
// signature). Used by the XML signer only.
//
//   std::string bytes;
//   if (!EscreverC14NDireto(doc, infNFe, nullptr, bytes))   // false: not a tree it writes
//     bytes = C14NPelaLibXml2(doc, infNFe, nullptr);
//
// EscreverC14NDireto writes, in one pass over the tree, the bytes libxml2's xmlC14NExecute
// gives for the trees fiscal documents are: elements in no namespace or in default ones (also
// redeclared or undeclared below), attributes in no namespace, text and CDATA, comments (left
// out). Anything else (a prefix declared in scope, an attribute in a namespace such as
// xml:lang, a processing instruction or entity reference in the subset, a node beside the root
// when the whole document is written) answers false with saida untouched: the caller asks
// libxml2. C14NPelaLibXml2 raises EZeltDFeException when libxml2 fails or writes nothing.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace zelt {

bool EscreverC14NDireto(xmlDocPtr doc, xmlNodePtr apice, xmlNodePtr excluido, std::string& saida);

std::string C14NPelaLibXml2(xmlDocPtr doc, xmlNodePtr apice, xmlNodePtr excluido);

// The document's nodes as UTF-8 text, as libxml2's xmlSaveTree writes each of them (no
// formatting, no declaration, elements without content as a start and an end tag), with
// nothing between them. SalvarDireto appends them to saida in one pass over the tree for the
// same kind of document EscreverC14NDireto takes, in a document that declared its encoding;
// for any other it answers false with saida untouched. SalvoPelaLibXml2 raises
// EZeltDFeException("Erro ao salvar o XML assinado") when libxml2 fails.
bool SalvarDireto(xmlDocPtr doc, std::string& saida);
std::string SalvoPelaLibXml2(xmlDocPtr doc);

}  // namespace zelt
