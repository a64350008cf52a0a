"""NFeStatusServico4: consStatServ -> retConsStatServ.

Normal answer 107 "Serviço em Operação". Checked in this order: the schema (215, with a
schema folder), the version (239), the environment (252), the UF (226). A scripted item
may give cStat (108, 109...), xMotivo, tMed, dhRetorno, xObs and "relogio" (seconds added to
dhRecbto).
"""
from xml.sax.saxutils import escape

from . import campos_de_situacao, rejeicao_comum, servico, xmlns_nfe


@servico("NFeStatusServico4", raiz="consStatServ")
def status(req, item):
    cfg = req.config
    cstat = rejeicao_comum(req, "4.00")
    if cstat is None:
        cstat = 226 if req.campo("cUF") != str(cfg.cuf) else int(item.get("cStat", 107))
    partes = [
        "<retConsStatServ %s versao=\"4.00\">" % xmlns_nfe(),
        campos_de_situacao(req, cstat, item),
    ]
    if cstat == 107 or "tMed" in item:
        partes.append("<tMed>%d</tMed>" % int(item.get("tMed", 1)))
    if "dhRetorno" in item:
        partes.append("<dhRetorno>%s</dhRetorno>" % escape(item["dhRetorno"]))
    if "xObs" in item:
        partes.append("<xObs>%s</xObs>" % escape(item["xObs"]))
    partes.append("</retConsStatServ>")
    return "".join(partes)
