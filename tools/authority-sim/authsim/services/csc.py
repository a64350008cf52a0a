"""CscNFCe: admCscNFCe -> retAdmCscNFCe (inside admCscNFCeResult). No official schema exists
for these messages, so neither the request nor the answer is held to one.

The service takes the SOAP header nfeCabecMsg (cUF and versaoDados "1.00"): without it, or
with another version, 239; another cUF, 226. Then the environment (252) and the CNPJ root
against the client certificate (213). Each CNPJ root starts with two active codes (ids 1
and 2). indOp 1 answers 150 with the active codes (149 when there is none); 2 makes a new
one and answers 151 with it; 3 revokes the code whose idCsc and codigoCsc both match (152,
else 154). A scripted item may give cStat (149 ...) and xMotivo: the answer then carries no
codes.
"""
import secrets
from xml.sax.saxutils import escape

from . import MOTIVOS, servico, xmlns_nfe
from ..soap import nome_local, texto_filho

_MOTIVOS = {
    149: "Rejeição: Não existe CSC ativo para o contribuinte",
    150: "Consulta de CSC realizada com sucesso",
    151: "Novo CSC gerado com sucesso",
    152: "Revogação de CSC realizada com sucesso",
    154: "Rejeição: CSC informado não confere com um CSC ativo",
    213: "Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital",
}

_ALFABETO = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"


def _novo_codigo():
    return "".join(secrets.choice(_ALFABETO) for _ in range(36))


def _codigos(req, raiz):
    """The active codes of a CNPJ root, {idCsc: codigoCsc} (under the state's lock)."""
    todos = req.estado.dados.setdefault("csc", {})
    if raiz not in todos:
        todos[raiz] = {1: _novo_codigo(), 2: _novo_codigo()}
    return todos[raiz]


def _numero(texto):
    return int(texto) if texto and texto.isdigit() else 0


@servico("CscNFCe", raiz="admCscNFCe", resultado="admCscNFCeResult", schema_resposta=False)
def csc(req, item):
    cfg = req.config
    cab = req.mensagem.cabecalho
    tp_amb = req.campo("tpAmb") or str(cfg.tp_amb)
    ind_op = req.campo("indOp") or ""
    raiz = req.campo("raizCNPJ") or ""
    certificado = req.cliente_cn.rsplit(":", 1)[-1] if ":" in req.cliente_cn else ""

    enviados = []
    if cab is None or nome_local(cab.tag) != "nfeCabecMsg" or texto_filho(cab, "versaoDados") != "1.00":
        cstat = 239
    elif texto_filho(cab, "cUF") != str(cfg.cuf):
        cstat = 226
    elif tp_amb != str(cfg.tp_amb):
        cstat = 252
    elif certificado and raiz[:8] != certificado[:8]:
        cstat = 213
    elif "cStat" in item:
        cstat = int(item["cStat"])
    else:
        with req.estado.trava:
            codigos = _codigos(req, raiz)
            if ind_op == "1":
                enviados = sorted(codigos.items())
                cstat = 150 if enviados else 149
            elif ind_op == "2":
                novo = max(codigos, default=0) + 1
                codigos[novo] = _novo_codigo()
                enviados = [(novo, codigos[novo])]
                cstat = 151
            else:
                dados = None
                for filho in req.documento:
                    if nome_local(filho.tag) == "dadosCsc":
                        dados = filho
                id_csc = _numero(texto_filho(dados, "idCsc") if dados is not None else "")
                codigo = texto_filho(dados, "codigoCsc") if dados is not None else None
                if id_csc in codigos and codigos[id_csc] == codigo:
                    del codigos[id_csc]
                    cstat = 152
                else:
                    cstat = 154
    if tp_amb not in ("1", "2"):
        tp_amb = str(cfg.tp_amb)

    motivo = item.get("xMotivo", _MOTIVOS.get(cstat) or MOTIVOS.get(cstat, "Rejeição: código %d" % cstat))
    partes = ['<retAdmCscNFCe %s versao="1.00">' % xmlns_nfe(),
              "<tpAmb>%s</tpAmb>" % tp_amb,
              "<indOp>%s</indOp>" % escape(ind_op),
              "<cStat>%d</cStat>" % cstat,
              "<xMotivo>%s</xMotivo>" % escape(motivo)]
    for id_csc, codigo in enviados:
        partes.append("<dadosCsc><idCsc>%06d</idCsc><codigoCsc>%s</codigoCsc></dadosCsc>"
                      % (id_csc, codigo))
    partes.append("</retAdmCscNFCe>")
    return "".join(partes)
