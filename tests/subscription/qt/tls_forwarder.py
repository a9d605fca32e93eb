"""HTTPS in front of a server on loopback, for the tests: takes TLS connections on 127.0.0.1:--port
with --cert and --key and passes each one's bytes, decrypted, to 127.0.0.1:--to and back."""

import argparse
import os
import socket
import ssl
import threading


def pipe(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        for end in (source, target):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def serve(client, to):
    try:
        upstream = socket.create_connection(("127.0.0.1", to))
    except OSError:
        client.close()
        return
    threading.Thread(target=pipe, args=(client, upstream), daemon=True).start()
    pipe(upstream, client)
    upstream.close()
    client.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--to", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    parent = os.getppid()
    while os.getppid() == parent:
        listener.settimeout(1.0)
        try:
            raw, _ = listener.accept()
        except socket.timeout:
            continue
        try:
            raw.settimeout(10.0)
            client = context.wrap_socket(raw, server_side=True)
            client.settimeout(None)
        except (ssl.SSLError, OSError):
            raw.close()  # a client that refused the certificate
            continue
        threading.Thread(target=serve, args=(client, args.to), daemon=True).start()


if __name__ == "__main__":
    main()
