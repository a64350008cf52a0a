"""NFeInutilizacao4: inutNFe -> retInutNFe.

Normal answer 102 "Inutilização de número homologado" with a protocol. Checked in this order:
the schema (215, with a schema folder), the signature of infInut (297, with the clients' CA;
xmlsec1 with the client CA as the trusted authority), the version (239), the environment
(252), the UF (226), the emitter's CNPJ root against the client certificate (213). A range
holding a number the authorization service authorized or denied is 241 "already used". The
authority remembers the ranges it voided: the same range again is 563 "already asked", a
range that overlaps a voided one is 256; the authorization refuses a voided number (206). A
scripted item may give cStat (241, 256, 563 ...) and xMotivo.
"""
import os
import subprocess
import tempfile
from xml.sax.saxutils import escape

from . import MOTIVOS, agora_brasilia, data_hora, servico, xmlns_nfe
from .. import documentos
from ..soap import NS_NFE, nome_local

_MOTIVOS = {
    102: "Inutilização de número homologado",
    213: "Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital",
    241: "Rejeição: Um número da faixa já foi utilizado",
    256: "Rejeição: Uma NF-e da faixa já está inutilizada na Base de dados da SEFAZ",
    297: "Rejeição: Assinatura difere do calculado",
    563: "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização",
}

# Answers that name the range asked for.
_COM_FAIXA = (102, 241, 256, 563)


def _texto(pai, nome):
    if pai is None:
        return ""
    for filho in pai:
        if nome_local(filho.tag) == nome:
            return (filho.text or "").strip()
    return ""


def assinatura_confere(documento_xml, elemento, ca):
    """(True, "") when xmlsec1 verifies the signature of the element (by its Id attribute)
    with a certificate that chains to the CA file; else (False, the tool's messages)."""
    with tempfile.NamedTemporaryFile("wb", suffix=".xml", delete=False) as f:
        f.write(documento_xml.encode("utf-8"))
        nome = f.name
    try:
        r = subprocess.run(["xmlsec1", "--verify", "--trusted-pem", ca,
                            "--id-attr:Id", "%s:%s" % (NS_NFE, elemento), nome],
                           capture_output=True, text=True, timeout=60)
        return r.returncode == 0, r.stderr.strip()
    finally:
        os.unlink(nome)


def _faixa(inf):
    return (_texto(inf, "CNPJ") or _texto(inf, "CPF"), _texto(inf, "mod"), _texto(inf, "serie"),
            _texto(inf, "ano"), int(_texto(inf, "nNFIni") or 0), int(_texto(inf, "nNFFin") or 0))


def _por_estado(req, faixa):
    """241 for a range holding a used number, 563 for a range already voided, 256 for one
    that overlaps a voided range, else 102 (and the range is remembered)."""
    with req.estado.trava:
        if documentos.numero_usado(req.estado, faixa[0], faixa[1], faixa[2], faixa[4],
                                   faixa[5]) is not None:
            return 241
        feitas = req.estado.dados.setdefault("inutilizadas", [])
        for f in feitas:
            if f == faixa:
                return 563
        for f in feitas:
            if f[:4] == faixa[:4] and f[4] <= faixa[5] and faixa[4] <= f[5]:
                return 256
        feitas.append(faixa)
        return 102


@servico("NFeInutilizacao4", raiz="inutNFe")
def inutilizacao(req, item):
    cfg = req.config
    inf = None
    for filho in req.documento:
        if nome_local(filho.tag) == "infInut":
            inf = filho
    tp_amb = _texto(inf, "tpAmb") or str(cfg.tp_amb)
    documento = _texto(inf, "CNPJ") or _texto(inf, "CPF")
    certificado = req.cliente_cn.rsplit(":", 1)[-1] if ":" in req.cliente_cn else ""

    ok, _ = req.validar_schema()
    if not ok:
        cstat = 215
    elif cfg.ca_clientes and not assinatura_confere(req.documento_xml, "infInut",
                                                    cfg.ca_clientes)[0]:
        cstat = 297
    elif req.versao() != "4.00":
        cstat = 239
    elif tp_amb != str(cfg.tp_amb):
        cstat = 252
    elif _texto(inf, "cUF") != str(cfg.cuf):
        cstat = 226
    elif certificado and documento[:8] != certificado[:8]:
        cstat = 213
    elif "cStat" in item:
        cstat = int(item["cStat"])
    else:
        cstat = _por_estado(req, _faixa(inf))
    if tp_amb not in ("1", "2"):
        tp_amb = str(cfg.tp_amb)

    agora = agora_brasilia()
    n_prot = None
    if cstat == 102:
        with req.estado.trava:
            req.estado.dados["nprot_inutilizacao"] = req.estado.dados.get("nprot_inutilizacao", 0) + 1
            sequencia = req.estado.dados["nprot_inutilizacao"]
        n_prot = "1%02d%02d%010d" % (cfg.cuf, agora.year % 100, sequencia)
    motivo = item.get("xMotivo", _MOTIVOS.get(cstat) or MOTIVOS.get(cstat, "Rejeição: código %d" % cstat))

    partes = ["<retInutNFe %s versao=\"4.00\">" % xmlns_nfe(),
              "<infInut Id=\"ID%s\">" % n_prot if n_prot else "<infInut>",
              "<tpAmb>%s</tpAmb>" % tp_amb,
              "<verAplic>%s</verAplic>" % escape(cfg.ver_aplic),
              "<cStat>%d</cStat>" % cstat,
              "<xMotivo>%s</xMotivo>" % escape(motivo),
              "<cUF>%d</cUF>" % cfg.cuf]
    if cstat in _COM_FAIXA:
        numero = _texto(inf, "CNPJ")
        partes += ["<ano>%s</ano>" % escape(_texto(inf, "ano")),
                   "<CNPJ>%s</CNPJ>" % escape(numero) if numero else "",
                   "<mod>%s</mod>" % escape(_texto(inf, "mod")),
                   "<serie>%s</serie>" % escape(_texto(inf, "serie")),
                   "<nNFIni>%s</nNFIni>" % escape(_texto(inf, "nNFIni")),
                   "<nNFFin>%s</nNFFin>" % escape(_texto(inf, "nNFFin"))]
    partes.append("<dhRecbto>%s</dhRecbto>" % data_hora(agora))
    if n_prot:
        partes.append("<nProt>%s</nProt>" % n_prot)
    partes.append("</infInut></retInutNFe>")
    return "".join(partes)
