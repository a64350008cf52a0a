#!/usr/bin/env python3
"""An SMTP server on loopback that goes silent at a chosen step, for the mail time-limit tests.

    servidor_smtp_mudo.py --port-file PORT --modo lotado|conexao|ehlo|auth|data|corpo|fim [--marca FILE]

Listens on 127.0.0.1 (a port of its choice, written to --port-file once it accepts), plain
SMTP without TLS or AUTH. Each connection is answered as a server would up to the step, then
nothing more is said (the connection stays open):
    lotado    never accepts: its queue of pending connections is kept full, so that a new
              connection is never completed (the client's connect waits)
    conexao   accepts the connection and never greets
    ehlo      greets, then never answers EHLO
    auth      offers AUTH LOGIN in its EHLO answer, then never answers AUTH
    data      answers EHLO, MAIL and RCPT, then never answers DATA
    corpo     answers DATA with 354, then stops reading the message (the sender's writes stall)
    fim       reads the whole message, then never answers its final "."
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
                if modo == "auth":
                    dizer("250-AUTH LOGIN")
                dizer("250 8BITMIME")
            elif comando.startswith("AUTH"):
                calar()
            elif comando.startswith(("MAIL", "RCPT", "RSET", "NOOP")):
                dizer("250 OK")
            elif comando.startswith("DATA"):
                if modo == "data":
                    calar()
                dizer("354 End data with <CR><LF>.<CR><LF>")
                if modo == "fim":
                    for linha in arquivo:
                        if linha in (b".\r\n", b".\n"):
                            break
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
    a.add_argument("--modo", required=True, choices=["lotado", "conexao", "ehlo", "auth", "data", "corpo", "fim"])
    a.add_argument("--marca")
    o = a.parse_args()
    servidor = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    servidor.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    # A small receive buffer, so that a message the server stops reading stalls the sender soon.
    servidor.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    servidor.bind(("127.0.0.1", 0))
    servidor.listen(0 if o.modo == "lotado" else 8)
    porta = servidor.getsockname()[1]
    ocupantes = []
    if o.modo == "lotado":
        # Connections of its own fill the queue; the kernel drops the handshakes of any other.
        for _ in range(1):
            c = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            c.settimeout(0.5)
            try:
                c.connect(("127.0.0.1", porta))
            except OSError:
                pass
            ocupantes.append(c)
        if o.marca:
            open(o.marca, "a").close()
    with open(o.port_file + ".tmp", "w") as f:
        f.write(str(porta))
    os.rename(o.port_file + ".tmp", o.port_file)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    if o.modo == "lotado":
        threading.Event().wait()
    while True:
        conexao, _ = servidor.accept()
        threading.Thread(target=atender, args=(conexao, o.modo, o.marca), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
