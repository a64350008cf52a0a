#!/usr/bin/env python3
"""A real SMTP server on loopback for the mail tests (aiosmtpd).

    servidor_smtp.py --port-file PORT --dir DIR [--cert PEM --key KEY] [--user U --password P]

Listens on 127.0.0.1 (a port of its choice, written to --port-file once it accepts). With
--cert/--key it offers STARTTLS and refuses mail and AUTH before it. With --user/--password it
demands AUTH (LOGIN only) with those credentials. Each message received is read back with
Python's email parser and summed up in DIR/NNN.txt (written under another name, then renamed),
one "key: value" per line:
    auth: LOGIN <user>          (or "auth: none")
    tls: yes|no
    mail_from: <address>
    rcpt: <address>             (one line per envelope recipient, in order)
    header <Name>: <decoded value>   (From, To, Cc, Reply-To, Subject, Bcc when present)
    body <content type>: <text as a JSON string>
    attachment: <file name> <bytes in hex>
The message as it arrived goes to DIR/NNN.eml, written before the summary. Stops on SIGTERM.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import signal
import ssl

from aiosmtpd.smtp import SMTP, AuthResult


class Guardar:
    def __init__(self, pasta):
        self.pasta = pasta
        self.n = 0

    async def handle_DATA(self, server, session, envelope):
        self.n += 1
        msg = email.message_from_bytes(envelope.original_content or envelope.content,
                                       policy=email.policy.default)
        linhas = []
        auth = session.auth_data
        linhas.append("auth: " + ((session.mecanismo + " " + auth.login.decode()) if auth else "none"))
        linhas.append("tls: " + ("yes" if session.ssl else "no"))
        linhas.append("mail_from: " + envelope.mail_from)
        linhas += ["rcpt: " + r for r in envelope.rcpt_tos]
        for nome in ("From", "To", "Cc", "Reply-To", "Subject", "Bcc"):
            if msg[nome] is not None:
                linhas.append("header %s: %s" % (nome, str(msg[nome])))
        for parte in msg.walk():
            if parte.is_multipart():
                continue
            if parte.get_content_disposition() == "attachment":
                linhas.append("attachment: %s %s" % (parte.get_filename(),
                                                     parte.get_payload(decode=True).hex()))
            else:
                linhas.append("body %s: %s" % (parte.get_content_type(),
                                               json.dumps(parte.get_content(), ensure_ascii=False)))
        destino = os.path.join(self.pasta, "%03d.txt" % self.n)
        with open(destino[:-4] + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(destino + ".tmp", "w", encoding="utf-8") as f:
            f.write("\n".join(linhas) + "\n")
        os.rename(destino + ".tmp", destino)
        return "250 OK"


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--port-file", required=True)
    a.add_argument("--dir", required=True)
    a.add_argument("--cert")
    a.add_argument("--key")
    a.add_argument("--user")
    a.add_argument("--password")
    o = a.parse_args()

    contexto = None
    if o.cert:
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.load_cert_chain(o.cert, o.key)

    def autenticar(server, session, envelope, mechanism, auth_data):
        ok = (mechanism == "LOGIN" and auth_data.login.decode() == o.user
              and auth_data.password.decode() == o.password)
        session.mecanismo = mechanism
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    guardar = Guardar(o.dir)

    def fabrica():
        opcoes = dict(hostname="localhost", tls_context=contexto,
                      require_starttls=contexto is not None,
                      auth_require_tls=contexto is not None,
                      auth_exclude_mechanism=["PLAIN"])
        if o.user:
            opcoes.update(authenticator=autenticar, auth_required=True)
        return SMTP(guardar, **opcoes)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    servidor = loop.run_until_complete(loop.create_server(fabrica, "127.0.0.1", 0))
    porta = servidor.sockets[0].getsockname()[1]
    with open(o.port_file + ".tmp", "w") as f:
        f.write(str(porta))
    os.rename(o.port_file + ".tmp", o.port_file)
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    loop.run_forever()
    servidor.close()


if __name__ == "__main__":
    main()
