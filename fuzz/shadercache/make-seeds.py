#!/usr/bin/env python3
"""Writes corpus/: stored shader programs of the smallest modules, one of the right stage for
every entry point of the program (read from engine/render's ShaderProgram.h) and one with two of
them swapped, compiled by glslangValidator, pipeline cache data of a made-up device, whole
and of another device, and what follows the header in data handed to the driver: nothing, and
entries of counted keys and contents. Each seed begins with the byte that picks its half of the target."""

import pathlib
import re
import struct
import subprocess
import tempfile

here = pathlib.Path(__file__).resolve().parent
top = here.parent.parent
corpus = here / "corpus"

sources = {
    "vert": "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n",
    "frag": "#version 450\nlayout(location = 0) out vec4 colour;\n"
            "void main() { colour = vec4(1.0); }\n",
}


def compiled(stage):
    with tempfile.TemporaryDirectory() as folder:
        source = pathlib.Path(folder) / f"small.{stage}"
        source.write_text(sources[stage])
        output = pathlib.Path(folder) / "small.spv"
        subprocess.run(["glslangValidator", "--target-env", "vulkan1.3", "-Os", "-o",
                        str(output), str(source)], check=True, stdout=subprocess.DEVNULL)
        return output.read_bytes()


def stages():
    header = (top / "engine/render/include/engine/render/ShaderProgram.h").read_text()
    return re.findall(r"ShaderStage::(vertex|fragment)\}", header)


def stored(modules):
    return b"".join(struct.pack("<I", len(words) // 4) + words for words in modules)


def main():
    corpus.mkdir(exist_ok=True)
    modules = {"vertex": compiled("vert"), "fragment": compiled("frag")}
    program = [modules[stage] for stage in stages()]
    (corpus / "program-small-modules.bin").write_bytes(b"\x00" + stored(program))
    swapped = list(program)
    swapped[0], swapped[-1] = swapped[-1], swapped[0]
    (corpus / "program-stages-swapped.bin").write_bytes(b"\x00" + stored(swapped))

    vendor, device, uuid = 0x10005, 0x0000, bytes(range(16))
    fields = struct.pack("<IIII", vendor, device, 0, 0)[:8]
    header = struct.pack("<IIII", 32, 1, vendor, device) + uuid
    cache = fields + uuid + header + bytes(64)
    (corpus / "pipeline-cache-of-device.bin").write_bytes(b"\x01" + cache)
    other = fields + uuid + header[:16] + bytes(reversed(uuid)) + bytes(64)
    (corpus / "pipeline-cache-of-another-device.bin").write_bytes(b"\x01" + other)

    (corpus / "driver-hand-off-header-only.bin").write_bytes(b"\x03")
    entries = b"".join(struct.pack("<III", kind, 20, 16) + bytes(range(20)) + bytes(16)
                       for kind in (0, 1))
    (corpus / "driver-hand-off-entries.bin").write_bytes(b"\x03" + entries)


if __name__ == "__main__":
    main()
