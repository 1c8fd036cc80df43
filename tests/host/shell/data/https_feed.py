#!/usr/bin/env python3
# A loopback https server for the update fetcher's tests: makes its own
# certificate for 127.0.0.1 (written to argv[1] for the client to trust),
# prints its port, and serves /feed, /big and redirects /to-http, /to-feed.
import http.server, os, ssl, subprocess, sys, tempfile

folder = tempfile.mkdtemp()
key, cert = os.path.join(folder, "key.pem"), sys.argv[1]
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/feed":
            body = b'{"version":"2.1","page":"https://example.org/dl"}'
        elif self.path == "/big":
            body = b" " * (70 * 1024)
        else:
            target = {"/to-http": "http://127.0.0.1:%d/feed" % port, "/to-feed": "/feed"}.get(self.path)
            self.send_response(302 if target else 404)
            if target:
                self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
port = server.server_address[1]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(port, flush=True)
server.serve_forever()
