#!/usr/bin/python3
# Asks a desktop's thumbnail service for thumbnails of the files named, as a file manager does:
# the type from GIO, then the service makes the thumbnail into the cache of the freedesktop
# thumbnail rules ($XDG_CACHE_HOME/thumbnails/normal/MD5-OF-URI.png). Prints one line a file:
# "FILE TYPE thumbnail" when the cache holds a PNG for it afterwards, else "FILE TYPE none REASON".
#   thumbnail-services.py tumbler FILE...   XFCE's tumbler over D-Bus (run under dbus-run-session)
#   thumbnail-services.py gnome FILE...     GNOME's thumbnail factory (gnome-desktop through gi)
import hashlib
import os
import sys

import gi
from gi.repository import Gio, GLib


def cache_path(uri):
    base = os.environ.get('XDG_CACHE_HOME') or os.path.expanduser('~/.cache')
    return os.path.join(base, 'thumbnails', 'normal', hashlib.md5(uri.encode()).hexdigest() + '.png')


def is_png(path):
    try:
        with open(path, 'rb') as f:
            return f.read(8) == b'\x89PNG\r\n\x1a\n'
    except OSError:
        return False


def content_type(path):
    info = Gio.File.new_for_path(path).query_info('standard::content-type', Gio.FileQueryInfoFlags.NONE, None)
    return info.get_content_type()


def tumbler(files):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    proxy = Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.NONE, None, 'org.freedesktop.thumbnails.Thumbnailer1',
                                   '/org/freedesktop/thumbnails/Thumbnailer1',
                                   'org.freedesktop.thumbnails.Thumbnailer1', None)
    errors = {}
    loop = GLib.MainLoop()
    state = {'handle': None, 'finished': False}

    def on_signal(_proxy, _sender, signal, params):
        if signal == 'Error':
            _handle, uris, _code, message = params.unpack()
            for u in uris:
                errors[u] = message.replace('\n', ' ')
        elif signal == 'Finished' and params.unpack()[0] == state['handle']:
            state['finished'] = True
            loop.quit()

    proxy.connect('g-signal', on_signal)
    uris = [Gio.File.new_for_path(f).get_uri() for f in files]
    types = [content_type(f) for f in files]
    state['handle'] = proxy.call_sync('Queue', GLib.Variant('(asasssu)', (uris, types, 'normal', 'default', 0)),
                                      Gio.DBusCallFlags.NONE, 60000, None).unpack()[0]
    GLib.timeout_add_seconds(120, loop.quit)
    loop.run()
    if not state['finished']:
        print('tumbler did not finish', file=sys.stderr)
        return 1
    for f, u, t in zip(files, uris, types):
        p = cache_path(u)
        print(f, t, 'thumbnail' if is_png(p) else 'none ' + errors.get(u, 'no error told'))
    return 0


def gnome(files):
    gi.require_version('GnomeDesktop', '3.0')
    from gi.repository import GnomeDesktop
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    for f in files:
        g = Gio.File.new_for_path(f)
        uri = g.get_uri()
        t = content_type(f)
        mtime = int(os.stat(f).st_mtime)
        reason = ''
        if not factory.can_thumbnail(uri, t, mtime):
            reason = 'no thumbnailer for the type'
        else:
            try:
                pixbuf = factory.generate_thumbnail(uri, t, None)
                factory.save_thumbnail(pixbuf, uri, mtime, None)
            except GLib.Error as e:
                reason = e.message.replace('\n', ' ')
                factory.create_failed_thumbnail(uri, mtime, None)
        print(f, t, 'thumbnail' if is_png(cache_path(uri)) else 'none ' + (reason or 'no picture'))
    return 0


if __name__ == '__main__':
    if len(sys.argv) < 3 or sys.argv[1] not in ('tumbler', 'gnome'):
        print('usage: thumbnail-services.py tumbler|gnome FILE...', file=sys.stderr)
        sys.exit(2)
    files = [os.path.abspath(f) for f in sys.argv[2:]]
    sys.exit(tumbler(files) if sys.argv[1] == 'tumbler' else gnome(files))
