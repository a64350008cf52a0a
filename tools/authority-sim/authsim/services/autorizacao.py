"""NFeAutorizacao4: enviNFe -> retEnviNFe, the authorization of a lote of NF-e / NFC-e.

The lote is checked first: its schema with a schema folder (225), its version (239), one
document only when a synchronous answer is asked (452). Then each NFe on its own, in order:
environment (252), state (226), its signature by xmlsec1 against the client CA (297), its key
against its fields (502), the CNPJ root against the client certificate's (213), duplicity by
key (204), by number with another key (539), a number voided by inutilização (206); with
CSCs registered (--csc), an NFC-e's QR code against them: an id it does not hold (462), a
hash that is not the SHA-1 of the code's text with the CSC (464); when scripted, a dhEmi more
than 5 minutes ahead of the authority's clock (703); a document that passes is
authorized (100)
with a 15-digit protocol and digVal = the DigestValue of the NFe as received. Authorized and
denied documents are kept in authsim/documentos.py (duplicity, receipts), and their protocols
in authsim/memoria.py, which the consultation answers from.

Synchronous (indSinc 1): 104 "Lote processado" with the document's protNFe. By receipt
(indSinc 0): 103 "Lote recebido com sucesso" with nRec; the protocols wait in the store for
NFeRetAutorizacao4.

A scripted item may give:
    cStat      103: answer by receipt even for a synchronous lote; any other code but 104:
               the lote is rejected with it, without protocols (225, 215 ...)
    xMotivo    the lote's text
    protNFe    overrides of the protocols: a dict for every document, or a list with one
               dict per document in lote order; keys cStat (110, 301, 302: denied, with a
               protocol number; 297, 778, 703 ...: rejected, with the authority's own text
               for the code), xMotivo, nProt: what the authority
               decides, kept and answered by the consultation; chNFe (a protocol for another
               key), digVal (a wrong digest): a garbled answer only, the authority keeps the
               true key and digest (the receipt query of the lote answers the garbled one too)
    tMed       the average time of a receipt answer
    conferir_dhEmi  true: a dhEmi more than 5 minutes ahead of the authority's clock is refused
               (703), as real authorities do (off by default: tests whose machine zone is not
               the issuer's write sample documents ahead of it)
    relogio    seconds added to the authority's clock (its dhRecbto, and what conferir_dhEmi
               compares with), as time that has passed
"""
import hashlib
import re
from datetime import datetime, timedelta
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

from . import agora_brasilia, data_hora, servico, xmlns_nfe
from .. import documentos, memoria, verificacoes
from ..soap import NS_NFE

NS_DS = "http://www.w3.org/2000/09/xmldsig#"

MOTIVOS = {
    100: "Autorizado o uso da NF-e",
    103: "Lote recebido com sucesso",
    104: "Lote processado",
    110: "Uso Denegado",
    204: "Rejeição: Duplicidade de NF-e",
    206: "Rejeição: NF-e já está inutilizada na Base de dados da SEFAZ",
    213: "Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital",
    215: "Rejeição: Falha no schema XML",
    225: "Rejeição: Falha no Schema XML da NFe",
    226: "Rejeição: Código da UF do Emitente diverge da UF autorizadora",
    239: "Rejeição: Cabeçalho - Versão do arquivo XML não suportada",
    252: "Rejeição: Ambiente informado diverge do Ambiente de recebimento",
    297: "Rejeição: Assinatura difere do calculado",
    301: "Uso Denegado: Irregularidade fiscal do emitente",
    302: "Uso Denegado: Irregularidade fiscal do destinatário",
    452: "Rejeição: Solicitada resposta síncrona para Lote com mais de uma NF-e (indSinc=1)",
    502: "Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos "
         "campos correspondentes",
    539: "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso",
    # The rejection family the authority answers for a document's content, and the answers
    # that say it could not process the request now.
    108: "Serviço Paralisado Momentaneamente (curto prazo)",
    109: "Serviço Paralisado sem Previsão",
    462: "Rejeição: Código Identificador do CSC no QR-Code não cadastrado na SEFAZ",
    463: "Rejeição: Código Identificador do CSC no QR-Code foi revogado pela empresa",
    464: "Rejeição: Código de Hash no QR-Code difere do calculado",
    531: "Rejeição: Total da BC ICMS difere do somatório dos itens",
    656: "Rejeição: Consumo Indevido",
    703: "Rejeição: Data-Hora de Emissão posterior ao horário de recebimento",
    704: "Rejeição: NFC-e com Data-Hora de emissão atrasada",
    778: "Rejeição: Informado NCM inexistente",
    999: "Rejeição: Erro não catalogado",
}

_NFE = re.compile(r"<NFe\b.*?</NFe>", re.S)


def texto_motivo(cstat, item=None):
    if item and "xMotivo" in item:
        return item["xMotivo"]
    return MOTIVOS.get(cstat, "Rejeição: código %d" % cstat)


def _filho(elemento, caminho):
    """Text of a descendant by local names separated by "/" (any namespace), or ""."""
    atual = elemento
    for nome in caminho.split("/"):
        proximo = None
        for f in atual:
            if f.tag.rsplit("}", 1)[-1] == nome:
                proximo = f
                break
        if proximo is None:
            return ""
        atual = proximo
    return (atual.text or "").strip()


def _modulo11(digitos):
    soma, peso = 0, 2
    for d in reversed(digitos):
        soma += int(d) * peso
        peso = 2 if peso == 9 else peso + 1
    resto = soma % 11
    return 0 if resto < 2 else 11 - resto


def chave_dos_campos(inf):
    """The access key that infNFe's fields make (43 digits + check digit)."""
    dh = _filho(inf, "ide/dhEmi")
    cnpj = _filho(inf, "emit/CNPJ") or _filho(inf, "emit/CPF").rjust(14, "0")
    try:
        base = "%02d%s%s%02d%03d%09d%s%08d" % (
            int(_filho(inf, "ide/cUF")), dh[2:4] + dh[5:7], cnpj, int(_filho(inf, "ide/mod")),
            int(_filho(inf, "ide/serie")), int(_filho(inf, "ide/nNF")), _filho(inf, "ide/tpEmis"),
            int(_filho(inf, "ide/cNF")))
    except ValueError:
        return ""
    return base + str(_modulo11(base))


def _cnpj_do_certificado(cliente_cn):
    """The CNPJ after the colon of an ICP-Brasil subject CN ("NOME:12345678000195")."""
    return cliente_cn.rsplit(":", 1)[-1] if ":" in cliente_cn else ""


def _documento_isolado(texto):
    """An NFe cut from the lote as a document of its own: it declares the NF-e namespace."""
    inicio = texto[:texto.index(">")]
    if "xmlns=" not in inicio:
        texto = texto.replace("<NFe", '<NFe xmlns="%s"' % NS_NFE, 1)
    return texto


class Julgamento:
    """The verdict on one NFe: its key, the protocol's values, what the store keeps."""

    def __init__(self, chave, numero, nfe, dig_val):
        self.chave = chave
        self.numero = numero
        self.nfe = nfe
        self.dig_val = dig_val
        self.cstat = 100
        self.xmotivo = None
        self.nprot = ""
        self.protocolo = ""     # the protNFe as the authority keeps it
        self.guardado = False


# How far ahead of the authority's clock a dhEmi may be before it is refused (703).
TOLERANCIA_DHEMI = timedelta(minutes=5)


def _dh_emi_adiantada(inf, agora):
    """Whether the document's dhEmi is later than the authority's time allows."""
    try:
        dh = datetime.fromisoformat(_filho(inf, "ide/dhEmi"))
    except ValueError:
        return False
    return dh.tzinfo is not None and dh > agora + TOLERANCIA_DHEMI


def julgar(req, texto, agora=None):
    """Checks one NFe (the checks that need no shared state); returns its Julgamento. With
    the authority's time (agora), a dhEmi ahead of it is refused."""
    cfg = req.config
    nfe = _documento_isolado(texto)
    raiz = ET.fromstring(nfe.encode("utf-8"))
    inf = raiz.find("{%s}infNFe" % NS_NFE)
    if inf is None:
        inf = ET.Element("infNFe")
    chave = (inf.get("Id") or "")[3:]
    dig = raiz.find(".//{%s}DigestValue" % NS_DS)
    numero = (_filho(inf, "emit/CNPJ") or _filho(inf, "emit/CPF"), _filho(inf, "ide/mod"),
              _filho(inf, "ide/serie"), _filho(inf, "ide/nNF"))
    j = Julgamento(chave, numero, nfe, (dig.text or "").strip() if dig is not None else "")
    if _filho(inf, "ide/tpAmb") != str(cfg.tp_amb):
        j.cstat = 252
    elif _filho(inf, "ide/cUF") != str(cfg.cuf):
        j.cstat = 226
    elif not verificacoes.verificar_assinatura(nfe, NS_NFE + ":infNFe", cfg.ca_clientes)[0]:
        j.cstat = 297
    elif chave_dos_campos(inf) != chave:
        j.cstat = 502
    elif req.cliente_cn and _cnpj_do_certificado(req.cliente_cn)[:8] != numero[0][:8]:
        j.cstat = 213
    elif cfg.cscs and numero[1] == "65" and (qrcode := _conferir_qrcode(raiz, cfg.cscs)) != 100:
        j.cstat = qrcode
    elif agora is not None and _dh_emi_adiantada(inf, agora):
        j.cstat = 703
    return j


def _conferir_qrcode(raiz, cscs):
    """100, or the rejection of the NFC-e's QR code (version 2, online or offline): the id of
    the CSC is its last field but one, and its hash, the last, is the upper-case hex SHA-1 of
    the text before it followed by the CSC."""
    qr = raiz.find("{%s}infNFeSupl/{%s}qrCode" % (NS_NFE, NS_NFE))
    texto = (qr.text or "").strip() if qr is not None else ""
    p = texto.split("p=", 1)[1] if "p=" in texto else ""
    base, _, hash_ = p.rpartition("|")
    campos = base.split("|")
    try:
        ident = int(campos[-1])
    except ValueError:
        return 464
    if ident not in cscs:
        return 462
    calculado = hashlib.sha1((base + cscs[ident]).encode("utf-8")).hexdigest()
    return 100 if calculado.upper() == hash_.upper() else 464


def decidir(req, j, ajuste, agora):
    """Duplicity against the store, then the scripted overrides; keeps what is kept (j.guardado:
    the authority holds the document as authorized or denied). Returns the protNFe text to
    answer. The caller holds estado.trava."""
    estado = req.estado
    if j.cstat == 100:
        anterior = documentos.registro(estado, j.chave)
        outra = documentos.chave_do_numero(estado, j.numero)
        if anterior is not None:
            j.cstat = 204
            j.xmotivo = "%s [nProt:%s][dhAut:%s]" % (MOTIVOS[204], anterior.get("nProt", ""),
                                                     anterior.get("dhRecbto", ""))
        elif outra is not None and outra != j.chave:
            j.cstat = 539
            j.xmotivo = "%s [chNFe:%s]" % (MOTIVOS[539], outra)
        elif documentos.inutilizado(estado, j.numero):
            j.cstat = 206
    if j.cstat == 100 and "cStat" in ajuste:
        j.cstat = int(ajuste["cStat"])
    if "xMotivo" in ajuste:
        j.xmotivo = ajuste["xMotivo"]
    dh = data_hora(agora)
    if j.cstat in (100, 150, 110, 301, 302, 303):
        j.nprot = ajuste.get("nProt") or documentos.novo_protocolo(estado, req.config.cuf,
                                                                   agora.year)
    # A scripted key or digest garbles only what goes back to the client: the authority's own
    # record, which the consultation answers from, keeps the protocol it really gave.
    j.protocolo = _prot_nfe(req, j, dh, j.chave, j.dig_val)
    respondido = _prot_nfe(req, j, dh, ajuste.get("chNFe", j.chave),
                           ajuste.get("digVal", j.dig_val))
    j.guardado = documentos.guardar(estado, j.chave, j.numero, j.cstat, j.nprot, dh, j.dig_val,
                                    j.protocolo, j.nfe) is not None
    return respondido


def _prot_nfe(req, j, dh, chave, dig_val):
    partes = ['<protNFe versao="4.00">']
    partes.append('<infProt Id="ID%s">' % j.nprot if j.nprot else "<infProt>")
    partes += [
        "<tpAmb>%d</tpAmb>" % req.config.tp_amb,
        "<verAplic>%s</verAplic>" % escape(req.config.ver_aplic),
        "<chNFe>%s</chNFe>" % escape(chave),
        "<dhRecbto>%s</dhRecbto>" % dh,
    ]
    if j.nprot:
        partes.append("<nProt>%s</nProt>" % escape(j.nprot))
    if dig_val:
        partes.append("<digVal>%s</digVal>" % escape(dig_val))
    partes += [
        "<cStat>%d</cStat>" % j.cstat,
        "<xMotivo>%s</xMotivo>" % escape(j.xmotivo or texto_motivo(j.cstat)),
        "</infProt></protNFe>",
    ]
    return "".join(partes)


def _ajustes(item, quantos):
    ajuste = item.get("protNFe", {})
    if isinstance(ajuste, list):
        return [ajuste[i] if i < len(ajuste) else {} for i in range(quantos)]
    return [ajuste] * quantos


def _retorno(req, cstat, xmotivo, agora, resto=""):
    cfg = req.config
    return "".join([
        "<retEnviNFe %s versao=\"4.00\">" % xmlns_nfe(),
        "<tpAmb>%d</tpAmb>" % cfg.tp_amb,
        "<verAplic>%s</verAplic>" % escape(cfg.ver_aplic),
        "<cStat>%d</cStat>" % cstat,
        "<xMotivo>%s</xMotivo>" % escape(xmotivo),
        "<cUF>%d</cUF>" % cfg.cuf,
        "<dhRecbto>%s</dhRecbto>" % data_hora(agora),
        resto,
        "</retEnviNFe>",
    ])


@servico("NFeAutorizacao4", raiz="enviNFe")
def autorizacao(req, item):
    agora = agora_brasilia() + timedelta(seconds=int(item.get("relogio", 0)))
    scripted = int(item.get("cStat", 104))
    ok, _ = req.validar_schema()
    textos = _NFE.findall(req.documento_xml)
    sincrono = req.campo("indSinc") == "1"
    if not ok or not textos:
        lote_cstat = 225
    elif req.versao() != "4.00":
        lote_cstat = 239
    elif sincrono and len(textos) > 1 and scripted != 103:
        lote_cstat = 452
    elif scripted not in (103, 104):
        lote_cstat = scripted
    else:
        lote_cstat = 0
    if lote_cstat:
        return _retorno(req, lote_cstat, texto_motivo(lote_cstat, item), agora)

    relogio = agora if item.get("conferir_dhEmi") else None
    julgados = [julgar(req, t, relogio) for t in textos]  # xmlsec1 runs outside the lock
    ajustes = _ajustes(item, len(julgados))
    nrec = None
    with req.estado.trava:
        protocolos = [decidir(req, j, a, agora) for j, a in zip(julgados, ajustes)]
        if not sincrono or scripted == 103:
            nrec = documentos.novo_recibo(req.estado, req.config.cuf)
            documentos.guardar_lote(req.estado, nrec, {"protNFe": protocolos,
                                                       "dhRecbto": data_hora(agora)})
    # What the consultation answers from (memoria takes the lock itself): denials too, since
    # the authority answers a denied key with its denial.
    for j in julgados:
        if j.guardado:
            memoria.guardar_protocolo(req.estado, j.chave, j.protocolo)
    if nrec is None:
        return _retorno(req, 104, texto_motivo(104, item), agora, protocolos[0])
    rec = "<infRec><nRec>%s</nRec><tMed>%d</tMed></infRec>" % (nrec, int(item.get("tMed", 1)))
    return _retorno(req, 103, texto_motivo(103, item), agora, rec)
