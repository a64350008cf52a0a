"""NFeDistribuicaoDFe: distDFeInt -> retDistDFeInt (inside nfeDistDFeInteresseResult).

The national environment holds four entries for whoever asks (their recipient is the CNPJ of
the request), one of each kind, each a gzip docZip (base64):
    NSU 1  resNFe_v1.01.xsd         summary of an NF-e issued to the requester (key A)
    NSU 2  resEvento_v1.01.xsd      summary of the cancellation of key A
    NSU 3  procNFe_v4.00.xsd        the whole processed NF-e of key B (protocol 100)
    NSU 4  procEventoNFe_v1.00.xsd  the processed cancellation of key A
distNSU answers 138 with the entries after ultNSU (137 "Nenhum documento localizado" when
there is none); consNSU the one entry; consChNFe the processed NF-e of key B (137 for any
other key). Checked first: the schema (215, with a schema folder), the version (239), the
environment (252), the CNPJ root against the client certificate (593). With a schema folder
every document inside a docZip is also held to its own schema before it is sent.

Scripted items: cStat 137 (forced empty) or 656 "Consumo Indevido"; "docs": the kinds to send
(["resNFe", "resEvento", "procNFe", "procEventoNFe"]); "cStat_protocolo": the protocol status
of the processed NF-e (101: cancelled); "zlib": true for zlib streams instead of gzip; and,
to try the client with hostile content (the documents' own schema check is then skipped):
"chave" (text put where the key of the resNFe and procNFe goes), "id_evento" (the Id of the
processed event), "schema" (the schema attribute of the first docZip), "corrompido" (the
first docZip is not compressed data).
"""
import base64
import gzip
import zlib
from datetime import timedelta
from xml.sax.saxutils import escape

from . import MOTIVOS, agora_brasilia, data_hora, servico, xmlns_nfe
from .. import verificacoes
from ..soap import nome_local

_MOTIVOS = {
    137: "Nenhum documento localizado",
    138: "Documento localizado",
    593: "Rejeição: CNPJ-Base consultado difere do CNPJ-Base do Certificado Digital",
    656: "Rejeição: Consumo Indevido",
}

EMITENTE = "11222333000181"
NOME_EMITENTE = "FORNECEDOR DE TESTE LTDA"
IE_EMITENTE = "111111111119"
SIGNATURE = (
    '<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>'
    '<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>'
    '<SignatureMethod Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1"/>'
    '<Reference URI="#{uri}"><Transforms>'
    '<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/>'
    '<Transform Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/></Transforms>'
    '<DigestMethod Algorithm="http://www.w3.org/2000/09/xmldsig#sha1"/>'
    '<DigestValue>ZGlnZXN0LXBsYWNlaG9sZGVyLTIw</DigestValue></Reference></SignedInfo>'
    '<SignatureValue>c2lnbmF0dXJlLXBsYWNlaG9sZGVy</SignatureValue><KeyInfo><X509Data>'
    '<X509Certificate>Y2VydGlmaWNhdGUtcGxhY2Vob2xkZXI=</X509Certificate></X509Data></KeyInfo>'
    '</Signature>')
DIGVAL = "ZGlnZXN0LXBsYWNlaG9sZGVyLTIw"
TIPOS = ("resNFe", "resEvento", "procNFe", "procEventoNFe")
SCHEMAS = {"resNFe": "resNFe_v1.01.xsd", "resEvento": "resEvento_v1.01.xsd",
           "procNFe": "procNFe_v4.00.xsd", "procEventoNFe": "procEventoNFe_v1.00.xsd"}


def digito_chave(chave43):
    """The modulo-11 check digit of an access key (weights 2 to 9 from the right)."""
    soma, peso = 0, 2
    for c in reversed(chave43):
        soma += int(c) * peso
        peso = 2 if peso == 9 else peso + 1
    resto = soma % 11
    return "0" if resto < 2 else str(11 - resto)


def chave(cuf, data, cnpj, modelo, serie, numero, codigo):
    base = "%02d%s%s%02d%03d%09d1%08d" % (cuf, data.strftime("%y%m"), cnpj, modelo, serie,
                                          numero, codigo)
    return base + digito_chave(base)


def _nfe(ch, dest, quando, id_texto=None):
    """An NF-e (model 55) from the supplier to the requester, valid under nfe_v4.00.xsd; its Id
    carries id_texto in place of the key when a test asks for hostile content."""
    return (
        '<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe versao="4.00" Id="NFe%(ch)s">'
        "<ide><cUF>%(cuf)s</cUF><cNF>%(cnf)s</cNF><natOp>VENDA</natOp><mod>55</mod>"
        "<serie>%(serie)d</serie><nNF>%(nnf)d</nNF><dhEmi>%(dh)s</dhEmi><tpNF>1</tpNF>"
        "<idDest>1</idDest><cMunFG>3550308</cMunFG><tpImp>1</tpImp><tpEmis>1</tpEmis>"
        "<cDV>%(dv)s</cDV><tpAmb>2</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal>"
        "<indPres>9</indPres><procEmi>0</procEmi><verProc>SIMULADOR 1.0</verProc></ide>"
        "<emit><CNPJ>%(emit)s</CNPJ><xNome>%(nome)s</xNome><enderEmit><xLgr>RUA DAS FLORES</xLgr>"
        "<nro>100</nro><xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun>"
        "<UF>SP</UF><CEP>01001000</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderEmit>"
        "<IE>%(ie)s</IE><CRT>1</CRT></emit>"
        "<dest><CNPJ>%(dest)s</CNPJ><xNome>NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR "
        "FISCAL</xNome><enderDest><xLgr>AVENIDA PAULISTA</xLgr><nro>1000</nro>"
        "<xBairro>BELA VISTA</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
        "<CEP>01310100</CEP><cPais>1058</cPais><xPais>BRASIL</xPais></enderDest>"
        "<indIEDest>9</indIEDest></dest>"
        '<det nItem="1"><prod><cProd>1</cProd><cEAN>SEM GTIN</cEAN><xProd>NOTA FISCAL EMITIDA '
        "EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd><NCM>21069090</NCM><CFOP>5102</CFOP>"
        "<uCom>UN</uCom><qCom>2.0000</qCom><vUnCom>60.7500000000</vUnCom><vProd>121.50</vProd>"
        "<cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>2.0000</qTrib>"
        "<vUnTrib>60.7500000000</vUnTrib><indTot>1</indTot></prod><imposto><ICMS><ICMSSN102>"
        "<orig>0</orig><CSOSN>102</CSOSN></ICMSSN102></ICMS></imposto></det>"
        "<total><ICMSTot><vBC>0.00</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson>"
        "<vFCP>0.00</vFCP><vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST>"
        "<vFCPSTRet>0.00</vFCPSTRet><vProd>121.50</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg>"
        "<vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI><vIPIDevol>0.00</vIPIDevol>"
        "<vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>121.50</vNF></ICMSTot>"
        "</total><transp><modFrete>9</modFrete></transp><pag><detPag><tPag>15</tPag>"
        "<vPag>121.50</vPag></detPag></pag></infNFe>%(sig)s</NFe>"
    ) % {"ch": id_texto if id_texto is not None else ch, "cuf": ch[:2], "cnf": ch[35:43],
         "serie": int(ch[22:25]), "nnf": int(ch[25:34]), "dh": data_hora(quando), "dv": ch[43],
         "emit": EMITENTE, "nome": NOME_EMITENTE, "ie": IE_EMITENTE, "dest": escape(dest),
         "sig": SIGNATURE.format(uri="NFe" + (id_texto if id_texto is not None else ch))}


def documentos(req, cnpj, item):
    """[(NSU, kind, schema file, xml)] of the requester, in NSU order."""
    agora = agora_brasilia()
    emissao = agora - timedelta(days=2)
    cuf = req.config.cuf
    chave_a = chave(cuf, emissao, EMITENTE, 55, 1, 501, 31415926)
    chave_b = chave(cuf, emissao, EMITENTE, 55, 1, 502, 27182818)
    ch_res = escape(item.get("chave", chave_a))
    ch_proc = escape(item.get("chave", chave_b))
    prot_a = "1%02d%02d%010d" % (cuf, emissao.year % 100, 501)
    prot_b = "1%02d%02d%010d" % (cuf, emissao.year % 100, 502)
    prot_canc = "1%02d%02d%010d" % (cuf, emissao.year % 100, 601)
    cancelamento = agora - timedelta(days=1)
    id_evento = escape(item.get("id_evento", "ID110111%s01" % chave_a))
    ns = xmlns_nfe()

    res_nfe = (
        '<resNFe %s versao="1.01"><chNFe>%s</chNFe><CNPJ>%s</CNPJ><xNome>%s</xNome>'
        "<IE>%s</IE><dhEmi>%s</dhEmi><tpNF>1</tpNF><vNF>350.00</vNF><digVal>%s</digVal>"
        "<dhRecbto>%s</dhRecbto><nProt>%s</nProt><cSitNFe>1</cSitNFe></resNFe>"
    ) % (ns, ch_res, EMITENTE, NOME_EMITENTE, IE_EMITENTE, data_hora(emissao), DIGVAL,
         data_hora(emissao + timedelta(minutes=1)), prot_a)
    res_evento = (
        '<resEvento %s versao="1.01"><cOrgao>%d</cOrgao><CNPJ>%s</CNPJ><chNFe>%s</chNFe>'
        "<dhEvento>%s</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
        "<xEvento>Cancelamento</xEvento><dhRecbto>%s</dhRecbto><nProt>%s</nProt></resEvento>"
    ) % (ns, cuf, EMITENTE, chave_a, data_hora(cancelamento),
         data_hora(cancelamento + timedelta(seconds=5)), prot_canc)
    c_stat = int(item.get("cStat_protocolo", 100))
    x_motivo = {100: "Autorizado o uso da NF-e",
                101: "Cancelamento de NF-e homologado"}.get(c_stat, "Situação %d" % c_stat)
    proc_nfe = (
        '<nfeProc %s versao="4.00">%s<protNFe versao="4.00"><infProt Id="ID%s"><tpAmb>2</tpAmb>'
        "<verAplic>SP_NFE_PL009_V4</verAplic><chNFe>%s</chNFe><dhRecbto>%s</dhRecbto>"
        "<nProt>%s</nProt><digVal>%s</digVal><cStat>%d</cStat><xMotivo>%s</xMotivo></infProt>"
        "</protNFe></nfeProc>"
    ) % (ns, _nfe(chave_b, cnpj, emissao, ch_proc), prot_b, ch_proc,
         data_hora(emissao + timedelta(minutes=1)), prot_b, DIGVAL, c_stat, escape(x_motivo))
    proc_evento = (
        '<procEventoNFe %s versao="1.00"><evento versao="1.00"><infEvento Id="%s">'
        "<cOrgao>%d</cOrgao><tpAmb>2</tpAmb><CNPJ>%s</CNPJ><chNFe>%s</chNFe>"
        "<dhEvento>%s</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
        '<verEvento>1.00</verEvento><detEvento versao="1.00"><descEvento>Cancelamento</descEvento>'
        "<nProt>%s</nProt><xJust>Mercadoria devolvida antes da entrega</xJust></detEvento>"
        "</infEvento>%s</evento>"
        '<retEvento versao="1.00"><infEvento Id="ID%s"><tpAmb>2</tpAmb>'
        "<verAplic>SP_EVENTOS_PL_100</verAplic><cOrgao>%d</cOrgao><cStat>135</cStat>"
        "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>%s</chNFe>"
        "<tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento>"
        "<nSeqEvento>1</nSeqEvento><CNPJDest>%s</CNPJDest><dhRegEvento>%s</dhRegEvento>"
        "<nProt>%s</nProt></infEvento></retEvento></procEventoNFe>"
    ) % (ns, id_evento, cuf, EMITENTE, chave_a, data_hora(cancelamento), prot_a,
         SIGNATURE.format(uri=id_evento), prot_canc, cuf, chave_a, escape(cnpj),
         data_hora(cancelamento + timedelta(seconds=5)), prot_canc)

    textos = {"resNFe": res_nfe, "resEvento": res_evento, "procNFe": proc_nfe,
              "procEventoNFe": proc_evento}
    return [(n + 1, tipo, SCHEMAS[tipo], textos[tipo]) for n, tipo in enumerate(TIPOS)], chave_b


def _doc_zip(nsu, schema, xml, zlib_puro):
    dados = xml.encode("utf-8")
    compactado = zlib.compress(dados) if zlib_puro else gzip.compress(dados)
    return '<docZip NSU="%015d" schema="%s">%s</docZip>' % (
        nsu, escape(schema), base64.b64encode(compactado).decode("ascii"))


def _filho(pai, nome):
    for f in pai:
        if nome_local(f.tag) == nome:
            return f
    return None


def _numero(elemento):
    """The element's text as a number; 0 when it is missing or not one (the schema check has
    already answered 215 for such a request when the simulator has a schema folder)."""
    texto = (elemento.text or "").strip() if elemento is not None else ""
    return int(texto) if texto.isdigit() else 0


@servico("NFeDistribuicaoDFe", raiz="distDFeInt", resultado="nfeDistDFeInteresseResult")
def distribuicao(req, item):
    cfg = req.config
    tp_amb = req.campo("tpAmb") or str(cfg.tp_amb)
    cnpj = req.campo("CNPJ") or req.campo("CPF") or ""
    certificado = req.cliente_cn.rsplit(":", 1)[-1] if ":" in req.cliente_cn else ""
    dist, cons_nsu, cons_ch = (_filho(req.documento, n) for n in ("distNSU", "consNSU", "consChNFe"))

    todos, chave_b = documentos(req, cnpj, item)
    ult = _numero(_filho(dist, "ultNSU")) if dist is not None else 0
    escolhidos = []
    ok, _ = req.validar_schema()
    if not ok:
        cstat = 215
    elif req.versao() != "1.01":
        cstat = 239
    elif tp_amb != str(cfg.tp_amb):
        cstat = 252
    elif certificado and cnpj[:8] != certificado[:8]:
        cstat = 593
    elif "cStat" in item and int(item["cStat"]) != 138:
        cstat = int(item["cStat"])
    else:
        if cons_nsu is not None:
            nsu = _numero(_filho(cons_nsu, "NSU"))
            escolhidos = [d for d in todos if d[0] == nsu]
        elif cons_ch is not None:
            escolhidos = [d for d in todos if d[1] == "procNFe"] \
                if (_filho(cons_ch, "chNFe").text or "") == chave_b else []
        else:
            escolhidos = [d for d in todos if d[0] > ult]
        if "docs" in item:
            escolhidos = [d for d in todos if d[1] in item["docs"]]
        cstat = 138 if escolhidos else 137
    if tp_amb not in ("1", "2"):
        tp_amb = str(cfg.tp_amb)

    hostil = any(k in item for k in ("chave", "id_evento", "schema", "corrompido"))
    if cfg.schemas and not hostil:
        for _, _, schema, xml in escolhidos:
            erro = verificacoes.validar_schema(xml, verificacoes.arquivo_schema(
                cfg.schemas, schema.rsplit("_v", 1)[0], schema.rsplit("_v", 1)[1][:-4]))
            if not erro[0]:
                raise ValueError("documento %s fora do schema: %s" % (schema, erro[1]))

    maximo = len(todos)
    ult_resposta = max([d[0] for d in escolhidos], default=min(ult, maximo))
    partes = ['<retDistDFeInt %s versao="1.01">' % xmlns_nfe(),
              "<tpAmb>%s</tpAmb>" % tp_amb,
              "<verAplic>AN_1.7.2</verAplic>",
              "<cStat>%d</cStat>" % cstat,
              "<xMotivo>%s</xMotivo>" % escape(item.get("xMotivo", _MOTIVOS.get(cstat) or MOTIVOS.get(
                  cstat, "Rejeição: código %d" % cstat))),
              "<dhResp>%s</dhResp>" % data_hora(agora_brasilia()),
              "<ultNSU>%015d</ultNSU>" % ult_resposta,
              "<maxNSU>%015d</maxNSU>" % maximo]
    if escolhidos:
        partes.append("<loteDistDFeInt>")
        for i, (nsu, _, schema, xml) in enumerate(escolhidos):
            if i == 0 and "schema" in item:
                schema = item["schema"]
            zip_ = _doc_zip(nsu, schema, xml, bool(item.get("zlib")))
            if i == 0 and item.get("corrompido"):
                zip_ = '<docZip NSU="%015d" schema="%s">%s</docZip>' % (
                    nsu, escape(schema), base64.b64encode(b"isto nao e gzip").decode("ascii"))
            partes.append(zip_)
        partes.append("</loteDistDFeInt>")
    partes.append("</retDistDFeInt>")
    return "".join(partes)
