"""NFeConsultaProtocolo4: consSitNFe -> retConsSitNFe (the situation of one document).

Answers from what the simulator remembers of the key (authsim/memoria.py: the authorization
and event services keep their protocols and events there, and a seed file can add more):
    100 "Autorizado o uso da NF-e"          the stored protNFe, and the key's events
    101 "Cancelamento de NF-e homologado"   the same, when one event is a registered
                                            cancellation (110111 or 110112, status 135/155) or
                                            the key was seeded as cancelled (cStat 101)
    110, 301, 302 (303) "Uso Denegado..."   a denied key: the denial's protNFe (its nProt),
                                            with the denial's own xMotivo
    217 "Rejeição: NF-e não consta na base de dados da SEFAZ"   a key without a protocol
    562 "Rejeição: Código Numérico informado na Chave de Acesso difere do Código Numérico da
        NF-e [chNFe:...]"   a key without a protocol whose number (CNPJ, model, series, nNF)
                            the authorization holds under a key of another cNF, as the real
                            authority looks a document up by its number first
Checked first, in this order: the schema (215, with a schema folder), the version (239), the
environment (252). A scripted item may give cStat (the answer then carries no protocol or
events unless the key has them and cStat is one of the situations above) and xMotivo.
"""
import xml.etree.ElementTree as ET

from .. import chaves, documentos, memoria
from ..soap import texto_filho
from . import MOTIVOS, campos_de_situacao, rejeicao_comum, servico, xmlns_nfe

MOTIVOS.setdefault(100, "Autorizado o uso da NF-e")
MOTIVOS.setdefault(101, "Cancelamento de NF-e homologado")
MOTIVOS.setdefault(217, "Rejeição: NF-e não consta na base de dados da SEFAZ")
MOTIVOS.setdefault(562, "Rejeição: Código Numérico informado na Chave de Acesso difere do "
                        "Código Numérico da NF-e")
for _cstat, _texto in chaves.MOTIVOS_DENEGACAO.items():
    MOTIVOS.setdefault(_cstat, _texto)

SITUACOES = (100, 101) + chaves.DENEGADOS


def _outra_do_numero(req, chave):
    """The key the authorization holds the key's number under, when its numeric code differs
    (the authority finds a document by its number, then compares the code); else None."""
    if len(chave) != 44 or not chave.isdigit():
        return None
    with req.estado.trava:
        outra = documentos.numero_usado(req.estado, chave[6:20], chave[20:22], chave[22:25],
                                        int(chave[25:34]), int(chave[25:34]))
    return outra if outra and outra != chave and outra[35:43] != chave[35:43] else None


def _situacao(req, chave, prot, eventos):
    """(cStat, xMotivo) of a key the authority holds a protocol of."""
    inf = ET.fromstring(prot.encode("utf-8")).find("{*}infProt")
    cstat_prot = (texto_filho(inf, "cStat") or "") if inf is not None else ""
    if cstat_prot.isdigit() and int(cstat_prot) in chaves.DENEGADOS:
        return int(cstat_prot), texto_filho(inf, "xMotivo") or MOTIVOS[int(cstat_prot)]
    with req.estado.trava:
        registro = chaves.registro(req.estado, chave) or {}
    if memoria.cancelada(eventos) or registro.get("cStat") == 101:
        return 101, MOTIVOS[101]
    return 100, MOTIVOS[100]


@servico("NFeConsultaProtocolo4", raiz="consSitNFe")
def consulta_protocolo(req, item):
    cfg = req.config
    chave = req.campo("chNFe") or ""
    prot = memoria.protocolo(req.estado, chave, cfg.semente)
    eventos = memoria.eventos(req.estado, chave, cfg.semente) if prot else []
    cstat = rejeicao_comum(req, "4.00")
    motivo = {}
    if cstat is None:
        if "cStat" in item:
            cstat = int(item["cStat"])
        elif prot is None:
            outra = _outra_do_numero(req, chave)
            cstat = 562 if outra else 217
            if outra:
                motivo = {"xMotivo": "%s [chNFe:%s]" % (MOTIVOS[562], outra)}
        else:
            cstat, texto = _situacao(req, chave, prot, eventos)
            motivo = {"xMotivo": texto}

    partes = [
        "<retConsSitNFe %s versao=\"4.00\">" % xmlns_nfe(),
        campos_de_situacao(req, cstat, dict(motivo, **item)),
        # A key the schema refused still needs a well-formed one in the answer.
        "<chNFe>%s</chNFe>" % (chave if len(chave) == 44 and chave.isdigit() else "0" * 44),
    ]
    if prot and cstat in SITUACOES:
        partes.append(prot)
        partes.extend(eventos)
    partes.append("</retConsSitNFe>")
    return "".join(partes)
