"""NFeConsultaProtocolo4: consSitNFe -> retConsSitNFe (the situation of one document).

Answers from what the simulator remembers of the key (authsim/memoria.py: the authorization
and event services keep their protocols and events there, and a seed file can add more):
    100 "Autorizado o uso da NF-e"          the stored protNFe, and the key's events
    101 "Cancelamento de NF-e homologado"   the same, when one event is a registered
                                            cancellation (110111 or 110112, status 135/155)
    217 "Rejeição: NF-e não consta na base de dados da SEFAZ"   a key without a protocol
Checked first, in this order: the schema (215, with a schema folder), the version (239), the
environment (252). A scripted item may give cStat (the answer then carries no protocol or
events unless the key has them and cStat is 100 or 101) and xMotivo.
"""

from .. import memoria
from . import MOTIVOS, campos_de_situacao, rejeicao_comum, servico, xmlns_nfe

MOTIVOS.setdefault(100, "Autorizado o uso da NF-e")
MOTIVOS.setdefault(101, "Cancelamento de NF-e homologado")
MOTIVOS.setdefault(217, "Rejeição: NF-e não consta na base de dados da SEFAZ")

@servico("NFeConsultaProtocolo4", raiz="consSitNFe")
def consulta_protocolo(req, item):
    cfg = req.config
    chave = req.campo("chNFe") or ""
    prot = memoria.protocolo(req.estado, chave, cfg.semente)
    eventos = memoria.eventos(req.estado, chave, cfg.semente) if prot else []
    cstat = rejeicao_comum(req, "4.00")
    if cstat is None:
        if "cStat" in item:
            cstat = int(item["cStat"])
        elif prot is None:
            cstat = 217
        else:
            cstat = 101 if memoria.cancelada(eventos) else 100

    partes = [
        "<retConsSitNFe %s versao=\"4.00\">" % xmlns_nfe(),
        campos_de_situacao(req, cstat, item),
        # A key the schema refused still needs a well-formed one in the answer.
        "<chNFe>%s</chNFe>" % (chave if len(chave) == 44 and chave.isdigit() else "0" * 44),
    ]
    if prot and cstat in (100, 101):
        partes.append(prot)
        partes.extend(eventos)
    partes.append("</retConsSitNFe>")
    return "".join(partes)
