"""NFeRetAutorizacao4: consReciNFe -> retConsReciNFe, the result of a lote received for later
processing by NFeAutorizacao4.

Normal answer 104 "Lote processado" with the lote's protocols, in lote order (kept in the
shared store, authsim/documentos.py). Checked first: the schema (215, with a schema folder),
the version (239), the environment (252); an unknown receipt is 106 "Lote não localizado".
A scripted item may give cStat 105 ("Lote em processamento": no protocols yet; with "times"
for several polls), any other code (a rejection, without protocols), xMotivo, cMsg and xMsg.
"""
from xml.sax.saxutils import escape

from . import agora_brasilia, data_hora, servico, xmlns_nfe
from .. import documentos

MOTIVOS = {
    104: "Lote processado",
    105: "Lote em processamento",
    106: "Lote não localizado",
    215: "Rejeição: Falha no schema XML",
    239: "Rejeição: Cabeçalho - Versão do arquivo XML não suportada",
    252: "Rejeição: Ambiente informado diverge do Ambiente de recebimento",
}


@servico("NFeRetAutorizacao4", raiz="consReciNFe")
def ret_autorizacao(req, item):
    cfg = req.config
    nrec = req.campo("nRec") or ""
    ok, _ = req.validar_schema()
    with req.estado.trava:
        lote = documentos.lote(req.estado, nrec)
    if not ok:
        cstat = 215
    elif req.versao() != "4.00":
        cstat = 239
    elif req.campo("tpAmb") != str(cfg.tp_amb):
        cstat = 252
    elif "cStat" in item:
        cstat = int(item["cStat"])
    elif lote is None:
        cstat = 106
    else:
        cstat = 104
    xmotivo = item.get("xMotivo", MOTIVOS.get(cstat, "Rejeição: código %d" % cstat))

    partes = [
        "<retConsReciNFe %s versao=\"4.00\">" % xmlns_nfe(),
        "<tpAmb>%d</tpAmb>" % cfg.tp_amb,
        "<verAplic>%s</verAplic>" % escape(cfg.ver_aplic),
        # The schema wants 15 digits: a receipt that is none is answered as zeros.
        "<nRec>%s</nRec>" % (nrec if len(nrec) == 15 and nrec.isdigit() else "0" * 15),
        "<cStat>%d</cStat>" % cstat,
        "<xMotivo>%s</xMotivo>" % escape(xmotivo),
        "<cUF>%d</cUF>" % cfg.cuf,
        "<dhRecbto>%s</dhRecbto>" % data_hora(agora_brasilia()),
    ]
    if "xMsg" in item:
        partes.append("<cMsg>%d</cMsg><xMsg>%s</xMsg>" % (int(item.get("cMsg", 1)),
                                                        escape(item["xMsg"])))
    if cstat == 104 and lote is not None:
        partes += lote["protNFe"]
    partes.append("</retConsReciNFe>")
    return "".join(partes)
