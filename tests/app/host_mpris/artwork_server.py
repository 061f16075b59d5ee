#!/usr/bin/env python3
"""An HTTP server on 127.0.0.1 for the bridge's artwork tests; prints its port, then serves:

    /cover.jpg        the file given as the first argument, as image/jpeg
    /stall            the headers, then nothing for a minute
    /huge             20 MB of zeros
    /text             a page of text, not an image
    /to-file          a redirect to file:///etc/passwd
    /to-cover         a redirect to /cover.jpg
"""
import http.server
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, body, kind="application/octet-stream"):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        if self.path == "/cover.jpg":
            with open(sys.argv[1], "rb") as cover:
                self.send(cover.read(), "image/jpeg")
        elif self.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.flush()
            time.sleep(60)
        elif self.path == "/huge":
            self.send(bytes(20 * 1024 * 1024))
        elif self.path == "/text":
            self.send(b"<html>not a picture</html>" * 10, "text/html")
        elif self.path == "/to-file":
            self.redirect("file:///etc/passwd")
        elif self.path == "/to-cover":
            self.redirect("/cover.jpg")
        else:
            self.send_error(404)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
