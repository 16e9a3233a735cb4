#!/usr/bin/env python3
# A viewer process in the viewer role's place: it speaks the viewer's side of
# the main window's local-socket protocol (length-prefixed frames of Qt
# data-stream values) and writes what it was told, one line each, to the
# file named by QM_STUB_VIEWER_RECORD. Arguments: -QMViewerIPC DELETE SKIN
# SERVER ID EMBEDDED.
import os
import socket
import struct
import sys


def qstring(text):
    data = text.encode('utf-16-be')
    return struct.pack('>I', len(data)) + data


def frame(ident, values):
    payload = qstring(ident) + struct.pack('>I', len(values))
    for name in sorted(values):
        payload += qstring(name) + b'\x00' + qstring(values[name])
    return struct.pack('>I', len(payload)) + payload


def read_exact(sock, size):
    data = b''
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def read_frame(sock):
    size = struct.unpack('>I', read_exact(sock, 4))[0]
    payload = read_exact(sock, size)
    pos = 0

    def take_string():
        nonlocal pos
        length = struct.unpack_from('>I', payload, pos)[0]
        pos += 4
        if length == 0xFFFFFFFF:
            return ''
        text = payload[pos:pos + length].decode('utf-16-be')
        pos += length
        return text

    ident = take_string()
    count = struct.unpack_from('>I', payload, pos)[0]
    pos += 4
    values = {}
    for _ in range(count):
        name = take_string()
        kind = payload[pos]
        pos += 1
        if kind == 0:
            values[name] = take_string()
        else:
            values[name] = bool(payload[pos])
            pos += 1
    return ident, values


def main():
    server, ident = sys.argv[4], sys.argv[5]
    record = open(os.environ['QM_STUB_VIEWER_RECORD'], 'a', buffering=1)
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(os.path.join(os.environ['XDG_RUNTIME_DIR'], server))
    pending = []

    def ask(name):
        sock.sendall(frame(ident, {name: 'ready' if name != 'myhandle' else str(os.getpid())}))
        while True:
            answer_id, values = read_frame(sock)
            if 'msg' in values:
                pending.append(values)
                continue
            return values

    ask('myhandle')
    record.write('searchparams %s\n' % ask('searchparams').get('searchparams', ''))
    ask('list')
    record.write('ready\n')
    while True:
        if pending:
            values = pending.pop(0)
        else:
            try:
                _, values = read_frame(sock)
            except EOFError:
                return
        msg = int(values.get('msg', '0'))
        record.write('push %d %s\n' % (msg, values.get('wparam', '')))
        if msg == 1524:
            record.write('skin %s\n' % ask('skin').get('skin', ''))
        if msg == 16:
            return


try:
    main()
except (OSError, EOFError):
    # The main window closed the connection: the viewer ends with it.
    pass
