#!/usr/bin/env python3
"""An SMTP server on loopback that goes silent at a chosen step, for the mail time-limit tests.

    servidor_smtp_mudo.py --port-file PORT --modo conexao|ehlo|data|corpo [--marca FILE]

Listens on 127.0.0.1 (a port of its choice, written to --port-file once it accepts), plain
SMTP without TLS or AUTH. Each connection is answered as a server would up to the step, then
nothing more is said (the connection stays open):
    conexao   accepts the connection and never greets
    ehlo      greets, then never answers EHLO
    data      answers EHLO, MAIL and RCPT, then never answers DATA
    corpo     answers DATA with 354, then stops reading the message (the sender's writes stall)
With --marca, FILE is created each time a connection reaches its silent step. Stops on SIGTERM.
"""
import argparse
import os
import signal
import socket
import sys
import threading


def atender(conexao, modo, marca):
    arquivo = conexao.makefile("rb")

    def calar():
        if marca:
            open(marca, "a").close()
        threading.Event().wait()

    def dizer(linha):
        conexao.sendall((linha + "\r\n").encode())

    try:
        if modo == "conexao":
            calar()
        dizer("220 localhost ESMTP")
        for linha in arquivo:
            comando = linha.decode(errors="replace").strip().upper()
            if comando.startswith(("EHLO", "HELO")):
                if modo == "ehlo":
                    calar()
                dizer("250-localhost")
                dizer("250 8BITMIME")
            elif comando.startswith(("MAIL", "RCPT", "RSET", "NOOP")):
                dizer("250 OK")
            elif comando.startswith("DATA"):
                if modo == "data":
                    calar()
                dizer("354 End data with <CR><LF>.<CR><LF>")
                calar()
            elif comando.startswith("QUIT"):
                dizer("221 Bye")
                return
            else:
                dizer("502 Command not implemented")
    except OSError:
        pass


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--port-file", required=True)
    a.add_argument("--modo", required=True, choices=["conexao", "ehlo", "data", "corpo"])
    a.add_argument("--marca")
    o = a.parse_args()
    servidor = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    servidor.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # A small receive buffer, so that a message the server stops reading stalls the sender soon.
    servidor.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    servidor.bind(("127.0.0.1", 0))
    servidor.listen(8)
    with open(o.port_file + ".tmp", "w") as f:
        f.write(str(servidor.getsockname()[1]))
    os.rename(o.port_file + ".tmp", o.port_file)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    while True:
        conexao, _ = servidor.accept()
        threading.Thread(target=atender, args=(conexao, o.modo, o.marca), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
