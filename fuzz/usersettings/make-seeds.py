#!/usr/bin/env python3
"""Writes corpus/: settings as desktops and users write them, in the order of texts
UserSettingsFuzz.cpp reads (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, HOME, XDG_DOCUMENTS_DIR,
XDG_VIDEOS_DIR, user-dirs.dirs, the cloud variable, cloud.conf, then the private-file byte).
Run from this folder."""

import os
import struct

# As xdg-user-dirs-update writes the file.
USER_DIRS = """# This file is written by xdg-user-dirs-update
# If you want to change or add directories, just edit the line you're
# interested in. All local changes will be retained on the next run.
# Format is XDG_xxx_DIR="$HOME/yyy", where yyy is a shell-escaped
# homedir-relative path, or XDG_xxx_DIR="/yyy", where /yyy is an
# absolute path. No other format is supported.
#
XDG_DESKTOP_DIR="$HOME/Desktop"
XDG_DOWNLOAD_DIR="$HOME/Downloads"
XDG_TEMPLATES_DIR="$HOME/Templates"
XDG_PUBLICSHARE_DIR="$HOME/Public"
XDG_DOCUMENTS_DIR="$HOME/Documents"
XDG_MUSIC_DIR="$HOME/Music"
XDG_PICTURES_DIR="$HOME/Pictures"
XDG_VIDEOS_DIR="$HOME/Videos"
"""

USER_DIRS_SPANISH = """XDG_DOCUMENTS_DIR="$HOME/Documentos"
XDG_VIDEOS_DIR="/media/v\\"deos/Mis \\\\V\\u00eddeos"
XDG_VIDEOS_DIR="$HOME"
"""

CLOUD = """# Tallowick cloud database
database = host=db.example.test port=5432 dbname=tallowick user=player sslmode=require
"""


def text(value):
    data = value.encode()
    return struct.pack("<H", len(data)) + data


def settings(locale, home, documents, videos, user_dirs, cloud_variable, cloud, private=True):
    return (b"".join(text(value) for value in locale) + text(home) + text(documents)
            + text(videos) + text(user_dirs) + text(cloud_variable) + text(cloud)
            + bytes([0 if private else 1]))


seeds = {
    "english-desktop.bin": settings(["", "", "", "en_US.UTF-8"], "/home/ada", "", "",
                                    USER_DIRS, "", CLOUD),
    "spanish-list.bin": settings(["es_MX:es:en", "", "es_MX.UTF-8", "es_MX.UTF-8"],
                                 "/home/bea", "", "", USER_DIRS_SPANISH, "", CLOUD),
    "portuguese-c-locale.bin": settings(["", "C", "pt_BR.UTF-8", "POSIX"], "/home/caio",
                                        "/srv/docs", "/srv/videos", "", "",
                                        "database=\n", False),
    "hindi-variable.bin": settings(["hi_IN:en_IN", "hi_IN.UTF-8", "", ""], "relative/home", "",
                                   "", "XDG_DOCUMENTS_DIR=\"/data/दस्तावेज़\"\n",
                                   "host=/run/postgresql dbname=tallowick", CLOUD),
}

os.makedirs("corpus", exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join("corpus", name), "wb") as stream:
        stream.write(data)
