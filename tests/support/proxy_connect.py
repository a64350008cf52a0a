#!/usr/bin/env python3
"""A tiny HTTP CONNECT proxy for the HTTPS transport tests.

    proxy_connect.py --port-file PORT --log LOG [--user U --password P]

Listens on 127.0.0.1 (port of its choice, written to --port-file once it accepts), logs each
CONNECT request (request line and headers, one block per tunnel) to --log, and tunnels bytes
only to loopback targets: any other target gets 403. With --user/--password it demands Basic
proxy credentials (407 otherwise). Stops on SIGTERM or when its parent ends, removing the port
file.
"""
import argparse
import base64
import ipaddress
import os
import select
import signal
import socket
import socketserver
import sys
import threading


class Tunel(socketserver.StreamRequestHandler):
    timeout = 30
    rbufsize = 0  # unbuffered: no tunnel byte is left behind in a reader's buffer

    def handle(self):
        linhas = []
        while True:
            linha = self.rfile.readline(8192)
            if not linha or linha in (b"\r\n", b"\n"):
                break
            linhas.append(linha.decode("latin-1").rstrip("\r\n"))
        if not linhas:
            return
        with self.server.trava:
            with open(self.server.log, "a", encoding="utf-8") as f:
                f.write("\n".join(linhas) + "\n\n")
        partes = linhas[0].split()
        if len(partes) != 3 or partes[0].upper() != "CONNECT":
            self._responder(405, "Method Not Allowed")
            return
        if self.server.credenciais:
            esperado = "Basic " + base64.b64encode(self.server.credenciais.encode()).decode()
            dado = ""
            for l in linhas[1:]:
                nome, _, valor = l.partition(":")
                if nome.strip().lower() == "proxy-authorization":
                    dado = valor.strip()
            if dado != esperado:
                self._responder(407, "Proxy Authentication Required",
                                'Proxy-Authenticate: Basic realm="teste"\r\n')
                return
        host, _, porta = partes[1].rpartition(":")
        host = host.strip("[]")
        try:
            if host != "localhost" and not ipaddress.ip_address(host).is_loopback:
                raise ValueError
        except ValueError:
            self._responder(403, "Forbidden")
            return
        try:
            destino = socket.create_connection((host, int(porta)), timeout=10)
        except (OSError, ValueError):
            self._responder(502, "Bad Gateway")
            return
        self._responder(200, "Connection established", fechar=False)
        self._copiar(destino)

    def _responder(self, codigo, texto, extras="", fechar=True):
        corpo = "" if codigo == 200 else "Content-Length: 0\r\n"
        self.wfile.write(("HTTP/1.1 %d %s\r\n%s%s\r\n" % (codigo, texto, extras, corpo)).encode())
        self.wfile.flush()

    def _copiar(self, destino):
        origem = self.connection
        pares = {origem: destino, destino: origem}
        try:
            while not self.server.parar.is_set():
                prontos, _, _ = select.select(list(pares), [], [], 0.2)
                for s in prontos:
                    dados = s.recv(65536)
                    if not dados:
                        return
                    pares[s].sendall(dados)
        except OSError:
            pass
        finally:
            destino.close()


class Proxy(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port-file", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--user")
    p.add_argument("--password", default="")
    a = p.parse_args()
    servidor = Proxy(("127.0.0.1", 0), Tunel)
    servidor.log = a.log
    servidor.trava = threading.Lock()
    servidor.parar = threading.Event()
    servidor.credenciais = "%s:%s" % (a.user, a.password) if a.user else ""
    open(a.log, "a").close()
    parar = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: parar.set())
    signal.signal(signal.SIGINT, lambda *_: parar.set())
    threading.Thread(target=servidor.serve_forever, kwargs={"poll_interval": 0.1},
                     daemon=True).start()
    with open(a.port_file + ".tmp", "w") as f:
        f.write("%d\n" % servidor.server_address[1])
    os.replace(a.port_file + ".tmp", a.port_file)
    pai = os.getppid()
    while not parar.wait(0.5):
        if os.getppid() != pai:
            break  # the test program died: leave nothing behind
    servidor.parar.set()
    servidor.shutdown()
    servidor.server_close()
    try:
        os.unlink(a.port_file)
    except FileNotFoundError:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
