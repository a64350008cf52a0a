"""NFeRecepcaoEvento4: envEvento -> retEnvEvento.

The lote as a whole, with a schema folder: the message against the schema of its first
event's kind (envEventoCancNFe, envCCe, envConfRecebto ...; envEvento for the kinds without
one) and each detEvento against the schema of its own kind (e110111 ...): 215 for any
failure, and nothing is registered. A version other than 1.00: 239. Otherwise the lote is
processed (128 "Lote de Evento Processado") and each evento judged alone, in order:

    297  its signature does not verify (xmlsec1, the certificate chained to --client-ca)
    252  its environment is not the simulator's
    236  the key's check digit is wrong
    250  a kind the key's state receives (cancellation, correction letter, substitution,
         extension requests) addressed to another authority (cOrgao)
    573  an event with the same Id is already registered
    then by kind:
      cancellation (110111), substitution cancellation (110112): 217 unknown key, 218 key
      already cancelled, 222 protocol other than the authorization's; a substitution whose
      chNFeRef is not another key the authority holds authorized: 686 (a status of this
      simulator's own); else 135, or for a cancellation later than the deadline after the
      authorization (30 minutes for an NFC-e, 24 hours for an NF-e) 155, for a substitution
      later than 168 hours 501; the key becomes cancelled (cStat 101);
      correction letter, extension requests and their cancellations: 217 unknown key, 218
      cancelled key, else 135;
      every other kind: 135 for a known key, 136 for an unknown one.

An accepted event (135, 136, 155) is registered with its protocol (chaves.py) and, as its
procEventoNFe, in memoria.py, where the consultation finds it. The keys the authority knows come from
the authorization service or from the seed (--keys-file, POST /_sim/chaves).

Scripted item: "cStat" (and "xMotivo") answers the lote with that status, unprocessed;
"eventos": [{"cStat": 155, "xMotivo": "..."}, ...] gives the evento at that position its
status whatever the checks say (an accepted one is registered as above).
"""
import re
import sys
import xml.etree.ElementTree as ET
from datetime import datetime, timedelta
from xml.sax.saxutils import escape

from .. import chaves, memoria, verificacoes
from ..soap import NS_NFE, nome_local, texto_filho
from . import agora_brasilia, data_hora, servico, xmlns_nfe

MOTIVOS = {
    128: "Lote de Evento Processado",
    135: "Evento registrado e vinculado a NF-e",
    136: "Evento registrado, mas não vinculado a NF-e",
    155: "Cancelamento homologado fora de prazo",
    215: "Rejeição: Falha no schema XML",
    217: "Rejeição: NF-e não consta na base de dados da SEFAZ",
    218: "Rejeição: NF-e já está cancelada na base de dados da SEFAZ",
    222: "Rejeição: Protocolo de Autorização de Uso difere do cadastrado",
    236: "Rejeição: Chave de Acesso com dígito verificador inválido",
    239: "Rejeição: Cabeçalho - Versão do arquivo XML não suportada",
    250: "Rejeição: UF diverge da UF autorizadora",
    252: "Rejeição: Ambiente informado diverge do Ambiente de recebimento",
    297: "Rejeição: Assinatura difere do calculado",
    501: "Rejeição: Prazo de cancelamento superior ao previsto na Legislação",
    573: "Rejeição: Duplicidade de Evento",
    686: "Rejeição: NFC-e substituta não consta autorizada na base de dados da SEFAZ",
}
ACEITOS = (135, 136, 155)

CANCELAMENTOS = ("110111", "110112")
# Kinds that need the document at the authority of its state.
DA_UF = CANCELAMENTOS + ("110110", "111500", "111501", "111502", "111503")

# The message schema of each kind that has one of its own.
SCHEMA_MENSAGEM = {
    "110110": "envCCe",
    "110111": "envEventoCancNFe",
    "110112": "envEventoCancSubst",
    "110130": "envEventoEntregaNFe",
    "110131": "envEventoCancEntregaNFe",
    "110150": "envEventoAtorInteressado",
    "110192": "envEventoInsucessoNFe",
    "110193": "envEventoCancInsucessoNFe",
    "110750": "envEventoEConf",
    "110751": "envEventoCancEConf",
    "210200": "envConfRecebto",
    "210210": "envConfRecebto",
    "210220": "envConfRecebto",
    "210240": "envConfRecebto",
}

ORGAOS = {11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 35, 41,
          42, 43, 50, 51, 52, 53, 90, 91, 92}

_EVENTO = re.compile(r"<(?:[\w.-]+:)?evento[\s>].*?</(?:[\w.-]+:)?evento>", re.DOTALL)
_DETALHE = re.compile(r"(<(?:[\w.-]+:)?detEvento\b[^>]*>)(.*)</(?:[\w.-]+:)?detEvento>", re.DOTALL)


def _motivo(cstat, dados=None):
    return (dados or {}).get("xMotivo") or MOTIVOS.get(cstat, "Rejeição: código %d" % cstat)


def _modelo(chave):
    return chave[20:22] if len(chave) == 44 else ""


def _dv_confere(chave):
    if not re.fullmatch(r"[0-9]{44}", chave):
        return False
    soma, peso = 0, 2
    for c in reversed(chave[:43]):
        soma += int(c) * peso
        peso = 2 if peso == 9 else peso + 1
    resto = soma % 11
    return int(chave[43]) == (0 if resto < 2 else 11 - resto)


def _sozinho(evento_xml):
    """The evento as a document of its own: the NF-e namespace declared on it when it relied on
    the lote's (the signed infEvento canonicalises the same either way)."""
    inicio = evento_xml.index(">")
    if "xmlns=" in evento_xml[:inicio]:
        return evento_xml
    nome = re.match(r"<([\w.:-]+)", evento_xml).group(1)
    return '<%s xmlns="%s"%s' % (nome, NS_NFE, evento_xml[len(nome) + 1:])


def _schema(pasta, nome, versao):
    return verificacoes.arquivo_schema(pasta, nome, versao)


def _conferir_schemas(req, eventos):
    """"" when the message and each detail pass their kind's schemas; else the reason."""
    pasta = req.config.schemas
    if not pasta:
        return ""
    primeiro = eventos[0] if eventos else None
    tipo = primeiro["tpEvento"] if primeiro else ""
    nome = SCHEMA_MENSAGEM.get(tipo, "envEvento")
    if tipo == "110140" and _modelo(primeiro["chNFe"]) == "55":
        nome = "envEPEC"
    xsd = _schema(pasta, nome, req.versao()) or _schema(pasta, "envEvento", req.versao())
    if xsd is None:
        return "schema envEvento_v%s.xsd não encontrado" % req.versao()
    ok, erros = verificacoes.validar_schema(req.documento_xml, xsd)
    if not ok:
        return erros
    for e in eventos:
        m = _DETALHE.search(e["xml"])
        if m is None:
            return "evento sem detEvento"
        inicio, conteudo = m.group(1), m.group(2)
        if "xmlns=" not in inicio:
            inicio = inicio[:-1] + ' xmlns="%s">' % NS_NFE
        detalhe = "%s%s</detEvento>" % (inicio, conteudo)
        sufixo = ""
        if e["tpEvento"] == "110140":
            sufixo = "NFCe" if _modelo(e["chNFe"]) == "65" else "NFe"
        versao = re.search(r'versao="([^"]*)"', inicio)
        xsd = _schema(pasta, "e%s%s" % (e["tpEvento"], sufixo), versao.group(1) if versao else "")
        if xsd is None:
            return "sem schema para o evento %s" % e["tpEvento"]
        ok, erros = verificacoes.validar_schema(detalhe, xsd)
        if not ok:
            return erros
    return ""


def _ler_eventos(req):
    eventos = []
    for m in _EVENTO.finditer(req.documento_xml):
        texto = _sozinho(m.group(0))
        raiz = ET.fromstring(texto.encode("utf-8"))
        inf = next((f for f in raiz if nome_local(f.tag) == "infEvento"), None)
        campo = (lambda n: texto_filho(inf, n) or "") if inf is not None else (lambda n: "")
        det = next((f for f in inf if nome_local(f.tag) == "detEvento"), None) if inf is not None else None
        eventos.append({
            "xml": texto,
            "Id": inf.get("Id", "") if inf is not None else "",
            "cOrgao": campo("cOrgao"),
            "tpAmb": campo("tpAmb"),
            "chNFe": campo("chNFe"),
            "tpEvento": campo("tpEvento"),
            "nSeqEvento": campo("nSeqEvento"),
            "descEvento": (texto_filho(det, "descEvento") or "") if det is not None else "",
            "nProt": (texto_filho(det, "nProt") or "") if det is not None else "",
            "chNFeRef": (texto_filho(det, "chNFeRef") or "") if det is not None else "",
        })
    return eventos


def _fora_do_prazo(registro, chave, agora, prazo=None):
    texto = registro.get("dhRecbto")
    if not texto:
        return False
    try:
        autorizada = datetime.fromisoformat(texto)
    except ValueError:
        return False
    if autorizada.tzinfo is None:
        autorizada = autorizada.replace(tzinfo=agora.tzinfo)
    if prazo is None:
        prazo = timedelta(minutes=30) if _modelo(chave) == "65" else timedelta(hours=24)
    return agora - autorizada > prazo


def _julgar(req, e, agora):
    """The status of one evento by the checks above (the caller holds the state's lock)."""
    cfg = req.config
    ok, erros = verificacoes.verificar_assinatura(e["xml"], NS_NFE + ":infEvento", cfg.ca_clientes)
    if not ok:
        sys.stderr.write("authority-sim: assinatura do evento %s: %s\n" % (e["Id"], erros))
        return 297
    if e["tpAmb"] != str(cfg.tp_amb):
        return 252
    chave = e["chNFe"]
    if not _dv_confere(chave):
        return 236
    tipo = e["tpEvento"]
    if tipo in DA_UF and e["cOrgao"] != chave[:2]:
        return 250
    if chaves.evento(req.estado, e["Id"]) is not None:
        return 573
    registro = chaves.registro(req.estado, chave)
    if tipo in DA_UF:
        if registro is None:
            return 217
        if registro.get("cStat") == 101:
            return 218
    if tipo in CANCELAMENTOS:
        if e["nProt"] != registro.get("nProt"):
            return 222
        if tipo == "110112":
            substituta = chaves.registro(req.estado, e["chNFeRef"])
            if e["chNFeRef"] == chave or substituta is None or substituta.get("cStat") != 100:
                return 686
            return 501 if _fora_do_prazo(registro, chave, agora, timedelta(hours=168)) else 135
        return 155 if _fora_do_prazo(registro, chave, agora) else 135
    return 135 if registro is not None else 136


def _ret_evento(req, e, cstat, xmotivo, nprot, agora):
    cfg = req.config
    orgao = int(e["cOrgao"]) if e["cOrgao"].isdigit() and int(e["cOrgao"]) in ORGAOS else cfg.cuf
    partes = ['<retEvento versao="1.00">']
    partes.append('<infEvento Id="ID%s">' % nprot if nprot else "<infEvento>")
    partes += [
        "<tpAmb>%d</tpAmb>" % cfg.tp_amb,
        "<verAplic>%s</verAplic>" % escape(cfg.ver_aplic),
        "<cOrgao>%d</cOrgao>" % orgao,
        "<cStat>%d</cStat>" % cstat,
        "<xMotivo>%s</xMotivo>" % escape(xmotivo),
    ]
    # Echoed only when they are what the answer's schema allows.
    if re.fullmatch(r"[0-9]{44}", e["chNFe"]):
        partes.append("<chNFe>%s</chNFe>" % e["chNFe"])
    if re.fullmatch(r"[0-9]{6}", e["tpEvento"]):
        partes.append("<tpEvento>%s</tpEvento>" % e["tpEvento"])
    if 5 <= len(e["descEvento"]) <= 60:
        partes.append("<xEvento>%s</xEvento>" % escape(e["descEvento"]))
    if re.fullmatch(r"[1-9][0-9]?", e["nSeqEvento"]):
        partes.append("<nSeqEvento>%s</nSeqEvento>" % e["nSeqEvento"])
    partes.append("<dhRegEvento>%s</dhRegEvento>" % data_hora(agora))
    if nprot:
        partes.append("<nProt>%s</nProt>" % nprot)
    partes.append("</infEvento></retEvento>")
    return "".join(partes)


def _resposta(req, eventos, cstat, xmotivo, retornos=()):
    cfg = req.config
    orgao = cfg.cuf
    if eventos and eventos[0]["cOrgao"].isdigit() and int(eventos[0]["cOrgao"]) in ORGAOS:
        orgao = int(eventos[0]["cOrgao"])
    id_lote = req.campo("idLote") or ""
    return "".join([
        '<retEnvEvento %s versao="1.00">' % xmlns_nfe(),
        "<idLote>%s</idLote>" % (id_lote if re.fullmatch(r"[0-9]{1,15}", id_lote) else "0"),
        "<tpAmb>%d</tpAmb>" % cfg.tp_amb,
        "<verAplic>%s</verAplic>" % escape(cfg.ver_aplic),
        "<cOrgao>%d</cOrgao>" % orgao,
        "<cStat>%d</cStat>" % cstat,
        "<xMotivo>%s</xMotivo>" % escape(xmotivo),
    ] + list(retornos) + ["</retEnvEvento>"])


@servico("NFeRecepcaoEvento4", raiz="envEvento")
def recepcao_evento(req, item):
    eventos = _ler_eventos(req)
    if "cStat" in item:
        cstat = int(item["cStat"])
        return _resposta(req, eventos, cstat, _motivo(cstat, item))
    erro = _conferir_schemas(req, eventos)
    if erro:
        sys.stderr.write("authority-sim: envEvento fora do schema: %s\n" % erro)
        return _resposta(req, eventos, 215, MOTIVOS[215])
    if req.versao() != "1.00":
        return _resposta(req, eventos, 239, MOTIVOS[239])

    roteiro = item.get("eventos") or []
    agora = agora_brasilia()
    retornos = []
    with req.estado.trava:
        for k, e in enumerate(eventos):
            forcado = roteiro[k] if k < len(roteiro) else None
            cstat = int(forcado["cStat"]) if forcado and "cStat" in forcado else _julgar(req, e, agora)
            nprot = ""
            if cstat in ACEITOS:
                nprot = chaves.novo_protocolo(req.estado, req.config.cuf, agora.year)
            ret = _ret_evento(req, e, cstat, _motivo(cstat, forcado), nprot, agora)
            retornos.append(ret)
            if cstat not in ACEITOS:
                continue
            chaves.registrar_evento(req.estado, e["Id"], {
                "chNFe": e["chNFe"], "tpEvento": e["tpEvento"], "nSeqEvento": e["nSeqEvento"],
                "cStat": cstat, "nProt": nprot, "dhRegEvento": data_hora(agora),
                "evento": e["xml"], "retEvento": ret,
            })
            registro = chaves.registro(req.estado, e["chNFe"])
            if e["tpEvento"] in CANCELAMENTOS and registro is not None:
                registro["cStat"] = 101
            # The consultation answers the key's events from memoria.py.
            memoria.guardar_evento(req.estado, e["chNFe"], memoria.proc_evento_de(e["xml"], ret))
    return _resposta(req, eventos, 128, MOTIVOS[128], retornos)
