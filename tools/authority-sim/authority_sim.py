#!/usr/bin/env python3
"""Local simulator of a state tax authority's NF-e web services, over HTTPS on loopback.

    authority_sim.py --port-file PORT --log-dir LOGS --cert server.pem --key server.key \
                     --client-ca ca.pem [--control-file SCRIPT.json] [--schemas DIR]
                     [--seed-file SEED.json]

Listens on 127.0.0.1 (a port it picks unless --port is given) and writes the port number to
--port-file once it accepts connections. Requires a client certificate issued by --client-ca
(unless --client-cert optional/none). Every request is logged under --log-dir; answers can be
scripted per service (see authsim/roteiro.py). Stops cleanly on SIGTERM or SIGINT (and, with
--exit-with-parent, when its parent ends), removing the port file. Exit status: 0 after a clean
stop, 2 for bad arguments.
"""
import argparse
import ipaddress
import os
import signal
import ssl
import sys
import threading

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from authsim import services  # noqa: E402
from authsim.registro import Registro  # noqa: E402
from authsim.roteiro import Roteiro  # noqa: E402
from authsim.server import Servidor  # noqa: E402

_VERSOES_TLS = {"1.2": ssl.TLSVersion.TLSv1_2, "1.3": ssl.TLSVersion.TLSv1_3}


def argumentos(argv):
    p = argparse.ArgumentParser(description="Simulador local da autoridade fiscal (NF-e)")
    p.add_argument("--host", default="127.0.0.1", help="loopback address to listen on")
    p.add_argument("--port", type=int, default=0, help="0: any free port")
    p.add_argument("--port-file", required=True)
    p.add_argument("--log-dir", required=True)
    p.add_argument("--cert", required=True, help="server certificate (PEM, chain allowed)")
    p.add_argument("--key", required=True, help="server private key (PEM)")
    p.add_argument("--client-ca", help="authorities of the client certificates (PEM)")
    p.add_argument("--client-cert", choices=("required", "optional", "none"), default="required")
    p.add_argument("--control-file", help="JSON script of answers, read again when it changes")
    p.add_argument("--schemas", help="folder of the official schemas; enables schema checks")
    p.add_argument("--seed-file", help="JSON of known protocols and events, read again when it "
                   "changes (see authsim/memoria.py)")
    p.add_argument("--keys-file", help="JSON of access keys the authority knows as authorized, "
                   "read again when it changes (see authsim/chaves.py)")
    p.add_argument("--uf", type=int, default=35, help="IBGE code of the state served")
    p.add_argument("--csc", action="append", default=[], metavar="ID:CODIGO",
                   help="a CSC the issuers hold registered (repeatable): the QR code of each "
                        "NFC-e is checked against it (462 unknown id, 464 wrong hash)")
    p.add_argument("--tls-min", choices=sorted(_VERSOES_TLS), default="1.2")
    p.add_argument("--tls-max", choices=sorted(_VERSOES_TLS), default="1.3")
    p.add_argument("--exit-with-parent", action="store_true",
                   help="stop when the process that started this one ends")
    p.add_argument("--verbose", action="store_true")
    a = p.parse_args(argv)
    try:
        if not ipaddress.ip_address(a.host).is_loopback:
            p.error("--host must be a loopback address")
    except ValueError:
        p.error("--host must be a loopback IP address")
    if a.client_cert != "none" and not a.client_ca:
        p.error("--client-ca is needed unless --client-cert none")
    return a


def contexto_tls(a):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = _VERSOES_TLS[a.tls_min]
    ctx.maximum_version = _VERSOES_TLS[a.tls_max]
    ctx.load_cert_chain(a.cert, a.key)
    if a.client_cert != "none":
        ctx.load_verify_locations(cafile=a.client_ca)
        ctx.verify_mode = ssl.CERT_REQUIRED if a.client_cert == "required" else ssl.CERT_OPTIONAL
    return ctx


def gravar_porta(arquivo, porta):
    with open(arquivo + ".tmp", "w", encoding="ascii") as f:
        f.write("%d\n" % porta)
    os.replace(arquivo + ".tmp", arquivo)


def main(argv=None):
    a = argumentos(argv)
    cscs = {}
    for item in a.csc:
        ident, _, codigo = item.partition(":")
        cscs[int(ident)] = codigo
    config = services.Configuracao(cuf=a.uf, schemas=a.schemas, ca_clientes=a.client_ca,
                                   semente=a.seed_file, chaves=a.keys_file, cscs=cscs)
    servidor = Servidor((a.host, a.port), contexto_tls(a), Roteiro(a.control_file),
                        Registro(a.log_dir), config, detalhar=a.verbose)
    parar = threading.Event()
    pai = os.getppid()

    def ao_sinal(_sinal, _quadro):
        parar.set()

    signal.signal(signal.SIGTERM, ao_sinal)
    signal.signal(signal.SIGINT, ao_sinal)

    linha = threading.Thread(target=servidor.serve_forever, kwargs={"poll_interval": 0.1},
                             daemon=True)
    linha.start()
    gravar_porta(a.port_file, servidor.server_address[1])
    try:
        while not parar.wait(0.5):
            if a.exit_with_parent and os.getppid() != pai:
                break  # a test program that died leaves no server behind
    finally:
        servidor.parar.set()        # ends scripted delays at once
        servidor.shutdown()
        servidor.server_close()
        try:
            os.unlink(a.port_file)
        except FileNotFoundError:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
