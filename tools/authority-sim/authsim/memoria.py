"""What the authority remembers of each document, by access key: its authorization protocol
(the protNFe element as it was answered) and its processed events (procEventoNFe elements, in
the order they were registered). The consultation answers from here; the services that
authorize documents and register events keep what they answered here too:

    memoria.guardar_protocolo(req.estado, chave, prot_nfe_xml)
    memoria.guardar_evento(req.estado, chave, proc_evento_xml)

Tests may also seed it from a JSON file (--seed-file), read again whenever its content
changes; its entries are added to what the simulator already remembers (a key given again
replaces its protocol; an event Id given again replaces that event):

    {"protocolos": [
        {"chave": "3524...", "protNFe": "<protNFe versao=\\"4.00\\">...</protNFe>"},
        {"chave": "3524...", "nProt": "135240000000001", "digVal": "...", "cStat": 100,
         "xMotivo": "Autorizado o uso da NF-e", "dhRecbto": "2024-05-06T10:20:30-03:00"}],
     "eventos": [
        {"chave": "3524...", "procEventoNFe": "<procEventoNFe ...>...</procEventoNFe>"},
        {"chave": "3524...", "evento": "<evento ...>(signed)</evento>", "nProt": "...",
         "cStat": 135, "xMotivo": "...", "dhRegEvento": "..."}]}

The second form of each builds the element the way the authority answers it (the protocol
with Id "ID" + nProt; the event with its retEvento); the texts are kept as given.
"""
import json
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

from . import chaves
from .soap import NS_NFE, nome_local, texto_filho

_PROTOCOLOS = "protocolos"
_EVENTOS = "eventos"
_SEMENTE = "semente_lida"

MOTIVO_AUTORIZADO = "Autorizado o uso da NF-e"
MOTIVO_EVENTO = "Evento registrado e vinculado a NF-e"


def guardar_protocolo(estado, chave, prot_xml):
    with estado.trava:
        estado.dados.setdefault(_PROTOCOLOS, {})[chave] = prot_xml


def guardar_evento(estado, chave, proc_evento_xml):
    """Adds the event, or replaces the one of the same Id."""
    ident = _id_do_evento(proc_evento_xml)
    with estado.trava:
        lista = estado.dados.setdefault(_EVENTOS, {}).setdefault(chave, [])
        for i, atual in enumerate(lista):
            if ident and _id_do_evento(atual) == ident:
                lista[i] = proc_evento_xml
                return
        lista.append(proc_evento_xml)


def protocolo(estado, chave, semente=None):
    """The protNFe text of the key, or None."""
    _ler_semente(estado, semente)
    with estado.trava:
        return estado.dados.get(_PROTOCOLOS, {}).get(chave)


def eventos(estado, chave, semente=None):
    """The procEventoNFe texts of the key, in registration order."""
    _ler_semente(estado, semente)
    with estado.trava:
        return list(estado.dados.get(_EVENTOS, {}).get(chave, []))


def cancelada(proc_eventos):
    """Whether one of the events is a registered cancellation (or cancellation by
    substitution)."""
    for texto in proc_eventos:
        raiz = ET.fromstring(texto.encode("utf-8"))
        for ret in raiz.iter("{%s}retEvento" % NS_NFE):
            inf = ret.find("{%s}infEvento" % NS_NFE)
            if inf is None:
                continue
            if texto_filho(inf, "tpEvento") in ("110111", "110112") and \
                    texto_filho(inf, "cStat") in ("135", "155"):
                return True
    return False


def prot_nfe(chave, n_prot, dig_val, dh_recbto, cstat=100, x_motivo=MOTIVO_AUTORIZADO,
             tp_amb=2, ver_aplic="SP_NFE_PL009_V4"):
    """A protNFe as the authority answers it."""
    return ('<protNFe versao="4.00"><infProt Id="ID%s"><tpAmb>%s</tpAmb>'
            "<verAplic>%s</verAplic><chNFe>%s</chNFe><dhRecbto>%s</dhRecbto>"
            "<nProt>%s</nProt><digVal>%s</digVal><cStat>%d</cStat><xMotivo>%s</xMotivo>"
            "</infProt></protNFe>") % (
        escape(n_prot), tp_amb, escape(ver_aplic), escape(chave), escape(dh_recbto),
        escape(n_prot), escape(dig_val), cstat, escape(x_motivo))


def proc_evento(evento_xml, n_prot, dh_reg_evento, cstat=135, x_motivo=MOTIVO_EVENTO,
                tp_amb=2, ver_aplic="SP_NFE_PL009_V4"):
    """The processed event: the signed evento as received, then the authority's retEvento."""
    evento = ET.fromstring(evento_xml.encode("utf-8"))
    inf = next(f for f in evento if nome_local(f.tag) == "infEvento")
    tp_evento = texto_filho(inf, "tpEvento") or ""
    det = next((f for f in inf if nome_local(f.tag) == "detEvento"), None)
    x_evento = (texto_filho(det, "descEvento") if det is not None else None) or "Evento"
    ret = ("<retEvento versao=\"1.00\"><infEvento Id=\"ID%s\"><tpAmb>%s</tpAmb>"
           "<verAplic>%s</verAplic><cOrgao>%s</cOrgao><cStat>%d</cStat><xMotivo>%s</xMotivo>"
           "<chNFe>%s</chNFe><tpEvento>%s</tpEvento><xEvento>%s</xEvento>"
           "<nSeqEvento>%s</nSeqEvento><dhRegEvento>%s</dhRegEvento><nProt>%s</nProt>"
           "</infEvento></retEvento>") % (
        escape(n_prot), tp_amb, escape(ver_aplic), escape(texto_filho(inf, "cOrgao") or ""),
        cstat, escape(x_motivo), escape(texto_filho(inf, "chNFe") or ""), escape(tp_evento),
        escape((x_evento + " registrado")[:60]),
        escape(texto_filho(inf, "nSeqEvento") or "1"), escape(dh_reg_evento), escape(n_prot))
    return '<procEventoNFe versao="1.00" xmlns="%s">%s%s</procEventoNFe>' % (
        NS_NFE, evento_xml, ret)


def proc_evento_de(evento_xml, ret_evento_xml):
    """The processed event from the signed evento and the retEvento the authority answered."""
    return '<procEventoNFe versao="1.00" xmlns="%s">%s%s</procEventoNFe>' % (
        NS_NFE, evento_xml, ret_evento_xml)


def _id_do_evento(proc_evento_xml):
    try:
        raiz = ET.fromstring(proc_evento_xml.encode("utf-8"))
    except ET.ParseError:
        return None
    for inf in raiz.iter("{%s}infEvento" % NS_NFE):
        if inf.get("Id", "").startswith("ID") and len(inf.get("Id")) == 54:
            return inf.get("Id")
    return None


def _texto_em(raiz, nome):
    for f in raiz.iter():
        if nome_local(f.tag) == nome:
            return f.text or ""
    return ""


def _ler_semente(estado, arquivo):
    if not arquivo:
        return
    try:
        with open(arquivo, "rb") as f:
            conteudo = f.read()
    except FileNotFoundError:
        return
    with estado.trava:
        if estado.dados.get(_SEMENTE) == conteudo:
            return
        estado.dados[_SEMENTE] = conteudo
    if not conteudo.strip():
        return
    dados = json.loads(conteudo.decode("utf-8"))
    for p in dados.get(_PROTOCOLOS, []):
        texto = p.get("protNFe") or prot_nfe(
            p["chave"], p["nProt"], p.get("digVal", ""), p["dhRecbto"], int(p.get("cStat", 100)),
            p.get("xMotivo", MOTIVO_AUTORIZADO))
        guardar_protocolo(estado, p["chave"], texto)
        # The event services judge cancellations against the same key.
        with estado.trava:
            if chaves.registro(estado, p["chave"]) is None:
                raiz = ET.fromstring(texto.encode("utf-8"))
                chaves.autorizar(estado, p["chave"], _texto_em(raiz, "nProt"),
                                 _texto_em(raiz, "dhRecbto"), int(_texto_em(raiz, "cStat") or 100))
    for e in dados.get(_EVENTOS, []):
        texto = e.get("procEventoNFe") or proc_evento(
            e["evento"], e["nProt"], e["dhRegEvento"], int(e.get("cStat", 135)),
            e.get("xMotivo", MOTIVO_EVENTO))
        guardar_evento(estado, e["chave"], texto)

