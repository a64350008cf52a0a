#!/usr/bin/env python3
"""A plain-HTTP repository of certificate authorities on 127.0.0.1, as the signers' AIA
addresses name them, for the tests of the fetch of missing authorities. It serves the files of
--dir by name, and misbehaves on purpose under a first path segment:
  /lento/<name>       answers nothing for a minute
  /grande/<name>      sends 32 MiB of zeros, without a length
  /outro-host/<name>  302 to http://localhost:<port>/<name> (another host name, same machine)
  /mesmo-host/<name>  302 to /<name>
  /sujo/<name>        302 to another host, the target written to deceive whoever reads it: a
                      right-to-left override, terminal escapes, bytes that are no UTF-8, 70,000
                      bytes in all
  /tarde/<name>       serves the file after 0.7 s
  /portal/<name>      200 with an HTML page, as a captive portal or a proxy answers
  /fecha/<name>       closes the connection without a word
  /lixo/<name>        answers a line that is no HTTP
Every request's path goes to --log (a line each, as it arrives).
The port it listens on (--port when that one is free, else any) goes to --port-file once it
accepts connections."""
import argparse
import http.server
import os
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--port", type=int, default=0, help="the port to listen on, when free")
    args = ap.parse_args()
    pasta = os.path.abspath(args.dir)
    trava = threading.Lock()

    class Repositorio(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            with trava, open(args.log, "a") as log:
                log.write(self.path + "\n")
            partes = self.path.lstrip("/").split("/", 1)
            modo, nome = (partes[0], partes[1]) if len(partes) == 2 else ("", partes[0])
            try:
                if modo == "lento":
                    time.sleep(60)
                    return
                if modo == "grande":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/pkix-cert")
                    self.end_headers()
                    bloco = b"\0" * 65536
                    for _ in range(512):
                        self.wfile.write(bloco)
                    return
                if modo == "fecha":
                    self.close_connection = True
                    return
                if modo == "lixo":
                    self.wfile.write(b"SSH-2.0-OpenSSH\r\n\r\n")
                    self.close_connection = True
                    return
                if modo == "portal":
                    corpo = b"<html><body>Entre na rede da loja</body></html>"
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html")
                    self.send_header("Content-Length", str(len(corpo)))
                    self.end_headers()
                    self.wfile.write(corpo)
                    return
                if modo == "tarde":
                    time.sleep(0.7)
                if modo == "sujo":
                    alvo = (b"http://outro.teste/\xe2\x80\xae" + "ADILÁV ARUTANISSA".encode() +
                            b"\x1b[2J\x1b]0;titulo\x07\xff\xfe/")
                    alvo += b"A" * (70000 - len(alvo))
                    self.send_response(302)
                    # send_header writes Latin-1: each character one byte, as the server chose them
                    self.send_header("Location", alvo.decode("latin-1"))
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if modo in ("outro-host", "mesmo-host"):
                    destino = ("http://localhost:%d/%s" % (self.server.server_address[1], nome)
                               if modo == "outro-host" else "/" + nome)
                    self.send_response(302)
                    self.send_header("Location", destino)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                arquivo = os.path.join(pasta, os.path.basename(nome))
                if not os.path.isfile(arquivo):
                    self.send_error(404)
                    return
                with open(arquivo, "rb") as f:
                    corpo = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/pkix-cert")
                self.send_header("Content-Length", str(len(corpo)))
                self.end_headers()
                self.wfile.write(corpo)
            except (BrokenPipeError, ConnectionResetError):
                pass

    try:
        servidor = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Repositorio)
    except OSError:  # the port asked for is taken: any other
        servidor = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Repositorio)
    servidor.daemon_threads = True
    temporario = args.port_file + ".tmp"
    with open(temporario, "w") as f:
        f.write(str(servidor.server_address[1]))
    os.rename(temporario, args.port_file)
    servidor.serve_forever()


if __name__ == "__main__":
    main()
