"""NFeStatusServico4: consStatServ -> retConsStatServ.

Normal answer 107 "Serviço em Operação". Checked in this order: the schema (215, with a
schema folder), the version (239), the environment (252), the UF (226). A scripted item
may give cStat (108, 109...), xMotivo, tMed, dhRetorno and xObs.
"""
from xml.sax.saxutils import escape

from . import (agora_brasilia, ambiente_da_resposta, data_hora, motivo, rejeicao_comum, servico,
               xmlns_nfe)


@servico("NFeStatusServico4", raiz="consStatServ")
def status(req, item):
    cfg = req.config
    cstat = rejeicao_comum(req, "4.00")
    if cstat is None:
        cstat = 226 if req.campo("cUF") != str(cfg.cuf) else int(item.get("cStat", 107))
    tp_amb = ambiente_da_resposta(req)

    partes = [
        "<retConsStatServ %s versao=\"4.00\">" % xmlns_nfe(),
        "<tpAmb>%s</tpAmb>" % tp_amb,
        "<verAplic>%s</verAplic>" % escape(cfg.ver_aplic),
        "<cStat>%d</cStat>" % cstat,
        "<xMotivo>%s</xMotivo>" % escape(motivo(cstat, item)),
        "<cUF>%d</cUF>" % cfg.cuf,
        "<dhRecbto>%s</dhRecbto>" % data_hora(agora_brasilia()),
    ]
    if cstat == 107 or "tMed" in item:
        partes.append("<tMed>%d</tMed>" % int(item.get("tMed", 1)))
    if "dhRetorno" in item:
        partes.append("<dhRetorno>%s</dhRetorno>" % escape(item["dhRetorno"]))
    if "xObs" in item:
        partes.append("<xObs>%s</xObs>" % escape(item["xObs"]))
    partes.append("</retConsStatServ>")
    return "".join(partes)
