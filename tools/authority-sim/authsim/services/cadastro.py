"""CadConsultaCadastro4: ConsCad -> retConsCad (the taxpayer registry of a state).

Normal answer 111 "Consulta cadastro com uma ocorrência" with one infCad record for the
identifier asked (IE, CNPJ or CPF, echoed in infCons). Checked in this order: the schema (215,
with a schema folder), the version (239, the layout is 2.00). Any state the request names is
answered, as that state's registry would (its code in cUF), so one simulator can stand for the
registry of several states.

A scripted item may give:
    cStat    112 answers two records (two registrations of the same taxpayer), 259 none
    xMotivo  the answer's text
    infCad   a list of records, each a dict of the infCad fields (IE, CNPJ or CPF, UF, cSit,
             indCredNFe, indCredCTe, xNome, xFant, xRegApur, CNAE, dIniAtiv, dUltSit, dBaixa,
             IEUnica, IEAtual) with an optional "ender" dict (xLgr, nro, xCpl, xBairro, cMun,
             xMun, CEP); they replace the generated records, written in the layout's order.
"""
from xml.sax.saxutils import escape

from .. import verificacoes
from . import MOTIVOS, agora_brasilia, data_hora, motivo, rejeicao_comum, servico, xmlns_nfe

MOTIVOS.setdefault(111, "Consulta cadastro com uma ocorrência")
MOTIVOS.setdefault(112, "Consulta cadastro com mais de uma ocorrência")
MOTIVOS.setdefault(259, "Rejeição: CNPJ da consulta não cadastrado como contribuinte na UF")

_CAMPOS_CAD = ("IE", "CNPJ", "CPF", "UF", "cSit", "indCredNFe", "indCredCTe", "xNome", "xFant",
               "xRegApur", "CNAE", "dIniAtiv", "dUltSit", "dBaixa", "IEUnica", "IEAtual")
_CAMPOS_ENDER = ("xLgr", "nro", "xCpl", "xBairro", "cMun", "xMun", "CEP")
# The IBGE codes of the states, for the state whose registry answers.
_CODIGOS_UF = {"RO": 11, "AC": 12, "AM": 13, "RR": 14, "PA": 15, "AP": 16, "TO": 17, "MA": 21,
               "PI": 22, "CE": 23, "RN": 24, "PB": 25, "PE": 26, "AL": 27, "SE": 28, "BA": 29,
               "MG": 31, "ES": 32, "RJ": 33, "SP": 35, "PR": 41, "SC": 42, "RS": 43, "MS": 50,
               "MT": 51, "GO": 52, "DF": 53}


def _schema_valido(req):
    """The request root is ConsCad, its schema file consCad_v2.00.xsd: the generic lookup by
    root name would not find it."""
    cfg = req.config
    if not cfg.schemas:
        return True
    xsd = verificacoes.arquivo_schema(cfg.schemas, "consCad", req.versao())
    return xsd is not None and verificacoes.validar_schema(req.documento_xml, xsd)[0]


def _identificador(req):
    """(tag, value) of the identifier asked."""
    inf = next((f for f in req.documento if f.tag.rsplit("}", 1)[-1] == "infCons"), None)
    if inf is not None:
        for filho in inf:
            nome = filho.tag.rsplit("}", 1)[-1]
            if nome in ("IE", "CNPJ", "CPF"):
                return nome, (filho.text or "").strip()
    return "CNPJ", ""


def _uf_pedida(req):
    inf = next((f for f in req.documento if f.tag.rsplit("}", 1)[-1] == "infCons"), None)
    if inf is None:
        return ""
    for filho in inf:
        if filho.tag.rsplit("}", 1)[-1] == "UF":
            return (filho.text or "").strip()
    return ""


def _registros(tag, valor, uf, quantos):
    """Generated records: one registration per item, all of the same taxpayer."""
    cnpj = valor if tag == "CNPJ" else "12345678000195"
    registros = []
    for i in range(quantos):
        ie = valor if tag == "IE" and i == 0 else "1100%07d" % (4567 + i)
        r = {"IE": ie, "UF": uf, "cSit": 1, "indCredNFe": 1, "indCredCTe": 4,
             "xNome": "EMPRESA TESTE LTDA", "xFant": "LOJA %d" % (i + 1),
             "xRegApur": "NORMAL - REGIME PERIÓDICO DE APURAÇÃO", "CNAE": "4711302",
             "dIniAtiv": "2010-03-0%d" % (i + 1), "dUltSit": "2020-01-15",
             "ender": {"xLgr": "RUA DAS FLORES", "nro": str(100 + i), "xBairro": "CENTRO",
                       "cMun": "3550308", "xMun": "SAO PAULO", "CEP": "01001000"}}
        if tag == "CPF":
            r["CPF"] = valor
        else:
            r["CNPJ"] = cnpj
        registros.append(r)
    return registros


def _inf_cad(r):
    partes = ["<infCad>"]
    for campo in _CAMPOS_CAD:
        if campo in r and r[campo] is not None:
            partes.append("<%s>%s</%s>" % (campo, escape(str(r[campo])), campo))
    ender = r.get("ender")
    if ender:
        partes.append("<ender>")
        for campo in _CAMPOS_ENDER:
            if campo in ender:
                partes.append("<%s>%s</%s>" % (campo, escape(str(ender[campo])), campo))
        partes.append("</ender>")
    partes.append("</infCad>")
    return "".join(partes)


@servico("CadConsultaCadastro4", raiz="ConsCad")
def consulta_cadastro(req, item):
    cfg = req.config
    cstat = rejeicao_comum(req, "2.00", _schema_valido(req), ambiente=False)
    if cstat is None:
        cstat = int(item.get("cStat", 111))
    tag, valor = _identificador(req)
    uf = _uf_pedida(req)
    if cstat == 111:
        registros = _registros(tag, valor, uf, 1)
    elif cstat == 112:
        registros = _registros(tag, valor, uf, 2)
    else:
        registros = []
    if "infCad" in item:
        registros = item["infCad"]

    partes = [
        "<retConsCad %s versao=\"2.00\"><infCons>" % xmlns_nfe(),
        "<verAplic>%s</verAplic>" % escape(cfg.ver_aplic),
        "<cStat>%d</cStat>" % cstat,
        "<xMotivo>%s</xMotivo>" % escape(motivo(cstat, item)),
        "<UF>%s</UF>" % escape(uf or "SP"),
    ]
    if valor:
        partes.append("<%s>%s</%s>" % (tag, escape(valor), tag))
    partes.append("<dhCons>%s</dhCons>" % data_hora(agora_brasilia()))
    partes.append("<cUF>%d</cUF>" % _CODIGOS_UF.get((uf or "").upper(), cfg.cuf))
    partes.extend(_inf_cad(r) for r in registros)
    partes.append("</infCons></retConsCad>")
    return "".join(partes)
